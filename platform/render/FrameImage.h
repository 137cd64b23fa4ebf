#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zindle {

// Pixels read back from a frame: RGBA, 8 bits each, top row first.
struct FrameImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// False with a one-line reason when the file cannot be written.
bool WritePng(const std::string& path, const FrameImage& image, std::string& error);

} // namespace zindle
