/*
 * Checks how scene nodes combine local position, rotation and scale into world placement, and how
 * the scene's two revision counters respond to edits. Expected values are either worked out by
 * hand or built by a small matrix helper that doesn't go through the nodes. One table of parent
 * placements drives both reparenting tests, with and without keeping the world placement. Each
 * test builds its own scene, but steps within a test build on one another, so reordering them
 * changes the expected numbers.
 */
#include "platform/scene/Rotation.h"
#include "platform/scene/Scene.h"
#include "tests/support/Near.h"

#include <gtest/gtest.h>

namespace zindle {
namespace {

using testing::Near;
using testing::NearMatrix;
using testing::SameRotation;

// Gives translation * rotation * scale: multiplying the rotation's columns scales a point along
// its own axes before it is turned. The position goes in last and is therefore neither turned nor
// scaled.
glm::mat4 Trs(glm::vec3 position, glm::quat rotation, glm::vec3 scale) {
    glm::mat4 m = glm::mat4_cast(rotation);
    m[0] *= scale.x;
    m[1] *= scale.y;
    m[2] *= scale.z;
    m[3] = glm::vec4(position, 1);
    return m;
}

TEST(Transform, WorldValuesFollowTheChain) {
    Scene scene;
    Node& parent = scene.CreateNode("parent");
    parent.SetLocalPosition({1, 2, 3});
    parent.SetLocalRotation(Euler(0, 90, 0));
    parent.SetLocalScale({2, 2, 2});
    Node& child = scene.CreateNode("child", &parent);
    child.SetLocalPosition({1, 0, 0});

    // +x under a yaw of 90 is -z, doubled by the parent's scale.
    EXPECT_TRUE(Near(child.Position(), {1, 2, 1}));
    EXPECT_TRUE(SameRotation(child.Rotation(), Euler(0, 90, 0)));
    EXPECT_TRUE(Near(child.LossyScale(), {2, 2, 2}));

    child.SetPosition({5, 6, 7});
    EXPECT_TRUE(Near(child.Position(), {5, 6, 7}));
    // The stored local value must undo the whole parent: (5,6,7) less (1,2,3) is (4,4,4), turned
    // back by the yaw (-4,4,4), halved (-2,2,2).
    EXPECT_TRUE(Near(parent.LocalToWorld() * glm::vec4(child.LocalPosition(), 1), {5, 6, 7}));

    child.SetRotation(Euler(10, 20, 30));
    EXPECT_TRUE(SameRotation(child.Rotation(), Euler(10, 20, 30)));
    // Local rotation is the parent's inverse times the world rotation, in that order; a yaw of -90
    // undoes the parent's 90.
    EXPECT_TRUE(SameRotation(child.LocalRotation(), Euler(0, -90, 0) * Euler(10, 20, 30)));
}

TEST(Transform, CachedWorldFollowsEveryChangeAbove) {
    Scene scene;
    Node& a = scene.CreateNode("a");
    Node& b = scene.CreateNode("b", &a);
    Node& c = scene.CreateNode("c", &b);
    c.SetLocalPosition({0, 0, 1});
    // This read matters beyond its own check: it gets c's world computed before the first write
    // above it.
    EXPECT_TRUE(Near(c.Position(), {0, 0, 1}));

    // Each write above must reach a grandchild whose world was already cached.
    a.SetLocalPosition({10, 0, 0});
    EXPECT_TRUE(Near(c.Position(), {10, 0, 1}));
    b.SetLocalRotation(Euler(0, 90, 0));
    // The yaw turns c's offset (0,0,1) into (1,0,0), added to a's x of 10.
    EXPECT_TRUE(Near(c.Position(), {11, 0, 0}));
    a.SetLocalScale({3, 3, 3});
    // Scale on a stretches what hangs below it, not its own position: 10 + 3 * 1 = 13.
    EXPECT_TRUE(Near(c.Position(), {13, 0, 0}));
    // Two writes in a row before anyone reads: the second must not be lost.
    a.SetLocalPosition({0, 0, 0});
    b.SetLocalPosition({0, 1, 0});
    // b's offset (0,1,0) becomes (0,3,0) under a's scale of 3, and c adds (3,0,0) to that.
    EXPECT_TRUE(Near(c.Position(), {3, 3, 0}));
    EXPECT_TRUE(Near(b.Position(), {0, 3, 0}));

    // Reparenting a child whose world was cached under its old parent.
    Node& d = scene.CreateNode("d");
    d.SetLocalPosition({0, -5, 0});
    ASSERT_TRUE(c.SetParent(&d));
    // Without the keep flag c holds on to its local (0,0,1), now measured from d, which is neither
    // turned nor scaled.
    EXPECT_TRUE(Near(c.Position(), {0, -5, 1}));
}

struct ParentCase {
    const char* what;
    glm::vec3 position;
    glm::quat rotation;
    glm::vec3 scale;
};

// No scale here has a zero component, because keeping a world placement has to divide by the
// parent's scale; the flat parent has a test of its own.
const ParentCase Parents[] = {
    {"plain", {0, 0, 0}, glm::quat(1, 0, 0, 0), {1, 1, 1}},
    {"moved and turned", {4, -2, 7}, Euler(20, 75, -10), {1, 1, 1}},
    {"turned, squashed unevenly", {-3, 1, 2}, Euler(0, 90, 30), {2, 0.5f, 3}},
    {"mirrored", {1, 1, 1}, Euler(45, 0, 0), {-1, 2, 1}},
};

TEST(Transform, ReparentingKeepsWorldPlacementWhenAsked) {
    for (const auto& p : Parents) {
        Scene scene;
        Node& parent = scene.CreateNode("parent");
        parent.SetLocalPosition(p.position);
        parent.SetLocalRotation(p.rotation);
        parent.SetLocalScale(p.scale);

        // Turned exactly like the parent, so its world placement can be written
        // as position, rotation and scale under it: every value must survive.
        Node& aligned = scene.CreateNode("aligned");
        aligned.SetLocalPosition({1, 2, 3});
        aligned.SetLocalRotation(p.rotation);
        aligned.SetLocalScale({4, 5, 6});
        glm::mat4 before = aligned.LocalToWorld();
        // With equal rotations the scales divide axis by axis: under the squashed parent (2, 0.5,
        // 3), a scale of (4,5,6) becomes (2,10,2) locally.
        ASSERT_TRUE(aligned.SetParent(&parent, true));
        EXPECT_TRUE(NearMatrix(aligned.LocalToWorld(), before)) << p.what;

        // Turned its own way under an unevenly scaled parent the world matrix
        // would need a skew; position and rotation must still be exact.
        Node& free = scene.CreateNode("free");
        free.SetLocalPosition({-2, 0.5f, 9});
        free.SetLocalRotation(Euler(33, -12, 71));
        ASSERT_TRUE(free.SetParent(&parent, true));
        EXPECT_TRUE(Near(free.Position(), {-2, 0.5f, 9})) << p.what;
        EXPECT_TRUE(SameRotation(free.Rotation(), Euler(33, -12, 71))) << p.what;

        // And back out to the root: the same world placement as local values.
        ASSERT_TRUE(aligned.SetParent(nullptr, true));
        EXPECT_TRUE(NearMatrix(aligned.LocalToWorld(), before)) << p.what;
        EXPECT_TRUE(Near(aligned.LocalPosition(), {1, 2, 3})) << p.what;
        EXPECT_TRUE(Near(aligned.LocalScale(), {4, 5, 6})) << p.what;
    }
}

TEST(Transform, ReparentingWithoutKeepingMovesWithTheParent) {
    for (const auto& p : Parents) {
        Scene scene;
        Node& parent = scene.CreateNode("parent");
        parent.SetLocalPosition(p.position);
        parent.SetLocalRotation(p.rotation);
        parent.SetLocalScale(p.scale);
        Node& node = scene.CreateNode("node");
        node.SetLocalPosition({1, 2, 3});
        node.SetLocalRotation(Euler(0, 40, 0));
        node.SetLocalScale({1, 2, 1});
        (void)node.LocalToWorld();

        ASSERT_TRUE(node.SetParent(&parent));
        EXPECT_TRUE(Near(node.LocalPosition(), {1, 2, 3})) << p.what;
        // Compared as a whole matrix, since an unevenly scaled parent over a differently turned
        // node gives a skew that position, rotation and scale cannot express.
        EXPECT_TRUE(NearMatrix(node.LocalToWorld(), Trs(p.position, p.rotation, p.scale) *
                                                        Trs({1, 2, 3}, Euler(0, 40, 0), {1, 2, 1})))
            << p.what;
    }
}

TEST(Transform, RefusesParentsThatWouldBreakTheTree) {
    Scene scene;
    Scene other;
    Node& a = scene.CreateNode("a");
    Node& b = scene.CreateNode("b", &a);
    Node& c = scene.CreateNode("c", &b);
    Node& stranger = other.CreateNode("stranger");

    EXPECT_FALSE(a.SetParent(&a));
    // c is a's grandchild, so the check has to look further than direct children to prevent a
    // cycle.
    EXPECT_FALSE(a.SetParent(&c));
    EXPECT_FALSE(b.SetParent(&stranger));
    EXPECT_EQ(a.Parent(), nullptr);
    EXPECT_EQ(b.Parent(), &a);
    // A refused call must leave both scenes as they were: a is still the only root here.
    EXPECT_EQ(scene.RootCount(), 1u);
    EXPECT_EQ(stranger.ChildCount(), 0u);

    // Null is a valid parent and makes the node a root, so the count goes from 1 to 2.
    EXPECT_TRUE(c.SetParent(nullptr));
    EXPECT_EQ(scene.RootCount(), 2u);
    EXPECT_EQ(b.ChildCount(), 0u);
}

TEST(Transform, FlatParentLeavesLocalValuesAlone) {
    Scene scene;
    Node& flat = scene.CreateNode("flat");
    // A y scale of 0 has no inverse: whatever its local y, a child stays at world y 0 and can
    // never reach 5.
    flat.SetLocalScale({1, 0, 1});
    Node& child = scene.CreateNode("child", &flat);
    child.SetLocalPosition({1, 2, 3});
    child.SetPosition({5, 5, 5});
    // The write is dropped whole; x and z are not solved on their own, which would have given
    // (5,2,5).
    EXPECT_TRUE(Near(child.LocalPosition(), {1, 2, 3}));
    Node& loose = scene.CreateNode("loose");
    loose.SetLocalPosition({7, 8, 9});
    // Attaching still succeeds; only the conversion of the local values is skipped.
    ASSERT_TRUE(loose.SetParent(&flat, true));
    EXPECT_TRUE(Near(loose.LocalPosition(), {7, 8, 9}));
}

TEST(Transform, RevisionsTellTheRendererWhatChanged) {
    Scene scene;
    Node& node = scene.CreateNode("node");
    Node& other = scene.CreateNode("other");

    auto structure = scene.Revision();
    auto transforms = scene.TransformRevision();
    node.SetLocalPosition({1, 0, 0});
    node.SetRotation(Euler(0, 10, 0));
    EXPECT_GT(scene.TransformRevision(), transforms);
    // Moving a node counts only as a transform change; the structure counter must stay put.
    EXPECT_EQ(scene.Revision(), structure);

    // Reading never counts as a change.
    transforms = scene.TransformRevision();
    (void)node.LocalToWorld();
    (void)node.Position();
    EXPECT_EQ(scene.TransformRevision(), transforms);

    // Takes the counter afresh before each change, so every step must raise it by itself. The
    // amount is left open.
    auto check = [&](const char* what, auto&& change) {
        auto was = scene.Revision();
        change();
        EXPECT_GT(scene.Revision(), was) << what;
    };
    check("create", [&] { scene.CreateNode("new"); });
    check("reparent", [&] { other.SetParent(&node); });
    check("hide", [&] { node.SetActive(false); });
    // Has to follow the hide: setting a flag to the value it already has does not count.
    check("show", [&] { node.SetActive(true); });
    check("mesh", [&] { node.SetMesh(&scene.Primitive(PrimitiveType::Sphere), nullptr); });
    check("text", [&] { node.AddText(); });
    check("destroy", [&] { scene.Destroy(other); });
    // Runs right after the destroy, so ending the frame must raise the counter again, apart from
    // the destroy itself.
    check("free", [&] { scene.EndFrame(); });
    auto was = scene.Revision();
    node.SetActive(true);
    EXPECT_EQ(scene.Revision(), was) << "an unchanged flag is no change";
}

} // namespace
} // namespace zindle
