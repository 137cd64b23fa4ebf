/*
 * Pins what a WorldView puts into a scene and who owns each part of it. The colour and atmosphere
 * tests need no view; the rest go through ViewFixture or a ViewOn, where Initialize stands up
 * light, camera, family and marker, Build adds a world, and the piece calls (Ring, Sign, Model,
 * Soft, Shape) hang nodes in it. Ownership runs through it all: materials and tints are shared per
 * colour, ring meshes go with the world unless the family holds them, and loaded resources stay
 * with the store. Destruction is deferred, so tests call EndFrame before they look at what is left
 * of the scene.
 */
#include "Runtime/PartySimulation/PartyNames.h"
#include "platform/scene/Material.h"
#include "platform/scene/Rotation.h"
#include "tests/WorldView/ViewFixture.h"
#include "tests/support/Near.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

namespace zindle::testing {
namespace {

// The tests compare these with EXPECT_EQ, so the float division has to give the very value Hex
// gives: 0x36 is 54, and 54 / 255 is about 0.212. Alpha is 1 because six digits carry none.
glm::vec4 Rgb(int r, int g, int b) {
    return {static_cast<float>(r) / 255, static_cast<float>(g) / 255, static_cast<float>(b) / 255, 1};
}

// The mixed-case entry shows that letter case does not matter, and 0A0B0C that a leading zero
// keeps its place: its pairs are 10, 11 and 12.
TEST(Hex, ReadsEachPairAsOneComponentWithAlphaOne) {
    const struct {
        const char* hex;
        glm::vec4 color;
    } cases[] = {
        {"36BFC2", Rgb(0x36, 0xBF, 0xC2)}, {"000000", Rgb(0, 0, 0)},    {"FFFFFF", Rgb(255, 255, 255)},
        {"ff00aA", Rgb(255, 0, 0xAA)},     {"0A0B0C", Rgb(10, 11, 12)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WorldView::Hex(c.hex), c.color) << c.hex;
}

TEST(Hex, RefusesAnythingButSixDigits) {
    // Three of these are traps of the right length: "#FFFFF", "12 456" and "-12345" all have six
    // characters, so a length check lets them through. The last two would also pass a number
    // parser that skips blanks or takes a sign, which is why each character has to be a hex digit.
    for (const char* bad : {"", "FFF", "12345", "1234567", "#FFFFF", "GG0000", "12 456", "-12345"})
        EXPECT_THROW(WorldView::Hex(bad), std::invalid_argument) << '"' << bad << '"';
}

TEST(Palette, IsThePartysEightColours) {
    // An ASSERT, because the loop below indexes both tables by the size of one.
    ASSERT_EQ(WorldView::Palette.size(), PaletteHex.size());
    for (std::size_t i = 0; i < PaletteHex.size(); ++i)
        EXPECT_EQ(WorldView::Palette[i], WorldView::Hex(PaletteHex[i])) << i;
    // The loop only compares one table with the other; this ties entry 2 to a literal, the yellow
    // that the marker wears and that the Mat test asks for by its digits.
    EXPECT_EQ(WorldView::Palette[2], WorldView::Hex("FFD05D"));
}

// SetUpAtmosphere works on a bare scene, without a view. It keeps the address of the sky material
// it is given and returns the two nodes it made, which must be the same ones the scene reports as
// Sun() and MainCamera().
TEST(Atmosphere, SetsTheIslandsAirSunAndCamera) {
    Scene scene;
    const Material sky("sky");
    const WorldView::Atmosphere made = WorldView::SetUpAtmosphere(scene, &sky);
    const Environment& env = scene.environment;
    EXPECT_EQ(env.sky, &sky);
    // Exact equality holds because both sides do the same multiplication. Red here is 182 / 255 *
    // 0.5, about 0.357.
    EXPECT_EQ(env.ambientSky, WorldView::Hex("B6E5F1") * 0.5f);
    EXPECT_EQ(env.ambientEquator, WorldView::Hex("C5D5D3") * 0.45f);
    EXPECT_EQ(env.ambientGround, WorldView::Hex("B8A2B3") * 0.35f);
    EXPECT_FLOAT_EQ(env.ambientGround.a, 0.35f); // alpha is scaled too
    EXPECT_TRUE(env.fog);
    EXPECT_EQ(env.fogColor, WorldView::Hex("B8E4EA"));
    EXPECT_EQ(env.fogStart, 65);
    EXPECT_EQ(env.fogEnd, 180);

    ASSERT_NE(made.sun, nullptr);
    EXPECT_EQ(made.sun->Name(), "Warm island sunlight");
    // Being a root matters: the sun and the camera hang under nothing of the view's, so they are
    // still there after the view has let go of its own nodes.
    EXPECT_EQ(made.sun->Parent(), nullptr);
    EXPECT_TRUE(SameRotation(made.sun->LocalRotation(), Euler(48, -32, 0)));
    ASSERT_NE(made.sun->Light(), nullptr);
    const DirectionalLight& light = *made.sun->Light();
    EXPECT_EQ(light.color, WorldView::Hex("FFF3DB"));
    EXPECT_FLOAT_EQ(light.intensity, 1.03f);
    EXPECT_TRUE(light.shadows.enabled);
    EXPECT_TRUE(light.shadows.soft);
    EXPECT_FLOAT_EQ(light.shadows.strength, 0.8f);
    EXPECT_FLOAT_EQ(light.shadows.depthBias, 0.025f);
    EXPECT_FLOAT_EQ(light.shadows.normalBias, 0.25f);
    EXPECT_EQ(scene.Sun(), made.sun);

    ASSERT_NE(made.camera, nullptr);
    EXPECT_EQ(made.camera->Name(), "Party Camera");
    EXPECT_EQ(made.camera->Parent(), nullptr);
    ASSERT_NE(made.camera->GetCamera(), nullptr);
    const Camera& camera = *made.camera->GetCamera();
    EXPECT_TRUE(camera.main);
    EXPECT_EQ(camera.background, WorldView::Hex("A8DCEB"));
    EXPECT_TRUE(camera.clearToSky);
    EXPECT_FLOAT_EQ(camera.fieldOfView, 49);
    EXPECT_FLOAT_EQ(camera.nearPlane, 0.2f);
    EXPECT_FLOAT_EQ(camera.farPlane, 220);
    EXPECT_TRUE(camera.msaa);
    EXPECT_EQ(scene.MainCamera(), made.camera);
}

TEST(Construction, StartsEmptyWithNothingBuilt) {
    ResourceStore store;
    const WorldView view(store);
    // Zero cannot mean "nothing built", since Build is called with game 0 elsewhere; -1 matches no
    // game or round used here.
    EXPECT_EQ(view.BuiltGame(), -1);
    EXPECT_EQ(view.BuiltRound(), -1);
    EXPECT_EQ(view.CameraBlend(), 0);
    EXPECT_FALSE(view.WasHome());
    // The counts are unsigned, so a sum of zero means that each of them is zero.
    EXPECT_EQ(view.MaterialCount() + view.ArtTintCount() + view.ModelCount(), 0u);
    EXPECT_EQ(view.World(), nullptr);
    for (int seat = 0; seat < party::Seats; ++seat) {
        EXPECT_EQ(view.Avatars()[static_cast<std::size_t>(seat)], nullptr);
        for (int limb = 0; limb < WorldView::LimbCount; ++limb) {
            EXPECT_EQ(view.Limb(seat, limb), nullptr);
            // All four components zero is no rotation at all, unlike the identity (1, 0, 0, 0). A
            // seat without a limb can thus be told from one whose limb rests unrotated.
            EXPECT_EQ(view.LimbRest(seat, limb), glm::quat(0, 0, 0, 0));
        }
    }
    // Destroyed without a scene ever telling it: releases nothing twice.
}

// Uses the fixture as it comes: the view is initialized but no world is built yet. Tests that need
// a world call Build themselves.
class BlockTest : public ViewFixture {};

TEST_F(BlockTest, InitializeStandsTheLightCameraAndFamilyAsRoots) {
    std::vector<std::string> roots;
    for (std::size_t i = 0; i < scene.RootCount(); ++i)
        roots.push_back(scene.Root(i).Name());
    // Comparing vectors fixes the order of the roots as well as their names, and an extra root
    // fails too.
    EXPECT_EQ(roots, (std::vector<std::string>{"Zindle Party World", "Warm island sunlight", "Party Camera",
                                               "Family"}));
    EXPECT_EQ(view.Sun(), scene.Sun());
    EXPECT_EQ(view.GameCamera(), scene.MainCamera());
    EXPECT_EQ(scene.environment.sky, store.LoadMaterial("IslandSky"));
    EXPECT_EQ(view.Art(), store.LoadMaterial("ZindleCartoon"));
    // Its own copy: changing "_Motion" must never touch the loaded material.
    ASSERT_NE(view.Water(), nullptr);
    EXPECT_NE(view.Water(), store.LoadMaterial("IslandWater"));
    EXPECT_EQ(view.Water()->Shader(), store.LoadMaterial("IslandWater")->Shader());
    EXPECT_TRUE(view.Water()->HasFloat("_Motion"));
}

TEST_F(BlockTest, EachSeatsAvatarHoldsItsKidWithItsLimbs) {
    Node& family = *view.Actors();
    EXPECT_EQ(family.Name(), "Family");
    for (int seat = 0; seat < party::Seats; ++seat) {
        Node* avatar = view.Avatars()[static_cast<std::size_t>(seat)];
        ASSERT_NE(avatar, nullptr);
        // Players are named from 1 and kid models from 0, so seat 2 is "Player 3" and holds
        // "Kid_2".
        EXPECT_EQ(avatar->Name(), "Player " + std::to_string(seat + 1));
        EXPECT_EQ(avatar->Parent(), &family);
        ASSERT_EQ(avatar->ChildCount(), 1u);
        EXPECT_EQ(avatar->Child(0).Name(), "Kid_" + std::to_string(seat));
        EXPECT_EQ(DrawnMaterial(*avatar), view.Art());
        for (int k = 0; k < WorldView::LimbCount; ++k) {
            Node* limb = view.Limb(seat, k);
            ASSERT_NE(limb, nullptr) << seat << " " << WorldView::LimbPrefixes[static_cast<std::size_t>(k)];
            // A limb is found by the start of its name, so the model may add anything after the
            // prefix.
            EXPECT_TRUE(limb->Name().starts_with(WorldView::LimbPrefixes[static_cast<std::size_t>(k)]));
            EXPECT_TRUE(limb->IsDescendantOf(*avatar));
            // Nothing has moved the limbs since Initialize, so the stored rest pose must still
            // equal the rotation on the node. Once a limb is animated the two may differ.
            EXPECT_EQ(view.LimbRest(seat, k), limb->LocalRotation());
        }
    }
    EXPECT_EQ(scene.Find("Player 3"), view.Avatars()[2]);
}

TEST_F(BlockTest, TheMarkerIsAGoldenRingOfTheFamilyThatNoWorldOwns) {
    Node* marker = view.LocalMarker();
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->Name(), "Your golden marker");
    EXPECT_EQ(marker->Parent(), view.Actors());
    ASSERT_NE(marker->Drawer().mesh, nullptr);
    // Vertex 1 is the first one on a ring's outer edge, so this single point checks both the
    // height, 0.035, and the outer radius, 0.81.
    EXPECT_EQ(marker->Drawer().mesh->Positions()[1], glm::vec3(0, 0.035f, 0.81f));
    EXPECT_EQ(marker->Drawer().material, view.Mat(WorldView::Palette[2]));
    EXPECT_TRUE(view.GeneratedMeshes().empty());

    // Rebuilding replaces the world and what it owns. The marker has to stay the same node with a
    // readable mesh through all three builds; if its mesh were listed with the generated ones, it
    // would go when a world is replaced.
    Build(0, 1);
    Build(1, 2);
    EndFrame();
    Build(2, 3);
    EndFrame();
    EXPECT_EQ(view.LocalMarker(), marker);
    EXPECT_EQ(marker->Drawer().mesh->Positions()[1], glm::vec3(0, 0.035f, 0.81f));
}

TEST_F(BlockTest, MatGivesOneSharedInstancedMaterialPerExactColour) {
    const std::size_t before = view.MaterialCount();
    const Material* yellow = view.Mat(WorldView::Hex("FFD05D"));
    EXPECT_EQ(view.Mat(WorldView::Palette[2]), yellow);
    // The lookup goes by the decoded colour and not by the text, so lower-case digits find the
    // same material.
    EXPECT_EQ(view.Mat(WorldView::Hex("ffd05d")), yellow);
    EXPECT_EQ(view.MaterialCount(), before); // the marker made yellow already

    const glm::vec4 fresh = WorldView::Hex("123456");
    const Material* made = view.Mat(fresh);
    EXPECT_EQ(view.MaterialCount(), before + 1);
    EXPECT_EQ(made->MainColor(), fresh);
    EXPECT_FLOAT_EQ(made->GetFloat("_Smoothness"), 0.18f);
    EXPECT_TRUE(made->instancing);
    EXPECT_EQ(made->Shader(), store.LoadMaterial("ZindleRuntimeMaterial")->Shader());
    // Mat hands out copies that share the template's shader. Colouring the template itself would
    // change it for whoever else loads it.
    EXPECT_NE(made, store.LoadMaterial("ZindleRuntimeMaterial"));

    // All four components count.
    glm::vec4 seeThrough = fresh;
    // Same red, green and blue but half the alpha: a second new material, hence before + 2. A key
    // without alpha would return the opaque one.
    seeThrough.a = 0.5f;
    EXPECT_NE(view.Mat(seeThrough), made);
    EXPECT_EQ(view.MaterialCount(), before + 2);
}

// Adds a built world to the fixture, so that pieces made without a parent have a Decor node to
// hang under.
class PieceTest : public ViewFixture {
protected:
    void SetUp() override {
        // The base set-up comes first, because Build needs the initialized view that it provides.
        ViewFixture::SetUp();
        Build(1, 1);
    }
};

TEST_F(PieceTest, ARingIsAnUpturnedAnnulusOf96Segments) {
    const float inner = 2;
    const float outer = 3;
    const float y = 0.5f;
    Node& ring = view.Ring("Test ring", inner, outer, y, WorldView::Hex("ABCDEF"));
    const Mesh& mesh = *ring.Drawer().mesh;
    EXPECT_EQ(ring.Name(), "Test ring");
    EXPECT_EQ(mesh.name, "Test ring");
    EXPECT_EQ(ring.Drawer().material, view.Mat(WorldView::Hex("ABCDEF")));
    EXPECT_EQ(ring.LocalPosition(), glm::vec3(0));
    EXPECT_EQ(ring.LocalScale(), glm::vec3(1));

    // Each of the 96 segments adds an inner and an outer vertex, 96 * 2 = 192, and two triangles,
    // 96 * 6 = 576 indices. Inner vertices have even numbers and outer ones odd, so segment 24, a
    // quarter of the way round, starts at vertex 48.
    ASSERT_EQ(mesh.Positions().size(), 192u);
    ASSERT_EQ(mesh.Indices().size(), 576u);
    EXPECT_TRUE(Near(mesh.Positions()[0], {0, y, inner}, 1e-6f));
    EXPECT_TRUE(Near(mesh.Positions()[1], {0, y, outer}, 1e-6f));
    // A quarter turn runs from +z towards +x.
    EXPECT_TRUE(Near(mesh.Positions()[48], {inner, y, 0}, 1e-5f));
    EXPECT_TRUE(Near(mesh.Positions()[49], {outer, y, 0}, 1e-5f));
    // The last segment joins vertices 190 and 191 back to 0 and 1. The ring closes on its first
    // pair and needs no doubled vertices at the seam.
    const std::vector<std::uint32_t> last(mesh.Indices().end() - 6, mesh.Indices().end());
    EXPECT_EQ(last, (std::vector<std::uint32_t>{0, 190, 191, 0, 191, 1}));
    // The order within a triangle decides which side faces up. For 2, 0, 1 the cross product of
    // the edges points towards +y, in line with the normals checked below; swapping two indices
    // would turn the face down.
    const std::vector<std::uint32_t> first(mesh.Indices().begin(), mesh.Indices().begin() + 6);
    EXPECT_EQ(first, (std::vector<std::uint32_t>{2, 0, 1, 2, 1, 3}));
    for (const glm::vec3& normal : mesh.Normals())
        ASSERT_TRUE(Near(normal, {0, 1, 0}, 1e-5f));
}

TEST_F(PieceTest, OnlyTheFamilysRingsOutliveTheWorld) {
    // A parent deeper in the world, to show that ownership depends on whether the family is the
    // parent and not on hanging directly under the world node.
    Node& tile = scene.CreateNode("Some tile", view.World());
    const struct {
        const char* label;
        Node* parent;
        bool owned;
    } cases[] = {
        {"family", view.Actors(), false},
        {"no parent (decor)", nullptr, true},
        {"world", view.World(), true},
        {"a tile", &tile, true},
    };
    for (const auto& c : cases) {
        // Measured afresh for each case, since earlier rings and the built world may already have
        // added meshes.
        const std::size_t before = view.GeneratedMeshes().size();
        Node& ring = view.Ring("Ring", 1, 2, 0, WorldView::Palette[0], c.parent);
        EXPECT_EQ(ring.Parent(), c.parent ? c.parent : view.Decor()) << c.label;
        EXPECT_EQ(view.GeneratedMeshes().size(), before + (c.owned ? 1 : 0)) << c.label;
        if (c.owned) {
            // A new mesh is appended, so the last entry must be the very mesh this ring draws,
            // compared by address.
            EXPECT_EQ(view.GeneratedMeshes().back().get(), ring.Drawer().mesh) << c.label;
        }
    }
    // A second ring of the family does not take the marker's mesh away.
    view.Ring("Another", 1, 2, 0, WorldView::Palette[0], view.Actors());
    EXPECT_EQ(view.LocalMarker()->Drawer().mesh->Positions()[1], glm::vec3(0, 0.035f, 0.81f));
}

TEST_F(PieceTest, ASignIsCentredTextInTheGivenOrDefaultColour) {
    const struct {
        const char* text;
        float size;
        std::optional<glm::vec4> color;
        glm::vec4 shown;
    } cases[] = {
        {"FINISH!", 0.42f, std::nullopt, WorldView::Hex("34465B")},
        {"ZUZEZ IREDU", 0.3f, WorldView::Hex("FF0000"), WorldView::Hex("FF0000")},
    };
    for (const auto& c : cases) {
        view.Sign(c.text, {1, 2, 3}, c.size, nullptr, c.color);
        // The sign is fetched as Decor's newest child, which relies on new nodes being added at
        // the end.
        Node& sign = view.Decor()->Child(view.Decor()->ChildCount() - 1);
        EXPECT_EQ(sign.Name(), c.text);
        EXPECT_EQ(sign.LocalPosition(), glm::vec3(1, 2, 3));
        EXPECT_EQ(sign.LocalRotation(), glm::quat(1, 0, 0, 0));
        ASSERT_NE(sign.Text(), nullptr);
        const Text3D& text = *sign.Text();
        EXPECT_EQ(text.text, c.text);
        EXPECT_EQ(text.font, store.LoadFont("Fonts/Fredoka-Medium"));
        EXPECT_NE(text.font, nullptr);
        EXPECT_EQ(text.fontSize, 64);
        // The font size stays at 64 whatever size is asked for; only the character size scales.
        // For 0.42 that is 0.32 * 0.42 = 0.1344.
        EXPECT_FLOAT_EQ(text.characterSize, 0.32f * c.size);
        EXPECT_EQ(text.anchor, TextAnchor::MiddleCenter);
        EXPECT_EQ(text.alignment, TextAlignment::Center);
        EXPECT_EQ(text.color, c.shown);
    }
    Node& tile = scene.CreateNode("Tile", view.World());
    view.Sign("+", {}, 1, &tile);
    EXPECT_EQ(tile.Child(0).Name(), "+");
}

// Position, scale and yaw go on the outer node, while the model instance sits beneath it as a
// single child. Both carry the model's name, so a search by name can meet either.
TEST_F(PieceTest, AModelIsAPlacedWrapperAroundOneInstance) {
    Node& parent = scene.CreateNode("Holder", view.World());
    Node& lamp = view.Model("Lamp", {1, 2, 3}, {2, 3, 4}, 90, &parent);
    EXPECT_EQ(lamp.Name(), "Lamp");
    EXPECT_EQ(lamp.Parent(), &parent);
    EXPECT_EQ(lamp.LocalPosition(), glm::vec3(1, 2, 3));
    EXPECT_EQ(lamp.LocalScale(), glm::vec3(2, 3, 4));
    EXPECT_TRUE(SameRotation(lamp.LocalRotation(), Yaw(90)));
    ASSERT_EQ(lamp.ChildCount(), 1u);
    EXPECT_EQ(lamp.Child(0).Name(), "Lamp");
    // Every drawing part takes the art material, none its own.
    const auto drawn = NodesUnder(lamp, [](const Node& n) { return n.Drawer().mesh != nullptr; });
    // Without this check a model that draws nothing would pass the loop below unseen.
    ASSERT_FALSE(drawn.empty());
    for (Node* n : drawn)
        EXPECT_EQ(n->Drawer().material, view.Art());

    // With the parent left out, the model goes under Decor.
    EXPECT_EQ(view.Model("Lamp", {}, glm::vec3(1), 0).Parent(), view.Decor());
}

TEST_F(PieceTest, TintsAreSharedCopiesOfTheArtMaterial) {
    const glm::vec4 tint = WorldView::Hex("224466");
    // Tints are counted apart from the materials of Mat, and as a difference, because the built
    // world may have made some already.
    const std::size_t tints = view.ArtTintCount();
    Node& one = view.Model("Star", {}, glm::vec3(1), 0, nullptr, tint);
    Node& two = view.Soft("Block", {}, glm::vec3(1), tint);
    // Model and Soft ask for the same tint and draw from one cache, so two pieces add one
    // material.
    EXPECT_EQ(view.ArtTintCount(), tints + 1);
    const Material* shared = DrawnMaterial(one);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(DrawnMaterial(two), shared);
    EXPECT_NE(shared, view.Art());
    EXPECT_EQ(shared->Shader(), view.Art()->Shader());
    EXPECT_EQ(shared->GetColor("_BaseColor"), tint);
    EXPECT_TRUE(shared->instancing);
    EXPECT_EQ(view.Art()->GetColor("_BaseColor"), glm::vec4(1)); // the loaded one untouched
}

TEST_F(PieceTest, ASoftBlockIsTheRenamedSoftBlockModel) {
    Node& block = view.Soft("Candy edge", {1, 0, 2}, {0.5f, 1, 3}, WorldView::Palette[3]);
    EXPECT_EQ(block.Name(), "Candy edge");
    EXPECT_EQ(block.Parent(), view.Decor());
    EXPECT_EQ(block.LocalPosition(), glm::vec3(1, 0, 2));
    EXPECT_EQ(block.LocalScale(), glm::vec3(0.5f, 1, 3));
    EXPECT_EQ(block.LocalRotation(), glm::quat(1, 0, 0, 0));
    ASSERT_EQ(block.ChildCount(), 1u);
    // Soft gives the caller's name to the wrapper alone; the instance below keeps the name of its
    // model.
    EXPECT_EQ(block.Child(0).Name(), "SoftBlock");
    EXPECT_EQ(DrawnMaterial(block)->GetColor("_BaseColor"), WorldView::Palette[3]);
}

TEST_F(PieceTest, AShapeIsAColouredUnitPrimitive) {
    for (const PrimitiveType type : {PrimitiveType::Sphere, PrimitiveType::Cylinder}) {
        Node& shape = view.Shape("Pebble", type, {1, 2, 3}, {4, 5, 6}, WorldView::Hex("B9C3B4"));
        EXPECT_EQ(shape.Name(), "Pebble");
        EXPECT_EQ(shape.Parent(), view.Decor());
        // Compared by address: the shape draws the scene's shared primitive, so its dimensions
        // come from the node's scale and the mesh must not be altered for one shape.
        EXPECT_EQ(shape.Drawer().mesh, &scene.Primitive(type));
        EXPECT_EQ(shape.Drawer().material, view.Mat(WorldView::Hex("B9C3B4")));
        EXPECT_EQ(shape.LocalPosition(), glm::vec3(1, 2, 3));
        EXPECT_EQ(shape.LocalScale(), glm::vec3(4, 5, 6));
        EXPECT_EQ(shape.LocalRotation(), glm::quat(1, 0, 0, 0));
    }
}

// Stays on BlockTest because PieceTest would already have built a world. Before the first Build
// there is no Decor to fall back on, so leaving out the parent is an error, while a named parent
// such as the family works at once.
TEST_F(BlockTest, APieceWithoutAParentNeedsABuiltWorld) {
    EXPECT_THROW(view.Soft("Early", {}, glm::vec3(1), WorldView::Palette[0]), std::logic_error);
    EXPECT_THROW(view.Sign("Early", {}, 1), std::logic_error);
    EXPECT_NO_THROW(view.Soft("Early", {}, glm::vec3(1), WorldView::Palette[0], view.Actors()));
}

TEST_F(BlockTest, AMissingModelFailsEveryTimeButIsLookedForOnce) {
    Build(1, 1);
    const std::size_t models = view.ModelCount();
    // Read after Build, which loads models of its own.
    const std::size_t attempts = store.ModelLoadAttempts();
    for (int request = 0; request < 3; ++request) {
        try {
            view.Model("Unicorn", {}, glm::vec3(1), 0);
            ADD_FAILURE() << "no error on request " << request;
        } catch (const MissingArt& missing) {
            EXPECT_STREQ(missing.what(), "Missing original art: Unicorn");
            EXPECT_EQ(missing.ModelName(), "Unicorn");
        }
        // The first request looks in the store and the miss is remembered, so the second and third
        // throw from memory and the count stays at attempts + 1.
        EXPECT_EQ(store.ModelLoadAttempts(), attempts + 1);
        // The remembered miss takes up an entry too, so ModelCount is not a count of usable
        // models.
        EXPECT_EQ(view.ModelCount(), models + 1);
    }
}

// A kid whose limb names stretch the rule: two "Leg_R" (the later one counts),
// an arm whose name runs on past its prefix, and no right arm or head at all.
constexpr std::string_view OddKid = R"({
  "asset": {"version": "2.0"},
  "scene": 0,
  "scenes": [{"nodes": [0]}],
  "nodes": [
    {"name": "Body", "children": [1, 3, 4]},
    {"name": "Leg_R_upper", "children": [2], "rotation": [0, 0, 0.6, 0.8]},
    {"name": "Arm_Left_sleeve"},
    {"name": "Leg_R", "rotation": [0.6, 0, 0, 0.8]},
    {"name": "Leg_L"}
  ]
})";

