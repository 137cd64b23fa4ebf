#include "Fixtures.h"
#include "platform/resources/ResourceStore.h"
#include "platform/resources/Utf8.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace zindle {
namespace {

using testing::FixtureRoot;

// The game's own font, from the resources folder the build was set up with.
class GameFont : public ::testing::Test {
protected:
    void SetUp() override {
        font = store.LoadFont("Fonts/Fredoka-Medium");
        ASSERT_NE(font, nullptr) << "resources/Fonts/Fredoka-Medium.ttf is installed by scripts/setup.sh";
    }
    ResourceStore store;
    const Font* font = nullptr;
};

std::uint8_t Coverage(const GlyphAtlasPage& page, int x, int y) {
    return page.Pixels()[static_cast<std::size_t>(y) * static_cast<std::size_t>(page.Width()) +
                         static_cast<std::size_t>(x)];
}

TEST_F(GameFont, DutchAccentsRasteriseWithTheirMetrics) {
    EXPECT_EQ(store.LoadFont("Fonts/Fredoka-Medium"), font);
    const FontMetrics m = font->Metrics(64);
    EXPECT_GT(m.ascent, 0);
    EXPECT_LT(m.descent, 0);
    EXPECT_GE(m.lineHeight, m.ascent - m.descent);

    const Glyph& plain = font->GetGlyph(U'e', 64);
    const Glyph& acute = font->GetGlyph(U'é', 64);
    EXPECT_FALSE(acute.missing);
    EXPECT_EQ(acute.codepoint, U'é');
    EXPECT_GT(acute.advance, 0);
    EXPECT_EQ(acute.advance, plain.advance) << "an accent does not widen the letter";
    EXPECT_GT(acute.bearingY, plain.bearingY) << "the accent stands above the e";
    EXPECT_GT(acute.height, plain.height);
    EXPECT_LE(acute.bearingY, m.ascent);
    EXPECT_GE(acute.bearingY - acute.height, m.descent);
    EXPECT_GE(acute.page, 0);

    // Ink fills the glyph's rectangle and stops at its edge.
    const GlyphAtlasPage& page = font->Page(static_cast<std::size_t>(acute.page));
    ASSERT_LE(acute.atlasX + acute.width, page.Width());
    ASSERT_LE(acute.atlasY + acute.height, page.Height());
    int inked = 0;
    for (int y = 0; y < acute.height; ++y)
        for (int x = 0; x < acute.width; ++x)
            inked += Coverage(page, acute.atlasX + x, acute.atlasY + y) > 0;
    EXPECT_GT(inked, acute.width * acute.height / 5);
    for (int x = -1; x <= acute.width; ++x) {
        EXPECT_EQ(Coverage(page, acute.atlasX + x, acute.atlasY - 1), 0);
        EXPECT_EQ(Coverage(page, acute.atlasX + x, acute.atlasY + acute.height), 0);
    }

    for (char32_t c : DecodeUtf8("é · … ë ï ó")) {
        EXPECT_FALSE(font->GetGlyph(c, 48).missing) << static_cast<unsigned>(c);
        EXPECT_TRUE(c == U' ' || font->GetGlyph(c, 48).width > 0) << static_cast<unsigned>(c);
    }
    // A blank glyph advances the pen and draws nothing.
    EXPECT_GT(font->GetGlyph(U' ', 64).advance, 0);
    EXPECT_EQ(font->GetGlyph(U' ', 64).page, -1);
}

TEST_F(GameFont, GlyphsTheFontLacksFallBackToItsBox) {
    const Glyph& lacking = font->GetGlyph(0x4E2D, 64);
    EXPECT_TRUE(lacking.missing);
    EXPECT_GT(lacking.advance, 0);
    // Broken UTF-8 becomes the replacement character, never a crash.
    TextLayout layout = font->Layout("a\xff\xc3"
                                     "b\xed\xa0\x80",
                                     64);
    std::vector<char32_t> drawn;
    for (const auto& q : layout.quads)
        drawn.push_back(q.codepoint);
    EXPECT_EQ(drawn.front(), U'a');
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), U'b'), drawn.end());
    // A surrogate's three bytes are three ill-formed subsequences (Utf8Tests.cpp has the rule).
    EXPECT_EQ(DecodeUtf8("a\xff\xc3"
                         "b\xed\xa0\x80"),
              (std::u32string{U'a', ReplacementCharacter, ReplacementCharacter, U'b', ReplacementCharacter,
                              ReplacementCharacter, ReplacementCharacter}));
}

