// The dialogs of the app shell, driven the way a player drives them: presses
// and releases at a button's centre, in drawable pixels, fed through the
// Device into the app's own frame; text typed into the room fields the same
// way. Rooms are real: a second app in this process, or a test host on a real
// socket, always over 127.0.0.1.

#include "Runtime/PartyApp/PartyApp.h"
#include "platform/ui/Button.h"
#include "tests/PartyApp/AppAccess.h"
#include "tests/PartyApp/AppHarness.h"
#include "tests/support/Loopback.h"
#include "tests/support/Ports.h"
#include "tests/support/TextLines.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace zindle {
namespace {

using namespace test;

using apptest::Game;

constexpr glm::ivec2 Screen{1280, 720}; // one canvas unit is one pixel

// ---- What is on the screen ----

RectNode& SafeArea(const PartyApp& app) {
    return PartyAppAccess::Safe(app);
}
RectNode& Hud(const PartyApp& app) {
    return PartyAppAccess::Hud(app);
}

// Every dialog root standing under the safe area (there should never be two).
std::vector<RectNode*> DialogRoots(const PartyApp& app) {
    std::vector<RectNode*> roots;
    RectNode& safe = SafeArea(app);
    for (std::size_t i = 0; i < safe.ChildCount(); ++i) {
        RectNode& child = safe.Child(i);
        if (child.Name() != "HUD" && !child.Destroyed()) roots.push_back(&child);
    }
    return roots;
}
RectNode* Dialog(const PartyApp& app) {
    std::vector<RectNode*> roots = DialogRoots(app);
    EXPECT_LE(roots.size(), 1u) << "one dialog at a time";
    return roots.empty() ? nullptr : roots.front();
}
// The dialog's card: its root's first child.
RectNode* Card(const PartyApp& app) {
    RectNode* root = Dialog(app);
    return root && root->ChildCount() > 0 ? &root->Child(0) : nullptr;
}

void CollectTexts(const RectNode& node, std::vector<std::string>& out) {
    if (const Text* text = node.GetText()) out.push_back(text->text);
    for (std::size_t i = 0; i < node.ChildCount(); ++i)
        CollectTexts(node.Child(i), out);
}
// Every text in the subtree, depth first in the order it was built.
std::vector<std::string> Texts(const RectNode& node) {
    std::vector<std::string> out;
    CollectTexts(node, out);
    return out;
}

// The dialog's title: the first text on its card; "" with no dialog open.
std::string Title(const PartyApp& app) {
    RectNode* card = Card(app);
    if (!card) return "";
    std::vector<std::string> texts = Texts(*card);
    return texts.empty() ? "" : texts.front();
}

// Where a node's top-left corner lies from its card's top-left corner, in canvas units.
glm::vec2 FromTopLeft(const RectNode& node, const RectNode& card) {
    return {node.Rect().min.x - card.Rect().min.x, node.Rect().max.y - card.Rect().max.y};
}

RectNode* FindAt(const RectNode& node, const RectNode& card, glm::vec2 topLeft,
                 const std::function<bool(const RectNode&)>& wanted) {
    for (std::size_t i = 0; i < node.ChildCount(); ++i) {
        RectNode& child = node.Child(i);
        glm::vec2 at = FromTopLeft(child, card);
        if (wanted(child) && std::abs(at.x - topLeft.x) < 0.01f && std::abs(at.y - topLeft.y) < 0.01f)
            return &child;
        if (RectNode* found = FindAt(child, card, topLeft, wanted)) return found;
    }
    return nullptr;
}
// The text whose rectangle's top-left corner sits at topLeft on the open dialog's card.
std::string TextAt(const PartyApp& app, glm::vec2 topLeft) {
    RectNode* card = Card(app);
    if (!card) return "<no dialog>";
    RectNode* node = FindAt(*card, *card, topLeft, [](const RectNode& n) { return n.GetText() != nullptr; });
    return node ? node->GetText()->text : "<no text there>";
}

// The room dialog's two entry fields, address first.
std::vector<TextField*> Fields(const PartyApp& app) {
    std::vector<TextField*> fields;
    std::function<void(RectNode&)> walk = [&](RectNode& node) {
        if (TextField* field = node.Get<TextField>()) fields.push_back(field);
        for (std::size_t i = 0; i < node.ChildCount(); ++i)
            walk(node.Child(i));
    };
    if (RectNode* root = Dialog(app)) walk(*root);
    return fields;
}

// ---- What a player does ----

// A finger goes down at the node's centre in one frame and lifts there in the next.
void Tap(Game& game, const RectNode& node, int finger = 0) {
    game.Tap(apptest::CentreOf(node), finger);
}

// Taps the button with that title on the open dialog, or on the heads-up
// layer when none is open. False when there is no such button.
bool Press(Game& game, const std::string& title) {
    RectNode* root = Dialog(*game.app);
    RectNode* button = (root ? root : &Hud(*game.app))->FindDescendant(title);
    if (!button || !button->Get<zindle::Button>()) {
        ADD_FAILURE() << "no button \"" << title << "\" on " << (root ? root->Name() : "the heads-up layer");
        return false;
    }
    Tap(game, *button);
    return true;
}

// Taps the field, then types into it.
void Type(Game& game, TextField& field, const std::string& text) {
    Tap(game, field.Node());
    game.Frames(1, [&] { game.device.input.AddText(text); });
}

// From the welcome screen into the room dialog: "SAMEN".
void OpenRoomFromHome(Game& game) {
    ASSERT_NE(Dialog(*game.app), nullptr);
    ASSERT_EQ(Dialog(*game.app)->Name(), "Welcome to Zindle");
    ASSERT_TRUE(Press(game, "SAMEN"));
    ASSERT_EQ(Title(*game.app), "Family Party \u00b7 priv\u00e9 op wifi");
}

// In the open room dialog: both fields typed in, then "DOE MEE".
void JoinThroughDialog(Game& game, const std::string& address, const std::string& code) {
    std::vector<TextField*> fields = Fields(*game.app);
    ASSERT_EQ(fields.size(), 2u);
    Type(game, *fields[0], address);
    Type(game, *fields[1], code);
    ASSERT_TRUE(Press(game, "DOE MEE"));
}

class DialogTest : public apptest::AppSuite {};

const std::string RoomTitle = "Family Party \u00b7 priv\u00e9 op wifi";
const std::string RoomDescription =
    "Gebruik hetzelfde wifi-netwerk. Deel adres en code alleen met je gezin.\n"
    "Maximaal 8 spelers. Internetkamers zijn nog niet beschikbaar.";
const std::string NoRoomInformation =
    "De host maakt eerst een kamer.\nNieuwe spelers sluiten aan in de Plaza.";
const std::string SoloStatus = "Solo met 7 bots";

// ---- The welcome screen ----

TEST_F(DialogTest, TheGameOpensOnTheWelcomeScreenAlone) {
    Game game(*store);
    PartyApp& app = *game.app;
    game.Frames(1);
    std::vector<RectNode*> roots = DialogRoots(app);
    ASSERT_EQ(roots.size(), 1u);
    RectNode& root = *roots.front();
    EXPECT_EQ(root.Name(), "Welcome to Zindle");
    EXPECT_EQ(root.GetGraphic(), nullptr) << "no veil: the island stays fully visible";
    EXPECT_TRUE(app.HomeFraming());
    EXPECT_TRUE(app.View().WasHome()) << "and the view was drawn with it";
    EXPECT_FALSE(Hud(app).Visible());

    const std::vector<std::string> card = {
        "KOM ERBIJ!",
        "Zindle",
        "PARTY WORLD",
        "Jouw eiland. Jullie avontuur.",
        "Ren, spring en ontdek een wereld\nvol plezier met je hele gezin.",
        "ONTDEK DE PLAZA  >",
        "MINIGAMES",
        "SAMEN",
        "3 minigames  \u00b7  8 speelplekken",
    };
    ASSERT_EQ(root.ChildCount(), 2u) << "the card and the badge";
    EXPECT_EQ(Texts(root.Child(0)), card);
    EXPECT_EQ(Texts(root.Child(1)), std::vector<std::string>{"GEMAAKT OM SAMEN TE SPELEN"});

    // The card hangs from the safe area's left edge, 36 units in, centred in height.
    UiRect safe = SafeArea(app).Rect();
    UiRect c = root.Child(0).Rect();
    EXPECT_FLOAT_EQ(c.min.x - safe.min.x, 36);
    EXPECT_FLOAT_EQ(c.Size().x, 408);
    EXPECT_FLOAT_EQ(c.Size().y, 610);
    EXPECT_FLOAT_EQ((c.min.y + c.max.y) / 2, (safe.min.y + safe.max.y) / 2);
    // The badge in the top right corner.
    UiRect badge = root.Child(1).Rect();
    EXPECT_FLOAT_EQ(safe.max.x - badge.max.x, 28);
    EXPECT_FLOAT_EQ(safe.max.y - badge.max.y, 25);

    const Text* logo = root.Child(0).FindDescendant("Label: Zindle")->GetText();
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->fontSize, 88);
    EXPECT_EQ(logo->color, WorldView::Palette[0]);
    EXPECT_TRUE(logo->outline.enabled);
    EXPECT_EQ(logo->outline.color, glm::vec4(1));
    EXPECT_EQ(logo->outline.offset, glm::vec2(3, -3));

