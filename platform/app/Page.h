#pragma once

// Where the window lives, for App.cpp alone: on the desktop the window is its
// own page; in a browser the page owns the canvas, its size and safe area,
// and when frames run. One backend file each (PageDesktop.cpp, PageWeb.cpp),
// chosen by the build, so the frame loop carries no platform #if.

#include "platform/app/Device.h"

#include <SDL.h>
#include <functional>
#include <string>

namespace zindle::page {

// The samples to ask the context for: `asked`, unless the page knows before
// there is a context that a CPU rasteriser draws and `inSoftware` is false.
int Samples(int asked, bool inSoftware);

// Flags for SDL_CreateWindow beyond SDL_WINDOW_OPENGL and shown or hidden.
Uint32 WindowFlags();

struct Screen {
    glm::ivec2 drawable{0};
    glm::ivec2 window{0}; // the unit of SDL's mouse coordinates
    PixelRect safe;       // in drawable pixels, from the lower left
};
// Measures the drawing surface, resizing it first where the page decides its
// size (a canvas follows the viewport and the device's pixel ratio).
Screen Measure(SDL_Window* window);

// Whether the game waits for the player to turn the device (a phone held
// upright): paused, still drawn, under the page's own hint.
bool Held(glm::ivec2 drawable);

// A text field wants the keyboard (on) or no longer does: in a page, a
// phone's on-screen keyboard comes up or goes; on the desktop nothing more
// than SDL's text input is needed.
void OnScreenKeyboard(bool on);

// What an on-screen keyboard typed since the last call, in order: text, with
// '\b' for each character it took back. A physical keyboard types through
// SDL's own events instead, so nothing arrives twice.
std::string TakeTyped();

// A mouse event that a browser makes up after a touch, which SDL has already
// reported as a finger.
bool CompatibilityMouse(const SDL_Event& event);

// The window exists before the first frame in a browser; on the desktop the
// window manager says when it is exposed.
bool ExposedAtOnce();

// Calls frame until it returns false: a loop on the desktop; in a browser the
// page's animation frames, and this never returns to the caller (whose locals
// stay alive for the frames).
void RunFrames(const std::function<bool()>& frame);

// Whether the frame loop sleeps itself to the target rate; a browser paces its
// animation frames to the display.
bool PacesItself();

} // namespace zindle::page
