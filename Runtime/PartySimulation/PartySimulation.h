#pragma once

// The one authority over a party: starts games, takes stick and jump input and
// advances all eight seats by fixed steps. Every device of a room that ever
// runs these rules must reach the same bits from the same calls, so the rules
// use single precision throughout (double only for the few sines and cosines,
// narrowed straight back), read no clock and no random source, and keep all
// their state in `State()`. Bad input is dropped whole and step lengths are
// clamped, so no sequence of calls can leave a non-finite position.
//
// The rules live in three files: PartySimulation.cpp (start, input, step and
// the per-game rules), Arena.cpp (the collisions with the arenas, whose
// numbers are in ArenaLayout.h) and Bots.cpp (the computer players' steering).

#include "Runtime/PartySimulation/PartyState.h"

#include <cmath>
#include <cstdint>

namespace zindle {

class PartySimulation {
public:
    // 1/30 s as the single-precision value 0.033333335.
    static constexpr float Tick = 1.0f / 30.0f;

    // Stands in the plaza at round 1, seat 0 steered by a person, seats 1..7 by bots.
    PartySimulation();

    const PartyState& State() const { return state; }
    // Carries on from `from`, a whole party (8 seats, the treasure flags); a
    // state of any other shape is ignored. Once this simulation has held one,
    // taking another allocates nothing.
    void Load(const PartyState& from);

    // Any 32-bit value is accepted; a value outside the four games behaves as a
    // game without rules: 75 s long, players held inside ±11.7, bots standing still.
    void Start(PartyGame game);
    // Ignored whole for an id outside 0..7 or a coordinate that is not finite or
    // has a magnitude of 10000 or more.
    void Input(int id, float x, float z, bool jump);
    // dt is clamped to 0..0.05 s; a NaN dt counts as 0.
    void Step(float dt);
    // Hands a seat to a bot (true) or to a person (false); ignored for an id outside 0..7.
    void SetBot(int id, bool bot);

    // Arena geometry, shared with the view and the interface; the first two
    // are layout::TileColor and layout::InGap.
    static int TileColor(int x, int z, int round);
    static constexpr void TreasurePosition(int i, float& x, float& z) {
        x = (static_cast<float>(i % 6) - 2.5f) * 4.0f;
        z = (static_cast<float>(i / 6) - 1.5f) * 5.0f;
    }
    static bool IsGap(float z);
    static bool IsSafe(float x, float z, int target, int round);

private:
    friend struct PartySimulationProbe; // lets the tests put a player exactly where a rule bites

    static bool Finite(float f);
    static float Distance(float x, float z, float xx, float zz) {
        return std::sqrt(SquaredDistance(x, z, xx, zz));
    }
    // What Distance takes the root of: comparing these first spares the roots of
    // candidates that cannot be nearer (a root never reverses an order).
    static float SquaredDistance(float x, float z, float xx, float zz) {
        const float dx = x - xx;
        const float dz = z - zz;
        return dx * dx + dz * dz;
    }
    static void PushCircle(PlayerState& p, float x, float z, float radius);
    static void PlazaObstacles(PlayerState& p);
    void Obstacle(PlayerState& p) const;
    static void ResetRunner(PlayerState& p);
    void SafeTile(PlayerState& p) const;
    // Bit i set while treasure i is still to be found.
    std::uint32_t HiddenTreasure() const;
    // `hidden` as HiddenTreasure gives it; only the hunt reads it.
    void Think(PlayerState& p, std::uint32_t hidden) const;

    // The centre of the tile of colour `target` nearest to (x, z) in `round`;
    // shared by SafeTile and the colour bots, which must choose alike.
    static void NearestTile(float x, float z, int target, int round, float& tx, float& tz);
    static std::int32_t NextRound(std::int32_t round);

    PartyState state;
};

} // namespace zindle
