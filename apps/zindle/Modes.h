#pragma once

// The ways `zindle` can run; each lives in its own file. A build without
// graphics links NoWindow.cpp for the three that need a window.

#include "apps/zindle/CommandLine.h"

namespace zindle {

// Whether this build has the window modes (false in a build without graphics).
extern const bool HasWindow;

// The game in a window: the plaza, or a mini-game (--start), alone or in a
// private room (--host, --join).
int RunGame(const CommandLine& options);

// The bots play each of the three mini-games once, as fast as the machine
// allows, and the rankings are printed in the results screen's form.
int RunAutoplay();

// Simulation and room in a real-time loop without a window, steered by lines
// on standard input (--headless, with --host or --join).
int RunHeadless(const CommandLine& options);

// The engine's showcase scene in a window (--engine-demo).
int RunEngineDemo(const CommandLine& options);

// Every art model in a labelled line-up, written to a PNG (--model-sheet).
int RunModelSheet(const CommandLine& options);

} // namespace zindle
