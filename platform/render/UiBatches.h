#pragma once

// The plain half of the 2D layer's pass: what it makes of a UiDrawList before
// any GL call (which batches become draw calls, with which scissor; the
// shared quad indices; the premultiplied copy of an interface texture), so a
// suite can check it without a GPU.

#include "platform/ui/UiDrawList.h"

#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

namespace zindle {

struct UiDrawCall {
    UiTextureRef texture;
    UiScissor scissor; // within the drawable; disabled covers it whole
    std::uint32_t firstQuad = 0;
    std::uint32_t quadCount = 0;
};

// The list's batches in their order, one draw call each. A batch is cut to
// the quads the list holds; its scissor is clipped to the drawable. Batches
// that would draw nothing (no quads, a scissor with no pixels in the
// drawable, an image or glyph page that is not there) are left out, and
// neighbours that come to share texture, scissor and a run of quads are one call.
void PlanUiDraws(const UiDrawList& list, glm::ivec2 drawableSize, std::vector<UiDrawCall>& out);

// Indices for quads [0, quads): quad q is vertices 4q..4q+3 in UiQuadIndices order.
void FillQuadIndices(std::size_t quads, std::vector<std::uint32_t>& out);

// RGBA8 straight alpha to premultiplied, rounded: filtering a premultiplied
// texture blends a soft edge towards transparent, not towards the black of
// the transparent texels beside it.
void PremultiplyRgba(const std::vector<std::uint8_t>& rgba, std::vector<std::uint8_t>& out);

} // namespace zindle
