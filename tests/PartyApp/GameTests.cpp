// The game's window from the real binary on a private Xvfb: each world from
// the game's own camera, the keyboard walking seat 0 through real X key
// presses, and a window in a private room with a headless peer. Rooms use a
// port that was free a moment before, never the real one, so a game hosting on
// this machine does not disturb the suite. --trace has the binary say what it
// shows (the state, the local seat, the camera, where the avatar stands on the
// screen) ten times a second; the pictures are checked at robust places.

#include "platform/net/Tcp.h"
#include "tests/support/GameInput.h"
#include "tests/support/Ports.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>

namespace {

using namespace zindle::screen;

// Real X input for the game's window.
class Keys : public GameInput {
public:
    using GameInput::GameInput;
    // The window up and with the keyboard.
    bool Ready() { return Up() && Focus(); }
    // F12, then the new picture the game wrote into its folder.
    Picture Screenshot() {
        std::size_t before = Count();
        if (!Key("F12")) return {};
        auto deadline = Clock::now() + std::chrono::seconds(20);
        while (Clock::now() < deadline) {
            auto shots = Shots();
            if (shots.size() > before) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                Picture p = Picture::Load(shots.back());
                if (p.Valid()) return p;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return {};
    }

private:
    std::vector<fs::path> Shots() const {
        std::vector<fs::path> shots;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().extension() == ".png" &&
                entry.path().filename().string().rfind("zindle-", 0) == 0)
                shots.push_back(entry.path());
        std::sort(shots.begin(), shots.end(), [](const fs::path& a, const fs::path& b) {
            return fs::last_write_time(a) < fs::last_write_time(b);
        });
        return shots;
    }
    std::size_t Count() const { return Shots().size(); }
};

// ---- What the pictures hold ----

struct Hsv {
    double h = 0, s = 0, v = 0; // degrees, 0..1, 0..255
};
Hsv ToHsv(const Rgb& c) {
    double hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b});
    Hsv out;
    out.v = hi;
    out.s = hi > 0 ? (hi - lo) / hi : 0;
    if (hi == lo) return out;
    double d = hi - lo;
    if (hi == c.r)
        out.h = 60 * std::fmod((c.g - c.b) / d + 6, 6);
    else if (hi == c.g)
        out.h = 60 * ((c.b - c.r) / d + 2);
    else
        out.h = 60 * ((c.r - c.g) / d + 4);
    return out;
}
bool HueNear(const Rgb& c, double hue, double within, double minSaturation) {
    Hsv x = ToHsv(c);
    double d = std::abs(x.h - hue);
    d = std::min(d, 360 - d);
    return x.s >= minSaturation && x.v > 60 && d <= within;
}

// The four floor colours: turquoise, coral, yellow, lilac (their hues, lit).
const std::array<std::function<bool(const Rgb&)>, 4> TileColour = {
    [](const Rgb& c) { return HueNear(c, 182, 8, 0.55); },
    [](const Rgb& c) { return HueNear(c, 5, 10, 0.4); },
    [](const Rgb& c) { return HueNear(c, 43, 7, 0.5); },
    [](const Rgb& c) { return HueNear(c, 255, 12, 0.25); },
};
bool Grass(const Rgb& c) {
    return HueNear(c, 120, 25, 0.25);
}
// Pavers, decks and sand: light, warm, pale.
bool Cream(const Rgb& c) {
    return c.r > 170 && c.r >= c.g && c.g >= c.b && ToHsv(c).s < 0.45 && ToHsv(c).s > 0.08;
}
bool Bluish(const Rgb& c) {
    return c.b > c.r + 25 && c.b > 150;
}
// The interface's pale cards ("FFF8EB" and the welcome card's "FFF9E8"), as drawn.
bool Card(const Rgb& c) {
    return c.r > 235 && c.g > 228 && c.b > 200 && c.b < 245 && c.r >= c.g && c.g >= c.b;
}
// The "SPRING" button's yellow ("FFD05D").
bool Yellow(const Rgb& c) {
    return HueNear(c, 43, 7, 0.5);
}

int CountIn(const Picture& p, int x0, int y0, int x1, int y1, const std::function<bool(const Rgb&)>& test) {
    return p.Count(x0, y0, x1, y1, test);
}
// Share of the rectangle's pixels that pass.
double Share(const Picture& p, int x0, int y0, int x1, int y1, const std::function<bool(const Rgb&)>& test) {
    return double(CountIn(p, x0, y0, x1, y1, test)) / ((x1 - x0 + 1) * (y1 - y0 + 1));
}

