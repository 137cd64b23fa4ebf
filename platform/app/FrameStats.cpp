/*
 * Averages frame and work times over windows of at least one second and formats each finished
 * window as one text line. The draw counts are not averaged: they come from the call that closes
 * the window.
 */
#include "platform/app/FrameStats.h"

#include <cstdio>

namespace zindle {

bool StatsMeter::Add(double now, double frameSeconds, double workSeconds, const DrawStats& drawn) {
    if (windowStart < 0) windowStart = now;
    ++frames;
    frameSum += frameSeconds;
    workSum += workSeconds;
    double span = now - windowStart;
    if (span < 1.0) return false;
    char text[240];
    std::snprintf(text, sizeof text,
                  "stats: %.1f fps, frame %.2f ms, work %.2f ms, %llu draw calls, %llu triangles "
                  "(shadows %llu and %llu)",
                  frames / span, 1000 * frameSum / frames, 1000 * workSum / frames,
                  static_cast<unsigned long long>(drawn.drawCalls),
                  static_cast<unsigned long long>(drawn.triangles),
                  static_cast<unsigned long long>(drawn.shadowDrawCalls),
                  static_cast<unsigned long long>(drawn.shadowTriangles));
    line = text;
    // The next window starts at the moment this one ended, so no time falls between two windows.
    windowStart = now;
    frames = 0;
    frameSum = 0;
    workSum = 0;
    return true;
}

} // namespace zindle
