// The app shell on a plain scene and a Device filled by hand, with the real
// resources: start-up, the keys, pausing, choosing games alone and as a member
// of a room (over 127.0.0.1, on a port the system picks), and missing art.

#include "Runtime/PartyApp/PartyApp.h"
#include "platform/app/Device.h"
#include "platform/resources/ResourceStore.h"
#include "platform/scene/Scene.h"
#include "tests/PartyApp/AppHarness.h"
#include "tests/support/AllocationCount.h"
#include "tests/support/Loopback.h"
#include "tests/support/TextLines.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <unistd.h>

namespace zindle {
namespace {

using namespace test;

constexpr const char* SoloText = "Solo met 7 bots";

// A game not booted yet, for the tests of booting; those of the room boot it
// on the port the host picked.
struct Game : apptest::Game {
    explicit Game(ResourceStore& store, std::uint16_t port = PrivateRoom::Port)
        : apptest::Game(NotBooted{}, store, {1280, 720}, port) {}
};

using PartyAppTest = apptest::AppSuite;

// A room hosted on loopback by a party of its own, on a clock the test moves.
struct LoopbackHost {
    LoopbackHost() { EXPECT_TRUE(room.Host()); }
    ManualClock clock;
    PartySimulation simulation;
    PrivateRoom room{simulation, RoomSettings::OnPort(0)};
};

// Boots `game` and has its app join `host`, polling both until it is a member.
testing::AssertionResult JoinsAsMember(LoopbackHost& host, Game& game) {
    PartyApp& app = game.Boot();
    app.Room().Join("127.0.0.1", host.room.Code());
    if (Eventually([&] {
            host.room.Poll(host.clock.Now());
            game.Frames(1);
            return app.Room().IsClient();
        }))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "not a member: " << RoomStatus(app.Room());
}

int AppsIn(const Scene& scene) {
    int apps = 0;
    scene.Traverse([&](Node& n) {
        for (std::size_t i = 0; i < n.ComponentCount(); ++i)
            apps += dynamic_cast<PartyApp*>(&n.GetComponentAt(i)) != nullptr;
        return true;
    });
    return apps;
}

TEST_F(PartyAppTest, BootMakesOneAppOnItsOwnRootNodeAndFindsItAfterwards) {
    Game game(*store);
    PartyApp& app = game.Boot();
    EXPECT_EQ(app.GetNode().Name(), "Zindle Party World");
    EXPECT_EQ(app.GetNode().Parent(), nullptr);
    EXPECT_EQ(&game.Boot(), &app);
    EXPECT_EQ(AppsIn(game.scene), 1);
    int named = 0;
    game.scene.Traverse([&](Node& n) {
        named += n.Name() == "Zindle Party World";
        return true;
    });
    EXPECT_EQ(named, 1);
}

TEST_F(PartyAppTest, BootFindsAnAppThatLivesAnywhereInTheScene) {
    Game game(*store);
    Node& deep = game.scene.CreateNode("Deeper", &game.scene.CreateNode("Somewhere"));
    PartyApp& app = deep.AddComponent<PartyApp>(game.device, game.store);
    EXPECT_EQ(&game.Boot(), &app);
    EXPECT_EQ(game.scene.Find("Zindle Party World"), nullptr);
    EXPECT_EQ(AppsIn(game.scene), 1);
}

TEST_F(PartyAppTest, StartUpAsksForSixtyFramesAndNoSleepAndStandsInThePlaza) {
    Game game(*store);
    game.device.SetTargetFrameRate(30);
    game.device.SetNeverSleep(false);
    PartyApp& app = game.Boot();
    EXPECT_EQ(game.device.TargetFrameRate(), 60);
    EXPECT_TRUE(game.device.NeverSleep());

    EXPECT_EQ(app.State().game, 0);
    EXPECT_EQ(app.State().round, 1);
    EXPECT_FALSE(app.State().players[0].bot);
    EXPECT_TRUE(app.State().players[7].bot);
    EXPECT_EQ(&app.State(), &app.Simulation().State());
    EXPECT_EQ(RoomStatus(app.Room()), SoloText);
    EXPECT_FALSE(app.Room().IsHost());
    EXPECT_NE(app.InterfaceFont(), nullptr);

    // The view sits beside the app and was initialised: avatars, the camera.
    EXPECT_EQ(app.GetNode().GetComponent<WorldView>(), &app.View());
    for (Node* avatar : app.View().Avatars())
        EXPECT_NE(avatar, nullptr);
    ASSERT_NE(app.View().GameCamera(), nullptr);
    EXPECT_EQ(game.scene.MainCamera(), app.View().GameCamera());
    game.Frames(1);
    EXPECT_EQ(app.View().BuiltGame(), 0);
    EXPECT_EQ(app.View().BuiltRound(), 1);
}

// Keys held in the Device's input walk seat 0 on the two raw axes; its avatar
// and the camera go along.
TEST_F(PartyAppTest, HeldKeysWalkSeatZeroAndTheCameraFollows) {
    struct Case {
        Key key;
        glm::vec2 direction; // x, z
    };
    const Case cases[] = {{Key::D, {1, 0}}, {Key::Left, {-1, 0}}, {Key::W, {0, 1}}, {Key::Down, {0, -1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.key));
        Game game(*store);
        PartyApp& app = game.BootToPlaza();
        game.Frames(60); // the camera glides from the home screen's framing to the player's
        const PlayerState& me = app.State().players[0];
        glm::vec2 start(me.x, me.z);
        glm::vec3 avatar = app.View().Avatars()[0]->Position();
        glm::vec3 camera = app.View().GameCamera()->Position();

        game.device.input.KeyPressed(c.key);
        game.Frames(9);
        glm::vec2 moved = glm::vec2(me.x, me.z) - start;
        EXPECT_GT(glm::dot(moved, c.direction), 0.5f);
        EXPECT_LT(std::abs(glm::dot(moved, glm::vec2(c.direction.y, c.direction.x))), 0.1f);
        glm::vec3 avatarMoved = app.View().Avatars()[0]->Position() - avatar;
        glm::vec3 cameraMoved = app.View().GameCamera()->Position() - camera;
        EXPECT_GT(glm::dot(glm::vec2(avatarMoved.x, avatarMoved.z), c.direction), 0.3f);
        EXPECT_GT(glm::dot(glm::vec2(cameraMoved.x, cameraMoved.z), c.direction), 0.1f);

        game.device.input.KeyReleased(c.key);
        game.Frames(2);
        EXPECT_EQ(me.ax, 0);
        EXPECT_EQ(me.az, 0);
    }
}

TEST_F(PartyAppTest, SpaceJumpsOnceAndAPauseStopsThePlayerAtOnce) {
    Game game(*store);
    PartyApp& app = game.BootToPlaza();
    game.Frames(2);
    const PlayerState& me = app.State().players[0];
    game.Frames(1, [&] { game.device.input.KeyPressed(Key::Space); });
    game.device.input.KeyReleased(Key::Space);
    game.Frames(4);
    EXPECT_GT(me.y, 0.3f) << "in the air";
    game.Frames(60);
    EXPECT_EQ(me.y, 0) << "landed, and no second jump from the same press";

    game.device.input.KeyPressed(Key::Right);
    game.Frames(3);
    EXPECT_EQ(me.ax, 1);
    game.scene.DispatchPaused();
    EXPECT_EQ(me.ax, 0) << "stopped before any further step";
}

// The whole frame, room, steps and drawing, allocates nothing once the world stands.
TEST_F(PartyAppTest, ASteadyFrameAllocatesNothing) {
    Game game(*store);
    PartyApp& app = game.BootToPlaza();
    game.device.input.KeyPressed(Key::D);
    game.Frames(10);
    const long start = AllocationCount();
    game.Frames(60, [&] {
        if (static_cast<int>(game.now * 30) % 20 == 0) game.device.input.KeyPressed(Key::Space);
    });
    EXPECT_EQ(AllocationCount() - start, 0);
    EXPECT_GT(app.State().players[0].x, -1.0f) << "it was walking all along";
}

TEST_F(PartyAppTest, SoloPlayStartsAGameAndTheViewBuildsIt) {
    Game game(*store);
    PartyApp& app = game.Boot();
    app.StartGame(PartyGame::Color);
    EXPECT_EQ(app.State().game, 2);
    EXPECT_EQ(app.State().round, 2);
    game.Frames(1);
    EXPECT_EQ(app.View().BuiltGame(), 2);
    EXPECT_EQ(app.View().BuiltRound(), 2);
}

// A member draws the host's party with itself at its seat, may not choose the
// game, and is back in its own plaza when the host goes.
TEST_F(PartyAppTest, AMemberShowsTheHostsGameAndCannotChooseOne) {
    LoopbackHost host;
    Game game(*store, host.room.ListeningPort());
    ASSERT_TRUE(JoinsAsMember(host, game));
    PartyApp& app = *game.app;
    EXPECT_EQ(app.Room().LocalId(), 1);
    const PartyState own = app.Simulation().State();

    app.StartGame(PartyGame::Obstacle);
    EXPECT_EQ(app.Simulation().State(), own) << "only the host chooses games";

    host.simulation.Start(PartyGame::Color);
    ASSERT_TRUE(Eventually([&] {
        host.clock.now += 0.2f; // the next snapshot is due
        host.room.Poll(host.clock.Now());
        game.Frames(1);
        return app.State().game == 2;
    }));
    EXPECT_NE(&app.State(), &app.Simulation().State()) << "the host's game, not its own";
    EXPECT_EQ(app.State().round, app.Room().RemoteState()->round);
    EXPECT_EQ(app.View().BuiltGame(), 2);
    game.Frames(10);
    EXPECT_EQ(app.Simulation().State(), own) << "a member never steps its own party";
    const PlayerState& seat = app.State().players[1];
    glm::vec3 marker = app.View().LocalMarker()->Position();
    EXPECT_NEAR(marker.x, seat.x, 0.01f) << "the marker is under this device's seat";
    EXPECT_NEAR(marker.z, seat.z, 0.01f);

    host.room.Dispose();
    ASSERT_TRUE(Eventually([&] {
        game.Frames(1);
        return !app.Room().IsClient();
    }));
    EXPECT_EQ(RoomStatus(app.Room()), "Verbinding verbroken. Je speelt weer solo.");
    EXPECT_EQ(&app.State(), &app.Simulation().State());
    game.Frames(1);
    EXPECT_EQ(app.State().game, 0);
    EXPECT_EQ(app.View().BuiltGame(), 0) << "back in its own plaza";
    app.StartGame(PartyGame::Treasure);
    EXPECT_EQ(app.State().game, 3) << "solo again, so it chooses";
}

TEST_F(PartyAppTest, DestroyingTheAppClosesItsRoom) {
    LoopbackHost host;
    {
        Game game(*store, host.room.ListeningPort());
        ASSERT_TRUE(JoinsAsMember(host, game));
        ASSERT_TRUE(Eventually([&] {
            host.room.Poll(host.clock.Now());
            return !host.simulation.State().players[1].bot;
        }));
        game.scene.Destroy(game.app->GetNode());
        game.scene.EndFrame();
        EXPECT_EQ(game.scene.FindComponent<PartyApp>(), nullptr);
    }
    EXPECT_TRUE(Eventually([&] {
        host.room.Poll(host.clock.Now());
        return host.simulation.State().players[1].bot;
    })) << "the seat went back to its bot";
}

// A resources folder of its own: the real materials and font, and of the art
// only what is named.
class PartialResources {
public:
    explicit PartialResources(std::initializer_list<const char*> models) {
        static std::atomic<int> counter{0};
        root = std::filesystem::temp_directory_path() /
               ("zindle-app-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "Art");
        const std::filesystem::path real = ResourceStore::DefaultRoot();
        for (const char* folder : {"Materials", "Fonts"})
            std::filesystem::copy(real / folder, root / folder, std::filesystem::copy_options::recursive);
        for (const char* model : models)
            std::filesystem::copy(real / "Art" / (std::string(model) + ".gltf"),
                                  root / "Art" / (std::string(model) + ".gltf"));
    }
    ~PartialResources() {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    const std::filesystem::path& Root() const { return root; }

private:
    std::filesystem::path root;
};

// Missing art leaves the view, is said once per model, and the game goes on.
TEST(PartyAppMissingArt, IsSaidOncePerModelAndTheGameRunsOn) {
    struct Case {
        const char* name;
        std::initializer_list<const char*> art;
        const char* first; // the model Initialize or the first world stops at
    };
    const Case cases[] = {
        {"no art at all", {}, "Kid_0"},
        {"kids only", {"Kid_0", "Kid_1", "Kid_2", "Kid_3", "Kid_4", "Kid_5", "Kid_6", "Kid_7"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PartialResources resources(c.art);
        ResourceStore partial(resources.Root());
        testing::internal::CaptureStderr();
        std::string said;
        {
            Game game(partial);
            PartyApp& app = game.Boot();
            game.Frames(5);
            app.StartGame(PartyGame::Treasure);
            game.Frames(5);
            EXPECT_GT(app.State().elapsed, 0.1f) << "the party kept running";
            said = testing::internal::GetCapturedStderr();
        }
        std::vector<std::string> missing;
        for (const std::string& line : Lines(said))
            if (line.rfind("zindle: Missing original art: ", 0) == 0) missing.push_back(line);
        ASSERT_FALSE(missing.empty()) << said;
        if (c.first) {
            EXPECT_EQ(missing.front(), std::string("zindle: Missing original art: ") + c.first);
        }
        std::vector<std::string> once = missing;
        std::sort(once.begin(), once.end());
        EXPECT_EQ(std::unique(once.begin(), once.end()), once.end()) << said;
    }
}

} // namespace
} // namespace zindle
