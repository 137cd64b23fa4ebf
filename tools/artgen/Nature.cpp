// Clouds, trees, flower beds, the palm and the lighthouse of the far island.

#include "tools/artgen/Models.h"

#include <cmath>

namespace zindle::art {

namespace {

// Which band of height `y` falls in, for striped paint.
bool Band(float y, float width) {
    // Flooring before the cast keeps bands even below zero: -0.1 lands in band -1 and returns
    // false, where plain truncation would join it to band 0. `width` must not be zero.
    return static_cast<int>(std::floor(y / width)) % 2 == 0;
}

} // namespace

ArtModel Cloud() {
    ArtModel model;
    model.name = "Cloud";
    int node = model.AddNode("Cloud");
    MeshBuilder& m = model.Mesh(node);
    // Paint is evaluated in the node's frame, so all the puffs share one ramp by height instead of
    // each running from dark to light.
    Paint shade = Gradient(Hex("DCE8F4"), Hex("FFFFFF"), 0.1f, 1.2f);
    // Each puff's centre sits at least its own height above y = 0.
    const float puffs[][6] = {{0.0f, 0.78f, 0.0f, 1.1f, 0.78f, 0.85f},
                              {-1.05f, 0.52f, 0.1f, 0.8f, 0.52f, 0.66f},
                              {1.08f, 0.56f, -0.05f, 0.82f, 0.56f, 0.7f},
                              {0.35f, 1.25f, 0.12f, 0.7f, 0.55f, 0.6f}};
    // Entries are the centre, then the radii. The first three puffs touch y = 0 (0.78 - 0.78),
    // while the fourth starts at 0.7 and rests on them.
    for (const auto& p : puffs)
        m.Ellipsoid({p[3], p[4], p[5]}, shade, Move(p[0], p[1], p[2]), 1);
    return model;
}

ArtModel Lighthouse() {
    // It is turned 180 degrees on its island, so its door is on +z here and
    // faces the plaza there.
    ArtModel model;
    model.name = "Lighthouse";
    int node = model.AddNode("Lighthouse");
    MeshBuilder& m = model.Mesh(node);
    Color red = Hex("F0656A"), white = Hex("FFF8EE"), stone = Hex("D9CFC0"), glass = Hex("FFE89A");
    Color navy = Hex("4B5D85");
    m.Lathe(SoftDisc(1.05f, 0.3f, 0.1f, 1), 12, stone);
    // The start 0.3 and band 0.75 must match those in the paint below, or the doubled rings miss
    // the colour edges. They fall at 1.05, 1.8 and 2.55, giving four bands from white at the foot
    // to red. The closing centre point is added afterwards, so only the wall is banded.
    Profile tower = WithBands({{0.85f, 0.3f}, {0.62f, 3.3f}}, 0.3f, 0.75f, 3.3f);
    tower.push_back({0.0f, 3.3f});
    m.Lathe(tower, 14, Paint([=](glm::vec3 p, glm::vec3) { return Band(p.y - 0.3f, 0.75f) ? white : red; }));
    m.Lathe(SoftDisc(0.86f, 0.14f, 0.05f, 1), 12, white, Move(0.0f, 3.3f, 0.0f));
    m.Torus(0.8f, 0.035f, navy, Move(0.0f, 3.72f, 0.0f), 12, 4);
    m.Lathe({{0.45f, 3.44f}, {0.45f, 4.0f}, {0.0f, 4.0f}}, 12, glass);
    m.Lathe({{0.62f, 3.98f}, {0.6f, 4.06f, true}, {0.0f, 4.7f}}, 12, red);
    m.Sphere(0.11f, white, Move(0.0f, 4.74f, 0.0f), 1);
    m.RoundedBox({0.42f, 0.62f, 0.12f}, 0.05f, navy, Move(0.0f, 0.62f, 0.83f) * TurnX(-4.0f));
    // The wall narrows from 0.85 to 0.62 over 3.0 of height, a slope of 0.077 or about 4.4
    // degrees, and both numbers must follow the tower profile. At y = 1.7 the wall is at 0.743 and
    // the window centre at 0.772, so its back stays sunk in the wall.
    for (float y : {1.7f, 2.55f})
        m.RoundedBox({0.22f, 0.32f, 0.1f}, 0.05f, navy,
                     Move(0.0f, y, 0.88f - 0.077f * (y - 0.3f)) * TurnX(-4.4f));
    return model;
}

ArtModel Tree(int variant) {
    ArtModel model;
    model.name = "Tree_" + std::to_string(variant);
    int node = model.AddNode(model.name);
    MeshBuilder& m = model.Mesh(node);
    Color bark = Hex("A8764F"), barkDark = Hex("8A5D3E");
    // Every variant other than 0 builds the pine, though the model's name keeps the number passed
    // in.
    if (variant == 0) {
        // Round and leafy: three puffs on a stout trunk.
        m.Lathe({{0.0f, 0.0f}, {0.26f, 0.0f, true}, {0.17f, 0.35f}, {0.14f, 1.6f}, {0.0f, 1.6f}}, 7,
                Gradient(barkDark, bark, 0.0f, 1.2f));
        Paint leaves = Gradient(Hex("4FA85C"), Hex("A4DA7C"), 1.0f, 3.2f);
        // This puff reaches down to 1.05, which hides the trunk's end at 1.6.
        m.Sphere(1.1f, leaves, Move(0.0f, 2.15f, 0.0f), 1);
        m.Sphere(0.72f, leaves, Move(-0.72f, 1.75f, 0.25f), 1);
        m.Sphere(0.78f, leaves, Move(0.68f, 1.85f, -0.3f), 1);
    } else {
        // A soft pine: three tiers with rounded lower rims.
        m.Lathe({{0.0f, 0.0f}, {0.2f, 0.0f, true}, {0.13f, 0.9f}, {0.0f, 0.9f}}, 7,
                Gradient(barkDark, bark, 0.0f, 0.9f));
        Paint needles = Gradient(Hex("2F8C68"), Hex("7CCB8B"), 0.6f, 3.9f);
        // Each row is base height, rim radius and height. Tiers overlap so that no trunk shows
        // between them: the first peaks at 2.15, above the second's base at 1.45.
        const float tiers[][3] = {{0.6f, 1.25f, 1.55f}, {1.45f, 1.0f, 1.35f}, {2.2f, 0.72f, 1.25f}};
        for (const auto& t : tiers) {
            float y = t[0], r = t[1], h = t[2];
            m.Lathe({{0.0f, y}, {r - 0.12f, y}, {r, y + 0.1f}, {0.0f, y + h}}, 9, needles);
        }
    }
    return model;
}

ArtModel Flowerbed() {
    ArtModel model;
    model.name = "Flowerbed";
    int node = model.AddNode("Flowerbed");
    MeshBuilder& m = model.Mesh(node);
    Color wood = Hex("DDA877"), soil = Hex("8C6448");
    // The normal test keeps the upper corners of the side faces wooden, as height alone would
    // colour them as soil too.
    m.ChamferBox({1.7f, 0.3f, 0.78f}, 0.07f,
                 Paint([=](glm::vec3 p, glm::vec3 n) { return n.y > 0.5f && p.y > 0.2f ? soil : wood; }),
                 Move(0.0f, 0.15f, 0.0f));
    Paint leaf = Gradient(Hex("5FB465"), Hex("92D27A"), 0.3f, 0.55f);
    m.Ellipsoid({0.34f, 0.2f, 0.28f}, leaf, Move(-0.5f, 0.33f, 0.02f), 0);
    m.Ellipsoid({0.36f, 0.23f, 0.3f}, leaf, Move(0.05f, 0.36f, 0.06f), 0);
    m.Ellipsoid({0.32f, 0.19f, 0.27f}, leaf, Move(0.56f, 0.32f, -0.02f), 0);
    const char* petals[] = {"F78176", "FFFFFF", "EE9CC4", "FFD05D", "A894DD", "F78176"};
    const float spots[][3] = {{-0.62f, 0.5f, -0.12f}, {-0.32f, 0.52f, 0.12f}, {-0.05f, 0.57f, -0.14f},
                              {0.25f, 0.55f, 0.16f},  {0.5f, 0.5f, -0.13f},   {0.72f, 0.47f, 0.1f}};
    for (int k = 0; k < 6; ++k) {
        Color petal = Hex(petals[k]);
        // The fourth flower is yellow itself, so it gets a coral heart that stands out.
        Color heart = k == 3 ? Hex("F78176") : Hex("FFC94A");
        // The flower's place is subtracted because paint sees node coordinates. Only points on the
        // axis are within 0.03, as the nearest ring has radius 0.07, and the normal test rules out
        // the underside's centre.
        Paint flower([=](glm::vec3 p, glm::vec3 n) {
            glm::vec2 off(p.x - spots[k][0], p.z - spots[k][2]);
            return n.y > 0.6f && glm::length(off) < 0.03f ? heart : petal;
        });
        m.Lathe({{0.0f, 0.0f}, {0.12f, 0.03f}, {0.07f, 0.065f}, {0.0f, 0.075f}}, 5, flower,
                Move(spots[k][0], spots[k][1], spots[k][2]) * TurnY(17.0f * static_cast<float>(k)),
                Shading::Flat);
    }
    return model;
}

ArtModel Palm() {
    ArtModel model;
    model.name = "Palm";
    int node = model.AddNode("Palm");
    MeshBuilder& m = model.Mesh(node);
    Color bark = Hex("C99A66"), barkDark = Hex("A97C50");
    // A trunk of short rings that leans more the higher it gets.
    glm::vec3 base(0.0f);
    float lean = 0.0f;
    const int rings = 7;
    for (int k = 0; k < rings; ++k) {
        // Each ring starts wider than the one below ends (0.188 on 0.175), which gives the trunk
        // its stepped outline.
        float r0 = 0.2f - 0.012f * static_cast<float>(k), r1 = r0 - 0.025f;
        glm::mat4 at = Move(base) * TurnZ(-lean);
        m.Lathe({{r0, 0.0f}, {r1, 0.5f}}, 7, k % 2 == 0 ? bark : barkDark, at);
        // The next ring starts 0.46 along this ring's tilted axis, although the ring is 0.5 long;
        // the overlap covers the wedge opened by the extra 3.5 degrees. After the loop `base` is
        // the crown, which the leaf gradient, fronds and nuts all build on.
        base = glm::vec3(at * glm::vec4(0.0f, 0.46f, 0.0f, 1.0f));
        lean += 3.5f;
    }
    Paint leaf = Gradient(Hex("3F9E55"), Hex("8FD46E"), base.y - 1.0f, base.y + 0.3f);
    // A frond is a slim leaf shape in two pieces: an inner part rising a
    // little and an outer part drooping.
    std::vector<glm::vec2> blade{{0.0f, 0.0f},  {0.3f, 0.17f},   {0.65f, 0.22f},
                                 {0.95f, 0.0f}, {0.65f, -0.22f}, {0.3f, -0.17f}};
    const int fronds = 7;
    for (int k = 0; k < fronds; ++k) {
        float yaw = 360.0f * static_cast<float>(k) / fronds + 10.0f;
        glm::mat4 root = Move(base) * TurnY(yaw);
        // Extrude builds in the xy plane; lay the blade flat (along x, width along z).
        glm::mat4 flat = TurnX(90.0f);
        // The shift puts the blade's inner end back on the crown, so the 12 degree rise pivots
        // there.
        glm::mat4 inner = root * TurnZ(12.0f) * Move(0.45f, 0.0f, 0.0f) * flat;
        // Read from the right, the second blade is moved out to its own hinge, bent down 38
        // degrees and hung 0.86 along the first. That is short of the first blade's tip at 0.95,
        // so the joint stays covered; the net droop is 26 degrees.
        glm::mat4 outer = root * TurnZ(12.0f) * Move(0.86f, 0.0f, 0.0f) * TurnZ(-38.0f) *
                          Move(0.42f, 0.0f, 0.0f) * Stretch({1.0f, 0.9f, 1.0f}) * flat;
        // Extrude needs the origin inside the outline, but the blade has a corner there, so it is
        // shifted to run from -0.45 to 0.5.
        std::vector<glm::vec2> centred;
        for (glm::vec2 p : blade)
            centred.push_back(p - glm::vec2(0.45f, 0.0f));
        m.Extrude(centred, 0.035f, 0.0f, leaf, inner);
        m.Extrude(centred, 0.035f, 0.0f, leaf, outer);
    }
    for (int k = 0; k < 3; ++k) {
        // Three nuts sit 120 degrees apart, tucked against the trunk just under the crown.
        float a = glm::radians(120.0f * static_cast<float>(k) + 40.0f);
        m.Sphere(0.12f, Hex("8A5A36"),
                 Move(base + glm::vec3(0.14f * std::cos(a), -0.14f, 0.14f * std::sin(a))), 0);
    }
    return model;
}

} // namespace zindle::art
