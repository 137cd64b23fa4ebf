#include "Runtime/PartySimulation/PartySimulation.h"

#include "Runtime/PartySimulation/ArenaLayout.h"
#include "Runtime/PartySimulation/TreasureSpots.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

// Every real-valued literal below carries its f, and no expression mixes in an
// int or a double: each operation must be the single-precision one, so that the
// bits match on every device.

namespace zindle {

namespace {

constexpr float MaxStep = 0.05f;
constexpr float InputTimeout = 0.5f;
constexpr float WalkSpeed = 6.0f;
constexpr float JumpSpeed = 8.0f;
constexpr float Gravity = 22.0f;
constexpr float GroundTolerance = 0.01f;
constexpr float PlazaBound = 31.0f;
constexpr float PlazaRadius = 34.0f;
constexpr float FieldBound = 11.7f;
constexpr float ColorFallStun = 1.8f;
constexpr float PickUpDistance = 1.2f;

float Duration(PartyGame game) {
    switch (game) {
    case PartyGame::Obstacle:
        return party::ObstacleSeconds;
    case PartyGame::Color:
        return party::ColorSeconds;
    default:
        return party::TreasureSeconds;
    }
}

} // namespace

PartySimulation::PartySimulation() {
    state.players.reserve(party::Seats);
    for (std::int32_t id = 0; id < party::Seats; ++id)
        state.players.emplace_back(id);
    state.players[0].bot = false;
    Start(PartyGame::Plaza);
}

std::int32_t PartySimulation::NextRound(std::int32_t round) {
    // After 2^31 − 1 starts the counter wraps to 0 rather than overflowing: it
    // stays non-negative for TileColor, still differs from the round before (the
    // view rebuilds on a change), and since 2^31 is a multiple of 4 the colour
    // layouts carry on as if it had kept counting.
    return round >= std::numeric_limits<std::int32_t>::max() || round < 0 ? 0 : round + 1;
}

void PartySimulation::Start(PartyGame game) {
    state.teamScore = 0;
    state.elapsed = 0;
    state.results = false;
    state.targetColor = 0;
    state.game = static_cast<std::int32_t>(game);
    state.round = NextRound(state.round);
    state.duration = Duration(game);
    std::fill(state.treasure.begin(), state.treasure.end(), false);
    for (PlayerState& p : state.players) {
        p.score = 0;
        p.checkpoint = 0;
        p.finished = false;
        p.y = 0;
        p.vy = 0;
        p.stun = 0;
        p.ax = 0;
        p.az = 0;
        p.jump = false;
        p.lastInput = 0;
        p.x = (static_cast<float>(p.id % 4) - 1.5f) * 2.0f;
        p.z = -3.0f - static_cast<float>(2 * (p.id / 4));
    }
}

void PartySimulation::Load(const PartyState& from) {
    if (from.players.size() != party::Seats || from.treasure.size() != party::Treasures) return;
    state = from;
}

bool PartySimulation::Finite(float f) {
    return std::isfinite(f) && std::fabs(f) < 10000.0f;
}

void PartySimulation::Input(int id, float x, float z, bool jump) {
    if (id < 0 || id >= party::Seats || !Finite(x) || !Finite(z)) return;
    PlayerState& p = state.players[static_cast<std::size_t>(id)];
    p.jump = p.jump || jump;
    const float n = std::max(std::sqrt(x * x + z * z), 1.0f);
    p.ax = x / n;
    p.az = z / n;
    p.lastInput = state.elapsed;
}

void PartySimulation::SetBot(int id, bool bot) {
    if (id < 0 || id >= party::Seats) return;
    state.players[static_cast<std::size_t>(id)].bot = bot;
}

std::uint32_t PartySimulation::HiddenTreasure() const {
    std::uint32_t hidden = 0;
    for (int i = 0; i < party::Treasures; ++i)
        if (!state.treasure[static_cast<std::size_t>(i)]) hidden |= std::uint32_t{1} << i;
    return hidden;
}

void PartySimulation::Step(float dt) {
    if (state.results) return;
    // Written so that NaN lands on 0 as well.
    if (!(dt > 0.0f))
        dt = 0.0f;
    else if (dt > MaxStep)
        dt = MaxStep;

    state.elapsed += dt;
    // elapsed grows by at most 0.05 per step and stops growing once that is below
    // half its precision (about 2^20 s), so k always fits.
    const auto k = static_cast<std::int32_t>(state.elapsed / layout::PhaseLength);
    state.phaseTime = std::fmod(state.elapsed, layout::PhaseLength);
    // round ≥ 0 and k ≥ 0; widened so that round + 3k cannot overflow.
    state.targetColor = static_cast<std::int32_t>((std::int64_t{state.round} + 3 * std::int64_t{k}) % 4);

    const auto game = static_cast<PartyGame>(state.game);
    std::uint32_t hidden = game == PartyGame::Treasure ? HiddenTreasure() : 0;
    for (PlayerState& p : state.players) {
        if (p.bot) {
            Think(p, hidden);
        } else if (state.elapsed - p.lastInput > InputTimeout) {
            p.jump = false;
            p.ax = 0;
            p.az = 0;
        }
        if (p.finished) continue;

        p.stun = std::max(0.0f, p.stun - dt);
        if (p.jump && p.y <= GroundTolerance && p.stun <= 0.0f) p.vy = JumpSpeed;
        p.jump = false;
        const float s = p.stun > 0.0f ? 0.0f : WalkSpeed;
        p.vy -= Gravity * dt;
        p.z += dt * s * p.az;
        p.x += dt * s * p.ax;
        p.y += dt * p.vy;

        if (game == PartyGame::Obstacle) {
            if (!IsGap(p.z) && p.y < 0.0f) {
                p.y = 0;
                p.vy = 0;
            }
            Obstacle(p);
            continue;
        }

        if (p.y < 0.0f) {
            p.y = 0;
            p.vy = 0;
        }
        const float bound = game == PartyGame::Plaza ? PlazaBound : FieldBound;
        p.x = std::clamp(p.x, -bound, bound);
        p.z = std::clamp(p.z, -bound, bound);

        if (game == PartyGame::Plaza) {
            PlazaObstacles(p);
            const float d = std::sqrt(p.x * p.x + p.z * p.z);
            if (d > PlazaRadius) {
                const float scale = PlazaRadius / d;
                p.x *= scale;
                p.z *= scale;
            }
        } else if (game == PartyGame::Color) {
            if (state.phaseTime > layout::ColorSearchTime && p.stun <= 0.0f &&
                !IsSafe(p.x, p.z, state.targetColor, state.round)) {
                p.score = std::max(0, p.score - 1);
                p.stun = ColorFallStun;
                SafeTile(p);
            }
        } else if (game == PartyGame::Treasure) {
            for (std::uint32_t left = hidden; left != 0; left &= left - 1) {
                const int i = std::countr_zero(left);
                const float tx = detail::TreasureSpots[static_cast<std::size_t>(i)].x;
                const float tz = detail::TreasureSpots[static_cast<std::size_t>(i)].z;
                // A coordinate 1.2 or more apart already rules the root out: the
                // root of a rounded square gives the number back exactly.
                if (std::fabs(p.x - tx) >= PickUpDistance || std::fabs(p.z - tz) >= PickUpDistance) continue;
                if (Distance(p.x, p.z, tx, tz) < PickUpDistance) {
                    state.treasure[static_cast<std::size_t>(i)] = true;
                    hidden &= ~(std::uint32_t{1} << i);
                    ++p.score;
                    ++state.teamScore;
                }
            }
        }
    }

    switch (game) {
    case PartyGame::Color:
        if (k >= 1 && state.phaseTime < dt) {
            for (PlayerState& p : state.players)
                if (p.stun <= 0.0f) p.score += 2;
        }
        if (state.elapsed >= state.duration) state.results = true;
        break;
    case PartyGame::Obstacle:
        if (state.elapsed >= state.duration || std::all_of(state.players.begin(), state.players.end(),
                                                           [](const PlayerState& p) { return p.finished; }))
            state.results = true;
        break;
    case PartyGame::Treasure:
        if (state.elapsed >= state.duration || state.teamScore == party::Treasures) state.results = true;
        break;
    default:
        break; // the plaza, and any value that is no game, never ends
    }
}

} // namespace zindle
