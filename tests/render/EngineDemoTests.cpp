// The real game binary's engine demo on a virtual display: screenshots it
// writes by itself and on real X key presses, checked at pixels that are only
// right when the feature behind them works. Each test starts its own Xvfb.

#include "tests/support/ScreenTest.h"
#include "tests/support/TextLines.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace zindle::screen;

// Pixels of the lower part of the picture (the island) that got brighter and darker.
struct Change {
    int brighter = 0, darker = 0, changed = 0;
};
Change Compare(const Picture& before, const Picture& after, int x0, int y0, int x1, int y1) {
    Change c;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            double d = after.At(x, y).Luma() - before.At(x, y).Luma();
            c.brighter += d > 25;
            c.darker += d < -25;
            c.changed += after.At(x, y).DistanceTo(before.At(x, y)) > 30;
        }
    return c;
}

using EngineDemo = ShotsTest;

// A frame the demo wrote by itself after 1.5 s, with and without OpenGL ES.
class EngineDemoScreenshot : public EngineDemo, public testing::WithParamInterface<bool> {};

TEST_P(EngineDemoScreenshot, ShowsSkyFogShadowsAndColours) {
    bool gles = GetParam();
    VirtualDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    fs::path shot = folder / (gles ? "demo-gles.png" : "demo-gl.png");
    std::vector<std::string> args = {ZINDLE_BINARY, "--engine-demo", "--screenshot",
                                     shot.string(), "--after",       "1.5"};
    if (gles) args.push_back("--gles");
    Process demo(args, folder, display.Name(), "demo");
    ASSERT_TRUE(demo.Started());
    ASSERT_EQ(demo.Wait(60), 0) << demo.Err();
    EXPECT_NE(demo.Out().find(gles ? "OpenGL ES" : "Core Profile"), std::string::npos) << demo.Out();
    EXPECT_EQ(demo.Err().find("shader"), std::string::npos) << demo.Err();

    Picture p = Picture::Load(shot);
    ASSERT_TRUE(p.Valid());
    ASSERT_EQ(p.width, 1280);
    ASSERT_EQ(p.height, 720);

    // The sky at the top edge: blue, and lighter towards the horizon (a clear
    // to one colour would be flat).
    Rgb top = p.Mean(300, 0, 980, 6);
    Rgb lower = p.Mean(300, 40, 980, 46);
    EXPECT_GT(top.b, top.r + 40) << "top " << top.r << " " << top.g << " " << top.b;
    EXPECT_GT(top.b, 200);
    EXPECT_GT(lower.r, top.r + 6) << "no gradient towards the horizon";

    // Fog: the far sea near the horizon is nearly the fog colour, the near sea is not.
    Rgb farSea = p.Mean(560, 136, 720, 144);
    Rgb nearSea = p.Mean(20, 240, 40, 260);
    EXPECT_LT(farSea.DistanceTo(FogColor), 75);
    EXPECT_GT(nearSea.DistanceTo(FogColor), farSea.DistanceTo(FogColor) + 25);

    // The sign board's shadow on the meadow is darker than the meadow beside it.
    double shade = 1e9;
    for (int x = 440; x <= 520; x += 4)
        for (int y = 404; y <= 436; ++y)
            shade = std::min(shade, p.Mean(x - 1, y - 1, x + 1, y + 1).Luma());
    Rgb lit = p.Mean(440, 448, 520, 460);
    EXPECT_LT(shade, 0.7 * lit.Luma()) << "shadow " << shade << ", lit " << lit.Luma();
    EXPECT_GT(lit.g, lit.r + 40) << "the meadow is green";

    // Colours where the pieces stand: the coral sphere in the middle, the pink
    // and the sky-blue pyramids in front.
    Rgb sphere = p.Mean(630, 335, 650, 355);
    EXPECT_GT(sphere.r, sphere.g + 40);
    EXPECT_GT(sphere.r, sphere.b + 60);
    Rgb pink = p.Mean(420, 630, 440, 650);
    EXPECT_GT(pink.r, pink.g + 40);
    EXPECT_GT(pink.b, pink.g + 10);
    Rgb blue = p.Mean(770, 610, 790, 630);
    EXPECT_GT(blue.b, blue.r + 80);

    // Art models in their vertex colours: the first kid's teal shirt, the third's yellow one.
    Rgb teal = p.Mean(732, 416, 738, 422);
    EXPECT_GT(teal.g, teal.r + 80);
    EXPECT_GT(teal.b, teal.r + 80);
    Rgb yellow = p.Mean(679, 432, 685, 437);
    EXPECT_GT(yellow.r, yellow.b + 100);
    EXPECT_GT(yellow.g, yellow.b + 80);

    // The sign's words: dark glyphs on the light board.
    EXPECT_GT(p.Count(450, 362, 645, 378, [](const Rgb& c) { return c.Luma() < 110; }), 300);
    EXPECT_GT(p.Mean(420, 385, 680, 390).Luma(), 190) << "the board under the words";
}

