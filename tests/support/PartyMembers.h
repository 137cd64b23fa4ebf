// The members of a test party: the game's own headless clients steered as a
// player would, reading the host's `stats` answers, and a member played by
// the test itself over a raw socket, so that what it is sent can be counted.
#pragma once

#include "platform/net/Tcp.h"
#include "tests/support/HeadlessProcess.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zindle::test {

// Inputs a second, as a client sends them.
inline constexpr double InputRate = 30;

inline Clock::duration InputTick() {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1 / InputRate));
}

// Paces a test's loop at the input rate from `start`: a stalled test sends
// late, never in bursts.
class InputPacer {
public:
    explicit InputPacer(Clock::time_point start) : next(start) {}
    void Wait() {
        next += InputTick();
        if (next < Clock::now()) next = Clock::now();
        std::this_thread::sleep_until(next);
    }

private:
    Clock::time_point next;
};

// A whole number from the environment within 1..max; `fallback` when unset,
// nullopt when it is set to anything else.
inline std::optional<int> WholeNumberSetting(const char* name, int fallback, int max) {
    const char* text = std::getenv(name);
    if (!text || !*text) return fallback;
    int value = 0;
    auto [end, ec] = std::from_chars(text, text + std::char_traits<char>::length(text), value);
    if (ec != std::errc() || *end != '\0' || value < 1 || value > max) return std::nullopt;
    return value;
}

// The `input` line of player `player` walking a circle of its own at full
// speed, `seconds` into the party.
inline std::string WalkInput(int player, double seconds, bool jump = false) {
    const double phase = seconds * (0.7 + 0.1 * player) + player;
    char line[64];
    std::snprintf(line, sizeof line, "input %.3f %.3f %d", std::sin(phase), std::cos(phase), jump ? 1 : 0);
    return line;
}

