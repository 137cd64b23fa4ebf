#include "Runtime/PartyApp/PartyFrame.h"
#include "Runtime/PartyApp/RoomStatus.h"
#include "Runtime/PartySimulation/PartySimulation.h"
#include "Runtime/PrivateRoom/PrivateRoom.h"
#include "Runtime/PrivateRoom/RoomClock.h"
#include "apps/zindle/Modes.h"
#include "platform/text/Numbers.h"
#include "platform/text/QrCode.h"
#include "platform/text/TerminalSafe.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <fcntl.h>
#include <iostream>
#include <optional>
#include <poll.h>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <vector>

namespace zindle {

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

// Standard output and standard error never block the frame: a reader that
// stops reading must not stop the room. Lines wait in a bounded queue and go
// out whole and in order; a line that finds the queue full is dropped, and the
// drops are told once the reader has caught up: standard output's on standard
// error, standard error's on itself.
class Output {
public:
    // `complaints`: where to tell of this output's drops; nullptr: on itself.
    Output(int fd, std::string_view name, Output* complaints) : fd(fd), name(name), complaints(complaints) {
        flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    // The description may be shared with a shell: it gets it back as it was.
    // Standard output and error may share one, so the first opened is the
    // last closed and restores what it found.
    ~Output() {
        if (flags >= 0) ::fcntl(fd, F_SETFL, flags);
    }

    void Line(const std::string& text) {
        std::string line = TerminalSafe(text) + '\n';
        if (gone || queued + line.size() > MaxQueued) {
            if (dropped++ == 0 && !gone && complaints) Tell(name + " is not being read; lines are dropped");
        } else {
            queued += line.size();
            lines.push_back(std::move(line));
        }
        Flush();
    }

    void Flush() {
        while (!lines.empty()) {
            const std::string& front = lines.front();
            ssize_t put = ::write(fd, front.data() + written, front.size() - written);
            if (put < 0 && errno == EINTR) continue;
            if (put < 0 && errno == EAGAIN) return;
            if (put < 0) {
                // Nobody will ever read it (EPIPE, a closed descriptor): forget what waits.
                dropped += static_cast<std::int64_t>(lines.size());
                lines.clear();
                queued = written = 0;
                gone = complaints == nullptr; // standard error gives up; output's losses are still told
                break;
            }
            written += static_cast<std::size_t>(put);
            if (written < front.size()) continue;
            queued -= front.size();
            written = 0;
            lines.pop_front();
        }
        if (dropped > 0 && lines.empty() && !gone) {
            Tell(std::to_string(dropped) + " lines of " + name + " dropped");
            dropped = 0;
        }
    }

    // At the end: waits a little for a slow reader, never for one that is gone.
    void Drain() {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (!lines.empty() && std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 50) < 0 && errno != EINTR) break;
            Flush();
        }
    }

private:
    static constexpr std::size_t MaxQueued = 64 * 1024;

    // Only when caught up, so telling on itself never overfills the queue.
    void Tell(const std::string& text) {
        if (complaints) return complaints->Line("zindle: " + text);
        std::string line = "zindle: " + text + '\n';
        queued += line.size();
        lines.push_back(std::move(line));
    }

    int fd;
    std::string name;
    Output* complaints;
    std::deque<std::string> lines;
    std::size_t queued = 0;  // bytes in `lines`
    std::size_t written = 0; // of the front line
    std::int64_t dropped = 0;
    bool gone = false; // standard error only: written to in vain, so no more tries
    int flags = -1;
};

Output* output = nullptr;
Output* errors = nullptr;

void Complain(std::string_view text) {
    if (errors) errors->Line("zindle: " + std::string(text));
}

