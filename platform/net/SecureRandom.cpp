#include "platform/net/SecureRandom.h"

#include <algorithm>
#include <unistd.h>

namespace zindle::net {

// getentropy is the system's strong source on Linux and the browser's
// crypto.getRandomValues in a page; it hands out at most 256 bytes a call and
// waits, at boot only, until the source is ready.
bool SecureRandom(std::span<std::byte> out) {
    std::size_t filled = 0;
    while (filled < out.size()) {
        std::size_t chunk = std::min<std::size_t>(256, out.size() - filled);
        if (getentropy(out.data() + filled, chunk) != 0) return false;
        filled += chunk;
    }
    return true;
}

} // namespace zindle::net
