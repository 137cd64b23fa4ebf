// The generated art models, read back through the game's own loader from the
// files the build wrote into resources/Art.

#include "platform/resources/ResourceStore.h"
#include "tools/artgen/Gltf.h"
#include "tools/artgen/Models.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace zindle {
namespace {

// The name is the file's name under Art without its extension. The triangle limit is inclusive,
// and the same list also serves as the set of models the generator must make.
struct Budget {
    const char* name;
    std::size_t triangles;
};

// Every model the world view asks for, with what one instance may cost.
const Budget Budgets[] = {
    {"Kid_0", 1500},      {"Kid_1", 1500},    {"Kid_2", 1500},    {"Kid_3", 1500},    {"Kid_4", 1500},
    {"Kid_5", 1500},      {"Kid_6", 1500},    {"Kid_7", 1500},    {"SoftBlock", 60},  {"Cloud", 400},
    {"Lighthouse", 1000}, {"Tree_0", 300},    {"Tree_1", 300},    {"Flowerbed", 300}, {"Fountain", 1200},
    {"Portal_0", 1200},   {"Portal_1", 1200}, {"Portal_2", 1200}, {"Lamp", 300},      {"House_0", 800},
    {"House_1", 800},     {"House_2", 800},   {"Bench", 300},     {"Bumper", 1000},   {"Star", 200},
    {"Palm", 600},        {"Chest", 800},
};

// One model flattened into its own frame: every vertex placed through its
// node's chain of local transforms.
struct Flat {
    // Position and normal are in the model's frame, not the node's. The node name is kept so that
    // a test can pick out one part, such as the vertices of "Head".
    struct Vertex {
        glm::vec3 position;
        glm::vec3 normal;
        glm::vec4 color;
        std::string node;
    };
    std::vector<Vertex> vertices;
    std::vector<std::uint32_t> indices;

    // The start value lies far outside a model's size, so the first vertex replaces it. With no
    // vertices the box comes out inside out, 1e9 here and -1e9 from Max.
    glm::vec3 Min() const {
        glm::vec3 lo(1e9f);
        for (const auto& v : vertices)
            lo = glm::min(lo, v.position);
        return lo;
    }
    glm::vec3 Max() const {
        glm::vec3 hi(-1e9f);
        for (const auto& v : vertices)
            hi = glm::max(hi, v.position);
        return hi;
    }
};

// Walks the tree depth first, appending each node's mesh to out before its children. The local
// matrix scales first, then rotates, then moves, and the parent's matrix is applied last; another
// order would shift or shear parts that are both turned and scaled.
void Collect(const ModelTemplate& model, int index, const glm::mat4& parent, Flat& out) {
    const ModelNode& node = model.Nodes()[static_cast<std::size_t>(index)];
    glm::mat4 world = parent * glm::translate(glm::mat4(1.0f), node.position) *
                      glm::mat4_cast(node.rotation) * glm::scale(glm::mat4(1.0f), node.scale);
    // A negative mesh index marks a node that only carries a transform; its children are still
    // visited.
    if (node.mesh >= 0) {
        const Mesh& mesh = *model.Meshes()[static_cast<std::size_t>(node.mesh)];
        // The inverse transpose keeps normals at right angles to their surface when the scale
        // differs by axis. Scaling x by 2 must turn the normal (1, 1, 0) towards (0.5, 1, 0),
        // where the plain matrix would give (2, 1, 0). The result needs normalizing again.
        glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(world)));
        // Must be read before this mesh's vertices are added. Mesh indices count from 0 within
        // their mesh, so with 24 vertices already collected index 0 has to become 24.
        auto base = static_cast<std::uint32_t>(out.vertices.size());
        for (std::size_t i = 0; i < mesh.Positions().size(); ++i) {
            // A mesh without colours counts as white, so the lookup never reaches into an empty
            // list.
            glm::vec4 color = mesh.Colors().empty() ? glm::vec4(1.0f) : mesh.Colors()[i];
            out.vertices.push_back({glm::vec3(world * glm::vec4(mesh.Positions()[i], 1.0f)),
                                    glm::normalize(normalMatrix * mesh.Normals()[i]), color, node.name});
        }
        for (std::uint32_t i : mesh.Indices())
            out.indices.push_back(base + i);
    }
    for (int child : node.children)
        Collect(model, child, world, out);
}

