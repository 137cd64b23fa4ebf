#include "platform/render/DrawList.h"
#include "platform/scene/Material.h"
#include "platform/scene/Rotation.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace zindle {
namespace {

// A scene with a few meshes and materials to place nodes with.
struct Fixture {
    Scene scene;
    std::vector<std::unique_ptr<Material>> materials;
    std::unique_ptr<Mesh> quad;

    Fixture() {
        quad =
            std::make_unique<Mesh>("quad", std::vector<glm::vec3>{{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}},
                                   std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3});
    }
    Material* Paint(bool instancing, const char* shader = "runtime") {
        materials.push_back(std::make_unique<Material>(shader));
        materials.back()->instancing = instancing;
        return materials.back().get();
    }
    Node& Piece(const Mesh& mesh, const Material* material, glm::vec3 at = glm::vec3(0),
                Node* parent = nullptr) {
        Node& node = scene.CreateNode("piece", parent);
        node.SetMesh(&mesh, material);
        node.SetLocalPosition(at);
        return node;
    }
    const Mesh& Sphere() const { return scene.Primitive(PrimitiveType::Sphere); }
};

std::uint32_t InstanceCount(const DrawList& list) {
    std::uint32_t total = 0;
    for (const DrawBatch& b : list.Batches())
        total += b.count;
    return total;
}

