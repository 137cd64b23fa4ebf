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
    EXPECT_EQ(DecodeUtf8("a\xff\xc3"
                         "b\xed\xa0\x80"),
              (std::u32string{U'a', ReplacementCharacter, ReplacementCharacter, U'b', ReplacementCharacter}));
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
