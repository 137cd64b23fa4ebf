#pragma once

#include "platform/text/Utf8.h"

#include <algorithm>
#include <cstddef>
#include <string>

namespace zindle {

// What the headless mode prints must not steer a terminal: a host's error text
// is someone else's words. C0 and C1 controls, DEL and the bidirectional
// overrides become spaces (so that one status is always one line); any other
// valid UTF-8 stays, and each byte that is not part of valid UTF-8 (the game's
// decoder finds them) becomes a space, so a bad byte never takes a good
// character with it.
inline std::string TerminalSafe(const std::string& text) {
    // Most lines (every trace, status and stats line) are printable ASCII throughout.
    if (std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) return text;
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Char c = DecodeUtf8At(text, i);
        const char32_t code = c.code;
        const bool control = code < 0x20 || (code >= 0x7F && code <= 0x9F) ||
                             (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
        if (!c.valid)
            out.append(c.size, ' ');
        else if (control)
            out += ' ';
        else
            out.append(text, i, c.size);
        i += c.size;
    }
    return out;
}

} // namespace zindle
