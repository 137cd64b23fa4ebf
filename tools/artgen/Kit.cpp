/*
 * Builds coloured triangle meshes from parametric shapes and gathers them as the nodes of a model.
 * A shape method fills a local Piece with vertices, normals and triangles, or hands a profile
 * curve to Lathe, which does so, and the Piece then goes through Add. Add applies the placement
 * matrix, evaluates the Paint on the placed geometry and appends to the builder's arrays, so
 * successive shape calls accumulate in one mesh. Positions, normals and colors run in parallel and
 * must grow together, because indices address them by a common offset.
 */
#include "tools/artgen/Kit.h"

#include "platform/scene/HexColor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <map>
#include <stdexcept>
#include <utility>

namespace zindle::art {

namespace {

constexpr float Pi = 3.14159265358979f;

float Radians(float degrees) {
    return degrees * Pi / 180.0f;
}

} // namespace

// A failed parse becomes an exception quoting the text, so a mistyped colour stops the caller
// instead of turning into some default. The Paint constructors that take text come through here
// and throw likewise.
Color Hex(std::string_view hex) {
    if (const std::optional<Color> color = ParseHexColor(hex)) return *color;
    throw std::invalid_argument("not a hex colour: \"" + std::string(hex) + "\"");
}

// Holding t within 0 to 1 keeps Gradient at its end colours outside its height range instead of
// extrapolating. A channel going from 0.2 to 0.6 at t = 0.25 gives 0.3.
Color Mix(Color a, Color b, float t) {
    return a + (b - a) * std::clamp(t, 0.0f, 1.0f);
}

Paint::Paint(Color value) : color(value) {}
Paint::Paint(std::string_view hex) : color(Hex(hex)) {}
// C++ does not chain two user-defined conversions implicitly, so a string literal could not reach
// Paint by way of string_view. This overload takes it in one step.
Paint::Paint(const char* hex) : color(Hex(hex)) {}
Paint::Paint(std::function<Color(glm::vec3, glm::vec3)> value) : function(std::move(value)) {}

// A stored function wins over the constant colour. Add calls this with the position and normal
// after placement, so a function sees the shape where it ends up in the mesh, not in its own local
// frame.
Color Paint::At(glm::vec3 position, glm::vec3 normal) const {
    return function ? function(position, normal) : color;
}

Paint Gradient(Color bottom, Color top, float y0, float y1) {
    return Paint([=](glm::vec3 p, glm::vec3) { return Mix(bottom, top, (p.y - y0) / (y1 - y0)); });
}

glm::mat4 Move(float x, float y, float z) {
    return glm::translate(glm::mat4(1.0f), glm::vec3(x, y, z));
}
glm::mat4 Move(glm::vec3 offset) {
    return glm::translate(glm::mat4(1.0f), offset);
}
// The turns are right-handed: 90 degrees here takes +Y to +Z, TurnY takes +Z to +X and TurnZ takes
// +X to +Y. In a product of these matrices the rightmost one acts first.
glm::mat4 TurnX(float degrees) {
    return glm::rotate(glm::mat4(1.0f), Radians(degrees), glm::vec3(1, 0, 0));
}
glm::mat4 TurnY(float degrees) {
    return glm::rotate(glm::mat4(1.0f), Radians(degrees), glm::vec3(0, 1, 0));
}
glm::mat4 TurnZ(float degrees) {
    return glm::rotate(glm::mat4(1.0f), Radians(degrees), glm::vec3(0, 0, 1));
}
glm::mat4 Stretch(glm::vec3 factors) {
    return glm::scale(glm::mat4(1.0f), factors);
}

// Returns the rotation that carries +Y onto the direction of `to`, turning about the axis
// perpendicular to both. The length of `to` does not matter, but it must not be zero, since it is
// normalised first; Capsule checks for that before calling.
glm::mat4 AlignY(glm::vec3 to) {
    glm::vec3 d = glm::normalize(to);
    glm::vec3 up(0, 1, 0);
    float c = glm::dot(up, d);
    // Close to parallel, the cross product below shrinks towards zero and gives no usable axis.
    // The threshold treats directions within about a quarter of a degree of +Y as +Y itself, and
    // the next line handles straight down with a half turn.
    if (c > 0.99999f) return glm::mat4(1.0f);
    if (c < -0.99999f) return TurnX(180.0f);
    glm::vec3 axis = glm::normalize(glm::cross(up, d));
    return glm::rotate(glm::mat4(1.0f), std::acos(c), axis);
}

// Traces a disc's outline from the bottom centre, around the rim, to the top centre, which is the
// order Lathe needs for outward normals. The rounding cannot exceed the radius or half the height:
// r = 2, h = 1, round = 0.8 is reduced to 0.5. `steps` is a divisor and must be at least 1 when
// the rim is rounded.
Profile SoftDisc(float r, float h, float round, int steps) {
    round = std::clamp(round, 0.0f, std::min(r, h * 0.5f));
    Profile p;
    p.push_back({0.0f, 0.0f});
    if (round <= 0.0f) {
        // Without rounding, the two rim points are marked sharp so that Lathe gives the flat caps
        // and the side separate normals.
        p.push_back({r, 0.0f, true});
        p.push_back({r, h, true});
    } else {
        float cr = r - round;
        // The lower quarter circle runs from the underside out to the full radius, and the next
        // loop continues from there up to the top. When the rounding is half the height, the arcs
        // meet in one repeated point, which Lathe merges.
        for (int k = 0; k <= steps; ++k) {
            float a = Radians(-90.0f + 90.0f * static_cast<float>(k) / static_cast<float>(steps));
            p.push_back({cr + round * std::cos(a), round + round * std::sin(a)});
        }
        for (int k = 0; k <= steps; ++k) {
            float a = Radians(90.0f * static_cast<float>(k) / static_cast<float>(steps));
            p.push_back({cr + round * std::cos(a), h - round + round * std::sin(a)});
        }
    }
    p.push_back({0.0f, h});
    return p;
}

// Inserts a close pair of points around the heights start + band, start + 2 * band and so on below
// `end`, leaving the outline's shape unchanged. Smooth meshes take their colour per vertex, so a
// paint that switches at such a height changes across a 0.008 strip instead of a whole segment.
// `band` must be positive or the cut loop would not advance.
Profile WithBands(const Profile& profile, float start, float band, float end) {
    const float gap = 0.004f;
    Profile out;
    for (std::size_t i = 0; i < profile.size(); ++i) {
        out.push_back(profile[i]);
        if (i + 1 == profile.size()) break;
        const ProfilePoint& a = profile[i];
        const ProfilePoint& b = profile[i + 1];
        float lo = std::min(a.y, b.y), hi = std::max(a.y, b.y);
        // Level or very short segments, under 0.016 high, have no room for a pair of points;
        // skipping them also keeps the division by b.y - a.y away from zero.
        if (hi - lo < 4.0f * gap) continue;
        std::vector<float> cuts;
        // A cut is kept if both of its points fall strictly inside this segment. For a segment
        // from y = 0 to 1 with start 0, band 0.25 and end 1, the cuts are 0.25, 0.5 and 0.75, and
        // the first becomes points at 0.246 and 0.254.
        for (float y = start + band; y < end; y += band)
            if (y - gap > lo && y + gap < hi) cuts.push_back(y);
        // Cuts were collected upwards, but points must follow the direction of travel. On a
        // descending segment the list is reversed here, and `dir` swaps the two points of a pair;
        // otherwise the outline would double back on itself.
        if (b.y < a.y) std::reverse(cuts.begin(), cuts.end());
        float dir = b.y > a.y ? 1.0f : -1.0f;
        for (float y : cuts) {
            for (float yy : {y - dir * gap, y + dir * gap}) {
                float t = (yy - a.y) / (b.y - a.y);
                out.push_back({a.r + (b.r - a.r) * t, yy});
            }
        }
    }
    return out;
}

// The first point is not repeated at the end, so the curve has to be lathed with `closed` set, as
// Torus does. It starts at the outermost point and moves upwards, which makes Lathe's normals
// point out of the tube.
Profile Circle(float offset, float r, int steps) {
    Profile p;
    for (int k = 0; k < steps; ++k) {
        float a = 2.0f * Pi * static_cast<float>(k) / static_cast<float>(steps);
        p.push_back({offset + r * std::cos(a), r * std::sin(a)});
    }
    return p;
}

// The returned index is local to the Piece; Add translates it into an index of the builder.
std::uint32_t MeshBuilder::Piece::Vertex(glm::vec3 p, glm::vec3 n) {
    positions.push_back(p);
    normals.push_back(n);
    return static_cast<std::uint32_t>(positions.size() - 1);
}

void MeshBuilder::Piece::Triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    indices.insert(indices.end(), {a, b, c});
}