Flat Flatten(const ModelTemplate& model) {
    Flat out;
    for (int root : model.Roots())
        Collect(model, root, glm::mat4(1.0f), out);
    return out;
}

// Shares one store between the tests of this suite, so a model need not be set up per test. The
// store is made before the first test and dropped after the last; the references that Load returns
// are meant for use within a test, while it is there.
class ArtTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { store = std::make_unique<ResourceStore>(); }
    static void TearDownTestSuite() { store.reset(); }

    static const ModelTemplate& Load(const std::string& name) {
        // The throw is needed because the ASSERT macros only work in functions returning void.
        // GoogleTest reports the exception as a failure of the running test, and the caller never
        // sees a missing model.
        const ModelTemplate* model = store->LoadModel("Art/" + name);
        if (!model) throw std::runtime_error("Art/" + name + " did not load");
        return *model;
    }
    // Gives the first node with exactly this name, or null when there is none, so callers check
    // before using it.
    static const ModelNode* Find(const ModelTemplate& model, const std::string& name) {
        for (const ModelNode& node : model.Nodes())
            if (node.name == name) return &node;
        return nullptr;
    }

    static inline std::unique_ptr<ResourceStore> store;
};

TEST_F(ArtTest, EveryModelLoadsWithColouredTrianglesWithinItsBudget) {
    for (const Budget& budget : Budgets) {
        SCOPED_TRACE(budget.name);
        const ModelTemplate* model = store->LoadModel(std::string("Art/") + budget.name);
        ASSERT_NE(model, nullptr);
        EXPECT_GT(model->TriangleCount(), 0u);
        EXPECT_LE(model->TriangleCount(), budget.triangles);
        // Equal sizes alone would also hold for a mesh with no vertices and no colours, so at
        // least one mesh must really have some.
        bool coloured = false;
        for (const auto& mesh : model->Meshes()) {
            EXPECT_EQ(mesh->Colors().size(), mesh->Positions().size());
            EXPECT_EQ(mesh->Normals().size(), mesh->Positions().size());
            coloured = coloured || !mesh->Colors().empty();
        }
        EXPECT_TRUE(coloured);
    }
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(store->Problems().empty()) << store->Problems().front();
}

TEST_F(ArtTest, TheGeneratorMakesExactlyTheModelsTheGameAsksFor) {
    std::vector<std::string> made, asked;
    for (const auto& recipe : art::Catalogue())
        made.push_back(recipe.name);
    for (const Budget& budget : Budgets)
        asked.emplace_back(budget.name);
    // Sorting makes the order of the two lists irrelevant, but a missing, extra or doubled name
    // still fails.
    std::sort(made.begin(), made.end());
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(made, asked);
}

TEST_F(ArtTest, ModelsStandCentredOnTheirOrigin) {
    for (const Budget& budget : Budgets) {
        // The block is centred in height as well, from -0.5 to 0.5, so it does not stand on y = 0
        // like the others.
        if (std::string(budget.name) == "SoftBlock") continue;
        SCOPED_TRACE(budget.name);
        Flat flat = Flatten(Load(budget.name));
        glm::vec3 lo = flat.Min(), hi = flat.Max();
        EXPECT_NEAR(lo.y, 0.0f, 1e-4f);
        // What touches the ground is centred under the origin.
        glm::vec3 groundLo(1e9f), groundHi(-1e9f);
        for (const auto& v : flat.vertices) {
            // Vertices within 0.02 of the lowest count as touching the ground. The lowest is among
            // them itself, so the box below is not left at its start values.
            if (v.position.y < lo.y + 0.02f) {
                groundLo = glm::min(groundLo, v.position);
                groundHi = glm::max(groundHi, v.position);
            }
        }
        glm::vec3 centre = (groundLo + groundHi) * 0.5f;
        // The allowed offset grows with the wider side: a model 2 across may be 0.3 off centre.
        // Only the ground contact is centred, so a crown or roof may lean out further.
        float size = std::max(hi.x - lo.x, hi.z - lo.z);
        EXPECT_LT(std::abs(centre.x), 0.15f * size);
        EXPECT_LT(std::abs(centre.z), 0.15f * size);
    }
}

