#pragma once

// The hunt's treasure places as a table, and the set of those still hidden as
// bits: the bots and the pick-up test visit them for every seat and step.

#include "Runtime/PartySimulation/PartySimulation.h"

#include <array>
#include <cstdint>

namespace zindle::detail {

struct Spot {
    float x;
    float z;
};

inline constexpr std::array<Spot, party::Treasures> TreasureSpots = [] {
    std::array<Spot, party::Treasures> spots{};
    for (int i = 0; i < party::Treasures; ++i)
        PartySimulation::TreasurePosition(i, spots[static_cast<std::size_t>(i)].x,
                                          spots[static_cast<std::size_t>(i)].z);
    return spots;
}();

static_assert(party::Treasures <= 32, "the hidden set is one 32-bit word");

} // namespace zindle::detail
