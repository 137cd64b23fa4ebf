#pragma once

// Every art model the game loads, each built from the kit. Models stand on
// their origin (lowest point at y = 0, centred on x and z) and face -z; the
// soft block is the one exception and sits centred on its origin.

#include "Runtime/PartySimulation/PartyFacts.h"
#include "tools/artgen/Kit.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace zindle::art {

// The game's seat colours, in seat order.
extern const std::array<Color, party::Seats> Palette;

ArtModel Kid(int seat);
ArtModel SoftBlock();
ArtModel Cloud();
ArtModel Lighthouse();
ArtModel Tree(int variant);
ArtModel Flowerbed();
ArtModel Fountain();
ArtModel Portal(int game);
ArtModel Lamp();
ArtModel House(int variant);
ArtModel Bench();
ArtModel Bumper();
ArtModel Star();
ArtModel Palm();
ArtModel Chest();

struct Recipe {
    std::string name;
    std::function<ArtModel()> build;
};

// Every model in the order the generator writes them.
const std::vector<Recipe>& Catalogue();

} // namespace zindle::art
