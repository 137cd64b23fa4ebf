#pragma once

// The game's window loop, so the code that boots the app shell (and sees the
// interface) needs none of the renderer's headers. Implemented beside the
// other window helpers in IslandScene.cpp.

#include "apps/zindle/CommandLine.h"
#include "platform/app/App.h"
#include "platform/ui/UiDrawList.h"

#include <functional>

namespace zindle {

class ResourceStore;

// Asked every frame after the frame's game code has run: the 2D layer to draw
// over the world, or null for none.
using InterfaceSource = std::function<const UiDrawList*(const Device&)>;

// Opens the game's window (as OpenGameWindow does, from the command line),
// makes the scene, runs start once and then the frames: the world, then the
// interface over it. The scene goes before the window, so everything the GPU
// holds for it is released while the context still stands. Returns the
// process exit code; 1 when no window could be opened.
int RunWindowLoop(const CommandLine& options, ResourceStore& store, const InterfaceSource& interface,
                  const App::StartHook& start);

} // namespace zindle
