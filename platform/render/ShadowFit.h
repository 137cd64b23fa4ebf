#pragma once

// Where the one shadow map lies, without GL.
//
// The map is an orthographic box along the light. Across the light it covers
// the casters, cut down to a sphere around the part of the camera's view
// that gets shadows; along the light it reaches over every caster. The edges
// snap outwards to a coarse grid, so the box stays exactly the same while the
// camera moves inside one cell or turns on the spot, and the map of still
// casters is drawn again only when the box, the light or the casters change.

#include "platform/render/ViewMath.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace zindle {

struct ViewSphere {
    glm::vec3 center{0};
    float radius = 0;
};

// The smallest sphere on the view axis around the frustum from nearPlane to distance.
ViewSphere FrustumSphere(glm::vec3 eye, glm::quat rotation, float fieldOfView, float aspect, float nearPlane,
                         float distance);

struct ShadowBox {
    bool valid = false;
    glm::quat light{1, 0, 0, 0};
    glm::vec3 min{0}; // light space: x and y across the light, z along it
    glm::vec3 max{0};

    bool operator==(const ShadowBox& other) const {
        return valid == other.valid && light == other.light && min == other.min && max == other.max;
    }
    bool operator!=(const ShadowBox& other) const { return !(*this == other); }

    // World to GL clip space of the map.
    glm::mat4 ViewProjection() const;
    // World to the map's texture coordinates and depth, all 0..1.
    glm::mat4 TextureMatrix() const;
    // World units per texel across the light, the larger of the two axes.
    float TexelSize(int mapSize) const;
};

// light: the light's rotation (it shines along its +z). casters: world box of
// everything that casts. view: the sphere to shadow. Invalid when nothing
// casts inside the view.
ShadowBox FitShadow(glm::quat light, const WorldBox& casters, const ViewSphere& view);

} // namespace zindle