TEST_F(ArtTest, TrianglesFaceOutwardAndNormalsAreUnit) {
    // A winding mix-up between the writer's mirror and the loader's shows up
    // as every face pointing against its own vertex normals.
    for (const Budget& budget : Budgets) {
        SCOPED_TRACE(budget.name);
        Flat flat = Flatten(Load(budget.name));
        int inward = 0, total = 0;
        for (std::size_t t = 0; t + 2 < flat.indices.size(); t += 3) {
            const auto& a = flat.vertices[flat.indices[t]];
            const auto& b = flat.vertices[flat.indices[t + 1]];
            const auto& c = flat.vertices[flat.indices[t + 2]];
            // The direction follows the order of the corners, so swapping b and c would flip it;
            // its length is twice the triangle's area.
            glm::vec3 face = glm::cross(b.position - a.position, c.position - a.position);
            // A triangle with almost no area has no dependable direction and could land on either
            // side of the test below.
            if (glm::length(face) < 1e-9f) continue;
            ++total;
            if (glm::dot(face, a.normal + b.normal + c.normal) <= 0.0f) ++inward;
        }
        // Without this, a model made only of skipped triangles would pass with no inward ones.
        EXPECT_GT(total, 0);
        EXPECT_EQ(inward, 0) << "of " << total;
        for (const auto& v : flat.vertices)
            ASSERT_NEAR(glm::length(v.normal), 1.0f, 1e-3f);
    }
}

TEST_F(ArtTest, SoftBlockIsAWhiteUnitCubeWithABevelOnEveryEdge) {
    const ModelTemplate& block = Load("SoftBlock");
    Flat flat = Flatten(block);
    EXPECT_LE(block.TriangleCount(), 60u);
    glm::vec3 lo = flat.Min(), hi = flat.Max();
    for (int axis = 0; axis < 3; ++axis) {
        // Together with the check on hi this pins both the size and the centre, so a scale given
        // to the block is its size in the world.
        EXPECT_FLOAT_EQ(lo[axis], -0.5f);
        EXPECT_FLOAT_EQ(hi[axis], 0.5f);
    }
    for (const auto& v : flat.vertices) {
        EXPECT_EQ(v.color, glm::vec4(1.0f)) << "the tint alone must colour it";
        // On a face the vertex lies inside that face's rectangle: the edges
        // are bevelled, not sharp, and the bevel scales with the block.
        int axis = std::abs(v.normal.x) > 0.9f ? 0 : std::abs(v.normal.y) > 0.9f ? 1 : 2;
        for (int other = 0; other < 3; ++other)
            if (other != axis) {
                // On a sharp cube the corners of a face would lie at 0.5 on both other axes;
                // staying under 0.45 leaves more than 0.05 for the bevel. A slanted normal such as
                // (0.71, 0.71, 0) passes neither the x nor the y test and is held to the limits of
                // a z face.
                EXPECT_LT(std::abs(v.position[other]), 0.45f);
            }
    }
}

