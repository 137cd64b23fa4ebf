#pragma once

// Draws the active scene from its main camera, every frame:
//   1. the draw list catches up with the scene (DrawList);
//   2. the shadow map: the still casters only when they, the light or the
//      map's box changed; the moving casters over a copy of it when they moved;
//   3. the opaque batches, one instanced call per batch, lit by the sun, the
//      ambient gradient and the shadow map, in fog;
//   4. the sky behind everything (a full-screen pass at the far plane, drawn
//      after the opaque batches so covered pixels cost nothing);
//   5. 3D text, blended;
//   6. the 2D layer (OverlayPass, usually the UiPass).
// Glyph atlas pages have one texture each, shared by the 3D text and the 2D
// layer; a frame drawn ends the fonts' glyph frame (Font::AdvanceFrame).
// This folder is the only code that calls GL. GPU copies of meshes and glyph
// atlases hang on their data objects (GpuResource) and go with them. GL's own
// header stays behind the folder's .cpp files: what others include (this
// header, UiPass.h, OverlayPass.h, FrameImage.h, TextReader.h and the plain
// DrawList.h, ViewMath.h, ShadowFit.h, UiBatches.h) declares no GL name.

#include "platform/render/FrameImage.h"
#include "platform/render/OverlayPass.h"
#include "platform/render/TextReader.h"

#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <string>

namespace zindle {

class Scene;
class UiPass;

struct RendererOptions {
    bool gles = false;         // the context is OpenGL ES 3.0 (else OpenGL 3.3 core)
    int shadowMapSize = 2048;  // texels along each side of the shadow map
    float shadowDistance = 60; // how far from the camera shadows reach
    bool checkErrors = false;  // glGetError after every pass, reported with the pass's name
    bool profile = false;      // waits for each pass to finish and prints their times once a second
};

class Renderer {
public:
    // Needs the context current. Shader sources come through readText
    // ("Materials/Shaders/<name>.vert"). Null and a one-line reason when the
    // context is too old or a built-in shader does not build.
    static std::unique_ptr<Renderer> Create(TextReader readText, const RendererOptions& options,
                                            std::string& error);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // realTime: seconds since start (the water's motion and other animation).
    void Draw(const Scene& scene, glm::ivec2 drawableSize, double realTime);
    const RenderStats& Stats() const;
    // Waits until the GPU has finished everything drawn so far, so that a
    // frame's time includes its drawing rather than only queueing it.
    void Finish();

    // The frame drawn last, read back before the swap.
    bool ReadPixels(FrameImage& image) const;
    bool Capture(const std::string& path, std::string& error) const;

    void SetOverlay(OverlayPass* overlay);
    // The 2D layer's pass, drawing from this renderer's glyph textures; null
    // and a reason when its shader does not build. Give it to SetOverlay.
    std::unique_ptr<UiPass> CreateUiPass(std::string& error) const;
    // GL errors seen so far; counted only with RendererOptions::checkErrors.
    std::uint64_t GlErrors() const;
    // "OpenGL ES 3.2 Mesa 22.3.6 on llvmpipe (...)".
    const std::string& Description() const;

    struct Impl;

private:
    explicit Renderer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl;
};

} // namespace zindle