// Not blank: many distinct colours, light and dark.
void ExpectContent(const Picture& p) {
    std::vector<int> seen(4096);
    double darkest = 255, lightest = 0;
    for (int y = 0; y < p.height; y += 4)
        for (int x = 0; x < p.width; x += 4) {
            Rgb c = p.At(x, y);
            seen[(int(c.r) >> 4) << 8 | (int(c.g) >> 4) << 4 | (int(c.b) >> 4)] = 1;
            darkest = std::min(darkest, c.Luma());
            lightest = std::max(lightest, c.Luma());
        }
    EXPECT_GT(std::count(seen.begin(), seen.end(), 1), 150) << "too few colours for a world";
    EXPECT_GT(lightest - darkest, 120) << "no contrast";
}

class GameWindow : public ShotsTest {};

// ---- Each world from the game's own camera ----

struct World {
    const char* name;
    std::vector<std::string> args;
    std::function<void(const Picture&)> check;
};

class GameWorld : public GameWindow, public testing::WithParamInterface<World> {};

TEST_P(GameWorld, ShowsItsIslandFromTheGamesCamera) {
    const World& world = GetParam();
    VirtualDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    fs::path shot = folder / (std::string(world.name) + ".png");
    std::vector<std::string> args = {"--screenshot", shot.string(), "--after", "2.5", "--stats"};
    args.insert(args.end(), world.args.begin(), world.args.end());
    Zindle game(args, folder, display.Name(), "game");
    ASSERT_TRUE(game.Started());
    ASSERT_EQ(game.Wait(90), 0) << game.Err();
    EXPECT_EQ(game.Err().find("Missing original art"), std::string::npos) << game.Err();
    bool gles = std::find(world.args.begin(), world.args.end(), "--gles") != world.args.end();
    EXPECT_NE(game.Out().find(gles ? "OpenGL ES" : "Core Profile"), std::string::npos) << game.Out();
    Picture p = Picture::Load(shot);
    ASSERT_TRUE(p.Valid());
    ASSERT_EQ(p.width, 1280);
    ASSERT_EQ(p.height, 720);
    ExpectContent(p);
    // Sky or sea at the top edge: blue, whatever the camera's pitch.
    EXPECT_GT(Share(p, 0, 0, 1279, 30, Bluish), 0.6);
    world.check(p);
}

const World Worlds[] = {
    // The game opens on its welcome card, the island framed beside it.
    {"welcome",
     {},
     [](const Picture& p) {
         EXPECT_GT(Share(p, 50, 70, 430, 650, Card), 0.6) << "the welcome card on the left";
         EXPECT_GT(CountIn(p, 60, 120, 310, 200, TileColour[0]), 3000) << "the turquoise Zindle on it";
         EXPECT_GT(Share(p, 460, 600, 1279, 719, Cream), 0.5) << "the plaza's pavers beside it";
         EXPECT_LT(CountIn(p, 1090, 585, 1240, 670, Yellow), 500) << "no heads-up layer under the card";
     }},
    // The phone's OpenGL ES path.
    {"race",
     {"--start", "1", "--gles"},
     [](const Picture& p) {
         EXPECT_GT(Share(p, 560, 560, 1000, 680, Cream), 0.6) << "the first deck under the player";
         EXPECT_GT(Share(p, 0, 450, 350, 719, Bluish), 0.6) << "the sea beside the course";
     }},
    // No frame limit and no vsync: the same picture.
    {"treasure",
     {"--start", "3", "--uncapped"},
     [](const Picture& p) {
         EXPECT_GT(Share(p, 300, 300, 980, 650, Cream), 0.6) << "the sandy glade";
         EXPECT_GT(Share(p, 0, 150, 1279, 719, Grass), 0.05) << "grass and palms around it";
     }},
    {"home",
     {"--home-view"},
     [](const Picture& p) {
         // The three posed kids in front of the camera, each in its colours
         // where the plain plaza view shows pale pavers.
         const std::array<std::array<int, 4>, 3> kids = {
             {{505, 530, 545, 580}, {670, 545, 715, 600}, {825, 550, 870, 600}}};
         double all = 0;
         for (const auto& k : kids) {
             double share = Share(p, k[0], k[1], k[2], k[3], [](const Rgb& c) { return ToHsv(c).s > 0.45; });
             EXPECT_GT(share, 0.08) << "a posed kid at " << k[0] << " " << k[1];
             all += share;
         }
         EXPECT_GT(all, 0.6) << "a bot walking by fills one place, not all three";
         EXPECT_GT(CountIn(p, 0, 0, 1279, 180, [](const Rgb& c) { return c.Luma() > 235; }), 3000)
             << "clouds in the sky";
     }},
};

