#include "platform/net/SecureRandom.h"

#include <cerrno>
#include <sys/random.h>

namespace zindle::net {

bool SecureRandom(std::span<std::byte> out) {
    std::size_t filled = 0;
    while (filled < out.size()) {
        ssize_t got = getrandom(out.data() + filled, out.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // Requests above 256 bytes may come back short; ask for the rest.
        filled += static_cast<std::size_t>(got);
    }
    return true;
}

} // namespace zindle::net
