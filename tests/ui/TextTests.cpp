/*
 * Lays out labels with a real font and judges them by the glyph quads in the draw list and the
 * counters each text keeps. Layout happens while the canvas builds its draw list, so the tests
 * change a text, draw, and only then read its line count, fitted size or layout count. The fixture
 * turns the list into plain rectangles; most tests share its canvas and destroy each label before
 * the next case, so that one label's glyphs are not counted with another's. The last test loads
 * its own font and forces the glyph atlas to reuse a page.
 */
#include "UiSupport.h"
#include "platform/resources/Utf8.h"
#include "platform/ui/UiText.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace zindle {
namespace {

using namespace uitest;

// The glyph quads one text node draws, in drawable pixels.
struct Drawn {
    // One rectangle for each glyph quad, copies for an outline or shadow included.
    std::vector<UiRect> glyphs;
    // The bounds start inside out, so the first glyph replaces both corners. With no glyphs they
    // stay that way, and a width or height taken from them means nothing.
    UiRect bounds{glm::vec2(1e9f), glm::vec2(-1e9f)};
    bool scissored = false;
};

class Labels : public testing::Test {
protected:
    void SetUp() override { canvas.SetScreen({1280, 720}); }
    // The label's top-left corner sits 100 units right of and below the canvas's. The reference is
    // good until the node is destroyed.
    Text& Label(const std::string& value, glm::vec2 size, int fontSize,
                TextAnchor alignment = TextAnchor::UpperLeft) {
        RectNode& node = Place(canvas.Root(), "Label: " + value, {0, 1}, {100, -100}, size);
        Text& text = node.AddText();
        text.font = &GameFont();
        text.text = value;
        text.fontSize = fontSize;
        text.alignment = alignment;
        return text;
    }
    // Building the list is also what brings the layout up to date, so some tests call this only
    // for that effect. Quads of other textures are skipped, and the result holds copies that
    // outlast the next build.
    Drawn Draw() {
        Drawn drawn;
        const UiDrawList& list = canvas.BuildDrawList();
        for (const UiBatch& batch : list.batches) {
            if (batch.texture.kind != UiTextureKind::Glyphs) continue;
            drawn.scissored |= batch.scissor.enabled;
            for (std::uint32_t q = batch.firstQuad; q < batch.firstQuad + batch.quadCount; ++q) {
                const UiRect quad{list.vertices[q * 4].position, list.vertices[q * 4 + 2].position};
                drawn.glyphs.push_back(quad);
                drawn.bounds.min = glm::min(drawn.bounds.min, quad.min);
                drawn.bounds.max = glm::max(drawn.bounds.max, quad.max);
            }
        }
        return drawn;
    }
    Canvas canvas;
};

// Gives the number of glyph quads to expect: spaces and line breaks draw nothing. It decodes first
// because a character such as € is three bytes but one glyph.
std::size_t Inked(const std::string& value) {
    std::size_t count = 0;
    for (char32_t c : DecodeUtf8(value))
        count += c != U' ' && c != U'\n';
    return count;
}

TEST_F(Labels, WrapAtTheRectanglesWidthBetweenWordsAndInsideAWordTooLongForALine) {
    struct Case {
        const char* name;
        std::string value;
        float width;
        int lines;
    };
    // A line count of 0 means that the exact number is not fixed and only at least two lines are
    // asked for. In the second case the line break stands where a space was and must not add a
    // line of its own.
    const Case cases[] = {
        {"between words", "Ren, spring en ontdek een wereld vol plezier met je hele gezin.", 345, 2},
        {"at line breaks and between words",
         "Ren, spring en ontdek een wereld\nvol plezier met je hele gezin.", 345, 2},
        {"a word too long is broken", std::string(40, 'm'), 100, 0},
        {"accents and symbols", "Eén eiland. Drie manieren om samen plezier te maken · € ©", 200, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // At 400 high the label has room for all its lines, so a missing glyph would come from the
        // wrapping and not from the cut at the bottom.
        Text& text = Label(c.value, {c.width, 400}, 20);
        const Drawn drawn = Draw();
        const UiRect rect = text.Node().PixelRect();
        if (c.lines) {
            EXPECT_EQ(text.LineCount(), c.lines);
        } else {
            EXPECT_GE(text.LineCount(), 2);
        }
        // Breaking a long word must neither lose nor repeat the character at the break, and an
        // equal count shows both.
        EXPECT_EQ(drawn.glyphs.size(), Inked(c.value)) << "every character drawn once";
        // Two pixels of play, since a glyph's quad may reach slightly past the position it is laid
        // out at.
        EXPECT_GE(drawn.bounds.min.x, rect.min.x - 2);
        EXPECT_LE(drawn.bounds.max.x, rect.max.x + 2);
        EXPECT_FALSE(drawn.scissored);
        text.Node().Destroy();
    }
}

TEST_F(Labels, ARectangleWithNoRoomDrawsItsFirstCharacterCutAndNeverHangs) {
    // No character fits in a width of 0, so wrapping must still take one on each line to get any
    // further. The height of 10 is less than one line, which leaves only the first.
    Text& text = Label("Zindle Party World", {0, 10}, 20);
    const Drawn drawn = Draw();
    EXPECT_EQ(text.LineCount(), 1);
    EXPECT_LE(drawn.glyphs.size(), 1u);
}

TEST_F(Labels, LinesThatWouldReachBelowTheRectangleAreNotDrawn) {
    // 20 px of Fredoka needs 24 px for a line and 25 more for each further one.
    Text& text = Label("een\ntwee\ndrie\nvier\nvijf", {300, 55}, 20);
    Drawn drawn = Draw();
    // Two lines need 24 + 25 = 49 pixels and fit in 55; a third would need 74.
    EXPECT_EQ(text.LineCount(), 2);
    EXPECT_GE(drawn.bounds.min.y, text.Node().PixelRect().min.y - 1);
    EXPECT_FALSE(drawn.scissored);

    // Without the cut all five lines are laid out. They need 24 + 4 × 25 = 124 pixels and so run
    // out below the rectangle.
    text.cutOff = false;
    drawn = Draw();
    EXPECT_EQ(text.LineCount(), 5);
    EXPECT_LT(drawn.bounds.min.y, text.Node().PixelRect().min.y);

    // A rectangle too low for even one line keeps the first, cut at its bottom.
    text.cutOff = true;
    text.Node().size.y = 12;
    drawn = Draw();
    EXPECT_EQ(text.LineCount(), 1);
    EXPECT_TRUE(drawn.scissored);
}

// Whether the text shows whole at a fixed size: no line dropped at the bottom.
bool ShowsWhole(Text& text, int size, const std::function<void()>& draw) {
    // Best fit has to be off for the given size to count. Both values are put back at the end, but
    // cutOff is left true and the last layout is the one at the tested size, so a caller that
    // wants the fitted layout must draw again.
    const bool fit = text.bestFit;
    const int fontSize = text.fontSize;
    text.bestFit = false;
    text.fontSize = size;
    text.cutOff = false;
    draw();
    // With cutOff false the count covers all the lines the text needs. If the count with cutOff
    // true is the same, no line was dropped.
    const int all = text.LineCount();
    text.cutOff = true;
    draw();
    const bool whole = text.LineCount() == all;
    text.bestFit = fit;
    text.fontSize = fontSize;
    return whole;
}

TEST_F(Labels, BestFitTakesTheLargestSizeAtWhichTheTextFits) {
    const std::string words = "Spring over gaten en ontwijk de bumpers op weg naar de finish ";
    struct Case {
        const char* name;
        std::string value;
        int fitted; // 0: somewhere between, checked against the sizes around it
    };
    // The two ends must be exact: a short text stops at the maximum of 22, and one that fits at no
    // size still gets the minimum of 16. In between, two lines at 20 pixels need 49, more than the
    // 46 there are, so a text that wraps to two must settle on a smaller size.
    const Case cases[] = {
        {"short: the largest", "VEILIG!", 22},
        {"one line too long at the largest", words + "nu", 0},
        {"two lines", words + words, 0},
        {"far too long: the smallest even so", words + words + words + words, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Text& text = Label(c.value, {580, 46}, 20, TextAnchor::MiddleCenter);
        text.bestFit = true;
        text.minSize = 16;
        text.maxSize = 22;
        Draw();
        // Read before ShowsWhole runs, because that lays the text out at other sizes.
        const int fitted = text.FittedSize();
        if (c.fitted) {
            EXPECT_EQ(fitted, c.fitted);
        } else {
            EXPECT_GT(fitted, 16);
            EXPECT_LT(fitted, 22);
            // The largest fitting size is pinned from both sides: the text is whole at this size
            // and loses a line one size up.
            EXPECT_TRUE(ShowsWhole(text, fitted, [this] { Draw(); }));
            EXPECT_FALSE(ShowsWhole(text, fitted + 1, [this] { Draw(); }));
        }
        text.Node().Destroy();
    }
}

TEST_F(Labels, NineAlignmentsPlaceTheTextInItsRectangle) {
    struct Case {
        TextAnchor alignment;
        int column; // 0 left, 1 centre, 2 right
        int row;    // 0 top, 1 middle, 2 bottom
    };
    const Case cases[] = {
        {TextAnchor::UpperLeft, 0, 0},  {TextAnchor::UpperCenter, 1, 0},  {TextAnchor::UpperRight, 2, 0},
        {TextAnchor::MiddleLeft, 0, 1}, {TextAnchor::MiddleCenter, 1, 1}, {TextAnchor::MiddleRight, 2, 1},
        {TextAnchor::LowerLeft, 0, 2},  {TextAnchor::LowerCenter, 1, 2},  {TextAnchor::LowerRight, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.alignment));
        Text& text = Label("HOI", {400, 200}, 30, c.alignment);
        const UiRect rect = text.Node().PixelRect();
        const Drawn drawn = Draw();
        const glm::vec2 ink = drawn.bounds.max - drawn.bounds.min;
        const float left = drawn.bounds.min.x - rect.min.x;
        const float right = rect.max.x - drawn.bounds.max.x;
        const float top = rect.max.y - drawn.bounds.max.y;
        const float bottom = drawn.bounds.min.y - rect.min.y;
        const float slackX = 400 - ink.x;
        const float slackY = 200 - ink.y;
        // Each entry is 0 when the text has the alignment of that column: no gap at the left,
        // equal gaps, or no gap at the right. With ink 60 wide in 400, centred text has 170 on
        // both sides and gives 0, while left-aligned text would give -340 in the middle entry.
        const float fromLeft[] = {left, left - right, -right};
        const float fromTop[] = {top, top - bottom, -bottom};
        EXPECT_NEAR(fromLeft[c.column], 0, 4);
        // The play is wider here because capitals do not fill the height of their line. A quarter
        // of the slack still tells the rows apart, since text in the middle row would be about
        // half the slack away from the top.
        EXPECT_NEAR(fromTop[c.row], 0, slackY / 4);
        EXPECT_GT(slackX, 0);
        text.Node().Destroy();
    }
}

TEST_F(Labels, TextIsLaidOutAtTheScreensPixelSizeOnWholePixels) {
    for (glm::ivec2 screen : {glm::ivec2(1280, 720), glm::ivec2(2400, 1080), glm::ivec2(1920, 1080)}) {
        SCOPED_TRACE(screen.x);
        canvas.SetScreen(screen);
        Text& text = Label("Zuzez Iredu · tik op SPELEN", {580, 46}, 20, TextAnchor::MiddleCenter);
        const Drawn drawn = Draw();
        // The size is rounded to whole pixels: 20 × 1.677 = 33.5 gives 34 on the 2400 × 1080
        // screen, and 20 × 1.5 gives 30 on the last one.
        EXPECT_EQ(text.PixelSize(), static_cast<int>(std::lround(20 * canvas.Scale())));
        ASSERT_FALSE(drawn.glyphs.empty());
        for (const UiRect& glyph : drawn.glyphs) {
            // A corner equal to its own rounding lies on a whole pixel. At a fraction the glyph's
            // image would be sampled between texels and look blurred.
            EXPECT_EQ(glyph.min, glm::round(glyph.min));
            EXPECT_EQ(glyph.max, glm::round(glyph.max));
        }
        text.Node().Destroy();
    }
}

TEST_F(Labels, AnUnchangedTextIsNotLaidOutAgain) {
    Text& text = Label("90 s", {126, 45}, 26, TextAnchor::MiddleCenter);
    Draw();
    EXPECT_EQ(text.LayoutCount(), 1u);
    // Colour is applied when the quads are written, so it must show in the next list without a new
    // layout.
    text.color = {1, 0, 0, 1};
    text.Node().pos.x += 30; // moving does not change the layout either
    const Drawn moved = Draw();
    EXPECT_EQ(text.LayoutCount(), 1u);
    // DrawList gives the list of the last build and does not build again.
    EXPECT_EQ(canvas.DrawList().vertices.at(0).color, glm::vec4(1, 0, 0, 1));

    struct Change {
        const char* name;
        void (*apply)(Text&, Canvas&);
    };
    // The changes pile up on one label, so each has to differ from the state the earlier ones
    // left. The lambdas capture nothing, which is what lets them be stored as plain function
    // pointers.
    const Change changes[] = {
        {"string", [](Text& t, Canvas&) { t.text = "89 s"; }},
        {"font size", [](Text& t, Canvas&) { t.fontSize = 27; }},
        {"rectangle size", [](Text& t, Canvas&) { t.Node().size.x = 130; }},
        {"alignment", [](Text& t, Canvas&) { t.alignment = TextAnchor::UpperLeft; }},
        {"screen size",
         [](Text&, Canvas& c) {
             c.SetScreen({2400, 1080});
         }},
    };
    std::uint64_t expected = 1;
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        change.apply(text, canvas);
        Draw();
        // The first draw after a change must lay out exactly once more, and the second must find
        // nothing changed.
        EXPECT_EQ(text.LayoutCount(), ++expected);
        Draw();
        EXPECT_EQ(text.LayoutCount(), expected);
    }
}

TEST_F(Labels, OutlineAndShadowDrawCopiesBehindTheText) {
    Text& text = Label("Zindle", {360, 110}, 88);
    text.color = {0.21f, 0.75f, 0.76f, 1};
    const std::size_t plain = Draw().glyphs.size();
    ASSERT_EQ(plain, 6u);
    text.outline = UiEffect{true, {1, 1, 1, 1}, {3, -3}};
    text.shadow = UiEffect{true, {0.13f, 0.24f, 0.28f, 0.22f}, {0, -4}};
    const Drawn drawn = Draw();
    // One shadow, four outline copies and the text itself make 6 × 6 = 36 quads.
    ASSERT_EQ(drawn.glyphs.size(), plain * 6);
    const UiDrawList& list = canvas.DrawList();
    // Shadow first, then the four outline copies, the text itself on top.
    EXPECT_EQ(list.vertices[0].color, glm::vec4(0.13f, 0.24f, 0.28f, 0.22f));
    // Six shadow glyphs of four vertices come first, so the outline starts at vertex 24. Five
    // copies lie below the text, which therefore starts at vertex 120.
    EXPECT_EQ(list.vertices[plain * 4].color, glm::vec4(1));
    EXPECT_EQ(list.vertices[plain * 5 * 4].color, text.color);
    const glm::vec2 main = list.vertices[plain * 5 * 4].position;
    // The same glyph's first corner is compared in each copy, so the difference is the effect's
    // own offset. At scale 1 its units are pixels.
    EXPECT_EQ(list.vertices[0].position - main, glm::vec2(0, -4));
    EXPECT_EQ(list.vertices[plain * 4].position - main, glm::vec2(3, -3));
    EXPECT_EQ(list.batches.size(), 1u) << "all on the one glyph page";
}

} // namespace
} // namespace zindle

