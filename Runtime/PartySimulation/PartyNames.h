#pragma once

// The party's names and colours, said once for everyone who shows them: the
// view, the interface, the art generator and the terminal modes. Standard
// library only, so the art generator can use it too.

#include "Runtime/PartySimulation/PartyState.h"

#include <array>
#include <string_view>

namespace zindle {

// The eight colours of the party as six-digit hexadecimal RGB: seat i's shirt,
// and the view's and interface's accents (Palette in the view).
inline constexpr std::array<std::string_view, party::Seats> PaletteHex{
    "36BFC2", "F78176", "FFD05D", "A894DD", "80C981", "6DC6DE", "EE9CC4", "EDA167"};

// Display names of the games, indexed by PartyGame value.
inline constexpr std::array<std::string_view, 4> GameNames{"Zindle Plaza", "Revav Avidized Avu",
                                                           "Zuzez Iredu", "Razizara Davazad"};

constexpr std::string_view GameName(PartyGame game) {
    const auto i = static_cast<std::size_t>(game);
    return i < GameNames.size() ? GameNames[i] : std::string_view("Zindle Plaza");
}

} // namespace zindle
