/*
 * Turns an RGBA picture into a PNG file: the size is checked first, stb hands the encoded bytes to
 * Append, and the finished buffer goes to disk in one write. Each return of false sets error
 * first.
 */
#include "platform/render/FrameImage.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stb_image_write.h>
#include <vector>

namespace zindle {

namespace {
// stb may call this several times for one picture, so each piece goes on the end of the vector
// passed as context.
void Append(void* context, void* data, int size) {
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(context);
    auto* from = static_cast<const std::uint8_t*>(data);
    bytes->insert(bytes->end(), from, from + size);
}
} // namespace

bool WritePng(const std::string& path, const FrameImage& image, std::string& error) {
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() !=
            static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4) {
        error = "no picture to write";
        return false;
    }
    // Encoded in memory first so that a failed write reports why (stb only says "no").
    std::vector<std::uint8_t> png;
    if (!stbi_write_png_to_func(Append, &png, image.width, image.height, 4, image.rgba.data(),
                                image.width * 4)) {
        error = "cannot encode the PNG";
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    // Saved before fclose, which can overwrite errno. fclose also flushes buffered bytes, so a
    // full disk may show up only there.
    int writeErrno = errno;
    if (std::fclose(file) != 0 && written) {
        written = false;
        writeErrno = errno;
    }
    if (!written) {
        error = std::strerror(writeErrno);
        std::remove(path.c_str());
        return false;
    }
    return true;
}

} // namespace zindle
