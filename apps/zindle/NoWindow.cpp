#include "apps/zindle/Modes.h"

#include <iostream>

// The window modes of a server-only build (ZINDLE_GRAPHICS=OFF): the binary
// has no window, renderer or interface linked in, so each says so and fails.

namespace zindle {

const bool HasWindow = false;

namespace {

int NoWindow() {
    std::cerr
        << "zindle: this build has no window (built without graphics); it runs --headless and --autoplay\n";
    return 1;
}

} // namespace

int RunGame(const CommandLine&) {
    return NoWindow();
}

int RunEngineDemo(const CommandLine&) {
    return NoWindow();
}

int RunModelSheet(const CommandLine&) {
    return NoWindow();
}

} // namespace zindle
