/*
 * Builds one arena after another and compares the finished scene graph with expected names,
 * places, scales, colours and materials. A test calls Build, then finds pieces by name among the
 * direct children of the decor or world node, or reads the view's own lists such as Clouds, Tiles
 * and Gems. Another Build replaces the world, so pieces fetched earlier belong to the old one and
 * must be looked up again. Destroyed roots stay in the scene until EndFrame, so tests that count
 * roots either call it first or skip the pending ones.
 */
#include "Runtime/PartySimulation/ArenaLayout.h"
#include "platform/scene/Material.h"
#include "platform/scene/Rotation.h"
#include "tests/WorldView/ViewFixture.h"
#include "tests/support/Near.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>

namespace zindle::testing {
namespace {

// The helpers read view.Decor() and view.World() afresh on each call and dereference them, so a
// Build must have come first. Their results are plain pointers into the current world and go stale
// with the next Build.
class BuildTest : public ViewFixture {
protected:
    // The pieces a builder put straight under decor with that name, in order.
    std::vector<Node*> Decor(std::string_view name) const { return ChildrenNamed(*view.Decor(), name); }
    std::vector<Node*> InWorld(std::string_view name) const { return ChildrenNamed(*view.World(), name); }

    // Roots already marked for destruction are left out, so the result is right even between two
    // builds of the same frame, when the old world is still in the scene's list.
    std::vector<Node*> LiveRoots(std::string_view name) const {
        std::vector<Node*> found;
        for (std::size_t i = 0; i < scene.RootCount(); ++i)
            if (scene.Root(i).Name() == name && !scene.Root(i).PendingDestroy())
                found.push_back(&scene.Root(i));
        return found;
    }

