// The village pieces of the plaza: fountain, lamp, bench and the three houses.
// Fronts face -z; the plaza turns each piece towards the square.

#include "tools/artgen/Models.h"

#include <cmath>

namespace zindle::art {

namespace {

const Color Cream = Hex("FFF6E6");
const Color Navy = Hex("4B5D85");
const Color Glass = Hex("BFE6F2");

// A window on a wall facing -z: a white frame with glass just in front of it.
void Window(MeshBuilder& m, glm::vec2 size, const glm::mat4& at) {
    m.ChamferBox({size.x, size.y, 0.12f}, 0.06f, Cream, at);
    m.Panel(size - glm::vec2(0.2f), Gradient(Hex("9FD4E6"), Glass, -size.y * 0.5f, size.y * 0.5f),
            at * Move(0.0f, 0.0f, -0.065f));
    m.Panel({size.x - 0.2f, 0.07f}, Cream, at * Move(0.0f, 0.0f, -0.07f));
}

void Door(MeshBuilder& m, Color color, float width, float height, const glm::mat4& at) {
    m.RoundedBox({width, height, 0.16f}, 0.12f, color, at * Move(0.0f, height * 0.5f, 0.0f));
    m.Sphere(0.06f, Hex("FFD05D"), at * Move(width * 0.3f, height * 0.48f, -0.1f), 0);
    m.ChamferBox({width + 0.4f, 0.12f, 0.5f}, 0.05f, Hex("E3D3BA"), at * Move(0.0f, 0.06f, -0.2f));
}

} // namespace

ArtModel Fountain() {
    // The basin's wall stays inside the 3.22 the players are kept out of, and
    // the spout ends 2.4 above the base, where the droplets start.
    ArtModel model;
    model.name = "Fountain";
    int node = model.AddNode("Fountain");
    MeshBuilder& m = model.Mesh(node);
    Color stone = Hex("F3E6CF"), stoneDark = Hex("E2D0B2"), tile = Hex("5DBBC0"), water = Hex("8EDDE3");
    Paint basinPaint([=](glm::vec3 p, glm::vec3) {
        float r = glm::length(glm::vec2(p.x, p.z));
        if (r > 2.98f && p.y > 0.14f && p.y < 0.36f) return tile;
        return p.y < 0.1f ? stoneDark : stone;
    });
    Profile basin{{0.0f, 0.0f},   {3.0f, 0.0f, true}, {3.02f, 0.13f},       {3.02f, 0.14f}, {3.04f, 0.36f},
                  {3.04f, 0.37f}, {3.06f, 0.46f},     {3.12f, 0.56f},       {3.08f, 0.66f}, {2.95f, 0.71f},
                  {2.8f, 0.67f},  {2.74f, 0.56f},     {2.72f, 0.47f, true}, {0.0f, 0.47f}};
    m.Lathe(basin, 24, basinPaint);
    Paint pool([=](glm::vec3 p, glm::vec3) {
        return Mix(Hex("C4F1F2"), water, glm::length(glm::vec2(p.x, p.z)) / 2.7f);
    });
    m.Lathe({{2.74f, 0.52f}, {1.2f, 0.52f}, {0.0f, 0.52f}}, 24, pool);
    // Column and upper bowl in one profile.
    Profile column{{0.56f, 0.47f}, {0.5f, 0.62f},  {0.33f, 0.76f},       {0.27f, 1.05f},
                   {0.3f, 1.34f},  {0.55f, 1.46f}, {0.95f, 1.56f},       {1.12f, 1.68f},
                   {1.1f, 1.78f},  {1.0f, 1.81f},  {0.93f, 1.74f, true}, {0.0f, 1.74f}};
    m.Lathe(column, 16, Gradient(stoneDark, stone, 0.5f, 1.8f));
    m.Lathe({{0.93f, 1.77f}, {0.0f, 1.77f}}, 16, pool);
    // The spout: a slim stem ending in a bud whose tip is the droplets' start.
    Profile spout{{0.0f, 1.74f}, {0.14f, 1.74f, true}, {0.11f, 2.05f}, {0.17f, 2.18f},
                  {0.15f, 2.3f}, {0.07f, 2.37f},       {0.0f, 2.4f}};
    m.Lathe(spout, 12, Paint([=](glm::vec3 p, glm::vec3) { return p.y > 2.12f ? tile : stone; }));
    return model;
}

ArtModel Lamp() {
    ArtModel model;
    model.name = "Lamp";
    int node = model.AddNode("Lamp");
    MeshBuilder& m = model.Mesh(node);
    Color metal = Hex("3F7E8E"), light = Hex("FFF0B3");
    m.Lathe(SoftDisc(0.2f, 0.16f, 0.06f, 1), 8, metal);
    m.Lathe({{0.07f, 0.16f}, {0.05f, 2.45f}, {0.0f, 2.45f}}, 6, metal);
    m.Lathe({{0.0f, 2.4f}, {0.14f, 2.4f, true}, {0.16f, 2.5f}, {0.0f, 2.5f}}, 8, metal);
    m.Ellipsoid({0.22f, 0.27f, 0.22f}, Gradient(Hex("FFE08A"), light, 2.5f, 3.0f), Move(0.0f, 2.74f, 0.0f),
                1);
    m.Lathe({{0.0f, 2.94f}, {0.28f, 2.94f, true}, {0.0f, 3.14f}}, 8, metal);
    m.Sphere(0.06f, Hex("FFD05D"), Move(0.0f, 3.17f, 0.0f), 0);
    return model;
}

ArtModel Bench() {
    // Seat facing -z, back on +z; fits inside the 1.25 kept clear around a
    // bench at the plaza's scale of 1.4.
    ArtModel model;
    model.name = "Bench";
    int node = model.AddNode("Bench");
    MeshBuilder& m = model.Mesh(node);
    Color wood = Hex("DCA06B"), woodLight = Hex("EDB985");
    m.ChamferBox({1.56f, 0.1f, 0.5f}, 0.04f, Gradient(wood, woodLight, 0.38f, 0.48f),
                 Move(0.0f, 0.43f, -0.02f));
    m.ChamferBox({1.56f, 0.3f, 0.08f}, 0.035f, Gradient(wood, woodLight, 0.6f, 0.9f),
                 Move(0.0f, 0.76f, 0.22f) * TurnX(10.0f));
    for (float x : {-0.64f, 0.64f}) {
        m.ChamferBox({0.09f, 0.38f, 0.42f}, 0.035f, Navy, Move(x, 0.19f, -0.02f));
        m.ChamferBox({0.08f, 0.5f, 0.07f}, 0.03f, Navy, Move(x, 0.66f, 0.2f) * TurnX(10.0f));
    }
    return model;
}

ArtModel House(int variant) {
    // Footprints stay within about 3.5 of the centre, so that at the plaza's
    // scale of 1.22 the walls sit inside the 4.35 the players are kept out of.
    ArtModel model;
    model.name = "House_" + std::to_string(variant);
    int node = model.AddNode(model.name);
    MeshBuilder& m = model.Mesh(node);
    if (variant == 0) {
        // A cottage with a coral gable roof and a chimney.
        Color wall = Hex("FFF1DC"), roof = Hex("F78176"), roofDark = Hex("E4675F");
        const float w = 4.8f, d = 4.2f, h = 2.6f;
        m.RoundedBox({w, h, d}, 0.25f,
                     Paint([=](glm::vec3 p, glm::vec3) { return p.y < 0.35f ? Hex("EAD9BD") : wall; }),
                     Move(0.0f, h * 0.5f, 0.0f));
        const float pitch = 35.0f, rise = std::tan(glm::radians(pitch)) * d * 0.5f;
        m.Extrude({{-d * 0.5f, 0.0f}, {d * 0.5f, 0.0f}, {0.0f, rise}}, w - 0.1f, 0.0f, wall,
                  Move(0.0f, h - 0.02f, 0.0f) * TurnY(90.0f));
        float slab = (d * 0.5f) / std::cos(glm::radians(pitch)) + 0.45f;
        for (float side : {-1.0f, 1.0f}) {
            glm::mat4 at = Move(0.0f, h + rise + 0.12f, 0.0f) * TurnX(side * pitch) *
                           Move(0.0f, 0.0f, side * slab * 0.5f);
            m.ChamferBox({w + 0.5f, 0.26f, slab + 0.05f}, 0.1f, Gradient(roofDark, roof, h, h + rise), at);
        }
        m.ChamferBox({0.5f, 1.3f, 0.5f}, 0.08f, Hex("D98C6A"), Move(1.3f, h + rise - 0.1f, 0.9f));
        m.ChamferBox({0.62f, 0.14f, 0.62f}, 0.05f, Hex("C47A5C"), Move(1.3f, h + rise + 0.6f, 0.9f));
        Door(m, Hex("5E8FCF"), 0.95f, 1.55f, Move(0.0f, 0.0f, -d * 0.5f - 0.05f));
        for (float x : {-1.5f, 1.5f})
            Window(m, {0.85f, 0.85f}, Move(x, 1.45f, -d * 0.5f - 0.04f));
        Window(m, {0.7f, 0.7f}, Move(0.0f, h + 0.55f, -d * 0.5f + 0.03f));
        for (float side : {-1.0f, 1.0f}) {
            Window(m, {0.85f, 0.85f}, Move(side * (w * 0.5f + 0.04f), 1.45f, 0.0f) * TurnY(-side * 90.0f));
            Window(m, {0.85f, 0.85f}, TurnY(180.0f) * Move(side * 1.2f, 1.45f, -d * 0.5f - 0.04f));
        }
    } else if (variant == 1) {
        // A round cottage with a pointed turquoise roof.
        Color wall = Hex("FFE3A3"), roof = Hex("36BFC2"), roofDark = Hex("2A9FA6");
        const float r = 2.55f, h = 2.7f;
        // Open at the bottom (on the ground) and the top (under the roof).
        m.Lathe({{r, 0.0f}, {r, 0.33f}, {r, 0.37f}, {r, h - 0.15f}, {r - 0.1f, h}}, 16,
                Paint([=](glm::vec3 p, glm::vec3) { return p.y < 0.35f ? Hex("EBCB8C") : wall; }));
        m.Lathe({{0.0f, h - 0.2f},
                 {r + 0.45f, h - 0.2f, true},
                 {r + 0.5f, h - 0.02f},
                 {r + 0.25f, h + 0.25f},
                 {0.35f, h + 2.55f},
                 {0.0f, h + 2.62f}},
                16, Gradient(roofDark, roof, h, h + 1.5f));
        m.Sphere(0.2f, Hex("FFD05D"), Move(0.0f, h + 2.68f, 0.0f), 0);
        glm::mat4 front = Move(0.0f, 0.0f, -r + 0.02f);
        Door(m, Hex("A894DD"), 0.95f, 1.6f, front);
        for (float yaw : {-48.0f, 48.0f, -115.0f, 115.0f, 180.0f})
            Window(m, {0.8f, 0.8f}, TurnY(yaw) * Move(0.0f, 1.5f, -r - 0.01f));
        // A round dormer window in the roof, over the door.
        m.Lathe(SoftDisc(0.38f, 0.14f, 0.05f, 1), 10, Cream,
                Move(0.0f, h + 1.2f, -1.72f) * TurnX(-90.0f + 30.0f));
        m.Lathe(SoftDisc(0.27f, 0.16f, 0.04f, 1), 10, Glass,
                Move(0.0f, h + 1.2f, -1.72f) * TurnX(-90.0f + 30.0f));
    } else {
        // A tall townhouse with a striped awning and a flat, rimmed roof.
        Color wall = Hex("C9EAD0"), trim = Hex("FFF8EE"), awning = Hex("A894DD");
        const float w = 4.4f, d = 3.9f, h = 4.3f;
        m.RoundedBox({w, h, d}, 0.3f,
                     Paint([=](glm::vec3 p, glm::vec3) { return p.y < 0.35f ? Hex("A9D4B4") : wall; }),
                     Move(0.0f, h * 0.5f, 0.0f));
        m.RoundedBox({w + 0.35f, 0.35f, d + 0.35f}, 0.15f, trim, Move(0.0f, h + 0.1f, 0.0f));
        m.RoundedBox({1.4f, 0.8f, 1.2f}, 0.25f, Hex("F78176"), Move(-0.9f, h + 0.6f, 0.5f));
        Door(m, Hex("F78176"), 1.0f, 1.65f, Move(-0.8f, 0.0f, -d * 0.5f - 0.05f));
        // The awning: sloping stripes over the door and the shop window.
        glm::mat4 shade = Move(-0.0f, 2.05f, -d * 0.5f - 0.42f) * TurnX(-20.0f);
        m.ChamferBox({3.36f, 0.08f, 0.95f}, 0.03f, trim, shade);
        for (int k = 0; k < 8; k += 2) {
            float x = -1.47f + 0.42f * static_cast<float>(k);
            m.Panel({0.42f, 0.95f}, awning, shade * Move(x, 0.045f, 0.0f) * TurnX(90.0f));
        }
        for (int k = 0; k < 8; ++k) {
            float x = -1.47f + 0.42f * static_cast<float>(k);
            m.Panel({0.42f, 0.2f}, k % 2 == 0 ? awning : trim, shade * Move(x, -0.1f, -0.48f));
        }
        Window(m, {1.2f, 0.95f}, Move(0.9f, 1.2f, -d * 0.5f - 0.04f));
        for (float x : {-1.1f, 1.1f})
            Window(m, {0.85f, 1.0f}, Move(x, 3.2f, -d * 0.5f - 0.04f));
        for (float side : {-1.0f, 1.0f}) {
            Window(m, {0.85f, 1.0f}, Move(side * (w * 0.5f + 0.04f), 3.2f, 0.0f) * TurnY(-side * 90.0f));
            Window(m, {0.85f, 1.0f}, TurnY(180.0f) * Move(side * 1.1f, 3.2f, -d * 0.5f - 0.04f));
        }
    }
    return model;
}

} // namespace zindle::art