// In pre-order the nodes are Body, Leg_R_upper, Arm_Left_sleeve, Leg_R, Leg_L. Both right legs
// match the prefix "Leg_R", and the later one replaces the earlier. Limbs 1 and 4 match nothing
// and stay null with an all-zero rest pose.
TEST(LimbLookup, TheLastMatchInPreOrderWinsAndMissingLimbsStayEmpty) {
    TempResources resources;
    for (int i = 0; i < party::Seats; ++i)
        resources.Write("Art/Kid_" + std::to_string(i) + ".gltf", OddKid);
    ViewOn on(resources.Root());
    on.view.Initialize();
    for (int seat = 0; seat < party::Seats; ++seat) {
        Node* avatar = on.view.Avatars()[static_cast<std::size_t>(seat)];
        ASSERT_NE(avatar, nullptr);
        ASSERT_NE(on.view.Limb(seat, 0), nullptr);
        EXPECT_EQ(on.view.Limb(seat, 0)->Name(), "Arm_Left_sleeve");
        EXPECT_EQ(on.view.Limb(seat, 1), nullptr);
        EXPECT_EQ(on.view.LimbRest(seat, 1), glm::quat(0, 0, 0, 0));
        EXPECT_EQ(on.view.Limb(seat, 2)->Name(), "Leg_L");
        ASSERT_NE(on.view.Limb(seat, 3), nullptr);
        EXPECT_EQ(on.view.Limb(seat, 3)->Name(), "Leg_R");
        // glTF writes a quaternion as x, y, z, w and glm's constructor takes w first, so [0.6, 0,
        // 0, 0.8] becomes (0.8, 0.6, 0, 0). The other right leg is turned about z instead, so a
        // rest pose taken from the wrong node would show.
        EXPECT_TRUE(SameRotation(on.view.LimbRest(seat, 3), glm::quat(0.8f, 0.6f, 0, 0)));
        EXPECT_EQ(on.view.Limb(seat, 4), nullptr);
    }
}

