// The computer players. A bot only chooses a stick vector (and, on the course,
// a jump); the step then moves it under the same rules as a person. No random
// numbers: the same state always gives the same choice.

#include "Runtime/PartySimulation/ArenaLayout.h"
#include "Runtime/PartySimulation/PartySimulation.h"
#include "Runtime/PartySimulation/TreasureSpots.h"

#include <bit>
#include <cmath>
#include <limits>

namespace zindle {

namespace {

constexpr float BotSpeed = 0.82f;
constexpr float ArrivalDistance = 0.2f;
constexpr float OrbitSpeed = 0.16f;
constexpr float LaneSpacing = 2.6f;
constexpr float CourseTarget = 55.0f;
constexpr float GapLookAhead = 1.7f;
constexpr float BumperAlert = 2.0f;
constexpr float ReactionDelay = 0.7f;
constexpr float ReactionPerSeat = 0.12f;

bool NearBumper(float z) {
    for (int b = 0; b < layout::BumperCount; ++b)
        if (std::fabs(z - layout::BumperZ(b)) < BumperAlert) return true;
    return false;
}

} // namespace

void PartySimulation::Think(PlayerState& p, std::uint32_t hidden) const {
    float tx = p.x;
    float tz = p.z;
    const float seat = static_cast<float>(p.id);

    switch (static_cast<PartyGame>(state.game)) {
    case PartyGame::Plaza: {
        const float angle = OrbitSpeed * state.elapsed + seat;
        tx = layout::OrbitRadius * static_cast<float>(std::cos(static_cast<double>(angle)));
        tz = layout::OrbitRadius * static_cast<float>(std::sin(static_cast<double>(angle)));
        break;
    }
    case PartyGame::Obstacle:
        tx = (static_cast<float>(p.id % 4) - 1.5f) * LaneSpacing;
        tz = CourseTarget;
        // Asked afresh every step in a zone; the step only honours it on the floor, so bots hop.
        if (IsGap(p.z + GapLookAhead) || NearBumper(p.z)) p.jump = true;
        break;
    case PartyGame::Color:
        if (state.phaseTime < ReactionDelay + ReactionPerSeat * seat) {
            p.ax = 0;
            p.az = 0;
            return;
        }
        NearestTile(p.x, p.z, state.targetColor, state.round, tx, tz);
        break;
    case PartyGame::Treasure: {
        float best = std::numeric_limits<float>::infinity();
        float bestSquared = best;
        // In index order, so that of two equally near the first wins.
        for (std::uint32_t left = hidden; left != 0; left &= left - 1) {
            const detail::Spot& spot =
                detail::TreasureSpots[static_cast<std::size_t>(std::countr_zero(left))];
            const float x = spot.x;
            const float z = spot.z;
            const float squared = SquaredDistance(x, z, p.x, p.z);
            if (!(squared < bestSquared)) continue;
            const float d = std::sqrt(squared);
            if (d < best) {
                best = d;
                bestSquared = squared;
                tx = x;
                tz = z;
            }
        }
        break;
    }
    default:
        break;
    }

    const float d = Distance(tx, tz, p.x, p.z);
    if (d > ArrivalDistance) {
        p.ax = (tx - p.x) / d * BotSpeed;
        p.az = (tz - p.z) / d * BotSpeed;
    } else {
        p.ax = 0;
        p.az = 0;
    }
}

} // namespace zindle