INSTANTIATE_TEST_SUITE_P(Worlds, GameWorld, testing::ValuesIn(Worlds),
                         [](const testing::TestParamInfo<World>& info) {
                             return std::string(info.param.name);
                         });

// The colour floor with all tiles up early in a phase, and with only the
// called colour left once the others have dropped (after 4.3 s of a phase).
TEST_F(GameWindow, TheColourFloorDropsEveryTileButTheCalledColour) {
    VirtualDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    Zindle game({"--start", "2", "--trace"}, folder, display.Name(), "game");
    ASSERT_TRUE(game.Started());
    Keys keys(game, display.Name(), folder);
    ASSERT_TRUE(keys.Ready()) << game.Said();

    // The floor region, inside the border of the arena in the picture.
    auto counts = [](const Picture& p) {
        std::array<int, 4> n{};
        for (int c = 0; c < 4; ++c)
            n[c] = CountIn(p, 330, 220, 990, 660, TileColour[c]);
        return n;
    };
    // F12 inside [from, to] s of a phase, as the traces before and after the picture tell.
    auto shotBetween = [&](float from, float to, Trace& at) -> Picture {
        for (int attempt = 0; attempt < 4; ++attempt) {
            if (!game.WaitFor(
                    [&](const Trace& t) {
                        return t.game == 2 && t.phaseTime >= from && t.phaseTime < to - 0.8f;
                    },
                    20))
                return {};
            Trace before = *game.Last();
            Picture p = keys.Screenshot();
            Trace after = *game.Last();
            if (p.Valid() && after.round == before.round && after.targetColor == before.targetColor &&
                after.phaseTime > before.phaseTime && after.phaseTime < to) {
                at = after;
                return p;
            }
        }
        return {};
    };

    Trace early, late;
    Picture up = shotBetween(0.3f, 3.8f, early);
    ASSERT_TRUE(up.Valid()) << game.Out() << game.Err();
    auto upCounts = counts(up);
    for (int c = 0; c < 4; ++c)
        EXPECT_GT(upCounts[c], 10000) << "colour " << c << " is on the floor while all tiles are up";

    Picture down = shotBetween(4.8f, 5.95f, late);
    ASSERT_TRUE(down.Valid()) << game.Out() << game.Err();
    auto downCounts = counts(down);
    ASSERT_GE(late.targetColor, 0);
    ASSERT_LT(late.targetColor, 4);
    EXPECT_GT(downCounts[late.targetColor], 10000) << "the called colour stays";
    for (int c = 0; c < 4; ++c)
        if (c != late.targetColor) {
            EXPECT_LT(downCounts[c], upCounts[c] / 5) << "colour " << c << " should have dropped";
        }
    EXPECT_GT(Share(down, 330, 220, 990, 660, Cream), Share(up, 330, 220, 990, 660, Cream) + 0.1)
        << "the sand shows where tiles dropped";
    game.Signal(SIGTERM);
    EXPECT_EQ(game.Wait(20), 0) << game.Err();
}

// Pixels of a region that differ clearly between two pictures.
double Changed(const Picture& a, const Picture& b, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            n += a.At(x, y).DistanceTo(b.At(x, y)) > 30;
    return double(n) / ((x1 - x0 + 1) * (y1 - y0 + 1));
}

