// The three game arenas, built on the rules' own numbers: the decks where the
// floor is, the bumper lines, the tile grid and its colours, the star places.

#include "Runtime/PartySimulation/ArenaLayout.h"
#include "Runtime/PartySimulation/PartySimulation.h"
#include "Runtime/WorldView/WorldView.h"
#include "platform/scene/Rotation.h"

#include <cmath>

namespace zindle {

namespace {

const glm::vec4& PaletteEntry(int i) {
    return WorldView::Palette[static_cast<std::size_t>(i)];
}

} // namespace

void WorldView::Course() {
    using namespace layout;
    // No island: the decks float over the sea, with clouds below them.
    for (std::size_t d = 0; d < DeckStarts.size(); ++d) {
        const float a = DeckStarts[d];
        const float b = DeckEnds[d];
        const float middle = (a + b) / 2;
        const float length = b - a;
        const glm::vec4 deck = PaletteEntry(d % 2 == 0 ? 0 : 3);
        Soft("Floating candy deck", {0, -0.65f, middle}, {12.4f, 1.3f, length}, deck);
        Soft("Soft running surface", {0, 0.015f, middle}, {11.7f, 0.08f, length - 0.1f}, Hex("FFF0CC"));
        for (const float s : {-1.0f, 1.0f}) {
            Soft("Candy edge", {5.8f * s, 0.08f, middle}, {0.18f, 0.16f, length - 0.2f}, deck);
            for (float z = a + 1; z < b - 0.5f; z += 3)
                Soft("Deck stitches", {5.3f * s, 0.025f, z}, {0.7f, 0.025f, 0.13f}, PaletteEntry(1));
        }
        for (float z = a + 1; z < b; z += 3)
            Soft("Centre dash", {0, 0.02f, z}, {0.09f, 0.025f, 1.1f}, Hex("D5C4A6"));
    }

    for (int b = 0; b < BumperCount && b < HazardSlots; ++b) {
        const float z = BumperZ(b);
        const auto row = static_cast<float>(b);
        // Draw swings it sideways on the simulation's clock.
        hazards[Index(b)] = &Model("Bumper", {0, 0, z}, glm::vec3(1), 0, world);
        Soft("Bumper movement lane", {0, 0.03f, z}, {11, 0.04f, 1.6f}, Hex("FAD1BB"));
        for (int k = 0; k < 2; ++k) {
            const auto side = static_cast<float>(k);
            // Plain scenery: these clouds are not in `clouds` and do not drift.
            Model("Cloud", {-10 + 20 * side, -2.5f, z + 5}, glm::vec3(2.2f), 0);
            const float islet = -13 + 26 * side;
            Shape("Garden islet", PrimitiveType::Sphere, {islet, -0.8f, 16 * row + 6}, {5, 1.7f, 5},
                  Hex("8DC78A"));
            Tree(islet, 16 * row + 6, 1.1f, b == 1 ? 1 : 0);
        }
    }

    // Where a runner who falls is put back.
    for (const float z : {FirstRespawnZ, SecondRespawnZ}) {
        Soft("Checkpoint mat", {0, 0.035f, z}, {11.5f, 0.05f, 0.7f}, PaletteEntry(2));
        Model("Lamp", {-6.4f, 0, z}, glm::vec3(1), 0);
        Model("Lamp", {6.4f, 0, z}, glm::vec3(1), 0);
    }

    // The obstacle game's own gate is the finish arch; the checkers straddle the line.
    Model("Portal_0", {0, 0, FinishLine + 1}, {1.8f, 1.3f, 1}, 0);
    Sign("FINISH!", {0, 5, FinishLine + 0.15f}, 0.42f);
    for (int i = 0; i < 12; ++i) {
        for (int r = 0; r < 2; ++r) {
            Soft("Finish checker",
                 {static_cast<float>(i) - 5.5f, 0.035f, FinishLine - 0.5f + 0.7f * static_cast<float>(r)},
                 {1, 0.04f, 0.7f}, (i + r) % 2 == 0 ? Hex("3E536D") : glm::vec4(1));
        }
    }

    Bunting({-7, 6, 48}, {7, 6, 48}, 10);
}

void WorldView::ColorFloor(const PartyState& s) {
    using namespace layout;
    Island(43, Hex("91C9A2"));
    Soft("Lilac arena base", {0, -0.55f, 0}, {27, 1.1f, 27}, Hex("8D79BC"));
    Soft("Cream arena rim", {0, -0.12f, 0}, {25.6f, 0.32f, 25.6f}, Hex("FFF0D5"));

    // Coloured once per build; Draw sinks the wrong ones by the same rule.
    for (int ix = 0; ix < TilesPerSide; ++ix) {
        for (int iz = 0; iz < TilesPerSide; ++iz) {
            // A negative round (only a hostile host sends one) leaves a negative
            // remainder, which names no colour: shown as its positive twin.
            const int color = (TileColor(ix, iz, s.round) + 4) % 4;
            Node& tile =
                GetSceneOf().CreateNode("Tile " + std::to_string(ix) + " " + std::to_string(iz), world);
            tile.SetLocalPosition({TileCentre(ix), 0, TileCentre(iz)});
            tiles[Index(TilesPerSide * ix + iz)] = &tile;
            Soft("Soft colour tile", {0, -0.04f, 0}, {3.86f, 0.25f, 3.86f}, PaletteEntry(color), &tile);
            TileSymbol(color, tile);
        }
    }

    Model("Portal_1", {0, 0, 16}, glm::vec3(1.25f), 0);
    Sign("ZUZEZ IREDU", {0, 4.8f, 15}, 0.3f);
    for (const float side : {-1.0f, 1.0f}) {
        for (int n = 0; n < 4; ++n) {
            const auto z = static_cast<float>(-9 + 6 * n);
            Soft("Spectator cushion", {15 * side, 0.6f, z}, {2, 1.2f, 3.5f}, PaletteEntry(n ^ 2));
            Flowers(18 * side, z, 90, 1);
        }
        Tree(18 * side, 13, 1.35f, 0);
        Tree(18 * side, -15, 1.35f, 1);
    }
    Bunting({-16, 6, 13}, {16, 6, 13}, 20);
}

void WorldView::TileSymbol(int c, Node& parent) {
    const glm::vec4 cream = Hex("FFF8EA");
    switch (c) {
    case 0:
        Ring("Circle symbol", 0.53f, 0.72f, 0.101f, cream, &parent);
        break;
    case 1:
        Soft("Plus", {0, 0.1f, 0}, {1.5f, 0.035f, 0.23f}, cream, &parent);
        Soft("Plus", {0, 0.1f, 0}, {0.23f, 0.035f, 1.5f}, cream, &parent);
        break;
    case 2:
        Soft("Equals", {0, 0.1f, -0.3f}, {1.35f, 0.035f, 0.21f}, cream, &parent);
        Soft("Equals", {0, 0.1f, 0.3f}, {1.35f, 0.035f, 0.21f}, cream, &parent);
        break;
    default:
        for (const float yaw : {-45.0f, 45.0f})
            Soft("Cross", {0, 0.1f, 0}, {1.6f, 0.035f, 0.23f}, cream, &parent).SetLocalRotation(Yaw(yaw));
        break;
    }
}

void WorldView::TreasureField() {
    constexpr float pi = 3.1415927f;
    Island(39, Hex("A6CF8C"));
    Shape("Sandy treasure glade", PrimitiveType::Cylinder, {0, -0.025f, 0}, {30, 0.035f, 29}, Hex("F4DFA9"));

    for (int t = 0; t < party::Treasures; ++t) {
        float x = 0;
        float z = 0;
        PartySimulation::TreasurePosition(t, x, z);
        // Draw spins it, bobs it and hides it once found.
        gems[Index(t)] = &Model("Star", {x, 0.85f, z}, glm::vec3(1), 0, world);
        Ring("Treasure sparkle ring", 0.37f, 0.43f, 0.04f, Hex("E5BB67")).SetLocalPosition({x, 0, z});
    }

    for (int i = 0; i < 9; ++i) {
        const float theta = 2 * pi * static_cast<float>(i) / 9;
        const float x = 16 * std::cos(theta);
        const float z = 16 * std::sin(theta);
        const auto yaw = static_cast<float>(32 * i);
        Model("Palm", {x, 0, z}, glm::vec3(1.05f + 0.17f * static_cast<float>(i % 3)), yaw);
        Flowers(0.9f * x, 0.9f * z, yaw, 1.1f);
        Shape("Shore pebble", PrimitiveType::Sphere, {x + 1, -0.1f, z + 1}, {1.3f, 0.9f, 1.1f},
              Hex("B9C3B4"));
    }

    Model("Chest", {0, 0, 13.2f}, glm::vec3(1.6f), 0);
    Model("Portal_2", {0, 0, 16}, glm::vec3(1.1f), 0);
    Sign("TREASURE ISLAND", {0, 4.25f, 15.1f}, 0.22f);
    for (int k = 0; k < 5; ++k)
        Soft("Jetty board", {0, -0.05f, -15 - 0.85f * static_cast<float>(k)}, {3, 0.25f, 0.78f},
             Hex("B98661"));
}

} // namespace zindle