namespace zindle {
namespace {

using namespace uitest;

// A font of its own, so emptying its atlas disturbs no other suite.
TEST(LabelAtlas, ALayoutMadeBeforeItsAtlasPageWasEmptiedIsMadeAgain) {
    // Declared before the canvas and so destroyed after it, since the texts on the canvas keep
    // pointing at a font that came from this store.
    ResourceStore store;
    const Font* font = store.LoadFont("Fonts/Fredoka-Medium");
    ASSERT_NE(font, nullptr);
    Canvas canvas;
    canvas.SetScreen({1280, 720});
    Text& kept = Place(canvas.Root(), "Label: Zindle", {0, 1}, {20, -20}, {300, 40}).AddText();
    kept.font = font;
    kept.text = "Zindle";
    kept.fontSize = 20;
    Text& big = Place(canvas.Root(), "Label: W", {0, 0}, {0, 0}, {1280, 720}).AddText();
    big.font = font;
    big.text = "W";
    // With neither cut nor wrapping, the W is laid out at every size the loop tries, whatever room
    // its rectangle leaves.
    big.cutOff = false;
    big.wrap = false;
    canvas.BuildDrawList();
    ASSERT_EQ(kept.LayoutCount(), 1u);

    // Huge glyphs at ever new sizes, one frame each, while the label is away,
    // until the page it was laid out on is emptied for them.
    kept.Node().SetVisible(false);
    const std::uint32_t generation = font->AtlasGeneration();
    // Each size needs a new image of the W in the atlas. The loop ends as soon as the generation
    // moves or after 213 sizes at most, and the check after it tells the two endings apart.
    for (int size = 300; size <= 512 && font->AtlasGeneration() == generation; ++size) {
        Font::AdvanceFrame();
        big.fontSize = size;
        canvas.BuildDrawList();
    }
    ASSERT_NE(font->AtlasGeneration(), generation) << "the atlas never had to make room";

    Font::AdvanceFrame();
    // With the big letter hidden, the list holds the label's quads alone and can be compared one
    // by one with a fresh layout.
    big.Node().SetVisible(false);
    kept.Node().SetVisible(true);
    const UiDrawList& list = canvas.BuildDrawList();
    // The label's string, size and rectangle are as they were at its first layout, so only the
    // emptied page can have caused the second.
    EXPECT_EQ(kept.LayoutCount(), 2u);
    // What it draws now is where the font keeps those glyphs today.
    std::vector<GlyphQuad> fresh;
    // Laid out at the origin, since only the texture coordinates and pages are compared, not the
    // positions.
    font->LayoutLine(U"Zindle", kept.PixelSize(), glm::vec2(0), 0, fresh);
    ASSERT_EQ(list.QuadCount(), fresh.size());
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        // The fourth vertex of a quad carries its uvMin. A layout kept from before would still
        // point at the old places, where the atlas may now hold parts of a W.
        EXPECT_EQ(list.vertices[i * 4 + 3].uv, fresh[i].uvMin) << "glyph " << i;
        EXPECT_EQ(list.batches.at(0).texture.glyphs, &font->Page(static_cast<std::size_t>(fresh[i].page)));
    }
}

} // namespace
} // namespace zindle