// Adds the triangle with whichever winding puts its geometric normal on the `outward` side, so
// callers can list corners in either order. `outward` needs only the right general direction, not
// unit length.
void MeshBuilder::Piece::Facing(std::uint32_t a, std::uint32_t b, std::uint32_t c, glm::vec3 outward) {
    glm::vec3 n = glm::cross(positions[b] - positions[a], positions[c] - positions[a]);
    if (glm::dot(n, outward) < 0.0f) std::swap(b, c);
    Triangle(a, b, c);
}

// The common exit of the shape methods, and the place where local geometry becomes mesh data. The
// matrix must be invertible because the normals depend on its inverse.
void MeshBuilder::Add(const Piece& piece, const Paint& paint, const glm::mat4& at, Shading shading) {
    // The inverse transpose keeps normals perpendicular to the surface under uneven scaling, where
    // the plain matrix would tilt them. It does not preserve length, hence the renormalising in
    // the loop.
    glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(at)));
    // A reflecting matrix, such as Stretch({-1, 1, 1}) with determinant -1, reverses the winding
    // of the triangles. Swapping two corners below restores it, so faces still agree with their
    // normals.
    bool mirrored = glm::determinant(glm::mat3(at)) < 0.0f;
    std::vector<glm::vec3> p(piece.positions.size());
    std::vector<glm::vec3> n(piece.normals.size());
    for (std::size_t i = 0; i < p.size(); ++i) {
        p[i] = glm::vec3(at * glm::vec4(piece.positions[i], 1.0f));
        glm::vec3 t = normalMatrix * piece.normals[i];
        float len = glm::length(t);
        n[i] = len > 0.0f ? t / len : glm::vec3(0, 1, 0);
    }
    // UINT32_MAX marks a piece vertex that has not been emitted yet. Smooth vertices are emitted
    // on first use and then shared, so those that belong solely to dropped triangles never reach
    // the mesh.
    std::vector<std::uint32_t> remap(p.size(), UINT32_MAX);
    auto smoothVertex = [&](std::uint32_t i) {
        if (remap[i] == UINT32_MAX) {
            remap[i] = static_cast<std::uint32_t>(positions.size());
            positions.push_back(p[i]);
            normals.push_back(n[i]);
            colors.push_back(paint.At(p[i], n[i]));
        }
        return remap[i];
    };
    for (std::size_t t = 0; t + 2 < piece.indices.size(); t += 3) {
        std::uint32_t a = piece.indices[t], b = piece.indices[t + 1], c = piece.indices[t + 2];
        if (mirrored) std::swap(b, c);
        glm::vec3 face = glm::cross(p[b] - p[a], p[c] - p[a]);
        // The length of the cross product is twice the triangle's area. It is measured after
        // placement, so the cutoff below applies to the final size.
        float area = glm::length(face);
        // Poles and collapsed rims leave slivers that only cost triangles.
        if (area < 1e-10f) continue;
        // Flat shading gives the triangle three vertices of its own, because neighbours have
        // different normals. The piece's own normals are ignored, and the paint is evaluated with
        // the face normal.
        if (shading == Shading::Flat) {
            glm::vec3 fn = face / area;
            for (std::uint32_t v : {a, b, c}) {
                indices.push_back(static_cast<std::uint32_t>(positions.size()));
                positions.push_back(p[v]);
                normals.push_back(fn);
                colors.push_back(paint.At(p[v], fn));
            }
        } else {
            indices.insert(indices.end(), {smoothVertex(a), smoothVertex(b), smoothVertex(c)});
        }
    }
}

