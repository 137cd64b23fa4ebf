#pragma once

// What a client does with values that come from another device.
//
// A snapshot is drawn by code that uses several of its values as indexes
// (the game, the colour, the seats, the treasure flags) and every position as
// a place in the world. So a snapshot that a live host could never have sent
// is refused whole, and the previous one stays on screen: the wrong number of
// players or treasure flags, a seat whose `id` or `color` is not its index, a
// game or target colour outside 0..3, a negative round, or any float that is
// NaN or infinite. What is merely extreme is clamped, so the picture stays
// drawable: positions and vertical speed to ±1000, stick values to ±1, times
// to 0..1e7 s, scores and the team score to their ranges, checkpoints to 0..2.
// None of the clamps touches a value a live party produces. Each field's rule
// stands beside it in its record's field list (StateCodec.h), so a new field
// is checked from the start.

#include "Runtime/PartySimulation/PartyState.h"

namespace zindle {

inline constexpr float RemotePositionBound = 1000.0f;
inline constexpr float RemoteTimeBound = 1.0e7f;

// False: refuse the snapshot. True: `state` is safe to draw (possibly clamped).
bool SanitizeRemoteState(PartyState& state);

// A seat a host can hand to a joining player: 1..7 (seat 0 is the host's own).
constexpr bool IsRemoteSeat(int id) {
    return id >= 1 && id <= 7;
}

} // namespace zindle