// Seats are filled in order, so the failure at seat 3 leaves 0 to 2 standing. Seat 3 itself stays
// null, as an avatar is recorded only once its kid has loaded, and the marker is not reached.
TEST(MissingKid, StopsInitializeWithTheSeatsBeforeItStanding) {
    TempResources resources({"Kid_3"});
    ViewOn on(resources.Root());
    try {
        on.view.Initialize();
        ADD_FAILURE() << "no error";
    } catch (const MissingArt& missing) {
        EXPECT_EQ(missing.ModelName(), "Kid_3");
    }
    for (std::size_t seat = 0; seat < 3; ++seat)
        EXPECT_NE(on.view.Avatars()[seat], nullptr);
    for (std::size_t seat = 3; seat < 8; ++seat)
        EXPECT_EQ(on.view.Avatars()[seat], nullptr);
    EXPECT_EQ(on.view.LocalMarker(), nullptr);
    // The view still goes cleanly with its scene.
}

TEST_F(BlockTest, TheReleaseLeavesNoOwnedMaterialMeshOrNode) {
    Build(2, 1);
    view.Mat(WorldView::Hex("010203"));
    EndFrame();
    // These three make the zero checks further down mean something: there must be something to
    // release first.
    ASSERT_GT(view.MaterialCount(), 0u);
    ASSERT_GT(view.ArtTintCount(), 0u);
    ASSERT_FALSE(view.GeneratedMeshes().empty());
    // Both pointers are taken before the release, because afterwards World() returns null and the
    // nodes could not be reached through the view.
    Node* world = view.World();
    Node* family = view.Actors();

    view.Destroyed();
    EXPECT_EQ(view.MaterialCount(), 0u);
    EXPECT_EQ(view.ArtTintCount(), 0u);
    EXPECT_TRUE(view.GeneratedMeshes().empty());
    EXPECT_EQ(view.Water(), nullptr);
    EXPECT_EQ(view.LocalMarker(), nullptr);
    EXPECT_EQ(view.World(), nullptr);
    // Destroyed only marks the nodes; they exist until the next EndFrame, so reading them here is
    // still valid.
    EXPECT_TRUE(world->PendingDestroy());
    EXPECT_TRUE(family->PendingDestroy());
    // The loaded resources stay the store's.
    EXPECT_NE(store.LoadMaterial("ZindleCartoon"), nullptr);

    // Once only: the scene's own call as the node goes finds nothing left to do.
    scene.Destroy(host);
    EndFrame();
    std::set<std::string> roots;
    for (std::size_t i = 0; i < scene.RootCount(); ++i)
        roots.insert(scene.Root(i).Name());
    // A set, since here it matters which roots are left and not in what order.
    EXPECT_EQ(roots, (std::set<std::string>{"Warm island sunlight", "Party Camera"}));
}

// Here nothing calls Destroyed by hand. Destroying the view's node has to set off the release, or
// "Family" would still stand among the roots.
TEST(Release, RunsWhenTheViewsNodeIsDestroyed) {
    ViewOn on(ResourceStore::DefaultRoot());
    on.view.Initialize();
    on.view.Build(StateFor(0, 1));
    on.scene.EndFrame();
    on.scene.Destroy(on.host);
    on.scene.EndFrame();
    std::set<std::string> roots;
    for (std::size_t i = 0; i < on.scene.RootCount(); ++i)
        roots.insert(on.scene.Root(i).Name());
    // Light and camera belong to the scene, not to the view.
    EXPECT_EQ(roots, (std::set<std::string>{"Warm island sunlight", "Party Camera"}));
}

} // namespace
} // namespace zindle::testing
