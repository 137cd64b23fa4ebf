#pragma once

#include <cstdint>
#include <glm/glm.hpp>

namespace zindle {

// Counts of what one frame drew: the main passes (opaque, sky, 3D text, the
// 2D layer) in drawCalls and triangles, the shadow pass apart.
struct RenderStats {
    std::uint64_t drawCalls = 0;
    std::uint64_t triangles = 0;
    std::uint64_t shadowDrawCalls = 0; // the shadow pass, not counted in drawCalls
    std::uint64_t shadowTriangles = 0; // nor in triangles
    bool stillShadowsDrawn = false;    // the map of still casters was drawn again
    bool movingShadowsDrawn = false;   // the moving casters were drawn over it
    std::uint32_t batches = 0;
    std::uint32_t visibleInstances = 0;
};

// The 2D layer's place in the frame: drawn last, over everything. On entry
// the window's framebuffer is bound with the viewport over the whole drawable,
// depth test, depth writes and face culling are off, and blending is on for
// colours with straight alpha (source alpha, one minus source alpha). The
// pass adds what it draws to stats.
class OverlayPass {
public:
    virtual ~OverlayPass() = default;
    // Called as the frame's drawing starts, before any other pass: the place
    // to claim what the overlay will draw from (Font glyph pages, through
    // GlyphAtlasPage::MarkUsed), so that 3D text laid out meanwhile leaves it be.
    virtual void PrepareOverlay() {}
    virtual void DrawOverlay(glm::ivec2 drawableSize, RenderStats& stats) = 0;
};

} // namespace zindle
