#pragma once

// Interface textures made in code, pixel by pixel, and the sprites cut from
// them. Plain data: the renderer uploads a texture when its revision moves
// and keeps its GL object in `gpu`, which dies with the texture.

#include "platform/scene/GpuResource.h"

#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

namespace zindle {

// RGBA8 with straight alpha, rows stored bottom to top: pixel (0, 0) is the
// lower-left corner, as everywhere in the 2D layer.
class UiTexture {
public:
    static constexpr int MaxSize = 4096;

    // Fully transparent to begin with. Sizes are clamped to 1..MaxSize.
    UiTexture(std::string name, int width, int height);

    const std::string& Name() const { return name; }
    int Width() const { return width; }
    int Height() const { return height; }
    const std::vector<std::uint8_t>& Pixels() const { return pixels; }
    // Moves on with every change, so the renderer knows to upload again.
    std::uint32_t Revision() const { return revision; }

    // Components are clamped to 0..1 and rounded to the nearest of 256 steps.
    // A pixel outside the texture is ignored (and reads as transparent black).
    void SetPixel(int x, int y, glm::vec4 color);
    glm::vec4 GetPixel(int x, int y) const;
    std::uint8_t Alpha(int x, int y) const;

    // How the renderer samples it: Smooth (bilinear) for shapes with soft
    // edges; Nearest for a picture whose texels must stay hard squares at
    // any size, such as a code a camera reads.
    enum class Sampling : std::uint8_t { Smooth, Nearest };
    Sampling sampling = Sampling::Smooth;

    // The renderer's texture; nobody else touches it.
    mutable std::unique_ptr<GpuResource> gpu;

private:
    std::string name;
    int width;
    int height;
    std::vector<std::uint8_t> pixels;
    std::uint32_t revision = 1;
};

// Part of a texture, in its pixels (origin lower left). `border` is the
// nine-slice border in pixels: left, bottom, right, top. At `pixelsPerUnit`
// 100 one sprite pixel is one canvas unit wherever a size is kept (the
// corners of a nine-sliced image).
struct SpriteFrame {
    glm::vec2 min{0};
    glm::vec2 size{0};
    glm::vec4 border{0};
    float pixelsPerUnit = 100;
};

class Sprite {
public:
    // The frame is clamped to the texture, the border to the frame, and a
    // pixels-per-unit of zero or less becomes 100.
    Sprite(std::shared_ptr<const UiTexture> texture, SpriteFrame frame);

    const UiTexture& Texture() const { return *texture; }
    const std::shared_ptr<const UiTexture>& SharedTexture() const { return texture; }
    const SpriteFrame& Frame() const { return frame; }
    bool HasBorder() const;

    // Texture coordinates of a point given in sprite pixels from the frame's lower-left corner.
    glm::vec2 Uv(glm::vec2 spritePixel) const;

private:
    std::shared_ptr<const UiTexture> texture;
    SpriteFrame frame;
};

} // namespace zindle
