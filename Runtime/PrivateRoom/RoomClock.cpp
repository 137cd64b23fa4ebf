/*
 * Counts seconds on the steady clock, which system time changes cannot move.
 */
#include "Runtime/PrivateRoom/RoomClock.h"

#include <chrono>

namespace zindle {

namespace {
// Shared start, so readings from different RealTimeClock objects can be compared.
const auto processStart = std::chrono::steady_clock::now();
}

double RealTimeClock::Now() {
    std::chrono::duration<double> since = std::chrono::steady_clock::now() - processStart;
    return since.count();
}

} // namespace zindle