void PrintLine(const std::string& text) {
    output->Line(text);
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
    return text::ParseNumber(text, value) && std::isfinite(value);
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
// stops the reading: a host can run with its input closed. A flood must not
// hold up the frame: one bounded read a frame, a bounded number of lines
// handed out a frame, and a bounded buffer.
class InputLines {
public:
    static constexpr int LinesPerFrame = 256;

    void BeginFrame() {
        handed = 0;
        Fill();
    }

    bool Next(std::string& line) {
        if (handed >= LinesPerFrame) return false;
        std::size_t feed = pending.find('\n', start);
        if (feed == std::string::npos) {
            if (open || start == pending.size()) return false;
            feed = pending.size(); // a last line without its line feed
        }
        line.assign(pending, start, feed - start);
        start = std::min(feed + 1, pending.size());
        if (!line.empty() && line.back() == '\r') line.pop_back();
        ++handed;
        return true;
    }

private:
    static constexpr std::size_t MaxLine = 4096;
    static constexpr std::size_t Chunk = 16 * 1024;
    static constexpr std::size_t MaxPending = 64 * 1024;

    void Fill() {
        pending.erase(0, start);
        start = 0;
        if (!open || pending.size() >= MaxPending) return;
        pollfd p{STDIN_FILENO, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0) return;
        if (p.revents & POLLNVAL) {
            open = false;
            return;
        }
        char chunk[Chunk];
        ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
        if (got <= 0) {
            open = false;
            return;
        }
        std::size_t from = pending.size();
        pending.append(chunk, static_cast<std::size_t>(got));
        if (skipping) {
            std::size_t feed = pending.find('\n', from);
            if (feed == std::string::npos) {
                pending.clear();
                return;
            }
            pending.erase(0, feed + 1);
            skipping = false;
            from = 0;
        }
        // Only the text after the last line feed can be a line that is too long.
        std::size_t lastFeed = pending.rfind('\n');
        std::size_t tail = lastFeed == std::string::npos ? 0 : lastFeed + 1;
        if (pending.size() - tail > MaxLine) {
            Complain("input line too long, ignored");
            pending.resize(tail);
            skipping = true;
        }
    }

    std::string pending;
    std::size_t start = 0; // of what is not handed out yet
    bool open = true;
    bool skipping = false;
    int handed = 0;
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

// With --trace, once a frame: "trace frame=N dt=S game=G round=R elapsed=E
// localId=L corrections=C correction=M seats=x,y,z x,y,z ...": the frame's
// length and every seat's place in the state shown at its end (on a member the
// own seat predicted and the others between snapshots; the latest snapshot's
// elapsed time says which snapshot it is), how many snapshots have corrected
// the predicted own seat and by how much the latest did (m). Seats go last:
// they hold blanks.
std::string TraceLine(const LoopCounts& counts, float delta, const PartyFrame& frame, int localId) {
    const PartyState& shown = frame.State();
    char head[224];
    std::snprintf(head, sizeof head,
                  "trace frame=%lld dt=%.4f game=%d round=%d elapsed=%.3f localId=%d corrections=%lld "
                  "correction=%.3f seats=",
                  static_cast<long long>(counts.frames), static_cast<double>(delta), shown.game, shown.round,
                  static_cast<double>(shown.elapsed), localId, static_cast<long long>(frame.Corrections()),
                  static_cast<double>(frame.LastCorrection()));
    std::string text = head;
    for (std::size_t i = 0; i < shown.players.size(); ++i) {
        const PlayerState& p = shown.players[i];
        char seat[64];
        std::snprintf(seat, sizeof seat, "%s%.3f,%.3f,%.3f", i ? " " : "", static_cast<double>(p.x),
                      static_cast<double>(p.y), static_cast<double>(p.z));
        text += seat;
    }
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
                  " status=" + RoomStatus(room));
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
    Output err(STDERR_FILENO, "standard error", nullptr);
    Output out(STDOUT_FILENO, "standard output", &err);
    errors = &err;
    output = &out;
    PartySimulation simulation;
    RealTimeClock roomClock;
    PrivateRoom room(simulation, RoomSettingsFor(options));
    PartyFrame frame(simulation, room);

    if (options.host) {
        simulation.Start(PartyGame::Plaza);
        if (!room.Host()) {
            PrintLine(RoomStatus(room));
            out.Drain();
            err.Drain();
            return 1;
        }
        PrintLine("Hostadres: " + PrivateRoom::LocalAddress());
        PrintLine("Kamercode: " + room.Code());
    } else if (options.joinAddress) {
        room.Join(*options.joinAddress, options.joinCode);
    }
    if (options.start) simulation.Start(*options.start);
    std::string shownStatus = RoomStatus(room);
    std::string status = shownStatus;
    PrintLine(shownStatus);
    // After the three lines a script reads first: what a phone opens, and
    // the same as a code to scan off the terminal.
    if (const std::string phone = room.IsHost() ? room.PhoneAddress() : std::string(); !phone.empty()) {
        PrintLine("phone=" + phone);
        if (const std::optional<QrCode> code = MakeQrCode(phone)) {
            const std::string text = QrTerminalText(*code);
            for (std::size_t at = 0, feed; (feed = text.find('\n', at)) != std::string::npos; at = feed + 1)
                PrintLine(text.substr(at, feed - at));
        }
    }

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

        input.BeginFrame();
        counts.steps += frame.Frame(roomClock.Now(), delta, [&](PartyInput& controls) {
            while (!quit && !stopRequested && input.Next(line))
                Execute(line, controls, quit, simulation, room, frame, counts);
        });
        ++counts.frames;
        if (quit) break;
        if (options.trace) PrintLine(TraceLine(counts, delta, frame, room.LocalId()));

        out.Flush();
        err.Flush();
        WriteRoomStatus(status, room);
        if (status != shownStatus) {
            shownStatus = status;
            PrintLine(shownStatus);
        }

        nextFrame += FrameLength;
        Clock::time_point now = Clock::now();
        if (nextFrame < now) nextFrame = now; // after a stall, do not race to catch up
        std::this_thread::sleep_until(nextFrame);
    }

    room.Dispose();
    WriteRoomStatus(status, room);
    if (status != shownStatus) PrintLine(status);
    out.Drain();
    err.Drain();
    return 0;
}

} // namespace zindle
