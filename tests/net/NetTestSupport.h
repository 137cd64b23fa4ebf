#pragma once

// What the socket suites share: the loopback address, waiting with a deadline
// for loopback delivery, and text as bytes.

#include "platform/net/IpAddress.h"

#include <chrono>
#include <cstddef>
#include <span>
#include <string_view>
#include <thread>

namespace zindle::net {

inline const IpAddress Loopback = IpAddress::V4(127, 0, 0, 1);

// Loopback delivery is quick but not instant; every wait has a deadline.
template <class Condition>
bool Eventually(Condition condition, double seconds = 3.0) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline std::span<const std::byte> Bytes(std::string_view text) {
    return std::as_bytes(std::span(text.data(), text.size()));
}

} // namespace zindle::net
