#include "platform/app/FrameClock.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace zindle {
namespace {

TEST(FrameClock, DurationsRunStartToStartAndSkipTheTimeAway) {
    struct Step {
        const char* what;
        double now;
        bool resumedBefore;
        float delta;
        double realTime;
    };
    const std::vector<Step> steps = {
        {"first frame counts one nominal frame", 100.0, false, 1.0f / 60, 0.0},
        {"then start to start", 100.02, false, 0.02f, 0.02},
        {"a long stall is reported as it was", 100.52, false, 0.5f, 0.52},
        {"a clock that steps back gives 0", 100.50, false, 0.0f, 0.52},
        {"time away in the background counts one frame", 160.0, true, 1.0f / 60, 60.0},
        {"and then start to start again", 160.01, false, 0.01f, 60.01},
    };
    FrameClock clock(60);
    clock.Start(100.0);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.resumedBefore) clock.Resumed();
        clock.BeginFrame(step.now);
        EXPECT_NEAR(clock.DeltaTime(), step.delta, 1e-6);
        EXPECT_NEAR(clock.RealTime(), step.realTime, 1e-9);
    }
    EXPECT_EQ(clock.FrameCount(), steps.size());
}

TEST(FrameClock, NominalFrameFollowsTheTargetAndIgnoresNonsense) {
    FrameClock clock(30);
    clock.Start(0);
    clock.BeginFrame(0);
    EXPECT_NEAR(clock.DeltaTime(), 1.0f / 30, 1e-6);
    clock.SetTargetFrameRate(0); // keeps a sane frame rather than dividing by zero
    clock.Resumed();
    clock.BeginFrame(1);
    EXPECT_NEAR(clock.DeltaTime(), 1.0f / 60, 1e-6);
}

// Simulates frames that take `work` seconds and a swap that waits until the
// next display refresh of `refresh` seconds (0: does not wait), sleeping as
// the limiter says. Returns the frame start times.
std::vector<double> Simulate(double work, double refresh, int frames, double stallAt = -1) {
    FrameLimiter limiter(60);
    std::vector<double> starts;
    double now = 0;
    for (int i = 0; i < frames; ++i) {
        starts.push_back(now);
        double start = now;
        now += work;
        if (i == stallAt) now += 0.2;
        if (refresh > 0) now = std::ceil(now / refresh - 1e-9) * refresh;
        now += limiter.EndFrame(start, now);
    }
    return starts;
}

TEST(FrameLimiter, HoldsSixtyWhenTheSwapDoesNotWait) {
    auto starts = Simulate(0.003, 0, 601);
    EXPECT_NEAR((starts.back() - starts.front()) / 600, 1.0 / 60, 1e-6);
    for (std::size_t i = 1; i < starts.size(); ++i)
        EXPECT_GE(starts[i] - starts[i - 1], 1.0 / 60 - 1e-9);
}

TEST(FrameLimiter, NeverSleepsBehindARealVsync) {
    // A display a hair faster than 60 Hz: a limiter that kept its own
    // schedule would slowly slip behind the refresh and drop a frame.
    double refresh = 1.0 / 60.05;
    FrameLimiter limiter(60);
    double now = 0;
    for (int i = 0; i < 2000; ++i) {
        double start = now;
        now = std::ceil((now + 0.004) / refresh - 1e-9) * refresh;
        ASSERT_EQ(limiter.EndFrame(start, now), 0.0) << "frame " << i;
    }
}

TEST(FrameLimiter, ALateFrameIsNotFollowedByARush) {
    auto starts = Simulate(0.003, 0, 40, 20);
    for (std::size_t i = 22; i < starts.size(); ++i)
        EXPECT_NEAR(starts[i] - starts[i - 1], 1.0 / 60, 1e-6) << "frame " << i;
}

TEST(FrameLimiter, ZeroTargetMeansUnlimited) {
    FrameLimiter limiter(0);
    EXPECT_EQ(limiter.EndFrame(0.999, 1.0), 0.0);
    EXPECT_EQ(limiter.EndFrame(1.0, 1.001), 0.0);
}

} // namespace
} // namespace zindle
