#pragma once

// The --stats line: frames per second, the average frame (start to start) and
// the work in it (without the limiter's sleep), and what the last frame drew.

#include <cstdint>
#include <string>

namespace zindle {

struct DrawStats {
    std::uint64_t drawCalls = 0;
    std::uint64_t triangles = 0;       // every pass, the shadow pass included
    std::uint64_t shadowDrawCalls = 0; // of those, the shadow pass's
    std::uint64_t shadowTriangles = 0;
};

class StatsMeter {
public:
    // One finished frame; returns true when a second has gathered and Line() is fresh.
    bool Add(double now, double frameSeconds, double workSeconds, const DrawStats& drawn);
    const std::string& Line() const { return line; }

private:
    double windowStart = -1;
    int frames = 0;
    double frameSum = 0;
    double workSum = 0;
    std::string line;
};

} // namespace zindle
