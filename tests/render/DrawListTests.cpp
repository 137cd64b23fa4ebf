/*
 * Builds small scenes, runs DrawList::Update over them and checks which batches, instances and
 * merged meshes come out. The fixtures own the meshes and materials while nodes hold plain
 * pointers to them, so a fixture has to outlive the list's use of its scene. Update has to run
 * before the batches are read or Cull is called, and again after a change to the scene, since the
 * list learns of changes only there. The later tests cover merged batches, whose pieces share one
 * mesh in world space. They find a piece's vertices by walking MergedNodes in order.
 */
#include "platform/render/DrawList.h"
#include "platform/scene/Material.h"
#include "platform/scene/Rotation.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <stdexcept>
#include <vector>

namespace zindle {
namespace {

// A scene with a few meshes and materials to place nodes with.
struct Fixture {
    Scene scene;
    // Held by pointer so that what Paint returned stays valid when the vector grows.
    std::vector<std::unique_ptr<Material>> materials;
    std::unique_ptr<Mesh> quad;

    Fixture() {
        // Four corners in the plane y = 0 and six indices: two triangles that share the corners 0
        // and 2.
        quad =
            std::make_unique<Mesh>("quad", std::vector<glm::vec3>{{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}},
                                   std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3});
    }
    Material* Paint(bool instancing, const char* shader = "runtime") {
        materials.push_back(std::make_unique<Material>(shader));
        materials.back()->instancing = instancing;
        return materials.back().get();
    }
    // Without a parent the piece is a root of its own, which matters because merging goes by root.
    // The node keeps only the addresses of mesh and material, so both must belong to the fixture
    // or the scene.
    Node& Piece(const Mesh& mesh, const Material* material, glm::vec3 at = glm::vec3(0),
                Node* parent = nullptr) {
        Node& node = scene.CreateNode("piece", parent);
        node.SetMesh(&mesh, material);
        node.SetLocalPosition(at);
        return node;
    }
    const Mesh& Sphere() const { return scene.Primitive(PrimitiveType::Sphere); }
    // A fresh mesh with the quad's contents, as a builder makes one per piece.
    std::unique_ptr<Mesh> QuadCopy() const {
        return std::make_unique<Mesh>("copy", quad->Positions(), quad->Indices());
    }
    // Takes ownership and hands back a reference that outlasts later calls: the vector may move
    // its pointers, but not the meshes behind them.
    const Mesh& Keep(std::unique_ptr<Mesh> mesh) {
        copies.push_back(std::move(mesh));
        return *copies.back();
    }
    std::vector<std::unique_ptr<Mesh>> copies;
};

// Sums the batches' own counts, so that a test can compare them with the length of Instances and
// catch a range that is missing or counted twice. A merged batch adds one, however many pieces it
// holds.
std::uint32_t InstanceCount(const DrawList& list) {
    std::uint32_t total = 0;
    for (const DrawBatch& b : list.Batches())
        total += b.count;
    return total;
}

// Each case gets a fresh fixture and list, so nothing carries over. The pieces that are drawn here
// have no parent, so no two of them share a root and merging stays out of the counts.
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
             // The remainder deals the nodes out evenly: 600 / 12 = 50 per material, so 12 batches
             // of 50.
             for (int i = 0; i < 600; ++i)
                 f.Piece(f.Sphere(), paints[static_cast<std::size_t>(i % 12)]);
         },
         12, 600},
        {"a material that does not instance draws each node alone",
         [](Fixture& f) {
             Material* single = f.Paint(false);
             for (int i = 0; i < 5; ++i)
                 f.Piece(f.Sphere(), single);
             // The sixth piece has a material that does instance, yet shares no batch with the
             // five before it: 5 + 1 = 6.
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
        {"copies of one small mesh with an instanced material are one batch",
         [](Fixture& f) {
             Material* paint = f.Paint(true);
             for (int i = 0; i < 22; ++i)
                 f.Piece(f.Keep(f.QuadCopy()), paint);
         },
         1, 22},
        {"copies that differ in one vertex stay apart",
         [](Fixture& f) {
             Material* paint = f.Paint(true);
             f.Piece(f.Keep(f.QuadCopy()), paint);
             auto moved = f.QuadCopy();
             std::vector<glm::vec3> p = moved->Positions();
             // Lifts the corner (1, 0, 1) to (1, 0.5, 1). The vertex count and the indices stay
             // equal, so only comparing the positions themselves can tell the two meshes apart.
             p[2].y = 0.5f;
             moved->SetPositions(p);
             f.Piece(f.Keep(std::move(moved)), paint);
         },
         2, 2},
        {"copies of one mesh with a material that does not instance still draw alone",
         [](Fixture& f) {
             Material* single = f.Paint(false);
             for (int i = 0; i < 3; ++i)
                 f.Piece(f.Keep(f.QuadCopy()), single);
         },
         3, 3},
        {"inactive nodes and their subtrees are left out",
         [](Fixture& f) {
             Material* paint = f.Paint(true);
             Node& hidden = f.Piece(f.Sphere(), paint);
             // The child is never switched off itself; it must vanish because its parent is. Only
             // the piece added after it is left.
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
             // EndFrame is not called, so the Update that follows has to leave out the node and
             // its child on its own account.
             f.scene.Destroy(doomed);
             f.Piece(f.Sphere(), paint);
         },
         1, 1},
        {"nodes without a material, a mesh or triangles draw nothing",
         [](Fixture& f) {
             f.Piece(f.Sphere(), nullptr);
             f.Piece(*f.quad, f.Paint(true));
             // Emptied after the node was given the mesh: the node still has a mesh and a
             // material, but no triangle to draw.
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
        // The range from first to first + count indexes Nodes and Instances alike. Reading the
        // node without a null check relies on there being no merged batch here, as the entry of a
        // merged one is null.
        for (const DrawBatch& b : list.Batches())
            for (std::uint32_t i = b.first; i < b.first + b.count; ++i) {
                // Its own mesh, or one with the same contents that draws for it.
                const Mesh& own = *list.Nodes()[i]->Drawer().mesh;
                EXPECT_EQ(own.Positions(), b.mesh->Positions());
                EXPECT_EQ(own.Indices(), b.mesh->Indices());
                EXPECT_EQ(list.Nodes()[i]->Drawer().material, b.material);
            }
    }
}

// Tells two kinds of change apart: moving a node only refreshes matrices, while hiding one changes
// which nodes are drawn and forces a rebuild.
TEST(DrawList, RebuildsOnStructureAndRefreshesOnlyMovedMatrices) {
    Fixture f;
    Material* paint = f.Paint(true);
    Node& a = f.Piece(f.Sphere(), paint, {1, 0, 0});
    f.Piece(f.Sphere(), paint, {2, 0, 0});
    DrawList list;
    EXPECT_TRUE(list.Update(f.scene).rebuilt);

    // A second Update with nothing touched in between must report nothing.
    DrawListChanges quiet = list.Update(f.scene);
    EXPECT_FALSE(quiet.rebuilt);
    EXPECT_FALSE(quiet.moved);

    a.SetLocalPosition({5, 0, 0});
    DrawListChanges moved = list.Update(f.scene);
    EXPECT_FALSE(moved.rebuilt);
    EXPECT_TRUE(moved.moved);
    bool found = false;
    // Column 3 of the matrix is the translation. All instances are searched, so the test does not
    // depend on the order within the batch.
    for (const InstanceData& d : list.Instances())
        found = found || d.model[3] == glm::vec4(5, 0, 0, 1);
    EXPECT_TRUE(found) << "the moved node's new matrix reaches the instance data";

    a.SetActive(false);
    DrawListChanges hidden = list.Update(f.scene);
    EXPECT_TRUE(hidden.rebuilt);
    EXPECT_EQ(InstanceCount(list), 1u);
}

// Follows one batch from still to moving and back. The two materials keep the pieces in separate
// batches, so each can be asked for by its material.
TEST(DrawList, TellsMovingBatchesFromStillOnes) {
    Fixture f;
    Material* still = f.Paint(true);
    Material* moving = f.Paint(true);
    f.Piece(f.Sphere(), still, {-3, 0, 0});
    Node& rider = f.Piece(f.Sphere(), moving, {3, 0, 0});
    DrawList list;
    list.Update(f.scene);
    // Looks the batch up anew on each call, because an Update may lay the batches out again. The
    // written return type keeps it a reference; without it the lambda would return a copy.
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

    // A second move in a row: the rider had already left the still set, so that set is unchanged
    // and only the moving part has to be drawn again.
    rider.SetLocalPosition({3, 2, 0});
    DrawListChanges again = list.Update(f.scene);
    EXPECT_FALSE(again.stillSetChanged);
    EXPECT_TRUE(again.movingMoved);

    // A structural change while it moves keeps it moving.
    f.Piece(f.Sphere(), still, {-6, 0, 0});
    // Moves in the same frame as the new piece arrives, so the count of quiet frames below starts
    // right after this Update.
    rider.SetLocalPosition({3, 3, 0});
    list.Update(f.scene);
    EXPECT_TRUE(batchOf(moving).Moving());

    // Stays -1 if the set never changes within the loop, which then fails the comparison below.
    int changedAt = -1;
    // Update stands to the left of && so that it runs on each pass, also once changedAt is set.
    // The frames count from the last move: the batch must still be held at MovingHold - 1 and be
    // let go at MovingHold.
    for (int frame = 1; frame <= static_cast<int>(DrawList::MovingHold) + 2; ++frame)
        if (list.Update(f.scene).stillSetChanged && changedAt < 0) changedAt = frame;
    EXPECT_EQ(changedAt, static_cast<int>(DrawList::MovingHold)) << "it rejoins the still casters once";
    EXPECT_FALSE(batchOf(moving).Moving());
}

// Culling picks single instances out of a batch: of the five pieces in one batch, two stay
// visible.
TEST(DrawList, CullsPerInstanceAgainstTheFrustum) {
    Fixture f;
    Material* paint = f.Paint(true);
    // The camera at the origin looks along +z.
    f.Piece(f.Sphere(), paint, {0, 0, 10});   // ahead
    // The three pieces from here on are each outside for another reason: behind, to the side, too
    // deep. At depth 10 with 60 degrees and 16:9 the view reaches about 5.8 * 16 / 9 = 10.3
    // sideways, far short of 40.
    f.Piece(f.Sphere(), paint, {0, 0, -10});  // behind
    f.Piece(f.Sphere(), paint, {40, 0, 10});  // far off to the right
    f.Piece(f.Sphere(), paint, {0, 0, 500});  // beyond the far plane
    f.Piece(f.Sphere(), paint, {0, 0, 0.2f}); // straddles the near plane
    Material* single = f.Paint(false);
    // A batch whose only instance is behind the camera must end with a visible count of 0, not
    // drop out of the list.
    f.Piece(f.Sphere(), single, {0, 0, -4});
    DrawList list;
    list.Update(f.scene);
    Camera camera;
    camera.fieldOfView = 60;
    camera.nearPlane = 0.3f;
    camera.farPlane = 100;
    // glm's quaternion constructor takes w first, so (1, 0, 0, 0) is no rotation at all.
    glm::mat4 viewProjection =
        ProjectionMatrix(camera, 16.0f / 9) * ViewMatrix(glm::vec3(0), glm::quat(1, 0, 0, 0));
    list.Cull(Frustum::FromMatrix(viewProjection));
    ASSERT_EQ(list.Visible().size(), 2u);
    for (const DrawBatch& b : list.Batches())
        EXPECT_EQ(b.visibleCount, b.material == single ? 0u : 2u);
    std::vector<float> depths;
    for (const InstanceData& d : list.Visible())
        depths.push_back(d.model[3].z);
    // Exact comparison works because the depths are translations passed through unchanged. It also
    // fixes the order: visible instances keep the order in which the pieces were added.
    EXPECT_EQ(depths, (std::vector<float>{10, 0.2f}));
}

TEST(DrawList, NormalsStayPerpendicularUnderUnevenScale) {
    // The plane x + y = 0 stretched twice along x becomes x / 2 + y = 0.
    glm::mat4 stretch = glm::scale(glm::mat4(1), glm::vec3(2, 1, 1));
    // Normals need the inverse transpose: the scale (2, 1, 1) turns (1, 1, 0) into (0.5, 1, 0).
    // Using the model matrix itself would give (2, 1, 0), whose cosine with the right direction is
    // 2 / 2.5 = 0.8, and the check below would fail.
    InstanceData data = MakeInstance(stretch);
    // The normal matrix is stored as three vec4 columns, so the fourth component of each is
    // dropped here.
    glm::mat3 normalMatrix(glm::vec3(data.normal[0]), glm::vec3(data.normal[1]), glm::vec3(data.normal[2]));
    glm::vec3 n = glm::normalize(normalMatrix * glm::vec3(1, 1, 0));
    glm::vec3 expected = glm::normalize(glm::vec3(0.5f, 1, 0));
    EXPECT_NEAR(glm::dot(n, expected), 1.0f, 1e-5f);

    // A node squashed flat must not poison the instance data with NaNs.
    InstanceData flat = MakeInstance(glm::scale(glm::mat4(1), glm::vec3(1, 0, 1)));
    // A scale of 0 along y makes the determinant 0, and a plain inverse would divide by it. The
    // fourth components are checked too, since they are part of the same instance data.
    for (const glm::vec4& column : flat.normal)
        for (int i = 0; i < 4; ++i)
            EXPECT_FALSE(std::isnan(column[i]));
}

// Size has to win over other orders: the ground is added first and its shader name sorts first as
// well, yet it must come last.
TEST(DrawList, LargePiecesDrawAfterSmallOnes) {
    Fixture f;
    Material* ground = f.Paint(true);
    Material* boxes = f.Paint(true, "water"); // a later shader name must not pull it ahead
    Node& disc = f.Piece(f.Sphere(), ground);
    disc.SetLocalScale({80, 0.1f, 80});
    // The boxes stand from x = 0 to 120, wider than the ground's scale of 80. Their batch still
    // counts as small, so size must be judged by piece and not by the spread of the batch.
    for (int i = 0; i < 5; ++i)
        f.Piece(f.Sphere(), boxes, {static_cast<float>(i) * 30, 0, 0});
    DrawList list;
    list.Update(f.scene);
    ASSERT_EQ(list.Batches().size(), 2u);
    EXPECT_EQ(list.Batches()[0].material, boxes);
    EXPECT_EQ(list.Batches()[1].material, ground);
}

// A kid as the art builds one: body, head, two arms of one mesh, two legs of
// another, each part a mesh of its own in the kid's colours, under a root.
struct Kid {
    // These are plain pointers: the nodes belong to the scene, the meshes to the fixture's copies.
    // Once a test destroys a node, its pointer here must not be used again.
    Node* root;
    Node* body;
    Node* head;
    Node* armL;
    Node* armR;
    Node* legL;
    Node* legR;
    // Not const, so that a test can edit the mesh in place; both arms, and likewise both legs,
    // draw from the same one.
    Mesh* arm;
    Mesh* leg;
    std::size_t vertices; // of every part together
};

struct MergeFixture : Fixture {
    // Without colours, for the world's pieces.
    std::unique_ptr<Mesh> face = Mesh::MakeSphere(12, 6);
    std::unique_ptr<Mesh> leg = Mesh::MakeCylinder(10);
    std::unique_ptr<Mesh> big =
        Mesh::MakeDisc(1, 1, static_cast<int>(DrawList::MaxMergedVertices)); // one past the limit
    // Counts the kids made so far, only to give each its own colour.
    int kids = 0;

    // Needs one colour per vertex, so the vertex count is read before the mesh is handed to
    // copies.
    Mesh& Part(std::unique_ptr<Mesh> mesh, float shade) {
        // The red part sets kids apart, the shade the parts of one kid. The first kid gets 0.1,
        // the ninth 0.9 and the tenth 0 again; from the eleventh on the colours repeat.
        glm::vec4 colour(0.1f * static_cast<float>(kids % 10), shade, 0.5f, 1);
        mesh->SetColors(std::vector<glm::vec4>(mesh->Positions().size(), colour));
        copies.push_back(std::move(mesh));
        return *copies.back();
    }
    // The head and limbs hang on the body, not on the root, so turning the body carries them
    // along. Their positions are relative to it: the head ends at 0.5 + 0.7 = 1.2 above the root,
    // the legs at 0.5 - 0.5 = 0.
    Kid MakeKid(const Material* paint, glm::vec3 at, Node* parent = nullptr) {
        ++kids;
        Kid kid{};
        const Mesh& torso = Part(Mesh::MakeBox(), 0.2f);
        const Mesh& head = Part(Mesh::MakeSphere(12, 6), 0.4f);
        kid.arm = &Part(Mesh::MakeCylinder(8), 0.6f);
        kid.leg = &Part(Mesh::MakeCylinder(10), 0.8f);
        kid.root = &scene.CreateNode("kid", parent);
        kid.root->SetLocalPosition(at);
        kid.body = &Piece(torso, paint, {0, 0.5f, 0}, kid.root);
        kid.head = &Piece(head, paint, {0, 0.7f, 0}, kid.body);
        kid.armL = &Piece(*kid.arm, paint, {0.3f, 0.1f, 0}, kid.body);
        kid.armR = &Piece(*kid.arm, paint, {-0.3f, 0.1f, 0}, kid.body);
        kid.legL = &Piece(*kid.leg, paint, {0.1f, -0.5f, 0}, kid.body);
        kid.legR = &Piece(*kid.leg, paint, {-0.1f, -0.5f, 0}, kid.body);
        // Counts the arm and the leg twice, as a merged mesh holds a copy of the vertices per
        // node: 24 + 62 + 2 * 34 + 2 * 42 = 238.
        kid.vertices = torso.Positions().size() + head.Positions().size() + 2 * kid.arm->Positions().size() +
                       2 * kid.leg->Positions().size();
        return kid;
    }
};

// A batch with pieces is a merged one; an ordinary batch has none. The pointers lead into the
// list's own batches, so collect them again after an Update.
std::vector<const DrawBatch*> MergedBatches(const DrawList& list) {
    std::vector<const DrawBatch*> merged;
    for (const DrawBatch& b : list.Batches())
        if (b.pieces > 0) merged.push_back(&b);
    return merged;
}

// Ordinary batches have no pieces and so are passed over. It throws when the piece is not found,
// which fails the test at once if a piece was expected to be merged and is not.
const DrawBatch& MergedBatchOf(const DrawList& list, const Node& piece) {
    for (const DrawBatch& b : list.Batches())
        for (std::uint32_t i = b.piecesFirst; i < b.piecesFirst + b.pieces; ++i)
            if (list.MergedNodes()[i] == &piece) return b;
    throw std::runtime_error("not merged");
}

// Where a piece's vertices start in its merged mesh: pieces are laid out in the order of MergedNodes.
std::size_t FirstVertexOf(const DrawList& list, const Node& piece) {
    // Throws for a piece that is not merged, and the loop below depends on that: it has no other
    // end than meeting the piece.
    const DrawBatch& b = MergedBatchOf(list, piece);
    std::size_t at = 0;
    // Adds up the vertices of the pieces before it: behind a box of 24 and a head of 62, a piece
    // starts at 86. The sizes are read from the meshes as they are now, so an edited mesh shifts
    // the start only in step with an Update.
    for (std::uint32_t i = b.piecesFirst; list.MergedNodes()[i] != &piece; ++i)
        at += list.MergedNodes()[i]->Drawer().mesh->Positions().size();
    return at;
}

// A node without a parent is its own root.
const Node* RootOf(const Node* node) {
    while (node->Parent())
        node = node->Parent();
    return node;
}

// Each case states the expected split, and the loop below also checks that each node with a mesh
// is drawn exactly once, whether on its own or within a merged mesh.
TEST(DrawList, MergesSmallBatchesByMaterialAndRoot) {
    struct Case {
        const char* what;
        std::function<void(MergeFixture&)> build;
        std::size_t batches;
        std::size_t merged;         // batches that are merged ones
        std::uint32_t pieces;       // in them
        std::size_t mergedVertices; // in their meshes
    };
    const std::vector<Case> cases = {
        {"a kid's six pieces of four meshes in one material are one merged batch",
         [](MergeFixture& f) { f.MakeKid(f.Paint(true), {}); }, 1, 1, 6, 238},
        {"two kids under one root are one merged batch",
         [](MergeFixture& f) {
             Material* paint = f.Paint(true);
             // The shared parent makes one root of both kids: 2 * 6 pieces and 2 * 238 = 476
             // vertices.
             Node& family = f.scene.CreateNode("family");
             f.MakeKid(paint, {-1, 0, 0}, &family);
             f.MakeKid(paint, {1, 0, 0}, &family);
         },
         1, 1, 12, 476},
        {"kids under roots of their own merge apart",
         [](MergeFixture& f) {
             Material* paint = f.Paint(true);
             f.MakeKid(paint, {-1, 0, 0});
             f.MakeKid(paint, {1, 0, 0});
         },
         2, 2, 12, 476},
        {"one root in two materials merges per material",
         [](MergeFixture& f) {
             Kid kid = f.MakeKid(f.Paint(true), {});
             Material* other = f.Paint(true);
             // The arm alone would be a lone batch in the other material and stay unmerged; the
             // face gives it company. That makes 204 + 34 + 62 = 300 vertices in two groups of
             // five and two pieces.
             kid.armL->SetMaterial(other);
             f.Piece(*f.face, other, {0, 2, 0}, kid.root);
         },
         2, 2, 7, 300},
        {"a material that does not instance never merges",
         [](MergeFixture& f) {
             Kid kid = f.MakeKid(f.Paint(true), {});
             Material* single = f.Paint(false);
             // Head and one leg become calls of their own. Body, two arms and the other leg are
             // left to merge: 24 + 2 * 34 + 42 = 134.
             kid.head->SetMaterial(single);
             kid.legL->SetMaterial(single);
         },
         3, 1, 4, 134},
        {"a mesh past the vertex limit stays a call of its own",
         [](MergeFixture& f) {
             Kid kid = f.MakeKid(f.Paint(true), {});
             // The head leaves the group: 238 - 62 = 176 vertices in five pieces.
             kid.head->SetMesh(f.big.get(), kid.body->Drawer().material);
         },
         2, 1, 5, 176},
        {"a mesh drawn more than twice stays an instanced call",
         [](MergeFixture& f) {
             Kid kid = f.MakeKid(f.Paint(true), {});
             // A third use of the arm takes all three arms out of the merged mesh, the kid's own
             // two included: 238 - 2 * 34 = 170 in four pieces.
             f.Piece(*kid.arm, kid.body->Drawer().material, {0, 0, 1}, kid.root);
         },
         2, 1, 4, 170},
        {"one small batch alone under its root is left as it is",
         [](MergeFixture& f) {
             Material* paint = f.Paint(true);
             Node& root = f.scene.CreateNode("root");
             // Both pieces use one mesh and already form a single instanced batch, so merging
             // would save no call.
             f.Piece(*f.leg, paint, {}, &root);
             f.Piece(*f.leg, paint, {1, 0, 0}, &root);
         },
         1, 0, 0, 0},
        {"copies of one small mesh merge as pieces of their own",
         [](MergeFixture& f) {
             Material* paint = f.Paint(true);
             Node& root = f.scene.CreateNode("root");
             f.Piece(f.Keep(f.QuadCopy()), paint, {}, &root);
             f.Piece(f.Keep(f.QuadCopy()), paint, {1, 0, 0}, &root);
             // The leg is the second batch that makes merging worthwhile. The copies each bring
             // their own vertices: 4 + 4 + 42 = 50.
             f.Piece(*f.leg, paint, {2, 0, 0}, &root);
         },
         1, 1, 3, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MergeFixture f;
        c.build(f);
        DrawList list;
        list.Update(f.scene);
        EXPECT_EQ(list.Batches().size(), c.batches);
        std::uint32_t pieces = 0;
        std::size_t vertices = 0;
        // Holds the nodes met so far; insert reports false for one already there, which would mean
        // it is drawn twice.
        std::set<const Node*> drawn;
        for (const DrawBatch& b : list.Batches())
            for (std::uint32_t i = b.first; i < b.first + b.count && b.pieces == 0; ++i)
                EXPECT_TRUE(drawn.insert(list.Nodes()[i]).second);
        for (const DrawBatch* b : MergedBatches(list)) {
            pieces += b->pieces;
            vertices += b->mesh->Positions().size();
            EXPECT_EQ(b->count, 1u) << "drawn as one instance";
            EXPECT_TRUE(b->instanced);
            // The merged vertices are already in world space, so the one instance must not move
            // them again. It stands for many nodes, hence no single node in its entry.
            EXPECT_EQ(list.Instances()[b->first].model, glm::mat4(1));
            EXPECT_EQ(list.Nodes()[b->first], nullptr);
            std::size_t indices = 0;
            for (std::uint32_t i = b->piecesFirst; i < b->piecesFirst + b->pieces; ++i) {
                const Node* node = list.MergedNodes()[i];
                EXPECT_EQ(node->Drawer().material, b->material);
                // Compares with the first piece, which is enough to show that the whole group
                // hangs under one root.
                EXPECT_EQ(RootOf(node), RootOf(list.MergedNodes()[b->piecesFirst]));
                EXPECT_TRUE(drawn.insert(node).second) << "drawn once";
                indices += node->Drawer().mesh->Indices().size();
            }
            EXPECT_EQ(b->mesh->Indices().size(), indices);
            EXPECT_TRUE(b->mesh->IndicesValid());
            // The small margin allows for rounding in the centre and extent.
            for (const glm::vec3& p : b->mesh->Positions())
                EXPECT_TRUE(
                    glm::all(glm::lessThanEqual(glm::abs(p - b->bounds.center), b->bounds.extent + 1e-5f)))
                    << "the bounds hold every piece";
        }
        EXPECT_EQ(MergedBatches(list).size(), c.merged);
        EXPECT_EQ(pieces, c.pieces);
        EXPECT_EQ(vertices, c.mergedVertices);
        std::size_t drawers = 0;
        // No case here hides a node or gives it a mesh without triangles, so each node with a mesh
        // must turn up in the drawn set.
        f.scene.Traverse([&](Node& n) {
            drawers += n.Drawer().mesh ? 1 : 0;
            return true;
        });
        EXPECT_EQ(drawn.size(), drawers) << "every piece is drawn";
    }
}

// The moving family and the still world, two kids and two pieces, all in one material.
struct Plaza : MergeFixture {
    // Members are set up in the order they are declared, each from those above it; moving one up
    // would use something not yet made.
    Material* paint = Paint(true);
    Node& family = scene.CreateNode("family");
    Node& world = scene.CreateNode("world");
    Kid kid = MakeKid(paint, {2, 0, 0}, &family);
    Kid other = MakeKid(paint, {-2, 0, 0}, &family);
    // Bench and lamp use different meshes on purpose: two pieces of one mesh would be a single
    // batch and not be merged.
    Node& bench = Piece(*face, paint, {5, 0, 0}, &world);
    Node& lamp = Piece(*leg, paint, {6, 0, 0}, &world);
    DrawList list;

    // Runs after all members are in place, so a test starts with a list already built and its
    // first own Update shows only what the test changed.
    Plaza() { list.Update(scene); }
    // Searches again on each call, so it stays right after a rebuild, as long as the body is still
    // merged.
    const DrawBatch& FamilyBatch() const { return MergedBatchOf(list, *kid.body); }
    const DrawBatch& WorldBatch() const { return MergedBatchOf(list, bench); }
};

::testing::AssertionResult Near(glm::vec3 actual, glm::vec3 expected, float tolerance = 1e-4f) {
    // The distance as a whole is held to the tolerance, not each coordinate. A NaN makes the
    // comparison false and so counts as a failure.
    if (glm::length(actual - expected) <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") is not (" << expected.x << ", "
           << expected.y << ", " << expected.z << ")";
}

TEST(DrawList, AMovedPieceRewritesItsMergedVerticesInWorldSpace) {
    Plaza p;
    ASSERT_EQ(p.list.Batches().size(), 2u);
    // The mesh reference is kept across the Update below, which rewrites this same mesh in place.
    const Mesh& family = *p.FamilyBatch().mesh;
    const Mesh& world = *p.WorldBatch().mesh;
    const auto worldRevision = world.Revision();

    // Turned and stretched unevenly, under a parent that turns too.
    p.kid.armL->SetLocalRotation(Euler(30, 40, 10));
    p.kid.armL->SetLocalScale({0.5f, 2, 1.5f});
    p.kid.body->SetLocalRotation(Euler(0, 25, 0));
    DrawListChanges changes = p.list.Update(p.scene);
    EXPECT_FALSE(changes.rebuilt);
    EXPECT_TRUE(changes.moved);
    EXPECT_EQ(world.Revision(), worldRevision) << "the still world is not rewritten";

    const glm::mat4& w = p.kid.armL->LocalToWorld();
    // Worked out here independently of the list. The uneven scale makes it differ from the plain
    // matrix, so a wrong choice shows.
    const glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(w)));
    const Mesh& arm = *p.kid.arm;
    // From here on, vertex k of the arm is vertex first + k of the family's mesh.
    const std::size_t first = FirstVertexOf(p.list, *p.kid.armL);
    // Slanted normals (the rim at 45 degrees): an axis-aligned one would not show a wrong matrix.
    for (std::size_t k : {std::size_t{2}, std::size_t{7}, arm.Positions().size() - 1}) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(Near(family.Positions()[first + k], glm::vec3(w * glm::vec4(arm.Positions()[k], 1))));
        // The shaders normalise it, as they do the instance's.
        EXPECT_TRUE(Near(glm::normalize(family.Normals()[first + k]),
                         glm::normalize(normalMatrix * arm.Normals()[k])));
        EXPECT_EQ(family.Colors()[first + k], arm.Colors()[k]);
    }
    // A child of the turned body moved with it, without moving itself.
    const glm::mat4& headWorld = p.kid.head->LocalToWorld();
    const Mesh& face = *p.kid.head->Drawer().mesh;
    const std::size_t head = FirstVertexOf(p.list, *p.kid.head);
    EXPECT_TRUE(Near(family.Positions()[head], glm::vec3(headWorld * glm::vec4(face.Positions()[0], 1))));
    EXPECT_EQ(family.Colors()[head], face.Colors()[0]);
    const Mesh& plain = *p.WorldBatch().mesh;
    for (const glm::vec4& c : plain.Colors())
        ASSERT_EQ(c, glm::vec4(1)) << "a mesh without colours is white";

    EXPECT_TRUE(p.FamilyBatch().Moving());
    EXPECT_FALSE(p.WorldBatch().Moving());
    // The turned and stretched arm may reach past the old bounds, so these must be worked out
    // again with the vertices.
    for (const glm::vec3& v : family.Positions())
        EXPECT_TRUE(glm::all(glm::lessThanEqual(glm::abs(v - p.FamilyBatch().bounds.center),
                                                p.FamilyBatch().bounds.extent + 1e-5f)))
            << "the bounds follow";
}

TEST(DrawList, AStillFrameRewritesNoMergedVertex) {
    Plaza p;
    const Mesh& family = *p.FamilyBatch().mesh;
    const Mesh& world = *p.WorldBatch().mesh;
    auto familyRevision = family.Revision();
    auto worldRevision = world.Revision();

    DrawListChanges quiet = p.list.Update(p.scene);
    EXPECT_FALSE(quiet.moved);
    // Set again to where it is: a transform change that moves nothing.
    p.kid.armR->SetLocalPosition(p.kid.armR->LocalPosition());
    // Setting the same position may mark the transform as changed, but the result is the same
    // matrix, so no vertex may be written.
    quiet = p.list.Update(p.scene);
    EXPECT_FALSE(quiet.moved);
    EXPECT_EQ(family.Revision(), familyRevision);
    EXPECT_EQ(world.Revision(), worldRevision);

    // One piece of the world moves: only the world's mesh is rewritten, once.
    p.lamp.SetLocalPosition({7, 0, 0});
    DrawListChanges moved = p.list.Update(p.scene);
    EXPECT_TRUE(moved.moved);
    EXPECT_TRUE(moved.stillSetChanged) << "the still casters lose the world's group";
    // Exactly one more: positions, normals and colours must count as one revision, not one per
    // piece or attribute.
    EXPECT_EQ(world.Revision(), worldRevision + 1);
    EXPECT_EQ(family.Revision(), familyRevision);
    EXPECT_TRUE(p.WorldBatch().Moving());
    EXPECT_FALSE(p.FamilyBatch().Moving());
}

TEST(DrawList, AMergedPieceFollowsItsMeshEditedInPlace) {
    Plaza p;
    const Mesh& family = *p.FamilyBatch().mesh;
    const std::size_t before = family.Positions().size();
    auto revision = family.Revision();

    // Both legs share the mesh: both follow.
    std::vector<glm::vec3> longer = p.kid.leg->Positions();
    for (glm::vec3& v : longer)
        v.y *= 2;
    // Changes the vertex count, so the merged mesh has to be laid out afresh and the indices of
    // pieces behind it shifted.
    longer.emplace_back(0, 0, 0); // a vertex no triangle uses
    p.kid.leg->SetPositions(longer);
    DrawListChanges changes = p.list.Update(p.scene);
    EXPECT_FALSE(changes.rebuilt) << "an edited mesh is no change of the scene";
    EXPECT_TRUE(changes.moved) << "its shadow must be drawn again";
    EXPECT_GT(family.Revision(), revision);
    // One more vertex in each of this kid's two legs; the other kid has a leg mesh of its own and
    // keeps its size.
    EXPECT_EQ(family.Positions().size(), before + 2);
    const glm::mat4& w = p.kid.legR->LocalToWorld();
    EXPECT_TRUE(Near(family.Positions()[FirstVertexOf(p.list, *p.kid.legR) + 3],
                     glm::vec3(w * glm::vec4(longer[3], 1))));
    EXPECT_TRUE(family.IndicesValid());
}

TEST(DrawList, RebuildsMergedBatchesWhenAPieceGoes) {
    Plaza p;
    const Mesh* family = p.FamilyBatch().mesh;
    // Moves the whole family through its root, so that the batch is moving when the rebuild comes.
    p.family.SetLocalPosition({0, 0, 1});
    p.list.Update(p.scene);
    ASSERT_TRUE(p.FamilyBatch().Moving());

    p.scene.Destroy(*p.other.root);
    // Update runs before EndFrame, so the rebuild must not wait until the destroyed nodes are
    // cleared away.
    DrawListChanges changes = p.list.Update(p.scene);
    p.scene.EndFrame();
    EXPECT_TRUE(changes.rebuilt);
    ASSERT_EQ(p.list.Batches().size(), 2u);
    EXPECT_EQ(p.FamilyBatch().mesh, family) << "the group keeps its mesh, and the GPU copy on it";
    EXPECT_EQ(p.FamilyBatch().pieces, 6u);
    // The mesh shrinks from 476 vertices to this kid's 238, though it is still the same object.
    EXPECT_EQ(family->Positions().size(), p.kid.vertices);
    EXPECT_TRUE(p.FamilyBatch().Moving()) << "still moving after the rebuild";
    const glm::mat4& w = p.kid.legL->LocalToWorld();
    EXPECT_TRUE(Near(family->Positions()[FirstVertexOf(p.list, *p.kid.legL)],
                     glm::vec3(w * glm::vec4(p.kid.leg->Positions()[0], 1))));

    // Down to one batch under the root: nothing left to merge it with.
    for (Node* part : {p.kid.head, p.kid.armL, p.kid.armR, p.kid.legL, p.kid.legR})
        p.scene.Destroy(*part);
    p.list.Update(p.scene);
    p.scene.EndFrame();
    ASSERT_EQ(p.list.Batches().size(), 2u);
    // The two batches may come in either order; the one without pieces is the body, the other the
    // merged world.
    const DrawBatch& body = p.list.Batches()[0].pieces == 0 ? p.list.Batches()[0] : p.list.Batches()[1];
    EXPECT_EQ(body.pieces, 0u);
    EXPECT_EQ(body.mesh, p.kid.body->Drawer().mesh);
    EXPECT_EQ(body.count, 1u);
    EXPECT_EQ(p.list.Nodes()[body.first], p.kid.body);
}

TEST(DrawList, MergedSmallPiecesDrawBeforeLargeOnes) {
    MergeFixture f;
    Material* paint = f.Paint(true);
    Node& ground = f.Piece(f.Sphere(), f.Paint(true, "water"));
    ground.SetLocalScale({80, 0.1f, 80});
    // Spread wide, but each piece is small.
    Node& family = f.scene.CreateNode("family");
    // Places the kids at x = -75, -45, -15, 15, 45 and 75.
    for (int i = 0; i < 6; ++i)
        f.MakeKid(paint, {static_cast<float>(i) * 30 - 75, 0, 0}, &family);
    DrawList list;
    list.Update(f.scene);
    ASSERT_EQ(list.Batches().size(), 2u);
    EXPECT_GT(list.Batches()[0].pieces, 0u);
    EXPECT_EQ(list.Batches()[1].material, ground.Drawer().material);

    Camera camera;
    camera.fieldOfView = 60;
    camera.nearPlane = 0.3f;
    camera.farPlane = 100;
    // Along +z at the last kid alone, then away from them all.
    glm::mat4 ahead = ProjectionMatrix(camera, 16.0f / 9) * ViewMatrix({75, 1, -10}, glm::quat(1, 0, 0, 0));
    // At a distance of 10 the view reaches about 10 sideways, so the kid at 45, 30 away, is out of
    // sight. The merged batch still counts as visible, since it is one instance.
    list.Cull(Frustum::FromMatrix(ahead));
    EXPECT_EQ(list.Batches()[0].visibleCount, 1u) << "drawn whole when any of it shows";
    // The quaternion (0, 0, 1, 0) is half a turn about y: the camera looks along -z from z = -200,
    // with all pieces behind it.
    glm::mat4 away = ProjectionMatrix(camera, 16.0f / 9) * ViewMatrix({0, 1, -200}, glm::quat(0, 0, 1, 0));
    list.Cull(Frustum::FromMatrix(away));
    EXPECT_EQ(list.Batches()[0].visibleCount, 0u);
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
    // This node has both words and a font, so being inactive is the only thing that can keep it
    // out.
    hidden.SetActive(false);
    DrawList list;
    list.Update(f.scene);
    // Compares the order too: the texts come in the order their nodes were created.
    EXPECT_EQ(list.Texts(), (std::vector<const Node*>{&sign, &blank, &fontless}));
}

} // namespace
} // namespace zindle
