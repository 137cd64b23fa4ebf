/*
 * Turns text into positioned glyph quads and rasterises glyphs into shared atlas pages as they are
 * first met. Text is decoded, split into lines by Wrap and placed by LayoutLine; all of these walk
 * with Step, which gets kerning and advances through the glyph cache. A cache miss goes from
 * GetGlyph to Rasterise, then Place, then PageForGlyph, which may empty an old page and drop its
 * glyphs. The font handle has one current size, so UseSize must come before any call that depends
 * on size. The caches, scratch buffers and frame counter have no locks, so one thread has to do
 * all of this.
 */
#include "platform/resources/Font.h"

#include "platform/resources/Utf8.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace zindle {

namespace {

// SDL_ttf is started with the first font and stopped with the last.
int ttfUsers = 0;

bool AcquireTtf(std::string& error) {
    // A failed start leaves the count at 0, so the next font tries again.
    if (ttfUsers == 0 && TTF_Init() != 0) {
        error = std::string("cannot start SDL_ttf: ") + TTF_GetError();
        return false;
    }
    ++ttfUsers;
    return true;
}

void ReleaseTtf() {
    if (--ttfUsers == 0) TTF_Quit();
}

constexpr int Padding = 2; // between glyphs, so filtering never bleeds a neighbour in
constexpr int TabSpaces = 4;
constexpr std::size_t MaxFontBytes = 64u << 20;

// Size in the high half and code point in the low half, so no two pairs share a key: size 16 with
// 0x41 gives 0x1000000041.
std::uint64_t GlyphKey(char32_t codepoint, int pixelSize) {
    return (static_cast<std::uint64_t>(pixelSize) << 32) | codepoint;
}

// Frames of the glyph caches, shared by every font (one thread draws them all).
std::uint64_t glyphFrame = 1;

// Tab and newline count as controls too, so Step has to deal with tabs before it asks this.
bool IsControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

// Zero, surrogates and values past the Unicode range all share the replacement character's cache
// entry.
char32_t Sanitise(char32_t c) {
    return c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) || c == 0 ? ReplacementCharacter : c;
}

// Where a wrapped line may break.
bool IsSpace(char32_t c) {
    return c == U' ' || c == U'\t';
}

} // namespace

GlyphAtlasPage::GlyphAtlasPage(int width, int height)
    : width(width), height(height),
      pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0) {}

void GlyphAtlasPage::MarkUsed() const {
    lastUse = glyphFrame;
}

void Font::AdvanceFrame() {
    ++glyphFrame;
}

// y points up here, so the upper anchors take max.y and the lower ones min.y.
glm::vec2 TextLayout::AnchorPoint(TextAnchor anchor) const {
    glm::vec2 centre = (min + max) * 0.5f;
    switch (anchor) {
    case TextAnchor::UpperLeft:
        return {min.x, max.y};
    case TextAnchor::UpperCenter:
        return {centre.x, max.y};
    case TextAnchor::UpperRight:
        return {max.x, max.y};
    case TextAnchor::MiddleLeft:
        return {min.x, centre.y};
    case TextAnchor::MiddleCenter:
        return centre;
    case TextAnchor::MiddleRight:
        return {max.x, centre.y};
    case TextAnchor::LowerLeft:
        return {min.x, min.y};
    case TextAnchor::LowerCenter:
        return {centre.x, min.y};
    case TextAnchor::LowerRight:
        return {max.x, min.y};
    }
    return centre;
}

