#pragma once

// Rotation maths of the world. The frame is left-handed: +x right, +y up, +z
// forward (away from a camera with no rotation). Angles handed to these
// functions are degrees, as everywhere the engine takes angles.

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace zindle {

// Turns z degrees about z, then x about x, then y about y, each about the fixed
// axes of the parent: the rotation qy * qx * qz. A positive yaw (y) turns +z
// towards +x, clockwise seen from above.
glm::quat Euler(float xDegrees, float yDegrees, float zDegrees);
inline glm::quat Euler(glm::vec3 degrees) {
    return Euler(degrees.x, degrees.y, degrees.z);
}
inline glm::quat Yaw(float degrees) {
    return Euler(0, degrees, 0);
}

// The rotation whose +z axis points along forward and whose +y axis is as near
// to up as it can be. A zero forward gives the identity; forward parallel to up
// picks a stable substitute up axis.
glm::quat LookRotation(glm::vec3 forward, glm::vec3 up = glm::vec3(0, 1, 0));

// Spherical interpolation along the shorter arc; t is clamped to 0..1.
glm::quat Slerp(const glm::quat& from, const glm::quat& to, float t);

// Euler angles (degrees, in the order above) of a rotation, for tests and tools.
glm::vec3 EulerDegrees(const glm::quat& rotation);

} // namespace zindle
