/*
 * Loads small glTF models through a ResourceStore and checks what comes out: the node tree,
 * mirrored placement, merged meshes, reported problems and the scene nodes made from the template.
 * Nodes and meshes refer to each other by index, so the tests find a node by name and follow its
 * mesh index. The malformed cases each edit a copy of one fixture's JSON, or its embedded bytes
 * through the base64 helpers, and a single store loads them all from a temporary root. Its problem
 * list keeps growing, so lengths before and after a load are compared.
 */
#include "Fixtures.h"
#include "platform/resources/ResourceStore.h"
#include "platform/scene/Rotation.h"
#include "platform/scene/Scene.h"
#include "tests/support/Near.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>

namespace zindle {
namespace {

using testing::FixtureRoot;
using testing::Near;
using testing::ReadAll;
using testing::SameRotation;
using testing::TempRoot;

const ModelNode* FindNode(const ModelTemplate& model, std::string_view name) {
    for (const auto& n : model.Nodes())
        if (n.name == name) return &n;
    return nullptr;
}

// Crosses the edges from the first corner, so the sign follows the winding and the length is twice
// the area. Corners (0,0,0), (0,0,1), (1,0,0) give (0,1,0), facing up. The stored normals are not
// used, which makes this an independent check on them.
glm::vec3 FaceNormal(const Mesh& mesh, std::size_t t) {
    const auto& p = mesh.Positions();
    const auto& i = mesh.Indices();
    return glm::cross(p[i[3 * t + 1]] - p[i[3 * t]], p[i[3 * t + 2]] - p[i[3 * t]]);
}

TEST(ModelLoading, ReadsNamesHierarchyAndPlacementInTheGameFrame) {
    // The same model as text with an embedded buffer and as a binary file.
    for (const char* path : {"Art/Tiny", "Art/TinyBinary"}) {
        ResourceStore store(FixtureRoot());
        const ModelTemplate* model = store.LoadModel(path);
        ASSERT_NE(model, nullptr) << path;
        EXPECT_EQ(model->Name(), std::string(path).substr(4));

        ASSERT_EQ(model->Roots().size(), 2u);
        const auto& nodes = model->Nodes();
        const ModelNode& body = nodes[static_cast<std::size_t>(model->Roots()[0])];
        EXPECT_EQ(body.name, "Body");
        EXPECT_EQ(nodes[static_cast<std::size_t>(model->Roots()[1])].name, "Second root");
        ASSERT_EQ(body.children.size(), 2u);
        EXPECT_EQ(nodes[static_cast<std::size_t>(body.children[0])].name, "Arm_L");
        EXPECT_EQ(nodes[static_cast<std::size_t>(body.children[1])].name, "Head");

        // x mirrored: glTF's +90 degrees about y is our yaw of -90.
        EXPECT_TRUE(Near(body.position, {-1, 2, 3}));
        EXPECT_TRUE(SameRotation(body.rotation, Euler(0, -90, 0)));
        // Scale has no direction, so mirroring leaves it as the file has it.
        EXPECT_TRUE(Near(body.scale, {1, 2, 1}));
        // A matrix node, taken apart: (0.5, 0, 0), 90 degrees about z, scale (2, 1, 1).
        const ModelNode* arm = FindNode(*model, "Arm_L");
        ASSERT_NE(arm, nullptr);
        EXPECT_TRUE(Near(arm->position, {-0.5f, 0, 0}));
        EXPECT_TRUE(SameRotation(arm->rotation, Euler(0, 0, -90)));
        EXPECT_TRUE(Near(arm->scale, {2, 1, 1}));
        EXPECT_TRUE(Near(FindNode(*model, "Hat")->position, {0, 1, 0}));
        EXPECT_TRUE(Near(FindNode(*model, "Second root")->position, {2, 0, 0}));

        // One mesh per glTF mesh, shared by the two nodes that draw it.
        ASSERT_EQ(model->Meshes().size(), 2u);
        EXPECT_EQ(arm->mesh, FindNode(*model, "Hat")->mesh);
        EXPECT_NE(arm->mesh, body.mesh);
        EXPECT_EQ(FindNode(*model, "Head")->mesh, -1);
        // Triangles count once per node that draws them, not once per mesh: Body adds 1, Arm_L and
        // Hat 3 each, giving 7 where the two meshes hold only 4.
        EXPECT_EQ(model->TriangleCount(), 1u + 3u + 3u);
    }
}

TEST(ModelLoading, MirrorsGeometryAndKeepsFrontFacesFront) {
    ResourceStore store(FixtureRoot());
    const ModelTemplate* model = store.LoadModel("Art/Tiny");
    ASSERT_NE(model, nullptr);

    const Mesh& triangle = *model->Meshes()[static_cast<std::size_t>(FindNode(*model, "Body")->mesh)];
    EXPECT_EQ(triangle.name, "Triangle");
    ASSERT_EQ(triangle.Positions().size(), 3u);
    EXPECT_TRUE(Near(triangle.Positions()[2], {-1, 0, 0}));
    // Mirroring a single axis reverses the winding, so two corners must change places or the front
    // would become the back.
    EXPECT_EQ(triangle.Indices(), (std::vector<std::uint32_t>{0, 2, 1}));
    // Faces up in the file, so it must face up here, by our own cross product.
    EXPECT_GT(FaceNormal(triangle, 0).y, 0);
    for (const glm::vec3& n : triangle.Normals())
        EXPECT_TRUE(Near(n, {0, 1, 0}));
    ASSERT_EQ(triangle.Colors().size(), 3u);
    EXPECT_EQ(triangle.Colors()[0], glm::vec4(1, 0, 0, 1));
    // 128/255 is about 0.50196; the tolerance is tight enough to reject a plain 0.5.
    EXPECT_NEAR(triangle.Colors()[2].a, 128.0f / 255, 1e-6f);

    // Interleaved positions and normals; a line primitive skipped, an
    // unindexed one merged in with computed normals and white colours.
    const Mesh& wall = *model->Meshes()[static_cast<std::size_t>(FindNode(*model, "Arm_L")->mesh)];
    // Four vertices come from the indexed primitive and three from the unindexed one. The merged
    // triangle's indices must start at 4, after the vertices already there, or it would draw the
    // first primitive's corners.
    ASSERT_EQ(wall.Positions().size(), 7u);
    ASSERT_EQ(wall.TriangleCount(), 3u);
    EXPECT_TRUE(wall.IndicesValid());
    for (std::size_t v = 0; v < 4; ++v) {
        EXPECT_NEAR(wall.Positions()[v].x, -0.5f, 1e-6f);
        EXPECT_TRUE(Near(wall.Normals()[v], {-1, 0, 0}));
        EXPECT_TRUE(Near(glm::vec3(wall.Colors()[v]), {1, 0.5f, 0.25f}));
    }
    for (std::size_t t = 0; t < 2; ++t)
        EXPECT_LT(FaceNormal(wall, t).x, 0) << "faces its own normals";
    EXPECT_GT(FaceNormal(wall, 2).y, 0);
    EXPECT_TRUE(Near(wall.Normals()[6], {0, 1, 0}));
    EXPECT_EQ(wall.Colors()[6], glm::vec4(1));

    ASSERT_EQ(store.Problems().size(), 1u);
    EXPECT_EQ(store.Problems()[0],
              "Art/Tiny.gltf: mesh \"Wall\" primitive 1 is lines, not triangles: skipped");
}

TEST(ModelLoading, InstancesShareMeshesAndDrawWithTheGivenMaterial) {
    ResourceStore store(FixtureRoot());
    const ModelTemplate* model = store.LoadModel("Art/Tiny");
    ASSERT_NE(model, nullptr);
    Scene scene;
    Material tint("cartoon");
    Node& holder = scene.CreateNode("holder");
    holder.SetLocalPosition({10, 0, 0});

    // Instantiate adds one node named after the model and hangs the file's two roots below it, so
    // the caller has a single node to move. Without a material the drawers hold null.
    Node& first = model->Instantiate(scene, holder, &tint);
    Node& second = model->Instantiate(scene, holder);
    EXPECT_EQ(first.Name(), "Tiny");
    EXPECT_EQ(first.Parent(), &holder);
    EXPECT_TRUE(Near(first.LocalPosition(), {0, 0, 0}));
    ASSERT_EQ(first.ChildCount(), 2u);

    std::vector<std::string> names;
    Scene::Traverse(first, [&](Node& n) {
        names.push_back(n.Name());
        return true;
    });
    EXPECT_EQ(names, (std::vector<std::string>{"Tiny", "Body", "Arm_L", "Head", "Hat", "Second root"}));

    Node& body = first.Child(0);
    EXPECT_TRUE(Near(body.Position(), {9, 2, 3}));
    EXPECT_EQ(body.Drawer().mesh,
              model->Meshes()[static_cast<std::size_t>(FindNode(*model, "Body")->mesh)].get());
    EXPECT_EQ(body.Drawer().material, &tint);
    EXPECT_EQ(second.Child(0).Drawer().mesh, body.Drawer().mesh);
    EXPECT_EQ(second.Child(0).Drawer().material, nullptr);
    EXPECT_EQ(body.Child(1).Drawer().mesh, nullptr) << "Head draws nothing";

    // The template's bounds are the instance's vertices, placed.
    holder.SetLocalPosition({0, 0, 0});
    // With the holder back at the origin, world space is the template's own space and the boxes
    // can be compared. The box starts inside out so that the first vertex sets both of its ends.
    glm::vec3 low(std::numeric_limits<float>::max()), high(std::numeric_limits<float>::lowest());
    Scene::Traverse(first, [&](Node& n) {
        if (n.Drawer().mesh)
            for (const glm::vec3& p : n.Drawer().mesh->Positions()) {
                // Each vertex is placed by itself, since placing only the corners of a mesh's box
                // could give too large a result under a rotated node.
                glm::vec3 w(n.LocalToWorld() * glm::vec4(p, 1));
                low = glm::min(low, w);
                high = glm::max(high, w);
            }
        return true;
    });
    EXPECT_TRUE(Near(model->LocalBounds().min, low));
    EXPECT_TRUE(Near(model->LocalBounds().max, high));
}

// The fixture's buffer, for cases that need to change its bytes.
std::string DecodeBase64(std::string_view text) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    int bits = 0, value = 0;
    for (char c : text) {
        auto at = alphabet.find(c);
        // Characters outside the alphabet, such as the closing '=', add no bits.
        if (at == std::string::npos) continue;
        value = (value << 6) | static_cast<int>(at);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            // Writes the topmost eight waiting bits. For "TWFu", T and W give (19 << 6) | 22 =
            // 1238; 1238 >> 4 is 77, 'M', and 4 bits wait. Bits already written stay above them
            // until the mask drops them: after F, 79237 >> 2 is 19809, whose low byte is 97, 'a'.
            out.push_back(static_cast<char>((value >> bits) & 0xFF));
        }
    }
    return out;
}