TEST_F(GameFont, CentredLayoutSitsOnItsMiddle) {
    const FontMetrics m = font->Metrics(64);
    TextLayout layout = font->Layout("Welkom op het eiland\n· één ·", 64, TextAlignment::Center);
    ASSERT_EQ(layout.lineWidths.size(), 2u);
    EXPECT_GT(layout.lineWidths[0], layout.lineWidths[1]);
    EXPECT_FLOAT_EQ(layout.max.y, static_cast<float>(m.ascent));
    EXPECT_FLOAT_EQ(layout.min.y, static_cast<float>(m.descent - m.lineHeight));
    EXPECT_NEAR(layout.max.x - layout.min.x, layout.lineWidths[0], 0.01f);

    // Anchored at its middle centre, the text's box is symmetric about the origin.
    glm::vec2 anchor = layout.AnchorPoint(TextAnchor::MiddleCenter);
    EXPECT_NEAR(layout.min.x - anchor.x, -(layout.max.x - anchor.x), 0.01f);
    EXPECT_NEAR(layout.min.y - anchor.y, -(layout.max.y - anchor.y), 0.01f);
    EXPECT_EQ(layout.AnchorPoint(TextAnchor::UpperLeft), glm::vec2(layout.min.x, layout.max.y));
    EXPECT_EQ(layout.AnchorPoint(TextAnchor::LowerRight), glm::vec2(layout.max.x, layout.min.y));

    // Each line's ink is centred on x = 0, the second one a line lower.
    for (int line = 0; line < 2; ++line) {
        float left = 1e9f, right = -1e9f, top = -1e9f;
        for (const auto& q : layout.quads) {
            if (q.line != line) continue;
            left = std::min(left, q.min.x);
            right = std::max(right, q.max.x);
            top = std::max(top, q.max.y);
        }
        EXPECT_NEAR(left + right, 0, 8) << line;
        EXPECT_LE(top, static_cast<float>(m.ascent - line * m.lineHeight)) << line;
        EXPECT_GT(top, static_cast<float>(-line * m.lineHeight)) << line;
    }

    // Quads point at their glyph's bitmap.
    for (const auto& q : layout.quads) {
        const Glyph& g = font->GetGlyph(q.codepoint, 64);
        EXPECT_FLOAT_EQ(q.max.x - q.min.x, static_cast<float>(g.width));
        EXPECT_FLOAT_EQ(q.uvMin.x * static_cast<float>(font->Page(0).Width()), static_cast<float>(g.atlasX));
        EXPECT_FLOAT_EQ(q.uvMax.y * static_cast<float>(font->Page(0).Height()),
                        static_cast<float>(g.atlasY + g.height));
    }

    // Left and right alignment put the line's start or end on the origin.
    EXPECT_FLOAT_EQ(font->Layout("één", 64, TextAlignment::Left).min.x, 0);
    TextLayout right = font->Layout("één", 64, TextAlignment::Right);
    EXPECT_FLOAT_EQ(right.max.x, 0);
    EXPECT_FLOAT_EQ(right.min.x, -font->MeasureLine(U"één", 64));

    TextLayout empty = font->Layout("", 64);
    EXPECT_TRUE(empty.quads.empty());
    EXPECT_EQ(empty.Size(), glm::vec2(0, m.ascent - m.descent));
}

TEST_F(GameFont, AtlasGrowsInPagesWithoutOverlaps) {
    std::vector<const Glyph*> glyphs;
    for (char32_t c = U'!'; c <= U'~'; ++c)
        glyphs.push_back(&font->GetGlyph(c, 220));
    ASSERT_GT(font->PageCount(), 1u) << "ninety large glyphs cannot fit on one page";
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const Glyph& a = *glyphs[i];
        ASSERT_GE(a.page, 0);
        const GlyphAtlasPage& page = font->Page(static_cast<std::size_t>(a.page));
        EXPECT_GE(a.atlasX, 0);
        EXPECT_LE(a.atlasX + a.width, page.Width());
        EXPECT_LE(a.atlasY + a.height, page.Height());
        for (std::size_t j = i + 1; j < glyphs.size(); ++j) {
            const Glyph& b = *glyphs[j];
            if (a.page != b.page) continue;
            bool apart = a.atlasX + a.width <= b.atlasX || b.atlasX + b.width <= a.atlasX ||
                         a.atlasY + a.height <= b.atlasY || b.atlasY + b.height <= a.atlasY;
            EXPECT_TRUE(apart) << static_cast<char>(a.codepoint) << " overlaps "
                               << static_cast<char>(b.codepoint);
        }
    }
    // Asking again rasterises nothing new.
    std::uint32_t revision = font->Page(0).Revision();
    EXPECT_EQ(&font->GetGlyph(U'A', 220), glyphs[U'A' - U'!']);
    EXPECT_EQ(font->Page(0).Revision(), revision);
}

