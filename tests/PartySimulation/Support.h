/*
 * Lets a test set up a simulation by hand and then judge the state it ends in.
 * PartySimulationProbe hands out references to the live state and forwards to the simulation's
 * inner rules, so a write through State or Seat changes the running game and the next call acts on
 * it. Fingerprint boils a PartyState down to 64 bits for comparing two runs exactly, while
 * BrokenInvariant checks one state on its own and names the first rule it finds broken.
 */
#pragma once

// Shared by the suites: reach into a simulation to put a player exactly where a
// rule bites, and fingerprint a state bit for bit.

#include "Runtime/PartySimulation/PartySimulation.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

namespace zindle {

struct PartySimulationProbe {
    static PartyState& State(PartySimulation& sim) { return sim.state; }
    // A negative id turns into a huge index, so at() throws instead of reading outside the seats.
    static PlayerState& Seat(PartySimulation& sim, int id) {
        return sim.state.players.at(static_cast<std::size_t>(id));
    }

    static bool Finite(float f) { return PartySimulation::Finite(f); }
    static float Distance(float x, float z, float xx, float zz) {
        return PartySimulation::Distance(x, z, xx, zz);
    }
    static void PushCircle(PlayerState& p, float x, float z, float r) {
        PartySimulation::PushCircle(p, x, z, r);
    }
    static void PlazaObstacles(PlayerState& p) { PartySimulation::PlazaObstacles(p); }
    static void Obstacle(PartySimulation& sim, PlayerState& p) { sim.Obstacle(p); }
    static void SafeTile(PartySimulation& sim, PlayerState& p) { sim.SafeTile(p); }
    static void Think(PartySimulation& sim, PlayerState& p) { sim.Think(p, sim.HiddenTreasure()); }
    static std::int32_t NextRound(std::int32_t round) { return PartySimulation::NextRound(round); }
};

// FNV-1a over every field, floats by their bits.
inline std::uint64_t Fingerprint(const PartyState& s) {
    std::uint64_t h = 14695981039346656037ull;
    auto mix = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            h ^= (v >> (8 * i)) & 0xFFu;
            h *= 1099511628211ull;
        }
    };
    // Comparing bits is stricter than ==: 0.0f and -0.0f give different fingerprints.
    auto f = [&](float v) { mix(std::bit_cast<std::uint32_t>(v)); };
    auto i = [&](std::int32_t v) { mix(static_cast<std::uint32_t>(v)); };
    // The order of mixing is part of the result, and a field left out here can differ between two
    // runs unnoticed.
    i(s.game), i(s.round), i(s.seed), i(s.targetColor), i(s.teamScore);
    f(s.elapsed), f(s.duration), f(s.phaseTime), i(s.results);
    for (const PlayerState& p : s.players) {
        i(p.id), i(p.score), i(p.checkpoint), i(p.color), i(p.bot), i(p.finished);
        f(p.x), f(p.y), f(p.z), f(p.vy), f(p.stun), f(p.lastInput), f(p.ax), f(p.az), i(p.jump);
    }
    for (bool t : s.treasure)
        i(t);
    return h;
}

// Empty when every invariant of a simulation's state holds, else what broke.
inline std::string BrokenInvariant(const PartyState& s) {
    auto finite = [](float v) { return std::isfinite(v); };
    if (s.players.size() != 8) return "players has " + std::to_string(s.players.size()) + " entries";
    if (s.treasure.size() != 24) return "treasure has " + std::to_string(s.treasure.size()) + " entries";
    if (s.seed != 419) return "seed changed";
    if (s.round < 0) return "round is negative";
    if (s.targetColor < 0 || s.targetColor > 3) return "targetColor " + std::to_string(s.targetColor);
    int found = 0;
    for (bool t : s.treasure)
        found += t ? 1 : 0;
    if (s.teamScore != found)
        return "teamScore " + std::to_string(s.teamScore) + " with " + std::to_string(found) + " flags";
    if (!finite(s.elapsed) || !finite(s.duration) || !finite(s.phaseTime)) return "a clock is not finite";
    if (s.game == 0 && s.results) return "results in the plaza";
    for (std::size_t i = 0; i < s.players.size(); ++i) {
        const PlayerState& p = s.players[i];
        const std::string seat = "seat " + std::to_string(i) + ": ";
        if (p.id != static_cast<std::int32_t>(i)) return seat + "id " + std::to_string(p.id);
        if (p.color != p.id) return seat + "color changed";
        if (p.score < 0 || p.checkpoint < 0 || p.checkpoint > 2)
            return seat + "score or checkpoint out of range";
        // Has to come before the range checks on these fields: ordered comparisons with NaN are
        // false, so a NaN would slip through them.
        for (float v : {p.x, p.y, p.z, p.vy, p.stun, p.lastInput, p.ax, p.az})
            if (!finite(v)) return seat + "a field is not finite";
        if (p.stun < 0) return seat + "negative stun";
        // A stick scaled to length 1 can square to a little over 1 in floats, hence the slack.
        if (p.ax * p.ax + p.az * p.az > 1.0001f) return seat + "stick longer than 1";
        if (s.game == 1) {
            // y may go below zero here, unlike in the other games, because a runner drops into a
            // gap before being put back.
            if (p.x < -5.4f || p.x > 5.4f || p.z < -6 || p.z > 56 || p.y < -3) return seat + "off the course";
        } else if (s.game == 0) {
            // The plaza is a square with its corners cut by a circle of radius 34: (25, 25) fits
            // the square, but 625 + 625 = 1250 is more than about 1156, so it counts as outside.
            if (p.x < -31 || p.x > 31 || p.z < -31 || p.z > 31 || p.x * p.x + p.z * p.z > 34.001f * 34.001f ||
                p.y < 0)
                return seat + "off the plaza";
        } else if (p.x < -11.7f || p.x > 11.7f || p.z < -11.7f || p.z > 11.7f || p.y < 0) {
            return seat + "off the field";
        }
    }
    return {};
}

} // namespace zindle