// Keys pressed on the X server walk seat 0 and make it jump; the camera goes
// along, so the scenery moves on the screen while the player stays in the
// middle of it.
TEST_F(GameWindow, TheKeyboardWalksSeatZeroAndTheCameraFollows) {
    VirtualDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    Zindle game({"--trace"}, folder, display.Name(), "game");
    ASSERT_TRUE(game.Started());
    Keys keys(game, display.Name(), folder);
    ASSERT_TRUE(keys.Ready()) << game.Said();
    ASSERT_TRUE(game.WaitFor([](const Trace& t) { return t.sx > 0; })) << game.Out() << game.Err();
    // Escape closes the welcome screen the game opens on; the camera then
    // glides from its framing to the player.
    ASSERT_TRUE(keys.Key("Escape"));
    ASSERT_TRUE(game.WaitFor([](const Trace& t) { return std::abs(t.sx - 0.5f) < 0.05f; })) << game.Out();
    Picture before = keys.Screenshot();
    ASSERT_TRUE(before.Valid());
    Trace start = *game.Last();
    EXPECT_EQ(start.localId, 0);
    EXPECT_NEAR(start.sx, 0.5, 0.1) << "the player in the middle of the picture";

    struct Walk {
        const char* key;
        float dx, dz;
    };
    // Away from the fountain and along the front of the plaza: nothing in the way.
    const Walk walks[] = {{"a", -1, 0}, {"Down", 0, -1}, {"Right", 1, 0}};
    Trace from = start;
    for (const Walk& w : walks) {
        SCOPED_TRACE(w.key);
        auto along = [&](const Trace& t) { return (t.px - from.px) * w.dx + (t.pz - from.pz) * w.dz; };
        auto cameraAlong = [&](const Trace& t) { return (t.cx - from.cx) * w.dx + (t.cz - from.cz) * w.dz; };
        // Held until the trace shows the walk, however few frames a busy machine draws.
        ASSERT_TRUE(keys.KeyDown(w.key));
        auto walked = keys.Await([&](const Trace& t) { return along(t) > 1.6f; });
        ASSERT_TRUE(keys.KeyUp(w.key));
        ASSERT_TRUE(walked) << "seat 0 walked with the key\n" << game.Said();
        // The camera glides after the player; once it has caught up, the player stands mid-picture.
        auto caught = keys.Await([&](const Trace& t) { return cameraAlong(t) > 0.7f * along(t); });
        ASSERT_TRUE(caught) << "the camera followed\n" << game.Said();
        Trace to = *caught;
        EXPECT_GT(along(to), 1.5f) << "seat 0 walked with the key";
        float across = (to.px - from.px) * w.dz - (to.pz - from.pz) * w.dx;
        EXPECT_LT(std::abs(across), 0.5f);
        EXPECT_NEAR(to.sx, 0.5, 0.1) << "the player stays in the middle";
        EXPECT_NEAR(to.sy, start.sy, 0.1);
        from = to;
    }
    Picture after = keys.Screenshot();
    ASSERT_TRUE(after.Valid());
    EXPECT_GT(Changed(before, after, 0, 40, 1279, 400), 0.2) << "the scenery moved past";

    ASSERT_TRUE(keys.Key("space"));
    EXPECT_TRUE(game.WaitFor([](const Trace& t) { return t.py > 0.5f; }, 10)) << "space jumps";
    EXPECT_TRUE(game.WaitFor([](const Trace& t) { return t.py == 0; }, 10)) << "and lands";
    game.Signal(SIGTERM);
    EXPECT_EQ(game.Wait(20), 0) << game.Err();
}

// The X screen's top-level windows as they come and go: xev on the root
// window, its lines as they happen.
class WindowWatch {
public:
    WindowWatch(const std::string& display, const fs::path& folder) : display(display), folder(folder) {}

    // Watching: a property set on the root window has come back through xev.
    // Set again until it does, since xev may not listen yet; xev started
    // again if it could not reach a server that is busy coming up.
    bool Ready() {
        auto deadline = Clock::now() + std::chrono::seconds(60);
        while (Clock::now() < deadline) {
            if (!xev || xev->Wait(0) != -1)
                xev.emplace(std::vector<std::string>{"stdbuf", "-oL", "xev", "-root", "-event",
                                                     "substructure", "-event", "property"},
                            folder, display, "xev");
            Process mark({"xprop", "-root", "-f", "ZINDLE_WATCH", "8s", "-set", "ZINDLE_WATCH", "on"}, folder,
                         display, "xprop");
            mark.Wait(30);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (xev->Out().find("PropertyNotify") != std::string::npos) return true;
        }
        return false;
    }
    // Every window put on the screen so far, once for each time it was mapped, in decimal.
    std::vector<std::string> Mapped() const {
        std::vector<std::string> mapped;
        std::istringstream lines(xev ? xev->Out() : "");
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("MapNotify event", 0) != 0 || !std::getline(lines, line)) continue;
            unsigned long event = 0, window = 0;
            if (std::sscanf(line.c_str(), " event 0x%lx, window 0x%lx", &event, &window) == 2)
                mapped.push_back(std::to_string(window));
        }
        return mapped;
    }
    std::string Said() const { return xev ? xev->Out() + xev->Err() : ""; }

