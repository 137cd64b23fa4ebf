// The three game gates. They share a frame the players' collisions rely on:
// two round pillars about 0.9 thick, 2.62 to either side of the centre along
// x, nothing else on the ground, and a sign board at height 3.85 whose face
// sits just behind the sign text placed 0.84 in front of the centre.

#include "tools/artgen/Models.h"

#include <cmath>

namespace zindle::art {

namespace {

constexpr float PostX = 2.62f;
constexpr float PostRadius = 0.45f;
constexpr float PostHeight = 4.3f;
constexpr float SignY = 3.85f;
const Color Cream = Hex("FFF6E2");
const Color Symbol = Hex("FFF8EA");

// A round pillar with a soft foot and crisp colour bands (each band edge is a
// pair of rings a hair apart, so vertex colours change sharply there).
void Pillar(MeshBuilder& m, float x, const std::vector<Color>& bands, float bandHeight) {
    const float start = 0.34f, top = PostHeight;
    Profile shaft{{PostRadius, start}, {PostRadius, top - 0.18f}};
    Profile p{{0.0f, 0.0f}, {0.55f, 0.0f, true}, {0.55f, 0.16f}, {0.5f, 0.27f}};
    for (const ProfilePoint& q : WithBands(shaft, start, bandHeight, top - 0.3f))
        p.push_back(q);
    p.push_back({0.52f, top - 0.1f, true});
    p.push_back({0.52f, top, true});
    p.push_back({0.0f, top});
    auto colours = bands;
    m.Lathe(p, 9, Paint([=](glm::vec3 q, glm::vec3) {
                if (q.y < start + 0.001f || q.y > top - 0.2f) return colours.front();
                auto band = static_cast<std::size_t>(std::floor((q.y - start) / bandHeight));
                return colours[band % colours.size()];
            }),
            Move(x, 0.0f, 0.0f));
}

// The board the game's name is written on, held to the pillars by two blocks.
void SignBoard(MeshBuilder& m, Color frame) {
    m.ChamferBox({4.5f, 1.12f, 0.1f}, 0.05f, frame, Move(0.0f, SignY, -0.66f));
    m.ChamferBox({4.25f, 0.9f, 0.06f}, 0.03f, Cream, Move(0.0f, SignY, -0.72f));
    for (float side : {-1.0f, 1.0f})
        m.ChamferBox({0.34f, 0.34f, 0.26f}, 0.06f, frame, Move(side * (PostX - 0.2f), SignY, -0.52f));
}

// Half a torus from one pillar top over to the other.
void Arch(MeshBuilder& m, float tube, const Paint& paint) {
    m.Torus(PostX, tube, paint, Move(0.0f, PostHeight, 0.0f) * TurnX(90.0f), 14, 6, 90.0f, 180.0f);
}

glm::vec3 OnArch(float degrees, float z) {
    float a = glm::radians(degrees);
    return {PostX * std::cos(a), PostHeight + PostX * std::sin(a), z};
}

void RacePortal(MeshBuilder& m) {
    Color coral = Hex("F78176"), white = Hex("FFFFFF"), dark = Hex("3E536D"), navy = Hex("4B5D85");
    for (float side : {-1.0f, 1.0f})
        Pillar(m, side * PostX, {coral, white}, 0.66f);
    m.RoundedBox({6.5f, 0.72f, 1.0f}, 0.22f, Gradient(Hex("E4675F"), coral, 4.3f, 5.0f),
                 Move(0.0f, 4.66f, 0.0f));
    // A chequered band along the beam, like the finish line it stands for.
    const float square = 0.3f;
    for (int i = 0; i < 14; ++i) {
        for (int r = 0; r < 2; ++r) {
            Color c = (i + r) % 2 == 0 ? dark : white;
            m.Panel({square, square}, c,
                    Move((static_cast<float>(i) - 6.5f) * square,
                         4.66f + (static_cast<float>(r) - 0.5f) * square, -0.505f));
        }
    }
    // Speed stripes slanting back at both ends of the beam.
    for (float side : {-1.0f, 1.0f})
        for (int k = 0; k < 2; ++k)
            m.Panel({0.14f, 0.56f}, white,
                    Move(side * (2.55f + 0.3f * static_cast<float>(k)), 4.66f, -0.505f) *
                        TurnZ(side * 28.0f));
    // Two chequered flags flying outwards from the beam's ends.
    for (float side : {-1.0f, 1.0f}) {
        glm::vec3 foot(side * 2.9f, 4.9f, 0.0f);
        m.Capsule(foot, foot + glm::vec3(0.0f, 1.5f, 0.0f), 0.05f, navy, glm::mat4(1.0f), 6);
        m.Sphere(0.08f, Hex("FFD05D"), Move(foot + glm::vec3(0.0f, 1.58f, 0.0f)), 0);
        const float cell = 0.22f;
        for (int i = 0; i < 4; ++i) {
            for (int r = 0; r < 3; ++r) {
                Color c = (i + r) % 2 == 0 ? dark : white;
                glm::vec3 at = foot + glm::vec3(side * (0.06f + cell * (static_cast<float>(i) + 0.5f)),
                                                1.45f - cell * (static_cast<float>(r) + 0.5f), 0.0f);
                m.Panel({cell, cell}, c, Move(at + glm::vec3(0, 0, -0.012f)));
                m.Panel({cell, cell}, c, Move(at + glm::vec3(0, 0, 0.012f)) * TurnY(180.0f));
            }
        }
    }
    SignBoard(m, coral);
}

void ColourPortal(MeshBuilder& m) {
    const std::vector<Color> tiles{Palette[0], Palette[1], Palette[2], Palette[3]};
    for (float side : {-1.0f, 1.0f})
        Pillar(m, side * PostX, tiles, 0.66f);
    Arch(m, 0.36f, Gradient(Hex("8F79C9"), Palette[3], 4.3f, 7.0f));
    // The four floor colours with their symbols, turquoise O on the left to
    // lilac X on the right as the players see them.
    const float angles[] = {148.0f, 110.0f, 70.0f, 32.0f};
    for (int k = 0; k < 4; ++k) {
        glm::mat4 at = Move(OnArch(angles[k], -0.26f)) * TurnZ(angles[k] - 90.0f);
        m.ChamferBox({0.95f, 0.95f, 0.36f}, 0.1f, tiles[static_cast<std::size_t>(k)], at);
        glm::mat4 face =
            at * Move(0.0f, 0.0f, -0.185f) * TurnZ(90.0f - angles[k]) * Stretch(glm::vec3(1.15f));
        switch (k) {
        case 0:
            m.FlatRing(0.15f, 0.26f, Symbol, face, 14);
            break;
        case 1:
            m.Panel({0.5f, 0.13f}, Symbol, face);
            m.Panel({0.13f, 0.5f}, Symbol, face * Move(0, 0, -0.002f));
            break;
        case 2:
            m.Panel({0.46f, 0.11f}, Symbol, face * Move(0.0f, 0.11f, 0.0f));
            m.Panel({0.46f, 0.11f}, Symbol, face * Move(0.0f, -0.11f, 0.0f));
            break;
        default:
            m.Panel({0.52f, 0.12f}, Symbol, face * TurnZ(45.0f));
            m.Panel({0.52f, 0.12f}, Symbol, face * Move(0, 0, -0.002f) * TurnZ(-45.0f));
            break;
        }
    }
    SignBoard(m, Palette[3]);
}

void TreasurePortal(MeshBuilder& m) {
    Color gold = Hex("FFD05D"), goldDeep = Hex("EDAF3A"), pale = Hex("FFF0B8");
    for (float side : {-1.0f, 1.0f})
        Pillar(m, side * PostX, {gold, pale}, 0.66f);
    Arch(m, 0.36f, Gradient(goldDeep, gold, 4.3f, 7.2f));
    m.Star(5, 0.78f, 0.36f, 0.3f, 0.12f, Paint([=](glm::vec3 p, glm::vec3) {
               return Mix(pale, goldDeep, glm::length(glm::vec2(p.x, p.y - 7.75f)) / 0.78f);
           }),
           Move(0.0f, 7.75f, 0.0f));
    for (float angle : {28.0f, 62.0f, 118.0f, 152.0f}) {
        m.Lathe({{0.0f, 0.0f}, {0.3f, 0.0f, true}, {0.3f, 0.08f, true}, {0.0f, 0.08f}}, 8,
                Paint([=](glm::vec3 p, glm::vec3 n) { return n.z < -0.5f && p.z < -0.4f ? pale : goldDeep; }),
                Move(OnArch(angle, -0.34f)) * TurnX(-90.0f));
    }
    const char* gems[] = {"36BFC2", "F78176"};
    for (int k = 0; k < 2; ++k) {
        for (float side : {-1.0f, 1.0f})
            m.Ellipsoid({0.13f, 0.17f, 0.08f}, Hex(gems[k]),
                        Move(side * PostX, 1.6f + 1.1f * static_cast<float>(k), -PostRadius - 0.02f), 0,
                        Shading::Flat);
    }
    SignBoard(m, goldDeep);
}

} // namespace

ArtModel Portal(int game) {
    ArtModel model;
    model.name = "Portal_" + std::to_string(game);
    int node = model.AddNode(model.name);
    MeshBuilder& m = model.Mesh(node);
    if (game == 0)
        RacePortal(m);
    else if (game == 1)
        ColourPortal(m);
    else
        TreasurePortal(m);
    return model;
}

} // namespace zindle::art
