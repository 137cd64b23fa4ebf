/*
 * Turns a whole UTF-8 text into code points, calling DecodeUtf8At repeatedly and moving on by the
 * size each call reports.
 */
#include "platform/resources/Utf8.h"

namespace zindle {

void DecodeUtf8(std::string_view text, std::u32string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Char c = DecodeUtf8At(text, i);
        out.push_back(c.code);
        i += c.size;
    }
}

std::u32string DecodeUtf8(std::string_view text) {
    std::u32string out;
    DecodeUtf8(text, out);
    return out;
}

} // namespace zindle
