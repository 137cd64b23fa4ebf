/*
 * Turns the settings in a cache into placed lines, glyph quads and caret stops. LayoutUiText
 * decodes the text once, settles the font size, wraps at that size, drops lines that don't fit and
 * then aligns what is left. Best fit and the final pass share WrapAll, FittingLines and
 * LineHeight, so a size that passed the trial lays out the same way afterwards. The Text getters
 * and CaretOffset only read the results, with fallbacks for when there are none.
 */
#include "platform/ui/UiText.h"

#include "platform/resources/Utf8.h"

#include <algorithm>
#include <cmath>

namespace zindle {

namespace {

// The visible lines of a layout: those whose whole height lies at or above
// the rectangle's bottom.
std::size_t FittingLines(const FontMetrics& metrics, float lineHeight, float height, std::size_t count) {
    // The first line needs its full extent and each further one only lineHeight. With extent 20,
    // line height 24 and height 70, floor(50.01 / 24) = 2 more lines fit, 3 in all. The 0.01
    // absorbs float error when a line fits exactly.
    const float extent = static_cast<float>(metrics.ascent - metrics.descent);
    if (extent > height + 0.01f) return 0;
    if (lineHeight <= 0) return count;
    const auto more = static_cast<std::size_t>(std::floor((height + 0.01f - extent) / lineHeight));
    return std::min(count, more + 1);
}

// A whole number of at least 1, so baselines stay on whole pixels and FittingLines can divide by
// it. A metric of 24 at spacing 1.2 gives 29; zero or negative spacing gives 1.
float LineHeight(const FontMetrics& metrics, float spacing) {
    if (!std::isfinite(spacing)) spacing = 1;
    return std::max(1.0f, std::round(static_cast<float>(metrics.lineHeight) * spacing));
}

// Lines at one pixel size, split as the font splits them (one rule for
// measuring and placing). Returns true when a word had to be broken: a line
// that ends where the next begins, with no blank or "\n" dropped between.
bool WrapAll(const UiTextSettings& s, const UiTextCache& cache, int pixelSize, std::vector<TextLine>& out) {
    // A rectangle with no width still wraps: one character a line.
    s.font->Wrap(cache.codepoints, pixelSize, s.wrap ? std::max(s.rectPixels.x, 1e-3f) : 0, out);
    // In "abcdef" broken after four letters, one line ends at 4 and the next begins at 4. In "ab
    // cd" the blank is dropped, so the line ends at 2 and the next begins at 3.
    for (std::size_t i = 0; i + 1 < out.size(); ++i) {
        if (out[i].end == out[i + 1].begin && out[i].end < cache.codepoints.size() &&
            cache.codepoints[out[i].end] != U'\n') {
            return true;
        }
    }
    return false;
}

} // namespace

int UiPixelSize(int fontSize, float scale) {
    const float pixels = std::round(static_cast<float>(fontSize) * scale);
    // Written as a negation so that NaN also ends up at the minimum instead of reaching the cast.
    if (!(pixels >= static_cast<float>(Font::MinPixelSize))) return Font::MinPixelSize;
    if (pixels > static_cast<float>(Font::MaxPixelSize)) return Font::MaxPixelSize;
    return static_cast<int>(pixels);
}

void LayoutUiText(UiTextCache& cache) {
    const UiTextSettings& s = cache.settings;
    cache.valid = true;
    cache.lines.clear();
    cache.quads.clear();
    cache.clipped = false;
    cache.fittedSize = s.fontSize;
    if (!s.font) {
        cache.codepoints.clear();
        return;
    }
    DecodeUtf8(s.text, cache.codepoints);
    const float width = s.rectPixels.x;
    const float height = s.rectPixels.y;

    int fontSize = s.fontSize;
    if (s.bestFit) {
        // Swapped limits are put in order and raised to at least 1.
        const int low = std::max(1, std::min(s.minSize, s.maxSize));
        const int high = std::max(1, std::max(s.minSize, s.maxSize));
        fontSize = low;
        // Tries sizes from the largest down and stops at the first that fits. The smallest is
        // taken untested: limits 10 and 14 try 14, 13, 12 and 11, then settle for 10 even if the
        // text overflows.
        for (int size = high; size > low; --size) {
            const int pixels = UiPixelSize(size, s.scale);
            const FontMetrics metrics = s.font->Metrics(pixels);
            const bool broke = WrapAll(s, cache, pixels, cache.trial);
            bool fits = !broke && FittingLines(metrics, LineHeight(metrics, s.lineSpacing), height,
                                               cache.trial.size()) == cache.trial.size();
            // Unwrapped lines are not held to the rectangle's width, so each is measured here,
            // with half a pixel of tolerance.
            if (fits && !s.wrap) {
                for (const TextLine& line : cache.trial)
                    fits &= line.width <= width + 0.5f;
            }
            if (fits) {
                fontSize = size;
                break;
            }
        }
    }
    cache.fittedSize = fontSize;
    cache.pixelSize = UiPixelSize(fontSize, s.scale);
    cache.metrics = s.font->Metrics(cache.pixelSize);
    cache.lineHeight = LineHeight(cache.metrics, s.lineSpacing);
    // Wrapped again because trial may hold a rejected size's lines, or those of an earlier layout.
    WrapAll(s, cache, cache.pixelSize, cache.trial);
    cache.lines.clear();
    for (const TextLine& line : cache.trial)
        cache.lines.push_back(UiTextLine{line.begin, line.end, line.width});

    std::size_t shown = cache.lines.size();
    if (s.cutOff) {
        // The first line stays even when it is too tall, cut at the bottom
        // edge: a label that shows part of its text is easier to notice and
        // fix than one that shows nothing.
        const std::size_t fitting = FittingLines(cache.metrics, cache.lineHeight, height, shown);
        // With five lines and room for three, shown is 3. With room for none it is 1, and only
        // then does height set clipped.
        shown = std::max<std::size_t>(std::min<std::size_t>(shown, 1), fitting);
        cache.clipped = fitting < shown;
        cache.lines.resize(shown);
        for (const UiTextLine& line : cache.lines)
            cache.clipped |= line.width > width + 0.5f;
    }

    const float ascent = static_cast<float>(cache.metrics.ascent);
    const float extent = static_cast<float>(cache.metrics.ascent - cache.metrics.descent);
    // Top of the first line to bottom of the last: three lines of extent 20 and line height 24
    // make 68. In a height of 100, top is 84 for middle alignment and 68 for lower.
    const float block = shown ? extent + static_cast<float>(shown - 1) * cache.lineHeight : 0;
    float top = height;
    switch (s.alignment) {
    case TextAnchor::MiddleLeft:
    case TextAnchor::MiddleCenter:
    case TextAnchor::MiddleRight:
        top = (height + block) / 2;
        break;
    case TextAnchor::LowerLeft:
    case TextAnchor::LowerCenter:
    case TextAnchor::LowerRight:
        top = block;
        break;
    default:
        break;
    }
    // Rounding once is enough, as the whole line height keeps the later baselines on whole pixels
    // too.
    const float firstBaseline = std::round(top - ascent);
    const std::u32string_view text(cache.codepoints);
    for (std::size_t i = 0; i < cache.lines.size(); ++i) {
        UiTextLine& line = cache.lines[i];
        switch (s.alignment) {
        case TextAnchor::UpperCenter:
        case TextAnchor::MiddleCenter:
        case TextAnchor::LowerCenter:
            // A line wider than the rectangle gets a negative x and sticks out on both sides.
            line.x = std::round((width - line.width) / 2);
            break;
        case TextAnchor::UpperRight:
        case TextAnchor::MiddleRight:
        case TextAnchor::LowerRight:
            line.x = std::round(width - line.width);
            break;
        default:
            line.x = 0;
            break;
        }
        line.baseline = firstBaseline - static_cast<float>(i) * cache.lineHeight;
        s.font->LayoutLine(text.substr(line.begin, line.end - line.begin), cache.pixelSize,
                           {line.x, line.baseline}, static_cast<int>(i), cache.quads);
    }
    // Stops are measured from the line's own start, without line.x, which callers must account for
    // themselves.
    cache.caretStops.clear();
    if (!cache.lines.empty()) {
        const UiTextLine& line = cache.lines.front();
        s.font->CaretPositions(text.substr(line.begin, line.end - line.begin), cache.pixelSize,
                               cache.caretStops);
    }
}

float CaretOffset(const UiTextCache& cache, std::size_t index) {
    // Any index past the last stop gives the end of the line, and no stops give 0.
    if (cache.caretStops.empty()) return 0;
    return cache.caretStops[std::min(index, cache.caretStops.size() - 1)];
}

Text::Text() : Graphic(Kind::Text) {
    raycastTarget = false;
}
Text::~Text() = default;

// Until a valid layout exists this reports the requested size, while PixelSize and LineCount
// report 0.
int Text::FittedSize() const {
    return cache && cache->valid ? cache->fittedSize : fontSize;
}
int Text::PixelSize() const {
    return cache && cache->valid ? cache->pixelSize : 0;
}
int Text::LineCount() const {
    return cache && cache->valid ? static_cast<int>(cache->lines.size()) : 0;
}

} // namespace zindle
