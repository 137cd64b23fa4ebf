#pragma once

// What game code reads from the device and asks of it, as plain data: the
// frame clock, this frame's input, the screen, and a few requests (frame
// rate, never sleep, text input, quit). The app frame fills it every frame
// and carries out the requests; a test builds one and fills it by hand.

#include "platform/app/FrameClock.h"
#include "platform/app/Input.h"

#include <glm/glm.hpp>

namespace zindle {

// A rectangle in drawable pixels, origin lower-left, y up.
struct PixelRect {
    glm::vec2 min{0};
    glm::vec2 max{0};
    glm::vec2 Size() const { return max - min; }
};

// What the window system has said of the game's window, for a test that
// drives it from outside and must know it stands and takes input.
struct WindowFacts {
    unsigned long long id = 0; // the window system's id for it (an X window), 0 when it gives none
    int created = 0;           // windows this process created, hidden ones never shown included
    int shown = 0;             // windows this process put on the screen
    bool exposed = false;      // on the screen since it was shown
    bool focused = false;      // has the keyboard
    long long presented = 0;   // frames swapped onto it
};

class Device {
public:
    FrameClock clock;
    Input input;
    WindowFacts window;

    float DeltaTime() const { return clock.DeltaTime(); }
    double RealTime() const { return clock.RealTime(); }
    bool KeyDown(Key key) const { return input.KeyDown(key); }
    float Axis(std::string_view name) const { return input.Axis(name); }

    // The size drawn to, in pixels (larger than the window on a high-density screen).
    glm::ivec2 ScreenSize() const { return drawableSize; }
    glm::ivec2 WindowSize() const { return windowSize; }
    // The part of the screen no notch or rounded corner covers: the whole window on desktop.
    PixelRect SafeArea() const { return safeArea; }
    void SetScreen(glm::ivec2 drawable, glm::ivec2 window, PixelRect safe);

    void SetTargetFrameRate(int framesPerSecond) { targetFrameRate = framesPerSecond; }
    int TargetFrameRate() const { return targetFrameRate; }
    // Keeps the screen from dimming or locking while the game runs.
    void SetNeverSleep(bool value) { neverSleep = value; }
    bool NeverSleep() const { return neverSleep; }

    // On-screen keyboard and typed text (Input::TypedText) while on.
    void StartTextInput() { textInput = true; }
    void StopTextInput() { textInput = false; }
    bool TextInputActive() const { return textInput; }

    void RequestQuit() { quit = true; }
    bool QuitRequested() const { return quit; }
    bool Paused() const { return paused; }
    void SetPaused(bool value) { paused = value; }

private:
    glm::ivec2 drawableSize{0};
    glm::ivec2 windowSize{0};
    PixelRect safeArea;
    int targetFrameRate = 60;
    bool neverSleep = true;
    bool textInput = false;
    bool quit = false;
    bool paused = false;
};

inline void Device::SetScreen(glm::ivec2 drawable, glm::ivec2 window, PixelRect safe) {
    drawableSize = drawable;
    windowSize = window;
    safeArea = safe;
}

} // namespace zindle