INSTANTIATE_TEST_SUITE_P(Contexts, EngineDemoScreenshot, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Gles" : "Gl"; });

// The demo says so at its first frame, once the window's first events, its
// focus among them, have been handled.
bool WindowUp(const Process& demo) {
    return WaitForOutput(
        demo, [](const std::string& out) { return out.find("zindle: window up ") != std::string::npos; });
}

// The paths of the screenshots the demo reports written, in order; a line
// still being written is not one yet.
std::vector<std::string> Written(const std::string& out) {
    static const std::string Mark = "zindle: wrote ";
    std::vector<std::string> paths;
    for (const std::string& line : zindle::test::Lines(out.substr(0, out.rfind('\n') + 1)))
        if (line.rfind(Mark, 0) == 0) paths.push_back(line.substr(Mark.size()));
    return paths;
}

// Presses F12 and reads the screenshot once the demo reports it written.
Picture TakeScreenshot(XInput& keys, const Process& demo) {
    const std::size_t before = Written(demo.Out()).size();
    if (!keys.Key("F12")) return {};
    std::string path;
    if (!WaitForOutput(demo, [&](const std::string& out) {
            auto paths = Written(out);
            if (paths.size() <= before) return false;
            path = paths[before];
            return true;
        }))
        return {};
    return Picture::Load(path);
}

TEST_F(EngineDemo, KeysToggleFeaturesAndF12WritesScreenshots) {
    VirtualDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    Process demo({ZINDLE_BINARY, "--engine-demo"}, folder, display.Name(), "demo");
    ASSERT_TRUE(demo.Started());
    ASSERT_TRUE(WindowUp(demo)) << demo.Out() << demo.Err();
    XInput keys(display.Name(), folder);
    ASSERT_TRUE(keys.Focus()) << demo.Err();
    // Hold the camera, the carousel and the water still, so pictures differ only by what a key turned off.
    ASSERT_TRUE(keys.Key("p"));
    ASSERT_TRUE(keys.Key("4"));
    Picture all = TakeScreenshot(keys, demo);
    ASSERT_TRUE(all.Valid()) << "F12 wrote no screenshot\n" << demo.Out() << demo.Err();
    EXPECT_EQ(all.width, 1280);

    struct Toggle {
        const char* key;
        const char* feature;
        std::function<void(const Picture& on, const Picture& off)> check;
    };
    const std::vector<Toggle> toggles = {
        {"1", "shadows",
         [](const Picture& on, const Picture& off) {
             Change c = Compare(on, off, 0, 250, 1279, 719);
             EXPECT_GT(c.brighter, 3000) << "no shadow went away";
             EXPECT_LT(c.darker, c.brighter / 20) << "turning shadows off darkened the picture";
         }},
        {"2", "fog",
         [](const Picture& on, const Picture& off) {
             double before = on.Mean(560, 130, 720, 150).DistanceTo(FogColor);
             double after = off.Mean(560, 130, 720, 150).DistanceTo(FogColor);
             EXPECT_GT(after, before + 25) << "the far sea did not lose the fog colour";
         }},
        {"3", "sky",
         [](const Picture&, const Picture& off) {
             Rgb top = off.Mean(300, 0, 980, 6);
             Rgb lower = off.Mean(300, 40, 980, 46);
             EXPECT_LT(top.DistanceTo(ClearColor), 3)
                 << "without the sky the camera clears to its background";
             EXPECT_LT(lower.DistanceTo(ClearColor), 3);
         }},
        {"5", "3D text",
         [](const Picture& on, const Picture& off) {
             Change c = Compare(on, off, 380, 300, 760, 460);
             EXPECT_GT(c.brighter, 300) << "the sign's dark words did not go away";
             EXPECT_LT(c.darker, 20);
         }},
        {"6", "art models",
         [](const Picture& on, const Picture& off) {
             EXPECT_GT(Compare(on, off, 560, 300, 900, 520).changed, 300) << "the kids did not disappear";
         }},
    };
    for (const Toggle& t : toggles) {
        SCOPED_TRACE(t.feature);
        ASSERT_TRUE(keys.Key(t.key));
        Picture off = TakeScreenshot(keys, demo);
        ASSERT_TRUE(off.Valid());
        t.check(all, off);
        ASSERT_TRUE(keys.Key(t.key)); // and back on
    }
    Picture again = TakeScreenshot(keys, demo);
    ASSERT_TRUE(again.Valid());
    EXPECT_EQ(Compare(all, again, 0, 0, 1279, 719).changed, 0)
        << "every feature back on gives the first picture";

    // With its motion back on the sea moves from one picture to the next; the
    // island, with the camera and the carousel still held, does not.
    ASSERT_TRUE(keys.Key("4"));
    Picture sea1 = TakeScreenshot(keys, demo);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    Picture sea2 = TakeScreenshot(keys, demo);
    ASSERT_TRUE(sea1.Valid() && sea2.Valid());
    EXPECT_GT(Compare(sea1, sea2, 0, 200, 300, 330).changed, 1000) << "the near sea stood still";
    EXPECT_EQ(Compare(sea1, sea2, 300, 450, 980, 719).changed, 0) << "the island moved";

    ASSERT_TRUE(keys.Key("Escape"));
    EXPECT_EQ(demo.Wait(20), 0) << demo.Err();
    for (const char* said : {"shadows off", "fog off", "sky off", "art models off", "water motion off"})
        EXPECT_NE(demo.Out().find(said), std::string::npos) << said;
}

// The scene of 600 boxes in twelve colours, with its ground, sea, sky and sign,
// stays within 25 draw calls (shadow pass included); the art models add theirs.
TEST_F(EngineDemo, SixHundredNodesDrawInAtMostTwentyFiveCalls) {
    VirtualDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    Process demo({ZINDLE_BINARY, "--engine-demo", "--stats"}, folder, display.Name(), "demo");
    ASSERT_TRUE(demo.Started());
    ASSERT_TRUE(WindowUp(demo)) << demo.Out() << demo.Err();
    XInput keys(display.Name(), folder);
    ASSERT_TRUE(keys.Focus()) << demo.Err();
    ASSERT_TRUE(keys.Key("6"));
    // Two stats lines after the art went: the second is of frames drawn without it.
    auto callsAfter = [](const std::string& out, const std::string& mark) -> long {
        std::size_t at = out.find(mark);
        if (at == std::string::npos) return -1;
        long calls = -1;
        int lines = 0;
        for (std::size_t s = out.find("stats:", at); s != std::string::npos; s = out.find("stats:", s + 1)) {
            std::size_t comma = out.find(" draw calls", s);
            std::size_t start = out.rfind(", ", comma);
            if (comma == std::string::npos || start == std::string::npos) break;
            calls = std::stol(out.substr(start + 2, comma - start - 2));
            if (++lines == 2) return calls;
        }
        return -1;
    };
    long calls = -1;
    auto deadline = Clock::now() + std::chrono::seconds(30);
    while (calls < 0 && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        calls = callsAfter(demo.Out(), "art models off");
    }
    ASSERT_GE(calls, 0) << demo.Out();
    EXPECT_LE(calls, 25) << demo.Out();
    ASSERT_TRUE(keys.Key("Escape"));
    EXPECT_EQ(demo.Wait(20), 0) << demo.Err();
}

// The demo's input report so far: its pointer, axes and jump lines.
std::vector<std::string> Reported(const std::string& out) {
    std::vector<std::string> said;
    for (const std::string& line : zindle::test::Lines(out))
        if (line.rfind("zindle: pointer", 0) == 0 || line.rfind("zindle: axes", 0) == 0 ||
            line == "zindle: jump")
            said.push_back(line);
    return said;
}

// Real X pointer and key input through the app frame, as the game reads it:
// pointer ids per mouse button, drawable pixels with y up, the movement axes
// from WASD and the arrows, and the jump key. Each step waits for the demo to
// report it before the next is sent, so a slow frame can neither merge a key's
// press with its release nor take a click for the one that focused the window.
// The keys go first: a key that arrives shows the window has its focus.
TEST_F(EngineDemo, PointersAxesAndJumpArriveAsTheGameReadsThem) {
    VirtualDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    Process demo({ZINDLE_BINARY, "--engine-demo"}, folder, display.Name(), "demo");
    ASSERT_TRUE(demo.Started());
    ASSERT_TRUE(WindowUp(demo)) << demo.Out() << demo.Err();
    XInput keys(display.Name(), folder);
    ASSERT_TRUE(keys.Focus()) << demo.Err();
    const std::string& w = keys.Window();

    struct Step {
        std::vector<std::string> input;  // xdotool's words
        std::vector<std::string> report; // what the demo says of it
    };
    const std::vector<Step> steps = {
        {{"keydown", "d"}, {"zindle: axes 1 0"}},
        {{"keyup", "d"}, {"zindle: axes 0 0"}},
        {{"keydown", "Up"}, {"zindle: axes 0 1"}},
        {{"keyup", "Up"}, {"zindle: axes 0 0"}},
        {{"keydown", "a", "keydown", "Left"}, {"zindle: axes -1 0"}}, // A and Left together still make -1
        {{"keyup", "a", "keyup", "Left"}, {"zindle: axes 0 0"}},
        {{"key", "space"}, {"zindle: jump"}},
        // The window is 720 high: y = 720 - 200.
        {{"mousemove", "--window", w, "100", "200", "click", "1"},
         {"zindle: pointer -1 pressed at 100 520", "zindle: pointer -1 released at 100 520"}},
        // The right button is a pointer of its own.
        {{"mousemove", "--window", w, "300", "300", "mousedown", "3"},
         {"zindle: pointer -2 pressed at 300 420"}},
        {{"mousemove", "--window", w, "350", "320"}, {"zindle: pointer -2 dragged at 350 400"}},
        // Its later drags are not reported, its release is.
        {{"mousemove", "--window", w, "400", "340", "mouseup", "3"},
         {"zindle: pointer -2 released at 400 380"}},
    };
    std::vector<std::string> expected;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.input.front() + " " + step.input.back());
        ASSERT_TRUE(keys.Run(step.input));
        expected.insert(expected.end(), step.report.begin(), step.report.end());
        ASSERT_TRUE(WaitForOutput(demo, [&](const std::string& out) {
            return Reported(out).size() >= expected.size();
        })) << demo.Out();
    }
    ASSERT_TRUE(keys.Key("Escape"));
    EXPECT_EQ(demo.Wait(20), 0) << demo.Err();
    EXPECT_EQ(Reported(demo.Out()), expected) << demo.Out();
}

TEST_F(EngineDemo, NoDisplayIsOneClearLineNotACrash) {
    Process demo({ZINDLE_BINARY, "--engine-demo"}, folder, "", "demo");
    ASSERT_TRUE(demo.Started());
    EXPECT_EQ(demo.Wait(30), 1);
    std::string err = demo.Err();
    EXPECT_EQ(err.rfind("zindle: cannot open a window", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

TEST_F(EngineDemo, AScreenshotThatCannotBeWrittenFails) {
    VirtualDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    fs::path shot = folder / "no such folder" / "shot.png";
    Process demo({ZINDLE_BINARY, "--engine-demo", "--screenshot", shot.string(), "--after", "0.2"}, folder,
                 display.Name(), "demo");
    ASSERT_TRUE(demo.Started());
    EXPECT_EQ(demo.Wait(60), 1);
    EXPECT_NE(demo.Err().find("cannot write the screenshot"), std::string::npos) << demo.Err();
    EXPECT_FALSE(fs::exists(shot));
}

} // namespace