std::unique_ptr<Font> Font::FromMemory(std::string name, std::vector<std::uint8_t> data, std::string& error) {
    if (data.empty()) {
        error = "empty font file";
        return nullptr;
    }
    // The limit also keeps the size within the int that SDL_RWFromConstMem takes.
    if (data.size() > MaxFontBytes) {
        error = "font file too large";
        return nullptr;
    }
    // Has to come before the Font is made, because its destructor always releases one use, even
    // when opening the face fails.
    if (!AcquireTtf(error)) return nullptr;
    auto font = std::make_unique<Font>(Key{}, std::move(name), std::move(data));
    // SDL reads this memory in place, so it must point into the font's own vector, after the move.
    // The 1 below hands the stream over to SDL_ttf to close.
    SDL_RWops* source = SDL_RWFromConstMem(font->data.data(), static_cast<int>(font->data.size()));
    font->handle = source ? TTF_OpenFontRW(source, 1, 64) : nullptr;
    if (!font->handle) {
        error = std::string("not a font SDL_ttf can read: ") + TTF_GetError();
        return nullptr; // the destructor releases SDL_ttf
    }
    font->currentSize = 64;
    TTF_SetFontHinting(font->handle, TTF_HINTING_LIGHT);
    TTF_SetFontKerning(font->handle, 1);
    return font;
}

Font::Font(Key, std::string name, std::vector<std::uint8_t> data)
    : name(std::move(name)), data(std::move(data)) {}

Font::~Font() {
    // The face is closed before SDL_ttf may shut down, and data, which the face reads from, is
    // freed only after this body.
    if (handle) TTF_CloseFont(handle);
    ReleaseTtf();
}

// Skips the size change when the handle already has that size. On failure currentSize stays as it
// was, and callers fall back to zero metrics, no kerning or a blank glyph.
bool Font::UseSize(int pixelSize) const {
    if (currentSize == pixelSize) return true;
    if (TTF_SetFontSize(handle, pixelSize) != 0) return false;
    currentSize = pixelSize;
    return true;
}

bool Font::HasGlyph(char32_t codepoint) const {
    return TTF_GlyphIsProvided32(handle, Sanitise(codepoint)) != 0;
}

FontMetrics Font::Metrics(int pixelSize) const {
    pixelSize = std::clamp(pixelSize, MinPixelSize, MaxPixelSize);
    if (auto found = metrics.find(pixelSize); found != metrics.end()) return found->second;
    FontMetrics m;
    if (UseSize(pixelSize)) {
        m.ascent = TTF_FontAscent(handle);
        m.descent = TTF_FontDescent(handle);
        m.lineHeight = TTF_FontLineSkip(handle);
    }
    // The result is cached even when the size could not be set, so later calls get the same zeros
    // without trying again.
    metrics.emplace(pixelSize, m);
    return m;
}

int Font::Kerning(char32_t left, char32_t right, int pixelSize) const {
    pixelSize = std::clamp(pixelSize, MinPixelSize, MaxPixelSize);
    if (!UseSize(pixelSize)) return 0;
    return TTF_GetFontKerningSizeGlyphs32(handle, Sanitise(left), Sanitise(right));
}

const Glyph& Font::GetGlyph(char32_t codepoint, int pixelSize) const {
    codepoint = Sanitise(codepoint);
    pixelSize = std::clamp(pixelSize, MinPixelSize, MaxPixelSize);
    const std::uint64_t key = GlyphKey(codepoint, pixelSize);
    if (auto found = glyphs.find(key); found != glyphs.end()) {
        // A cache hit counts as use: a page that text was laid out from in this frame will not be
        // emptied before the text is drawn.
        if (found->second.page >= 0) pages[static_cast<std::size_t>(found->second.page)]->MarkUsed();
        return found->second;
    }

    // Built as a local and inserted last, because Rasterise may empty a page and erase entries
    // from the same map.
    Glyph glyph;
    glyph.codepoint = codepoint;
    glyph.pixelSize = pixelSize;
    glyph.missing = !HasGlyph(codepoint);
    if (UseSize(pixelSize)) {
        int minX = 0, maxX = 0, minY = 0, maxY = 0, advance = 0;
        if (TTF_GlyphMetrics32(handle, codepoint, &minX, &maxX, &minY, &maxY, &advance) == 0)
            glyph.advance = advance;
        if (!IsControl(codepoint)) Rasterise(glyph);
    }
    return glyphs.emplace(key, glyph).first->second;
}

