#pragma once

// What the socket suites share: the loopback address and waiting for
// loopback delivery (tests/support/Eventually.h), and text as bytes.

#include "platform/net/IpAddress.h"
#include "tests/support/Eventually.h"

#include <cstddef>
#include <span>
#include <string_view>

namespace zindle::net {

using test::Eventually;
using test::Loopback;

inline std::span<const std::byte> Bytes(std::string_view text) {
    return std::as_bytes(std::span(text.data(), text.size()));
}

} // namespace zindle::net
