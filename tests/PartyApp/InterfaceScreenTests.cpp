// The game's interface from the real binary on a private Xvfb, driven the way
// a player drives it: real X pointer clicks on the buttons where the layout
// puts them on this screen, real key presses, real typing. --trace says what
// the pictures cannot: the game, the seat, the welcome framing, reduced
// motion, a game over and the room's code. Every picture is kept in the shots
// folder under a name that says what it shows, so a person can look at them.
//
// Rooms use a port that was free a moment before, never the real one, so a
// game hosting on this machine does not disturb the suite.

#include "platform/net/Tcp.h"
#include "platform/text/QrCode.h"
#include "tests/support/GameInput.h"
#include "tests/support/OwnNetwork.h"
#include "tests/support/Ports.h"
#include "tests/support/QrRead.h"
#include "tests/support/ScreenLayout.h"
#include "tests/support/WebClientFolder.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <sstream>

namespace {

using namespace zindle::screen;

// ---- What the binary says ----

// A port nobody listened on a moment ago.
std::uint16_t FreePort() {
    return zindle::test::ReservePort();
}

// ---- Where things are on the screen ----

// The canvas of a window of this size: 1280 × 720 units scaled by the root of
// the two ratios, the safe area the whole window.
struct Screen {
    int width = 0, height = 0;
    float scale = 1;

    Screen(int width, int height)
        : width(width), height(height),
          scale(static_cast<float>(std::sqrt(width / 1280.0 * (height / 720.0)))) {}

    Box Canvas() const { return {0, 0, width / scale, height / scale}; }
    Box HomeCard() const { return Place(Canvas(), {0, 0.5f}, {36, 0}, {408, 610}); }
    Box Dialog(float height) const { return Place(Canvas(), {0.5f, 0.5f}, {0, 0}, {860, height}); }
    Box Close(float dialogHeight) const { return Place(Dialog(dialogHeight), {1, 1}, {-16, -16}, {50, 50}); }
    Box TitleCard() const { return Place(Canvas(), {0, 1}, {24, -22}, {332, 78}); }
    Box Subtitle() const { return On(TitleCard(), {18, -47}, {300, 24}); }
    Box MenuButton() const { return Place(Canvas(), {1, 1}, {-18, -18}, {124, 58}); }
    Box Spelen() const { return Place(Canvas(), {1, 0}, {-34, 158}, {162, 62}); }
    Box Spring() const { return Place(Canvas(), {1, 0}, {-34, 42}, {162, 102}); }
    // Centred on (112, 108) from the bottom-left corner.
    Box StickPad() const { return {112 - 75, 108 - 75, 150, 150}; }
    Box PromptBar() const { return Place(Canvas(), {0.5f, 0}, {0, 38}, {610, 50}); }

    // Pixels of the picture (y down), inclusive, inset so antialiased rims stay out.
    struct Pixels {
        int x0, y0, x1, y1;
    };
    Pixels Of(const Box& b, float insetUnits = 0) const {
        auto px = [&](float u) { return static_cast<int>(std::lround(u * scale)); };
        Pixels p{px(b.x + insetUnits), height - px(b.y + b.h - insetUnits), px(b.x + b.w - insetUnits) - 1,
                 height - px(b.y + insetUnits) - 1};
        p.x0 = std::clamp(p.x0, 0, width - 1), p.x1 = std::clamp(p.x1, 0, width - 1);
        p.y0 = std::clamp(p.y0, 0, height - 1), p.y1 = std::clamp(p.y1, 0, height - 1);
        return p;
    }
    // The window-relative pixel a click on the middle of b goes to.
    std::pair<int, int> Middle(const Box& b) const {
        return {static_cast<int>(std::lround((b.x + b.w / 2) * scale)),
                height - static_cast<int>(std::lround((b.y + b.h / 2) * scale))};
    }
};

// The dialogs' heights.

Box GameCard(const Screen& s, int game) {
    return On(s.Dialog(GamesHeight), {30 + 270.0f * static_cast<float>(game - 1), -154}, {260, 365});
}

// ---- What the pictures hold ----

Rgb Hex(unsigned value) {
    return {double(value >> 16 & 0xFF), double(value >> 8 & 0xFF), double(value & 0xFF)};
}
const Rgb Turquoise = Hex(0x36BFC2), Coral = Hex(0xF78176), Yellow = Hex(0xFFD05D), Lilac = Hex(0xA894DD),
          Pale = Hex(0xFFF8EB), White = Hex(0xFFFFFF);

// A picture that is missing (already a failure where it was taken) or of
// another size holds nothing.
bool Fits(const Picture& p, const Screen& s) {
    return p.Valid() && p.width == s.width && p.height == s.height;
}

// Share of a box's pixels within a small distance of one interface colour.
double ShareOf(const Picture& p, const Screen& s, const Box& b, const Rgb& colour, float insetUnits = 4) {
    if (!Fits(p, s)) return 0;
    auto px = s.Of(b, insetUnits);
    int n = p.Count(px.x0, px.y0, px.x1, px.y1, [&](const Rgb& c) { return c.DistanceTo(colour) < 14; });
    return double(n) / ((px.x1 - px.x0 + 1) * (px.y1 - px.y0 + 1));
}
// Share of a box's pixels that differ by more than `by` between two pictures.
double Changed(const Picture& a, const Picture& b, const Screen& s, const Box& box, double by = 30) {
    if (!Fits(a, s) || !Fits(b, s)) return 0;
    auto px = s.Of(box);
    int n = 0;
    for (int y = px.y0; y <= px.y1; ++y)
        for (int x = px.x0; x <= px.x1; ++x)
            n += a.At(x, y).DistanceTo(b.At(x, y)) > by;
    return double(n) / ((px.x1 - px.x0 + 1) * (px.y1 - px.y0 + 1));
}

// The heads-up layer: its lilac "MENU" button and its pale title card.
bool HudShown(const Picture& p, const Screen& s) {
    return ShareOf(p, s, s.MenuButton(), Lilac) > 0.4 && ShareOf(p, s, s.TitleCard(), Pale) > 0.6;
}
// A dialog card of this height in the middle, its red "X" in the corner, and
// the heads-up layer gone. Measured on the card's empty bottom strip.
bool DialogShown(const Picture& p, const Screen& s, float height) {
    Box card = s.Dialog(height);
    Box bottom = Place(card, {0, 0}, {30, 6}, {card.w - 60, 12});
    return ShareOf(p, s, bottom, Pale, 0) > 0.9 && ShareOf(p, s, s.Close(height), Coral) > 0.4 &&
           ShareOf(p, s, s.MenuButton(), Lilac) < 0.1;
}

// ---- Real X input and the window's pictures ----

class Window {
public:
    Window(const Zindle& game, const std::string& display, const fs::path& folder, std::string sizeName)
        : folder(folder), sizeName(std::move(sizeName)), input(game, display, folder) {}

