#pragma once

// How an interface text becomes glyph quads: lines split and wrapped at the
// rectangle's width as the font wraps them (between words; a word wider than
// a whole line broken between characters), the largest fitting size picked
// for best fit, lines that would reach below the rectangle dropped, and the
// rest aligned in the rectangle. All in screen pixels, so glyphs land on whole
// pixels. Internal to platform/ui; the canvas keeps one cache per text.

#include "platform/resources/Font.h"
#include "platform/ui/RectNode.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zindle {

struct UiTextLine {
    std::size_t begin = 0; // code point range in UiTextCache::codepoints
    std::size_t end = 0;
    float width = 0;
    float x = 0;        // pen start, pixels from the rectangle's left edge
    float baseline = 0; // pixels above the rectangle's bottom edge
};

struct UiTextSettings {
    std::string text;
    const Font* font = nullptr;
    int fontSize = 0;
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool wrap = true;
    bool cutOff = true;
    bool bestFit = false;
    int minSize = 0;
    int maxSize = 0;
    float lineSpacing = 1;
    float scale = 0;
    glm::vec2 rectPixels{0};
    std::uint32_t atlasGeneration = 0; // a layout from before a page was emptied points at lost pixels
};

struct UiTextCache {
    bool valid = false;
    UiTextSettings settings;

    int fittedSize = 0;
    int pixelSize = 0;
    FontMetrics metrics;
    float lineHeight = 0;
    bool clipped = false; // drawn lines poke out of the rectangle: cut them to it
    std::u32string codepoints;
    std::vector<UiTextLine> lines;
    std::vector<GlyphQuad> quads; // pixels from the rectangle's lower-left corner

    std::vector<float> caretStops; // of the first line, for a one-line field
    std::vector<TextLine> trial;   // scratch
};

// The pixel size a canvas font size is drawn at.
int UiPixelSize(int fontSize, float scale);

// Lays cache.settings out into the cache, reusing its storage.
void LayoutUiText(UiTextCache& cache);

// Pixels from the first line's pen start to the caret before its character
// index (past the end: after the last).
float CaretOffset(const UiTextCache& cache, std::size_t index);

} // namespace zindle
