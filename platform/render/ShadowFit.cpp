/*
 * Encloses the shadowed part of a camera's view in a sphere, then fits a box aligned with the
 * light around the casters near that sphere, and derives the map's matrices from the box. The
 * sphere's radius depends on the lens and the distances, not on where the camera stands or looks,
 * so the grid step taken from it holds still as the camera moves.
 */
#include "platform/render/ShadowFit.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

namespace zindle {

ViewSphere FrustumSphere(glm::vec3 eye, glm::quat rotation, float fieldOfView, float aspect, float nearPlane,
                         float distance) {
    float tanY = std::tan(glm::radians(std::clamp(fieldOfView, 1.0f, 179.0f)) * 0.5f);
    float tanX = tanY * std::max(aspect, 1e-3f);
    float k2 = tanX * tanX + tanY * tanY; // squared slope of the frustum's corner edges
    float n = std::max(nearPlane, 0.0f);
    float d = std::max(distance, n + 1e-3f);
    // The centre on the axis that is as far from the near corners as from the far ones.
    float c = (d + n) * (1 + k2) * 0.5f;
    float radius;
    // With k2 = 0.5, n = 0 and d = 60 the centre is 45 and the radius 45. With k2 = 2 it would be
    // 90, past the far plane; there the far corners alone decide, and the smallest sphere is
    // centred on that plane.
    if (c >= d) {
        c = d;
        radius = d * std::sqrt(k2);
    } else {
        radius = std::sqrt((d - c) * (d - c) + d * d * k2);
    }
    glm::vec3 forward = glm::normalize(rotation) * glm::vec3(0, 0, 1);
    return {eye + forward * c, radius};
}

namespace {
float SnapDown(float v, float step) {
    return std::floor(v / step) * step;
}
float SnapUp(float v, float step) {
    return std::ceil(v / step) * step;
}
} // namespace

ShadowBox FitShadow(glm::quat light, const WorldBox& casters, const ViewSphere& view) {
    ShadowBox box;
    box.light = light;
    // Negated so that a NaN radius is refused as well.
    if (!(view.radius > 0) || !std::isfinite(view.radius)) return box;
    glm::quat q = glm::normalize(light);
    glm::vec3 axes[3] = {q * glm::vec3(1, 0, 0), q * glm::vec3(0, 1, 0), q * glm::vec3(0, 0, 1)};

    glm::vec3 casterLow(0), casterHigh(0);
    for (int a = 0; a < 3; ++a) {
        float centre = glm::dot(casters.center, axes[a]);
        float reach = std::abs(axes[a].x) * casters.extent.x + std::abs(axes[a].y) * casters.extent.y +
                      std::abs(axes[a].z) * casters.extent.z;
        casterLow[a] = centre - reach;
        casterHigh[a] = centre + reach;
    }
    if (!std::isfinite(casterLow.x + casterHigh.x + casterLow.y + casterHigh.y + casterLow.z + casterHigh.z))
        return box;

    // A grid of a quarter radius: fine enough to keep the map tight, coarse
    // enough that walking about redraws it only now and then.
    float step = view.radius * 0.25f;
    for (int a = 0; a < 2; ++a) {
        // Rounding moves the centre by up to half a step, which half makes good: radius 40 and
        // centre 23 give step 10 and a span of -25 to 65, around the sphere's -17 to 63.
        float centre = std::round(glm::dot(view.center, axes[a]) / step) * step;
        float half = view.radius + step * 0.5f;
        box.min[a] = std::max(centre - half, SnapDown(casterLow[a], step));
        box.max[a] = std::min(centre + half, SnapUp(casterHigh[a], step));
        if (box.max[a] <= box.min[a]) return box;
    }
    // Depth is not cut to the view, since a caster outside it can still throw a shadow in. The
    // extra step gives even a flat caster some depth.
    box.min.z = SnapDown(casterLow.z, step) - step;
    box.max.z = SnapUp(casterHigh.z, step) + step;
    box.valid = true;
    return box;
}

glm::mat4 ShadowBox::ViewProjection() const {
    // The eye is the world's origin because min and max were measured from there.
    glm::mat4 view = ViewMatrix(glm::vec3(0), light);
    return glm::ortho(min.x, max.x, min.y, max.y, min.z, max.z) * view;
}

glm::mat4 ShadowBox::TextureMatrix() const {
    glm::mat4 bias =
        glm::translate(glm::mat4(1), glm::vec3(0.5f)) * glm::scale(glm::mat4(1), glm::vec3(0.5f));
    return bias * ViewProjection();
}

float ShadowBox::TexelSize(int mapSize) const {
    return std::max(max.x - min.x, max.y - min.y) / static_cast<float>(std::max(mapSize, 1));
}

} // namespace zindle
