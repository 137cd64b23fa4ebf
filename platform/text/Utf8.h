#pragma once

// The game's one UTF-8 decoder, for everything that reads text it did not
// write itself: the room's lines, the font, the interface's labels and
// fields, the headless mode's output. Header-only and standard library only,
// so every layer may use it. One rule for bad bytes, the Unicode standard's recommended
// practice: each maximal ill-formed subsequence becomes one U+FFFD and
// decoding goes on at the byte after it. So a byte that can never start a
// character (a lone continuation byte, C0, C1, F5 to FF) is one U+FFFD; a lead
// byte whose next byte is not allowed after it (the start of an overlong
// form, a surrogate or a value past U+10FFFF) is one U+FFFD and that next byte
// is decoded afresh; a good start cut short (by another byte or the end of
// the text) is one U+FFFD for what there was of it. Bad text still lays out
// instead of vanishing, and one bad byte never swallows a good character.

#include <cstddef>
#include <string>
#include <string_view>

namespace zindle {

constexpr char32_t ReplacementCharacter = 0xFFFD;

// One step of decoding: a character, or one ill-formed subsequence.
struct Utf8Char {
    char32_t code = ReplacementCharacter; // ReplacementCharacter when !valid
    std::size_t size = 1;                 // bytes it covers, 1 to 4
    bool valid = false;
    // A good start that the text ends before it is complete: a stream may
    // finish it with its next bytes (still not valid here).
    bool truncated = false;
};

// The character that starts at text[at]; at must be below text.size().
constexpr Utf8Char DecodeUtf8At(std::string_view text, std::size_t at) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return {lead, 1, true};
    std::size_t length = 0;
    char32_t code = 0;
    unsigned char low = 0x80, high = 0xBF; // the bytes allowed second
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;  // overlong
        if (lead == 0xED) high = 0x9F; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        if (lead == 0xF0) low = 0x90;  // overlong
        if (lead == 0xF4) high = 0x8F; // past U+10FFFF
    } else {
        return {};
    }
    std::size_t k = 1;
    for (; k < length && at + k < text.size(); ++k) {
        const unsigned char next = byte(at + k);
        if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) break;
        code = (code << 6) | (next & 0x3F);
    }
    if (k < length) return {ReplacementCharacter, k, false, at + k == text.size()};
    return {code, length, true};
}

// A code point as UTF-8. The caller passes a Unicode scalar value (what the
// decoder gives: never a surrogate, never past U+10FFFF).
inline void AppendUtf8(char32_t c, std::string& out) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace zindle
