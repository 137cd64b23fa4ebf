#include "platform/scene/Rotation.h"
#include "tests/support/Near.h"

#include <gtest/gtest.h>

namespace zindle {
namespace {

using testing::Near;
using testing::SameRotation;

struct TurnCase {
    const char* what;
    glm::vec3 degrees;
    glm::vec3 in;
    glm::vec3 out;
};

TEST(Euler, TurnsVectorsInTheGameFrame) {
    const TurnCase cases[] = {
        {"positive yaw turns forward to the right", {0, 90, 0}, {0, 0, 1}, {1, 0, 0}},
        {"positive yaw turns right to backward", {0, 90, 0}, {1, 0, 0}, {0, 0, -1}},
        {"positive pitch tips forward down", {90, 0, 0}, {0, 0, 1}, {0, -1, 0}},
        {"positive roll turns right to up", {0, 0, 90}, {1, 0, 0}, {0, 1, 0}},
        // x before y: up is first tipped forward, then yawed to the right.
        {"pitch then yaw", {90, 90, 0}, {0, 1, 0}, {1, 0, 0}},
        // z before x: right is first rolled up, then pitched forward.
        {"roll then pitch", {90, 0, 90}, {1, 0, 0}, {0, 0, 1}},
        {"half turn", {0, 180, 0}, {0, 0, 1}, {0, 0, -1}},
        {"small yaw", {0, 30, 0}, {0, 0, 1}, {0.5f, 0, 0.8660254f}},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(Near(Euler(c.degrees) * c.in, c.out)) << c.what;
}

TEST(Euler, IsYawAfterPitchAfterRoll) {
    const glm::vec3 angles[] = {{90, 90, 0}, {30, -45, 60}, {-120, 10, 200}, {0, 0, 0}};
    for (glm::vec3 a : angles) {
        glm::quat composed = Euler(0, a.y, 0) * Euler(a.x, 0, 0) * Euler(0, 0, a.z);
        EXPECT_TRUE(SameRotation(Euler(a), composed)) << a.x << " " << a.y << " " << a.z;
    }
}

TEST(Euler, AnglesReadBackFromARotation) {
    const glm::vec3 angles[] = {{48, -32, 0}, {10, 170, -60}, {-35, 0, 12}, {0, -13, 0}, {89, 20, 30}};
    for (glm::vec3 a : angles) {
        EXPECT_TRUE(Near(EulerDegrees(Euler(a)), a, 1e-2f)) << a.x << " " << a.y << " " << a.z;
    }
    // Straight up or down only the sum of yaw and roll is defined; the rotation must survive.
    glm::quat locked = Euler(90, 40, 25);
    EXPECT_TRUE(SameRotation(Euler(EulerDegrees(locked)), locked, 1e-3f));
}

TEST(LookRotation, PointsForwardWithUpAsNearAsItCan) {
    struct Case {
        glm::vec3 forward;
        glm::vec3 up;
    };
    const Case cases[] = {{{1, 0, 0}, {0, 1, 0}},   {{0, 0, -1}, {0, 1, 0}}, {{3, -4, 1}, {0, 1, 0}},
                          {{-1, 2, -1}, {0, 1, 0}}, {{0, 0, 1}, {1, 1, 0}},  {{0.2f, 0.9f, 0}, {0, 1, 0}}};
    for (const auto& c : cases) {
        glm::quat q = LookRotation(c.forward, c.up);
        glm::vec3 f = glm::normalize(c.forward);
        EXPECT_TRUE(Near(q * glm::vec3(0, 0, 1), f));
        glm::vec3 up = q * glm::vec3(0, 1, 0);
        EXPECT_NEAR(glm::dot(up, f), 0, 1e-4f);
        // The best up is the requested one with its forward part taken out.
        glm::vec3 u = glm::normalize(c.up);
        glm::vec3 ideal = glm::normalize(u - f * glm::dot(u, f));
        EXPECT_TRUE(Near(up, ideal));
    }
    EXPECT_TRUE(SameRotation(LookRotation({1, 0, 0}), Euler(0, 90, 0)));
    EXPECT_TRUE(SameRotation(LookRotation({0, 0, -5}), Euler(0, 180, 0)));
}

TEST(LookRotation, DegenerateDirectionsGiveAStableRotation) {
    EXPECT_TRUE(SameRotation(LookRotation({0, 0, 0}), glm::quat(1, 0, 0, 0)));
    // Looking straight up tips the head back: up ends up pointing backwards.
    glm::quat sky = LookRotation({0, 3, 0});
    EXPECT_TRUE(Near(sky * glm::vec3(0, 0, 1), {0, 1, 0}));
    EXPECT_TRUE(Near(sky * glm::vec3(0, 1, 0), {0, 0, -1}));
    glm::quat ground = LookRotation({0, -1, 0});
    EXPECT_TRUE(Near(ground * glm::vec3(0, 0, 1), {0, -1, 0}));
    EXPECT_TRUE(Near(ground * glm::vec3(0, 1, 0), {0, 0, 1}));
    // A zero up falls back to +y.
    EXPECT_TRUE(SameRotation(LookRotation({1, 0, 0}, {0, 0, 0}), Euler(0, 90, 0)));
    for (glm::quat q : {sky, ground})
        EXPECT_NEAR(glm::length(q), 1, 1e-5f);
}

TEST(Slerp, TakesTheShorterArcAndClamps) {
    glm::quat identity(1, 0, 0, 0);
    EXPECT_TRUE(SameRotation(Slerp(identity, Euler(0, 90, 0), 0.5f), Euler(0, 45, 0)));
    EXPECT_TRUE(SameRotation(Slerp(identity, Euler(0, 270, 0), 0.5f), Euler(0, -45, 0)));
    // The same rotation written with the opposite sign must not go the long way round.
    glm::quat negated = -Euler(0, 90, 0);
    EXPECT_TRUE(SameRotation(Slerp(identity, negated, 0.5f), Euler(0, 45, 0)));
    EXPECT_TRUE(SameRotation(Slerp(identity, Euler(0, 90, 0), 2), Euler(0, 90, 0)));
    EXPECT_TRUE(SameRotation(Slerp(identity, Euler(0, 90, 0), -1), identity));
    // Nearly equal rotations interpolate without dividing by a vanishing sine.
    glm::quat close = Slerp(Euler(0, 10, 0), Euler(0, 10.001f, 0), 0.5f);
    EXPECT_TRUE(SameRotation(close, Euler(0, 10.0005f, 0)));
    EXPECT_NEAR(glm::length(close), 1, 1e-5f);
}

} // namespace
} // namespace zindle
