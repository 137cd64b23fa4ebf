// The real game binary as the screen and party tests drive it: a `zindle`
// process of the test's own with standard input a pipe the test writes, and
// the lines of its --trace read back as records.
#pragma once

#include "tests/support/ScreenTest.h"

#include <array>
#include <cstdio>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace zindle::screen {

// One line of --trace. Fields are found by name, so a trace that gains fields
// still reads; a field the line lacks keeps its default.
struct Trace {
    int game = -1, round = -1, targetColor = -1, localId = -1;
    float phaseTime = 0;
    float px = 0, py = 0, pz = 0; // the local seat
    float cx = 0, cy = 0, cz = 0; // the camera
    float sx = -9, sy = -9;       // the local avatar on the screen, 0..1 from the lower left
    int home = -1, calm = -1, results = -1, humans = -1;
    std::string code;               // "-" without a room
    std::array<float, 8> heights{}; // every seat's y
    std::string status;             // the room's status line
    std::string dialog;             // the open dialog, "none" without one
    int focus = -1;                 // the window has the keyboard
    // The input that has reached the game since it started.
    long long presses = -1, releases = -1, keyDowns = -1, keyUps = -1, typed = -1;
};

inline std::optional<Trace> ReadTrace(const std::string& line) {
    static const std::string Start = "zindle: trace ";
    if (line.rfind(Start, 0) != 0) return std::nullopt;
    Trace t;
    // The status holds blanks: it is the rest of the line.
    std::string fields = line.substr(Start.size());
    if (std::size_t at = fields.find("status="); at != std::string::npos) {
        t.status = fields.substr(at + 7);
        fields.erase(at);
    }
    std::istringstream words(fields);
    bool any = false;
    for (std::string word; words >> word;) {
        std::size_t eq = word.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = word.substr(0, eq);
        const std::string value = word.substr(eq + 1);
        auto number = [&] { return std::stof(value); };
        auto more = [&](float& out) { words >> out; };
        try {
            if (key == "game")
                t.game = std::stoi(value);
            else if (key == "round")
                t.round = std::stoi(value);
            else if (key == "phaseTime")
                t.phaseTime = number();
            else if (key == "targetColor")
                t.targetColor = std::stoi(value);
            else if (key == "localId")
                t.localId = std::stoi(value);
            else if (key == "player")
                t.px = number(), more(t.py), more(t.pz);
            else if (key == "camera")
                t.cx = number(), more(t.cy), more(t.cz);
            else if (key == "screen")
                t.sx = number(), more(t.sy);
            else if (key == "home")
                t.home = std::stoi(value);
            else if (key == "calm")
                t.calm = std::stoi(value);
            else if (key == "results")
                t.results = std::stoi(value);
            else if (key == "humans")
                t.humans = std::stoi(value);
            else if (key == "code")
                t.code = value;
            else if (key == "dialog")
                t.dialog = value;
            else if (key == "focus")
                t.focus = std::stoi(value);
            else if (key == "presses")
                t.presses = std::stoll(value);
            else if (key == "releases")
                t.releases = std::stoll(value);
            else if (key == "keydowns")
                t.keyDowns = std::stoll(value);
            else if (key == "keyups")
                t.keyUps = std::stoll(value);
            else if (key == "typed")
                t.typed = std::stoll(value);
            else if (key == "heights") {
                std::istringstream list(value);
                std::string h;
                for (std::size_t i = 0; i < t.heights.size() && std::getline(list, h, ','); ++i)
                    t.heights[i] = std::stof(h);
            }
        } catch (const std::exception&) {
            return std::nullopt; // a line cut off while it was being written
        }
        any = true;
    }
    if (!any || t.game < 0) return std::nullopt;
    return t;
}

inline std::vector<Trace> Traces(const std::string& out) {
    std::vector<Trace> traces;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (auto t = ReadTrace(line)) traces.push_back(*t);
    return traces;
}

