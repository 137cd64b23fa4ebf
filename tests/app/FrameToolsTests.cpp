/*
 * Checks three small helpers: short ids for fingers, screenshot file names that avoid files
 * already there, and a statistics line made once a second. The id and statistics tests feed one
 * object a run of calls, so each expectation rests on the calls before it. The screenshot test
 * keeps its state on disk instead, in a folder of its own.
 */
#include "platform/app/FingerIds.h"
#include "platform/app/FrameStats.h"
#include "platform/app/Screenshot.h"

#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace zindle {
namespace {

TEST(FingerIds, SmallIdsReusedLowestFirst) {
    FingerIds ids;
    EXPECT_EQ(ids.Press(9000000001), 0);
    EXPECT_EQ(ids.Press(-77), 1);
    EXPECT_EQ(ids.Press(42), 2);
    EXPECT_EQ(ids.Press(-77), 1) << "a finger already down keeps its id";
    EXPECT_EQ(ids.Release(9000000001), 0);
    EXPECT_EQ(ids.Find(9000000001), std::nullopt);
    EXPECT_EQ(ids.Press(5), 0) << "the lowest free id comes back first";
    EXPECT_EQ(ids.Release(123), std::nullopt) << "a finger never seen pressing";
    EXPECT_EQ(ids.Find(42), 2);
}

TEST(ScreenshotFileName, DateAndTimeAndNoOverwrite) {
    // The process id keeps two runs at once out of each other's folder.
    auto folder = std::filesystem::temp_directory_path() / ("zindle-shots-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::tm when{};
    when.tm_year = 2025 - 1900;
    // Months count from 0 in std::tm, so 2 is March.
    when.tm_mon = 2;
    when.tm_mday = 4;
    when.tm_hour = 9;
    when.tm_min = 5;
    when.tm_sec = 7;
    EXPECT_EQ(ScreenshotFileName(when, folder), "zindle-2025-03-04-09-05-07.png");
    std::ofstream(folder / "zindle-2025-03-04-09-05-07.png") << "x";
    EXPECT_EQ(ScreenshotFileName(when, folder), "zindle-2025-03-04-09-05-07-2.png");
    std::ofstream(folder / "zindle-2025-03-04-09-05-07-2.png") << "x";
    EXPECT_EQ(ScreenshotFileName(when, folder), "zindle-2025-03-04-09-05-07-3.png");
    std::filesystem::remove_all(folder);
}

TEST(StatsMeter, OneLinePerSecondWithAverages) {
    StatsMeter meter;
    DrawStats drawn{23, 14500, 9, 5200};
    bool printed = false;
    int lines = 0;
    // The times run from 0 to 2 s; lines fall due at 1 s and on the last call.
    for (int i = 0; i <= 120; ++i) {
        printed = meter.Add(i / 60.0, 1 / 60.0, 0.004, drawn);
        lines += printed;
    }
    EXPECT_EQ(lines, 2);
    EXPECT_TRUE(printed);
    EXPECT_EQ(meter.Line(), "stats: 60.0 fps, frame 16.67 ms, work 4.00 ms, 23 draw calls, 14500 triangles "
                            "(shadows 9 and 5200)");
}

} // namespace
} // namespace zindle