TEST_F(ArtTest, KidsHaveTheirJointsWhereTheViewTurnsThem) {
    const char* limbs[] = {"Arm_L", "Arm_R", "Leg_L", "Leg_R", "Head"};
    for (int seat = 0; seat < 8; ++seat) {
        std::string name = "Kid_" + std::to_string(seat);
        SCOPED_TRACE(name);
        const ModelTemplate& kid = Load(name);
        // The view takes the last node whose name starts with a limb's name,
        // so any other node with such a name would steal the limb.
        for (const char* limb : limbs) {
            int matches = 0;
            for (const ModelNode& node : kid.Nodes())
                if (node.name.starts_with(limb)) ++matches;
            EXPECT_EQ(matches, 1) << limb;
        }
        const ModelNode* armL = Find(kid, "Arm_L");
        const ModelNode* armR = Find(kid, "Arm_R");
        const ModelNode* legL = Find(kid, "Leg_L");
        const ModelNode* legR = Find(kid, "Leg_R");
        const ModelNode* head = Find(kid, "Head");
        // Stops here if a joint is missing, since the pointers are used from the next line on.
        ASSERT_TRUE(armL && armR && legL && legR && head);
        // Facing -z, the kid's right is -x.
        EXPECT_GT(armL->position.x, 0.1f);
        EXPECT_LT(armR->position.x, -0.1f);
        EXPECT_GT(legL->position.x, 0.02f);
        EXPECT_LT(legR->position.x, -0.02f);
        // A node's position is its offset from its parent, not its place in the model, so these
        // comparisons take the limbs to share a parent frame.
        EXPECT_GT(armL->position.y, legL->position.y + 0.1f);
        EXPECT_GE(head->position.y, armL->position.y);
        EXPECT_GT(legL->position.y, 0.15f);

        Flat flat = Flatten(kid);
        EXPECT_NEAR(flat.Max().y, 1.0f, 0.3f);
        // Limbs hang from their joint and the head sits on its neck, so a turn
        // about the joint swings the whole limb.
        for (const ModelNode* limb : {armL, armR, legL, legR, head}) {
            // A node without a mesh has a negative index, which the cast below would turn into a
            // huge one.
            ASSERT_GE(limb->mesh, 0) << limb->name;
            // The bounds are in the mesh's own frame, where the joint is the origin. An arm or leg
            // may rise less than 0.1 above it and must reach more than 0.15 below; the head is the
            // other way round, with its bulk above the neck.
            const Bounds& b = kid.Meshes()[static_cast<std::size_t>(limb->mesh)]->LocalBounds();
            if (limb == head) {
                EXPECT_GT(b.min.y, -0.1f);
                EXPECT_GT(b.max.y, 0.3f);
            } else {
                EXPECT_LT(b.max.y, 0.1f) << limb->name;
                EXPECT_LT(b.min.y, -0.15f) << limb->name;
            }
        }
    }
}

TEST_F(ArtTest, KidsLookTowardsMinusZ) {
    for (int seat = 0; seat < 8; ++seat) {
        std::string name = "Kid_" + std::to_string(seat);
        SCOPED_TRACE(name);
        Flat flat = Flatten(Load(name));
        // The eyes are the darkest colour on the head.
        float darkest = 1e9f, zMin = 1e9f, zMax = -1e9f;
        // Weighs the channels by how bright they look, so a strong blue counts as darker than an
        // equally strong green.
        auto luminance = [](glm::vec4 c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; };
        for (const auto& v : flat.vertices) {
            if (v.node != "Head") continue;
            // This pass has to finish before the next: which vertices are eyes depends on the
            // darkest shade of the whole head, and the final limit on its full depth.
            darkest = std::min(darkest, luminance(v.color));
            zMin = std::min(zMin, v.position.z);
            zMax = std::max(zMax, v.position.z);
        }
        int left = 0, right = 0;
        float eyeZ = 0.0f;
        int eyes = 0;
        for (const auto& v : flat.vertices) {
            // The margin of 0.01 takes in vertices whose colour differs from the darkest by
            // rounding only.
            if (v.node != "Head" || luminance(v.color) > darkest + 0.01f) continue;
            eyeZ += v.position.z;
            ++eyes;
            (v.position.x > 0.0f ? left : right)++;
        }
        // Also guards the division in the last check.
        ASSERT_GT(eyes, 0);
        EXPECT_GT(left, 0);
        EXPECT_GT(right, 0);
        // The eyes' mean depth must lie in the front 30 percent of the head. For a head from z =
        // -0.4 to 0.6 the limit is -0.4 + 0.3 * 1.0 = -0.1.
        EXPECT_LT(eyeZ / static_cast<float>(eyes), zMin + 0.3f * (zMax - zMin));
    }
}

