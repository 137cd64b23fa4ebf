#pragma once

// The party's fixed counts and game lengths, said once: the rules run by them,
// the room refuses received states that break them, and the world view and the
// interface build and label what they show from them. Standard library only.

#include <cstdint>

namespace zindle::party {

// Every party has all its seats filled: people first, bots in the rest.
inline constexpr std::int32_t Seats = 8;
// Stars hidden in the cooperative hunt.
inline constexpr std::int32_t Treasures = 24;

// How long each game runs, in seconds. The plaza, and a game value the rules
// do not know, run as long as the hunt.
inline constexpr float ObstacleSeconds = 90.0f;
inline constexpr float ColorSeconds = 60.0f;
inline constexpr float TreasureSeconds = 75.0f;

} // namespace zindle::party