std::string EncodeBase64(std::string_view bytes) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // Written as i + 2 < size because size() - 2 would wrap round to a huge number for very short
    // input.
    for (; i + 2 < bytes.size(); i += 3) {
        // Where char is signed, the casts keep a byte of 0x80 or more from spilling sign bits over
        // its neighbours.
        unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                     (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                     static_cast<unsigned char>(bytes[i + 2]);
        for (int s = 18; s >= 0; s -= 6)
            out.push_back(alphabet[(v >> s) & 63]);
    }
    if (i < bytes.size()) {
        // A missing byte counts as zero and is marked by '=': "Ma" becomes "TWE=" and "M" alone
        // becomes "TQ==".
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out.push_back(alphabet[(v >> 18) & 63]);
        out.push_back(alphabet[(v >> 12) & 63]);
        out.push_back(i + 1 < bytes.size() ? alphabet[(v >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

constexpr std::string_view DataPrefix = "data:application/octet-stream;base64,";

// Cuts the prefix off by length without comparing it, so the first buffer must still be embedded
// with exactly DataPrefix.
std::string Buffer(const nlohmann::json& gltf) {
    return DecodeBase64(gltf["buffers"][0]["uri"].get<std::string>().substr(DataPrefix.size()));
}

// Sets byteLength along with the data, so a case that changes bytes does not fail over their
// count.
void SetBuffer(nlohmann::json& gltf, const std::string& bytes) {
    gltf["buffers"][0]["uri"] = std::string(DataPrefix) + EncodeBase64(bytes);
    gltf["buffers"][0]["byteLength"] = bytes.size();
}

TEST(ModelLoading, MalformedFilesAreReportedAndAnsweredAsMissing) {
    struct Case {
        const char* name;
        std::function<void(nlohmann::json&)> change;
        const char* reason; // part of the reported line
    };
    const Case cases[] = {
        {"TruncatedBuffer",
         [](auto& g) {
             // Forty base64 characters stand for up to 30 bytes, which go missing while byteLength
             // still promises them.
             std::string uri = g["buffers"][0]["uri"];
             g["buffers"][0]["uri"] = uri.substr(0, uri.size() - 40);
         },
         "Failed to decode 'uri' : (embedded data) in Buffer"},
        {"AccessorPastItsView", [](auto& g) { g["accessors"][0]["count"] = 4; }, "runs past its buffer view"},
        {"ViewPastItsBuffer", [](auto& g) { g["bufferViews"][0]["byteLength"] = 10000; },
         "runs past its buffer"},
        {"IndexPastTheVertexCount", [](auto& g) { g["accessors"][0]["count"] = 2; },
         "index 2 past the vertex count 2"},
        {"AbsurdCount", [](auto& g) { g["accessors"][2]["count"] = 1 << 30; }, "absurd count"},
        {"NotTriangles", [](auto& g) { g["accessors"][2]["count"] = 2; }, "do not make triangles"},
        {"NaNPosition",
         [](auto& g) {
             std::string bytes = Buffer(g);
             float nan = std::numeric_limits<float>::quiet_NaN();
             // A position is three 4-byte floats, so byte 12 is the x of vertex 1, the one the
             // report must name. JSON itself has no way to write a NaN.
             std::memcpy(bytes.data() + 12, &nan, 4);
             SetBuffer(g, bytes);
         },
         "position 1 is not a number"},
        {"IntegerPositions", [](auto& g) { g["accessors"][0]["componentType"] = 5123; },
         "POSITION must be float"},
        {"NodeLoop", [](auto& g) { g["nodes"][3]["children"] = nlohmann::json::array({0}); },
         "reached twice"},
        {"SharedNode",
         [](auto& g) {
             // Node 3 already hangs below node 0, so as a root it is met again.
             g["scenes"][0]["nodes"] = nlohmann::json::array({0, 3});
         },
         "reached twice"},
        {"MissingChild", [](auto& g) { g["nodes"][2]["children"] = nlohmann::json::array({99}); },
         "node 99 does not exist"},
        {"MissingMesh", [](auto& g) { g["nodes"][0]["mesh"] = 7; }, "mesh 7 does not exist"},
        {"ShortMatrix", [](auto& g) { g["nodes"][1]["matrix"].erase(0); }, "matrix must have 16 numbers"},
        {"DracoRequired",
         [](auto& g) { g["extensionsRequired"] = nlohmann::json::array({"KHR_draco_mesh_compression"}); },
         "needs the glTF extension KHR_draco_mesh_compression"},
        {"HugeTranslation",
         [](auto& g) {
             // 1e300 is a finite double but far beyond a float's limit of about 3.4e38, so it must
             // be caught as a float.
             g["nodes"][0]["translation"] = nlohmann::json::array({1, 1e300, 0});
         },
         "translation is not a number"},
    };
    nlohmann::json original = nlohmann::json::parse(ReadAll(FixtureRoot() / "Art/Tiny.gltf"));
    TempRoot root;
    for (const auto& c : cases) {
        nlohmann::json gltf = original;
        c.change(gltf);
        root.Write(std::string("Art/") + c.name + ".gltf", gltf.dump());
    }
    std::string text = original.dump();
    root.Write("Art/BrokenJson.gltf", text.substr(0, text.size() / 2));

    ResourceStore store(root.Root());
    EXPECT_EQ(store.LoadModel("Art/BrokenJson"), nullptr);
    ASSERT_FALSE(store.Problems().empty());
    // With position 0, rfind can match only at the start, which makes this a prefix test.
    EXPECT_EQ(store.Problems().back().rfind("Art/BrokenJson.gltf: broken JSON", 0), 0u)
        << store.Problems().back();
    for (const auto& c : cases) {
        std::size_t before = store.Problems().size();
        EXPECT_EQ(store.LoadModel(std::string("Art/") + c.name), nullptr) << c.name;
        // Without growth, the line read below could be one left by an earlier case. More than one
        // new line is accepted.
        ASSERT_GT(store.Problems().size(), before) << c.name;
        const std::string& line = store.Problems().back();
        EXPECT_EQ(line.rfind(std::string("Art/") + c.name + ".gltf: ", 0), 0u) << line;
        EXPECT_NE(line.find(c.reason), std::string::npos) << c.name << ": " << line;
        // Missing is remembered: no second attempt, no second report.
        before = store.Problems().size();
        EXPECT_EQ(store.LoadModel(std::string("Art/") + c.name), nullptr);
        EXPECT_EQ(store.Problems().size(), before);
    }
}

TEST(ModelLoading, MissingModelIsReportedOnce) {
    ResourceStore store(FixtureRoot());
    EXPECT_EQ(store.LoadModel("Art/Nobody"), nullptr);
    EXPECT_EQ(store.LoadModel("Art/Nobody"), nullptr);
    EXPECT_EQ(store.Problems(), (std::vector<std::string>{"Art/Nobody.gltf: no such file"}));
}

TEST(ModelLoading, ExternalBuffersAreReadOnlyFromInsideTheRoot) {
    nlohmann::json gltf = nlohmann::json::parse(ReadAll(FixtureRoot() / "Art/Tiny.gltf"));
    // Taken before the uri is replaced below, since Buffer reads only an embedded one.
    const std::string bytes = Buffer(gltf);
    TempRoot root;
    root.Write("Art/Tiny.bin", bytes);
    // Holds the same good bytes as the file inside the root, so a null model below speaks for a
    // refused path and not for bad data.
    std::ofstream(root.Outside() / "secret.bin", std::ios::binary) << bytes;

    gltf["buffers"][0]["uri"] = "Tiny.bin";
    root.Write("Art/Beside.gltf", gltf.dump());
    // Buffer paths start at the model's folder: from Art/ the first ".." reaches the root and the
    // second leaves it.
    gltf["buffers"][0]["uri"] = "../../secret.bin";
    root.Write("Art/Escape.gltf", gltf.dump());
    gltf["buffers"][0]["uri"] = (root.Outside() / "secret.bin").string();
    root.Write("Art/Absolute.gltf", gltf.dump());

    ResourceStore store(root.Root());
    const ModelTemplate* beside = store.LoadModel("Art/Beside");
    ASSERT_NE(beside, nullptr);
    EXPECT_EQ(beside->TriangleCount(), 7u);
    EXPECT_EQ(store.LoadModel("Art/Escape"), nullptr);
    EXPECT_EQ(store.LoadModel("Art/Absolute"), nullptr);
}

} // namespace
} // namespace zindle
