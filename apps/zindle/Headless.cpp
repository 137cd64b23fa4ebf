#include "Runtime/PartyApp/PartyFrame.h"
#include "Runtime/PartySimulation/PartySimulation.h"
#include "Runtime/PrivateRoom/PrivateRoom.h"
#include "Runtime/PrivateRoom/RoomClock.h"
#include "apps/zindle/Modes.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <poll.h>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <vector>

namespace zindle {

static_assert(CommandLine{}.port == PrivateRoom::Port, "--port defaults to the room's own port");

namespace {

volatile std::sig_atomic_t stopRequested = 0;

extern "C" void RequestStop(int) {
    stopRequested = 1;
}

void InstallSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = RequestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A reader that goes away must not kill the room before it can close.
    signal(SIGPIPE, SIG_IGN);
}

// One line on standard output, flushed at once: tests read it through a pipe.
// Control characters (a host's error text could hold a line feed) become
// spaces so that one status is always one line.
void PrintLine(std::string text) {
    std::replace_if(
        text.begin(), text.end(), [](char c) { return (c >= 0 && c < 0x20) || c == 0x7F; }, ' ');
    std::cout << text << '\n' << std::flush;
}

void Complain(std::string_view text) {
    std::cerr << "zindle: " << text << '\n' << std::flush;
}

std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

bool ReadFloat(std::string_view text, float& value) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

bool ReadInt(std::string_view text, int& value) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

bool ReadJump(std::string_view text, bool& value) {
    if (text == "1" || text == "true") return value = true, true;
    if (text == "0" || text == "false") return value = false, true;
    return false;
}

// Lines from standard input, taken without ever waiting. End of input only
// stops the reading: a host can run with its input closed.
class InputLines {
public:
    bool Next(std::string& line) {
        Fill();
        std::size_t feed = pending.find('\n');
        if (feed == std::string::npos) {
            if (open || pending.empty()) return false;
            feed = pending.size(); // a last line without its line feed
        }
        line.assign(pending, 0, feed);
        pending.erase(0, std::min(feed + 1, pending.size()));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
    }

private:
    static constexpr std::size_t MaxLine = 4096;

    void Fill() {
        while (open) {
            pollfd p{STDIN_FILENO, POLLIN, 0};
            int ready = ::poll(&p, 1, 0);
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) return;
            if (p.revents & POLLNVAL) {
                open = false;
                return;
            }
            char chunk[1024];
            ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
            if (got <= 0) {
                open = false;
                return;
            }
            pending.append(chunk, static_cast<std::size_t>(got));
            if (pending.find('\n') == std::string::npos && pending.size() > MaxLine) {
                Complain("input line too long, ignored");
                pending.clear();
                skipping = true;
            }
            if (skipping) {
                std::size_t feed = pending.find('\n');
                if (feed == std::string::npos) {
                    pending.clear();
                    continue;
                }
                pending.erase(0, feed + 1);
                skipping = false;
            }
            if (pending.find('\n') != std::string::npos) return;
        }
    }

    std::string pending;
    bool open = true;
    bool skipping = false;
};

// What the loop has done so far, for `stats`.
struct LoopCounts {
    std::int64_t frames = 0;
    std::int64_t steps = 0;
};

// One line: the loop's frames and steps, the seq of the last input sent to a
// host, and how every joined seat's inputs fared (host only).
std::string StatsLine(const LoopCounts& counts, const PrivateRoom& room) {
    std::string text = "stats frames=" + std::to_string(counts.frames) +
                       " steps=" + std::to_string(counts.steps) +
                       " sent=" + std::to_string(room.InputsSent());
    for (const SeatInputCounts& seat : room.InputCounts())
        text += " seat=" + std::to_string(seat.seat) + " seq=" + std::to_string(seat.seq) +
                " applied=" + std::to_string(seat.applied) + " refused=" + std::to_string(seat.refused);
    return text;
}

// Runs one line of standard input. An "input" holds until the next one; its
// jump waits for the next step.
void Execute(std::string_view line, PartyInput& input, bool& quit, PartySimulation& simulation,
             PrivateRoom& room, const PartyFrame& frame, const LoopCounts& counts) {
    std::vector<std::string_view> words = Words(line);
    if (words.empty()) return;
    std::string_view command = words[0];
    if (command == "input") {
        float x, z;
        bool jump;
        if (words.size() != 4 || !ReadFloat(words[1], x) || !ReadFloat(words[2], z) ||
            !ReadJump(words[3], jump))
            return Complain("usage: input X Z JUMP (two finite numbers, then 0 or 1)");
        input.x = x;
        input.z = z;
        input.jump = input.jump || jump;
    } else if (command == "start") {
        int game;
        if (words.size() != 2 || !ReadInt(words[1], game) || game < 0 || game > 3)
            return Complain("usage: start N (N = 0 plaza, 1, 2 or 3)");
        // Only the host, or solo play, chooses games.
        if (room.IsClient()) return Complain("start: a member of another device's room cannot choose a game");
        simulation.Start(static_cast<PartyGame>(game));
    } else if (command == "status" && words.size() == 1) {
        const PartyState& shown = frame.State();
        PrintLine("humans=" + std::to_string(room.Humans()) + " game=" + std::to_string(shown.game) +
                  " round=" + std::to_string(shown.round) + " localId=" + std::to_string(room.LocalId()) +
                  " status=" + room.Status());
    } else if (command == "stats" && words.size() == 1) {
        PrintLine(StatsLine(counts, room));
    } else if (command == "quit" && words.size() == 1) {
        quit = true;
    } else {
        Complain("not understood: \"" + std::string(line.substr(0, 80)) +
                 "\" (commands: input X Z JUMP, start N, status, quit)");
    }
}

} // namespace

int RunHeadless(const CommandLine& options) {
    using Clock = std::chrono::steady_clock;
    constexpr auto FrameLength =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / 60));

    InstallSignalHandlers();
    PartySimulation simulation;
    RealTimeClock roomClock;
    PrivateRoom room(simulation, roomClock, options.port);
    PartyFrame frame(simulation, room);

    if (options.host) {
        simulation.Start(PartyGame::Plaza);
        if (!room.Host()) {
            PrintLine(room.Status());
            return 1;
        }
        PrintLine("Hostadres: " + PrivateRoom::LocalAddress());
        PrintLine("Kamercode: " + room.Code());
    } else if (options.joinAddress) {
        room.Join(*options.joinAddress, options.joinCode);
    }
    if (options.start) simulation.Start(*options.start);
    std::string shownStatus = room.Status();
    PrintLine(shownStatus);

    InputLines input;
    LoopCounts counts;
    bool quit = false;
    std::string line;
    Clock::time_point last = Clock::now();
    Clock::time_point nextFrame = last;
    while (!stopRequested && !quit) {
        Clock::time_point frameStart = Clock::now();
        float delta = std::chrono::duration<float>(frameStart - last).count();
        last = frameStart;

        counts.steps += frame.Frame(delta, [&](PartyInput& controls) {
            while (!quit && input.Next(line))
                Execute(line, controls, quit, simulation, room, frame, counts);
        });
        ++counts.frames;
        if (quit) break;

        if (room.Status() != shownStatus) {
            shownStatus = room.Status();
            PrintLine(shownStatus);
        }

        nextFrame += FrameLength;
        Clock::time_point now = Clock::now();
        if (nextFrame < now) nextFrame = now; // after a stall, do not race to catch up
        std::this_thread::sleep_until(nextFrame);
    }

    room.Dispose();
    if (room.Status() != shownStatus) PrintLine(room.Status());
    return 0;
}

} // namespace zindle
