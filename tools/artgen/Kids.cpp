// The eight kids. Each is a "Body" with five limb nodes whose origins are the
// joints (shoulders, hips, neck), so the view can swing them about x and turn
// the head about y. The face is on -z; the kid's right side is -x.

#include "tools/artgen/Models.h"

#include <cmath>

namespace zindle::art {

namespace {

// Joint positions in the body's frame, where the soles rest at y = 0. The shoe is placed HipY
// below the hip and so follows a change here, but the leg's length of 0.23 is written out in Kid
// and must be changed with it.
constexpr float HipY = 0.33f;
constexpr float HipX = 0.085f;
constexpr float ShoulderY = 0.56f;
constexpr float ShoulderX = 0.205f;
constexpr float NeckY = 0.6f;
// The head, relative to the neck.
constexpr glm::vec3 HeadCentre{0.0f, 0.2f, 0.0f};
// The chin lands on the neck at 0.6 and the crown at 0.6 + 0.2 + 0.2 = 1.0. The y and z radii must
// stay equal: HairDome tilts its stretched shell about x, and with unequal radii the tilted shell
// would no longer follow the head.
constexpr glm::vec3 HeadRadii{0.215f, 0.2f, 0.2f};

enum class Hair { Short, Ponytail, Curly, Long, Tufty, Bob, Buns, Spiky };
enum class Extra { Cap, Bow, Glasses, Flower, Headphones, Scarf, PartyHat, Backpack };

struct Look {
    const char* skin;
    const char* hair;
    const char* pants;
    const char* shoes;
    const char* accent;
    Hair hairStyle;
    Extra extra;
};

// Shirt colours come from the palette; everything else is varied so that a
// family can tell the seats apart at a glance, from the front and the back.
const std::array<Look, party::Seats> Looks{{
    {"F6CFAE", "6B4430", "4F6FA8", "FFF6E8", "F78176", Hair::Short, Extra::Cap},
    {"F2C29B", "B5532E", "6B5B8C", "FFE3EC", "FFD05D", Hair::Ponytail, Extra::Bow},
    {"8F5B3E", "3E3238", "3F8F8A", "FFF6E8", "36BFC2", Hair::Curly, Extra::Glasses},
    {"E8B48C", "E2AE4A", "8A6A4F", "F3E0FF", "EE9CC4", Hair::Long, Extra::Flower},
    {"C68A5E", "3E3238", "55709E", "EAF7EA", "F78176", Hair::Tufty, Extra::Headphones},
    {"FAD9BF", "EBC77A", "7A6FB0", "FFF6E8", "F78176", Hair::Bob, Extra::Scarf},
    {"A86F4C", "4D3128", "5A7E4F", "FFF0F6", "36BFC2", Hair::Buns, Extra::PartyHat},
    {"D49A6F", "7A4A2E", "4E6A8F", "FFF6E8", "36BFC2", Hair::Spiky, Extra::Backpack},
}};

const Color EyeColor = Hex("1B1D2B");
const Color White = Hex("FFFFFF");

// A shell over the head from its crown down to `reach` degrees from the top,
// tilted back by `tilt` so the face stays free. Its rim tucks in onto the head
// so no gap shows under it.
void HairDome(MeshBuilder& m, Color color, float reach, float tilt, float grow = 1.07f, int segments = 11) {
    Profile p;
    const int rings = 4;
    float rim = glm::radians(reach);
    // This first point lies inside the head: dividing by grow cancels the enlargement applied
    // below, leaving 0.9 of the head's own radius.
    p.push_back({std::sin(rim) * 0.9f / grow, std::cos(rim) * 0.9f / grow});
    for (int k = rings; k >= 0; --k) {
        float a = glm::radians(reach * static_cast<float>(k) / rings);
        p.push_back({std::sin(a), std::cos(a)});
    }
    // Stretched first, tilted second, moved last. A positive tilt carries the crown towards +z, so
    // a reach of 95 with a tilt of 38 ends 95 - 38 = 57 degrees from the top in front and 133
    // degrees behind.
    m.Lathe(p, segments, color, Move(HeadCentre) * TurnX(tilt) * Stretch(HeadRadii * grow));
}

// Half an ellipsoid bulging towards -z: eyes and cheeks, whose backs would
// only be hidden inside the head.
void Dome(MeshBuilder& m, glm::vec3 radii, Color color, glm::vec3 at, int segments = 8) {
    Profile p;
    for (int k = 0; k <= 3; ++k) {
        float a = glm::radians(90.0f * static_cast<float>(k) / 3.0f);
        p.push_back({std::cos(a), std::sin(a)});
    }
    // The turn lays the profile's +y along -z before the stretch, so radii stay in the head's
    // axes: width, height, then depth.
    m.Lathe(p, segments, color, Move(at) * Stretch(radii) * TurnX(-90.0f));
}

// A round ball from `rings` bands of `segments` each: cheaper than a
// subdivided sphere for the same even outline seen from the side.
void Ball(MeshBuilder& m, glm::vec3 radii, Color color, glm::vec3 at, int segments, int rings) {
    Profile p;
    for (int k = 0; k <= rings; ++k) {
        float a = glm::radians(-90.0f + 180.0f * static_cast<float>(k) / static_cast<float>(rings));
        p.push_back({std::cos(a), std::sin(a)});
    }
    m.Lathe(p, segments, color, Move(at) * Stretch(radii));
}

// A shoe: half an ellipsoid on a flat sole.
void Shoe(MeshBuilder& m, Color color, glm::vec3 at) {
    // The sharp point creases the rim, so the flat sole and the curved upper are shaded apart. The
    // arc starts at k = 1 because that point already is its 0 degree end.
    Profile p{{0.0f, 0.0f}, {1.0f, 0.0f, true}};
    for (int k = 1; k <= 3; ++k) {
        float a = glm::radians(30.0f * static_cast<float>(k));
        p.push_back({std::cos(a), std::sin(a)});
    }
    m.Lathe(p, 8, color, Move(at) * Stretch({0.075f, 0.075f, 0.105f}));
}

// An arm hanging from the shoulder: a short sleeve with a little flare at
// its hem, then the bare arm ending in a round hand.
void Arm(MeshBuilder& m, Color sleeve, Color skin) {
    // The profile climbs from the bottom of the hand at y = -0.216 to the top of the shoulder at
    // 0.058, with the joint at 0. It is round about y, so both arms can use the same shape
    // unmirrored.
    const float r = 0.052f, hand = 0.056f, length = 0.16f;
    Profile p{{0.0f, -length - hand}};
    for (int k = 1; k <= 2; ++k) {
        float a = glm::radians(-90.0f + 45.0f * static_cast<float>(k));
        p.push_back({hand * std::cos(a), -length + hand * std::sin(a)});
    }
    p.push_back({r, -0.095f});
    p.push_back({r + 0.008f, -0.09f, true});
    p.push_back({r + 0.006f, 0.0f});
    p.push_back({(r + 0.006f) * 0.7f, (r + 0.006f) * 0.7f});
    p.push_back({0.0f, r + 0.006f});
    // The switch at -0.092 falls between the rings at -0.095 and -0.09, so the colour blend is
    // squeezed into 0.005 of height.
    m.Lathe(p, 8, Paint([=](glm::vec3 q, glm::vec3) { return q.y > -0.092f ? sleeve : skin; }));
}

// The smile's arc is centred on +z, which the 72 degree turn points down, so its corners sit at
// about y = 0.137 and its middle at 0.112.
void Face(MeshBuilder& head) {
    for (float side : {-1.0f, 1.0f}) {
        Dome(head, {0.03f, 0.042f, 0.022f}, EyeColor, {side * 0.075f, 0.21f, -0.18f});
        head.Ellipsoid({0.011f, 0.011f, 0.006f}, White, Move(side * 0.075f + 0.01f, 0.228f, -0.2f), 0);
        Dome(head, {0.036f, 0.022f, 0.012f}, Hex("F59AA0"), {side * 0.128f, 0.15f, -0.153f}, 6);
    }
    // The smile: the lower part of a small ring, leaning back with the face.
    head.Torus(0.048f, 0.011f, Hex("B8475A"), Move(0.0f, 0.158f, -0.186f) * TurnX(72.0f), 6, 4, -62.0f,
               124.0f);
}

void Hairdo(MeshBuilder& head, const Look& look) {
    Color hair = Hex(look.hair);
    switch (look.hairStyle) {
    case Hair::Short:
        HairDome(head, hair, 95.0f, 38.0f);
        break;
    case Hair::Ponytail:
        HairDome(head, hair, 95.0f, 34.0f);
        head.Ellipsoid({0.075f, 0.13f, 0.075f}, hair, Move(0.0f, 0.2f, 0.23f) * TurnX(-25.0f), 1);
        break;
    case Hair::Curly:
        HairDome(head, hair, 92.0f, 34.0f);
        // Angles 18, 90, 162, 234 and 306 keep the ring symmetric in x and leave a gap at 270
        // degrees, above the face.
        for (int k = 0; k < 5; ++k) {
            float a = glm::radians(18.0f + 72.0f * static_cast<float>(k));
            head.Sphere(0.085f, hair, Move(0.16f * std::cos(a), 0.34f, 0.05f + 0.13f * std::sin(a)), 0);
        }
        head.Sphere(0.09f, hair, Move(0.0f, 0.4f, 0.04f), 0);
        break;
    case Hair::Long:
        HairDome(head, hair, 100.0f, 30.0f);
        head.Ellipsoid({0.2f, 0.19f, 0.085f}, hair, Move(0.0f, 0.1f, 0.13f), 1);
        head.Ellipsoid({0.16f, 0.045f, 0.08f}, hair, Move(0.02f, 0.335f, -0.14f) * TurnZ(8.0f), 1);
        break;
    case Hair::Tufty:
        HairDome(head, hair, 95.0f, 36.0f);
        head.Ellipsoid({0.05f, 0.09f, 0.05f}, hair, Move(0.03f, 0.42f, -0.02f) * TurnZ(-25.0f), 1);
        break;
    case Hair::Bob:
        HairDome(head, hair, 118.0f, 26.0f, 1.09f, 13);
        head.Ellipsoid({0.18f, 0.045f, 0.08f}, hair, Move(0.0f, 0.355f, -0.13f) * TurnX(-12.0f), 1);
        break;
    case Hair::Buns:
        HairDome(head, hair, 95.0f, 32.0f);
        for (float side : {-1.0f, 1.0f})
            head.Sphere(0.085f, hair, Move(side * 0.15f, 0.35f, 0.06f), 1);
        break;
    case Hair::Spiky:
        HairDome(head, hair, 95.0f, 36.0f);
        for (int k = 0; k < 4; ++k) {
            float x = -0.12f + 0.08f * static_cast<float>(k);
            // Turning by -x * 120 leans each spike outwards: at x = -0.12 it is +14.4 degrees,
            // which tips the point towards -x. The turn about x then leans the whole row towards
            // the face.
            head.Cone(0.055f, 0.12f, hair, Move(x, 0.34f, 0.03f) * TurnX(-20.0f) * TurnZ(-x * 120.0f), 6);
        }
        break;
    }
}

// Takes both builders because the scarf and backpack belong to the body and stay put when the head
// turns. The other extras are written in the head's frame, with y measured from the neck.
void Accessory(MeshBuilder& head, MeshBuilder& body, const Look& look) {
    Color accent = Hex(look.accent);
    switch (look.extra) {
    case Extra::Cap:
        // Grown by 1.11 so that it clears the short hair's shell at 1.07.
        HairDome(head, accent, 62.0f, 18.0f, 1.11f);
        head.Ellipsoid({0.15f, 0.022f, 0.12f}, accent, Move(0.0f, 0.33f, -0.2f) * TurnX(-10.0f), 1);
        head.Sphere(0.025f, White, Move(HeadCentre + glm::vec3(0.0f, 0.215f, 0.02f)), 0);
        break;
    case Extra::Bow:
        // Each loop is a teardrop shifted to lie between y = -0.12 and -0.01, then turned, so the
        // pointed end stays at the knot and the wide end swings out to its side. Turning by 100
        // rather than 90 degrees lifts the outer end by about 0.02.
        for (float side : {-1.0f, 1.0f})
            head.Lathe({{0.0f, 0.0f}, {0.06f, 0.0f}, {0.065f, 0.02f}, {0.0f, 0.11f}}, 8, accent,
                       Move(0.0f, 0.36f, 0.14f) * TurnZ(side * 100.0f) * Move(0.0f, -0.12f, 0.0f) *
                           Stretch({1.0f, 1.0f, 0.5f}));
        head.Sphere(0.032f, accent, Move(0.0f, 0.36f, 0.145f), 0);
        break;
    case Extra::Glasses:
        for (float side : {-1.0f, 1.0f}) {
            head.Torus(0.045f, 0.009f, accent, Move(side * 0.078f, 0.21f, -0.205f) * TurnX(90.0f), 8, 3);
            head.Capsule({side * 0.122f, 0.215f, -0.19f}, {side * 0.2f, 0.21f, -0.02f}, 0.008f, accent,
                         glm::mat4(1.0f), 3);
        }
        head.Capsule({-0.033f, 0.215f, -0.208f}, {0.033f, 0.215f, -0.208f}, 0.008f, accent, glm::mat4(1.0f),
                     3);
        break;
    case Extra::Flower:
        for (int k = 0; k < 5; ++k) {
            float a = glm::radians(72.0f * static_cast<float>(k));
            head.Ellipsoid({0.035f, 0.035f, 0.015f}, accent,
                           Move(0.2f, 0.3f, -0.02f) * TurnY(-70.0f) *
                               Move(0.035f * std::cos(a), 0.035f * std::sin(a), 0),
                           0);
        }
        head.Sphere(0.022f, Hex("FFD05D"), Move(0.2f, 0.3f, -0.02f) * TurnY(-70.0f) * Move(0, 0, -0.01f), 0);
        break;
    case Extra::Headphones:
        // The half circle from 90 to 270 degrees runs from +x through -z to -x. The turn lifts -z
        // to +y, so the band passes over the crown from ear to ear.
        head.Torus(0.235f, 0.018f, accent, Move(HeadCentre + glm::vec3(0, 0.01f, 0.0f)) * TurnX(90.0f), 12, 4,
                   90.0f, 180.0f);
        for (float side : {-1.0f, 1.0f})
            head.Cylinder(0.065f, 0.05f, accent, Move(side * 0.205f, 0.19f, 0.0f) * TurnZ(-side * 90.0f), 10);
        break;
    case Extra::Scarf:
        body.Torus(0.13f, 0.045f, accent, Move(0.0f, NeckY - 0.01f, 0.0f), 10, 5);
        body.ChamferBox({0.09f, 0.2f, 0.04f}, 0.02f, accent,
                        Move(0.06f, NeckY - 0.13f, -0.14f) * TurnZ(6.0f));
        break;
    case Extra::PartyHat: {
        Color stripe = Hex("FFFFFF");
        // The paint sees positions in the head's frame, not the hat's, so the colour follows
        // height above the neck: y = 0.40 gives 8.8, remainder 0.8, accent; y = 0.42 gives 9.24,
        // remainder 1.24, white.
        head.Cone(0.1f, 0.24f, Paint([=](glm::vec3 p, glm::vec3) {
                      return std::fmod(p.y * 22.0f, 2.0f) < 1.0f ? accent : stripe;
                  }),
                  Move(HeadCentre) * TurnZ(-14.0f) * Move(0.0f, 0.18f, 0.0f), 10);
        head.Sphere(0.035f, Hex("FFD05D"), Move(HeadCentre) * TurnZ(-14.0f) * Move(0.0f, 0.43f, 0.0f), 1);
        break;
    }
    case Extra::Backpack:
        // The pack's near face at z = 0.11 sinks 0.01 into the torso, whose back is at 0.12, so no
        // gap shows.
        body.RoundedBox({0.24f, 0.26f, 0.1f}, 0.045f, accent, Move(0.0f, 0.47f, 0.16f));
        body.ChamferBox({0.18f, 0.08f, 0.05f}, 0.02f, Hex("FFD05D"), Move(0.0f, 0.41f, 0.215f));
        break;
    }
}

} // namespace

// A seat beyond the tables wraps round to an earlier look and shirt, while the model's name keeps
// the number passed in.
ArtModel Kid(int seat) {
    const Look& look = Looks[static_cast<std::size_t>(seat) % Looks.size()];
    Color shirt = Palette[static_cast<std::size_t>(seat) % Palette.size()];
    Color skin = Hex(look.skin);
    Color pants = Hex(look.pants);
    Color shoes = Hex(look.shoes);

    ArtModel model;
    model.name = "Kid_" + std::to_string(seat);
    // All nodes are added before the first call to Mesh, since a later AddNode could move the
    // vector's storage and leave the builder references below dangling.
    int body = model.AddNode("Body");
    int head = model.AddNode("Head", body, {0.0f, NeckY, 0.0f});
    int armL = model.AddNode("Arm_L", body, {ShoulderX, ShoulderY, 0.0f});
    int armR = model.AddNode("Arm_R", body, {-ShoulderX, ShoulderY, 0.0f});
    int legL = model.AddNode("Leg_L", body, {HipX, HipY, 0.0f});
    int legR = model.AddNode("Leg_R", body, {-HipX, HipY, 0.0f});

    MeshBuilder& torso = model.Mesh(body);
    torso.RoundedBox({0.32f, 0.29f, 0.24f}, 0.1f, shirt, Move(0.0f, 0.465f, 0.0f));
    torso.ChamferBox({0.3f, 0.1f, 0.22f}, 0.04f, pants, Move(0.0f, 0.345f, 0.0f));
    torso.Sphere(0.06f, skin, Move(0.0f, NeckY, 0.0f), 0);

    MeshBuilder& face = model.Mesh(head);
    Ball(face, HeadRadii, skin, HeadCentre, 16, 9);
    for (float side : {-1.0f, 1.0f})
        face.Sphere(0.04f, skin, Move(side * 0.21f, 0.19f, 0.0f), 0);
    Face(face);
    Hairdo(face, look);
    Accessory(face, model.Mesh(body), look);

    for (int arm : {armL, armR})
        Arm(model.Mesh(arm), shirt, skin);
    for (int leg : {legL, legR}) {
        MeshBuilder& m = model.Mesh(leg);
        // The capsule's round end reaches 0.33 - 0.23 - 0.062 = 0.038 above the ground, inside the
        // shoe, whose top is at 0.075, so the two overlap without a gap.
        m.Capsule({0.0f, 0.0f, 0.0f}, {0.0f, -0.23f, 0.0f}, 0.062f, pants, glm::mat4(1.0f), 7);
        Shoe(m, shoes, {0.0f, -HipY, -0.025f});
    }
    return model;
}

} // namespace zindle::art
