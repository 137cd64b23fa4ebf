#pragma once

// Frame timing as plain arithmetic on seconds handed in, so the rules can be
// tested without waiting: the app frame passes a steady clock's reading.

#include <cstdint>

namespace zindle {

class FrameClock {
public:
    explicit FrameClock(double targetFrameRate = 60) { SetTargetFrameRate(targetFrameRate); }

    void SetTargetFrameRate(double framesPerSecond);
    double TargetFrameRate() const { return 1 / nominal; }

    // The clock's zero: real time counts from here.
    void Start(double now);
    // Call once at the start of every frame.
    void BeginFrame(double now);
    // The app comes back from the background: the next frame lasts one nominal
    // frame instead of the whole time away, so nothing leaps ahead.
    void Resumed() { skipGap = true; }

    // Unscaled duration of the previous frame in seconds: start to start. The
    // first frame, and the first after a resume, count one nominal frame; a
    // clock that goes backwards counts 0.
    float DeltaTime() const { return delta; }
    // Seconds since Start at the beginning of this frame; never pauses.
    double RealTime() const { return realTime; }
    std::uint64_t FrameCount() const { return frames; }

private:
    double nominal = 1.0 / 60;
    double origin = 0;
    double lastFrame = 0;
    double realTime = 0;
    float delta = 0;
    bool started = false;
    bool skipGap = true;
    std::uint64_t frames = 0;
};

// Keeps frames from running faster than the target when the swap does not
// wait for the display (vsync refused, or a virtual display). With a real
// vsync the frames arrive on time and it never sleeps.
class FrameLimiter {
public:
    explicit FrameLimiter(double targetFrameRate = 60) { SetTargetFrameRate(targetFrameRate); }
    void SetTargetFrameRate(double framesPerSecond);

    // Called at the end of a frame that began at frameStart; returns how long
    // to sleep before the next one. Deadlines advance by whole periods so the rate does not drift; a
    // frame that is late, or too nearly on time to be worth a sleep, starts the
    // schedule afresh instead of rushing to catch up.
    double EndFrame(double frameStart, double now);

private:
    double period = 1.0 / 60;
    double next = 0;
    bool scheduled = false;
};

} // namespace zindle
