#include "platform/scene/Rotation.h"

#include <algorithm>
#include <cmath>

namespace zindle {

namespace {

constexpr float ParallelEpsilon = 1e-6f;

glm::quat AxisTurn(float degrees, glm::vec3 axis) {
    return glm::angleAxis(glm::radians(degrees), axis);
}

// (-180, 180], so that tools print -90 rather than 270.
float WrapDegrees(float degrees) {
    float wrapped = std::fmod(degrees, 360.0f);
    if (wrapped <= -180) wrapped += 360;
    if (wrapped > 180) wrapped -= 360;
    return wrapped;
}

} // namespace

glm::quat Euler(float xDegrees, float yDegrees, float zDegrees) {
    return AxisTurn(yDegrees, {0, 1, 0}) * AxisTurn(xDegrees, {1, 0, 0}) * AxisTurn(zDegrees, {0, 0, 1});
}

glm::quat LookRotation(glm::vec3 forward, glm::vec3 up) {
    float forwardLength = glm::length(forward);
    if (!(forwardLength > ParallelEpsilon)) return glm::quat(1, 0, 0, 0);
    glm::vec3 f = forward / forwardLength;

    float upLength = glm::length(up);
    glm::vec3 u = upLength > ParallelEpsilon ? up / upLength : glm::vec3(0, 1, 0);
    glm::vec3 right = glm::cross(u, f);
    if (glm::length(right) <= ParallelEpsilon) {
        // Looking straight along up: tip the up axis away from the direction of
        // travel, as a head tilting back to look at the sky would.
        glm::vec3 other = std::abs(u.z) < 0.9f ? glm::vec3(0, 0, 1) : glm::vec3(1, 0, 0);
        other = glm::normalize(other - u * glm::dot(other, u));
        u = glm::dot(f, u) > 0 ? -other : other;
        right = glm::cross(u, f);
    }
    right = glm::normalize(right);
    glm::vec3 trueUp = glm::cross(f, right);
    return glm::normalize(glm::quat_cast(glm::mat3(right, trueUp, f)));
}

glm::quat Slerp(const glm::quat& from, const glm::quat& to, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    glm::quat target = to;
    float cosine = glm::dot(from, to);
    if (cosine < 0) {
        target = -to;
        cosine = -cosine;
    }
    if (cosine > 0.9995f) {
        // Nearly the same rotation: the sine below would lose all precision.
        return glm::normalize(glm::quat(glm::mix(from.w, target.w, t), glm::mix(from.x, target.x, t),
                                        glm::mix(from.y, target.y, t), glm::mix(from.z, target.z, t)));
    }
    float angle = std::acos(cosine);
    float sine = std::sin(angle);
    float a = std::sin((1 - t) * angle) / sine;
    float b = std::sin(t * angle) / sine;
    return glm::normalize(from * a + target * b);
}

glm::vec3 EulerDegrees(const glm::quat& rotation) {
    // M = Ry * Rx * Rz; m[col][row].
    glm::mat3 m = glm::mat3_cast(glm::normalize(rotation));
    float sinX = std::clamp(-m[2][1], -1.0f, 1.0f);
    float x = std::asin(sinX);
    float y = 0;
    float z = 0;
    if (std::abs(sinX) < 0.99999f) {
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        // Gimbal lock: only y + z (or y - z) is defined; put it all on y.
        y = std::atan2(-m[0][2], m[0][0]);
    }
    return {WrapDegrees(glm::degrees(x)), WrapDegrees(glm::degrees(y)), WrapDegrees(glm::degrees(z))};
}

} // namespace zindle