// The code points of a wrapped line, back as UTF-8-free text for messages.
std::u32string LineText(const std::u32string& text, const TextLine& line) {
    return text.substr(line.begin, line.end - line.begin);
}

std::string Narrow(const std::u32string& text) {
    std::string out;
    for (char32_t c : text)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// Caret stops, measuring and laying out walk one rule: the stops start at 0,
// end at the measured width, and every glyph is drawn at its own stop.
TEST_F(GameFont, CaretStopsMatchMeasuringAndLayout) {
    const std::vector<std::string> lines = {
        "Welkom op het eiland", // plain
        "AVATAR To Wa",         // kerning pairs, if the font has them
        "één · ë…",             // two-byte and three-byte code points
        "a\tb",                 // a tab: four spaces wide, no glyph
        "a\x01"
        "b\xff", // a control takes no room; a bad byte is a box
        "",
    };
    for (const std::string& utf8 : lines) {
        SCOPED_TRACE(utf8);
        const std::u32string text = DecodeUtf8(utf8);
        const std::vector<float> stops = font->CaretPositions(utf8, 40);
        ASSERT_EQ(stops.size(), text.size() + 1);
        EXPECT_EQ(stops.front(), 0);
        EXPECT_FLOAT_EQ(stops.back(), font->MeasureLine(text, 40));
        EXPECT_TRUE(std::is_sorted(stops.begin(), stops.end()));

        std::vector<GlyphQuad> quads;
        EXPECT_FLOAT_EQ(font->LayoutLine(text, 40, {0, 0}, 0, quads), stops.back());
        std::size_t next = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const Glyph& glyph = font->GetGlyph(text[i], 40);
            if (glyph.page < 0 || text[i] < 0x20) continue;
            ASSERT_LT(next, quads.size());
            EXPECT_FLOAT_EQ(quads[next].min.x, stops[i] + static_cast<float>(glyph.bearingX)) << i;
            ++next;
        }
        EXPECT_EQ(next, quads.size());
    }
    const std::vector<float> tab = font->CaretPositions("a\tb", 40);
    EXPECT_FLOAT_EQ(tab[2] - tab[1], 4.0f * static_cast<float>(font->GetGlyph(U' ', 40).advance));
    const std::vector<float> control = font->CaretPositions("a\x01"
                                                            "b",
                                                            40);
    EXPECT_EQ(control[1], control[2]);
}