    // While it stands, the keys do not steer the player.
    game.device.input.KeyPressed(Key::D);
    game.Frames(10);
    EXPECT_EQ(app.State().players[0].ax, 0);
    game.device.input.KeyReleased(Key::D);
}

// ---- Each dialog's tree ----

struct ButtonSpot {
    const char* title;
    glm::vec2 topLeft; // from the card's top-left corner, y up
    glm::vec2 size;
    int palette;
};

struct DialogCase {
    const char* name;
    std::vector<const char*> route; // buttons pressed from the welcome screen
    float height;
    std::vector<std::string> texts; // every text on the card, in order
    std::vector<ButtonSpot> buttons;
};

const ButtonSpot Close{"X", {860 - 16 - 50, -16}, {50, 50}, 1};

TEST_F(DialogTest, EachDialogShowsItsTextsAndButtonsOnACentredCard) {
    const std::vector<DialogCase> cases = {
        {"menu",
         {"ONTDEK DE PLAZA  >", "MENU"},
         530,
         {"Even pauze?",
          "In een familiekamer gaat de ronde voor anderen door.\nDe knoppen hieronder zijn altijd "
          "bereikbaar.",
          "X", "VERDER SPELEN", "MINIGAMES", "FAMILY PARTY", "MINDER BEWEGING", "TERUG NAAR PLAZA",
          "Ouderbeheer en accounts staan in het ontwerp; ze zijn nog niet actief.\n"
          "Stoppen kan altijd via de Android-startknop.",
          "GELUID: AAN"},
         {Close,
          {"VERDER SPELEN", {35, -170}, {380, 65}, 0},
          {"MINIGAMES", {440, -170}, {385, 65}, 2},
          {"FAMILY PARTY", {35, -255}, {380, 65}, 3},
          {"MINDER BEWEGING", {440, -255}, {385, 65}, 4},
          {"TERUG NAAR PLAZA", {35, -340}, {790, 65}, 1},
          {"GELUID: AAN", {625, -438}, {200, 60}, 4}}},
        {"games",
         {"MINIGAMES"},
         560,
         {"Kies je avontuur", "E\u00e9n eiland. Drie manieren om samen plezier te maken.", "X", "GO!",
          "Crazy Run", "Spring, ontwijk en race\nnaar de finish!", "RACEN  \u00b7  90 SEC", "SPEEL RACE",
          "O + = X", "Zuzez Iredu", "Zoek de kleur.\nBlijf op de veilige tegels!", "REAGEREN  \u00b7  60 SEC",
          "SPEEL COLOR", "24", "Razizara Davazad", "Zoek fonkelende sterren.\nSamen vind je ze allemaal!",
          "SAMEN  \u00b7  75 SEC", "SPEEL TREASURE"},
         {Close,
          {"SPEEL RACE", {30 + 14, -154 - 308}, {232, 45}, 1},
          {"SPEEL COLOR", {300 + 14, -154 - 308}, {232, 45}, 3},
          {"SPEEL TREASURE", {570 + 14, -154 - 308}, {232, 45}, 2}}},
        {"room",
         {"SAMEN"},
         570,
         {RoomTitle, RoomDescription, "X", "MAAK PRIV\u00c9KAMER", NoRoomInformation, "",
          "Hostadres, bv. 192.168.1.12", "", "Kamercode (6 cijfers)", "DOE MEE", SoloStatus,
          "VERLAAT KAMER / SOLO"},
         {Close,
          {"MAAK PRIV\u00c9KAMER", {35, -170}, {370, 62}, 0},
          {"DOE MEE", {445, -322}, {380, 62}, 3},
          {"VERLAAT KAMER / SOLO", {35, -480}, {790, 58}, 1}}},
    };
    for (const DialogCase& c : cases) {
        SCOPED_TRACE(c.name);
        Game game(*store);
        PartyApp& app = *game.app;
        for (const char* title : c.route)
            ASSERT_TRUE(Press(game, title));
        std::vector<RectNode*> roots = DialogRoots(app);
        ASSERT_EQ(roots.size(), 1u);
        EXPECT_EQ(roots.front()->Name(), "Dialog overlay");
        ASSERT_NE(roots.front()->GetImage(), nullptr);
        EXPECT_EQ(roots.front()->GetImage()->color, glm::vec4(0.08f, 0.15f, 0.25f, 0.42f));
        EXPECT_FALSE(app.HomeFraming()) << "the welcome framing ends with the welcome screen";
        EXPECT_FALSE(Hud(app).VisibleInTree());

        RectNode& card = *Card(app);
        UiRect safe = SafeArea(app).Rect();
        EXPECT_EQ(card.Rect().Size(), glm::vec2(860, c.height));
        EXPECT_EQ((card.Rect().min + card.Rect().max) / 2.0f, (safe.min + safe.max) / 2.0f);
        EXPECT_EQ(Texts(card), c.texts);
        for (const ButtonSpot& b : c.buttons) {
            SCOPED_TRACE(b.title);
            RectNode* button = card.FindDescendant(b.title);
            ASSERT_NE(button, nullptr);
            EXPECT_NE(button->Get<zindle::Button>(), nullptr);
            EXPECT_EQ(FromTopLeft(*button, card), b.topLeft);
            EXPECT_EQ(button->Rect().Size(), b.size);
            EXPECT_EQ(button->GetImage()->color, WorldView::Palette[static_cast<std::size_t>(b.palette)]);
        }
    }
}