    // Waits for the game's window, fits it to the X screen (what a window
    // manager does when the window is maximised), gives it the keyboard, and
    // reads back its geometry, which the clicks then use.
    bool Open(int screenWidth, int screenHeight) {
        if (!input.Up() || !input.Place(0, 0, screenWidth, screenHeight)) return false;
        GameInput::Geometry g = input.Where();
        screen = Screen(g.width, g.height);
        return input.Focus();
    }
    const Screen& Geometry() const { return screen; }

    // A tap: the pointer to the middle of the box, pressed and lifted there.
    bool Tap(const Box& b) {
        auto [x, y] = screen.Middle(b);
        return input.Tap(x, y);
    }
    // A finger on the stick: pressed at the pad's centre, dragged by (dx, dy)
    // canvas units (y up), held there until the trace satisfies `held`, lifted.
    bool Drag(const Box& from, float dx, float dy, const std::function<bool(const Trace&)>& held) {
        auto [x, y] = screen.Middle(from);
        int tx = x + static_cast<int>(std::lround(dx * screen.scale));
        int ty = y - static_cast<int>(std::lround(dy * screen.scale));
        if (!input.MoveTo(x, y) || !input.Press()) return false;
        bool there = input.MoveTo((x + tx) / 2, (y + ty) / 2) && input.MoveTo(tx, ty) && input.Await(held);
        return input.Release() && there;
    }
    bool Key(const std::string& key) { return input.Key(key); }
    bool KeyDown(const std::string& key) { return input.KeyDown(key); }
    bool KeyUp(const std::string& key) { return input.KeyUp(key); }
    bool Type(const std::string& text) { return input.Type(text); }
    std::optional<Trace> Await(const std::function<bool(const Trace&)>& ready) { return input.Await(ready); }
    bool Shows(const std::string& dialog) {
        return input.Await([&](const Trace& t) { return t.dialog == dialog; }).has_value();
    }