void Font::Rasterise(Glyph& glyph) const {
    // Rendered in white, so the alpha channel alone carries the coverage the atlas stores.
    SDL_Surface* rendered = TTF_RenderGlyph32_Blended(handle, glyph.codepoint, SDL_Color{255, 255, 255, 255});
    if (!rendered) return; // nothing to draw, as for a space
    SDL_Surface* surface = rendered;
    if (rendered->format->format != SDL_PIXELFORMAT_ARGB8888) {
        surface = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(rendered);
        if (!surface) return;
    }
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    auto alpha = [&](int x, int y) {
        std::uint32_t pixel = 0;
        const auto* row = static_cast<const std::uint8_t*>(surface->pixels) +
                          static_cast<std::ptrdiff_t>(y) * surface->pitch;
        // Alpha is the top byte of the packed 32-bit value on either byte order, and memcpy avoids
        // an unaligned read.
        std::memcpy(&pixel, row + static_cast<std::ptrdiff_t>(x) * 4, sizeof pixel);
        return static_cast<std::uint8_t>(pixel >> 24);
    };
    // The box starts inside out, so a bitmap with no covered pixel fails the test after the loops
    // and takes no atlas room.
    int left = surface->w, right = -1, top = surface->h, bottom = -1;
    for (int y = 0; y < surface->h; ++y) {
        for (int x = 0; x < surface->w; ++x) {
            if (alpha(x, y) == 0) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right >= left && bottom >= top) {
        // SDL_ttf puts the pen origin at x = max(0, -minx) and the baseline at
        // the row of the font's ascent; the bearings are measured from there.
        int minX = 0, maxX = 0, minY = 0, maxY = 0, advance = 0;
        TTF_GlyphMetrics32(handle, glyph.codepoint, &minX, &maxX, &minY, &maxY, &advance);
        const int originX = std::max(0, -minX);
        const int width = right - left + 1;
        const int height = bottom - top + 1;
        // When Place refuses, page stays -1: the glyph still advances the pen but draws nothing.
        if (Place(glyph, width, height)) {
            // With minX -3 the origin is column 3, so ink starting at column 0 gets bearing -3.
            // With an ascent of 30 and the first inked row at 8, bearingY is 22.
            glyph.bearingX = left - originX;
            glyph.bearingY = TTF_FontAscent(handle) - top;
            GlyphAtlasPage& page = *pages[static_cast<std::size_t>(glyph.page)];
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    page.pixels[static_cast<std::size_t>(glyph.atlasY + y) *
                                    static_cast<std::size_t>(page.width) +
                                static_cast<std::size_t>(glyph.atlasX + x)] = alpha(left + x, top + y);
            ++page.revision;
        }
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    SDL_FreeSurface(surface);
}

bool Font::Place(Glyph& glyph, int width, int height) const {
    // Rejects bitmaps above 1020 pixels on either side. Past this check a new or emptied page
    // always has room.
    if (width + 2 * Padding > PageSize || height + 2 * Padding > PageSize) return false;
    GlyphAtlasPage& page = PageForGlyph(width, height);
    // Makes the same choice as fits in PageForGlyph, here for real: when the row is full, the
    // shelf closes and the next starts below its tallest glyph.
    if (page.shelfX + width + 2 * Padding > page.width) {
        page.shelfY += page.shelfHeight;
        page.shelfX = 0;
        page.shelfHeight = 0;
    }
    glyph.page = static_cast<int>(openPage);
    glyph.atlasX = page.shelfX + Padding;
    glyph.atlasY = page.shelfY + Padding;
    glyph.width = width;
    glyph.height = height;
    // Only one padding is added, as the next glyph brings its own: a 30 wide glyph at shelfX 0
    // fills columns 2 to 31, and the next starts at 34.
    page.shelfX += width + Padding;
    page.shelfHeight = std::max(page.shelfHeight, height + Padding);
    page.MarkUsed();
    return true;
}

// The open page while the glyph fits on it; then a new page while there are
// fewer than RetainedPages; then the page used least recently, emptied, if
// none of its glyphs is in use in this frame; else one more page.
GlyphAtlasPage& Font::PageForGlyph(int width, int height) const {
    auto fits = [&](const GlyphAtlasPage& page) {
        int x = page.shelfX, y = page.shelfY, shelf = page.shelfHeight;
        if (x + width + 2 * Padding > page.width) {
            y += shelf;
            x = 0;
        }
        return y + height + 2 * Padding <= page.height;
    };
    // The size check covers the first glyph of all, when there are no pages yet.
    if (openPage < pages.size() && fits(*pages[openPage])) return *pages[openPage];
    if (pages.size() >= RetainedPages) {
        // pages.size() stands for none found. In frame 10, pages last used in 10, 7, 9 and 10 give
        // index 1; if all were used in 10, a further page is added below.
        std::size_t oldest = pages.size();
        for (std::size_t i = 0; i < pages.size(); ++i)
            if (pages[i]->lastUse < glyphFrame &&
                (oldest == pages.size() || pages[i]->lastUse < pages[oldest]->lastUse))
                oldest = i;
        if (oldest < pages.size()) {
            Empty(oldest);
            openPage = oldest;
            return *pages[oldest];
        }
    }
    pages.push_back(std::make_unique<GlyphAtlasPage>(PageSize, PageSize));
    openPage = pages.size() - 1;
    return *pages.back();
}

void Font::Empty(std::size_t pageIndex) const {
    const int index = static_cast<int>(pageIndex);
    // The cache entries must go with the pixels, or GetGlyph would return places that now hold
    // other glyphs. The page keeps its index, so glyphs on other pages stay valid.
    std::erase_if(glyphs, [&](const auto& entry) { return entry.second.page == index; });
    GlyphAtlasPage& page = *pages[pageIndex];
    std::fill(page.pixels.begin(), page.pixels.end(), std::uint8_t{0});
    page.shelfX = page.shelfY = page.shelfHeight = 0;
    ++page.revision;
    ++page.generation;
    ++atlasGeneration;
}

const Glyph* Font::Step(Pen& pen, char32_t c, int pixelSize, float& glyphX) const {
    glyphX = pen.x;
    if (c == U'\t') {
        // A tab is a fixed four spaces wide, not a jump to a tab stop, and clearing previous stops
        // kerning across it.
        pen.x += static_cast<float>(TabSpaces * GetGlyph(U' ', pixelSize).advance);
        pen.previous = 0;
        return nullptr;
    }
    if (IsControl(c)) return nullptr;
    // Kerning is added before glyphX is taken, so it shifts this glyph and not the one before.
    // previous 0 means no left neighbour; a real 0 never gets there, being a control.
    if (pen.previous) pen.x += static_cast<float>(Kerning(pen.previous, c, pixelSize));
    const Glyph& glyph = GetGlyph(c, pixelSize);
    glyphX = pen.x;
    pen.x += static_cast<float>(glyph.advance);
    pen.previous = c;
    return &glyph;
}

float Font::MeasureLine(std::u32string_view line, int pixelSize) const {
    Pen pen;
    float at = 0;
    for (char32_t c : line)
        Step(pen, c, pixelSize, at);
    return pen.x;
}

float Font::LayoutLine(std::u32string_view line, int pixelSize, glm::vec2 start, int lineIndex,
                       std::vector<GlyphQuad>& out) const {
    Pen pen;
    float at = 0;
    for (char32_t c : line) {
        const Glyph* glyph = Step(pen, c, pixelSize, at);
        // Spaces and other blank glyphs have moved the pen already and need no quad.
        if (!glyph || glyph->page < 0) continue;
        const GlyphAtlasPage& page = *pages[static_cast<std::size_t>(glyph->page)];
        GlyphQuad quad;
        quad.codepoint = glyph->codepoint;
        quad.page = glyph->page;
        quad.line = lineIndex;
        // y is up from the baseline: a bearingY of 12 and a height of 15 give a quad from -3 to
        // 12, the part below 0 being a descender.
        quad.min = {start.x + at + static_cast<float>(glyph->bearingX),
                    start.y + static_cast<float>(glyph->bearingY - glyph->height)};
        quad.max = {quad.min.x + static_cast<float>(glyph->width),
                    start.y + static_cast<float>(glyph->bearingY)};
        const glm::vec2 texel(1.0f / static_cast<float>(page.width), 1.0f / static_cast<float>(page.height));
        quad.uvMin = glm::vec2(glyph->atlasX, glyph->atlasY) * texel;
        quad.uvMax = glm::vec2(glyph->atlasX + glyph->width, glyph->atlasY + glyph->height) * texel;
        out.push_back(quad);
    }
    return pen.x;
}

void Font::CaretPositions(std::u32string_view line, int pixelSize, std::vector<float>& out) const {
    out.clear();
    Pen pen;
    float at = 0;
    for (char32_t c : line) {
        Step(pen, c, pixelSize, at);
        out.push_back(at);
    }
    // With advances of 10 and a kerning of -1, two glyphs give the stops 0, 9 and 19.
    out.push_back(pen.x);
}

std::vector<float> Font::CaretPositions(std::string_view utf8Line, int pixelSize) const {
    std::vector<float> stops;
    CaretPositions(DecodeUtf8(utf8Line), pixelSize, stops);
    return stops;
}

void Font::WrapParagraph(std::u32string_view text, std::size_t begin, std::size_t end, int pixelSize,
                         float maxWidth, std::vector<TextLine>& out) const {
    auto push = [&](std::size_t from, std::size_t to) {
        // Trims trailing spaces before measuring. A paragraph of spaces alone still gives one
        // empty line, of width 0.
        while (to > from && IsSpace(text[to - 1]))
            --to;
        out.push_back({from, to, MeasureLine(text.substr(from, to - from), pixelSize)});
    };
    std::size_t lineStart = begin;
    while (true) {
        Pen pen;
        float at = 0;
        std::size_t spaceRun = std::u32string_view::npos; // the last spaces after a word
        bool word = false;
        std::size_t i = lineStart;
        for (; i < end; ++i) {
            const char32_t c = text[i];
            Step(pen, c, pixelSize, at);
            if (IsSpace(c)) {
                // Marks only the first space after a word, so a run of spaces is dropped whole at
                // the break.
                if (word && !IsSpace(text[i - 1])) spaceRun = i;
                continue; // spaces hang past the edge: they are dropped where the line breaks
            }
            // The i > lineStart test lets the first character through however wide it is, which
            // guarantees progress when maxWidth is smaller than a glyph.
            if (pen.x > maxWidth && i > lineStart) break;
            word = word || !IsControl(c);
        }
        if (i == end) {
            push(lineStart, end);
            return;
        }
        if (!word) {
            lineStart = i; // the spaces in front of a word too wide for the line give way to it
        } else if (spaceRun != std::u32string_view::npos) {
            // With glyphs 10 wide and maxWidth 50, "abc def" overflows at the e. The line ends at
            // the space, index 3, and the next starts at index 4, so d is measured again.
            push(lineStart, spaceRun);
            lineStart = spaceRun;
            // Needs no bounds check: the character that overflowed is not a space and stops the
            // loop.
            while (IsSpace(text[lineStart]))
                ++lineStart;
        } else {
            push(lineStart, i); // one word wider than the line: broken where it reaches the edge
            lineStart = i;
        }
    }
}

void Font::Wrap(std::u32string_view text, int pixelSize, float maxWidth, std::vector<TextLine>& out) const {
    out.clear();
    // A width that is zero, negative, infinite or NaN turns wrapping off, and lines then keep
    // their trailing spaces.
    const bool wraps = maxWidth > 0 && std::isfinite(maxWidth);
    std::size_t start = 0;
    while (true) {
        std::size_t end = std::min(text.find(U'\n', start), text.size());
        if (wraps)
            WrapParagraph(text, start, end, pixelSize, maxWidth, out);
        else
            out.push_back({start, end, MeasureLine(text.substr(start, end - start), pixelSize)});
        // Tested after the push, so empty text gives one empty line and text ending in a newline
        // gives an empty last line. Layout and Measure count on at least one line.
        if (end == text.size()) break;
        start = end + 1;
    }
}

std::vector<TextLine> Font::Wrap(std::string_view utf8, int pixelSize, float maxWidth) const {
    std::vector<TextLine> lines;
    Wrap(DecodeUtf8(utf8), pixelSize, maxWidth, lines);
    return lines;
}

glm::vec2 Font::Measure(std::string_view utf8, int pixelSize, float maxWidth) const {
    pixelSize = std::clamp(pixelSize, MinPixelSize, MaxPixelSize);
    DecodeUtf8(utf8, scratch);
    Wrap(scratch, pixelSize, maxWidth, lineScratch);
    float widest = 0;
    for (const TextLine& line : lineScratch)
        widest = std::max(widest, line.width);
    const FontMetrics m = Metrics(pixelSize);
    const int lines = static_cast<int>(lineScratch.size());
    // Subtracting the negative descent adds it: 3 lines of height 20 with ascent 15 and descent -5
    // give 40 + 15 + 5 = 60, the height of Layout's bounds.
    return {widest, static_cast<float>((lines - 1) * m.lineHeight + m.ascent - m.descent)};
}

void Font::Layout(std::string_view utf8, int pixelSize, TextAlignment alignment, TextLayout& out,
                  float maxWidth) const {
    pixelSize = std::clamp(pixelSize, MinPixelSize, MaxPixelSize);
    out.pixelSize = pixelSize;
    out.quads.clear();
    out.lineWidths.clear();
    const FontMetrics m = Metrics(pixelSize);
    DecodeUtf8(utf8, scratch);
    // A view into scratch, which therefore must not be decoded into again until the loop below is
    // done.
    const std::u32string_view text(scratch);
    Wrap(text, pixelSize, maxWidth, lineScratch);

    float left = 0, right = 0;
    int lineIndex = 0;
    for (const TextLine& line : lineScratch) {
        float x = 0;
        // Rounding keeps glyphs on whole pixels, as advances and kerning are whole numbers: a
        // width of 15 starts at -8 and ends at 7.
        if (alignment == TextAlignment::Center) x = std::round(-line.width / 2);
        if (alignment == TextAlignment::Right) x = -line.width;
        LayoutLine(text.substr(line.begin, line.end - line.begin), pixelSize,
                   {x, -static_cast<float>(lineIndex * m.lineHeight)}, lineIndex, out.quads);
        out.lineWidths.push_back(line.width);
        // The first line sets both edges instead of being compared with 0, so right-aligned or
        // centred bounds do not depend on the starting values.
        left = lineIndex == 0 ? x : std::min(left, x);
        right = lineIndex == 0 ? x + line.width : std::max(right, x + line.width);
        ++lineIndex;
    }
    --lineIndex; // the last line's
    out.min = {left, static_cast<float>(-lineIndex * m.lineHeight + m.descent)};
    out.max = {right, static_cast<float>(m.ascent)};
}

TextLayout Font::Layout(std::string_view utf8, int pixelSize, TextAlignment alignment, float maxWidth) const {
    TextLayout layout;
    Layout(utf8, pixelSize, alignment, layout, maxWidth);
    return layout;
}

} // namespace zindle
