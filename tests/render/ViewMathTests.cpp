/*
 * Pushes known points and boxes through the camera and culling maths and checks where they land.
 * LookFrom builds a view-projection matrix for an eye looking at a target, and Clip takes a world
 * point through it to normalized device coordinates, so screen directions, depth order and winding
 * can be read off directly. The same matrix feeds the frustum cases, while the bounds test
 * composes a transform of its own.
 */
#include "platform/render/ViewMath.h"
#include "platform/scene/Rotation.h"

#include <gtest/gtest.h>
#include <vector>

namespace zindle {
namespace {

glm::vec3 Clip(const glm::mat4& viewProjection, glm::vec3 p) {
    glm::vec4 c = viewProjection * glm::vec4(p, 1);
    // The perspective divide needs a w other than zero, so callers pass points off the eye's own
    // plane.
    return glm::vec3(c) / c.w;
}

glm::mat4 LookFrom(glm::vec3 eye, glm::vec3 target, const Camera& camera = Camera()) {
    return ProjectionMatrix(camera, 16.0f / 9) * ViewMatrix(eye, LookRotation(target - eye));
}

TEST(ViewMath, TheCameraLooksAlongItsZWithXRightAndYUp) {
    glm::mat4 vp = LookFrom({0, 0, 0}, {0, 0, 1});
    glm::vec3 ahead = Clip(vp, {0, 0, 10});
    EXPECT_NEAR(ahead.x, 0, 1e-6);
    EXPECT_NEAR(ahead.y, 0, 1e-6);
    EXPECT_GT(ahead.z, -1);
    EXPECT_LT(ahead.z, 1);
    EXPECT_GT(Clip(vp, {1, 0, 10}).x, 0);
    EXPECT_GT(Clip(vp, {0, 1, 10}).y, 0);
    EXPECT_LT(Clip(vp, {0, 0, 20}).z, 1);
    EXPECT_GT(Clip(vp, {0, 0, 20}).z, ahead.z) << "farther is deeper";
}

// The renderer culls with glFrontFace(GL_CW): a triangle whose (B - A) x (C - A)
// points at the camera must come out clockwise on screen, from any side.
TEST(ViewMath, FrontFacesComeOutClockwise) {
    const std::vector<glm::vec3> eyes = {{0, 0, -10}, {10, 3, 0}, {0, 12, 0.5f}, {-7, -4, 6}};
    for (glm::vec3 eye : eyes) {
        SCOPED_TRACE(testing::Message() << "eye " << eye.x << " " << eye.y << " " << eye.z);
        glm::vec3 toEye = glm::normalize(eye);
        // An up vector nearly parallel to toEye would make this cross product collapse, so steep
        // eyes use x instead: {0, 12, 0.5} has a y of about 0.999 and takes that branch.
        glm::vec3 side = glm::normalize(
            glm::cross(toEye, std::abs(toEye.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0)));
        glm::vec3 other = glm::cross(toEye, side);
        glm::vec3 a(0), b = side, c = other;
        // side x (toEye x side) is toEye again, so b and c already face the eye; the swap keeps
        // that premise if the basis is changed.
        if (glm::dot(glm::cross(b - a, c - a), toEye) < 0) std::swap(b, c);
        glm::mat4 vp = LookFrom(eye, {0, 0, 0});
        glm::vec2 sa(Clip(vp, a)), sb(Clip(vp, b)), sc(Clip(vp, c));
        // Twice the triangle's area, negative when a, b, c run clockwise with y up.
        float signedArea = (sb.x - sa.x) * (sc.y - sa.y) - (sb.y - sa.y) * (sc.x - sa.x);
        EXPECT_LT(signedArea, 0) << "counter-clockwise: the front face would be culled";
    }
}

TEST(ViewMath, FrustumKeepsWhatItTouches) {
    Camera camera;
    camera.fieldOfView = 60;
    camera.nearPlane = 0.5f;
    camera.farPlane = 50;
    Frustum frustum = Frustum::FromMatrix(LookFrom({0, 0, 0}, {0, 0, 1}, camera));
    struct Case {
        const char* what;
        glm::vec3 center;
        glm::vec3 extent;
        bool inside;
    };
    // Extents are half sizes: the large box behind spans z from -22 to 2, past the near plane at
    // 0.5, and the one across the far plane spans 49.5 to 51.5.
    const std::vector<Case> cases = {
        {"ahead", {0, 0, 10}, glm::vec3(1), true},
        {"behind", {0, 0, -10}, glm::vec3(1), false},
        {"behind but large enough to reach forward", {0, 0, -10}, glm::vec3(12), true},
        {"left of the view", {-30, 0, 10}, glm::vec3(1), false},
        {"just touching the left edge", {-7, 0, 10}, glm::vec3(1.5f), true},
        {"beyond the far plane", {0, 0, 60}, glm::vec3(1), false},
        {"across the far plane", {0, 0, 50.5f}, glm::vec3(1), true},
        {"above", {0, 30, 10}, glm::vec3(1), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(frustum.Intersects(c.center, c.extent), c.inside) << c.what;
}

TEST(ViewMath, BoundsFollowRotationAndScale) {
    Bounds unit{glm::vec3(-0.5f), glm::vec3(0.5f)};
    glm::mat4 t = glm::translate(glm::mat4(1), glm::vec3(3, 0, 0)) * glm::mat4_cast(Yaw(45)) *
                  glm::scale(glm::mat4(1), glm::vec3(2, 1, 2));
    // Scale comes first and makes the half side 1, then the 45 degree turn makes x and z reach cos
    // 45 + sin 45, the square root of 2.
    WorldBox box = TransformBounds(t, unit);
    EXPECT_NEAR(box.center.x, 3, 1e-5);
    EXPECT_NEAR(box.extent.x, std::sqrt(2.0f), 1e-5);
    EXPECT_NEAR(box.extent.y, 0.5f, 1e-5);
    EXPECT_NEAR(box.extent.z, std::sqrt(2.0f), 1e-5);
}

} // namespace
} // namespace zindle