// The value after " key=" in a line of words, from `from` on; the position after it in `from`.
inline std::optional<long long> Field(const std::string& line, const std::string& key, std::size_t& from) {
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

inline std::optional<HostStats> AskHostStats(Zindle& host, double seconds = Patience) {
    host.Say("stats");
    auto line = host.LineStarting("stats ", seconds);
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

// The inputs a member says it sent in its `stats` answer (-1 when the answer
// has no count), or nullopt when it gives no answer.
inline std::optional<long long> InputsSent(Zindle& member, double seconds = Patience) {
    member.Say("stats");
    auto line = member.LineStarting("stats ", seconds);
    if (!line) return std::nullopt;
    std::size_t at = 0;
    return Field(*line, "sent", at).value_or(-1);
}

// Asks the host for its stats until its seq for seat i + 1 has caught up with
// sent[i] for every i; that answer, or nullopt when none shows it in time.
inline std::optional<HostStats> AwaitInputsTaken(Zindle& host, const std::vector<long long>& sent,
                                                 double seconds = Patience) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < deadline) {
        std::optional<HostStats> stats = AskHostStats(host, seconds);
        if (!stats) return std::nullopt;
        bool caughtUp = true;
        for (std::size_t i = 0; i < sent.size() && caughtUp; ++i) {
            auto seat = stats->seats.find(static_cast<int>(i + 1));
            caughtUp = seat != stats->seats.end() && seat->second.seq >= sent[i];
        }
        if (caughtUp) return stats;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::nullopt;
}

// Every input seats 1..`seats` sent was taken once and in seq order: as many
// taken as the seq, none refused. Prints the counts after `label`.
inline void ExpectInputsTakenInOrder(HostStats& stats, int seats, const std::string& label = "") {
    std::printf("%sinputs taken by the host, per seat (seq/taken/refused):", label.c_str());
    for (int seat = 1; seat <= seats; ++seat) {
        const SeatCounts& c = stats.seats[seat];
        std::printf(" %d:%lld/%lld/%lld", seat, c.seq, c.applied, c.refused);
        EXPECT_EQ(c.applied, c.seq) << "seat " << seat;
        EXPECT_EQ(c.refused, 0) << "seat " << seat;
    }
    std::printf("\n");
}

// Every member, then the host, told to quit: each ends cleanly without a complaint.
inline void QuitAll(std::vector<std::unique_ptr<Zindle>>& members, Zindle& host) {
    for (auto& member : members) {
        member->Say("quit");
        EXPECT_EQ(member->Exit(), 0);
        EXPECT_EQ(member->Errors(0), "") << "no member complained about its input";
    }
    host.Say("quit");
    EXPECT_EQ(host.Exit(), 0);
    EXPECT_EQ(host.Errors(0), "");
}

// A connection from 127.0.0.`from` to the room on `port`; none after a few seconds.
inline net::TcpConnection ConnectFrom(std::uint8_t from, std::uint16_t port) {
    net::TcpConnection c = net::TcpConnection::Create();
    c.BindLocal(net::IpAddress::V4(127, 0, 0, from));
    c.BeginConnect(net::IpAddress::V4(127, 0, 0, 1), port);
    auto deadline = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < deadline) {
        switch (c.PollConnect()) {
        case net::ConnectProgress::Connected:
            return c;
        case net::ConnectProgress::Failed:
            return {};
        case net::ConnectProgress::Pending:
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return {};
}

// Sends every byte, waiting up to a few seconds for room; false when the
// connection is gone, the time is up or `stop` is set.
inline bool SendAll(net::TcpConnection& c, std::string_view bytes, const std::atomic<bool>* stop = nullptr) {
    auto deadline = Clock::now() + std::chrono::seconds(5);
    while (!bytes.empty() && Clock::now() < deadline && !(stop && *stop)) {
        if (auto n = c.Send(std::as_bytes(std::span(bytes.data(), bytes.size()))))
            bytes.remove_prefix(*n);
        else if (!c.HasSocket())
            return false;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return bytes.empty();
}

// A member's input message on the wire.
inline std::string InputMessage(int seq, double x = 0.25, double z = 0) {
    char walk[96];
    std::snprintf(walk, sizeof walk, R"(,"x":%g,"z":%g,"jump":false})", x, z);
    return R"({"version":1,"kind":"input","seq":)" + std::to_string(seq) + walk + "\n";
}

// A member played by the test on a thread of its own: it joins from
// 127.0.0.`from`, sends its input 30 times a second as a client does, reads
// everything that comes while `reads` allows, and notes when each snapshot came.
struct CountingMemberOptions {
    std::function<bool()> reads = [] { return true; };
    double x = 0.25, z = 0; // where its input steers
    // Everything sent beside the input, on the member's own thread.
    std::function<void(net::TcpConnection&)> extra;
};

class CountingMember {
public:
    using Options = CountingMemberOptions;

    CountingMember(std::uint16_t port, const std::string& code, std::uint8_t from, Options options = {})
        : options(std::move(options)) {
        connection = ConnectFrom(from, port);
        SendAll(connection, R"({"version":1,"kind":"join","code":")" + code + "\"}\n");
        thread = std::thread([this] { Run(); });
    }
    CountingMember(const CountingMember&) = delete;
    CountingMember& operator=(const CountingMember&) = delete;
    ~CountingMember() {
        stop = true;
        thread.join();
    }

    // Whether the host seated it, waiting up to `seconds`.
    bool Welcomed(double seconds = Patience) {
        auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        while (!welcomed && !closed && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return welcomed;
    }
    bool Closed() const { return closed; }

    // Snapshots that came in [from, to).
    int Count(Clock::time_point from, Clock::time_point to) {
        std::lock_guard lock(mutex);
        return static_cast<int>(
            std::count_if(arrivals.begin(), arrivals.end(), [&](auto t) { return t >= from && t < to; }));
    }
    // Snapshots a second that came in [from, to).
    double Rate(Clock::time_point from, Clock::time_point to) {
        return Count(from, to) / std::chrono::duration<double>(to - from).count();
    }

private:
    void Run() {
        std::string pending;
        std::vector<char> chunk(65536);
        int seq = 0;
        auto nextInput = Clock::now();
        while (!stop) {
            if (Clock::now() >= nextInput && !closed) {
                if (!SendAll(connection, InputMessage(++seq, options.x, options.z), &stop)) closed = true;
                nextInput += InputTick();
            }
            if (options.extra && !closed) options.extra(connection);
            while (!closed && options.reads()) {
                net::Received got = connection.Receive(std::as_writable_bytes(std::span(chunk)));
                if (got.outcome == net::Received::Outcome::Nothing) break;
                if (got.outcome != net::Received::Outcome::Bytes) {
                    closed = true;
                    break;
                }
                pending.append(chunk.data(), got.bytes);
                const auto now = Clock::now();
                for (std::size_t feed; (feed = pending.find('\n')) != std::string::npos;) {
                    std::string_view line(pending.data(), feed);
                    if (line.find(R"("kind":"welcome")") != std::string_view::npos) welcomed = true;
                    if (line.find(R"("kind":"state")") != std::string_view::npos) {
                        std::lock_guard lock(mutex);
                        arrivals.push_back(now);
                    }
                    pending.erase(0, feed + 1);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    Options options;
    net::TcpConnection connection;
    std::thread thread;
    std::atomic<bool> stop{false}, welcomed{false}, closed{false};
    std::mutex mutex;
    std::vector<Clock::time_point> arrivals;
};

} // namespace zindle::test
