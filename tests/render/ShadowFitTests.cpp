#include "platform/render/ShadowFit.h"
#include "platform/scene/Rotation.h"

#include <gtest/gtest.h>
#include <vector>

namespace zindle {
namespace {

const glm::quat Sun = Euler(48, -32, 0);

TEST(ShadowFit, ViewSphereHoldsTheWholeShadowedFrustum) {
    struct Case {
        float fov, aspect, nearPlane, distance;
    };
    const std::vector<Case> cases = {
        {49, 16.0f / 9, 0.2f, 60}, {90, 1, 1, 10}, {20, 2.5f, 0.1f, 100}, {150, 2, 5, 6}};
    glm::vec3 eye(4, 7, -12);
    glm::quat rotation = LookRotation({0.2f, -0.4f, 1});
    for (const Case& c : cases) {
        ViewSphere sphere = FrustumSphere(eye, rotation, c.fov, c.aspect, c.nearPlane, c.distance);
        float tanY = std::tan(glm::radians(c.fov) / 2), tanX = tanY * c.aspect;
        for (float d : {c.nearPlane, c.distance})
            for (float sx : {-1.0f, 1.0f})
                for (float sy : {-1.0f, 1.0f}) {
                    glm::vec3 corner = eye + rotation * glm::vec3(sx * tanX * d, sy * tanY * d, d);
                    EXPECT_LE(glm::distance(corner, sphere.center), sphere.radius * 1.0001f)
                        << "fov " << c.fov << " corner at depth " << d;
                }
        // And it is not lazily huge: no bigger than the sphere around the eye.
        EXPECT_LE(sphere.radius, c.distance * std::sqrt(1 + tanX * tanX + tanY * tanY));
    }
}

glm::vec3 InMap(const ShadowBox& box, glm::vec3 world) {
    glm::vec4 p = box.TextureMatrix() * glm::vec4(world, 1);
    return glm::vec3(p) / p.w;
}

TEST(ShadowFit, CoversEveryCasterInViewAndStaysPutWithinACell) {
    WorldBox island{{0, 2, 0}, {40, 3, 40}};
    ViewSphere view{{0, 0, 10}, 30};
    ShadowBox box = FitShadow(Sun, island, view);
    ASSERT_TRUE(box.valid);
    // The view's ground and the island's tallest caster above it are inside the map.
    for (glm::vec3 p :
         {glm::vec3(0, 0, 10), glm::vec3(20, 5, 10), glm::vec3(-20, -1, 10), glm::vec3(0, 5, 35)}) {
        glm::vec3 t = InMap(box, p);
        EXPECT_GT(t.x, 0);
        EXPECT_LT(t.x, 1);
        EXPECT_GT(t.y, 0);
        EXPECT_LT(t.y, 1);
        EXPECT_GT(t.z, 0);
        EXPECT_LT(t.z, 1);
    }
    // A small step of the camera leaves the box exactly as it was, so the map is not redrawn.
    ShadowBox nudged = FitShadow(Sun, island, {{0.3f, 0, 10.4f}, 30});
    EXPECT_EQ(nudged, box);
    ShadowBox walked = FitShadow(Sun, island, {{0, 0, 40}, 30});
    EXPECT_NE(walked, box);
    // The map never reaches past the casters: a small scene gets a small map.
    ShadowBox small = FitShadow(Sun, {{0, 1, 0}, {3, 1, 3}}, view);
    ASSERT_TRUE(small.valid);
    EXPECT_LT(small.TexelSize(2048), box.TexelSize(2048) / 3);
}

TEST(ShadowFit, NothingToShadowWhenTheCastersAreOutOfView) {
    EXPECT_FALSE(FitShadow(Sun, {{500, 0, 500}, {2, 2, 2}}, {{0, 0, 0}, 30}).valid);
    EXPECT_FALSE(FitShadow(Sun, {{0, 0, 0}, {2, 2, 2}}, {{0, 0, 0}, 0}).valid);
    EXPECT_FALSE(FitShadow(Sun, {{0, 0, 0}, {INFINITY, 2, 2}}, {{0, 0, 0}, 30}).valid);
}

TEST(ShadowFit, DepthGrowsAwayFromTheSun) {
    WorldBox island{{0, 2, 0}, {40, 3, 40}};
    ShadowBox box = FitShadow(Sun, island, {{0, 0, 0}, 30});
    glm::vec3 along = Sun * glm::vec3(0, 0, 1);
    glm::vec3 near = InMap(box, glm::vec3(0, 1, 0));
    glm::vec3 far = InMap(box, glm::vec3(0, 1, 0) + along * 2.0f);
    EXPECT_NEAR(near.x, far.x, 1e-4);
    EXPECT_NEAR(near.y, far.y, 1e-4);
    EXPECT_GT(far.z, near.z);
}

} // namespace
} // namespace zindle
