/*
 * Walks the system's linked list of interface addresses and copies out the IPv4 and IPv6 ones
 * whose interface is up.
 */
#include "platform/net/OwnAddresses.h"

#include <cstring>
#include <ifaddrs.h>
#include <memory>
#include <net/if.h>
#include <netinet/in.h>

namespace zindle::net {

std::optional<std::vector<IpAddress>> OwnAddresses() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return std::nullopt;
    // Frees the whole list on return, and also if growing the vector throws.
    std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> owner(list, &freeifaddrs);

    std::vector<IpAddress> addresses;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // An interface may have no address at all, so the null test must come before sa_family is
        // read.
        if (!entry->ifa_addr || !(entry->ifa_flags & IFF_UP)) continue;
        if (entry->ifa_addr->sa_family == AF_INET) {
            sockaddr_in in;
            std::memcpy(&in, entry->ifa_addr, sizeof in);
            // The bytes already lie in network order, so b[0] is the first dotted number.
            auto b = reinterpret_cast<const std::uint8_t*>(&in.sin_addr.s_addr);
            addresses.push_back(IpAddress::V4(b[0], b[1], b[2], b[3]));
        } else if (entry->ifa_addr->sa_family == AF_INET6) {
            sockaddr_in6 in6;
            std::memcpy(&in6, entry->ifa_addr, sizeof in6);
            std::array<std::uint8_t, 16> bytes;
            std::memcpy(bytes.data(), &in6.sin6_addr, bytes.size());
            addresses.push_back(IpAddress::V6(bytes));
        }
    }
    return addresses;
}

} // namespace zindle::net
