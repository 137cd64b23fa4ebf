#pragma once

// The heads-up texts as a function of the party state shown and what this
// device is in the room, so every case (a host's odd snapshot included) can be
// checked without a screen. The app writes the result into its labels ten
// times a second.
//
// The lines are composed in a fixed order, and a game, colour or seat outside
// its table ends the composing at that line: the lines after it keep what
// they showed before.

#include "Runtime/PartySimulation/PartyState.h"

#include <array>
#include <string>

namespace zindle {

struct HudContext {
    bool client = false; // a member of another device's room
    bool host = false;
    int humans = 1;  // people in the room, the host included
    int localId = 0; // the local player's seat
};

struct HudTexts {
    enum Line { Headline, Subtitle, Timer, Scores, Prompt, Footer, Count };
    std::array<std::string, Count> line; // storage reused from refresh to refresh
    int written = 0;                     // lines [0, written) were composed this time
};

using GameTable = std::array<std::string, 4>; // indexed by PartyGame

// Within this many units of a portal's centre (on the ground) is "at" it.
inline constexpr float PortalRadius = 4;

// The game (1 to 3) whose portal the seat stands at on the plaza, or 0 (also
// outside the plaza and for a seat the state does not have).
int PortalAt(const PartyState& state, int localId);

void ComposeHud(const PartyState& state, const HudContext& context, const GameTable& gameNames,
                const GameTable& instructions, HudTexts& out);

} // namespace zindle
