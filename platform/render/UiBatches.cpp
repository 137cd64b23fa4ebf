/*
 * Turns a UI draw list into draw calls that fit the quads present and the drawable, keeping the
 * list's order because later quads paint over earlier ones. Ranges count quads: with
 * FillQuadIndices's six indices each, a call starting at quad 5 begins at index 30.
 * PremultiplyRgba stands apart and prepares texture bytes.
 */
#include "platform/render/UiBatches.h"

#include <algorithm>

namespace zindle {

namespace {

bool HasTexture(const UiTextureRef& texture) {
    switch (texture.kind) {
    // A batch without a texture is still drawn.
    case UiTextureKind::None:
        return true;
    case UiTextureKind::Image:
        return texture.image != nullptr;
    case UiTextureKind::Glyphs:
        return texture.glyphs != nullptr;
    }
    return false;
}

// The scissor's pixels inside the drawable; false when none are left.
bool Clip(UiScissor& scissor, glm::ivec2 drawableSize) {
    if (!scissor.enabled) return true;
    const glm::ivec2 low = glm::max(scissor.min, glm::ivec2(0));
    // 64-bit sums: a huge size must not wrap round to a small one.
    const auto high = [&](int min, int size, int limit) {
        const long long end = static_cast<long long>(min) + std::max(size, 0);
        return static_cast<int>(std::clamp<long long>(end, 0, limit));
    };
    // Measured from the unclipped minimum: a scissor at -10 with size 30 ends at 20, not 30.
    const glm::ivec2 top(high(scissor.min.x, scissor.size.x, drawableSize.x),
                         high(scissor.min.y, scissor.size.y, drawableSize.y));
    if (top.x <= low.x || top.y <= low.y) return false;
    if (low == glm::ivec2(0) && top == drawableSize) {
        scissor = UiScissor{}; // the whole drawable: no test needed
        return true;
    }
    scissor.min = low;
    scissor.size = top - low;
    return true;
}

} // namespace

void PlanUiDraws(const UiDrawList& list, glm::ivec2 drawableSize, std::vector<UiDrawCall>& out) {
    out.clear();
    if (drawableSize.x <= 0 || drawableSize.y <= 0) return;
    const std::size_t quads = list.QuadCount();
    for (const UiBatch& batch : list.batches) {
        // Refusing firstQuad past the end first keeps the unsigned subtraction below from
        // wrapping. With 10 quads, a batch of 5 from quad 8 is cut to 2.
        if (batch.firstQuad >= quads || batch.quadCount == 0 || !HasTexture(batch.texture)) continue;
        UiDrawCall call{
            batch.texture, batch.scissor, batch.firstQuad,
            static_cast<std::uint32_t>(std::min<std::size_t>(batch.quadCount, quads - batch.firstQuad))};
        if (!Clip(call.scissor, drawableSize)) continue;
        if (!out.empty()) {
            UiDrawCall& last = out.back();
            // Compared after clipping, so scissors that differ only outside the drawable can still
            // join. Only the last call is considered, which preserves the order.
            if (last.texture == call.texture && last.scissor == call.scissor &&
                last.firstQuad + last.quadCount == call.firstQuad) {
                last.quadCount += call.quadCount;
                continue;
            }
        }
        out.push_back(call);
    }
}

void FillQuadIndices(std::size_t quads, std::vector<std::uint32_t>& out) {
    out.resize(quads * 6);
    for (std::size_t q = 0; q < quads; ++q)
        for (std::size_t k = 0; k < 6; ++k)
            out[q * 6 + k] = static_cast<std::uint32_t>(q * 4) + UiQuadIndices[k];
}

void PremultiplyRgba(const std::vector<std::uint8_t>& rgba, std::vector<std::uint8_t>& out) {
    // Drops an incomplete last pixel: 10 bytes give 8.
    out.resize(rgba.size() / 4 * 4);
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        // Adding 127 before the division rounds to nearest: 201 at alpha 128 is 100.9 and becomes
        // 101.
        const unsigned alpha = rgba[i + 3];
        for (std::size_t c = 0; c < 3; ++c)
            out[i + c] = static_cast<std::uint8_t>((rgba[i + c] * alpha + 127) / 255);
        out[i + 3] = static_cast<std::uint8_t>(alpha);
    }
}

} // namespace zindle
