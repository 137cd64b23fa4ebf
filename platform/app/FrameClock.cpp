/*
 * Works out frame lengths and sleeps from times handed in as seconds. FrameClock measures from one
 * start to the next, while FrameLimiter moves a deadline on by one period a frame.
 */
#include "platform/app/FrameClock.h"

#include <cmath>

namespace zindle {

namespace {
double PeriodOf(double framesPerSecond) {
    if (!std::isfinite(framesPerSecond) || framesPerSecond <= 0) return 0;
    return 1 / framesPerSecond;
}
} // namespace

void FrameClock::SetTargetFrameRate(double framesPerSecond) {
    double period = PeriodOf(framesPerSecond);
    nominal = period > 0 ? period : 1.0 / 60;
}

void FrameClock::Start(double now) {
    origin = now;
    lastFrame = now;
    realTime = 0;
    started = true;
    skipGap = true;
    frames = 0;
}

void FrameClock::BeginFrame(double now) {
    if (!started) Start(now);
    if (skipGap)
        delta = static_cast<float>(nominal);
    else
        delta = now > lastFrame ? static_cast<float>(now - lastFrame) : 0.0f;
    skipGap = false;
    // Never moves back, so real time cannot shrink.
    if (now > lastFrame) lastFrame = now;
    realTime = lastFrame - origin;
    ++frames;
}

void FrameLimiter::SetTargetFrameRate(double framesPerSecond) {
    period = PeriodOf(framesPerSecond);
    scheduled = false;
}

double FrameLimiter::EndFrame(double frameStart, double now) {
    if (period <= 0) return 0;
    if (!scheduled) {
        next = frameStart;
        scheduled = true;
    }
    // At 50 frames a second, a frame begun at 10.000 and done at 10.005 has its deadline at 10.020
    // and sleeps 0.015; with under 0.003 left it would not sleep.
    next += period;
    double wait = next - now;
    // A sleep shorter than this costs more in wake-up jitter than it saves.
    if (wait < 0.15 * period) {
        next = now;
        return 0;
    }
    if (wait > period) {
        next = now + period; // the clock went backwards
        return period;
    }
    return wait;
}

} // namespace zindle
