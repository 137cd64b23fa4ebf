#pragma once

// Matrices of the view, without GL. The world is left-handed (+z forward);
// GL's eye space looks down -z, so every view matrix ends with a z flip, and
// a front face (the side its (B - A) x (C - A) normal points to) turns out
// clockwise on screen.

#include "platform/scene/Attachments.h"
#include "platform/scene/Mesh.h"

#include <array>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace zindle {

// World to GL eye space for an eye at position with rotation (scale ignored).
glm::mat4 ViewMatrix(glm::vec3 position, glm::quat rotation);
// GL clip space from eye space; aspect is width / height.
glm::mat4 ProjectionMatrix(const Camera& camera, float aspect);

// The six planes of a view-projection, pointing inwards: a point p is inside
// when dot(plane.xyz, p) + plane.w >= 0 for all of them.
struct Frustum {
    std::array<glm::vec4, 6> planes{};

    static Frustum FromMatrix(const glm::mat4& viewProjection);
    // False only when the box lies wholly outside one plane (a box near a
    // corner may pass though it is outside: drawing it is harmless).
    bool Intersects(glm::vec3 center, glm::vec3 extent) const;
};

// World-space box of a local box under a transform: centre and half extents.
struct WorldBox {
    glm::vec3 center{0};
    glm::vec3 extent{0};
};
WorldBox TransformBounds(const glm::mat4& transform, const Bounds& local);

} // namespace zindle
