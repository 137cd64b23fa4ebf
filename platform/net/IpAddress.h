#pragma once

// An IPv4 or IPv6 address as its bytes in network order.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zindle::net {

class IpAddress {
public:
    // 0.0.0.0
    IpAddress() = default;
    static IpAddress V4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d);
    static IpAddress V6(const std::array<std::uint8_t, 16>& bytes);

    // Four decimal numbers 0..255 joined by dots and nothing else: no leading
    // zeros (which other parsers read as octal), no shortened forms such as
    // "127.1", no spaces, no host names. Anything else is nullopt.
    static std::optional<IpAddress> ParseV4(std::string_view text);

    bool IsV4() const { return size == 4; }
    // 4 bytes for IPv4, 16 for IPv6.
    std::span<const std::uint8_t> Bytes() const { return {bytes.data(), size}; }
    // 127.0.0.0/8 or ::1.
    bool IsLoopback() const;
    // Dotted decimal for IPv4, the usual colon form for IPv6.
    std::string ToString() const;

    bool operator==(const IpAddress& other) const { return size == other.size && bytes == other.bytes; }

private:
    std::array<std::uint8_t, 16> bytes{};
    std::size_t size = 4;
};

} // namespace zindle::net