    // A piece without a drawn material gives -1 in all four channels. No real colour has that
    // value, so a comparison fails with a readable message instead of dereferencing null.
    static glm::vec4 ColorOf(Node& piece) {
        const Material* material = DrawnMaterial(piece);
        return material ? material->GetColor("_BaseColor") : glm::vec4(-1);
    }
};

TEST_F(BuildTest, EachGameStandsUnderItsOwnWorldRoot) {
    const struct {
        int game;
        const char* root;
        const char* landmark; // a piece only that arena has
    } cases[] = {
        {0, "World 0", "Limestone paver"},      {1, "World 1", "Floating candy deck"},
        {2, "World 2", "Lilac arena base"},     {3, "World 3", "Sandy treasure glade"},
        {7, "World 7", "Sandy treasure glade"}, // any other game: the treasure field
    };
    // The five cases share one scene, so each pass also checks that the world of the pass before
    // is gone.
    for (const auto& c : cases) {
        Build(c.game, 1);
        EndFrame();
        std::vector<std::string> roots;
        for (std::size_t i = 0; i < scene.RootCount(); ++i)
            roots.push_back(scene.Root(i).Name());
        // The comparison covers order and length: four lasting roots first, the current world
        // last. A leftover world would make a sixth entry, and without the EndFrame above the
        // destroyed one would still be listed.
        EXPECT_EQ(roots, (std::vector<std::string>{"Zindle Party World", "Warm island sunlight",
                                                   "Party Camera", "Family", c.root}));
        // Stops the test here on null, because the following lines dereference the world.
        ASSERT_NE(view.World(), nullptr);
        EXPECT_EQ(view.World()->Name(), c.root);
        EXPECT_EQ(&view.World()->Child(0), view.Decor());
        EXPECT_EQ(view.Decor()->Name(), "Island architecture");
        EXPECT_FALSE(Decor(c.landmark).empty()) << c.root;
        EXPECT_EQ(view.BuiltGame(), c.game);
        EXPECT_EQ(view.BuiltRound(), 1);
    }
}

TEST_F(BuildTest, ARebuildLeavesOneWorldHoldingOnlyItsOwnMeshes) {
    Build(2, 1);
    EndFrame();
    Build(2, 2);
    Build(2, 3); // two in one frame: the old ones wait to be freed
    ASSERT_EQ(LiveRoots("World 2").size(), 1u);
    EXPECT_EQ(LiveRoots("World 2")[0], view.World());
    EndFrame();
    // Pending roots are counted too this time. After EndFrame a count of one therefore means that
    // the two replaced worlds have really left the scene, not just been marked.
    std::size_t worlds = 0;
    for (std::size_t i = 0; i < scene.RootCount(); ++i)
        worlds += scene.Root(i).Name().starts_with("World ") ? 1 : 0;
    EXPECT_EQ(worlds, 1u);

    // Every generated mesh is drawn by exactly one node of the new world.
    std::map<const Mesh*, int> drawn;
    // Starting each mesh at 0 makes both mistakes visible at the end: a mesh that nothing draws
    // stays at 0, and one shared by two nodes reaches 2.
    for (const auto& mesh : view.GeneratedMeshes())
        drawn[mesh.get()] = 0;
    // Nodes that draw a primitive or a model's mesh are not in the map and are passed over.
    for (Node* n : NodesUnder(*view.World(), [](const Node& n) { return n.Drawer().mesh != nullptr; }))
        if (auto found = drawn.find(n->Drawer().mesh); found != drawn.end()) ++found->second;
    for (const auto& [mesh, count] : drawn)
        EXPECT_EQ(count, 1) << mesh->name;
    // The foam ring, the circle symbols of this round's turquoise tiles, 20 pennants.
    std::size_t circles = 0;
    // Colour 0 is the one whose symbol is a generated mesh, so the number of circles depends on
    // the round. The 3 is the round of the last Build above and has to change along with it.
    for (int x = 0; x < 6; ++x)
        for (int z = 0; z < 6; ++z)
            circles += layout::TileColor(x, z, 3) == 0 ? 1 : 0;
    EXPECT_EQ(view.GeneratedMeshes().size(), 1 + circles + 20);
}

// Materials, tints and models outlive the world that first needed them. The first Build of each
// game may add to these caches; the second has to find everything there, and it must not even try
// to load a model again.
TEST_F(BuildTest, ASecondBuildOfAnArenaLoadsAndMakesNothingNew) {
    for (int game = 0; game < 4; ++game) {
        Build(game, 1);
        // Read between the two builds, so that just the second one is measured.
        const std::size_t materials = view.MaterialCount();
        const std::size_t tints = view.ArtTintCount();
        const std::size_t models = view.ModelCount();
        const std::size_t loads = store.ModelLoadAttempts();
        Build(game, 2);
        EXPECT_EQ(view.MaterialCount(), materials) << game;
        EXPECT_EQ(view.ArtTintCount(), tints) << game;
        EXPECT_EQ(view.ModelCount(), models) << game;
        EXPECT_EQ(store.ModelLoadAttempts(), loads) << game;
        EndFrame();
    }
}

// The table follows from the index i: x = 27 * (i % 6) - 67.5, y = 13 + 3 * (i % 3), z = 50 for
// the first six and 78 after them, size = 2 + i % 3. For i = 7 that gives x = -40.5, y = 16, z =
// 78 and size 3.
TEST_F(BuildTest, ElevenCloudsStandAtTheirOriginsInTableOrder) {
    const struct {
        glm::vec3 at;
        float size;
    } table[] = {
        {{-67.5f, 13, 50}, 2}, {{-40.5f, 16, 50}, 3}, {{-13.5f, 19, 50}, 4}, {{13.5f, 13, 50}, 2},
        {{40.5f, 16, 50}, 3},  {{67.5f, 19, 50}, 4},  {{-67.5f, 13, 78}, 2}, {{-40.5f, 16, 78}, 3},
        {{-13.5f, 19, 78}, 4}, {{13.5f, 13, 78}, 2},  {{40.5f, 16, 78}, 3},
    };
    for (int game = 0; game < 4; ++game) {
        Build(game, 1);
        // Both sizes are asserted before the loop, which indexes the two lists in parallel with
        // the table.
        ASSERT_EQ(view.Clouds().size(), std::size(table));
        ASSERT_EQ(view.CloudOrigins().size(), std::size(table));
        for (std::size_t i = 0; i < std::size(table); ++i) {
            Node& cloud = *view.Clouds()[i];
            EXPECT_EQ(cloud.Name(), "Cloud");
            EXPECT_EQ(cloud.Parent(), view.World());
            // The origin is stored apart from the node's position because drawing moves the cloud
            // around it. Directly after a build the two are equal.
            EXPECT_EQ(view.CloudOrigins()[i], table[i].at) << i;
            EXPECT_EQ(cloud.LocalPosition(), table[i].at) << i;
            EXPECT_EQ(cloud.LocalScale(), glm::vec3(table[i].size)) << i;
        }
    }
}

TEST_F(BuildTest, TheFarIslandsCarryFourTreesAndTheLighthouse) {
    Build(1, 1);
    const auto sand = Decor("Distant sand island");
    const auto green = Decor("Distant green island");
    ASSERT_EQ(sand.size(), 5u);
    ASSERT_EQ(green.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        // Five islands in a zigzag, 37 apart in x. For i = 3 this gives x = 37 and, as 3 is odd, z
        // = 100, which is the spot where the lighthouse is expected below.
        const float x = 37.0f * static_cast<float>(i) - 74;
        const float z = i % 2 == 0 ? 80.0f : 100.0f;
        EXPECT_EQ(sand[i]->LocalPosition(), glm::vec3(x, -1.1f, z));
        EXPECT_EQ(green[i]->LocalPosition(), glm::vec3(x, -0.3f, z));
    }
    const auto lighthouse = Decor("Lighthouse");
    ASSERT_EQ(lighthouse.size(), 1u);
    EXPECT_EQ(lighthouse[0]->LocalPosition(), glm::vec3(37, 0.4f, 100));
    EXPECT_TRUE(SameRotation(lighthouse[0]->LocalRotation(), Yaw(180)));
}

TEST_F(BuildTest, TheSeaIsDrawnWithTheViewsWater) {
    Build(0, 1);
    const auto sea = Decor("Turquoise sea");
    ASSERT_EQ(sea.size(), 1u);
    // The sea shares the one material that view.Water() hands out, so a value set on that
    // material, such as _Motion, reaches the drawn sea.
    EXPECT_EQ(sea[0]->Drawer().material, view.Water());
    EXPECT_EQ(sea[0]->Drawer().mesh, &scene.Primitive(PrimitiveType::Cylinder));
    EXPECT_EQ(sea[0]->LocalScale(), glm::vec3(360, 0.2f, 360));
    // Its runtime colour was made and cached all the same.
    const std::size_t materials = view.MaterialCount();
    // Asking for a colour that is not cached would add a material. The unchanged count shows that
    // the build had already made this one, although the sea is not drawn with it.
    view.Mat(WorldView::Hex("65C9D5"));
    EXPECT_EQ(view.MaterialCount(), materials);
}

// The expected turns all fit 13 degrees times (x + z): 0 for (3, -3), 13 * 3 = 39 for (1, 2) and
// 13 * -5 = -65 for (-2, -3). Equal places thus give equal turns on each build, with no random
// number involved.
TEST_F(BuildTest, ATreeIsTurnedByItsPlace) {
    Build(1, 1);
    const struct {
        float x;
        float z;
        int variant;
        float yaw;
    } cases[] = {{3, -3, 0, 0}, {1, 2, 1, 39}, {-2, -3, 0, -65}};
    for (const auto& c : cases) {
        view.Tree(c.x, c.z, 1.5f, c.variant);
        // New pieces are appended, so the tree just made is the last child, behind everything that
        // the arena's own build put there.
        Node& tree = view.Decor()->Child(view.Decor()->ChildCount() - 1);
        EXPECT_EQ(tree.Name(), "Tree_" + std::to_string(c.variant));
        EXPECT_EQ(tree.LocalPosition(), glm::vec3(c.x, 0, c.z));
        EXPECT_EQ(tree.LocalScale(), glm::vec3(1.5f));
        EXPECT_TRUE(SameRotation(tree.LocalRotation(), Yaw(c.yaw))) << c.x << ", " << c.z;
    }
}

TEST_F(BuildTest, ABuntingHangsItsPennantsAndStringBetweenTwoPosts) {
    Build(1, 1);
    Node& decor = *view.Decor();
    // The arena has decor and generated meshes of its own, so both counts are taken first and
    // serve as offsets to what this call adds.
    const std::size_t first = decor.ChildCount();
    const std::size_t meshes = view.GeneratedMeshes().size();
    view.Bunting({-18, 7, 12}, {18, 7, 12}, 22);
    // 46 new children: pennant and string alternate at offsets 2i and 2i + 1 up to 43, then come
    // the two posts at 44 and 45.
    ASSERT_EQ(decor.ChildCount(), first + 2 * 22 + 2);
    EXPECT_EQ(view.GeneratedMeshes().size(), meshes + 22);

    // The posts are 36 apart, so the spacing is 36 / 22 = 1.636. Each string piece is 0.03 longer
    // than that, which makes neighbours overlap a little along the sagging line.
    const float piece = 36.0f / 22 + 0.03f;
    for (std::size_t i = 0; i < 22; ++i) {
        Node& pennant = decor.Child(first + 2 * i);
        Node& string = decor.Child(first + 2 * i + 1);
        // Pennants hang in the middle of their share of the span, not at its ends. The first has u
        // = 0.5 / 22 = 0.023 and the last u = 0.977, so none touches a post.
        const float u = (static_cast<float>(i) + 0.5f) / 22;
        const glm::vec3 at{-18 + 36 * u, 7 - 1.3f * std::sin(3.1415927f * u), 12};
        EXPECT_EQ(pennant.Name(), "Party pennant");
        EXPECT_TRUE(Near(pennant.LocalPosition(), at)) << i;
        EXPECT_EQ(pennant.Drawer().material, view.Mat(WorldView::Palette[i % 4])) << i;
        // Each pennant has a mesh of its own, added to the list in hanging order. The material, in
        // contrast, is shared through Mat and repeats after four colours.
        EXPECT_EQ(pennant.Drawer().mesh, view.GeneratedMeshes()[meshes + i].get());
        EXPECT_EQ(string.Name(), "Bunting string");
        EXPECT_TRUE(Near(string.LocalPosition(), at + glm::vec3(0, 0.025f, 0))) << i;
        EXPECT_TRUE(Near(string.LocalScale(), {piece, 0.025f, 0.025f}));
        EXPECT_EQ(ColorOf(string), WorldView::Hex("B89E84"));
    }
    // Lowest in the middle, about 1.3 below the tops.
    EXPECT_NEAR(decor.Child(first + 2 * 10).LocalPosition().y, 7 - 1.3f, 0.01f);
    // At i = 0 the angle is pi * 0.5 / 22 = pi / 44, so the first pennant hangs about 0.09 below
    // the top, at y = 6.907.
    EXPECT_NEAR(decor.Child(first).LocalPosition().y, 7 - 1.3f * std::sin(3.1415927f / 44), 1e-5f);

    const Mesh& fabric = *view.GeneratedMeshes()[meshes]; // seen from both sides
    EXPECT_EQ(fabric.name, "Fabric pennant");
    EXPECT_EQ(fabric.Positions(), (std::vector<glm::vec3>{{-0.3f, 0, 0}, {0.3f, 0, 0}, {0, -0.63f, 0}}));
    // Two triangles over the same three corners, the second wound the other way round, so that one
    // of them faces each side.
    EXPECT_EQ(fabric.Indices(), (std::vector<std::uint32_t>{0, 1, 2, 2, 1, 0}));

    for (std::size_t k = 0; k < 2; ++k) {
        Node& post = decor.Child(first + 44 + k);
        EXPECT_EQ(post.Name(), "Bunting post");
        // The post's centre is at half the height of the rope's end: 7 / 2 = 3.5.
        EXPECT_EQ(post.LocalPosition(), glm::vec3(k == 0 ? -18 : 18, 3.5f, 12));
        EXPECT_EQ(post.LocalScale(), glm::vec3(0.12f, 7, 0.12f));
        EXPECT_EQ(ColorOf(post), WorldView::Hex("D6B58B"));
    }

    // No pennants asked for: only the posts.
    const std::size_t before = decor.ChildCount();
    // With a count of zero nothing may be hung, and the child at the old count must already be a
    // post.
    view.Bunting({-1, 3, 0}, {1, 3, 0}, 0);
    EXPECT_EQ(decor.ChildCount(), before + 2);
    EXPECT_EQ(decor.Child(before).Name(), "Bunting post");
}

TEST_F(BuildTest, AnIslandIsCoastMeadowAndFoam) {
    Build(1, 1);
    // The arena of game 1 has no island of its own, so the single coast, meadow and foam found
    // below come from this call.
    view.Island(43, WorldView::Hex("91C9A2"));
    const auto coast = Decor("Rounded sand coastline");
    const auto meadow = Decor("Island meadow");
    const auto foam = Decor("Foamy shoreline");
    ASSERT_EQ(coast.size(), 1u);
    ASSERT_EQ(meadow.size(), 1u);
    ASSERT_EQ(foam.size(), 1u);
    // The sizes hang together: the coast is 4 wider than the meadow (43 + 4 = 47), and the foam
    // starts at the coast's edge, at radius 47 / 2 = 23.5.
    EXPECT_EQ(coast[0]->LocalScale(), glm::vec3(47, 1.15f, 47));
    EXPECT_EQ(meadow[0]->LocalScale(), glm::vec3(43, 0.2f, 43));
    EXPECT_EQ(meadow[0]->Drawer().material, view.Mat(WorldView::Hex("91C9A2")));
    const Mesh& ring = *foam[0]->Drawer().mesh;
    // Ring vertices come in pairs, inner before outer, starting on the +z axis. The outer radius
    // 24.25 makes the foam 0.75 wide.
    EXPECT_TRUE(Near(ring.Positions()[0], {0, -2.21f, 23.5f}));
    EXPECT_TRUE(Near(ring.Positions()[1], {0, -2.21f, 24.25f}));
}

// Begins each of its tests with the world of game 0 in round 1 standing, so the tests can search
// the decor straight away.
class PlazaTest : public BuildTest {
protected:
    void SetUp() override {
        BuildTest::SetUp();
        Build(0, 1);
    }
};

TEST_F(PlazaTest, PaversFillTheSquareInTwoColours) {
    const auto pavers = Decor("Limestone paver");
    ASSERT_EQ(pavers.size(), 230u);
    std::map<std::string, int> colours;
    std::set<const Material*> materials;
    for (Node* paver : pavers) {
        const glm::vec4 c = ColorOf(*paver);
        // A paver of any third colour is counted as "other". That adds a key to the map, so the
        // comparison of the whole map below fails even if the total is still 230.
        colours[c == WorldView::Hex("F0DFC0")   ? "F0DFC0"
                : c == WorldView::Hex("E9D7B6") ? "E9D7B6"
                                                : "other"]++;
        materials.insert(DrawnMaterial(*paver));
        EXPECT_EQ(paver->LocalScale(), glm::vec3(2.04f, 0.035f, 2.04f));
        const glm::vec3 p = paver->LocalPosition();
        // The paved area is a disc around (0, 4), not around the origin. Rows are 2.15 apart: row
        // -6 at z = -12.9 is 16.9 from the centre and fits, while row -7 at z = -15.05 is 19.05
        // away and drops out.
        EXPECT_LT(std::hypot(p.x, p.z - 4), 18.4f);
        EXPECT_GT(p.z, -7 * 2.15f + 1) << "nothing in row -7";
    }
    EXPECT_EQ(colours, (std::map<std::string, int>{{"E9D7B6", 151}, {"F0DFC0", 79}}));
    EXPECT_EQ(materials.size(), 2u); // so they batch

    // Odd rows are shifted by half a step like bricks: in row 1 the sample's x is 1.5 * 2.15 =
    // 3.225, in row 0 it is a whole multiple.
    const struct {
        glm::vec3 at;
        const char* colour;
    } samples[] = {{{0, 0.007f, 0}, "F0DFC0"},
                   {{3.225f, 0.007f, 2.15f}, "E9D7B6"},
                   {{-3.225f, 0.007f, -2.15f}, "E9D7B6"}};
    for (const auto& s : samples) {
        int found = 0;
        for (Node* paver : pavers) {
            if (!Near(paver->LocalPosition(), s.at, 1e-4f)) continue;
            ++found;
            EXPECT_EQ(ColorOf(*paver), WorldView::Hex(s.colour));
        }
        // Exactly one match: zero would mean a gap, two a paver laid twice on the same spot.
        EXPECT_EQ(found, 1) << s.at.x << ", " << s.at.z;
    }
}

TEST_F(PlazaTest, TwelveDropletsWaitAtTheSpoutUntilAnotherGame) {
    ASSERT_EQ(view.WaterDrops().size(), 12u);
    for (Node* drop : view.WaterDrops()) {
        EXPECT_EQ(drop->Name(), "Fountain droplets");
        EXPECT_EQ(drop->Parent(), view.World());
        EXPECT_EQ(drop->LocalPosition(), glm::vec3(0, 2.5f, 10));
        EXPECT_EQ(drop->LocalScale(), glm::vec3(0.1f));
    }
    // The droplet list must be emptied by the next build, or it would keep pointing at nodes of a
    // destroyed world that drawing goes on to move.
    for (int game = 1; game < 4; ++game) {
        Build(game, 2);
        EXPECT_TRUE(view.WaterDrops().empty()) << game;
    }
}

TEST_F(PlazaTest, PortalsStandWhereTheRulesHaveThem) {
    const struct {
        const char* model;
        const char* sign;
        int mosaic;
    } portals[] = {{"Portal_0", "CRAZY RUN", 1}, {"Portal_1", "ZUZEZ IREDU", 3}, {"Portal_2", "TREASURE", 2}};
    // The mosaics share one name, so they are told apart by their order, which has to be the order
    // of layout::Portals.
    const auto mosaics = Decor("Portal coloured mosaic");
    ASSERT_EQ(mosaics.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const glm::vec3 centre{layout::Portals[i].x, 0, layout::Portals[i].z};
        const auto gate = Decor(portals[i].model);
        ASSERT_EQ(gate.size(), 1u);
        EXPECT_EQ(gate[0]->LocalPosition(), centre);
        EXPECT_EQ(mosaics[i]->LocalPosition(), centre);
        EXPECT_EQ(mosaics[i]->Drawer().material,
                  view.Mat(WorldView::Palette[static_cast<std::size_t>(portals[i].mosaic)]));
        const auto sign = Decor(portals[i].sign);
        ASSERT_EQ(sign.size(), 1u);
        EXPECT_TRUE(Near(sign[0]->LocalPosition(), centre + glm::vec3(0, 3.85f, -0.84f)));
    }
    // The loop follows the layout table wherever it goes. This fixed place pins the middle portal
    // as well: 24 - 0.84 = 23.16 in z.
    EXPECT_TRUE(Near(Decor("ZUZEZ IREDU")[0]->LocalPosition(), {0, 3.85f, 23.16f}));
}

TEST_F(PlazaTest, TheSolidPiecesMatchTheRulesCircles) {
    const auto fountain = Decor("Fountain");
    ASSERT_EQ(fountain.size(), 1u);
    EXPECT_EQ(fountain[0]->LocalPosition(), glm::vec3(layout::Fountain.x, 0, layout::Fountain.z));

    // House models also stand elsewhere in the plaza. The limit of 20 on |x| keeps the ones at the
    // sides, and those are compared with layout::SideHouse.
    std::vector<glm::vec2> houses;
    for (const char* model : {"House_0", "House_1", "House_2"})
        for (Node* house : Decor(model))
            if (std::abs(house->LocalPosition().x) > 20)
                houses.push_back({house->LocalPosition().x, house->LocalPosition().z});
    ASSERT_EQ(houses.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        const layout::Place p = layout::SideHouse(i);
        // Six houses and six places with one exact match each pair them off completely, whichever
        // model stands at which place.
        EXPECT_EQ(std::count(houses.begin(), houses.end(), glm::vec2(p.x, p.z)), 1) << i;
    }

    const auto benches = Decor("Bench");
    ASSERT_EQ(benches.size(), 6u);
    for (Node* bench : benches) {
        const glm::vec3 p = bench->LocalPosition();
        EXPECT_EQ(std::abs(p.x), layout::BenchX);
        EXPECT_NE(std::find(layout::BenchZ.begin(), layout::BenchZ.end(), p.z), layout::BenchZ.end()) << p.z;
    }
    // The ring is centred on the origin with radius 32. Trees of the same two models at other
    // distances are not counted.
    int ring = 0;
    for (const char* model : {"Tree_0", "Tree_1"})
        for (Node* tree : Decor(model))
            ring += std::abs(glm::length(tree->LocalPosition()) - 32) < 1e-3f ? 1 : 0;
    EXPECT_EQ(ring, 20);
}

// Unlike PlazaTest it builds nothing in advance, because each test here needs another game.
class ArenaTest : public BuildTest {};

TEST_F(ArenaTest, TheCourseHasItsDecksBumpersAndFinish) {
    Build(1, 1);
    const auto decks = Decor("Floating candy deck");
    ASSERT_EQ(decks.size(), 4u);
    for (std::size_t d = 0; d < 4; ++d) {
        const float a = layout::DeckStarts[d];
        const float b = layout::DeckEnds[d];
        // The centre lies half the thickness below zero, -0.65 for 1.3, which brings the deck's
        // top to y = 0, where the players walk.
        EXPECT_EQ(decks[d]->LocalPosition(), glm::vec3(0, -0.65f, (a + b) / 2));
        EXPECT_EQ(decks[d]->LocalScale(), glm::vec3(12.4f, 1.3f, b - a));
        EXPECT_EQ(ColorOf(*decks[d]), WorldView::Palette[d % 2 == 0 ? 0 : 3]);
    }
    // 6, 4, 4 and 5 per side and deck: z = -6 ... 9 on the first, 45 ... 57 on the last.
    std::vector<float> leftStitches;
    for (Node* stitch : Decor("Deck stitches"))
        if (stitch->LocalPosition().x < 0) leftStitches.push_back(stitch->LocalPosition().z);
    // 19 stitches on the left side, compared in order along the course. The jumps from 9 to 15, 24
    // to 30 and 39 to 45 are the gaps between decks.
    EXPECT_EQ(leftStitches,
              (std::vector<float>{-6, -3, 0, 3, 6, 9, 15, 18, 21, 24, 30, 33, 36, 39, 45, 48, 51, 54, 57}));
    EXPECT_EQ(Decor("Deck stitches").size(), 38u);
    EXPECT_EQ(Decor("Centre dash").size(), 19u);

    for (int b = 0; b < 3; ++b) {
        Node* bumper = view.Hazards()[static_cast<std::size_t>(b)];
        ASSERT_NE(bumper, nullptr);
        EXPECT_EQ(bumper->Name(), "Bumper");
        EXPECT_EQ(bumper->Parent(), view.World());
        EXPECT_EQ(bumper->LocalPosition(), glm::vec3(0, 0, 8 + 15 * b));
    }
    const auto mats = Decor("Checkpoint mat");
    ASSERT_EQ(mats.size(), 2u);
    EXPECT_EQ(mats[0]->LocalPosition().z, 19);
    EXPECT_EQ(mats[1]->LocalPosition().z, 35);
    const auto checkers = Decor("Finish checker");
    ASSERT_EQ(checkers.size(), 24u);
    // The first two checkers share x and are 0.7 apart in z, so the pieces are laid across the
    // line's depth first, with the colour changing from one to the next.
    EXPECT_TRUE(Near(checkers[0]->LocalPosition(), {-5.5f, 0.035f, 52.5f}));
    EXPECT_TRUE(Near(checkers[1]->LocalPosition(), {-5.5f, 0.035f, 53.2f}));
    EXPECT_EQ(ColorOf(*checkers[0]), WorldView::Hex("3E536D"));
    EXPECT_EQ(ColorOf(*checkers[1]), glm::vec4(1));
    EXPECT_EQ(Decor("Party pennant").size(), 10u);
    EXPECT_TRUE(Decor("Island meadow").empty()); // the decks float
}

TEST_F(ArenaTest, TheColourFloorLaysThirtySixTilesWithTheirSymbols) {
    Build(2, 1);
    // Entry and place follow from the column x and row z: entry = 6 * x + z, and a tile stands at
    // -10 + 4 * x and -10 + 4 * z. Entry 7 is x = 1, z = 1, hence (-6, 0, -6).
    const struct {
        std::size_t entry;
        const char* name;
        glm::vec3 at;
        int colour;
    } cases[] = {
        {0, "Tile 0 0", {-10, 0, -10}, 1}, {1, "Tile 0 1", {-10, 0, -6}, 2}, {2, "Tile 0 2", {-10, 0, -2}, 3},
        {6, "Tile 1 0", {-6, 0, -10}, 0},  {7, "Tile 1 1", {-6, 0, -6}, 1},  {35, "Tile 5 5", {10, 0, 10}, 1},
    };
    const char* symbols[] = {"Circle symbol", "Plus", "Equals", "Cross"};
    for (const auto& c : cases) {
        Node* tile = view.Tiles()[c.entry];
        ASSERT_NE(tile, nullptr) << c.entry;
        EXPECT_EQ(tile->Name(), c.name);
        EXPECT_EQ(tile->Parent(), view.World());
        EXPECT_EQ(tile->LocalPosition(), c.at);
        const auto body = ChildrenNamed(*tile, "Soft colour tile");
        ASSERT_EQ(body.size(), 1u);
        EXPECT_EQ(ColorOf(*body[0]), WorldView::Palette[static_cast<std::size_t>(c.colour)]) << c.name;
        EXPECT_EQ(ChildrenNamed(*tile, symbols[c.colour]).size(), c.colour == 0 ? 1u : 2u) << c.name;
        // The tile's body plus its symbol: one mesh for the circle, two bars for each of the other
        // three.
        EXPECT_EQ(tile->ChildCount(), c.colour == 0 ? 2u : 3u) << c.name;
    }
    for (Node* tile : view.Tiles())
        ASSERT_NE(tile, nullptr);
    EXPECT_EQ(Decor("Spectator cushion").size(), 8u);
    EXPECT_EQ(Decor("Party pennant").size(), 20u);
}

TEST_F(ArenaTest, ANewRoundRecoloursTheFloor) {
    for (int round = 1; round <= 5; ++round) {
        Build(2, round);
        for (int x = 0; x < 6; ++x) {
            for (int z = 0; z < 6; ++z) {
                // Fetched after each Build, since the slots then name the tiles of the new world.
                Node& tile = *view.Tiles()[static_cast<std::size_t>(6 * x + z)];
                EXPECT_EQ(ColorOf(*ChildrenNamed(tile, "Soft colour tile")[0]),
                          WorldView::Palette[static_cast<std::size_t>(layout::TileColor(x, z, round))]);
            }
        }
        EndFrame();
    }
}

TEST_F(ArenaTest, TileSymbolsTellTheColoursApart) {
    Build(1, 1);
    const glm::vec4 cream = WorldView::Hex("FFF8EA");
    const struct {
        int c;
        const char* piece;
        std::vector<glm::vec3> at;
        // One entry per expected piece, so the length of the list also gives the number of
        // children. Colours 9 and -1 check that values outside the known ones fall through to the
        // cross.
        std::vector<float> yaw;
    } cases[] = {
        {1, "Plus", {{0, 0.1f, 0}, {0, 0.1f, 0}}, {0, 0}},
        {2, "Equals", {{0, 0.1f, -0.3f}, {0, 0.1f, 0.3f}}, {0, 0}},
        {3, "Cross", {{0, 0.1f, 0}, {0, 0.1f, 0}}, {-45, 45}},
        {9, "Cross", {{0, 0.1f, 0}, {0, 0.1f, 0}}, {-45, 45}},
        {-1, "Cross", {{0, 0.1f, 0}, {0, 0.1f, 0}}, {-45, 45}},
    };
    for (const auto& c : cases) {
        Node& tile = scene.CreateNode("Tile", view.World());
        view.TileSymbol(c.c, tile);
        ASSERT_EQ(tile.ChildCount(), c.at.size()) << c.c;
        for (std::size_t i = 0; i < c.at.size(); ++i) {
            Node& piece = tile.Child(i);
            EXPECT_EQ(piece.Name(), c.piece) << c.c;
            EXPECT_EQ(piece.LocalPosition(), c.at[i]) << c.c;
            EXPECT_TRUE(SameRotation(piece.LocalRotation(), Yaw(c.yaw[i]))) << c.c;
            EXPECT_EQ(ColorOf(piece), cream);
        }
    }
    Node& tile = scene.CreateNode("Tile", view.World());
    const std::size_t meshes = view.GeneratedMeshes().size();
    view.TileSymbol(0, tile);
    ASSERT_EQ(tile.ChildCount(), 1u);
    EXPECT_EQ(tile.Child(0).Name(), "Circle symbol");
    EXPECT_EQ(tile.Child(0).Drawer().material, view.Mat(cream));
    EXPECT_TRUE(Near(tile.Child(0).Drawer().mesh->Positions()[1], {0, 0.101f, 0.72f}));
    // A circle adds exactly one generated mesh. The mesh count in the rebuild test depends on
    // this.
    EXPECT_EQ(view.GeneratedMeshes().size(), meshes + 1);
}

TEST_F(ArenaTest, StarsStandOverTheirSparkleRingsAtTheTreasurePlaces) {
    Build(3, 1);
    const auto rings = Decor("Treasure sparkle ring");
    ASSERT_EQ(rings.size(), 24u);
    for (int t = 0; t < 24; ++t) {
        float x = 0;
        float z = 0;
        PartySimulation::TreasurePosition(t, x, z);
        Node* star = view.Gems()[static_cast<std::size_t>(t)];
        ASSERT_NE(star, nullptr);
        EXPECT_EQ(star->Name(), "Star");
        EXPECT_EQ(star->Parent(), view.World());
        EXPECT_EQ(star->LocalPosition(), glm::vec3(x, 0.85f, z));
        EXPECT_EQ(rings[static_cast<std::size_t>(t)]->LocalPosition(), glm::vec3(x, 0, z));
    }
    // The loop takes its places from the rules' own function. The first and last star are checked
    // against fixed numbers too, so a shift in that function shows.
    EXPECT_EQ(view.Gems()[0]->LocalPosition(), glm::vec3(-10, 0.85f, -7.5f));
    EXPECT_EQ(view.Gems()[23]->LocalPosition(), glm::vec3(10, 0.85f, 7.5f));
    EXPECT_EQ(Decor("Palm").size(), 9u);
    EXPECT_EQ(Decor("Jetty board").size(), 5u);
}

// The slots are fixed places that hold null when the current game has no such piece. Each build
// here follows the game that filled the slots checked after it: bumpers, then stars, then tiles.
TEST_F(ArenaTest, ABuildOfAnotherGameLeavesNoSlotNamingTheOldWorld) {
    Build(1, 1);
    Build(3, 2);
    for (Node* bumper : view.Hazards())
        EXPECT_EQ(bumper, nullptr);
    Build(2, 3);
    for (Node* star : view.Gems())
        EXPECT_EQ(star, nullptr);
    Build(0, 4);
    for (Node* tile : view.Tiles())
        EXPECT_EQ(tile, nullptr);
}

// Art missing halfway through a build must not undo what already stands. The view also notes game
// and round despite the error, so a later draw of the same state need not run into the same
// missing model again.
TEST(MissingArtInABuild, KeepsWhatStandsAndRecordsTheWorld) {
    TempResources resources({"Lamp"});
    ViewOn on(resources.Root());
    on.view.Initialize();
    // Written as try and catch because the message is checked as well as the type. The failure
    // line is reached if Build returns normally.
    try {
        on.view.Build(StateFor(0, 4));
        ADD_FAILURE() << "no error";
    } catch (const MissingArt& missing) {
        EXPECT_STREQ(missing.what(), "Missing original art: Lamp");
    }
    EXPECT_EQ(on.view.BuiltGame(), 0);
    EXPECT_EQ(on.view.BuiltRound(), 4);
    ASSERT_NE(on.view.World(), nullptr);
    EXPECT_EQ(ChildrenNamed(*on.view.Decor(), "Limestone paver").size(), 230u);
    EXPECT_EQ(ChildrenNamed(*on.view.Decor(), "Portal_0").size(), 1u);
    EXPECT_EQ(on.view.WaterDrops().size(), 12u);
    // A game without lamps builds whole.
    EXPECT_NO_THROW(on.view.Build(StateFor(3, 5)));
}

} // namespace
} // namespace zindle::testing
