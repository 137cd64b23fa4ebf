#pragma once

// A loaded font: glyphs rasterised on demand at any pixel size into 8-bit
// coverage atlas pages, with the metrics and a line layout that the 3D text
// and the 2D interface both draw from. Rasterising changes the atlas, which is
// why a const Font still grows: the store hands out const fonts, and every
// reader may ask for glyphs it has not seen yet.
//
// The atlas is bounded. A window resized again and again asks for the same
// words at ever new pixel sizes; past RetainedPages pages, room for a new
// glyph is made by emptying the page used least recently, never one that was
// used (laid out from or drawn from) in the current frame. Frames are counted
// by AdvanceFrame, once per frame drawn; AtlasGeneration tells those who keep
// layouts across frames that theirs may point at pixels that are gone.
//
// One rule places glyphs along a line (Step): measuring, laying out, caret
// stops and wrapping all walk with it, so a measured width is always the
// laid-out width.

#include "platform/scene/Attachments.h"
#include "platform/scene/GpuResource.h"

#include <algorithm>
#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct _TTF_Font;

namespace zindle {

// One glyph at one pixel size, in pixels: x right, y up from the baseline.
struct Glyph {
    char32_t codepoint = 0;
    int pixelSize = 0;
    int advance = 0;  // how far the pen moves
    int bearingX = 0; // pen to the left edge of the bitmap
    int bearingY = 0; // baseline up to the top edge of the bitmap
    int width = 0;    // bitmap size; 0 for blank glyphs such as a space
    int height = 0;
    int page = -1;  // atlas page, -1 for a blank glyph
    int atlasX = 0; // top-left of the bitmap in the page
    int atlasY = 0;
    bool missing = false; // the font lacks it: this is its missing-glyph box
};

// Coverage 0..255 per pixel, rows top to bottom. Glyphs are packed in rows
// (shelves) from the top down, so between two looks only the rows from the
// open shelf down can have changed, unless the page was emptied meanwhile.
class GlyphAtlasPage {
public:
    GlyphAtlasPage(int width, int height);

    int Width() const { return width; }
    int Height() const { return height; }
    const std::vector<std::uint8_t>& Pixels() const { return pixels; }
    // Grows whenever a glyph is added or the page is emptied, so the renderer
    // knows to upload again.
    std::uint32_t Revision() const { return revision; }
    // Grows each time the page is emptied to take other glyphs.
    std::uint32_t Generation() const { return generation; }
    // Rows above the open shelf are final until the page is emptied.
    int ShelfTop() const { return shelfY; }
    // Rows [0, UsedRows()) hold every glyph of the page.
    int UsedRows() const { return std::min(shelfY + shelfHeight, height); }
    // The page is drawn from in this frame: it stays over pages that are not.
    void MarkUsed() const;

    // The renderer's texture for this page; nobody else touches it.
    mutable std::unique_ptr<GpuResource> gpu;

private:
    friend class Font;
    int width;
    int height;
    std::vector<std::uint8_t> pixels;
    std::uint32_t revision = 1;
    std::uint32_t generation = 0;
    int shelfX = 0;
    int shelfY = 0;
    int shelfHeight = 0;
    mutable std::uint64_t lastUse = 0; // the glyph frame it was last used in
};

struct FontMetrics {
    int ascent = 0;     // baseline up to the top of the tallest glyphs
    int descent = 0;    // baseline down to the bottom, negative
    int lineHeight = 0; // baseline to baseline
};

// One glyph placed by a layout: a rectangle in layout pixels (y up) and where
// its bitmap lies in the atlas page (uvMin is the top-left texel corner; v
// grows downwards in the page, as the pixel rows do).
struct GlyphQuad {
    char32_t codepoint = 0;
    int page = 0;
    int line = 0;
    glm::vec2 min{0};
    glm::vec2 max{0};
    glm::vec2 uvMin{0};
    glm::vec2 uvMax{0};
};

// One line of a text: code points [begin, end) of the decoded text (as
// DecodeUtf8 gives them), and the line's advance width.
struct TextLine {
    std::size_t begin = 0;
    std::size_t end = 0;
    float width = 0;
};

// A laid-out text: the first line's baseline on y = 0, each further line one
// line height lower; each line aligned on x = 0 (starting there, centred on
// it or ending there). Bounds span the lines' advance widths and the font's
// ascent above the first baseline to its descent below the last.
struct TextLayout {
    int pixelSize = 0;
    std::vector<GlyphQuad> quads;
    std::vector<float> lineWidths;
    glm::vec2 min{0};
    glm::vec2 max{0};

    glm::vec2 Size() const { return max - min; }
    // The point of the bounds that the anchor names: subtract it to put that
    // point on the origin (MiddleCenter centres the text on it).
    glm::vec2 AnchorPoint(TextAnchor anchor) const;
};

class Font {
    struct Key {
        explicit Key() = default;
    };

public:
    static constexpr int MinPixelSize = 1;
    static constexpr int MaxPixelSize = 512; // larger requests are clamped
    static constexpr int PageSize = 1024;
    // Pages kept across frames; a frame that needs more gets more.
    static constexpr std::size_t RetainedPages = 4;

