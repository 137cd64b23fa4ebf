#pragma once

// Waiting with a deadline for loopback delivery, which is quick but not
// instant; the tests of sockets and of rooms share it.

#include "platform/net/IpAddress.h"

#include <chrono>
#include <thread>

namespace zindle::test {

inline const net::IpAddress Loopback = net::IpAddress::V4(127, 0, 0, 1);

template <class Condition>
bool Eventually(Condition condition, double seconds = 3.0) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

} // namespace zindle::test