TEST_F(ArtTest, KidsCanBeToldApart) {
    // Shirt colour alone repeats the seat's palette entry; hair, skin and the
    // accessory must make every pair of kids differ in more than the shirt.
    std::vector<std::vector<glm::vec4>> heads;
    for (int seat = 0; seat < 8; ++seat) {
        Flat flat = Flatten(Load("Kid_" + std::to_string(seat)));
        // Holds the different colours of the head in the order they are first met. The shirt is
        // left out because only vertices of the "Head" node are taken.
        std::vector<glm::vec4> colors;
        for (const auto& v : flat.vertices)
            if (v.node == "Head" && std::find(colors.begin(), colors.end(), v.color) == colors.end())
                colors.push_back(v.color);
        heads.push_back(colors);
    }
    // Starting b after a visits each pair once and never compares a kid with itself.
    for (int a = 0; a < 8; ++a)
        for (int b = a + 1; b < 8; ++b)
            EXPECT_NE(heads[static_cast<std::size_t>(a)], heads[static_cast<std::size_t>(b)])
                << a << " and " << b;
}

// The limit below is a height in the model's own units, while keptOut and minimumReach are
// distances after scaling. For a house, 2.0 in the model is 2.44 once placed at 1.22, and a wall
// corner 3 from the centre reaches 3.66, between 3.0 and 4.5.
struct Footprint {
    const char* name;
    float scale;        // how the plaza places it
    float below;        // the part of the model that stands in the players' way
    float keptOut;      // the radius the simulation keeps players out of
    float minimumReach; // so the piece fills its circle instead of floating in it
};

TEST_F(ArtTest, SolidPiecesFillTheCirclesThePlayersAreKeptOutOf) {
    const Footprint pieces[] = {
        {"Fountain", 1.0f, 1.0f, 3.22f, 2.9f}, {"House_0", 1.22f, 2.0f, 4.5f, 3.0f},
        {"House_1", 1.22f, 2.0f, 4.5f, 3.0f},  {"House_2", 1.22f, 2.0f, 4.5f, 3.0f},
        {"Bench", 1.4f, 1.0f, 1.3f, 1.0f},
    };
    for (const Footprint& piece : pieces) {
        SCOPED_TRACE(piece.name);
        Flat flat = Flatten(Load(piece.name));
        // Measured from the origin in the ground plane, so the result stays the same however the
        // piece is turned about its vertical axis. If no vertex lay below the limit it would stay
        // 0 and fail the lower bound.
        float reach = 0.0f;
        for (const auto& v : flat.vertices)
            if (v.position.y < piece.below)
                reach = std::max(reach, glm::length(glm::vec2(v.position.x, v.position.z)) * piece.scale);
        EXPECT_LE(reach, piece.keptOut);
        EXPECT_GE(reach, piece.minimumReach);
    }
}

TEST_F(ArtTest, FountainSpoutEndsWhereTheDropletsStart) {
    Flat flat = Flatten(Load("Fountain"));
    // Searches the whole model, so the spout must also be its highest part: a rim or ornament
    // rising above it would be found instead.
    auto top = std::max_element(flat.vertices.begin(), flat.vertices.end(),
                                [](const auto& a, const auto& b) { return a.position.y < b.position.y; });
    EXPECT_NEAR(top->position.y, 2.4f, 0.01f);
    EXPECT_NEAR(top->position.x, 0.0f, 0.05f);
    EXPECT_NEAR(top->position.z, 0.0f, 0.05f);
}

TEST_F(ArtTest, PortalsStandOnTwoPillarsWithRoomForTheSign) {
    for (int game = 0; game < 3; ++game) {
        std::string name = "Portal_" + std::to_string(game);
        SCOPED_TRACE(name);
        Flat flat = Flatten(Load(name));
        int left = 0, right = 0;
        float shaft = 0.0f, boardFront = 1e9f;
        for (const auto& v : flat.vertices) {
            glm::vec3 p = v.position;
            // Taking the absolute x folds both pillars onto one, centred 2.62 from the middle. A
            // vertex at x = -2.9, z = 0.3 is then 0.28 and 0.3 away, about 0.41 in all, and
            // passes.
            float fromPost = glm::length(glm::vec2(std::abs(p.x) - 2.62f, p.z));
            if (p.y < 1.0f) {
                // Nothing but the two pillars where the players walk.
                EXPECT_LT(fromPost, 0.6f) << p.x << " " << p.y << " " << p.z;
                (p.x < 0.0f ? left : right)++;
            }
            // The widest sideways distance from a pillar's centre line between heights 1 and 3.
            // Anything hanging in the opening would show up too: a vertex at x = 0 gives 2.62, far
            // over the limit.
            if (p.y > 1.0f && p.y < 3.0f) shaft = std::max(shaft, std::abs(std::abs(p.x) - 2.62f));
            // Looks only at heights 3.25 to 4.45 and inside the pillars, where the board is. The
            // front is towards -z, hence the smallest z; with no vertex there the value stays at
            // 1e9 and fails the last check.
            if (std::abs(p.y - 3.85f) < 0.6f && std::abs(p.x) < 2.4f) boardFront = std::min(boardFront, p.z);
        }
        EXPECT_GT(left, 0);
        EXPECT_GT(right, 0);
        EXPECT_NEAR(shaft, 0.445f, 0.06f);
        // The sign's text stands 0.84 in front of the centre: the board is
        // just behind it, neither hiding it nor far off.
        EXPECT_GT(boardFront, -0.84f);
        EXPECT_LT(boardFront, -0.6f);
    }
}

