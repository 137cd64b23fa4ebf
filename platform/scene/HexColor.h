#pragma once

// The one reader of colours written as hexadecimal text, for the world view,
// material files and the art generator alike: "RRGGBB" (alpha 1) or
// "RRGGBBAA", digits in either case, each pair value / 255. Anything else
// (a "#", spaces, a sign, another length, a non-digit) is refused as a whole;
// each caller says what a refusal means to it. Header-only and constexpr, so a
// palette can be read at compile time and the art generator needs no library.

#include <glm/glm.hpp>
#include <optional>
#include <string_view>

namespace zindle {

constexpr std::optional<glm::vec4> ParseHexColor(std::string_view text) {
    if (text.size() != 6 && text.size() != 8) return std::nullopt;
    auto digit = [](char c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                      : -1;
    };
    float parts[4] = {0, 0, 0, 1};
    for (std::size_t i = 0; i < text.size() / 2; ++i) {
        const int high = digit(text[2 * i]);
        const int low = digit(text[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        parts[i] = static_cast<float>(high * 16 + low) / 255.0f;
    }
    return glm::vec4(parts[0], parts[1], parts[2], parts[3]);
}

} // namespace zindle