private:
    std::string display;
    fs::path folder;
    std::optional<Process> xev;
};

// The window opens once: on the software rasteriser, which it leaves without
// multisampling, the game settles that before anything is shown, so X maps
// one window in all, the one the game names, and it stays up.
TEST_F(GameWindow, OpensOneWindowThatStays) {
    VirtualDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    WindowWatch watch(display.Name(), folder);
    ASSERT_TRUE(watch.Ready()) << watch.Said();
    Zindle game({"--trace"}, folder, display.Name(), "game");
    ASSERT_TRUE(game.Started());
    auto up = game.AwaitWindowUp();
    ASSERT_TRUE(up) << game.Said();
    EXPECT_EQ(up->shown, 1) << "the game put one window on the screen";
    // Long enough for a window that goes away and comes back to be seen doing it.
    ASSERT_TRUE(game.Next(60, 20)) << game.Said();
    const std::string out = game.Out();
    if (out.find("llvmpipe") != std::string::npos) {
        EXPECT_NE(out.find("no multisampling"), std::string::npos) << "the software path: " << out;
    }
    EXPECT_EQ(watch.Mapped(), std::vector<std::string>{up->id}) << watch.Said();
    game.Signal(SIGTERM);
    EXPECT_EQ(game.Wait(20), 0) << game.Err();
}

// The mouse through real X input: the welcome card's first button shows the
// heads-up layer, "MENU" opens the pause menu over a dark veil and escape
// closes it, a drag on the stick's pad walks seat 0 and "SPRING" jumps.
TEST_F(GameWindow, TheMouseWorksTheInterface) {
    VirtualDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    Zindle game({"--trace"}, folder, display.Name(), "game");
    ASSERT_TRUE(game.Started());
    Keys keys(game, display.Name(), folder);
    ASSERT_TRUE(keys.Ready()) << game.Said();
    ASSERT_TRUE(game.WaitFor([](const Trace& t) { return t.sx > 0; })) << game.Out() << game.Err();
    Picture welcome = keys.Screenshot();
    ASSERT_TRUE(welcome.Valid());
    ASSERT_GT(Share(welcome, 50, 70, 430, 650, Card), 0.6) << "the welcome card";

    // "ONTDEK DE PLAZA  >", 28 units in and 364 down on the card, 352 × 68.
    ASSERT_TRUE(keys.Tap(240, 453));
    ASSERT_TRUE(keys.Await([](const Trace& t) { return t.dialog == "none"; })) << game.Said();
    Picture hud = keys.Screenshot();
    ASSERT_TRUE(hud.Valid());
    EXPECT_LT(Share(hud, 50, 70, 430, 650, Card), 0.3) << "the card is gone";
    EXPECT_GT(CountIn(hud, 1090, 585, 1240, 670, Yellow), 8000) << "\"SPRING\" on the right";
    EXPECT_GT(Share(hud, 30, 30, 350, 95, Card), 0.5) << "the title card at the top left";
    EXPECT_GT(Share(hud, 340, 636, 940, 680, Card), 0.5) << "the prompt bar";

    ASSERT_TRUE(keys.Tap(1200, 47)); // "MENU"
    ASSERT_TRUE(keys.Await([](const Trace& t) { return t.dialog == "menu"; })) << game.Said();
    Picture menu = keys.Screenshot();
    ASSERT_TRUE(menu.Valid());
    EXPECT_GT(Share(menu, 250, 150, 1030, 570, Card), 0.4) << "the menu's card in the middle";
    EXPECT_LT(CountIn(menu, 1090, 585, 1240, 670, Yellow), 500) << "the heads-up layer hides behind it";
    auto luma = [](const Picture& p, int x0, int y0, int x1, int y1) {
        double sum = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                sum += p.At(x, y).Luma();
        return sum / ((x1 - x0 + 1) * (y1 - y0 + 1));
    };
    EXPECT_LT(luma(menu, 0, 0, 200, 719), luma(hud, 0, 0, 200, 719) - 20) << "the veil darkens the island";
    ASSERT_TRUE(keys.Key("Escape"));
    ASSERT_TRUE(keys.Await([](const Trace& t) { return t.dialog == "none"; })) << game.Said();
    Picture back = keys.Screenshot();
    ASSERT_TRUE(back.Valid());
    EXPECT_GT(CountIn(back, 1090, 585, 1240, 670, Yellow), 8000) << "escape closed the menu";

    // The stick's pad is centred 112 right of and 108 above the lower-left corner.
    Trace from = *game.Last();
    ASSERT_TRUE(keys.MoveTo(112, 612));
    ASSERT_TRUE(keys.Press());
    ASSERT_TRUE(keys.MoveTo(172, 612));
    // Held until the trace shows the walk, then let go.
    auto walked = keys.Await([&](const Trace& t) { return t.px - from.px > 1.1f; });
    ASSERT_TRUE(keys.Release());
    ASSERT_TRUE(walked) << game.Said();
    auto to = game.Next(30, 3);
    ASSERT_TRUE(to);
    EXPECT_GT(to->px - from.px, 1.0f) << "dragging the stick right walked seat 0 right";
    EXPECT_LT(std::abs(to->pz - from.pz), 0.5f);

    ASSERT_TRUE(keys.Tap(1165, 627)); // "SPRING"
    EXPECT_TRUE(game.WaitFor([](const Trace& t) { return t.py > 0.5f; }, 10)) << "\"SPRING\" jumps";
    game.Signal(SIGTERM);
    EXPECT_EQ(game.Wait(20), 0) << game.Err();
}

