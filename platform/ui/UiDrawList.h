#pragma once

// What the 2D layer hands the renderer every frame: coloured, textured quads
// in drawable pixels (origin at the lower-left corner, y up), grouped into
// batches that share one texture and one scissor rectangle, in the order they
// are to be drawn. Nine-sliced images arrive already cut into their quads and
// texts as runs of glyph quads on their font's atlas pages, so the renderer
// only uploads textures and draws ranges of quads.
//
// Where two elements overlap, the later one is drawn later. Elements that do
// not overlap may be moved next to others on the same texture, which is what
// keeps a screen full of cards and labels to a handful of batches.
//
// The storage is reused from frame to frame: a standing interface appends
// into capacity it already has. No GL here.

#include <cstddef>
#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

namespace zindle {

class GlyphAtlasPage; // platform/resources/Font.h
class UiTexture;      // platform/ui/UiTexture.h

// Image: RGBA8 texels with straight alpha, multiplied by the vertex colour.
// Glyphs: an 8-bit coverage page, whose coverage multiplies the vertex
// colour's alpha (the colour's rgb is used as it is). None: the vertex colour
// alone, for plain filled rectangles.
enum class UiTextureKind : std::uint8_t { None, Image, Glyphs };

struct UiTextureRef {
    UiTextureKind kind = UiTextureKind::None;
    const UiTexture* image = nullptr;       // set for Image
    const GlyphAtlasPage* glyphs = nullptr; // set for Glyphs

    friend bool operator==(const UiTextureRef&, const UiTextureRef&) = default;
};

// The pixels a batch may touch: lower-left corner and size in drawable pixels,
// y up, which are glScissor's arguments as they stand. Disabled means the
// whole drawable.
struct UiScissor {
    bool enabled = false;
    glm::ivec2 min{0};
    glm::ivec2 size{0};

    friend bool operator==(const UiScissor&, const UiScissor&) = default;
};

// uv addresses a texture's pixel rows as they are stored: u = column / width,
// v = row / height, row 0 first. Upload Pixels() unchanged, first row first,
// and sample at uv. (A UiTexture stores its lowest row first; a glyph page
// its top row first; either way no flip is needed.)
struct UiVertex {
    glm::vec2 position{0}; // drawable pixels, origin lower left, y up
    glm::vec2 uv{0};
    glm::vec4 color{1}; // straight alpha
};

// Quad q is vertices [4q, 4q + 4): lower left, lower right, upper right,
// upper left. Draw it as the triangles (0, 1, 2) and (0, 2, 3) of those four.
inline constexpr std::uint32_t UiQuadIndices[6] = {0, 1, 2, 0, 2, 3};

struct UiBatch {
    UiTextureRef texture;
    UiScissor scissor;
    std::uint32_t firstQuad = 0;
    std::uint32_t quadCount = 0;
};

struct UiDrawList {
    glm::ivec2 drawableSize{0};
    std::vector<UiVertex> vertices; // four per quad, batch after batch
    std::vector<UiBatch> batches;   // drawing order; every batch has at least one quad

    std::size_t QuadCount() const { return vertices.size() / 4; }
    bool Empty() const { return batches.empty(); }

    // Keeps the capacity.
    void Clear() {
        vertices.clear();
        batches.clear();
    }

    // Appends one axis-aligned quad, joining the last batch when it has the
    // same texture and scissor.
    void AddQuad(const UiTextureRef& texture, const UiScissor& scissor, glm::vec2 min, glm::vec2 max,
                 glm::vec2 uvMin, glm::vec2 uvMax, glm::vec4 color) {
        if (batches.empty() || !(batches.back().texture == texture) || !(batches.back().scissor == scissor)) {
            batches.push_back(UiBatch{texture, scissor, static_cast<std::uint32_t>(QuadCount()), 0});
        }
        vertices.push_back(UiVertex{{min.x, min.y}, {uvMin.x, uvMin.y}, color});
        vertices.push_back(UiVertex{{max.x, min.y}, {uvMax.x, uvMin.y}, color});
        vertices.push_back(UiVertex{{max.x, max.y}, {uvMax.x, uvMax.y}, color});
        vertices.push_back(UiVertex{{min.x, max.y}, {uvMin.x, uvMax.y}, color});
        ++batches.back().quadCount;
    }
};

} // namespace zindle
