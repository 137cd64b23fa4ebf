#include "platform/text/QrCode.h"

namespace zindle {

// Light is the block and dark the blank: most terminals are light text on a
// dark background, so the blocks make the light modules and the quiet zone,
// and the terminal's own background the dark ones. The row below the last is
// quiet zone too, so an odd number of rows ends in light.
std::string QrTerminalText(const QrCode& code) {
    static constexpr const char* Cells[2][2] = {
        // [top dark][bottom dark]
        {"\u2588", "\u2580"}, // light over light, light over dark
        {"\u2584", " "},      // dark over light, dark over dark
    };
    const int first = -QrCode::QuietZone;
    const int end = code.size + QrCode::QuietZone;
    std::string text;
    for (int y = first; y < end; y += 2) {
        for (int x = first; x < end; ++x)
            text += Cells[code.Dark(x, y)][code.Dark(x, y + 1)];
        text += '\n';
    }
    return text;
}

} // namespace zindle