// ---- Where the buttons lead ----

// The dialog state agrees with the tree: a root exactly while a dialog is
// open, the heads-up layer hidden exactly then.
void ExpectOpen(const PartyApp& app, const std::string& kind) {
    EXPECT_EQ(PartyAppAccess::ModalKind(app), kind);
    EXPECT_EQ(PartyAppAccess::MenuOpen(app), !kind.empty());
    EXPECT_EQ(DialogRoots(app).size(), kind.empty() ? 0u : 1u);
    EXPECT_EQ(Hud(app).Visible(), kind.empty());
}

TEST_F(DialogTest, EveryButtonOpensWhatItSaysAndOnlyOneDialogStands) {
    struct Case {
        const char* name;
        std::vector<const char*> route; // "Escape" is the key, anything else a button
        const char* kind;               // of the dialog open at the end; "" for none
        const char* title;
    };
    const char* games = "Kies je avontuur";
    const char* menu = "Even pauze?";
    const Case cases[] = {
        {"explore the plaza", {"ONTDEK DE PLAZA  >"}, "", ""},
        {"escape on the welcome screen", {"Escape"}, "", ""},
        {"welcome screen's mini-games", {"MINIGAMES"}, "games", games},
        {"welcome screen's room", {"SAMEN"}, "room", RoomTitle.c_str()},
        {"menu button", {"ONTDEK DE PLAZA  >", "MENU"}, "menu", menu},
        {"escape opens the menu", {"ONTDEK DE PLAZA  >", "Escape"}, "menu", menu},
        {"escape closes it again", {"ONTDEK DE PLAZA  >", "Escape", "Escape"}, "", ""},
        {"play on", {"ONTDEK DE PLAZA  >", "MENU", "VERDER SPELEN"}, "", ""},
        {"menu's mini-games", {"ONTDEK DE PLAZA  >", "MENU", "MINIGAMES"}, "games", games},
        {"menu's room", {"ONTDEK DE PLAZA  >", "MENU", "FAMILY PARTY"}, "room", RoomTitle.c_str()},
        {"X on the menu", {"ONTDEK DE PLAZA  >", "MENU", "X"}, "", ""},
        {"X on the games", {"MINIGAMES", "X"}, "", ""},
        {"X on the room", {"SAMEN", "X"}, "", ""},
        {"escape on the games", {"MINIGAMES", "Escape"}, "", ""},
        {"SPELEN away from a portal", {"ONTDEK DE PLAZA  >", "SPELEN"}, "games", games},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Game game(*store);
        PartyApp& app = *game.app;
        ExpectOpen(app, "home");
        for (const char* step : c.route) {
            if (std::string(step) == "Escape")
                game.Key(Key::Escape);
            else
                ASSERT_TRUE(Press(game, step));
            EXPECT_LE(DialogRoots(app).size(), 1u);
        }
        game.Frames(1);
        ExpectOpen(app, c.kind);
        EXPECT_EQ(Title(app), c.title);
        EXPECT_FALSE(app.HomeFraming());
        EXPECT_EQ(app.State().game, 0) << "nothing here starts a game";
    }
}