TEST_F(ArtTest, BumperIsAsBigAsTheZoneThatHitsRunners) {
    Flat flat = Flatten(Load("Bumper"));
    glm::vec3 lo = flat.Min(), hi = flat.Max();
    EXPECT_NEAR(hi.x - lo.x, 3.0f, 0.1f);
    EXPECT_LE(hi.y, 1.1f + 1e-4f);
    EXPECT_GT(hi.y, 1.0f);
    // Takes the larger reach to either side of the origin, so a bumper shifted forwards or back
    // cannot pass on its depth alone.
    EXPECT_LT(std::max(-lo.z, hi.z), 0.9f);
}

TEST_F(ArtTest, StarIsUprightAndAboutPointEightAcross) {
    Flat flat = Flatten(Load("Star"));
    glm::vec3 size = flat.Max() - flat.Min();
    EXPECT_NEAR(size.x, 0.8f, 0.1f);
    // A star lying flat would have its thickness along y and fail this.
    EXPECT_GT(size.y, 2.0f * size.z);
}

// Splits 0xRRGGBB into channels from 0 to 1 with full alpha: 0x2C9CC2 gives 44, 156 and 194, about
// 0.17, 0.61 and 0.76.
glm::vec4 Rgb(unsigned hex) {
    return {((hex >> 16) & 0xFF) / 255.0f, ((hex >> 8) & 0xFF) / 255.0f, (hex & 0xFF) / 255.0f, 1.0f};
}

