#include "platform/app/App.h"
#include "platform/app/Page.h"

// The desktop: the window is the page. Its size is the window manager's, the
// whole window is safe, and the frame loop paces itself.

namespace zindle {

namespace page {

// A desktop window's renderer is known once its context is: the caller asks.
int Samples(int asked, bool) {
    return asked;
}

Uint32 WindowFlags() {
    return SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
}

Screen Measure(SDL_Window* window) {
    Screen screen;
    SDL_GL_GetDrawableSize(window, &screen.drawable.x, &screen.drawable.y);
    SDL_GetWindowSize(window, &screen.window.x, &screen.window.y);
    screen.safe = {{0, 0}, glm::vec2(screen.drawable)};
    return screen;
}

void OnScreenKeyboard(bool) {}

std::string TakeTyped() {
    return {};
}

bool Held(glm::ivec2) {
    return false;
}

bool CompatibilityMouse(const SDL_Event&) {
    return false;
}

bool ExposedAtOnce() {
    return false;
}

void RunFrames(const std::function<bool()>& frame) {
    while (frame()) {
    }
}

bool PacesItself() {
    return false;
}

} // namespace page

// A window has no page address.
std::optional<PageAddress> ThisPage() {
    return std::nullopt;
}

} // namespace zindle