TEST_F(GameFont, WrapBreaksAtSpacesAndBreaksOnlyWordsThatCannotFit) {
    constexpr int Size = 32;
    auto width = [&](const char32_t* text) { return font->MeasureLine(text, Size); };
    struct Case {
        const char* what;
        std::u32string text;
        float maxWidth;
        std::vector<std::u32string> lines;
    };
    const std::vector<Case> cases = {
        {"no width: only line breaks", U"Welkom op het eiland\nKies", 0, {U"Welkom op het eiland", U"Kies"}},
        {"infinite width", U"Welkom op", INFINITY, {U"Welkom op"}},
        {"not a number", U"Welkom op", NAN, {U"Welkom op"}},
        {"it all fits, to the pixel", U"Welkom op het", width(U"Welkom op het"), {U"Welkom op het"}},
        {"one pixel less moves a word down",
         U"Welkom op het",
         width(U"Welkom op het") - 1,
         {U"Welkom op", U"het"}},
        {"the spaces at a break are dropped", U"Welkom   op", width(U"Welkom  "), {U"Welkom", U"op"}},
        {"trailing spaces take no room", U"Welkom   ", width(U"Welkom"), {U"Welkom"}},
        {"leading spaces stay when they fit", U"  Welkom op", width(U"  Welkom"), {U"  Welkom", U"op"}},
        {"a long word breaks where it reaches the edge",
         U"Kies Eilandfeest",
         width(U"Eiland") + 1,
         {U"Kies", U"Eiland", U"feest"}},
        {"a hair's width still makes progress", U"ab c", 1, {U"a", U"b", U"c"}},
        {"empty paragraphs stay", U"a\n\nb", 100, {U"a", U"", U"b"}},
        {"nothing", U"", 100, {U""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<TextLine> lines;
        font->Wrap(c.text, Size, c.maxWidth, lines);
        std::vector<std::u32string> texts;
        for (const TextLine& line : lines) {
            texts.push_back(LineText(c.text, line));
            EXPECT_FLOAT_EQ(line.width, font->MeasureLine(texts.back(), Size)) << Narrow(texts.back());
        }
        ASSERT_EQ(texts.size(), c.lines.size()) << Narrow(texts.front());
        for (std::size_t i = 0; i < texts.size(); ++i)
            EXPECT_EQ(texts[i], c.lines[i]) << Narrow(texts[i]) << " should be " << Narrow(c.lines[i]);
    }
    // The UTF-8 form counts code points as DecodeUtf8 does.
    std::vector<TextLine> accented = font->Wrap("één twee", Size, std::max(width(U"één"), width(U"twee")));
    ASSERT_EQ(accented.size(), 2u);
    EXPECT_EQ(accented[0].end, 3u);
    EXPECT_EQ(accented[1].begin, 4u);
}

// Best fit and clipping measure what is then drawn: for every alignment, the
// measured size is the laid-out size and each line's width is its glyphs'.
TEST_F(GameFont, MeasuredWrappedTextIsTheLaidOutText) {
    const std::string text = "Wie het eerst bij de vuurtoren is, wint een ster.\nDaarna: de volgende ronde!";
    const std::u32string decoded = DecodeUtf8(text);
    for (float maxWidth : {0.0f, 300.0f, 180.0f, 41.0f}) {
        const std::vector<TextLine> lines = font->Wrap(text, 27, maxWidth);
        const glm::vec2 measured = font->Measure(text, 27, maxWidth);
        for (TextAlignment alignment : {TextAlignment::Left, TextAlignment::Center, TextAlignment::Right}) {
            SCOPED_TRACE(::testing::Message() << maxWidth << " " << static_cast<int>(alignment));
            TextLayout layout = font->Layout(text, 27, alignment, maxWidth);
            EXPECT_EQ(layout.Size(), measured);
            ASSERT_EQ(layout.lineWidths.size(), lines.size());
            for (std::size_t i = 0; i < lines.size(); ++i) {
                EXPECT_FLOAT_EQ(layout.lineWidths[i], lines[i].width);
                std::vector<GlyphQuad> quads;
                EXPECT_FLOAT_EQ(font->LayoutLine(LineText(decoded, lines[i]), 27, {0, 0}, 0, quads),
                                lines[i].width);
            }
            for (const GlyphQuad& q : layout.quads)
                EXPECT_LT(q.line, static_cast<int>(lines.size()));
        }
        if (maxWidth >= 180) {
            for (const TextLine& line : lines)
                EXPECT_LE(line.width, maxWidth) << "no word here is wider than the line";
        }
    }
    EXPECT_GT(font->Wrap(text, 27, 180).size(), 3u);
}

// A page's glyphs are packed from the top down: what a look at the page saw
// above its open shelf never changes later, which is what lets the renderer
// upload only the rows below.
TEST_F(GameFont, NewGlyphsOnlyTouchRowsFromTheOpenShelfDown) {
    for (char32_t c = U'a'; c <= U'z'; ++c)
        font->GetGlyph(c, 120);
    ASSERT_EQ(font->PageCount(), 1u);
    const GlyphAtlasPage& page = font->Page(0);
    const std::vector<std::uint8_t> before = page.Pixels();
    const int shelfTop = page.ShelfTop();
    const std::uint32_t revision = page.Revision();
    EXPECT_GT(shelfTop, 0) << "26 glyphs of 120 pixels take more than one shelf";
    for (char32_t c = U'A'; c <= U'Z'; ++c)
        font->GetGlyph(c, 120);
    ASSERT_EQ(font->PageCount(), 1u);
    EXPECT_GT(page.Revision(), revision);
    int lowest = page.Height(), highest = -1;
    for (int y = 0; y < page.Height(); ++y)
        for (int x = 0; x < page.Width(); ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(page.Width()) + x;
            if (page.Pixels()[i] == before[i]) continue;
            lowest = std::min(lowest, y);
            highest = std::max(highest, y);
        }
    ASSERT_GE(highest, 0);
    EXPECT_GE(lowest, shelfTop);
    EXPECT_LT(highest, page.UsedRows());
    for (char32_t c = U'A'; c <= U'Z'; ++c)
        EXPECT_LE(font->GetGlyph(c, 120).atlasY + font->GetGlyph(c, 120).height, page.UsedRows());
}

// A window dragged bigger and smaller asks for the same words at a new size
// every frame: the atlas stays at its retained pages instead of growing by a
// megabyte a page for good.
TEST_F(GameFont, ResizingAgainAndAgainKeepsTheAtlasBounded) {
    const std::string text = "Welkom op het eiland! Kies een spel: 0123456789";
    for (int size = 14; size <= 400; size += 5) {
        TextLayout layout = font->Layout(text, size, TextAlignment::Center);
        ASSERT_FALSE(layout.quads.empty());
        ASSERT_LE(font->PageCount(), Font::RetainedPages) << "at " << size << " pixels";
        Font::AdvanceFrame();
    }
    EXPECT_GT(font->AtlasGeneration(), 0u) << "pages were emptied to make room";
}

class GlyphCache : public GameFont {
protected:
    // Sum of the coverage inside a glyph's rectangle: zero once its pixels are gone.
    long Ink(const Glyph& g) const {
        const GlyphAtlasPage& page = font->Page(static_cast<std::size_t>(g.page));
        long sum = 0;
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x)
                sum += Coverage(page, g.atlasX + x, g.atlasY + y);
        return sum;
    }
    // Fills the retained pages with large glyphs in one frame.
    void FillPages() {
        for (int size = 300; font->PageCount() < Font::RetainedPages; size += 10)
            font->Layout("ABCDEFGHIJ", size);
    }
};

// Glyphs laid out in this frame stay where they are, however many the frame
// asks for: the frame gets pages beyond the retained ones instead.
TEST_F(GlyphCache, GlyphsOfThisFrameAreNeverTakenAway) {
    Font::AdvanceFrame();
    const Glyph& kept = font->GetGlyph(U'K', 200);
    const Glyph copy = kept;
    const long ink = Ink(kept);
    ASSERT_GT(ink, 0);
    for (int size = 300; size < 420; size += 12)
        font->Layout("ABCDEFGHIJ", size);
    EXPECT_GT(font->PageCount(), Font::RetainedPages);
    EXPECT_EQ(font->AtlasGeneration(), 0u);
    EXPECT_EQ(kept.atlasX, copy.atlasX);
    EXPECT_EQ(kept.page, copy.page);
    EXPECT_EQ(Ink(kept), ink);

    // A frame later they may go; the pages made for the busy frame are reused, not added to.
    Font::AdvanceFrame();
    const std::size_t pages = font->PageCount();
    for (int size = 430; size < 520; size += 12) {
        font->Layout("ABCDEFGHIJ", size);
        Font::AdvanceFrame();
    }
    EXPECT_EQ(font->PageCount(), pages);
    EXPECT_GT(font->AtlasGeneration(), 0u);
    const Glyph& again = font->GetGlyph(U'K', 200);
    EXPECT_GT(Ink(again), 0) << "asked again, it is rasterised again";
    EXPECT_EQ(again.width, copy.width);
}

// The page least recently used goes first, and a page drawn from in this frame
// (MarkUsed, as the renderer does for what it draws) is not taken at all.
TEST_F(GlyphCache, DrawnPagesStayAndTheOldestPageGoesFirst) {
    FillPages();
    Font::AdvanceFrame();
    font->Layout("ABCDEFGHIJ", 300); // page 0 is in use again
    Font::AdvanceFrame();
    font->Page(1).MarkUsed();
    std::vector<std::uint32_t> generations;
    for (std::size_t i = 0; i < font->PageCount(); ++i)
        generations.push_back(font->Page(i).Generation());
    font->Layout("KLMNOPQRST", 400); // room for this must come from somewhere

    EXPECT_EQ(font->Page(1).Generation(), generations[1]) << "drawn from in this frame";
    EXPECT_EQ(font->Page(0).Generation(), generations[0]) << "used a frame ago, more recently than 2 and 3";
    EXPECT_EQ(font->Page(2).Generation(), generations[2] + 1) << "the oldest page is emptied first";
    EXPECT_EQ(font->PageCount(), Font::RetainedPages);
    EXPECT_GT(Ink(font->GetGlyph(U'A', 300)), 0);
}

TEST(FontFile, MissingAndBrokenFontsAreReported) {
    ResourceStore store(FixtureRoot());
    EXPECT_EQ(store.LoadFont("Fonts/Nothing"), nullptr);
    EXPECT_EQ(store.LoadFont("Fonts/Broken"), nullptr);
    EXPECT_EQ(store.LoadFont("Fonts/Broken"), nullptr);
    ASSERT_EQ(store.Problems().size(), 2u);
    EXPECT_EQ(store.Problems()[0], "Fonts/Nothing.ttf: no such file");
    EXPECT_EQ(store.Problems()[1].rfind("Fonts/Broken.ttf: not a font", 0), 0u) << store.Problems()[1];
}

} // namespace
} // namespace zindle