    // F12, then the picture the game wrote into its folder, kept as
    // "<width>x<height>-<what>.png". The picture must have the window's size.
    Picture Shot(const std::string& what) {
        for (const auto& entry : fs::directory_iterator(folder))
            if (IsFresh(entry.path())) fs::remove(entry.path());
        if (!Key("F12")) return {};
        auto deadline = Clock::now() + std::chrono::seconds(20);
        while (Clock::now() < deadline) {
            for (const auto& entry : fs::directory_iterator(folder)) {
                if (!IsFresh(entry.path())) continue;
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
                Picture p = Picture::Load(entry.path());
                if (!p.Valid()) break;
                fs::rename(entry.path(), folder / (sizeName + "-" + what + ".png"));
                if (p.width != screen.width || p.height != screen.height) return {};
                return p;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return {};
    }

    // Holds the arrow keys that lead seat 0 towards (x, z) until it is within
    // `within` of it, steering by the trace; false if it never got there.
    bool WalkTo(const Zindle& game, float x, float z, float within, double seconds = 30) {
        std::set<std::string> held;
        auto press = [&](const std::set<std::string>& want) {
            for (const std::string& k : held)
                if (!want.count(k)) KeyUp(k);
            for (const std::string& k : want)
                if (!held.count(k)) KeyDown(k);
            held = want;
        };
        bool there = false;
        auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        while (!there && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            auto t = game.Last();
            if (!t) continue;
            float dx = x - t->px, dz = z - t->pz;
            there = std::hypot(dx, dz) < within;
            std::set<std::string> want;
            if (!there) {
                // A dead band wider than one trace's walk, so an axis that is
                // nearly right is left alone instead of flickering.
                if (dx < -0.7f) want.insert("Left");
                if (dx > 0.7f) want.insert("Right");
                if (dz > 0.7f) want.insert("Up");
                if (dz < -0.7f) want.insert("Down");
                if (want.empty())
                    want.insert(std::abs(dx) > std::abs(dz) ? (dx < 0 ? "Left" : "Right")
                                                            : (dz < 0 ? "Down" : "Up"));
            }
            press(want);
        }
        press({});
        return there;
    }

private:
    static bool IsFresh(const fs::path& path) {
        return path.extension() == ".png" && path.filename().string().rfind("zindle-", 0) == 0;
    }

    fs::path folder;
    std::string sizeName;
    GameInput input;
    Screen screen{1280, 720};
};

// ---- The suite ----

struct Size {
    const char* name;
    int width, height;
};
const Size Small{"1280x720", 1280, 720};
const Size Wide{"2400x1080", 2400, 1080};

// A game window with --trace on a screen of its own, fitted to that screen and
// focused, the home screen up.
class InterfaceScreen : public ShotsTest {
protected:
    void Open(const Size& size, const std::vector<std::string>& extra = {}) {
        port = FreePort();
        ASSERT_NE(port, 0);
        display.emplace(std::to_string(size.width) + "x" + std::to_string(size.height) + "x24");
        ASSERT_FALSE(display->Name().empty()) << "Xvfb did not start";
        std::vector<std::string> args = {"--trace", "--port", std::to_string(port)};
        args.insert(args.end(), extra.begin(), extra.end());
        game.emplace(args, folder, display->Name(), "game");
        ASSERT_TRUE(game->Started());
        window.emplace(*game, display->Name(), folder, size.name);
        ASSERT_TRUE(window->Open(size.width, size.height)) << game->Said();
        ASSERT_EQ(window->Geometry().width, size.width);
        ASSERT_EQ(window->Geometry().height, size.height);
        ASSERT_TRUE(Wait([](const Trace& t) { return t.home == 1; })) << "the home screen at start";
    }
    void TearDown() override {
        if (!game) return;
        game->Signal(SIGTERM);
        EXPECT_EQ(game->Wait(20), 0) << game->Said();
        EXPECT_EQ(game->Err().find("Missing original art"), std::string::npos) << game->Err();
    }

    std::optional<Trace> Wait(const std::function<bool(const Trace&)>& ready, double seconds = 20) {
        return game->WaitFor(ready, seconds);
    }
    Picture Shot(const std::string& what) {
        Picture p = window->Shot(what);
        EXPECT_TRUE(p.Valid()) << "no picture of " << what;
        return p;
    }
    const Screen& S() const { return window->Geometry(); }

    // The home screen's card and its three buttons, each in its colour.
    void ExpectHome(const Picture& p) {
        Box card = S().HomeCard();
        EXPECT_GT(ShareOf(p, S(), On(card, {28, -364}, {352, 68}), Yellow), 0.6) << "ONTDEK DE PLAZA";
        EXPECT_GT(ShareOf(p, S(), On(card, {28, -452}, {169, 60}), Turquoise), 0.6) << "MINIGAMES";
        EXPECT_GT(ShareOf(p, S(), On(card, {211, -452}, {169, 60}), Lilac), 0.6) << "SAMEN";
        EXPECT_LT(ShareOf(p, S(), S().MenuButton(), Lilac), 0.1) << "no heads-up layer under the home screen";
    }
    void ExpectNoHome(const Picture& p) {
        Box card = S().HomeCard();
        EXPECT_LT(ShareOf(p, S(), On(card, {28, -364}, {352, 68}), Yellow), 0.15)
            << "ONTDEK DE PLAZA is gone";
        EXPECT_LT(ShareOf(p, S(), On(card, {28, -452}, {169, 60}), Turquoise), 0.15) << "MINIGAMES is gone";
    }

    std::uint16_t port = 0;
    std::optional<VirtualDisplay> display;
    std::optional<Zindle> game;
    std::optional<Window> window;
};

// The walk from the home screen to the race: "ONTDEK DE PLAZA  >" closes the
// card and frees the player, the arrow keys walk seat 0 into the race portal's
// circle, and "SPELEN" there starts the race rather than the game choice.
TEST_F(InterfaceScreen, FromTheHomeCardTheArrowsWalkToTheRacePortalWhereSpelenStartsTheRace) {
    Open(Small);
    Picture home = Shot("home");
    ExpectHome(home);

    ASSERT_TRUE(window->Tap(On(S().HomeCard(), {28, -364}, {352, 68})));
    auto free = Wait([](const Trace& t) { return t.home == 0; });
    ASSERT_TRUE(free) << "ONTDEK DE PLAZA ends the welcome framing\n" << game->Said();
    Picture plaza = Shot("hud-plaza");
    ExpectNoHome(plaza);
    EXPECT_TRUE(HudShown(plaza, S()));
    EXPECT_EQ(free->game, 0);

    // From the start place, around nothing: the portal's circle is open ground.
    ASSERT_TRUE(window->WalkTo(*game, -16, 15, 1.5f)) << game->Said();
    auto stopped = game->Next();
    ASSERT_TRUE(stopped);
    EXPECT_LT(std::hypot(stopped->px + 16, stopped->pz - 17), 4.0f) << "inside the portal's circle";
    Picture portal = Shot("hud-plaza-at-race-portal");
    EXPECT_GT(Changed(plaza, portal, S(), On(S().PromptBar(), {20, -6}, {570, 38})), 0.02)
        << "the prompt names the portal's game";
    EXPECT_TRUE(HudShown(portal, S()));

    ASSERT_TRUE(window->Tap(S().Spelen()));
    auto race = Wait([](const Trace& t) { return t.game == 1; });
    ASSERT_TRUE(race) << "SPELEN at the portal starts the race\n" << game->Said();
    EXPECT_EQ(race->round, free->round + 1);
    Picture running = Shot("hud-race");
    EXPECT_TRUE(HudShown(running, S())) << "the race starts without a dialog";
}

// --home-view, a developer's look at the island: the welcome framing held
// without the card, through a menu opened and closed.
TEST_F(InterfaceScreen, TheHomeViewOptionHoldsTheWelcomeFramingWithoutTheCard) {
    Open(Small, {"--home-view"});
    Picture held = Shot("home-view");
    ExpectNoHome(held);
    ASSERT_TRUE(window->Key("Escape"));
    ASSERT_TRUE(window->Shows("menu")) << game->Said();
    EXPECT_TRUE(DialogShown(Shot("home-view-menu"), S(), MenuHeight));
    ASSERT_TRUE(window->Key("Escape"));
    ASSERT_TRUE(window->Shows("none")) << game->Said();
    EXPECT_FALSE(DialogShown(Shot("home-view-menu-closed"), S(), MenuHeight));
    auto after = game->Next();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->home, 1) << "the framing is held";
}

// The pointer as a finger on the heads-up layer of the wide screen: dragged
// right on the stick pad it walks seat 0 to the right, up it walks forward,
// and a tap on "SPRING" jumps.
TEST_F(InterfaceScreen, TheStickSteersWithThePointerAndSpringJumps) {
    Open(Wide);
    ASSERT_TRUE(window->Key("Escape"));
    ASSERT_TRUE(Wait([](const Trace& t) { return t.home == 0; }));
    auto start = game->Next();
    ASSERT_TRUE(start);

    // The speed between two trace lines while the finger is held, in the game's own time.
    std::optional<Trace> first;
    float speed = 0;
    auto measure = [&](float Trace::*along, float far) {
        return [&, along, far](const Trace& t) {
            if (!first && t.*along - (*start).*along > 0.3f) first = t;
            if (!first || t.*along - (*start).*along < far || t.phaseTime <= first->phaseTime) return false;
            speed = (t.*along - (*first).*along) / (t.phaseTime - first->phaseTime);
            return true;
        };
    };
    ASSERT_TRUE(window->Drag(S().StickPad(), 100, 0, measure(&Trace::px, 2.2f))) << game->Said();
    const float fullSpeed = speed;
    auto right = game->Next();
    ASSERT_TRUE(right);
    EXPECT_GT(right->px - start->px, 2.0f) << "full deflection to the right";
    EXPECT_LT(std::abs(right->pz - start->pz), 0.5f);
    auto released = game->Next(10, 3);
    ASSERT_TRUE(released);
    EXPECT_NEAR(released->px, right->px, 0.7f) << "lifting the finger stops the player";

    start = released;
    first.reset();
    ASSERT_TRUE(window->Drag(S().StickPad(), 0, 31, measure(&Trace::pz, 1.2f))) << game->Said();
    auto forward = game->Next();
    ASSERT_TRUE(forward);
    EXPECT_GT(forward->pz - released->pz, 1.0f) << "half deflection forward";
    EXPECT_LT(std::abs(forward->px - released->px), 0.5f);
    EXPECT_GT(speed, 0.3f * fullSpeed) << "at half speed";
    EXPECT_LT(speed, 0.7f * fullSpeed) << "at half speed";

    ASSERT_TRUE(window->Tap(S().Spring()));
    EXPECT_TRUE(Wait([](const Trace& t) { return t.py > 0.5f; }, 10)) << "SPRING jumps";
    EXPECT_TRUE(Wait([](const Trace& t) { return t.py == 0; }, 10)) << "and lands";
}

class EachSize : public InterfaceScreen, public testing::WithParamInterface<Size> {};

// Escape opens and closes the menu, as "MENU" and "X" do; while it is open
// the keys do not walk. "MINDER BEWEGING" turns reduced motion on and off,
// closing the menu each time, and with it the sea and the decor hold still.
TEST_P(EachSize, EscapeTogglesTheMenuAndMinderBewegingTogglesReducedMotion) {
    Open(GetParam());
    ASSERT_TRUE(window->Key("Escape"));
    ASSERT_TRUE(Wait([](const Trace& t) { return t.home == 0; })) << "Escape closes the home screen";
    Picture plaza = Shot("hud-plaza");
    EXPECT_TRUE(HudShown(plaza, S()));
    ExpectNoHome(plaza);

    ASSERT_TRUE(window->Key("Escape"));
    ASSERT_TRUE(window->Shows("menu")) << game->Said();
    Picture menu = Shot("menu");
    EXPECT_TRUE(DialogShown(menu, S(), MenuHeight));
    auto before = game->Next();
    ASSERT_TRUE(before);
    ASSERT_TRUE(window->KeyDown("Left"));
    ASSERT_TRUE(game->Next(30, 6)) << "held for a while";
    ASSERT_TRUE(window->KeyUp("Left"));
    auto after = game->Next();
    ASSERT_TRUE(after);
    EXPECT_NEAR(after->px, before->px, 0.05f) << "no walking while the menu is open";

    ASSERT_TRUE(window->Key("Escape"));
    ASSERT_TRUE(window->Shows("none")) << game->Said();
    Picture closed = Shot("hud-plaza-menu-closed");
    EXPECT_TRUE(HudShown(closed, S())) << "Escape closes the menu";
    EXPECT_FALSE(DialogShown(closed, S(), MenuHeight));

    ASSERT_TRUE(window->Tap(S().MenuButton()));
    ASSERT_TRUE(window->Shows("menu")) << "MENU opens it\n" << game->Said();
    EXPECT_TRUE(DialogShown(Shot("menu-from-button"), S(), MenuHeight)) << "MENU opens it";
    ASSERT_TRUE(window->Tap(S().Close(MenuHeight)));
    ASSERT_TRUE(window->Shows("none")) << "X closes it\n" << game->Said();
    EXPECT_TRUE(HudShown(Shot("hud-plaza-menu-x"), S())) << "X closes it";
    EXPECT_EQ(game->Last()->calm, 0);

    // The far side of the plaza from where the player stands: sea, clouds,
    // bunting and rooftops, below the heads-up cards and above where the bots
    // walk. With motion on the water and the decor move; with reduced motion
    // nothing there changes, and the camera holds still over the idle player.
    Box c = S().Canvas();
    Box far{0, c.h * 0.79f, c.w, c.h * 0.06f};
    auto farSideMoves = [&](const std::string& name) {
        Picture a = Shot(name + "-a");
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        Picture b = Shot(name + "-b");
        return a.Valid() && b.Valid() ? Changed(a, b, S(), far, 8) : -1.0;
    };
    double moving = farSideMoves("plaza-with-motion");

    const Box minder = On(S().Dialog(MenuHeight), {440, -255}, {385, 65});
    ASSERT_TRUE(window->Key("Escape"));
    ASSERT_TRUE(window->Shows("menu")) << game->Said();
    ASSERT_TRUE(window->Tap(minder));
    auto calm = Wait([](const Trace& t) { return t.calm == 1; });
    ASSERT_TRUE(calm) << "MINDER BEWEGING turns reduced motion on\n" << game->Said();
    ASSERT_TRUE(window->Shows("none")) << game->Said();
    double still = farSideMoves("plaza-reduced-motion");
    EXPECT_TRUE(HudShown(Shot("hud-plaza-reduced-motion"), S())) << "and closes the menu";
    EXPECT_GT(moving, 0.003) << "the sea and the decor move with motion on";
    EXPECT_GE(still, 0);
    EXPECT_LT(still, moving / 4) << "and hold still with reduced motion";

    ASSERT_TRUE(window->Key("Escape"));
    ASSERT_TRUE(window->Shows("menu")) << game->Said();
    ASSERT_TRUE(window->Tap(minder));
    ASSERT_TRUE(Wait([](const Trace& t) { return t.calm == 0; })) << "pressed again, motion is back";
    ASSERT_TRUE(window->Shows("none")) << game->Said();
    EXPECT_TRUE(HudShown(Shot("hud-plaza-motion-again"), S()));
}

// The game choice starts each game, from the home screen and from the menu in
// the middle of another game; the treasure hunt, which the bots finish in
// seconds, ends on the results screen, and "NAAR DE PLAZA" goes back.
TEST_P(EachSize, TheGameChoiceStartsEachGameAndTheResultsLeadBackToThePlaza) {
    Open(GetParam());
    ExpectHome(Shot("home"));
    ASSERT_TRUE(window->Tap(On(S().HomeCard(), {28, -452}, {169, 60})));
    ASSERT_TRUE(window->Shows("games")) << "MINIGAMES\n" << game->Said();
    Picture choice = Shot("games");
    EXPECT_TRUE(DialogShown(choice, S(), GamesHeight));
    const Rgb tiles[] = {Coral, Lilac, Yellow};
    for (int g = 1; g <= 3; ++g) {
        Box card = GameCard(S(), g);
        EXPECT_GT(ShareOf(choice, S(), On(card, {10, -10}, {240, 117}), tiles[g - 1]), 0.4) << "tile " << g;
        EXPECT_GT(ShareOf(choice, S(), On(card, {10, -137}, {240, 150}), White), 0.5) << "card " << g;
    }
    ASSERT_TRUE(Wait([](const Trace& t) { return t.home == 0; })) << "the choice ends the welcome framing";

    const char* names[] = {"", "race", "colour-floor", "treasure-hunt"};
    int round = game->Last()->round;
    for (int g = 1; g <= 3; ++g) {
        SCOPED_TRACE(names[g]);
        if (g > 1) {
            ASSERT_TRUE(window->Key("Escape"));
            ASSERT_TRUE(window->Shows("menu")) << game->Said();
            ASSERT_TRUE(window->Tap(On(S().Dialog(MenuHeight), {440, -170}, {385, 65}))) << "MINIGAMES";
            ASSERT_TRUE(window->Shows("games")) << game->Said();
        }
        ASSERT_TRUE(window->Tap(On(GameCard(S(), g), {14, -308}, {232, 45})));
        auto started = Wait([&](const Trace& t) { return t.game == g && t.round > round; });
        ASSERT_TRUE(started) << "SPEEL starts game " << g << "\n" << game->Said();
        round = started->round;
        // The hunt is over in seconds: its heads-up picture comes first.
        Picture hud = Shot(std::string("hud-") + names[g]);
        if (g != 3 || !game->Last()->results) {
            EXPECT_TRUE(HudShown(hud, S()));
        }
        EXPECT_EQ(started->results, 0);
    }

    auto over = Wait([](const Trace& t) { return t.game == 3 && t.results == 1; }, 60);
    ASSERT_TRUE(over) << "the bots find all 24 stars\n" << game->Said();
    ASSERT_TRUE(window->Shows("results")) << game->Said();
    Picture results = Shot("results");
    EXPECT_TRUE(DialogShown(results, S(), ResultsHeight));
    Box card = S().Dialog(ResultsHeight);
    EXPECT_GT(ShareOf(results, S(), On(card, {35, -440}, {380, 62}), Yellow), 0.5) << "NOG EEN RONDE";
    EXPECT_GT(ShareOf(results, S(), On(card, {440, -440}, {385, 62}), Turquoise), 0.5) << "NAAR DE PLAZA";

    ASSERT_TRUE(window->Tap(On(card, {440, -440}, {385, 62})));
    auto plaza = Wait([&](const Trace& t) { return t.game == 0 && t.results == 0; });
    ASSERT_TRUE(plaza) << "NAAR DE PLAZA\n" << game->Said();
    EXPECT_EQ(plaza->round, round + 1);
    ASSERT_TRUE(window->Shows("none")) << game->Said();
    Picture back = Shot("hud-plaza-after-results");
    EXPECT_TRUE(HudShown(back, S()));
    EXPECT_FALSE(DialogShown(back, S(), ResultsHeight));
}

// "MAAK PRIVÉKAMER" hosts on the window's port and the rebuilt dialog shows
// the address and code; a headless player joins with that code, takes seat 1,
// and the window's heads-up subtitle counts two players.
TEST_P(EachSize, MaakPrivekamerShowsTheCodeAndAHeadlessPlayerJoinsInSeatOne) {
    Open(GetParam());
    ASSERT_TRUE(window->Tap(On(S().HomeCard(), {211, -452}, {169, 60}))) << "SAMEN";
    ASSERT_TRUE(window->Shows("room")) << game->Said();
    Picture solo = Shot("room");
    EXPECT_TRUE(DialogShown(solo, S(), RoomHeight));
    Box card = S().Dialog(RoomHeight);
    EXPECT_GT(ShareOf(solo, S(), On(card, {445, -170}, {380, 58}), White), 0.6) << "the address field";
    EXPECT_GT(ShareOf(solo, S(), On(card, {445, -245}, {380, 58}), White), 0.6) << "the code field";
    EXPECT_EQ(game->Last()->code, "-");

    ASSERT_TRUE(window->Tap(On(card, {35, -170}, {370, 62})));
    auto hosted = Wait([](const Trace& t) { return t.code != "-" && t.humans == 1; });
    ASSERT_TRUE(hosted) << "MAAK PRIVÉKAMER opens a room\n" << game->Said();
    ASSERT_EQ(hosted->code.size(), 6u);
    ASSERT_TRUE(window->Shows("room")) << game->Said();
    Picture room = Shot("room-hosted");
    EXPECT_TRUE(DialogShown(room, S(), RoomHeight));
    EXPECT_GT(Changed(solo, room, S(), On(card, {35, -250}, {385, 80})), 0.02)
        << "the room information now shows the address and the code";

    ASSERT_TRUE(window->Tap(S().Close(RoomHeight)));
    ASSERT_TRUE(window->Shows("none")) << game->Said();
    Picture alone = Shot("hud-plaza-host-alone");
    EXPECT_TRUE(HudShown(alone, S()));

    Zindle guest({"--headless", "--join", "127.0.0.1", hosted->code, "--port", std::to_string(port)}, folder,
                 "", "guest");
    ASSERT_TRUE(guest.Shows("Verbonden met familiekamer\n")) << guest.Said();
    EXPECT_TRUE(guest.StatusShows("humans=2 game=0 round=" + std::to_string(hosted->round) + " localId=1 "))
        << guest.Said();
    ASSERT_TRUE(Wait([](const Trace& t) { return t.humans == 2; })) << "the window counts the guest";
    // The heads-up texts are rewritten ten times a second: three trace lines on, they say so.
    ASSERT_TRUE(game->Next(30, 3));
    Picture together = Shot("hud-plaza-host-with-guest");
    EXPECT_TRUE(HudShown(together, S()));
    EXPECT_GT(Changed(alone, together, S(), S().Subtitle()), 0.005) << "1 spelers becomes 2 spelers";
    EXPECT_LT(Changed(alone, together, S(), S().Subtitle()), 0.2) << "one digit changes, not the whole line";

    ASSERT_TRUE(window->Tap(S().MenuButton()));
    ASSERT_TRUE(window->Shows("menu")) << game->Said();
    ASSERT_TRUE(window->Tap(On(S().Dialog(MenuHeight), {35, -255}, {380, 65}))) << "FAMILY PARTY";
    ASSERT_TRUE(window->Shows("room")) << game->Said();
    EXPECT_TRUE(DialogShown(Shot("room-hosted-with-guest"), S(), RoomHeight));
    ASSERT_TRUE(window->Tap(On(card, {35, -480}, {790, 58}))) << "VERLAAT KAMER / SOLO";
    ASSERT_TRUE(Wait([](const Trace& t) { return t.code == "-" && t.humans == 1; })) << "back to solo";
    EXPECT_TRUE(guest.Shows("Verbinding verbroken. Je speelt weer solo.\n")) << guest.Said();
}

// The other way round: the window joins a headless host by typing the address
// and the code into the room dialog's fields, and takes seat 1. A blank
// before the address is dropped and a seventh digit is refused.
TEST_F(InterfaceScreen, TypingTheAddressAndCodeIntoTheRoomDialogJoinsAHost) {
    Open(Small);
    Zindle host({"--headless", "--host", "--port", std::to_string(port)}, folder, "", "host");
    std::string code = host.Code();
    ASSERT_EQ(code.size(), 6u) << host.Said();

    ASSERT_TRUE(window->Tap(On(S().HomeCard(), {211, -452}, {169, 60}))) << "SAMEN";
    ASSERT_TRUE(window->Shows("room")) << game->Said();
    Box card = S().Dialog(RoomHeight);
    ASSERT_TRUE(window->Tap(On(card, {445, -170}, {380, 58})));
    ASSERT_TRUE(window->Type(" 127.0.0.1"));
    ASSERT_TRUE(window->Tap(On(card, {445, -245}, {380, 58})));
    ASSERT_TRUE(window->Type(code + "9"));
    Picture typed = Shot("room-typed");
    EXPECT_TRUE(DialogShown(typed, S(), RoomHeight));
    int typedRound = game->Last()->round;
    ASSERT_TRUE(window->Tap(On(card, {445, -322}, {380, 62}))) << "DOE MEE";

    auto joined = Wait([](const Trace& t) { return t.localId == 1 && t.humans == 2; });
    ASSERT_TRUE(joined) << "the seventh digit was refused, the blank dropped\n" << game->Said();
    EXPECT_TRUE(host.StatusShows("humans=2 ")) << host.Said();
    // The host's round is new to this window, and a member's dialog closes
    // on a new round: the player lands in the host's plaza.
    EXPECT_NE(joined->round, typedRound);
    ASSERT_TRUE(window->Shows("none")) << game->Said();
    Picture member = Shot("hud-plaza-member");
    EXPECT_TRUE(HudShown(member, S()));
    EXPECT_FALSE(DialogShown(member, S(), RoomHeight));
}

INSTANTIATE_TEST_SUITE_P(Screens, EachSize, testing::Values(Small, Wide),
                         [](const testing::TestParamInfo<Size>& info) {
                             return std::string("At") + info.param.name;
                         });

} // namespace

// ---- The room's QR code ----

// A window started with --host in a network of its own, where it has the
// private address a phone on the Wi-Fi would reach (a test machine need not
// have one). Every port is free in there, so it keeps the room's own.
class RoomQrScreen : public ShotsTest {
protected:
    // False (with the reason in `why`) when no such network can be made here.
    bool Open(const Size& size) {
        display.emplace(std::to_string(size.width) + "x" + std::to_string(size.height) + "x24");
        EXPECT_FALSE(display->Name().empty()) << "Xvfb did not start";
        why = zindle::test::InOwnNetwork([&] {
            game.emplace(std::vector<std::string>{"--host", "--trace", "--web-client",
                                                  zindle::test::WebClientFolder().string()},
                         folder, display->Name(), std::string("game-") + size.name);
        });
        if (!why.empty()) return false;
        EXPECT_TRUE(game->Started());
        window.emplace(*game, display->Name(), folder, size.name);
        EXPECT_TRUE(window->Open(size.width, size.height)) << game->Said();
        return true;
    }
    void Close() {
        game->Signal(SIGTERM);
        EXPECT_EQ(game->Wait(20), 0) << game->Said();
        window.reset();
        game.reset();
        display.reset();
    }
    // The phone address the game printed on a line of its own before the
    // room's first status line, or "".
    std::string PrintedPhoneAddress() const {
        if (!game->Shows("\nPriv\u00e9kamer op wifi \u00b7 code ")) return "";
        const std::string out = game->Out();
        const std::size_t at = out.find("\nphone=");
        if (at == std::string::npos) return "";
        return out.substr(at + 7, out.find('\n', at + 7) - (at + 7));
    }

