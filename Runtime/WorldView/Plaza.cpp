// The hub island. Its solid pieces stand where the rules push players out of
// them and where the interface offers a game, all from the arena layout.

#include "Runtime/PartySimulation/ArenaLayout.h"
#include "Runtime/WorldView/WorldView.h"

#include <cmath>

namespace zindle {

namespace {

struct PortalLook {
    const char* sign;
    int mosaic; // Palette entry: the game's colour on its card too
};
constexpr std::array<PortalLook, 3> PortalLooks{{{"CRAZY RUN", 1}, {"ZUZEZ IREDU", 3}, {"TREASURE", 2}}};

} // namespace

void WorldView::Plaza() {
    using namespace layout;
    constexpr float pi = 3.1415927f;
    const glm::vec3 fountain{Fountain.x, 0, Fountain.z};

    Island(75, Hex("92CB8E"));
    Shape("Warm stone square", PrimitiveType::Cylinder, {0, -0.018f, 4}, {39, 0.03f, 39}, Hex("EDDDBF"));
    Soft("Village promenade", {0, -0.035f, 2}, {54, 0.08f, 7}, Hex("F4E6CC"));
    Soft("Portal promenade", {0, -0.025f, 13}, {8, 0.08f, 37}, Hex("F4E6CC"));
    Ring("Round paving border", 18.6f, 19.1f, 0.025f, Hex("D5BA94")).SetLocalPosition({0, 0, 4});

    // A staggered grid clipped to the square: odd rows shift half a paver,
    // towards the sign of their row.
    const glm::vec4 light = Hex("F0DFC0");
    const glm::vec4 warm = Hex("E9D7B6");
    for (int i = -8; i <= 8; ++i) {
        for (int j = -7; j <= 10; ++j) {
            const float z = 2.15f * static_cast<float>(j);
            const float x = 2.15f * static_cast<float>(i) + 1.075f * static_cast<float>(j % 2);
            if (std::sqrt((z - 4) * (z - 4) + x * x) >= 18.4f) continue;
            Soft("Limestone paver", {x, 0.007f, z}, {2.04f, 0.035f, 2.04f}, (i + j) % 3 == 0 ? light : warm);
        }
    }

    Model("Fountain", fountain, glm::vec3(1), 0);
    Ring("Fountain mosaic", 3.02f, 3.48f, 0.065f, Hex("79C6C5")).SetLocalPosition(fountain);
    // Where the spout is; Draw sends them along their arcs from the first frame.
    for (int k = 0; k < 12; ++k)
        waterDrops.push_back(&Shape("Fountain droplets", PrimitiveType::Sphere,
                                    fountain + glm::vec3(0, 2.5f, 0), glm::vec3(0.1f), Hex("CBF5EF"), world));

    for (std::size_t i = 0; i < Portals.size(); ++i) {
        const float x = Portals[i].x;
        const float z = Portals[i].z;
        Model("Portal_" + std::to_string(i), {x, 0, z}, glm::vec3(1), 0);
        Shape("Portal welcome pad", PrimitiveType::Cylinder, {x, 0.04f, z}, {7, 0.05f, 7}, Hex("FFF0D3"));
        Ring("Portal coloured mosaic", 2.8f, 3.2f, 0.11f,
             Palette[static_cast<std::size_t>(PortalLooks[i].mosaic)])
            .SetLocalPosition({x, 0, z});
        Sign(PortalLooks[i].sign, {x, 3.85f, z - 0.84f}, 0.24f);
        Flowers(x - 4, z, 0, 1);
        Flowers(x + 4, z, 0, 1);
        Model("Lamp", {x - 4, 0, z - 3}, glm::vec3(1), 0);
        Model("Lamp", {x + 4, 0, z - 3}, glm::vec3(1), 0);
    }

    for (int i = 0; i < 6; ++i) {
        const Place house = SideHouse(i);
        Model("House_" + std::to_string(i % 3), {house.x, 0, house.z}, glm::vec3(1.22f),
              i % 2 == 0 ? -30.0f : 30.0f);
        Flowers(house.x - 2.5f, house.z - 4.1f, 0, 1.2f);
        Flowers(house.x + 2.5f, house.z - 4.1f, 0, 1.2f);
    }
    Model("House_0", {-10, 0, 31}, glm::vec3(1.25f), -8);
    Model("House_1", {10, 0, 31}, glm::vec3(1.25f), 8);

    for (int i = 0; i < 20; ++i) {
        const float a = static_cast<float>(i) * pi * 2 / 20;
        Tree(32 * std::cos(a), 32 * std::sin(a), 0.95f + 0.17f * static_cast<float>(i % 3), i % 2);
    }

    // Each bench with a flower bed 2 further out and a lamp 2 further in and 3 back.
    for (const float s : {-1.0f, 1.0f}) {
        for (const float z : BenchZ) {
            Model("Bench", {BenchX * s, 0, z}, glm::vec3(1.4f), 65 * s);
            Flowers((BenchX + 2) * s, z, 90, 1.25f);
            Model("Lamp", {(BenchX - 2) * s, 0, z - 3}, glm::vec3(1), 0);
        }
    }

    Bunting({-18, 7, 12}, {18, 7, 12}, 22);
}

} // namespace zindle