void MeshBuilder::Append(const MeshBuilder& other) {
    // The offset has to be read before the other vertices are added. If 24 vertices are present,
    // the other mesh's index 0 becomes 24.
    auto base = static_cast<std::uint32_t>(positions.size());
    positions.insert(positions.end(), other.positions.begin(), other.positions.end());
    normals.insert(normals.end(), other.normals.begin(), other.normals.end());
    colors.insert(colors.end(), other.colors.begin(), other.colors.end());
    for (std::uint32_t i : other.indices)
        indices.push_back(base + i);
}

// Sets a small sphere direction on the corners of an inner box: a vertex is a point of that box
// plus `dir` times the radius. The radius is limited to half the smallest side. At radius 0 the
// curved strips have no area and are dropped by Add, leaving a plain box.
void MeshBuilder::RoundedBox(glm::vec3 size, float radius, const Paint& paint, const glm::mat4& at,
                             int steps) {
    glm::vec3 half = size * 0.5f;
    float r = std::clamp(radius, 0.0f, std::min({half.x, half.y, half.z}));
    glm::vec3 inner = half - glm::vec3(r);
    steps = std::max(1, steps);
    // Each face is a grid whose outer rows bend through 45 degrees; the
    // neighbouring face bends through the other 45, so the seams meet exactly.
    struct Sample {
        float side;
        float tangent;
    };
    // `side` chooses which end of the inner box a row belongs to, and `tangent` how far it leans.
    // The two middle rows both have tangent 0 but opposite sides, so the quad between them spans
    // the flat part of the face. With steps = 4 there are 10 rows and 9 strips each way.
    std::vector<Sample> samples;
    for (int k = 0; k <= steps; ++k)
        samples.push_back({-1.0f, std::tan(Radians(-45.0f + 45.0f * static_cast<float>(k) / steps))});
    for (int k = 0; k <= steps; ++k)
        samples.push_back({1.0f, std::tan(Radians(45.0f * static_cast<float>(k) / steps))});
    // An entry holds the normal, u and v axes, ordered so that u cross v equals the normal. The
    // triangles below are added without Facing, so swapping u and v in an entry would turn that
    // face inside out.
    const std::array<std::array<glm::vec3, 3>, 6> faces{{
        {glm::vec3(1, 0, 0), glm::vec3(0, 1, 0), glm::vec3(0, 0, 1)},
        {glm::vec3(-1, 0, 0), glm::vec3(0, 0, 1), glm::vec3(0, 1, 0)},
        {glm::vec3(0, 1, 0), glm::vec3(0, 0, 1), glm::vec3(1, 0, 0)},
        {glm::vec3(0, -1, 0), glm::vec3(1, 0, 0), glm::vec3(0, 0, 1)},
        {glm::vec3(0, 0, 1), glm::vec3(1, 0, 0), glm::vec3(0, 1, 0)},
        {glm::vec3(0, 0, -1), glm::vec3(0, 1, 0), glm::vec3(1, 0, 0)},
    }};
    Piece piece;
    auto count = static_cast<std::uint32_t>(samples.size());
    for (const auto& [nAxis, uAxis, vAxis] : faces) {
        std::uint32_t first = static_cast<std::uint32_t>(piece.positions.size());
        for (const Sample& su : samples) {
            for (const Sample& sv : samples) {
                glm::vec3 dir = glm::normalize(nAxis + uAxis * su.tangent + vAxis * sv.tangent);
                // The dot product with the absolute axis picks out the inner box's half size along
                // that axis. Using the signed axis would cancel the sign that the negative faces
                // need.
                glm::vec3 core = nAxis * glm::dot(glm::abs(nAxis), inner) +
                                 uAxis * (su.side * glm::dot(glm::abs(uAxis), inner)) +
                                 vAxis * (sv.side * glm::dot(glm::abs(vAxis), inner));
                piece.Vertex(core + dir * r, dir);
            }
        }
        for (std::uint32_t i = 0; i + 1 < count; ++i) {
            for (std::uint32_t j = 0; j + 1 < count; ++j) {
                std::uint32_t a = first + i * count + j, b = first + (i + 1) * count + j;
                std::uint32_t c = first + (i + 1) * count + j + 1, d = first + i * count + j + 1;
                piece.Triangle(a, b, c);
                piece.Triangle(a, c, d);
            }
        }
    }
    Add(piece, paint, at, Shading::Smooth);
}

