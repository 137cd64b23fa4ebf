// The frame loop's interface steps in a running app: taps and the stick reach
// the player through the Device, escape toggles the menu, the results screen
// opens when a game ends (and again after a close while it stays over), a
// member's dialog closes when its host starts a new round, a field being
// typed in keeps its keys, and what a pause and the end let go of.

#include "tests/PartyApp/AppAccess.h"
#include "tests/PartyApp/AppHarness.h"
#include "tests/support/Loopback.h"

#include <cmath>
#include <memory>

namespace zindle {
namespace {

using namespace apptest;
using Access = PartyAppAccess;

// Each test builds its own Game from the suite's store, so no player position, dialog or held key
// carries over from one test to the next.
class LoopTest : public AppSuite {};

// The lookup goes by node name, and a heads-up button's node carries its title as that name, so
// renaming a button breaks its tests here.
RectNode& HudButton(const PartyApp& app, const char* title) {
    RectNode* button = Access::Hud(app).FindChild(title);
    EXPECT_NE(button, nullptr) << title;
    return *button;
}

// The dialog root standing under the safe area, if any (the heads-up layer is the other child).
RectNode* DialogRoot(const PartyApp& app) {
    RectNode& safe = Access::Safe(app);
    RectNode* root = nullptr;
    // Children already marked destroyed are skipped, so a closed dialog still in the tree is
    // neither returned nor counted as a second one.
    for (std::size_t i = 0; i < safe.ChildCount(); ++i)
        if (safe.Child(i).Name() != "HUD" && !safe.Child(i).Destroyed()) {
            // root is still null at the first match, so this fails only from the second live
            // dialog on.
            EXPECT_EQ(root, nullptr) << "one dialog at a time";
            root = &safe.Child(i);
        }
    return root;
}

TEST_F(LoopTest, SpringJumpsWhenTheFingerLiftsOnItAndNotWhenItSlidesOff) {
    Game game(*store);
    game.ToPlaza();
    const glm::vec2 spring = CentreOf(HudButton(*game.app, "SPRING"));

    // The press is held for five frames to show that the jump belongs to the release and not to
    // the touch.
    game.Press(spring);
    game.Frames(5);
    EXPECT_EQ(game.Me().y, 0) << "nothing on the way down";
    game.Release(spring);
    game.Frames(3);
    EXPECT_GT(game.Me().y, 0.2f) << "the jump went with the next step";
    game.Frames(60);
    // The second half must start from the ground, or a leftover of the first jump would look like
    // a new one.
    ASSERT_EQ(game.Me().y, 0);

    game.Press(spring);
    // The finger slides 200 units off the button before lifting, so the release falls outside the
    // place where the press began.
    game.Drag(spring + glm::vec2(0, 200));
    game.Release(spring + glm::vec2(0, 200));
    game.Frames(5);
    EXPECT_EQ(game.Me().y, 0) << "released away from it: no jump";
}

TEST_F(LoopTest, OneFingerSteersWhileAnotherJumpsAndTheStickAddsToTheKeys) {
    Game game(*store);
    game.ToPlaza();
    const glm::vec2 pad = CentreOf(Access::Stick(*game.app).Node());
    const glm::vec2 spring = CentreOf(HudButton(*game.app, "SPRING"));
    const float startX = game.Me().x;

    // The last argument is the pointer's id: finger 0 keeps the stick while finger 1 taps, and
    // neither may take over the other's press.
    game.Press(pad + glm::vec2(62, 0), 0);
    game.Press(spring, 1);
    game.Release(spring, 1);
    game.Frames(4);
    EXPECT_EQ(game.Me().ax, 1) << "full right";
    EXPECT_GT(game.Me().y, 0.2f) << "and in the air";
    EXPECT_GT(game.Me().x, startX + 0.5f);

    // Stick straight forward plus the D key: the sum, limited to length 1 by the simulation.
    game.Drag(pad + glm::vec2(0, 62), 0);
    game.device.input.KeyPressed(Key::D);
    game.Frames(2);
    // The stick gives (0, 1) and the D key (1, 0). Their sum (1, 1) has length √2, so limiting it
    // to 1 leaves about 0.707 on each axis.
    EXPECT_NEAR(game.Me().ax, 1 / std::sqrt(2.0f), 1e-5f);
    EXPECT_NEAR(game.Me().az, 1 / std::sqrt(2.0f), 1e-5f);
    game.device.input.KeyReleased(Key::D);
    game.Release(pad, 0);
    game.Frames(2);
    // Both sources must be let go before this holds; a key or finger still down would keep its
    // share of the movement.
    EXPECT_EQ(game.Me().ax, 0);
    EXPECT_EQ(game.Me().az, 0);
}

TEST_F(LoopTest, EscapeClosesTheHomeScreenThenTogglesTheMenu) {
    Game game(*store);
    game.Frames(1);
    EXPECT_EQ(Access::ModalKind(*game.app), "home");
    // The first escape only closes the home screen; from there the presses alternate. The list
    // ends on the open menu, which the W key check after the loop relies on.
    const char* expected[] = {"", "menu", "", "menu"};
    for (const char* kind : expected) {
        game.Key(Key::Escape);
        // Four views of the same fact must agree after each press: the dialog's kind, the menu
        // flag, the node tree and the hidden heads-up layer.
        EXPECT_EQ(Access::ModalKind(*game.app), kind);
        EXPECT_EQ(Access::MenuOpen(*game.app), *kind != 0);
        EXPECT_EQ(DialogRoot(*game.app) != nullptr, *kind != 0);
        EXPECT_EQ(Access::Hud(*game.app).Visible(), *kind == 0);
    }
    // While a dialog is open the keys do not move the player.
    game.device.input.KeyPressed(Key::W);
    game.Frames(3);
    EXPECT_EQ(game.Me().az, 0);
    game.device.input.KeyReleased(Key::W);
}

TEST_F(LoopTest, AnEndedGameOpensItsResultsOnceAndAgainAfterEveryCloseUntilTheNextGame) {
    Game game(*store);
    game.ToPlaza();
    game.app->StartGame(PartyGame::Color);
    for (int f = 0; f < 2000 && !game.app->State().results; ++f)
        game.Frames(1);
    ASSERT_TRUE(game.app->State().results);
    // The loop stops as soon as the state has results; one more frame gives the app its chance to
    // open the screen for them.
    game.Frames(1);
    ASSERT_EQ(Access::ModalKind(*game.app), "results");
    RectNode* opened = DialogRoot(*game.app);
    ASSERT_NE(opened, nullptr);
    game.Frames(10);
    EXPECT_EQ(DialogRoot(*game.app), opened) << "opened once, not rebuilt every frame";

    for (const char* how : {"escape", "the dialog's own close"}) {
        SCOPED_TRACE(how);
        // Only "escape" begins with an e, so the first letter picks the way of closing.
        if (*how == 'e')
            game.Key(Key::Escape);
        else
            Access::CloseModal(*game.app);
        EXPECT_EQ(Access::ModalKind(*game.app), "");
        game.Frames(1);
        EXPECT_EQ(Access::ModalKind(*game.app), "results") << "open again at the next frame";
        EXPECT_NE(DialogRoot(*game.app), nullptr);
    }

    game.app->StartGame(PartyGame::Plaza);
    EXPECT_EQ(Access::ModalKind(*game.app), "") << "starting the plaza closes it";
    // The closing was checked before any frame ran; these frames show that no later one opens the
    // results again.
    game.Frames(5);
    EXPECT_EQ(Access::ModalKind(*game.app), "") << "and the results are over";
}

TEST_F(LoopTest, AMembersDialogClosesWhenItsHostStartsANewRoundButNotOnAHostsOwnDevice) {
    test::ManualClock clock;
    PartySimulation hostSimulation;
    // Port 0 lets the system pick a free port, which the member is then told through
    // ListeningPort, so parallel runs do not collide.
    PrivateRoom host(hostSimulation, RoomSettings::OnPort(0));
    ASSERT_TRUE(host.Host());
    Game member(*store, {1280, 720}, host.ListeningPort());
    member.ToPlaza();
    member.app->Room().Join("127.0.0.1", host.Code());
    auto round = [&] { return member.app->State().round; };
    // Host and member share this thread, so each try must poll the one and run a frame of the
    // other. The manual clock moves only when the test adds to it.
    ASSERT_TRUE(test::Eventually([&] {
        host.Poll(clock.Now());
        clock.now += 0.2f;
        member.Frames(1);
        return member.app->Room().IsClient() && member.app->Room().RemoteState();
    }));
    member.Frames(2);
    member.Key(Key::Escape);
    ASSERT_EQ(Access::ModalKind(*member.app), "menu");

    // Read after the host's state has arrived, so a later difference means a new round and not the
    // joining itself.
    const int before = round();
    clock.now += 0.2f;
    host.Poll(clock.Now());
    member.Frames(3);
    EXPECT_EQ(Access::ModalKind(*member.app), "menu") << "the same round keeps it open";

    // Started on the host's simulation, the round can reach the member only through the polls
    // below.
    hostSimulation.Start(PartyGame::Treasure);
    ASSERT_TRUE(test::Eventually([&] {
        clock.now += 0.2f;
        host.Poll(clock.Now());
        member.Frames(1);
        return round() != before;
    }));
    EXPECT_EQ(member.app->State().game, 3);
    EXPECT_EQ(Access::ModalKind(*member.app), "") << "the host's new round closed it";
    EXPECT_TRUE(Access::Hud(*member.app).Visible());

    // Alone, a new round started behind an open menu leaves the menu be.
    Game solo(*store);
    solo.ToPlaza();
    solo.Key(Key::Escape);
    // Started on the simulation itself, because the app's own StartGame closes the open dialog.
    solo.app->Simulation().Start(PartyGame::Obstacle);
    solo.Frames(3);
    EXPECT_EQ(Access::ModalKind(*solo.app), "menu");
}

TEST_F(LoopTest, AFieldBeingTypedInKeepsItsKeys) {
    Game game(*store);
    game.ToPlaza();
    TextField& field = Access::Field(*game.app, Access::Hud(*game.app), std::string("Naam"),
                                     glm::vec2(400, -300), glm::vec2(380, 58));
    game.Tap(CentreOf(field.Node()));
    ASSERT_TRUE(field.Focused());

    // The typed character and its key press arrive in the same frame, so the field has to claim
    // both.
    game.Frames(1, [&] {
        game.device.input.AddText(" ");
        game.device.input.KeyPressed(Key::Space);
    });
    game.device.input.KeyReleased(Key::Space);
    game.Frames(5);
    EXPECT_EQ(field.Value(), " ");
    EXPECT_EQ(game.Me().y, 0) << "a space typed is not a jump";

    game.Key(Key::Escape);
    EXPECT_FALSE(field.Focused()) << "escape ended the typing";
    EXPECT_EQ(Access::ModalKind(*game.app), "") << "and did not open the menu as well";
    game.Key(Key::Escape);
    EXPECT_EQ(Access::ModalKind(*game.app), "menu");
}

TEST_F(LoopTest, SpelenStartsTheGameOfThePortalThePlayerStandsAtAndElseOffersTheChoice) {
    Game game(*store);
    game.ToPlaza();
    PartyApp& app = *game.app;
    const glm::vec2 play = CentreOf(HudButton(app, "SPELEN"));
    game.Tap(play);
    EXPECT_EQ(Access::ModalKind(app), "games") << "no portal near";
    Access::CloseModal(app);

    // Steered with the stick towards the race's portal until the prompt offers it.
    const glm::vec2 pad = CentreOf(Access::Stick(app).Node());
    const glm::vec2 target(-16, 14.5f);
    game.Press(pad);
    // The bound of 400 frames turns a player who gets stuck into a failed assertion instead of an
    // endless loop.
    for (int f = 0; f < 400 && app.NearbyPortal() != 1; ++f) {
        const glm::vec2 toward = target - glm::vec2(game.Me().x, game.Me().z);
        // Normalising keeps the stick's push the same at any distance. From (0, 0), toward is
        // (-16, 14.5), about 21.6 long, so the finger goes to about (-29.6, 26.9) from the pad's
        // centre.
        game.Drag(pad + glm::normalize(toward) * 40.0f);
    }
    game.Release(pad);
    ASSERT_EQ(app.NearbyPortal(), 1) << game.Me().x << ", " << game.Me().z;
    game.Frames(4);
    EXPECT_EQ(Access::HudTexts(app)[4]->text, "Revav Avidized Avu · tik op SPELEN");

    // The same button that offered the choice of games now starts one directly, since a portal is
    // near.
    game.Tap(play);
    EXPECT_EQ(app.State().game, 1) << "the race started";
    EXPECT_EQ(Access::ModalKind(app), "");
}

TEST_F(LoopTest, APauseLetsGoOfEveryPointerWithoutActing) {
    Game game(*store);
    game.ToPlaza();
    const glm::vec2 spring = CentreOf(HudButton(*game.app, "SPRING"));
    game.Press(spring, 3);
    ASSERT_TRUE(game.app->Interface()->Holds(3));
    // The pause comes while finger 3 is still down, so the release that follows belongs to a press
    // the interface has dropped.
    game.scene.DispatchPaused();
    EXPECT_FALSE(game.app->Interface()->Holds(3));
    game.Release(spring, 3);
    game.Frames(5);
    EXPECT_EQ(game.Me().y, 0) << "the finger lifted after the pause taps nothing";
}

TEST_F(LoopTest, TheEndTakesTheInterfaceAndItsSpritesWithIt) {
    Game game(*store);
    game.Frames(2);
    // Weak pointers watch without owning. They expire only when the last owner is gone, so the
    // suite's store, which is still alive, cannot be holding these either.
    std::weak_ptr<const Sprite> rounded = Access::Rounded(*game.app);
    std::weak_ptr<const UiTexture> texture = Access::Circle(*game.app)->SharedTexture();
    ASSERT_FALSE(rounded.expired());
    game.scene.Destroy(game.app->GetNode());
    game.scene.EndFrame();
    EXPECT_TRUE(rounded.expired());
    EXPECT_TRUE(texture.expired());
}

TEST_F(LoopTest, TheHomeViewForDevelopersHoldsTheFramingWithoutTheCard) {
    Game game(*store);
    game.app->ShowHomeView();
    game.Frames(2);
    EXPECT_EQ(Access::ModalKind(*game.app), "");
    EXPECT_EQ(DialogRoot(*game.app), nullptr);
    EXPECT_TRUE(game.app->HomeFraming());
    // With no dialog up, the first escape opens the menu and the second closes it.
    game.Key(Key::Escape);
    game.Key(Key::Escape);
    EXPECT_TRUE(game.app->HomeFraming()) << "held through a dialog's close";
}

} // namespace
} // namespace zindle