    // Takes the font file's bytes; null and a reason when they are no font.
    static std::unique_ptr<Font> FromMemory(std::string name, std::vector<std::uint8_t> data,
                                            std::string& error);
    Font(Key, std::string name, std::vector<std::uint8_t> data);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    const std::string& Name() const { return name; }

    // The glyph, rasterised into the atlas the first time it is asked for.
    // The reference stays valid at least until the next AdvanceFrame; after
    // that, until AtlasGeneration changes.
    const Glyph& GetGlyph(char32_t codepoint, int pixelSize) const;
    bool HasGlyph(char32_t codepoint) const;
    FontMetrics Metrics(int pixelSize) const;
    // Extra advance between two glyphs (usually negative or zero).
    int Kerning(char32_t left, char32_t right, int pixelSize) const;

    // Advance width of one line of text (no line breaks inside).
    float MeasureLine(std::u32string_view line, int pixelSize) const;
    // Appends the quads of one line with its baseline starting at pen; returns
    // the line's advance width. The building block for wrapped and fitted text.
    float LayoutLine(std::u32string_view line, int pixelSize, glm::vec2 pen, int lineIndex,
                     std::vector<GlyphQuad>& out) const;
    // Where the caret can stand in one line: the x before each code point and
    // after the last (one more stop than code points), from 0 at the line's
    // start. Kerning counts where it moves the next glyph; controls take no room.
    void CaretPositions(std::u32string_view line, int pixelSize, std::vector<float>& out) const;
    std::vector<float> CaretPositions(std::string_view utf8Line, int pixelSize) const;

    // The lines of a text: split at each "\n" and, for a maxWidth above 0,
    // before a word that would reach past maxWidth, at the spaces in front of
    // it. Spaces where a line breaks or a paragraph ends are dropped, so no
    // line is wider for them; a word wider than maxWidth on its own is broken
    // between code points, at least one per line. Each line's width is its
    // MeasureLine width.
    void Wrap(std::u32string_view text, int pixelSize, float maxWidth, std::vector<TextLine>& out) const;
    std::vector<TextLine> Wrap(std::string_view utf8, int pixelSize, float maxWidth) const;
    // The size of Layout(utf8, pixelSize, any alignment, maxWidth), without building its quads.
    glm::vec2 Measure(std::string_view utf8, int pixelSize, float maxWidth = 0) const;

    // The whole text, lines split as Wrap splits them (maxWidth 0: only at
    // "\n"). The second form reuses out's storage.
    TextLayout Layout(std::string_view utf8, int pixelSize, TextAlignment alignment = TextAlignment::Left,
                      float maxWidth = 0) const;
    void Layout(std::string_view utf8, int pixelSize, TextAlignment alignment, TextLayout& out,
                float maxWidth = 0) const;

    std::size_t PageCount() const { return pages.size(); }
    const GlyphAtlasPage& Page(std::size_t index) const { return *pages[index]; }
    // Grows whenever a page was emptied to make room: layouts, quads and glyph
    // references from before may point at other glyphs' pixels since.
    std::uint32_t AtlasGeneration() const { return atlasGeneration; }

    // A new frame for the glyph caches of every font: what was used before it
    // may give way to new glyphs. The renderer calls it once per frame drawn.
    static void AdvanceFrame();

private:
    struct Pen {
        float x = 0;
        char32_t previous = 0;
    };
    // The one rule for the pen: moves it over c and returns c's glyph, drawn
    // at glyphX; null for what draws nothing of its own (tabs, controls).
    const Glyph* Step(Pen& pen, char32_t c, int pixelSize, float& glyphX) const;
    void WrapParagraph(std::u32string_view text, std::size_t begin, std::size_t end, int pixelSize,
                       float maxWidth, std::vector<TextLine>& out) const;

    bool UseSize(int pixelSize) const;
    void Rasterise(Glyph& glyph) const;
    bool Place(Glyph& glyph, int width, int height) const;
    GlyphAtlasPage& PageForGlyph(int width, int height) const;
    void Empty(std::size_t pageIndex) const;

    std::string name;
    std::vector<std::uint8_t> data; // SDL_ttf reads the face from here for its whole life
    _TTF_Font* handle = nullptr;
    mutable int currentSize = 0;
    mutable std::unordered_map<std::uint64_t, Glyph> glyphs;
    mutable std::unordered_map<int, FontMetrics> metrics;
    mutable std::vector<std::unique_ptr<GlyphAtlasPage>> pages;
    mutable std::size_t openPage = 0; // where the last glyph went
    mutable std::uint32_t atlasGeneration = 0;
    mutable std::u32string scratch;
    mutable std::vector<TextLine> lineScratch;
};

} // namespace zindle
