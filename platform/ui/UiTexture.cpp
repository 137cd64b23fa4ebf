/*
 * Stores pixels as bytes, four to a pixel and row after row, and describes sprites as checked
 * rectangles within such a texture. Writes move the revision on, which is how a changed texture is
 * noticed. The Sprite constructor repairs its input once, so HasBorder and Uv can use the frame
 * without checking it again.
 */
#include "platform/ui/UiTexture.h"

#include <algorithm>
#include <cmath>

namespace zindle {

namespace {

std::uint8_t ToByte(float value) {
    if (!(value > 0)) return 0; // NaN too
    if (value >= 1) return 255;
    // Rounds instead of truncating: 0.5 gives 127.5, stored as 128.
    return static_cast<std::uint8_t>(std::lround(value * 255.0f));
}

} // namespace

// The buffer is sized from the clamped members, not the arguments that share their names, so width
// and height must stay declared before pixels. A 3 by 2 texture takes 24 bytes.
UiTexture::UiTexture(std::string name, int width, int height)
    : name(std::move(name)), width(std::clamp(width, 1, MaxSize)), height(std::clamp(height, 1, MaxSize)),
      pixels(static_cast<std::size_t>(this->width) * static_cast<std::size_t>(this->height) * 4, 0) {}

void UiTexture::SetPixel(int x, int y, glm::vec4 color) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    // In a texture 4 wide, pixel (1, 2) starts at byte (2 * 4 + 1) * 4 = 36.
    std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x) * 4];
    p[0] = ToByte(color.r);
    p[1] = ToByte(color.g);
    p[2] = ToByte(color.b);
    p[3] = ToByte(color.a);
    ++revision;
}

glm::vec4 UiTexture::GetPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return glm::vec4(0);
    const std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x) * 4];
    return glm::vec4(p[0], p[1], p[2], p[3]) / 255.0f;
}

std::uint8_t UiTexture::Alpha(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    return pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x) * 4 + 3];
}

Sprite::Sprite(std::shared_ptr<const UiTexture> texture, SpriteFrame frame)
    : texture(std::move(texture)), frame(frame) {
    // Keeps the pointer non-null, which Texture() and Uv rely on. The argument has been moved
    // from, so the member is tested.
    if (!this->texture) this->texture = std::make_shared<UiTexture>("Empty", 1, 1);
    const glm::vec2 full(this->texture->Width(), this->texture->Height());
    auto finite = [](float v) { return std::isfinite(v) ? v : 0.0f; };
    // The corner is clamped first because the size may only fill what remains: in a texture 64
    // wide, min 50 and size 20 leave 14. NaN and infinity count as 0.
    this->frame.min = glm::clamp(glm::vec2(finite(frame.min.x), finite(frame.min.y)), glm::vec2(0), full);
    this->frame.size = glm::clamp(glm::vec2(finite(frame.size.x), finite(frame.size.y)), glm::vec2(0),
                                  full - this->frame.min);
    glm::vec4 border(finite(frame.border.x), finite(frame.border.y), finite(frame.border.z),
                     finite(frame.border.w));
    border = glm::max(border, glm::vec4(0));
    // Left and right together (bottom and top together) cannot be wider than the frame.
    const glm::vec2 span(border.x + border.z, border.y + border.w);
    // Both sides shrink by one factor, keeping their proportion: borders of 30 and 10 in a frame
    // 20 wide become 15 and 5.
    if (span.x > this->frame.size.x && span.x > 0) {
        border.x *= this->frame.size.x / span.x;
        border.z *= this->frame.size.x / span.x;
    }
    if (span.y > this->frame.size.y && span.y > 0) {
        border.y *= this->frame.size.y / span.y;
        border.w *= this->frame.size.y / span.y;
    }
    this->frame.border = border;
    if (!(frame.pixelsPerUnit > 0) || !std::isfinite(frame.pixelsPerUnit)) this->frame.pixelsPerUnit = 100;
}

bool Sprite::HasBorder() const {
    return frame.border.x > 0 || frame.border.y > 0 || frame.border.z > 0 || frame.border.w > 0;
}

// Not clamped to the frame. With min.x 16 in a texture 64 wide, sprite pixel 8 gives u = 24 / 64 =
// 0.375.
glm::vec2 Sprite::Uv(glm::vec2 spritePixel) const {
    return (frame.min + spritePixel) / glm::vec2(texture->Width(), texture->Height());
}

} // namespace zindle