    std::string why;
    std::optional<VirtualDisplay> display;
    std::optional<Zindle> game;
    std::optional<Window> window;
};

// The room dialog stands at start-up, and its code, read off the screenshot
// by zbarimg, is exactly the phone address the game printed, which ends in
// the code its trace shows. The code's square holds only its white and its
// near-black (nearest sampling: no module blurs into grey at any scale), and
// at 1280 × 720 a module is a whole number of pixels, at least 4.
TEST_F(RoomQrScreen, AWindowStartedAsHostShowsTheRoomDialogWithACodeThatReadsAsItsPhoneAddress) {
    const Rgb QrDark = Hex(0x0F0F14);
    for (const Size& size : {Small, Wide}) {
        SCOPED_TRACE(size.name);
        if (!Open(size)) GTEST_SKIP() << why;
        auto shown = window->Await([](const Trace& t) { return t.dialog == "room" && t.code != "-"; });
        ASSERT_TRUE(shown) << "the room dialog at start-up\n" << game->Said();
        const std::string phone = PrintedPhoneAddress();
        ASSERT_FALSE(phone.empty()) << "no phone= line: this host serves no phones yet\n" << game->Said();
        EXPECT_EQ(phone.rfind(std::string("http://") + zindle::test::PhoneNetAddress + ":", 0), 0u) << phone;
        EXPECT_EQ(phone.substr(phone.size() - 8), "/#" + shown->code) << phone;

        Picture p = window->Shot("room-qr");
        ASSERT_TRUE(Fits(p, window->Geometry()));
        const auto read = zindle::test::ZbarRead(folder / (std::string(size.name) + "-room-qr.png"), folder);
        ASSERT_TRUE(read) << "zbarimg found no code in the dialog";
        EXPECT_EQ(*read, phone);

        // The dark modules' extent in the join column, above the caption.
        const Screen& s = window->Geometry();
        const Screen::Pixels column = s.Of(On(s.Dialog(RoomHeight), {445, -150}, {380, 224}));
        int x0 = p.width, y0 = p.height, x1 = -1, y1 = -1;
        for (int y = column.y0; y <= column.y1; ++y)
            for (int x = column.x0; x <= column.x1; ++x)
                if (p.At(x, y).DistanceTo(QrDark) < 20)
                    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        ASSERT_GE(x1, x0) << "no dark modules in the join column";
        const int modules = zindle::MakeQrCode(phone)->size;
        const int across = x1 - x0 + 1;
        EXPECT_EQ(across, y1 - y0 + 1) << "square";
        // The quiet zone around it, a pixel short for the rounding of a scaled module.
        const int quiet = across * zindle::QrCode::QuietZone / modules - 1;
        int between = 0;
        for (int y = y0 - quiet; y <= y1 + quiet; ++y)
            for (int x = x0 - quiet; x <= x1 + quiet; ++x)
                between += p.At(x, y).DistanceTo(QrDark) >= 20 && p.At(x, y).DistanceTo(White) >= 20;
        EXPECT_EQ(between, 0) << "pixels neither white nor dark in the code and its quiet zone";
        if (size.width == Small.width) {
            EXPECT_EQ(across % modules, 0) << across << " pixels for " << modules << " modules";
            EXPECT_GE(across / modules, 4);
        }
        Close();
    }
}
