#include "platform/text/QrCode.h"

// A browser never hosts a room, so it never has a code to show.

namespace zindle {

std::optional<QrCode> MakeQrCode(std::string_view) {
    return std::nullopt;
}

} // namespace zindle
