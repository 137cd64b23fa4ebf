// A full room for a long while: one `zindle --headless --host` and seven
// `--headless --join` processes on loopback, each member steered at 30 inputs
// a second while the host goes through every game in turn. At the end no
// member has dropped, every seat's inputs were all taken in seq order, and
// no process grew much. Memory and the host's CPU per frame are printed.
//
// ZINDLE_SOAK_SECONDS sets the length (60 unless told); the long form:
//   ZINDLE_SOAK_SECONDS=600 build/tests/party/PartySoakTests
//
// Beside it a shorter room (40 s unless ZINDLE_SOAK_SECONDS is set) in which
// one member stops reading: it must lose its seat to a bot while every other
// member goes on getting its snapshots; the snapshots a second each device
// played by the test saw, per five seconds, are printed.

#include "tests/support/HeadlessProcess.h"
#include "tests/support/PartyMembers.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <vector>

namespace zindle::test {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool UnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool UnderAddressSanitizer = true;
#else
constexpr bool UnderAddressSanitizer = false;
#endif
#else
constexpr bool UnderAddressSanitizer = false;
#endif

constexpr int Members = 7;
constexpr long MaxGrowthKb = 8 * 1024;

// The run's length in seconds; nullopt for a value that is not a positive whole number.
std::optional<int> SoakSeconds() {
    return WholeNumberSetting("ZINDLE_SOAK_SECONDS", 60, std::numeric_limits<int>::max());
}

// VmRSS of a live process in kB, or -1.
long ResidentKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// User plus system CPU time of a process in seconds, or -1.
double CpuSeconds(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    // After the name: state, then fields 4..; utime and stime are fields 14 and 15.
    std::istringstream rest(stat.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int number = 3; number <= 15 && rest >> field; ++number)
        if (number >= 14) ticks += std::strtod(field.c_str(), nullptr);
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Resident memory of one process over the run: samples of (seconds in, kB).
struct MemoryTrace {
    std::string name;
    std::vector<std::pair<double, long>> samples;

    // The largest sample within [from, to).
    long PeakBetween(double from, double to) const {
        long peak = -1;
        for (auto [t, kb] : samples)
            if (t >= from && t < to) peak = std::max(peak, kb);
        return peak;
    }
};

// A headless host on a free port, with the code it shows.
struct Room {
    std::unique_ptr<Zindle> host;
    std::string port, code;
};

void OpenRoom(Room& room) {
    // A port free a moment ago can be taken in the meantime: then another.
    for (int attempt = 0; attempt < 3 && room.code.empty(); ++attempt) {
        room.port = FreePort();
        ASSERT_FALSE(room.port.empty());
        room.host =
            std::make_unique<Zindle>(std::vector<std::string>{"--headless", "--host", "--port", room.port});
        ASSERT_TRUE(room.host->Started());
        room.code = RoomCodeOf(*room.host);
    }
    ASSERT_EQ(room.code.size(), 6u) << room.host->seen;
}

TEST(PartySoak, SevenMembersPlayEveryGameWithoutADropALostInputOrGrowth) {
    std::optional<int> seconds = SoakSeconds();
    ASSERT_TRUE(seconds) << "ZINDLE_SOAK_SECONDS must be a positive whole number of seconds";

    Room room;
    ASSERT_NO_FATAL_FAILURE(OpenRoom(room));
    std::unique_ptr<Zindle>& host = room.host;
    const std::string &port = room.port, &code = room.code;

    std::vector<std::unique_ptr<Zindle>> members;
    for (int i = 0; i < Members; ++i) {
        members.push_back(std::make_unique<Zindle>(
            std::vector<std::string>{"--headless", "--join", "127.0.0.1", code, "--port", port}));
        Zindle& member = *members.back();
        ASSERT_TRUE(member.LineStarting("Verbonden met familiekamer")) << member.seen;
        // Joined one after another, so the seats go in order.
        ASSERT_TRUE(member.StatusShows("localId=" + std::to_string(i + 1) + " ")) << member.seen;
    }
    ASSERT_TRUE(host->StatusShows("humans=8 "));

    std::vector<MemoryTrace> memory;
    memory.push_back({"host", {}});
    for (int i = 0; i < Members; ++i)
        memory.push_back({"member " + std::to_string(i + 1), {}});
    auto processes = [&](int index) -> Zindle& { return index == 0 ? *host : *members[index - 1]; };

    std::optional<HostStats> before = AskHostStats(*host);
    ASSERT_TRUE(before);
    const double cpuBefore = CpuSeconds(host->Pid());

    // The host goes round plaza, 1, 2, 3 and back, some eight changes in a run.
    const double gameLength = std::clamp(*seconds / 8.0, 2.0, 15.0);
    const int games[] = {1, 2, 3, 0};
    int nextGame = 0;
    std::array<bool, 4> shown{};
    double nextChange = gameLength;
    double nextSample = 0;

    const auto start = Clock::now();
    InputPacer pacer(start);
    for (long n = 0;; ++n) {
        const double t = std::chrono::duration<double>(Clock::now() - start).count();
        if (t >= *seconds) break;
        for (int i = 0; i < Members; ++i) {
            // Every member walks its own circle and jumps now and then, each at another moment.
            members[i]->Say(WalkInput(i, t, (n + 5 * i) % 23 == 0));
        }
        if (t >= nextChange) {
            host->Say("start " + std::to_string(games[nextGame]));
            host->Say("status");
            nextGame = (nextGame + 1) % 4;
            nextChange += gameLength;
        }
        // What the host says comes without waiting: its status answers show the games it went through.
        while (auto line = host->Line(0)) {
            host->seen += *line + "\n";
            if (line->rfind("humans=8 game=", 0) == 0)
                shown[static_cast<std::size_t>((*line)[14] - '0') % 4] = true;
        }
        if (t >= nextSample) {
            for (int p = 0; p <= Members; ++p)
                memory[static_cast<std::size_t>(p)].samples.emplace_back(t, ResidentKb(processes(p).Pid()));
            nextSample += 1;
        }
        pacer.Wait();
    }

    std::optional<HostStats> after = AskHostStats(*host);
    ASSERT_TRUE(after);
    const double cpuAfter = CpuSeconds(host->Pid());
    EXPECT_TRUE((shown[0] && shown[1] && shown[2] && shown[3]) || *seconds <= 4 * gameLength)
        << "the host went through every game:\n"
        << host->seen;

    // No member dropped: each is still in its seat and the host still counts eight.
    std::vector<long long> sent(Members);
    for (int i = 0; i < Members; ++i) {
        Zindle& member = *members[i];
        EXPECT_TRUE(
            member.StatusShows("localId=" + std::to_string(i + 1) + " status=Verbonden met familiekamer"))
            << member.seen;
        auto inputs = InputsSent(member);
        ASSERT_TRUE(inputs) << member.seen;
        sent[i] = *inputs;
        EXPECT_GT(sent[i], static_cast<long long>(*seconds)) << "a member sends one input per step";
        EXPECT_EQ(member.seen.find("Verbinding verbroken"), std::string::npos) << member.seen;
    }
    EXPECT_TRUE(host->StatusShows("humans=8 "));

    // Every input sent has reached the host and was taken: the host's seq has
    // caught up with what each member had sent, and with every step taken once
    // and in order, the count of inputs taken equals that seq and none was refused.
    std::optional<HostStats> last = AwaitInputsTaken(*host, sent);
    ASSERT_TRUE(last) << host->seen;
    ASSERT_EQ(last->seats.size(), std::size_t{Members}) << host->seen;
    ExpectInputsTakenInOrder(*last, Members);

    // Memory: the first and the last minute of a long run, the first and last tenth of a short one.
    const double window = *seconds >= 600 ? 60 : *seconds / 10.0;
    std::printf("resident memory, peak of the first and the last %.0f s (kB):\n", window);
    for (const MemoryTrace& trace : memory) {
        const long first = trace.PeakBetween(0, window);
        const long lastKb = trace.PeakBetween(*seconds - window, *seconds + 1.0);
        std::printf("  %-9s %8ld %8ld  %+ld\n", trace.name.c_str(), first, lastKb, lastKb - first);
        EXPECT_GT(first, 0) << trace.name;
        // The sanitizer keeps freed memory in quarantine, so growth says nothing there.
        if (!UnderAddressSanitizer) {
            EXPECT_LT(lastKb - first, MaxGrowthKb) << trace.name << " grew";
        }
    }
    const long long frames = after->frames - before->frames;
    if (frames > 0 && cpuBefore >= 0 && cpuAfter >= 0)
        std::printf("host CPU per frame: %.1f us (%lld frames, %.2f s of CPU in %d s)\n",
                    (cpuAfter - cpuBefore) / static_cast<double>(frames) * 1e6, frames, cpuAfter - cpuBefore,
                    *seconds);
    std::fflush(stdout);

    QuitAll(members, *host);
}

TEST(PartySoak, AMemberThatStopsReadingGoesBackToItsBotWhileEveryOtherIsServedThroughout) {
    std::optional<int> seconds = SoakSeconds();
    ASSERT_TRUE(seconds) << "ZINDLE_SOAK_SECONDS must be a positive whole number of seconds";
    if (!std::getenv("ZINDLE_SOAK_SECONDS")) seconds = 40;
    constexpr int Headless = 3;  // seats 1-3: the game's own client, steered as in the soak above
    constexpr int Counting = 3;  // seats 4-6: counted by the test
    constexpr double DeafAt = 5; // when seat 7 stops reading
    constexpr double Window = 5;
    constexpr int MinPerWindow = 35; // 7 a second, against the ten the host sends

    Room room;
    ASSERT_NO_FATAL_FAILURE(OpenRoom(room));
    std::unique_ptr<Zindle>& host = room.host;
    const std::string &port = room.port, &code = room.code;
    const auto roomPort = static_cast<std::uint16_t>(std::stoi(port));

    std::vector<std::unique_ptr<Zindle>> members;
    for (int i = 0; i < Headless; ++i) {
        members.push_back(std::make_unique<Zindle>(
            std::vector<std::string>{"--headless", "--join", "127.0.0.1", code, "--port", port}));
        ASSERT_TRUE(members.back()->StatusShows("localId=" + std::to_string(i + 1) + " "))
            << members.back()->seen;
    }
    std::atomic<bool> deaf{false};
    std::vector<std::unique_ptr<CountingMember>> counted;
    for (int i = 0; i <= Counting; ++i) { // the last one, seat 7, is the one that stops reading
        CountingMember::Options options;
        options.x = 0.5, options.z = -0.5;
        if (i == Counting) options.reads = [&deaf] { return !deaf; };
        counted.push_back(
            std::make_unique<CountingMember>(roomPort, code, static_cast<std::uint8_t>(2 + i), options));
        ASSERT_TRUE(counted.back()->Welcomed()) << "seat " << Headless + i + 1;
    }
    ASSERT_TRUE(host->StatusShows("humans=8 "));

    const auto start = Clock::now();
    InputPacer pacer(start);
    std::optional<double> botAgainAt;
    double nextAsk = 0;
    for (long n = 0;; ++n) {
        const double t = std::chrono::duration<double>(Clock::now() - start).count();
        if (t >= *seconds) break;
        if (t >= DeafAt) deaf = true;
        for (int i = 0; i < Headless; ++i)
            members[i]->Say(WalkInput(i, t, (n + 5 * i) % 23 == 0));
        if (t >= nextAsk && !botAgainAt) {
            host->Say("status");
            nextAsk += 0.25;
        }
        while (auto line = host->Line(0)) {
            host->seen += *line + "\n";
            if (!botAgainAt && line->rfind("humans=7 ", 0) == 0) botAgainAt = t;
        }
        pacer.Wait();
    }
    const auto end = Clock::now();

    ASSERT_TRUE(botAgainAt) << "the member that stopped reading kept its seat:\n" << host->seen;
    std::printf("the member that stopped reading lost its seat %.2f s later\n", *botAgainAt - DeafAt);
    EXPECT_LT(*botAgainAt - DeafAt, 8.0);
    EXPECT_TRUE(host->StatusShows("humans=7 "));

    std::printf("snapshots a second per %.0f s, seats %d-%d:\n", Window, Headless + 1, Headless + Counting);
    for (int i = 0; i < Counting; ++i) {
        CountingMember& member = *counted[static_cast<std::size_t>(i)];
        EXPECT_FALSE(member.Closed()) << "seat " << Headless + i + 1;
        std::printf("  seat %d:", Headless + i + 1);
        for (auto from = start;
             from + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(Window)) <= end;
             from += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(Window))) {
            const int got = member.Count(from, from + std::chrono::duration_cast<Clock::duration>(
                                                          std::chrono::duration<double>(Window)));
            std::printf(" %.1f", got / Window);
            EXPECT_GE(got, MinPerWindow) << "seat " << Headless + i + 1 << ", "
                                         << std::chrono::duration<double>(from - start).count() << " s in";
        }
        std::printf("\n");
    }
    std::fflush(stdout);

    // The game's own clients kept their seats, and the host took all their inputs in order.
    std::vector<long long> sent(Headless);
    for (int i = 0; i < Headless; ++i) {
        Zindle& member = *members[i];
        EXPECT_TRUE(
            member.StatusShows("localId=" + std::to_string(i + 1) + " status=Verbonden met familiekamer"))
            << member.seen;
        EXPECT_TRUE(member.StatusShows("humans=7 ")) << "its snapshots show the seat back with its bot";
        auto inputs = InputsSent(member);
        ASSERT_TRUE(inputs) << member.seen;
        sent[i] = *inputs;
        EXPECT_EQ(member.seen.find("Verbinding verbroken"), std::string::npos) << member.seen;
    }
    std::optional<HostStats> last = AwaitInputsTaken(*host, sent);
    ASSERT_TRUE(last) << host->seen;
    EXPECT_EQ(last->seats.count(Headless + Counting + 1), 0u) << "seat 7 is no member's any more";
    ExpectInputsTakenInOrder(*last, Headless + Counting);
    std::fflush(stdout);

    QuitAll(members, *host);
}

} // namespace
} // namespace zindle::test
