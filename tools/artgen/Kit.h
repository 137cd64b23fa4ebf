#pragma once

// The modelling kit: every art model is a few named nodes, each a merge of
// simple parts (rounded boxes, ellipsoids, capsules, surfaces of revolution,
// extruded outlines) with vertex colours. Everything is modelled in the game's
// own frame (left-handed, +x right, +y up, +z forward); the glTF writer does
// the conversion. A triangle is front-facing on the side its (B - A) x (C - A)
// normal points to, and every part emits outward-facing triangles.

#include <cstdint>
#include <functional>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace zindle::art {

using Color = glm::vec4;

// "RRGGBB" or "RRGGBBAA", as the game writes its colours (ParseHexColor).
// Anything else is a programming error in a model and stops the generator.
Color Hex(std::string_view hex);
Color Mix(Color a, Color b, float t);

// A part's colour: one colour, or a function of the vertex's place and
// normal in the node's frame (stripes, gradients, a differently coloured top).
class Paint {
public:
    Paint(Color color);
    Paint(std::string_view hex);
    Paint(const char* hex);
    Paint(std::function<Color(glm::vec3 position, glm::vec3 normal)> function);
    Color At(glm::vec3 position, glm::vec3 normal) const;

private:
    Color color{1.0f};
    std::function<Color(glm::vec3, glm::vec3)> function;
};

// Darker towards the bottom: cheap, soft shading that reads on a phone.
Paint Gradient(Color bottom, Color top, float y0, float y1);

enum class Shading { Smooth, Flat };

// Placement of a part, composed right to left like matrices: Move(...) * TurnY(30).
glm::mat4 Move(float x, float y, float z);
glm::mat4 Move(glm::vec3 offset);
glm::mat4 TurnX(float degrees);
glm::mat4 TurnY(float degrees);
glm::mat4 TurnZ(float degrees);
glm::mat4 Stretch(glm::vec3 factors);
// Turns +y onto the direction `to`.
glm::mat4 AlignY(glm::vec3 to);

// A point of a lathe profile: radius from the axis and height. A sharp point
// keeps the two segments that meet there shaded separately (a crease).
struct ProfilePoint {
    float r = 0;
    float y = 0;
    bool sharp = false;
};
using Profile = std::vector<ProfilePoint>;

// A disc of radius r and height h with its rims rounded by `round` (quarter
// circles of `steps` segments), standing on y = 0.
Profile SoftDisc(float r, float h, float round, int steps = 2);
// The profile with a pair of rings a hair apart at every multiple of `band`
// above `start` (up to `end`), so that paint striped by height changes colour
// sharply there instead of blending across a long segment.
Profile WithBands(const Profile& profile, float start, float band, float end);
// A closed circle of radius r around (offset, 0): a torus when turned.
Profile Circle(float offset, float r, int steps);

class MeshBuilder {
public:
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;
    std::vector<Color> colors;
    std::vector<std::uint32_t> indices;

    bool Empty() const { return indices.empty(); }
    std::size_t TriangleCount() const { return indices.size() / 3; }

    // A box of `size` centred on its origin with edges rounded by `radius`
    // (clamped to half the smallest side, so a very flat box gets a fully round
    // rim instead of a broken one). `steps` segments per 45 degrees of rounding.
    void RoundedBox(glm::vec3 size, float radius, const Paint& paint, const glm::mat4& at = glm::mat4(1.0f),
                    int steps = 1);
    // The cheapest soft box: flat faces joined by bevel strips whose normals
    // blend from one face to the next, 44 triangles. Under any non-uniform scale
    // the bevel stays in proportion and keeps reading as a soft edge.
    void ChamferBox(glm::vec3 size, float bevel, const Paint& paint, const glm::mat4& at = glm::mat4(1.0f));
    // An ellipsoid centred on its origin; detail 0..3 subdivides an icosahedron.
    void Ellipsoid(glm::vec3 radii, const Paint& paint, const glm::mat4& at = glm::mat4(1.0f), int detail = 2,
                   Shading shading = Shading::Smooth);
    void Sphere(float radius, const Paint& paint, const glm::mat4& at = glm::mat4(1.0f), int detail = 2) {
        Ellipsoid(glm::vec3(radius), paint, at, detail);
    }
    // A rod with round ends from a to b (both in the part's frame).
    void Capsule(glm::vec3 a, glm::vec3 b, float radius, const Paint& paint,
                 const glm::mat4& at = glm::mat4(1.0f), int segments = 10);
    // A surface of revolution about +y. The angle runs from +z towards +x;
    // `sweep` below 360 leaves an open arc starting at `start`.
    void Lathe(const Profile& profile, int segments, const Paint& paint,
               const glm::mat4& at = glm::mat4(1.0f), Shading shading = Shading::Smooth, float start = 0.0f,
               float sweep = 360.0f, bool closed = false);
    void Cylinder(float radius, float height, const Paint& paint, const glm::mat4& at = glm::mat4(1.0f),
                  int segments = 12);
    void Cone(float radius, float height, const Paint& paint, const glm::mat4& at = glm::mat4(1.0f),
              int segments = 12);
    // A torus around +y through the origin; with `sweep` below 360 an arc.
    void Torus(float major, float minor, const Paint& paint, const glm::mat4& at = glm::mat4(1.0f),
               int segments = 16, int sides = 8, float start = 0.0f, float sweep = 360.0f);
    // An outline in the xy plane extruded along z (faces on -z and +z), flat
    // shaded, with both faces raised towards a centre point by `bulge`. The
    // outline must be star-shaped about the origin (every corner visible from it).
    void Extrude(const std::vector<glm::vec2>& outline, float depth, float bulge, const Paint& paint,
                 const glm::mat4& at = glm::mat4(1.0f));
    // A star of `points` tips, pointing up (+y), faces on -z and +z.
    void Star(int points, float outer, float inner, float depth, float bulge, const Paint& paint,
              const glm::mat4& at = glm::mat4(1.0f));

    // A flat rectangle in the xy plane facing -z (signs, chequers, symbols).
    void Panel(glm::vec2 size, const Paint& paint, const glm::mat4& at = glm::mat4(1.0f));
    // A flat annulus in the xy plane facing -z.
    void FlatRing(float inner, float outer, const Paint& paint, const glm::mat4& at = glm::mat4(1.0f),
                  int segments = 16);

    // Appends another builder's geometry (already in this node's frame).
    void Append(const MeshBuilder& other);

private:
    struct Piece {
        std::vector<glm::vec3> positions;
        std::vector<glm::vec3> normals;
        std::vector<std::uint32_t> indices;
        std::uint32_t Vertex(glm::vec3 p, glm::vec3 n);
        void Triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c);
        // A triangle wound so that its front faces `outward`.
        void Facing(std::uint32_t a, std::uint32_t b, std::uint32_t c, glm::vec3 outward);
    };
    void Add(const Piece& piece, const Paint& paint, const glm::mat4& at, Shading shading);
};

// A node of a model: a name, a local placement relative to its parent, and
// optionally geometry. The node's origin is its pivot.
struct ArtNode {
    std::string name;
    int parent = -1;
    glm::vec3 translation{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 scale{1.0f};
    MeshBuilder mesh;
};

struct ArtModel {
    std::string name;
    std::vector<ArtNode> nodes;

    // Adds a node and returns its index (indices stay valid, references may not).
    int AddNode(std::string nodeName, int parentIndex = -1, glm::vec3 translation = glm::vec3(0.0f));
    MeshBuilder& Mesh(int index) { return nodes[static_cast<std::size_t>(index)].mesh; }
    std::size_t TriangleCount() const;
};

} // namespace zindle::art
