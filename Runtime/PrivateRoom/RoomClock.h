#pragma once

// The room's sense of time: seconds since the game started, as a double (a
// float would round a host left running for days to whole seconds), from the real-time clock and never from
// game time. Every timer of the room reads it through this interface, so tests move time instead of waiting.

namespace zindle {

class RoomClock {
public:
    virtual ~RoomClock() = default;
    virtual double Now() = 0;
};

// Real time since the process started.
class RealTimeClock final : public RoomClock {
public:
    double Now() override;
};

} // namespace zindle
