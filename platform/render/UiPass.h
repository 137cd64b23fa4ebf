#pragma once

// The 2D layer on top of the frame: draws the UiDrawList it is given, one
// draw call per batch (UiBatches.h plans them), from one vertex buffer
// refilled each frame and one index buffer that only grows. Interface
// textures are uploaded when their revision moves, premultiplied so their
// filtered edges keep their colour, and sampled bilinearly unless they ask for
// the nearest texel; glyph pages are the renderer's shared
// textures (PrepareGlyphPage). A standing frame allocates nothing.
//
// Made by Renderer::CreateUiPass, so its textures are the renderer's own;
// handed back to it with Renderer::SetOverlay.

#include "platform/render/OverlayPass.h"
#include "platform/render/TextReader.h"

#include <memory>
#include <string>

namespace zindle {

struct GlLife;
struct UiDrawList;

class UiPass final : public OverlayPass {
public:
    static std::unique_ptr<UiPass> Create(const TextReader& readText, bool gles, std::shared_ptr<GlLife> life,
                                          std::string& error);
    ~UiPass() override;
    UiPass(const UiPass&) = delete;
    UiPass& operator=(const UiPass&) = delete;

    // What to draw from the next frame on; the list stays the caller's and
    // must outlive its use here. Null draws nothing.
    void SetDrawList(const UiDrawList* list);

    void PrepareOverlay() override;
    void DrawOverlay(glm::ivec2 drawableSize, RenderStats& stats) override;

    // The GL objects and scratch space, in UiPass.cpp.
    struct Impl;

private:
    explicit UiPass(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl;
};

} // namespace zindle