// A zindle of the test's own: output in files in the test's folder, standard
// input a pipe the test writes (a headless one answers "status" there), DISPLAY
// as given (none: no display at all). Killed if still running when dropped.
class Zindle : public Process {
public:
    // `extraEnv` entries ("NAME=value") are added to the inherited environment.
    Zindle(const std::vector<std::string>& args, const fs::path& folder, const std::string& display,
           const std::string& log, const std::vector<std::string>& extraEnv = {})
        : Process(WithInput{}, WithBinary(args), folder, display, log, extraEnv) {}

    // What the test saw of it, for a failure message.
    std::string Said() const {
        std::string out = Out();
        if (out.size() > 3000) out = "…" + out.substr(out.size() - 3000);
        return out + Err();
    }

    std::optional<Trace> Last() const {
        auto traces = Traces(Out());
        if (traces.empty()) return std::nullopt;
        return traces.back();
    }
    // Waits for a trace line that satisfies `ready`; that line.
    std::optional<Trace> WaitFor(const std::function<bool(const Trace&)>& ready, double seconds = 30) const {
        std::optional<Trace> last;
        if (PollUntil([&] { return (last = Last()) && ready(*last); }, seconds)) return last;
        return std::nullopt;
    }
    // A trace line written after this moment; with `after`, the `after`-th one.
    std::optional<Trace> Next(double seconds = 10, std::size_t after = 1) const {
        const std::size_t seen = Traces(Out()).size();
        std::optional<Trace> next;
        PollUntil(
            [&] {
                auto traces = Traces(Out());
                if (traces.size() >= seen + after) next = traces[seen + after - 1];
                return next.has_value();
            },
            seconds);
        return next;
    }
    // The first trace line written after this moment that satisfies `ready`.
    std::optional<Trace> NextWith(const std::function<bool(const Trace&)>& ready, double seconds = 30) const {
        std::size_t seen = Traces(Out()).size();
        std::optional<Trace> found;
        PollUntil(
            [&] {
                auto traces = Traces(Out());
                for (std::size_t i = seen; i < traces.size() && !found; ++i)
                    if (ready(traces[i])) found = traces[i];
                seen = traces.size();
                return found.has_value();
            },
            seconds);
        return found;
    }
    // The game's "window up" line, once its window stands with a frame on it:
    // the X window id (as xdotool prints it), the windows the process created
    // and those it showed.
    struct WindowUp {
        std::string id;
        int created = 0, shown = 0;
    };
    std::optional<WindowUp> AwaitWindowUp(double seconds = 60) const {
        static const std::string Start = "zindle: window up id=";
        WindowUp up;
        bool said = PollUntil(
            [&] {
                std::string out = Out();
                std::size_t at = out.find(Start), end = out.find('\n', at);
                char id[32] = {};
                if (at == std::string::npos || end == std::string::npos ||
                    std::sscanf(out.substr(at, end - at).c_str(),
                                "zindle: window up id=%31s created=%d shown=%d", id, &up.created,
                                &up.shown) != 3)
                    return false;
                up.id = id;
                return true;
            },
            seconds);
        if (said) return up;
        return std::nullopt;
    }
    bool Shows(const std::string& text, double seconds = 30) const {
        return PollUntil([&] { return Out().find(text) != std::string::npos; }, seconds);
    }
    // Asks a headless one for "status" until `want` is in the answer.
    bool StatusShows(const std::string& want, double seconds = 30) {
        auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < deadline) {
            if (!Say("status")) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            std::string out = Out();
            std::size_t at = out.rfind("humans=");
            if (at != std::string::npos &&
                out.substr(at, out.find('\n', at) - at).find(want) != std::string::npos)
                return true;
        }
        return false;
    }
    // The six digits after "Kamercode: ", once a host has printed them.
    std::string Code() const {
        if (!Shows("Kamercode: ")) return "";
        std::string out = Out();
        return out.substr(out.find("Kamercode: ") + 11, 6);
    }
    // Resident memory in KiB, from /proc; -1 once it is gone.
    long ResidentKiB() const {
        std::ifstream status("/proc/" + std::to_string(Pid()) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
        return -1;
    }

private:
    static std::vector<std::string> WithBinary(const std::vector<std::string>& args) {
        std::vector<std::string> all = {ZINDLE_BINARY};
        all.insert(all.end(), args.begin(), args.end());
        return all;
    }
};

} // namespace zindle::screen