// A window that joins a headless host shows the host's party with itself at
// its seat, follows the host into a game, and plays alone again once the host
// is gone.
TEST_F(GameWindow, AJoinedWindowShowsTheHostsGameAndFallsBackToSoloPlay) {
    std::uint16_t port = zindle::test::ReservePort();
    ASSERT_NE(port, 0);
    Zindle host({"--headless", "--host", "--port", std::to_string(port)}, folder, "", "host");
    ASSERT_TRUE(host.Started());
    std::string code = host.Code();
    ASSERT_EQ(code.size(), 6u) << host.Out() << host.Err();

    VirtualDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    Zindle window({"--join", "127.0.0.1", code, "--port", std::to_string(port), "--trace"}, folder,
                  display.Name(), "window");
    ASSERT_TRUE(window.Started());
    ASSERT_TRUE(window.Shows("Verbonden met familiekamer\n")) << window.Out() << window.Err();
    EXPECT_NE(window.Out().find("Verbinden met privékamer…\n"), std::string::npos);
    ASSERT_TRUE(window.WaitFor([](const Trace& t) { return t.localId == 1; }));
    EXPECT_TRUE(host.StatusShows("humans=2 "));
    Trace member = *window.Last();
    EXPECT_NEAR(member.sx, 0.5, 0.15) << "the camera is on this device's seat";

    host.Say("start 2");
    Keys keys(window, display.Name(), folder);
    ASSERT_TRUE(keys.Ready()) << window.Said();
    ASSERT_TRUE(window.WaitFor([](const Trace& t) {
        return t.game == 2 && t.phaseTime > 0.3f && t.phaseTime < 3.0f;
    })) << window.Out();
    Picture floor = keys.Screenshot();
    ASSERT_TRUE(floor.Valid());
    for (int c = 0; c < 4; ++c)
        EXPECT_GT(CountIn(floor, 330, 220, 990, 660, TileColour[c]), 10000)
            << "the host's colour floor, colour " << c;
    EXPECT_EQ(window.Last()->localId, 1);

    host.Signal(SIGKILL);
    ASSERT_EQ(host.Wait(10), -100 - SIGKILL);
    ASSERT_TRUE(window.Shows("Verbinding verbroken. Je speelt weer solo.\n", 20)) << window.Out();
    ASSERT_TRUE(window.WaitFor([](const Trace& t) { return t.game == 0 && t.localId == 0; }));
    Picture solo = keys.Screenshot();
    ASSERT_TRUE(solo.Valid());
    EXPECT_GT(Share(solo, 200, 560, 1080, 719, Cream), 0.5) << "back on the plaza's pavers";
    window.Signal(SIGTERM);
    EXPECT_EQ(window.Wait(20), 0) << window.Err();
}