// Builds six inset faces, twelve bevel strips and eight corner triangles from 24 shared vertices.
// With half size 1 and bevel 0.2, the +X face has its corners at x = 1 and y, z = ±0.8. Smooth
// shading keeps the faces flat, since their corners share one normal, and blends across the bevels
// between neighbouring face normals.
void MeshBuilder::ChamferBox(glm::vec3 size, float bevel, const Paint& paint, const glm::mat4& at) {
    glm::vec3 half = size * 0.5f;
    float b = std::clamp(bevel, 0.0f, std::min({half.x, half.y, half.z}));
    Piece piece;
    // Vertex of the face with normal sign `s` on `axis`, at corner signs of the
    // other two axes; every vertex carries its own face's normal.
    std::map<std::array<int, 4>, std::uint32_t> vertex;
    for (int axis = 0; axis < 3; ++axis) {
        for (int s : {-1, 1}) {
            for (int s1 : {-1, 1}) {
                for (int s2 : {-1, 1}) {
                    glm::vec3 p(0.0f), n(0.0f);
                    n[axis] = static_cast<float>(s);
                    p[axis] = static_cast<float>(s) * half[axis];
                    int a1 = (axis + 1) % 3, a2 = (axis + 2) % 3;
                    p[a1] = static_cast<float>(s1) * (half[a1] - b);
                    p[a2] = static_cast<float>(s2) * (half[a2] - b);
                    std::array<int, 3> signs{};
                    signs[static_cast<std::size_t>(axis)] = s;
                    signs[static_cast<std::size_t>(a1)] = s1;
                    signs[static_cast<std::size_t>(a2)] = s2;
                    vertex[{axis, signs[0], signs[1], signs[2]}] = piece.Vertex(p, n);
                }
            }
        }
    }
    auto v = [&](int axis, int sx, int sy, int sz) { return vertex.at({axis, sx, sy, sz}); };
    for (int axis = 0; axis < 3; ++axis) {
        for (int s : {-1, 1}) {
            glm::vec3 out(0.0f);
            out[axis] = static_cast<float>(s);
            std::array<std::uint32_t, 4> q;
            int k = 0;
            // The corners are visited around the perimeter, so the diagonal from q[0] to q[2]
            // splits the quad into two triangles that do not overlap.
            for (auto [s1, s2] : {std::pair{-1, -1}, std::pair{1, -1}, std::pair{1, 1}, std::pair{-1, 1}}) {
                std::array<int, 3> signs{};
                signs[static_cast<std::size_t>(axis)] = s;
                signs[static_cast<std::size_t>((axis + 1) % 3)] = s1;
                signs[static_cast<std::size_t>((axis + 2) % 3)] = s2;
                q[static_cast<std::size_t>(k++)] = v(axis, signs[0], signs[1], signs[2]);
            }
            piece.Facing(q[0], q[1], q[2], out);
            piece.Facing(q[0], q[2], q[3], out);
        }
    }
    // Bevel strips along the twelve edges.
    for (int a = 0; a < 3; ++a) {
        int c = (a + 1) % 3, third = (a + 2) % 3;
        for (int sa : {-1, 1}) {
            for (int sc : {-1, 1}) {
                std::array<std::uint32_t, 4> q;
                int k = 0;
                // A strip joins the faces on axes `a` and `c` and runs along the third axis. The
                // second face is walked in the opposite direction through -st, which again puts
                // the four corners in perimeter order.
                for (int axis : {a, c}) {
                    for (int st : {-1, 1}) {
                        std::array<int, 3> signs{};
                        signs[static_cast<std::size_t>(a)] = sa;
                        signs[static_cast<std::size_t>(c)] = sc;
                        signs[static_cast<std::size_t>(third)] = axis == a ? st : -st;
                        q[static_cast<std::size_t>(k++)] = v(axis, signs[0], signs[1], signs[2]);
                    }
                }
                glm::vec3 out(0.0f);
                out[a] = static_cast<float>(sa);
                out[c] = static_cast<float>(sc);
                piece.Facing(q[0], q[1], q[2], out);
                piece.Facing(q[0], q[2], q[3], out);
            }
        }
    }
    // A corner triangle joins the three vertices that have the same signs on the three faces
    // meeting there. With bevel 0 those coincide, and Add discards the triangle.
    for (int sx : {-1, 1}) {
        for (int sy : {-1, 1}) {
            for (int sz : {-1, 1}) {
                piece.Facing(
                    v(0, sx, sy, sz), v(1, sx, sy, sz), v(2, sx, sy, sz),
                    glm::vec3(static_cast<float>(sx), static_cast<float>(sy), static_cast<float>(sz)));
            }
        }
    }
    Add(piece, paint, at, Shading::Smooth);
}

