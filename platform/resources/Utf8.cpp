#include "platform/resources/Utf8.h"

namespace zindle {

void DecodeUtf8(std::string_view text, std::u32string& out) {
    out.clear();
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        unsigned char lead = bytes[i];
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        int length = 0;
        char32_t value = 0;
        char32_t minimum = 0;
        if ((lead & 0xE0) == 0xC0) {
            length = 2;
            value = lead & 0x1F;
            minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            value = lead & 0x0F;
            minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            value = lead & 0x07;
            minimum = 0x10000;
        }
        int taken = 1;
        bool valid = length > 0;
        while (valid && taken < length) {
            if (i + static_cast<std::size_t>(taken) >= size || (bytes[i + taken] & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            value = (value << 6) | (bytes[i + taken] & 0x3F);
            ++taken;
        }
        if (valid && (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)))
            valid = false;
        out.push_back(valid ? value : ReplacementCharacter);
        // A broken sequence skips only what was read of it, so the byte that
        // broke it starts the next character.
        i += valid ? static_cast<std::size_t>(length) : static_cast<std::size_t>(taken);
    }
}

std::u32string DecodeUtf8(std::string_view text) {
    std::u32string out;
    DecodeUtf8(text, out);
    return out;
}

} // namespace zindle
