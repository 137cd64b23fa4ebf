// The soft block and the game pieces of the arenas: bumper, star and chest.

#include "tools/artgen/Models.h"

#include <cmath>

namespace zindle::art {

ArtModel SoftBlock() {
    // Scaled into pavers, decks, strings and posts, so it must stay cheap (the
    // plaza alone places hundreds) and keep reading as soft under any stretch:
    // a chamfer with blended normals scales with the block and shades like a
    // rounded edge whether it is 2 wide or 0.025 high. White, the tint colours it.
    ArtModel model;
    model.name = "SoftBlock";
    int node = model.AddNode("SoftBlock");
    model.Mesh(node).ChamferBox({1.0f, 1.0f, 1.0f}, 0.12f, Hex("FFFFFF"));
    return model;
}

ArtModel Bumper() {
    // A padded roller 3 wide and 1.1 high: exactly the zone in which it knocks
    // a runner back, so what the runner sees is what hits it.
    ArtModel model;
    model.name = "Bumper";
    int node = model.AddNode("Bumper");
    MeshBuilder& m = model.Mesh(node);
    Color red = Hex("F26D6D"), cream = Hex("FFF4E4"), navy = Hex("4B5D85"), gold = Hex("FFD05D");
    const float radius = 0.46f, half = 1.5f, axisY = 1.1f - radius;
    // Built standing along y from -half to +half, then laid along x.
    Profile roll;
    for (int k = 0; k <= 3; ++k) {
        float a = glm::radians(-90.0f + 30.0f * static_cast<float>(k));
        roll.push_back({radius * std::cos(a), -half + radius + radius * std::sin(a)});
    }
    for (const ProfilePoint& q :
         WithBands({{radius, -half + radius}, {radius, half - radius}}, -1.5f, 0.6f, 1.5f))
        roll.push_back(q);
    for (int k = 0; k <= 3; ++k) {
        float a = glm::radians(30.0f * static_cast<float>(k));
        roll.push_back({radius * std::cos(a), half - radius + radius * std::sin(a)});
    }
    Paint stripes([=](glm::vec3 p, glm::vec3) {
        return static_cast<int>(std::floor((p.x + 0.9f) / 0.6f)) % 2 == 0 ? red : cream;
    });
    m.Lathe(roll, 12, stripes, Move(0.0f, axisY, 0.0f) * TurnZ(-90.0f));
    for (float side : {-1.0f, 1.0f}) {
        m.Ellipsoid({0.05f, 0.2f, 0.2f}, gold, Move(side * (half - 0.03f), axisY, 0.0f), 1);
        m.ChamferBox({0.22f, 0.24f, 0.7f}, 0.06f, navy, Move(side * 0.75f, 0.12f, 0.0f));
        for (float z : {-0.26f, 0.26f})
            m.Lathe({{0.0f, 0.0f}, {0.12f, 0.0f, true}, {0.12f, 0.1f, true}, {0.0f, 0.1f}}, 8, navy,
                    Move(side * 0.86f, 0.12f, z) * TurnZ(-side * 90.0f));
    }
    // A cheeky face looking at the runners as they come.
    for (float side : {-1.0f, 1.0f}) {
        m.Ellipsoid({0.12f, 0.15f, 0.05f}, Hex("FFFFFF"), Move(side * 0.22f, axisY + 0.1f, -radius + 0.02f),
                    1);
        m.Ellipsoid({0.06f, 0.08f, 0.03f}, Hex("1B1D2B"), Move(side * 0.2f, axisY + 0.08f, -radius - 0.03f),
                    0);
    }
    m.Torus(0.13f, 0.025f, Hex("9C3245"), Move(0.0f, axisY - 0.08f, -radius + 0.005f) * TurnX(80.0f), 8, 4,
            -60.0f, 120.0f);
    return model;
}

ArtModel Star() {
    // Upright, so that turning it about y shows off both faces and the edge.
    ArtModel model;
    model.name = "Star";
    int node = model.AddNode("Star");
    const float outer = 0.42f;
    const float lowest = outer * std::cos(glm::radians(36.0f));
    Color core = Hex("FFF1A6"), tip = Hex("FFC23D");
    Paint glow([=](glm::vec3 p, glm::vec3) {
        return Mix(core, tip, glm::length(glm::vec2(p.x, p.y - lowest)) / outer);
    });
    model.Mesh(node).Star(5, outer, 0.2f, 0.16f, 0.09f, glow, Move(0.0f, lowest, 0.0f));
    return model;
}

ArtModel Chest() {
    ArtModel model;
    model.name = "Chest";
    int node = model.AddNode("Chest");
    MeshBuilder& m = model.Mesh(node);
    Color wood = Hex("B9784A"), woodDark = Hex("95603C"), gold = Hex("FFD05D"), goldDark = Hex("E5A93D");
    const float w = 1.1f, d = 0.72f, h = 0.5f;
    m.RoundedBox({w, h, d}, 0.08f, wood, Move(0.0f, h * 0.5f, 0.0f));
    // The lid: half a soft cylinder lying along x, slightly open at the front.
    Profile lid = SoftDisc(d * 0.5f, w, 0.07f, 2);
    m.Lathe(lid, 12, Gradient(woodDark, wood, h, h + 0.3f), Move(-w * 0.5f, h, 0.0f) * TurnZ(-90.0f),
            Shading::Smooth, 180.0f, 180.0f);
    for (float x : {-0.38f, 0.38f}) {
        m.ChamferBox({0.1f, h, d + 0.04f}, 0.03f, gold, Move(x, h * 0.5f, 0.0f));
        m.Torus(d * 0.5f + 0.01f, 0.04f, gold, Move(x, h, 0.0f) * TurnZ(90.0f), 10, 4, 0.0f, 180.0f);
    }
    m.ChamferBox({0.18f, 0.2f, 0.06f}, 0.03f, gold, Move(0.0f, h - 0.02f, -d * 0.5f - 0.02f));
    m.Ellipsoid({0.03f, 0.04f, 0.01f}, Hex("6B4A2A"), Move(0.0f, h - 0.04f, -d * 0.5f - 0.055f), 0);
    // Coins spilling at its foot.
    const float coins[][3] = {
        {-0.4f, 0.0f, -0.5f}, {-0.22f, 0.0f, -0.55f}, {0.35f, 0.0f, -0.48f}, {0.62f, 0.0f, -0.2f}};
    for (const auto& c : coins)
        m.Cylinder(0.07f, 0.025f, Gradient(goldDark, gold, 0.0f, 0.025f), Move(c[0], c[1], c[2]), 10);
    return model;
}

} // namespace zindle::art
