// Real X input for the window of a game that runs with --trace. Every step
// waits until the game's trace says it arrived (the window up, the keyboard
// there, the press, the release, the key, the text) before the next one is
// sent, so a busy machine makes a test slower, never wrong.
#pragma once

#include "tests/support/GameProcess.h"

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace zindle::screen {

class GameInput : public XInput {
public:
    // Each step may take up to `seconds`: long enough for a machine whose
    // every core is busy with other work.
    GameInput(const Zindle& game, const std::string& display, const fs::path& folder, double seconds = 60)
        : XInput(display, folder, seconds), game(game), seconds(seconds) {}

    // Waits for the game to say its window stands with a frame on it, and for
    // a trace line after that; the window is then the one the game named.
    bool Up() {
        auto up = game.AwaitWindowUp(seconds);
        if (!up) return false;
        window = up->id;
        return game.WaitFor([](const Trace&) { return true; }, seconds).has_value();
    }

    struct Geometry {
        int x = -1, y = -1, width = 0, height = 0;
    };
    // Where X has the window now.
    Geometry Where() {
        Process geometry({"xdotool", "getwindowgeometry", "--shell", window}, folder, display, "geometry");
        Geometry g;
        if (!geometry.Started() || geometry.Wait(seconds) != 0) return g;
        std::istringstream lines(geometry.Out());
        for (std::string line; std::getline(lines, line);) {
            std::sscanf(line.c_str(), "X=%d", &g.x);
            std::sscanf(line.c_str(), "Y=%d", &g.y);
            std::sscanf(line.c_str(), "WIDTH=%d", &g.width);
            std::sscanf(line.c_str(), "HEIGHT=%d", &g.height);
        }
        return g;
    }
    // Moves and sizes the window until X has it there (what a window manager
    // does when it places one).
    bool Place(int left, int top, int width, int height) {
        auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < deadline) {
            if (Run({"windowmove", "--sync", window, std::to_string(left), std::to_string(top)}) &&
                Run({"windowsize", "--sync", window, std::to_string(width), std::to_string(height)})) {
                Geometry g = Where();
                if (g.x == left && g.y == top && g.width == width && g.height == height) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    // Gives the window the keyboard, and waits until a trace line written
    // after that says the game has it.
    bool Focus() {
        return Run({"windowfocus", "--sync", window}) &&
               game.NextWith([](const Trace& t) { return t.focus == 1; }, seconds).has_value();
    }

    // The pointer to (x, y) of the window, in pixels from its top-left corner.
    // X keeps the order of input, so a press after this lands there.
    bool MoveTo(int x, int y) {
        return Run({"mousemove", "--window", window, std::to_string(x), std::to_string(y)});
    }
    // The left button down, until the game has counted the press.
    bool Press() {
        return Step({"mousedown", "1"}, [](const Trace& t) { return t.presses; });
    }
    // And up again, until the game has counted the release.
    bool Release() {
        return Step({"mouseup", "1"}, [](const Trace& t) { return t.releases; });
    }
    // A tap: the pointer to (x, y), pressed and lifted there, each in a frame of its own.
    bool Tap(int x, int y) { return MoveTo(x, y) && Press() && Release(); }

    // A key the game knows (a letter, a digit, an arrow, space, escape, F1 to
    // F12, ...), pressed and let go, until the game has seen both. It goes to
    // the window with the keyboard.
    bool Key(const std::string& key) {
        auto before = Last();
        return before && Run({"key", key}) && Await([&](const Trace& t) {
                   return t.keyDowns > before->keyDowns && t.keyUps > before->keyUps;
               });
    }
    bool KeyDown(const std::string& key) {
        return Step({"keydown", key}, [](const Trace& t) { return t.keyDowns; });
    }
    bool KeyUp(const std::string& key) {
        return Step({"keyup", key}, [](const Trace& t) { return t.keyUps; });
    }
    // Typed into the field that has focus, until the game has every character.
    bool Type(const std::string& text) {
        auto before = Last();
        long long characters = 0;
        for (unsigned char c : text)
            characters += (c & 0xC0) != 0x80;
        return before && Run({"type", "--delay", "40", text}) &&
               Await([&](const Trace& t) { return t.typed >= before->typed + characters; });
    }

    // Waits for a trace line that satisfies `ready`.
    std::optional<Trace> Await(const std::function<bool(const Trace&)>& ready) const {
        return game.WaitFor(ready, seconds);
    }

private:
    std::optional<Trace> Last() const {
        auto last = game.Last();
        if (last && last->presses < 0) return std::nullopt; // a game that does not count its input
        return last;
    }
    // One xdotool step, then until the count `of` has grown.
    bool Step(const std::vector<std::string>& args, long long (*of)(const Trace&)) {
        auto before = Last();
        return before && Run(args) && Await([&](const Trace& t) { return of(t) > of(*before); });
    }

    const Zindle& game;
    double seconds;
};

} // namespace zindle::screen
