#include "Runtime/PrivateRoom/RoomClock.h"

#include <chrono>

namespace zindle {

namespace {
const auto processStart = std::chrono::steady_clock::now();
}

float RealTimeClock::Now() {
    std::chrono::duration<double> since = std::chrono::steady_clock::now() - processStart;
    return static_cast<float>(since.count());
}

} // namespace zindle