TEST_F(DialogTest, ReducedMotionFlipsEachTimeAndClosesTheMenu) {
    Game game(*store);
    PartyApp& app = *game.app;
    ASSERT_TRUE(Press(game, "ONTDEK DE PLAZA  >"));
    for (bool expected : {true, false}) {
        ASSERT_TRUE(Press(game, "MENU"));
        ASSERT_TRUE(Press(game, "MINDER BEWEGING"));
        EXPECT_EQ(app.ReducedMotion(), expected);
        EXPECT_EQ(Title(app), "");
        EXPECT_TRUE(Hud(app).Visible());
        game.Frames(1);
        ASSERT_NE(app.View().Water(), nullptr);
        EXPECT_EQ(app.View().Water()->GetFloat("_Motion"), expected ? 0.0f : 1.0f)
            << "the view is drawn calm";
    }
}

// What a button asks of the party is carried out in the frame of its tap,
// before that frame's steps (the new round has already run), and only once.
TEST_F(DialogTest, AButtonsActionRunsInItsOwnFrameBeforeTheStepsAndOnce) {
    struct Case {
        const char* name;
        std::vector<const char*> route; // from the plaza; the last one is the tap that acts
        int game;
        bool hosts;
    };
    const std::vector<Case> cases = {
        {"a game card", {"MENU", "MINIGAMES", "SPEEL RACE"}, 1, false},
        {"the menu's way back", {"MENU", "TERUG NAAR PLAZA"}, 0, false},
        {"leaving the room", {"MENU", "FAMILY PARTY", "VERLAAT KAMER / SOLO"}, 0, false},
        {"hosting", {"MENU", "FAMILY PARTY", "MAAK PRIV\u00c9KAMER"}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Game game(*store, Screen, test::ReservePort());
        PartyApp& app = *game.app;
        ASSERT_TRUE(Press(game, "ONTDEK DE PLAZA  >"));
        game.Frames(3);
        for (std::size_t i = 0; i + 1 < c.route.size(); ++i)
            ASSERT_TRUE(Press(game, c.route[i]));
        const int round = app.State().round;
        ASSERT_TRUE(Press(game, c.route.back()));
        EXPECT_EQ(app.State().game, c.game);
        EXPECT_EQ(app.State().round, round + 1);
        EXPECT_GT(app.State().elapsed, 0) << "this frame's steps ran in the new round";
        EXPECT_EQ(app.Room().IsHost(), c.hosts);
        game.Frames(3);
        EXPECT_EQ(app.State().round, round + 1) << "carried out once";
        app.Room().Dispose();
    }
}

TEST_F(DialogTest, GameCardsStartTheirGameAndTheMenuLeadsBackToThePlaza) {
    struct Case {
        const char* button;
        int game;
    };
    const Case cases[] = {{"SPEEL RACE", 1}, {"SPEEL COLOR", 2}, {"SPEEL TREASURE", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        Game game(*store);
        PartyApp& app = *game.app;
        ASSERT_TRUE(Press(game, "MINIGAMES"));
        ASSERT_TRUE(Press(game, c.button));
        EXPECT_EQ(app.State().game, c.game);
        EXPECT_EQ(app.State().round, 2);
        EXPECT_EQ(Title(app), "");
        EXPECT_TRUE(Hud(app).Visible());

        game.Frames(15);
        ASSERT_TRUE(Press(game, "MENU"));
        ASSERT_TRUE(Press(game, "TERUG NAAR PLAZA"));
        EXPECT_EQ(app.State().game, 0);
        EXPECT_EQ(app.State().round, 3) << "a fresh plaza";
        EXPECT_EQ(Title(app), "");
    }
}

// The stick lets go when a dialog opens and is not grabbed again by the X.
TEST_F(DialogTest, ADialogReleasesTheStickAndItStaysFreeAfterwards) {
    Game game(*store);
    PartyApp& app = *game.app;
    ASSERT_TRUE(Press(game, "ONTDEK DE PLAZA  >"));
    TouchStick* stick = &PartyAppAccess::Stick(app);
    using Phase = PointerEvent::Phase;
    const glm::vec2 pad = apptest::CentreOf(stick->Node());
    game.Frames(1, [&] { game.device.input.AddPointer({Phase::Pressed, 0, pad}); });
    game.Frames(1, [&] { game.device.input.AddPointer({Phase::Dragged, 0, pad + glm::vec2(0, 60)}); });
    ASSERT_TRUE(stick->Held());
    ASSERT_GT(stick->Value().y, 0.5f);

    // A second finger opens the menu while the first still holds the stick.
    RectNode* menu = Hud(app).FindDescendant("MENU");
    ASSERT_NE(menu, nullptr);
    Tap(game, *menu, 1);
    EXPECT_EQ(Title(app), "Even pauze?");
    EXPECT_FALSE(stick->Held());
    EXPECT_EQ(stick->Value(), glm::vec2(0));

    ASSERT_TRUE(Press(game, "X"));
    game.Frames(1, [&] { game.device.input.AddPointer({Phase::Dragged, 0, pad + glm::vec2(0, 50)}); });
    EXPECT_FALSE(stick->Held());
    EXPECT_EQ(stick->Value(), glm::vec2(0));
    game.Frames(1, [&] { game.device.input.AddPointer({Phase::Released, 0, pad}); });
}

// ---- The private room, between two apps in this process ----

// A port nobody listened on a moment ago.
std::uint16_t FreePort() {
    return test::ReservePort();
}

// Frames both apps until `done`, or a few seconds pass.
template <class Condition>
bool Together(Game& a, Game& b, Condition done) {
    return Eventually([&] {
        a.Frames(1);
        b.Frames(1);
        return done();
    });
}

std::string HostInformation(const PartyApp& app) {
    return "Hostadres: " + PrivateRoom::LocalAddress() + "\nKamercode: " + app.Room().Code();
}

// The join of a tap dials in the frame of the tap, after that frame's poll:
// the new connection's first poll, which finds the dial failed, is the next
// frame's.
TEST_F(DialogTest, AJoinFromTheDialogIsFirstPolledInTheFrameAfterItsTap) {
    int dials = 0;
    RoomSettings settings = RoomSettings::OnPort(FreePort());
    settings.dial = [&dials](const net::IpAddress&, std::uint16_t) -> std::unique_ptr<net::Link> {
        ++dials;
        return nullptr;
    };
    Game game(Game::NotBooted{}, *store, Screen);
    game.app = &PartyApp::Boot(game.scene, game.device, *store, settings);
    PartyApp& app = *game.app;
    ASSERT_NO_FATAL_FAILURE(OpenRoomFromHome(game));
    ASSERT_NO_FATAL_FAILURE(JoinThroughDialog(game, "127.0.0.1", "123456"));
    EXPECT_EQ(dials, 1);
    EXPECT_EQ(app.Room().Outcome(), RoomOutcome::Connecting) << "not polled in the frame of its tap";
    game.Frames(1);
    EXPECT_EQ(app.Room().Outcome(), RoomOutcome::NoConnection);
    EXPECT_EQ(dials, 1) << "carried out once";
    EXPECT_EQ(Title(app), RoomTitle) << "the dialog stays open";
}

TEST_F(DialogTest, ARoomOpensFromTheDialogAndAnotherAppJoinsAndLeavesIt) {
    const std::uint16_t port = FreePort();
    ASSERT_NE(port, 0);
    Game host(*store, Screen, port);
    PartyApp& a = *host.app;
    ASSERT_NO_FATAL_FAILURE(OpenRoomFromHome(host));
    ASSERT_TRUE(Press(host, "MAAK PRIV\u00c9KAMER"));
    ASSERT_TRUE(a.Room().IsHost());
    const std::string first = a.Room().Code();
    EXPECT_EQ(Title(a), RoomTitle) << "rebuilt, still the room dialog";
    EXPECT_EQ(DialogRoots(a).size(), 1u);
    EXPECT_EQ(TextAt(a, {35, -250}), HostInformation(a));
    EXPECT_EQ(TextAt(a, {35, -410}), "Priv\u00e9kamer op wifi \u00b7 code " + first);

    // Twice: a fresh room on the same port, under a fresh code, with the old one closed.
    RawPeer early = RawPeer::Connect(port);
    ASSERT_TRUE(early.IsConnected());
    host.Frames(2);
    ASSERT_TRUE(Press(host, "MAAK PRIV\u00c9KAMER"));
    ASSERT_TRUE(a.Room().IsHost());
    const std::string code = a.Room().Code();
    EXPECT_EQ(TextAt(a, {35, -250}), HostInformation(a));
    EXPECT_TRUE(early.ClosedByOtherSide()) << "the first room is gone";

    Game guest(*store, Screen, port);
    PartyApp& b = *guest.app;
    ASSERT_NO_FATAL_FAILURE(OpenRoomFromHome(guest));
    EXPECT_EQ(TextAt(b, {35, -250}), NoRoomInformation);
    ASSERT_NO_FATAL_FAILURE(JoinThroughDialog(guest, "  127.0.0.1 ", code));
    EXPECT_EQ(Fields(b)[0]->Value(), "  127.0.0.1 ") << "the field keeps what was typed";
    // The status line follows the room while the dialog stands (the host
    // has not answered yet: it runs no frames here).
    guest.Frames(4);
    EXPECT_EQ(TextAt(b, {35, -410}), "Verbinden met priv\u00e9kamer\u2026");
    EXPECT_EQ(Title(b), RoomTitle);

    ASSERT_TRUE(Together(host, guest, [&] { return b.Room().IsClient(); })) << RoomStatus(b.Room());
    guest.Frames(1);
    EXPECT_EQ(Title(b), "") << "the host's round, new to this device, closes its dialog";
    EXPECT_EQ(RoomStatus(b.Room()), "Verbonden met familiekamer");
    ASSERT_TRUE(Press(guest, "MENU"));
    ASSERT_TRUE(Press(guest, "FAMILY PARTY"));
    EXPECT_EQ(TextAt(b, {35, -250}), NoRoomInformation) << "a member has no room to show";
    EXPECT_EQ(TextAt(b, {35, -410}), "Verbonden met familiekamer");
    const int seat = b.Room().LocalId();
    ASSERT_TRUE(
        Together(host, guest, [&] { return !a.State().players[static_cast<std::size_t>(seat)].bot; }));
    EXPECT_EQ(a.Room().Humans(), 2);

    ASSERT_TRUE(Press(guest, "VERLAAT KAMER / SOLO"));
    EXPECT_FALSE(b.Room().IsClient());
    EXPECT_EQ(RoomStatus(b.Room()), SoloStatus);
    EXPECT_EQ(Title(b), "");
    EXPECT_EQ(b.State().game, 0);
    EXPECT_EQ(&b.State(), &b.Simulation().State());
    EXPECT_TRUE(Together(host, guest, [&] { return a.State().players[static_cast<std::size_t>(seat)].bot; }))
        << "the seat went back to its bot";
    EXPECT_TRUE(a.Room().IsHost()) << "the host's room goes on";

    // The host leaves too: solo, the plaza, no dialog.
    ASSERT_TRUE(Press(host, "VERLAAT KAMER / SOLO"));
    EXPECT_FALSE(a.Room().IsHost());
    EXPECT_EQ(RoomStatus(a.Room()), SoloStatus);
    EXPECT_EQ(Title(a), "");
    EXPECT_EQ(a.State().game, 0);
}

// What the status line says after a "DOE MEE" that fails, against a real host
// app. (A join with blanks around the address is the test above.)
TEST_F(DialogTest, AFailedJoinSaysWhyAndTheDialogStays) {
    const std::uint16_t port = FreePort();
    ASSERT_NE(port, 0);
    Game host(*store, Screen, port);
    ASSERT_NO_FATAL_FAILURE(OpenRoomFromHome(host));
    ASSERT_TRUE(Press(host, "MAAK PRIV\u00c9KAMER"));
    const std::string code = host.app->Room().Code();
    const std::string wrong = std::to_string((std::stoi(code) - 100000 + 1) % 900000 + 100000);
    const std::string digits = code == "123456" ? "654321" : "123456";

    struct Case {
        const char* name;
        std::string address;
        std::string typedCode;
        std::string fieldHolds; // what the code field took of the typing
        std::string status;
    };
    const Case cases[] = {
        {"a wrong code", "127.0.0.1", wrong, wrong, "Code klopt niet."},
        {"not an address", "mijn host", code, code, "Gebruik het lokale IPv4-adres van de host."},
        {"five digits", " 127.0.0.1", "12345", "12345", "Vul de code van 6 cijfers in."},
        {"letters and a seventh digit are refused", "127.0.0.1",
         digits.substr(0, 3) + "ab" + digits.substr(3) + "7", digits, "Code klopt niet."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Game guest(*store, Screen, port);
        PartyApp& b = *guest.app;
        ASSERT_NO_FATAL_FAILURE(OpenRoomFromHome(guest));
        ASSERT_NO_FATAL_FAILURE(JoinThroughDialog(guest, c.address, c.typedCode));
        EXPECT_EQ(Fields(b)[1]->Value(), c.fieldHolds);
        EXPECT_TRUE(Together(host, guest, [&] {
            return TextAt(b, {35, -410}) == c.status;
        })) << TextAt(b, {35, -410});
        EXPECT_FALSE(b.Room().IsClient());
        EXPECT_EQ(Title(b), RoomTitle) << "the dialog stays open";
    }
    EXPECT_EQ(host.app->Room().Humans(), 1) << "nobody got in";
}

TEST_F(DialogTest, HostingOnATakenPortShowsTheFailureAndNoCode) {
    auto taken = net::TcpListener::Open(0, 1);
    ASSERT_TRUE(taken);
    Game game(*store, Screen, taken->Port());
    PartyApp& app = *game.app;
    ASSERT_NO_FATAL_FAILURE(OpenRoomFromHome(game));
    ASSERT_TRUE(Press(game, "MAAK PRIV\u00c9KAMER"));
    EXPECT_FALSE(app.Room().IsHost());
    EXPECT_EQ(Title(app), RoomTitle);
    EXPECT_EQ(TextAt(app, {35, -250}), NoRoomInformation);
    EXPECT_EQ(TextAt(app, {35, -410}), "Kamer kon niet openen. Poort is in gebruik.");
}

// ---- As a member of a room whose host the test plays on a real socket ----

class TestHost {
public:
    TestHost() : listener(net::TcpListener::Open(0, 4, Loopback)) {}
    std::uint16_t Port() const { return listener ? listener->Port() : 0; }

    // Takes the app's connection and its join, and seats it.
    bool Admit(Game& game, int seat, const PartyState& state) {
        if (!listener) return false;
        if (!Eventually([&] {
                game.Frames(1);
                return listener->HasPending();
            }))
            return false;
        peer = RawPeer(listener->Accept());
        std::optional<WireMessage> join;
        if (!Eventually([&] {
                game.Frames(1); // the app finishes its connect in a frame's poll
                join = peer.Next("join", 0.01);
                return join.has_value();
            }))
            return false;
        WireMessage welcome = Message("welcome");
        welcome.id = seat;
        welcome.state = state;
        return peer.Send(welcome) && Eventually([&] {
                   game.Frames(1);
                   return game.app->Room().IsClient();
               });
    }
    // A snapshot, and frames until the app shows it.
    bool Show(Game& game, const PartyState& state) {
        WireMessage m = Message("state");
        m.state = state;
        return peer.Send(m) && Eventually([&] {
                   game.Frames(1);
                   return game.app->State() == state;
               });
    }

    RawPeer peer;

private:
    std::optional<net::TcpListener> listener;
};

// A party as a host would send it: seat `me` played from the device under test.
PartyState Party(int me) {
    PartySimulation simulation;
    PartyState state = simulation.State();
    state.players[static_cast<std::size_t>(me)].bot = false;
    return state;
}

// A member joins the test's host from the room dialog, then closes it.
struct Member {
    explicit Member(ResourceStore& store, int seat = 3) : seat(seat), game(store, Screen, host.Port()) {
        OpenRoomFromHome(game);
        JoinThroughDialog(game, "127.0.0.1", "123456");
        EXPECT_TRUE(host.Admit(game, seat, Party(seat)));
        Press(game, "X");
    }

    int seat;
    TestHost host;
    Game game;
};

TEST_F(DialogTest, AMemberSeesTheResultsRankedWithTheirTitlesAndOnlyTheWayToThePlaza) {
    struct Case {
        const char* name;
        PartyGame game;
        int teamScore;
        const char* title;
        const char* description;
    };
    const Case cases[] = {
        {"all stars found", PartyGame::Treasure, 24, "SAMEN GEDAAN!",
         "Jullie vonden samen 24 van de 24 schatten."},
        {"one star missing", PartyGame::Treasure, 23, "GOED SAMENGEWERKT!",
         "Jullie vonden samen 23 van de 24 schatten."},
        {"the race", PartyGame::Obstacle, 0, "GOED GESPEELD!",
         "Elke ronde is een nieuw avontuur. Hier is jullie uitslag."},
        {"the colour game", PartyGame::Color, 0, "GOED GESPEELD!",
         "Elke ronde is een nieuw avontuur. Hier is jullie uitslag."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Member member(*store);
        ASSERT_FALSE(testing::Test::HasFatalFailure());
        PartyApp& app = *member.game.app;
        ASSERT_EQ(Title(app), "");

        PartyState over = Party(member.seat);
        over.game = static_cast<int>(c.game);
        over.round = 2;
        over.teamScore = c.teamScore;
        over.results = true;
        // Seat 0 is the host's own player; equal scores keep their seat order.
        const int scores[8] = {3, 5, 5, 0, 0, 7, 0, 4};
        for (std::size_t i = 0; i < 8; ++i)
            over.players[i].score = scores[i];
        over.players[2].finished = true;
        ASSERT_TRUE(member.host.Show(member.game, over));
        member.game.Frames(1);

        EXPECT_EQ(Title(app), c.title);
        EXPECT_EQ(TextAt(app, {35, -85}), c.description);
        EXPECT_EQ(Card(app)->Rect().Size(), glm::vec2(860, 530));
        EXPECT_EQ(TextAt(app, {55, -155}), "Bot 6     7\n"
                                           "Bot 2     5\n"
                                           "Bot 3     5   FINISH\n"
                                           "Bot 8     4\n"
                                           "Speler 1     3\n"
                                           "Jij     0\n"
                                           "Bot 5     0\n"
                                           "Bot 7     0\n");
        EXPECT_EQ(app.State().players[5].score, 7) << "the shown state itself is not reordered";
        EXPECT_EQ(Card(app)->FindDescendant("NOG EEN RONDE"), nullptr)
            << "only the host picks the next round";
        RectNode* plaza = Card(app)->FindDescendant("NAAR DE PLAZA");
        ASSERT_NE(plaza, nullptr);
        EXPECT_EQ(FromTopLeft(*plaza, *Card(app)), glm::vec2(440, -440));
        EXPECT_EQ(plaza->Rect().Size(), glm::vec2(385, 62));

        // Closed while the party still shows results, it comes back at the next frame.
        ASSERT_TRUE(Press(member.game, "X"));
        EXPECT_EQ(Title(app), c.title);

        ASSERT_TRUE(Press(member.game, "NAAR DE PLAZA"));
        EXPECT_FALSE(app.Room().IsClient()) << "a member leaves the room for its own plaza";
        EXPECT_EQ(RoomStatus(app.Room()), SoloStatus);
        EXPECT_EQ(&app.State(), &app.Simulation().State());
        EXPECT_EQ(app.State().game, 0);
        member.game.Frames(2);
        EXPECT_EQ(Title(app), "");
        EXPECT_TRUE(member.host.peer.ClosedByOtherSide()) << "the host sees the member go";
    }
}

TEST_F(DialogTest, AMemberWaitsForTheHostsChoiceAndANewRoundClosesItsResults) {
    Member member(*store);
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    PartyApp& app = *member.game.app;

    // The games dialog only explains who chooses; "SPELEN" leads there too.
    for (std::vector<const char*> route : {std::vector<const char*>{"MENU", "MINIGAMES"}, {"SPELEN"}}) {
        for (const char* title : route)
            ASSERT_TRUE(Press(member.game, title));
        EXPECT_EQ(Texts(*Card(app)),
                  (std::vector<std::string>{
                      "Samen kiezen", "De host kiest de volgende minigame voor jullie familiekamer.", "X"}));
        EXPECT_EQ(Card(app)->Rect().Size(), glm::vec2(860, 320));
        ASSERT_TRUE(Press(member.game, "X"));
    }

    // The room dialog: no host information on a member, its status.
    ASSERT_TRUE(Press(member.game, "MENU"));
    ASSERT_TRUE(Press(member.game, "FAMILY PARTY"));
    EXPECT_EQ(TextAt(app, {35, -250}), NoRoomInformation);
    EXPECT_EQ(TextAt(app, {35, -410}), "Verbonden met familiekamer");
    ASSERT_TRUE(Press(member.game, "X"));

    PartyState over = Party(member.seat);
    over.game = static_cast<int>(PartyGame::Color);
    over.round = 2;
    over.results = true;
    ASSERT_TRUE(member.host.Show(member.game, over));
    member.game.Frames(1);
    ASSERT_EQ(Title(app), "GOED GESPEELD!");

    PartyState next = Party(member.seat);
    next.game = static_cast<int>(PartyGame::Color);
    next.round = 3;
    ASSERT_TRUE(member.host.Show(member.game, next));
    member.game.Frames(1);
    EXPECT_EQ(Title(app), "") << "the host's new round closes the results";
    EXPECT_TRUE(Hud(app).Visible());
    EXPECT_TRUE(app.Room().IsClient());

    // "TERUG NAAR PLAZA" on a member leaves the room first.
    ASSERT_TRUE(Press(member.game, "MENU"));
    ASSERT_TRUE(Press(member.game, "TERUG NAAR PLAZA"));
    EXPECT_FALSE(app.Room().IsClient());
    EXPECT_EQ(app.State().game, 0);
    EXPECT_EQ(Title(app), "");
    EXPECT_TRUE(member.host.peer.ClosedByOtherSide());
}

// ---- Results on this device's own party ----

// Steps the party straight to its end (the frame would take minutes of frames).
void PlayToTheEnd(PartyApp& app) {
    for (int step = 0; step < 200 * 30 && !app.State().results; ++step)
        app.Simulation().Step(PartySimulation::Tick);
}

TEST_F(DialogTest, ResultsOfAnOwnGameOfferAnotherRoundOrThePlaza) {
    Game game(*store);
    PartyApp& app = *game.app;
    ASSERT_TRUE(Press(game, "MINIGAMES"));
    ASSERT_TRUE(Press(game, "SPEEL TREASURE"));
    ASSERT_EQ(app.State().game, 3);
    PlayToTheEnd(app);
    ASSERT_TRUE(app.State().results);
    game.Frames(1);

    const PartyState& s = app.State();
    EXPECT_EQ(Title(app), s.teamScore == 24 ? "SAMEN GEDAAN!" : "GOED SAMENGEWERKT!");
    EXPECT_EQ(TextAt(app, {35, -85}),
              "Jullie vonden samen " + std::to_string(s.teamScore) + " van de 24 schatten.");
    std::vector<std::string> ranking = Lines(TextAt(app, {55, -155}));
    ASSERT_EQ(ranking.size(), 8u);
    int mine = 0;
    for (const std::string& line : ranking)
        mine += line == "Jij     " + std::to_string(s.players[0].score);
    EXPECT_EQ(mine, 1) << TextAt(app, {55, -155});
    RectNode* again = Card(app)->FindDescendant("NOG EEN RONDE");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(FromTopLeft(*again, *Card(app)), glm::vec2(35, -440));
    EXPECT_EQ(again->Rect().Size(), glm::vec2(380, 62));
    EXPECT_EQ(again->GetImage()->color, WorldView::Palette[2]);

    ASSERT_TRUE(Press(game, "NOG EEN RONDE"));
    EXPECT_EQ(app.State().game, 3) << "the same game";
    EXPECT_EQ(app.State().round, 3) << "as a new round";
    EXPECT_FALSE(app.State().results);
    EXPECT_EQ(Title(app), "");

    PlayToTheEnd(app);
    game.Frames(1);
    ASSERT_NE(Title(app), "");
    ASSERT_TRUE(Press(game, "NAAR DE PLAZA"));
    EXPECT_EQ(app.State().game, 0);
    EXPECT_EQ(app.State().round, 4);
    game.Frames(2);
    EXPECT_EQ(Title(app), "");
    EXPECT_TRUE(Hud(app).Visible());
}

} // namespace
} // namespace zindle
