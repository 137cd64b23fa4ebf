#pragma once

// A loaded font: glyphs rasterised on demand at any pixel size into 8-bit
// coverage atlas pages, with the metrics and a line layout that the 3D text
// and the 2D interface both draw from. Rasterising changes the atlas, which is
// why a const Font still grows: the store hands out const fonts, and every
// reader may ask for glyphs it has not seen yet.

#include "platform/scene/Attachments.h"
#include "platform/scene/GpuResource.h"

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

// Coverage 0..255 per pixel, rows top to bottom.
class GlyphAtlasPage {
public:
    GlyphAtlasPage(int width, int height);

    int Width() const { return width; }
    int Height() const { return height; }
    const std::vector<std::uint8_t>& Pixels() const { return pixels; }
    // Grows whenever a glyph is added, so the renderer knows to upload again.
    std::uint32_t Revision() const { return revision; }

    // The renderer's texture for this page; nobody else touches it.
    mutable std::unique_ptr<GpuResource> gpu;

private:
    friend class Font;
    int width;
    int height;
    std::vector<std::uint8_t> pixels;
    std::uint32_t revision = 1;
    int shelfX = 0; // packing: glyphs are laid in rows (shelves)
    int shelfY = 0;
    int shelfHeight = 0;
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

    // Takes the font file's bytes; null and a reason when they are no font.
    static std::unique_ptr<Font> FromMemory(std::string name, std::vector<std::uint8_t> data,
                                            std::string& error);
    Font(Key, std::string name, std::vector<std::uint8_t> data);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    const std::string& Name() const { return name; }

    // The glyph, rasterised into the atlas the first time it is asked for.
    // The reference stays valid for the life of the font.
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
    // The whole text, lines split on "\n". The second form reuses out's storage.
    TextLayout Layout(std::string_view utf8, int pixelSize,
                      TextAlignment alignment = TextAlignment::Left) const;
    void Layout(std::string_view utf8, int pixelSize, TextAlignment alignment, TextLayout& out) const;

    std::size_t PageCount() const { return pages.size(); }
    const GlyphAtlasPage& Page(std::size_t index) const { return *pages[index]; }

private:
    bool UseSize(int pixelSize) const;
    void Rasterise(Glyph& glyph) const;
    bool Place(Glyph& glyph, int width, int height) const;

    std::string name;
    std::vector<std::uint8_t> data; // SDL_ttf reads the face from here for its whole life
    _TTF_Font* handle = nullptr;
    mutable int currentSize = 0;
    mutable std::unordered_map<std::uint64_t, Glyph> glyphs;
    mutable std::unordered_map<int, FontMetrics> metrics;
    mutable std::vector<std::unique_ptr<GlyphAtlasPage>> pages;
    mutable std::u32string scratch;
};

} // namespace zindle
