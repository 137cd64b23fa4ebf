#pragma once

// The room's QR code, as modules: what a phone's camera reads to open the
// host's web client. Encoded in 8-bit mode at error correction M (a screen
// across a living room can take a smudge), the text exactly as given.
//
// The code carries no quiet zone: whoever draws it leaves QuietZone light
// modules on every side, or cameras will not find it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zindle {

struct QrCode {
    static constexpr int QuietZone = 4; // modules

    int size = 0;                   // modules a side
    std::vector<std::uint8_t> dark; // size × size, row by row from the top-left module, 1 = dark

    // Outside the code (the quiet zone) reads as light.
    bool Dark(int x, int y) const {
        return x >= 0 && y >= 0 && x < size && y < size &&
               dark[static_cast<std::size_t>(y) * static_cast<std::size_t>(size) +
                    static_cast<std::size_t>(x)];
    }
};

// The smallest code that holds the text; nullopt for text that no code
// holds (empty, or over the 2331 bytes of the largest).
std::optional<QrCode> MakeQrCode(std::string_view text);

// The code with its quiet zone for a terminal: two module rows a character
// row with the half blocks, one line each, every line ending in "\n".
std::string QrTerminalText(const QrCode& code);

} // namespace zindle