// Subdivides an icosahedron on the unit sphere and stretches it by `radii` at the end. A level
// multiplies the triangles by four: 20 at detail 0, 320 at detail 2, and 5120 at the upper limit
// of 4. The radii must not be zero, because the normals divide by them.
void MeshBuilder::Ellipsoid(glm::vec3 radii, const Paint& paint, const glm::mat4& at, int detail,
                            Shading shading) {
    const float t = (1.0f + std::sqrt(5.0f)) * 0.5f;
    std::vector<glm::vec3> verts = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0},
                                    {0, -1, t}, {0, 1, t}, {0, -1, -t}, {0, 1, -t},
                                    {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    for (auto& p : verts)
        p = glm::normalize(p);
    std::vector<std::array<std::uint32_t, 3>> tris = {
        {0, 11, 5},  {0, 5, 1},  {0, 1, 7},  {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
        {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
        {3, 8, 9},   {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
    for (int level = 0; level < std::clamp(detail, 0, 4); ++level) {
        // Neighbouring triangles share an edge, so its midpoint is cached under the ordered index
        // pair and found from either side. Without the cache the vertices along edges would be
        // duplicated.
        std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> middle;
        auto mid = [&](std::uint32_t a, std::uint32_t b) {
            auto key = std::minmax(a, b);
            auto it = middle.find(key);
            if (it != middle.end()) return it->second;
            verts.push_back(glm::normalize(verts[a] + verts[b]));
            auto index = static_cast<std::uint32_t>(verts.size() - 1);
            middle.emplace(key, index);
            return index;
        };
        std::vector<std::array<std::uint32_t, 3>> next;
        for (auto [a, b, c] : tris) {
            std::uint32_t ab = mid(a, b), bc = mid(b, c), ca = mid(c, a);
            next.push_back({a, ab, ca});
            next.push_back({b, bc, ab});
            next.push_back({c, ca, bc});
            next.push_back({ab, bc, ca});
        }
        tris = std::move(next);
    }
    Piece piece;
    // The normal of a stretched sphere is the unit point divided by the radii, not multiplied: it
    // leans towards the short axis.
    for (const auto& u : verts)
        piece.Vertex(u * radii, glm::normalize(u / radii));
    for (auto [a, b, c] : tris)
        piece.Facing(a, b, c, verts[a] + verts[b] + verts[c]);
    Add(piece, paint, at, shading);
}

// `a` and `b` are the centres of the two end hemispheres, so the overall length is their distance
// plus twice the radius. The profile is made upright from y = 0 and then placed. With 16 segments
// a hemisphere has 4 steps.
void MeshBuilder::Capsule(glm::vec3 a, glm::vec3 b, float radius, const Paint& paint, const glm::mat4& at,
                          int segments) {
    float length = glm::length(b - a);
    int cap = std::max(2, segments / 4);
    Profile p;
    for (int k = 0; k <= cap; ++k) {
        float ang = Radians(-90.0f + 90.0f * static_cast<float>(k) / static_cast<float>(cap));
        p.push_back({radius * std::cos(ang), radius * std::sin(ang)});
    }
    for (int k = 0; k <= cap; ++k) {
        float ang = Radians(90.0f * static_cast<float>(k) / static_cast<float>(cap));
        p.push_back({radius * std::cos(ang), length + radius * std::sin(ang)});
    }
    // When the points coincide there is no direction to align to. The two equator points of the
    // profile are then equal, Lathe merges them, and the result is a sphere.
    glm::mat4 place = length > 0.0f ? Move(a) * AlignY(b - a) : Move(a);
    Lathe(p, segments, paint, at * place);
}

// Revolves a profile around the Y axis. An outline listed from bottom to top along the outside
// gets outward normals and matching winding; the reverse order turns the surface inside out.
// `closed` also joins the last point to the first. Fewer than two distinct points add nothing, and
// a partial sweep leaves its two ends open.
void MeshBuilder::Lathe(const Profile& input, int segments, const Paint& paint, const glm::mat4& at,
                        Shading shading, float start, float sweep, bool closed) {
    Profile profile;
    for (ProfilePoint q : input) {
        // cos(90 degrees) is not quite zero in floats; a pole must be exact so
        // that its slivers are recognised and dropped.
        if (std::abs(q.r) < 1e-6f) q.r = 0.0f;
        // Repeated points would form a segment of zero length with no real normal. The survivor
        // keeps a crease mark from either copy.
        if (!profile.empty() && profile.back().r == q.r && profile.back().y == q.y) {
            profile.back().sharp = profile.back().sharp || q.sharp;
            continue;
        }
        profile.push_back(q);
    }
    if (closed && profile.size() > 1 && profile.front().r == profile.back().r &&
        profile.front().y == profile.back().y)
        profile.pop_back();
    std::size_t n = profile.size();
    if (n < 2) return;
    std::size_t segCount = closed ? n : n - 1;
    std::vector<glm::vec2> segNormal(segCount);
    for (std::size_t s = 0; s < segCount; ++s) {
        const ProfilePoint& p0 = profile[s];
        const ProfilePoint& p1 = profile[(s + 1) % n];
        glm::vec2 d(p1.r - p0.r, p1.y - p0.y);
        // Turning the segment's direction clockwise by a quarter gives its outward side: a rising
        // wall with d = (0, h) yields (1, 0), and a bottom cap going outwards yields (0, -1).
        glm::vec2 nn(d.y, -d.x);
        float len = glm::length(nn);
        segNormal[s] = len > 0.0f ? nn / len : glm::vec2(1, 0);
    }
    // Each profile point becomes one ring, or two where it is a crease; a
    // segment joins the outgoing ring of its first point to the incoming ring
    // of its second.
    struct Ring {
        float r, y;
        glm::vec2 normal;
    };
    std::vector<Ring> rings;
    std::vector<std::size_t> incoming(n), outgoing(n);
    for (std::size_t i = 0; i < n; ++i) {
        bool hasPrev = closed || i > 0;
        bool hasNext = closed || i + 1 < n;
        // The end points of an open profile have one neighbouring segment, so its normal serves
        // for both sides. For a closed profile the index wraps, and point 0 looks back to the last
        // segment.
        glm::vec2 prev = hasPrev ? segNormal[(i + segCount - 1) % segCount] : segNormal[i];
        glm::vec2 next = hasNext ? segNormal[i % segCount] : prev;
        bool crease = (profile[i].sharp || shading == Shading::Flat) && hasPrev && hasNext;
        if (crease) {
            incoming[i] = rings.size();
            rings.push_back({profile[i].r, profile[i].y, prev});
            outgoing[i] = rings.size();
            rings.push_back({profile[i].r, profile[i].y, next});
        } else {
            // Smooth points average the two segment normals. If these are exactly opposite the sum
            // is zero, and the outgoing normal is used instead.
            glm::vec2 avg = prev + next;
            float len = glm::length(avg);
            incoming[i] = outgoing[i] = rings.size();
            rings.push_back({profile[i].r, profile[i].y, len > 0.0f ? avg / len : next});
        }
    }
    bool full = sweep >= 359.999f;
    // A full turn reuses column 0 to close the seam, while a partial one needs its own final
    // column. For example, 8 segments over 180 degrees use 9 columns, 22.5 degrees apart.
    int columns = full ? segments : segments + 1;
    Piece piece;
    for (const Ring& ring : rings) {
        for (int j = 0; j < columns; ++j) {
            float ang = Radians(start + sweep * static_cast<float>(j) / static_cast<float>(segments));
            // Angle 0 lies on +Z and 90 degrees on +X, which is what `start` is measured from.
            float s = std::sin(ang), c = std::cos(ang);
            piece.Vertex({ring.r * s, ring.y, ring.r * c},
                         {ring.normal.x * s, ring.normal.y, ring.normal.x * c});
        }
    }
    auto cols = static_cast<std::uint32_t>(columns);
    for (std::size_t s = 0; s < segCount; ++s) {
        auto lower = static_cast<std::uint32_t>(outgoing[s]);
        auto upper = static_cast<std::uint32_t>(incoming[(s + 1) % n]);
        for (int j = 0; j < segments; ++j) {
            auto j0 = static_cast<std::uint32_t>(j);
            auto j1 = static_cast<std::uint32_t>(full ? (j + 1) % segments : j + 1);
            std::uint32_t a = lower * cols + j0, b = lower * cols + j1;
            std::uint32_t c = upper * cols + j1, d = upper * cols + j0;
            piece.Triangle(a, b, c);
            piece.Triangle(a, c, d);
        }
    }
    Add(piece, paint, at, shading);
}

void MeshBuilder::Cylinder(float radius, float height, const Paint& paint, const glm::mat4& at,
                           int segments) {
    // The sharp rims separate cap normals from side normals. The centre points lie on the axis, so
    // half of the cap triangles collapse and are dropped, leaving 4 triangles per segment.
    Lathe({{0, 0}, {radius, 0, true}, {radius, height, true}, {0, height}}, segments, paint, at);
}

void MeshBuilder::Cone(float radius, float height, const Paint& paint, const glm::mat4& at, int segments) {
    Lathe({{0, 0}, {radius, 0, true}, {0, height}}, segments, paint, at);
}

// The ring lies around the Y axis, with `major` measured to the centre of the tube.
void MeshBuilder::Torus(float major, float minor, const Paint& paint, const glm::mat4& at, int segments,
                        int sides, float start, float sweep) {
    Lathe(Circle(major, minor, sides), segments, paint, at, Shading::Smooth, start, sweep, true);
}

// The outline lies in the XY plane and is given thickness along Z, centred on 0. Both faces are
// fans from the origin, so the outline must go around it with each edge visible from there. A
// nonzero bulge moves the fan centres outwards, making the faces low pyramids.
void MeshBuilder::Extrude(const std::vector<glm::vec2>& outline, float depth, float bulge, const Paint& paint,
                          const glm::mat4& at) {
    Piece piece;
    float h = depth * 0.5f;
    std::uint32_t front = piece.Vertex({0, 0, -h - bulge}, {0, 0, -1});
    std::uint32_t back = piece.Vertex({0, 0, h + bulge}, {0, 0, 1});
    std::size_t n = outline.size();
    std::vector<std::uint32_t> f(n), b(n);
    for (std::size_t i = 0; i < n; ++i) {
        f[i] = piece.Vertex({outline[i], -h}, {0, 0, -1});
        b[i] = piece.Vertex({outline[i], h}, {0, 0, 1});
    }
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t j = (i + 1) % n;
        piece.Facing(front, f[i], f[j], {0, 0, -1});
        piece.Facing(back, b[i], b[j], {0, 0, 1});
        glm::vec2 edge = outline[j] - outline[i];
        glm::vec2 out(edge.y, -edge.x);
        // Comparing with the sum of the end points, which points from the origin towards the
        // edge's middle, picks the outward side. The outline may therefore run in either
        // direction.
        if (glm::dot(out, outline[i] + outline[j]) < 0.0f) out = -out;
        piece.Facing(f[i], f[j], b[j], {out, 0});
        piece.Facing(f[i], b[j], b[i], {out, 0});
    }
    Add(piece, paint, at, Shading::Flat);
}

// Alternates outer and inner radii, starting with a tip at +Y. Five points give 10 outline
// vertices, 36 degrees apart.
void MeshBuilder::Star(int points, float outer, float inner, float depth, float bulge, const Paint& paint,
                       const glm::mat4& at) {
    std::vector<glm::vec2> outline;
    for (int k = 0; k < 2 * points; ++k) {
        float ang = Pi * 0.5f + Pi * static_cast<float>(k) / static_cast<float>(points);
        float r = k % 2 == 0 ? outer : inner;
        outline.emplace_back(r * std::cos(ang), r * std::sin(ang));
    }
    Extrude(outline, depth, bulge, paint, at);
}

// A single-sided rectangle in the XY plane, centred on the origin and facing -Z, the same way as
// Extrude's front.
void MeshBuilder::Panel(glm::vec2 size, const Paint& paint, const glm::mat4& at) {
    Piece piece;
    glm::vec2 h = size * 0.5f;
    glm::vec3 n(0, 0, -1);
    std::uint32_t a = piece.Vertex({-h.x, -h.y, 0}, n), b = piece.Vertex({h.x, -h.y, 0}, n);
    std::uint32_t c = piece.Vertex({h.x, h.y, 0}, n), d = piece.Vertex({-h.x, h.y, 0}, n);
    piece.Facing(a, b, c, n);
    piece.Facing(a, c, d, n);
    Add(piece, paint, at, Shading::Flat);
}

// Faces -Z like Panel. With an inner radius of 0, one triangle of each quad collapses and is
// dropped by Add, leaving a filled disc.
void MeshBuilder::FlatRing(float inner, float outer, const Paint& paint, const glm::mat4& at, int segments) {
    Piece piece;
    glm::vec3 n(0, 0, -1);
    for (int k = 0; k < segments; ++k) {
        float a0 = 2.0f * Pi * static_cast<float>(k) / static_cast<float>(segments);
        float a1 = 2.0f * Pi * static_cast<float>(k + 1) / static_cast<float>(segments);
        glm::vec3 d0(std::cos(a0), std::sin(a0), 0), d1(std::cos(a1), std::sin(a1), 0);
        std::uint32_t p = piece.Vertex(d0 * inner, n), q = piece.Vertex(d0 * outer, n);
        std::uint32_t r = piece.Vertex(d1 * outer, n), s = piece.Vertex(d1 * inner, n);
        piece.Facing(p, q, r, n);
        piece.Facing(p, r, s, n);
    }
    Add(piece, paint, at, Shading::Flat);
}

// The returned index is what a child passes as its parentIndex, so a parent is added before its
// children. The index is stored unchecked, and it stays valid only while the order of `nodes` is
// kept.
int ArtModel::AddNode(std::string nodeName, int parentIndex, glm::vec3 translation) {
    ArtNode node;
    node.name = std::move(nodeName);
    node.parent = parentIndex;
    node.translation = translation;
    nodes.push_back(std::move(node));
    return static_cast<int>(nodes.size() - 1);
}

std::size_t ArtModel::TriangleCount() const {
    std::size_t total = 0;
    for (const ArtNode& node : nodes)
        total += node.mesh.TriangleCount();
    return total;
}

} // namespace zindle::art
