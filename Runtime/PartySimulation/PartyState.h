#pragma once

// The party as plain data. These records are what the simulation writes, what a
// host streams to its clients and what the view and the interface read; the
// field names double as the keys under which they travel, so keep them (and
// their order) exactly as they are.

#include "Runtime/PartySimulation/PartyFacts.h"

#include <cstdint>
#include <vector>

namespace zindle {

enum class PartyGame : std::int32_t {
    Plaza = 0,
    Obstacle = 1,
    Color = 2,
    Treasure = 3,
};

struct PlayerState {
    std::int32_t id = 0;
    std::int32_t score = 0;
    std::int32_t checkpoint = 0;
    std::int32_t color = 0;
    bool bot = true;
    bool finished = false;
    float x = 0;
    float y = 0;
    float z = 0;
    float vy = 0;
    float stun = 0;
    float lastInput = 0;
    float ax = 0;
    float az = 0;
    bool jump = false;

    PlayerState() = default;
    explicit PlayerState(std::int32_t seat) : id(seat), color(seat) {}

    bool operator==(const PlayerState&) const = default;
};

struct PartyState {
    std::int32_t game = 0;
    std::int32_t round = 0;
    std::int32_t seed = 419;
    std::int32_t targetColor = 0;
    std::int32_t teamScore = 0;
    float elapsed = 0;
    float duration = 0;
    float phaseTime = 0;
    bool results = false;
    std::vector<PlayerState> players;
    std::vector<bool> treasure = std::vector<bool>(party::Treasures, false);

    bool operator==(const PartyState&) const = default;
};

} // namespace zindle