// The four materials the world view loads, with the parameters it reads or sets on them.
TEST_F(ArtTest, GameMaterialsCarryTheParametersTheViewSets) {
    struct Case {
        const char* name;
        const char* shader;
        bool instancing;
        std::vector<std::pair<const char*, glm::vec4>> colors;
        std::vector<std::pair<const char*, float>> floats;
    };
    const Case cases[] = {
        {"ZindleCartoon", "cartoon", true, {{"_BaseColor", glm::vec4(1)}}, {}},
        {"ZindleRuntimeMaterial", "runtime", false, {{"_BaseColor", glm::vec4(1)}}, {{"_Smoothness", 0.18f}}},
        {"IslandWater", "water", false, {{"_BaseColor", Rgb(0x2C9CC2)}}, {{"_Motion", 1.0f}}},
        // The horizon is the island's fog colour, so the sea fades into the sky.
        {"IslandSky", "sky", false, {{"_HorizonColor", Rgb(0xB8E4EA)}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Material* material = store->LoadMaterial(c.name);
        ASSERT_NE(material, nullptr);
        EXPECT_EQ(material->Shader(), c.shader);
        EXPECT_EQ(material->instancing, c.instancing);
        for (const auto& [key, value] : c.colors) {
            // Checked apart from the value, so a missing parameter is told from a wrong one. The
            // value is compared exactly, so the loaded colour must be the same floats that Rgb
            // computes.
            EXPECT_TRUE(material->HasColor(key)) << key;
            EXPECT_EQ(material->GetColor(key), value) << key;
        }
        for (const auto& [key, value] : c.floats) {
            EXPECT_TRUE(material->HasFloat(key)) << key;
            EXPECT_EQ(material->GetFloat(key), value) << key;
        }
        // A shader name stands for two files, such as water.vert and water.frag, and both must be
        // there.
        for (const char* stage : {".vert", ".frag"})
            EXPECT_TRUE(std::filesystem::is_regular_file(store->Root() / "Materials" / "Shaders" /
                                                         (std::string(c.shader) + stage)))
                << c.shader << stage;
    }
    EXPECT_TRUE(store->Problems().empty());
}

TEST(ArtFiles, AreSelfContainedGltfMadeByTheGenerator) {
    for (const auto& recipe : art::Catalogue()) {
        SCOPED_TRACE(recipe.name);
        // Reads the raw file instead of going through the loader, which hands back meshes and not
        // the JSON they came from.
        std::ifstream in(ResourceStore::DefaultRoot() / "Art" / (recipe.name + ".gltf"), std::ios::binary);
        ASSERT_TRUE(in);
        std::stringstream text;
        text << in.rdbuf();
        nlohmann::json doc = nlohmann::json::parse(text.str());
        // A key that is absent reads as null from this non-const document, so the comparison fails
        // without an exception.
        EXPECT_EQ(doc["asset"]["version"], "2.0");
        EXPECT_EQ(doc["asset"]["generator"], "zindle-artgen");
        // One buffer held as a data URI means the model needs no binary file beside it.
        ASSERT_EQ(doc["buffers"].size(), 1u);
        EXPECT_TRUE(
            doc["buffers"][0]["uri"].get<std::string>().starts_with("data:application/octet-stream;base64,"));
        for (const auto& mesh : doc["meshes"]) {
            for (const auto& primitive : mesh["primitives"]) {
                // Mode 4 is a plain triangle list in glTF, as opposed to strips or fans.
                EXPECT_EQ(primitive["mode"], 4);
                for (const char* attribute : {"POSITION", "NORMAL", "COLOR_0"})
                    EXPECT_TRUE(primitive["attributes"].contains(attribute)) << attribute;
            }
        }
    }
}

TEST(ArtFiles, GeneratingAgainGivesTheSameBytesAsTheBuildWrote) {
    // The files on disk came from a separate run of the generator, so this
    // also catches output that depends on addresses or uninitialised memory.
    for (const auto& recipe : art::Catalogue()) {
        SCOPED_TRACE(recipe.name);
        std::ifstream in(ResourceStore::DefaultRoot() / "Art" / (recipe.name + ".gltf"), std::ios::binary);
        ASSERT_TRUE(in);
        std::stringstream text;
        text << in.rdbuf();
        std::string again = art::WriteGltf(recipe.build());
        // Building twice in one process catches state left over from the first run; the comparison
        // with the file catches what differs between processes.
        EXPECT_EQ(again, art::WriteGltf(recipe.build()));
        // Comparing inside EXPECT_TRUE keeps two whole files out of the failure message.
        EXPECT_TRUE(again == text.str()) << "resources/Art is stale or the output is not deterministic";
    }
}

TEST(ArtFiles, GeneratorRefusesAListThatDoesNotMatchItsModels) {
    std::string out = ::testing::TempDir() + "zindle-artgen-refusal";
    // The quotes let both paths contain spaces, and the redirect hides the complaint that is
    // expected here. Kid_0 is a real model, so its file would appear if writing began before the
    // names were compared.
    std::string command =
        std::string("\"") + ZINDLE_ARTGEN + "\" \"" + out + "\" Kid_0 NoSuchModel 2>/dev/null";
    int status = std::system(command.c_str());
    EXPECT_NE(status, 0);
    EXPECT_FALSE(std::ifstream(out + "/Kid_0.gltf").good()) << "nothing is written when the lists disagree";
}

TEST(Base64, MatchesTheStandardVectors) {
    // The lengths cover the three ways a text can end: 3 bytes fill four characters, 2 leave one
    // "=" and 1 leaves two. The last row gives its length because a plain literal would stop at
    // the zero byte; its bits split into 63, 63, 56 and 0, which are "/", "/", "4" and "A".
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xff\xfe\x00", 3), "//4A"},
    };
    for (const auto& [plain, encoded] : cases)
        EXPECT_EQ(art::Base64(plain), encoded);
}

} // namespace
} // namespace zindle
