#pragma once

#include <string>
#include <string_view>

namespace zindle {

// Code points of UTF-8 text. Bytes that do not form a valid sequence
// (overlong forms, surrogates, values past U+10FFFF, cut-off sequences) each
// become U+FFFD, so bad text still lays out instead of vanishing.
std::u32string DecodeUtf8(std::string_view text);
void DecodeUtf8(std::string_view text, std::u32string& out);

constexpr char32_t ReplacementCharacter = 0xFFFD;

} // namespace zindle
