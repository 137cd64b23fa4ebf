// The 2D layer's pass drawing a test picture of known quads (UiPicture.cpp)
// through the real app frame and renderer on a virtual display, checked at
// pixels that are only right when blending, image orientation, tinting,
// glyph coverage and scissors work; and real X pointer input arriving as
// hover moves, a press, a drag and a cancel on focus loss.

#include "platform/resources/ResourceStore.h"
#include "tests/support/ScreenTest.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

using namespace zindle::screen;

constexpr int Height = 360; // the picture's window is 640 x 360

// The colour at a drawable pixel (y up from the bottom), as the PNG stores it top down.
Rgb Drawn(const Picture& p, int x, int y) {
    return p.At(x, Height - 1 - y);
}

void ExpectNear(const Rgb& seen, const Rgb& wanted, const char* what, double tolerance = 4) {
    EXPECT_LT(seen.DistanceTo(wanted), tolerance)
        << what << ": " << seen.r << " " << seen.g << " " << seen.b << ", wanted " << wanted.r << " "
        << wanted.g << " " << wanted.b;
}

// The renderer's clear colour when no camera draws (0.1, 0.1, 0.12).
const Rgb Background{25.5, 25.5, 30.6};

Rgb Over(const Rgb& top, double alpha, const Rgb& below) {
    return {top.r * alpha + below.r * (1 - alpha), top.g * alpha + below.g * (1 - alpha),
            top.b * alpha + below.b * (1 - alpha)};
}

// The summary line the picture prints as it ends.
std::string Summary(const std::string& out) {
    std::size_t at = out.find("ui-picture: draw calls");
    return at == std::string::npos ? "" : out.substr(at, out.find('\n', at) - at);
}

using UiPass = ShotsTest;

class UiPassPicture : public UiPass, public testing::WithParamInterface<bool> {};

TEST_P(UiPassPicture, DrawsQuadsImagesTextAndScissorsWhereTheListSays) {
    const bool gles = GetParam();
    VirtualDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    const fs::path shot = folder / (gles ? "ui-gles.png" : "ui-gl.png");
    std::vector<std::string> args = {ZINDLE_UI_PICTURE, "--screenshot", shot.string()};
    if (gles) args.push_back("--gles");
    Process picture(args, folder, display.Name(), "picture");
    ASSERT_TRUE(picture.Started());
    ASSERT_EQ(picture.Wait(60), 0) << picture.Err();
    EXPECT_NE(picture.Out().find(gles ? "OpenGL ES" : "Core Profile"), std::string::npos) << picture.Out();
    // One call per batch: the two plain rectangles, the two images, the text, the scissored rectangle.
    EXPECT_EQ(Summary(picture.Out()), "ui-picture: draw calls 4, GL errors 0, allocations in steady frames 0")
        << picture.Out() << picture.Err();

    Picture p = Picture::Load(shot);
    ASSERT_TRUE(p.Valid());
    ASSERT_EQ(p.width, 640);
    ASSERT_EQ(p.height, Height);

    // Straight alpha: red, then white at half alpha over the red and over the background.
    ExpectNear(Drawn(p, 40, 40), {255, 0, 0}, "red");
    ExpectNear(Drawn(p, 95, 95), {255, 127.5, 127.5}, "white at half over red");
    ExpectNear(Drawn(p, 150, 150), Over({255, 255, 255}, 0.5, Background),
               "white at half over the background");
    ExpectNear(Drawn(p, 5, 5), Background, "nothing drawn");

    // The image, one texel 32 pixels wide: green below, half-alpha blue above, its
    // top-left texel white (the right way up); tinted yellow, each texel is multiplied.
    ExpectNear(Drawn(p, 216, 36), {0, 255, 0}, "green texel");
    ExpectNear(Drawn(p, 208, 140), {255, 255, 255},
               "top-left texel"); // its corner: filtering mixes in no neighbour
    ExpectNear(Drawn(p, 280, 132), Over({0, 0, 255}, 0.5, Background), "half-alpha blue texel");
    ExpectNear(Drawn(p, 356, 36), {0, 255, 0}, "green tinted yellow");
    ExpectNear(Drawn(p, 348, 140), {255, 255, 0}, "white tinted yellow");
    ExpectNear(Drawn(p, 420, 132), Over({0, 0, 0}, 0.5, Background), "blue tinted yellow");
    // Premultiplied filtering: where green meets half-alpha blue no dark seam appears.
    const Rgb seam = Drawn(p, 216, 84);
    EXPECT_GT(seam.g, 60) << "between the green and the blue rows";

    // The scissor lets exactly its 50 x 50 pixels of the big green rectangle through.
    int green = 0;
    for (int y = 180; y < 340; ++y)
        for (int x = 300; x < 620; ++x)
            green += Drawn(p, x, y).DistanceTo({0, 255, 0}) < 10;
    EXPECT_EQ(green, 2500);
    ExpectNear(Drawn(p, 425, 225), {0, 255, 0}, "inside the scissor");
    ExpectNear(Drawn(p, 399, 225), Background, "left of the scissor");
    ExpectNear(Drawn(p, 425, 250), Background, "above the scissor");

    // The words, glyph by glyph: where the atlas is fully covered the pixel is
    // the text's yellow, where it is empty the background shows. The second
    // word came frames later, so its new glyphs reached the GPU as new rows.
    zindle::ResourceStore store;
    const zindle::Font* font = store.LoadFont("Fonts/Fredoka-Medium");
    ASSERT_NE(font, nullptr);
    int inked = 0, empty = 0, wrong = 0;
    auto compare = [&](const char* text, int penX, int penY) {
        for (const zindle::GlyphQuad& q : font->Layout(text, 48).quads) {
            const zindle::Glyph& g = font->GetGlyph(q.codepoint, 48);
            const zindle::GlyphAtlasPage& page = font->Page(static_cast<std::size_t>(g.page));
            for (int row = 0; row < g.height; ++row)
                for (int column = 0; column < g.width; ++column) {
                    const int coverage =
                        page.Pixels()[static_cast<std::size_t>(g.atlasY + row) * page.Width() +
                                      static_cast<std::size_t>(g.atlasX + column)];
                    if (coverage != 0 && coverage != 255) continue;
                    // Atlas row 0 is the glyph's top, at the quad's upper edge.
                    const Rgb seen = Drawn(p, penX + static_cast<int>(q.min.x) + column,
                                           penY + static_cast<int>(q.max.y) - 1 - row);
                    const Rgb wanted = coverage ? Rgb{255, 255, 0} : Background;
                    (coverage ? inked : empty) += 1;
                    wrong += seen.DistanceTo(wanted) > 12;
                }
        }
    };
    compare("Zindle", 20, 250);
    compare("feest!", 20, 190);
    EXPECT_GT(inked, 1000);
    EXPECT_GT(empty, 1000);
    EXPECT_LT(wrong, (inked + empty) / 200) << "of " << inked + empty << " glyph pixels";
}