// The window hosts a room that a headless player joins; the host's terminal
// shows the address, the code and the room's status lines as they change.
TEST_F(GameWindow, AWindowHostsARoomThatAHeadlessPlayerJoins) {
    std::uint16_t port = zindle::test::ReservePort();
    ASSERT_NE(port, 0);
    VirtualDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    Zindle window({"--host", "--port", std::to_string(port)}, folder, display.Name(), "window");
    ASSERT_TRUE(window.Started());
    std::string code = window.Code();
    ASSERT_EQ(code.size(), 6u) << window.Out() << window.Err();
    ASSERT_TRUE(window.Shows("Privékamer op wifi · code " + code + "\n"));
    std::string out = window.Out();
    EXPECT_NE(out.find("\nHostadres: "), std::string::npos) << out;
    EXPECT_LT(out.find("Hostadres: "), out.find("Kamercode: "));

    Zindle guest({"--headless", "--join", "127.0.0.1", code, "--port", std::to_string(port)}, folder, "",
                 "guest");
    ASSERT_TRUE(guest.Shows("Verbonden met familiekamer\n")) << guest.Out() << guest.Err();
    EXPECT_TRUE(guest.StatusShows("humans=2 game=0 round=2 localId=1 "));

    {
        Zindle taken({"--host", "--port", std::to_string(port)}, folder, display.Name(), "taken");
        EXPECT_EQ(taken.Wait(30), 1) << "a window that cannot host exits non-zero";
        EXPECT_NE(taken.Out().find("Kamer kon niet openen. Poort is in gebruik.\n"), std::string::npos)
            << taken.Out();
    }

    window.Signal(SIGTERM);
    EXPECT_EQ(window.Wait(20), 0) << window.Err();
    EXPECT_TRUE(window.Out().find("Solo met 7 bots\n") != std::string::npos) << "the room closed as it ended";
    EXPECT_TRUE(guest.Shows("Verbinding verbroken. Je speelt weer solo.\n"));
    guest.Say("quit");
    EXPECT_EQ(guest.Wait(20), 0);
}

// Without any display every window mode says so on one line, names what runs
// without one, and exits 1.
TEST_F(GameWindow, WithoutADisplayEveryWindowModeSaysWhatRunsInstead) {
    const std::vector<std::vector<std::string>> modes = {{},
                                                         {"--start", "1"},
                                                         {"--home-view"},
                                                         {"--host", "--port", "1"},
                                                         {"--join", "127.0.0.1", "123456"},
                                                         {"--engine-demo"},
                                                         {"--uncapped", "--stats"}};
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode.empty() ? "no options" : mode[0]);
        Zindle game(mode, folder, "", "game");
        ASSERT_TRUE(game.Started());
        EXPECT_EQ(game.Wait(30), 1);
        std::string err = game.Err();
        EXPECT_EQ(err.rfind("zindle: cannot open a window: no display", 0), 0u) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find("--headless"), std::string::npos) << err;
        EXPECT_NE(err.find("--autoplay"), std::string::npos) << err;
        EXPECT_EQ(game.Out(), "");
    }
}

// A display that is named but not there is no display either: one line, no
// complaint from a library.
TEST_F(GameWindow, ADisplayThatIsNotThereIsOneLineToo) {
    Zindle game({}, folder, ":77777", "game");
    ASSERT_TRUE(game.Started());
    EXPECT_EQ(game.Wait(30), 1);
    std::string err = game.Err();
    EXPECT_EQ(err.rfind("zindle: cannot open a window: no display", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

TEST_F(GameWindow, ABadCommandLineIsRefusedBeforeAnythingOpens) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        {{"--start", "4"}, "--start needs a game from 1 to 3"},
        {{"--start", "0"}, "--start needs a game from 1 to 3"},
        {{"--start", "two"}, "--start needs a game from 1 to 3"},
        {{"--start"}, "--start needs a game from 1 to 3"},
        {{"--port", "0"}, "--port needs a TCP port from 1 to 65535"},
        {{"--port", "65536"}, "--port needs a TCP port from 1 to 65535"},
        {{"--join", "127.0.0.1", "123456", "--start", "1"}, "--start cannot be used with --join"},
        {{"--headless", "--home-view"}, "--home-view needs the window"},
        {{"--home-view", "--start", "2"}, "--home-view shows the plaza"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        Zindle game(c.args, folder, "", "game");
        ASSERT_TRUE(game.Started());
        EXPECT_EQ(game.Wait(30), 2);
        EXPECT_EQ(game.Err().rfind(std::string("zindle: ") + c.says, 0), 0u) << game.Err();
        EXPECT_NE(game.Err().find("usage: zindle"), std::string::npos);
    }
}

} // namespace
