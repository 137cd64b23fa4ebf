/*
 * Picks the first private, non-loopback IPv4 address among the device's own, as text, or a Dutch
 * hint when there is none.
 */
#include "Runtime/PrivateRoom/PrivateRoom.h"
#include "platform/net/OwnAddresses.h"

namespace zindle {

bool PrivateRoom::PrivateAddress(const net::IpAddress& ip) {
    auto bytes = ip.Bytes();
    if (bytes.size() != 4) return false;
    switch (bytes[0]) {
    case 10:
    case 127:
        return true;
    case 172:
        // Holds for second bytes 16 to 31: 31 >> 4 is 1, 32 >> 4 is 2.
        return (bytes[1] >> 4) == 1;
    case 192:
        return bytes[1] == 168;
    default:
        return false;
    }
}

std::string PrivateRoom::LocalAddress(const std::optional<std::vector<net::IpAddress>>& own) {
    if (own) {
        // PrivateAddress also accepts 127, so loopback needs its own test.
        for (const net::IpAddress& ip : *own)
            if (ip.IsV4() && PrivateAddress(ip) && !ip.IsLoopback()) return ip.ToString();
    }
    return "Controleer wifi-instellingen";
}

std::string PrivateRoom::LocalAddress() {
    return LocalAddress(net::OwnAddresses());
}

} // namespace zindle
