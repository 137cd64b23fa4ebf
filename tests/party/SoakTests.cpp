// A full room for a long while: one `zindle --headless --host` and seven
// `--headless --join` processes on loopback, each member steered at 30 inputs
// a second while the host goes through every game in turn. At the end no
// member has dropped, every seat's inputs were all taken in seq order, and
// no process grew much. Memory and the host's CPU per frame are printed.
//
// ZINDLE_SOAK_SECONDS sets the length (60 unless told); the long form:
//   ZINDLE_SOAK_SECONDS=600 build/tests/party/PartySoakTests

#include "tests/PrivateRoom/HeadlessProcess.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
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
constexpr double InputRate = 30;
constexpr long MaxGrowthKb = 8 * 1024;

// The run's length in seconds; nullopt for a value that is not a positive whole number.
std::optional<int> SoakSeconds() {
    const char* text = std::getenv("ZINDLE_SOAK_SECONDS");
    if (!text || !*text) return 60;
    int value = 0;
    auto [end, ec] = std::from_chars(text, text + std::char_traits<char>::length(text), value);
    if (ec != std::errc() || *end != '\0' || value <= 0) return std::nullopt;
    return value;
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

// The value after " key=" in a line of words, from `from` on; the position after it in `from`.
std::optional<long long> Field(const std::string& line, const std::string& key, std::size_t& from) {
    std::size_t at = line.find(" " + key + "=", from);
    if (at == std::string::npos) return std::nullopt;
    at += key.size() + 2;
    from = at;
    return std::strtoll(line.c_str() + at, nullptr, 10);
}

struct SeatCounts {
    long long seq = 0, applied = 0, refused = 0;
};

// A host's `stats` answer: its frame count and every seat's counts.
struct HostStats {
    long long frames = 0;
    std::map<int, SeatCounts> seats;
};

std::optional<HostStats> AskHostStats(Zindle& host) {
    host.Say("stats");
    auto line = host.LineStarting("stats ");
    if (!line) return std::nullopt;
    HostStats stats;
    std::size_t at = 0;
    stats.frames = Field(*line, "frames", at).value_or(-1);
    while (auto seat = Field(*line, "seat", at)) {
        SeatCounts& c = stats.seats[static_cast<int>(*seat)];
        c.seq = Field(*line, "seq", at).value_or(-1);
        c.applied = Field(*line, "applied", at).value_or(-1);
        c.refused = Field(*line, "refused", at).value_or(-1);
    }
    return stats;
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

// Waits for a host's opening lines; the code it shows, or "" when it shows none.
std::string RoomCodeOf(Zindle& host) {
    if (!host.LineStarting("Privékamer op wifi · code ")) return "";
    std::size_t at = host.seen.find("Kamercode: ");
    return at == std::string::npos ? "" : host.seen.substr(at + 11, 6);
}

TEST(PartySoak, SevenMembersPlayEveryGameWithoutADropALostInputOrGrowth) {
    std::optional<int> seconds = SoakSeconds();
    ASSERT_TRUE(seconds) << "ZINDLE_SOAK_SECONDS must be a positive whole number of seconds";

    // A port free a moment ago can be taken in the meantime: then another.
    std::unique_ptr<Zindle> host;
    std::string port, code;
    for (int attempt = 0; attempt < 3 && code.empty(); ++attempt) {
        port = FreePort();
        ASSERT_FALSE(port.empty());
        host = std::make_unique<Zindle>(std::vector<std::string>{"--headless", "--host", "--port", port});
        ASSERT_TRUE(host->Started());
        code = RoomCodeOf(*host);
    }
    ASSERT_EQ(code.size(), 6u) << host->seen;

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
    const auto tick =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1 / InputRate));
    auto nextTick = start;
    for (long n = 0;; ++n) {
        const double t = std::chrono::duration<double>(Clock::now() - start).count();
        if (t >= *seconds) break;
        for (int i = 0; i < Members; ++i) {
            // Every member walks its own circle and jumps now and then, each at another moment.
            const double phase = t * (0.7 + 0.1 * i) + i;
            char line[64];
            std::snprintf(line, sizeof line, "input %.3f %.3f %d", std::sin(phase), std::cos(phase),
                          (n + 5 * i) % 23 == 0 ? 1 : 0);
            members[i]->Say(line);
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
        nextTick += tick;
        if (nextTick < Clock::now()) nextTick = Clock::now(); // a stalled test sends late, never in bursts
        std::this_thread::sleep_until(nextTick);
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
        member.Say("stats");
        auto line = member.LineStarting("stats ");
        ASSERT_TRUE(line) << member.seen;
        std::size_t at = 0;
        sent[i] = Field(*line, "sent", at).value_or(-1);
        EXPECT_GT(sent[i], static_cast<long long>(*seconds)) << "a member sends one input per step";
        EXPECT_EQ(member.seen.find("Verbinding verbroken"), std::string::npos) << member.seen;
    }
    EXPECT_TRUE(host->StatusShows("humans=8 "));

    // Every input sent has reached the host and was taken: the host's seq has
    // caught up with what each member had sent, and with every step taken once
    // and in order, the count of inputs taken equals that seq and none was refused.
    std::optional<HostStats> last;
    auto deadline = Clock::now() + std::chrono::duration<double>(Patience);
    bool caughtUp = false;
    while (!caughtUp && Clock::now() < deadline) {
        last = AskHostStats(*host);
        ASSERT_TRUE(last);
        caughtUp = last->seats.size() == Members;
        for (int i = 0; i < Members && caughtUp; ++i)
            caughtUp = last->seats[i + 1].seq >= sent[i];
    }
    ASSERT_TRUE(caughtUp) << host->seen;
    std::printf("inputs taken by the host, per seat (seq, taken, refused):");
    for (int i = 0; i < Members; ++i) {
        const SeatCounts& c = last->seats[i + 1];
        std::printf(" %d:%lld/%lld/%lld", i + 1, c.seq, c.applied, c.refused);
        EXPECT_EQ(c.applied, c.seq) << "seat " << i + 1;
        EXPECT_EQ(c.refused, 0) << "seat " << i + 1;
    }

    std::printf("\n");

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

    for (auto& member : members) {
        member->Say("quit");
        EXPECT_EQ(member->Exit(), 0);
        EXPECT_EQ(member->Errors(0), "") << "no member complained about its input";
    }
    host->Say("quit");
    EXPECT_EQ(host->Exit(), 0);
    EXPECT_EQ(host->Errors(0), "");
}

} // namespace
} // namespace zindle::test
