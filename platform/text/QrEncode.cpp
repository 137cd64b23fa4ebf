#include "platform/text/QrCode.h"

#include <memory>
#include <qrencode.h>

// MakeQrCode over libqrencode.

namespace zindle {

std::optional<QrCode> MakeQrCode(std::string_view text) {
    if (text.empty()) return std::nullopt;
    // The data call, not the string one: it takes the bytes as they are
    // (a NUL included) in 8-bit mode, with no guess at another mode.
    std::unique_ptr<QRcode, void (*)(QRcode*)> encoded(
        QRcode_encodeData(static_cast<int>(text.size()), reinterpret_cast<const unsigned char*>(text.data()),
                          0, QR_ECLEVEL_M),
        QRcode_free);
    if (!encoded || encoded->width <= 0) return std::nullopt;
    QrCode code;
    code.size = encoded->width;
    const std::size_t modules = static_cast<std::size_t>(code.size) * static_cast<std::size_t>(code.size);
    code.dark.resize(modules);
    // Bit 0 of each byte is the module's colour; the others say what it belongs to.
    for (std::size_t i = 0; i < modules; ++i)
        code.dark[i] = encoded->data[i] & 1;
    return code;
}

} // namespace zindle
