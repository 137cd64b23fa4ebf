/*
 * Builds addresses from bytes, reads strict dotted IPv4 text and prints either family. An IPv4
 * address uses the first four bytes and leaves the rest zero, which equality over the whole array
 * relies on.
 */
#include "platform/net/IpAddress.h"

#include <algorithm>
#include <arpa/inet.h>

namespace zindle::net {

IpAddress IpAddress::V4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    IpAddress ip;
    ip.bytes[0] = a;
    ip.bytes[1] = b;
    ip.bytes[2] = c;
    ip.bytes[3] = d;
    ip.size = 4;
    return ip;
}

IpAddress IpAddress::V6(const std::array<std::uint8_t, 16>& bytes) {
    IpAddress ip;
    ip.bytes = bytes;
    ip.size = 16;
    return ip;
}

std::optional<IpAddress> IpAddress::ParseV4(std::string_view text) {
    std::array<std::uint8_t, 4> parts{};
    std::size_t i = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (i >= text.size() || text[i] != '.') return std::nullopt;
            ++i;
        }
        std::size_t start = i;
        int value = 0;
        // Stops after three digits, so value stays at most 999; in "1234" the fourth digit then
        // fails the dot or end test.
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 3) {
            value = value * 10 + (text[i] - '0');
            ++i;
        }
        std::size_t digits = i - start;
        if (digits == 0 || value > 255) return std::nullopt;
        // A lone "0" passes, while "01" and "00" do not.
        if (digits > 1 && text[start] == '0') return std::nullopt;
        parts[part] = static_cast<std::uint8_t>(value);
    }
    if (i != text.size()) return std::nullopt;
    return V4(parts[0], parts[1], parts[2], parts[3]);
}

bool IpAddress::IsLoopback() const {
    if (IsV4()) return bytes[0] == 127;
    static constexpr std::array<std::uint8_t, 16> loopback{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    // IPv6 loopback is one address, so the whole array must match.
    return bytes == loopback;
}

std::string IpAddress::ToString() const {
    char text[INET6_ADDRSTRLEN] = {};
    if (!inet_ntop(IsV4() ? AF_INET : AF_INET6, bytes.data(), text, sizeof text)) return {};
    return text;
}

} // namespace zindle::net
