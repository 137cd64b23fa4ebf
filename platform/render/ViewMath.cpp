/*
 * Builds view and projection matrices, and tests boxes against the planes of their product.
 * TransformBounds gives the centre and half extents that Frustum::Intersects takes.
 */
#include "platform/render/ViewMath.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

namespace zindle {

glm::mat4 ViewMatrix(glm::vec3 position, glm::quat rotation) {
    glm::mat4 flip = glm::scale(glm::mat4(1), glm::vec3(1, 1, -1));
    // The conjugate is the inverse only for a unit quaternion, hence the normalize.
    glm::mat4 inverseRotation = glm::mat4_cast(glm::conjugate(glm::normalize(rotation)));
    return flip * inverseRotation * glm::translate(glm::mat4(1), -position);
}

glm::mat4 ProjectionMatrix(const Camera& camera, float aspect) {
    float fov = std::clamp(camera.fieldOfView, 1.0f, 179.0f);
    float nearPlane = std::max(camera.nearPlane, 1e-4f);
    // Keeps far beyond near, so the depth range never divides by zero: near 10 with far 5 gives
    // 10.01.
    float farPlane = std::max(camera.farPlane, nearPlane * 1.001f);
    // Written as a negation so that NaN also falls back to 1.
    if (!(aspect > 0) || !std::isfinite(aspect)) aspect = 1;
    return glm::perspective(glm::radians(fov), aspect, nearPlane, farPlane);
}

Frustum Frustum::FromMatrix(const glm::mat4& m) {
    // Rows of the matrix: clip = M * p, and -w <= x, y, z <= w inside.
    glm::vec4 row0(m[0][0], m[1][0], m[2][0], m[3][0]);
    glm::vec4 row1(m[0][1], m[1][1], m[2][1], m[3][1]);
    glm::vec4 row2(m[0][2], m[1][2], m[2][2], m[3][2]);
    glm::vec4 row3(m[0][3], m[1][3], m[2][3], m[3][3]);
    Frustum f;
    f.planes = {row3 + row0, row3 - row0, row3 + row1, row3 - row1, row3 + row2, row3 - row2};
    for (glm::vec4& p : f.planes) {
        float length = glm::length(glm::vec3(p));
        if (length > 0) p /= length;
    }
    return f;
}

bool Frustum::Intersects(glm::vec3 center, glm::vec3 extent) const {
    for (const glm::vec4& p : planes) {
        // The box's half width along the plane normal. With normal x, w 0 and centre -3, extent 2
        // is outside and extent 4 passes.
        float reach = extent.x * std::abs(p.x) + extent.y * std::abs(p.y) + extent.z * std::abs(p.z);
        if (glm::dot(glm::vec3(p), center) + p.w < -reach) return false;
    }
    return true;
}

WorldBox TransformBounds(const glm::mat4& t, const Bounds& local) {
    glm::vec3 c = local.Center();
    glm::vec3 e = local.Size() * 0.5f;
    WorldBox box;
    box.center = glm::vec3(t * glm::vec4(c, 1));
    // Absolute values make the box enclose every rotated corner: a quarter turn about z takes (3,
    // 1, 2) to (1, 3, 2).
    for (int axis = 0; axis < 3; ++axis)
        box.extent[axis] =
            std::abs(t[0][axis]) * e.x + std::abs(t[1][axis]) * e.y + std::abs(t[2][axis]) * e.z;
    return box;
}

} // namespace zindle