TEST(DrawList, BatchesByMeshAndInstancedMaterial) {
    struct Case {
        const char* what;
        std::function<void(Fixture&)> build;
        std::size_t batches;
        std::uint32_t instances;
    };
    const std::vector<Case> cases = {
        {"600 nodes in 12 instanced materials",
         [](Fixture& f) {
             std::vector<Material*> paints;
             for (int m = 0; m < 12; ++m)
                 paints.push_back(f.Paint(true));
             for (int i = 0; i < 600; ++i)
                 f.Piece(f.Sphere(), paints[static_cast<std::size_t>(i % 12)]);
         },
         12, 600},
        {"a material that does not instance draws each node alone",
         [](Fixture& f) {
             Material* single = f.Paint(false);
             for (int i = 0; i < 5; ++i)
                 f.Piece(f.Sphere(), single);
             f.Piece(f.Sphere(), f.Paint(true));
         },
         6, 6},
        {"one material on two meshes is two batches",
         [](Fixture& f) {
             Material* paint = f.Paint(true);
             for (int i = 0; i < 3; ++i)
                 f.Piece(f.Sphere(), paint);
             for (int i = 0; i < 4; ++i)
                 f.Piece(*f.quad, paint);
         },
         2, 7},
        {"inactive nodes and their subtrees are left out",
         [](Fixture& f) {
             Material* paint = f.Paint(true);
             Node& hidden = f.Piece(f.Sphere(), paint);
             f.Piece(f.Sphere(), paint, {}, &hidden);
             hidden.SetActive(false);
             f.Piece(f.Sphere(), paint);
         },
         1, 1},
        {"destroyed nodes are left out at once, before the end of the frame",
         [](Fixture& f) {
             Material* paint = f.Paint(true);
             Node& doomed = f.Piece(f.Sphere(), paint);
             f.Piece(f.Sphere(), paint, {}, &doomed);
             f.scene.Destroy(doomed);
             f.Piece(f.Sphere(), paint);
         },
         1, 1},
        {"nodes without a material, a mesh or triangles draw nothing",
         [](Fixture& f) {
             f.Piece(f.Sphere(), nullptr);
             f.Piece(*f.quad, f.Paint(true));
             f.quad->SetIndices({});
             f.scene.CreateNode("empty");
         },
         0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        c.build(f);
        DrawList list;
        list.Update(f.scene);
        EXPECT_EQ(list.Batches().size(), c.batches);
        EXPECT_EQ(InstanceCount(list), c.instances);
        EXPECT_EQ(list.Instances().size(), c.instances);
        for (const DrawBatch& b : list.Batches())
            for (std::uint32_t i = b.first; i < b.first + b.count; ++i) {
                EXPECT_EQ(list.Nodes()[i]->Drawer().mesh, b.mesh);
                EXPECT_EQ(list.Nodes()[i]->Drawer().material, b.material);
            }
    }
}

TEST(DrawList, RebuildsOnStructureAndRefreshesOnlyMovedMatrices) {
    Fixture f;
    Material* paint = f.Paint(true);
    Node& a = f.Piece(f.Sphere(), paint, {1, 0, 0});
    f.Piece(f.Sphere(), paint, {2, 0, 0});
    DrawList list;
    EXPECT_TRUE(list.Update(f.scene).rebuilt);

    DrawListChanges quiet = list.Update(f.scene);
    EXPECT_FALSE(quiet.rebuilt);
    EXPECT_FALSE(quiet.moved);

    a.SetLocalPosition({5, 0, 0});
    DrawListChanges moved = list.Update(f.scene);
    EXPECT_FALSE(moved.rebuilt);
    EXPECT_TRUE(moved.moved);
    bool found = false;
    for (const InstanceData& d : list.Instances())
        found = found || d.model[3] == glm::vec4(5, 0, 0, 1);
    EXPECT_TRUE(found) << "the moved node's new matrix reaches the instance data";

    a.SetActive(false);
    DrawListChanges hidden = list.Update(f.scene);
    EXPECT_TRUE(hidden.rebuilt);
    EXPECT_EQ(InstanceCount(list), 1u);
}

TEST(DrawList, TellsMovingBatchesFromStillOnes) {
    Fixture f;
    Material* still = f.Paint(true);
    Material* moving = f.Paint(true);
    f.Piece(f.Sphere(), still, {-3, 0, 0});
    Node& rider = f.Piece(f.Sphere(), moving, {3, 0, 0});
    DrawList list;
    list.Update(f.scene);
    auto batchOf = [&](const Material* m) -> const DrawBatch& {
        for (const DrawBatch& b : list.Batches())
            if (b.material == m) return b;
        throw std::runtime_error("no batch");
    };
    EXPECT_FALSE(batchOf(still).Moving()) << "a new batch starts out still";
    EXPECT_FALSE(batchOf(moving).Moving());

    rider.SetLocalPosition({3, 1, 0});
    DrawListChanges started = list.Update(f.scene);
    EXPECT_TRUE(started.stillSetChanged) << "the map of still casters must lose the rider";
    EXPECT_TRUE(batchOf(moving).Moving());
    EXPECT_FALSE(batchOf(still).Moving());

    rider.SetLocalPosition({3, 2, 0});
    DrawListChanges again = list.Update(f.scene);
    EXPECT_FALSE(again.stillSetChanged);
    EXPECT_TRUE(again.movingMoved);

    // A structural change while it moves keeps it moving.
    f.Piece(f.Sphere(), still, {-6, 0, 0});
    rider.SetLocalPosition({3, 3, 0});
    list.Update(f.scene);
    EXPECT_TRUE(batchOf(moving).Moving());

    int changedAt = -1;
    for (int frame = 1; frame <= static_cast<int>(DrawList::MovingHold) + 2; ++frame)
        if (list.Update(f.scene).stillSetChanged && changedAt < 0) changedAt = frame;
    EXPECT_EQ(changedAt, static_cast<int>(DrawList::MovingHold)) << "it rejoins the still casters once";
    EXPECT_FALSE(batchOf(moving).Moving());
}

TEST(DrawList, CullsPerInstanceAgainstTheFrustum) {
    Fixture f;
    Material* paint = f.Paint(true);
    // The camera at the origin looks along +z.
    f.Piece(f.Sphere(), paint, {0, 0, 10});   // ahead
    f.Piece(f.Sphere(), paint, {0, 0, -10});  // behind
    f.Piece(f.Sphere(), paint, {40, 0, 10});  // far off to the right
    f.Piece(f.Sphere(), paint, {0, 0, 500});  // beyond the far plane
    f.Piece(f.Sphere(), paint, {0, 0, 0.2f}); // straddles the near plane
    Material* single = f.Paint(false);
    f.Piece(f.Sphere(), single, {0, 0, -4});
    DrawList list;
    list.Update(f.scene);
    Camera camera;
    camera.fieldOfView = 60;
    camera.nearPlane = 0.3f;
    camera.farPlane = 100;
    glm::mat4 viewProjection =
        ProjectionMatrix(camera, 16.0f / 9) * ViewMatrix(glm::vec3(0), glm::quat(1, 0, 0, 0));
    list.Cull(Frustum::FromMatrix(viewProjection));
    ASSERT_EQ(list.Visible().size(), 2u);
    for (const DrawBatch& b : list.Batches())
        EXPECT_EQ(b.visibleCount, b.material == single ? 0u : 2u);
    std::vector<float> depths;
    for (const InstanceData& d : list.Visible())
        depths.push_back(d.model[3].z);
    EXPECT_EQ(depths, (std::vector<float>{10, 0.2f}));
}

TEST(DrawList, NormalsStayPerpendicularUnderUnevenScale) {
    // The plane x + y = 0 stretched twice along x becomes x / 2 + y = 0.
    glm::mat4 stretch = glm::scale(glm::mat4(1), glm::vec3(2, 1, 1));
    InstanceData data = MakeInstance(stretch);
    glm::mat3 normalMatrix(glm::vec3(data.normal[0]), glm::vec3(data.normal[1]), glm::vec3(data.normal[2]));
    glm::vec3 n = glm::normalize(normalMatrix * glm::vec3(1, 1, 0));
    glm::vec3 expected = glm::normalize(glm::vec3(0.5f, 1, 0));
    EXPECT_NEAR(glm::dot(n, expected), 1.0f, 1e-5f);

    // A node squashed flat must not poison the instance data with NaNs.
    InstanceData flat = MakeInstance(glm::scale(glm::mat4(1), glm::vec3(1, 0, 1)));
    for (const glm::vec4& column : flat.normal)
        for (int i = 0; i < 4; ++i)
            EXPECT_FALSE(std::isnan(column[i]));
}

TEST(DrawList, LargePiecesDrawAfterSmallOnes) {
    Fixture f;
    Material* ground = f.Paint(true);
    Material* boxes = f.Paint(true, "water"); // a later shader name must not pull it ahead
    Node& disc = f.Piece(f.Sphere(), ground);
    disc.SetLocalScale({80, 0.1f, 80});
    for (int i = 0; i < 5; ++i)
        f.Piece(f.Sphere(), boxes, {static_cast<float>(i) * 30, 0, 0});
    DrawList list;
    list.Update(f.scene);
    ASSERT_EQ(list.Batches().size(), 2u);
    EXPECT_EQ(list.Batches()[0].material, boxes);
    EXPECT_EQ(list.Batches()[1].material, ground);
}

TEST(DrawList, CollectsEveryActiveTextNodeEvenBeforeItHasWordsOrAFont) {
    Fixture f;
    Font* font = reinterpret_cast<Font*>(&f); // never read: only its presence matters here
    Node& sign = f.scene.CreateNode("sign");
    sign.AddText().text = "Welkom";
    sign.Text()->font = font;
    // Filled in after the list was built: the words and the font are no change
    // of the scene's shape, so these must be listed already.
    Node& blank = f.scene.CreateNode("blank");
    blank.AddText().font = font;
    Node& fontless = f.scene.CreateNode("fontless");
    fontless.AddText().text = "straks";
    Node& hidden = f.scene.CreateNode("hidden");
    hidden.AddText().text = "weg";
    hidden.Text()->font = font;
    hidden.SetActive(false);
    DrawList list;
    list.Update(f.scene);
    EXPECT_EQ(list.Texts(), (std::vector<const Node*>{&sign, &blank, &fontless}));
}

} // namespace
} // namespace zindle