INSTANTIATE_TEST_SUITE_P(Contexts, UiPassPicture, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Gles" : "Gl"; });

// The pointer lines the picture has printed so far, without their "ui-picture: ".
std::vector<std::string> PointerLines(const std::string& out) {
    std::vector<std::string> said;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("ui-picture: pointer", 0) == 0) said.push_back(line.substr(12));
    return said;
}

// Waits until the picture has printed `line`.
bool Prints(const Process& picture, const std::string& line) {
    return WaitForOutput(picture,
                         [&](const std::string& out) { return out.find(line + "\n") != std::string::npos; });
}

// Hover without a button is Moved; a press dragged and then taken away by a
// focus loss (the window unmapped) ends Cancelled, and the button's later
// release is not reported at all. Each step waits for the picture to report
// it, so no slow frame merges two steps.
TEST_F(UiPass, HoverMovesAndAFocusLossCancelsTheHeldPointer) {
    VirtualDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    Process picture({ZINDLE_UI_PICTURE}, folder, display.Name(), "picture");
    ASSERT_TRUE(picture.Started());
    ASSERT_TRUE(Prints(picture, "ui-picture: window up")) << picture.Out() << picture.Err();
    XInput pointer(display.Name(), folder);
    ASSERT_TRUE(pointer.Focus("Zindle UI picture")) << picture.Err();
    const std::string& w = pointer.Window();
    const std::vector<std::pair<std::vector<std::string>, std::string>> steps = {
        {{"mousemove", "--window", w, "100", "100"}, "pointer -1 moved at 100 260"},
        {{"mousemove", "--window", w, "120", "100"}, "pointer -1 moved at 120 260"},
        {{"mousedown", "1"}, "pointer -1 pressed at 120 260"},
        {{"mousemove", "--window", w, "130", "110"}, "pointer -1 dragged at 130 250"},
        {{"windowunmap", "--sync", w}, "pointer -1 cancelled at 130 250"},
    };
    for (const auto& [input, report] : steps) {
        ASSERT_TRUE(pointer.Run(input));
        ASSERT_TRUE(Prints(picture, "ui-picture: " + report)) << picture.Out();
    }
    // Let go off screen; what comes of it shows in the lines after the cancel.
    ASSERT_TRUE(pointer.Run({"mouseup", "1"}));
    ASSERT_TRUE(pointer.Run({"windowmap", "--sync", w, "windowfocus", "--sync", w, "key", "Escape"}));
    EXPECT_EQ(picture.Wait(30), 0) << picture.Err();

    const std::vector<std::string> said = PointerLines(picture.Out());
    // Whatever the window reported as it appeared, the moves end where the mouse went.
    auto press = std::find(said.begin(), said.end(), "pointer -1 pressed at 120 260");
    ASSERT_NE(press, said.end()) << picture.Out();
    ASSERT_NE(press, said.begin()) << picture.Out();
    EXPECT_EQ(*(press - 1), "pointer -1 moved at 120 260") << picture.Out();
    EXPECT_NE(std::find(said.begin(), press, "pointer -1 moved at 100 260"), press) << picture.Out();
    // Back on screen the mouse may hover again; it never reports a release.
    const std::vector<std::string> after(press, std::min(press + 3, said.end()));
    const std::vector<std::string> expected = {
        "pointer -1 pressed at 120 260",
        "pointer -1 dragged at 130 250",
        "pointer -1 cancelled at 130 250",
    };
    EXPECT_EQ(after, expected) << picture.Out();
    for (auto line = press + static_cast<std::ptrdiff_t>(after.size()); line != said.end(); ++line)
        EXPECT_NE(line->find(" moved at "), std::string::npos) << *line;
}

} // namespace
