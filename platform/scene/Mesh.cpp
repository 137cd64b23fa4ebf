/*
 * Keeps the derived data of a triangle mesh in step with its vertices and indices, and builds the
 * stock shapes. A write refreshes what depends on it (bounds, index validity, normals, colours)
 * and then raises the revision, so the GPU copy is seen to be stale. The flag computedNormals
 * decides whether a later change of positions or indices works the normals out again or leaves
 * them as given. The shape makers fill plain arrays, pass positions and indices to the
 * constructor, which computes normals, and then replace those with exact ones through SetNormals.
 */
#include "platform/scene/Mesh.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace zindle {

namespace {

// Appends triangle a, b, c facing along normal: the front face is the side
// its (B - A) x (C - A) points to.
void Triangle(std::vector<std::uint32_t>& indices, const std::vector<glm::vec3>& p, std::uint32_t a,
              std::uint32_t b, std::uint32_t c, glm::vec3 normal) {
    // Swapping two corners reverses the cross product, so callers may list corners in either
    // order. A triangle without area gives 0 and keeps its order.
    if (glm::dot(glm::cross(p[b] - p[a], p[c] - p[a]), normal) < 0) std::swap(b, c);
    indices.insert(indices.end(), {a, b, c});
}

} // namespace

// The indices are in place before SetPositions runs, because it checks them and computes the first
// normals from them.
Mesh::Mesh(std::string name, std::vector<glm::vec3> positions, std::vector<std::uint32_t> indices)
    : name(std::move(name)), indices(std::move(indices)) {
    SetPositions(std::move(positions));
}

void Mesh::Changed() {
    ++revision;
}

// One bad index marks the whole mesh invalid. With 4 vertices, index 3 passes and index 4 fails;
// an empty list is valid.
void Mesh::CheckIndices() {
    indicesValid = true;
    for (std::uint32_t index : indices) {
        if (index >= positions.size()) {
            indicesValid = false;
            break;
        }
    }
}

void Mesh::FitBounds() {
    bounds = {};
    if (positions.empty()) return;
    // Starting from a real vertex rather than zero keeps the origin out of the box of a mesh that
    // lies away from it.
    bounds.min = bounds.max = positions.front();
    for (const glm::vec3& p : positions) {
        bounds.min = glm::min(bounds.min, p);
        bounds.max = glm::max(bounds.max, p);
    }
}

// Normals that were set explicitly survive only if the vertex count stays the same; otherwise they
// are computed, and stay computed from then on. The indices are checked again because a shorter
// list can leave them pointing past the end.
void Mesh::SetPositions(std::vector<glm::vec3> values) {
    positions = std::move(values);
    FitBounds();
    if (!colors.empty() && colors.size() != positions.size()) colors.clear();
    CheckIndices();
    if (computedNormals || normals.size() != positions.size())
        RecalculateNormals(); // bumps the revision
    else
        Changed();
}

// A list of the wrong length also puts the mesh back into computed mode, so later changes to
// positions or indices refresh the normals again.
void Mesh::SetNormals(std::vector<glm::vec3> values) {
    if (values.size() != positions.size()) {
        RecalculateNormals();
        return;
    }
    normals = std::move(values);
    computedNormals = false;
    Changed();
}

void Mesh::SetColors(std::vector<glm::vec4> values) {
    if (values.size() == positions.size())
        colors = std::move(values);
    else
        colors.clear();
    Changed();
}

void Mesh::SetIndices(std::vector<std::uint32_t> values) {
    indices = std::move(values);
    CheckIndices();
    if (computedNormals)
        RecalculateNormals();
    else
        Changed();
}

void Mesh::Resize(std::size_t vertexCount, std::size_t indexCount) {
    if (colors.size() != positions.size()) colors.assign(positions.size(), glm::vec4(1));
    positions.resize(vertexCount, glm::vec3(0));
    normals.resize(vertexCount, glm::vec3(0, 1, 0));
    colors.resize(vertexCount, glm::vec4(1));
    indices.resize(indexCount, 0);
    // Turns computing off, so that later edits in place keep the normals as written. New vertices
    // sit at the origin and count in the bounds until they are edited, and shrinking the vertices
    // can invalidate indices that were kept.
    computedNormals = false;
    FitBounds();
    CheckIndices();
    Changed();
}

// An edit through spans cannot change the vertex count, so index validity still holds and is not
// checked again. Even an edit that moves only positions leaves the mesh with explicit normals.
void Mesh::VerticesEdited() {
    computedNormals = false;
    FitBounds();
    Changed();
}

void Mesh::IndicesEdited() {
    CheckIndices();
    if (computedNormals)
        RecalculateNormals();
    else
        Changed();
}

void Mesh::RecalculateNormals() {
    normals.assign(positions.size(), glm::vec3(0));
    const std::size_t count = positions.size();
    // Written as t + 2 < size so that an empty list cannot underflow; one or two indices left over
    // at the end are ignored.
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        std::uint32_t a = indices[t], b = indices[t + 1], c = indices[t + 2];
        if (a >= count || b >= count || c >= count) continue;
        // Unnormalised, so each face counts by its area.
        glm::vec3 face = glm::cross(positions[b] - positions[a], positions[c] - positions[a]);
        normals[a] += face;
        normals[b] += face;
        normals[c] += face;
    }
    for (glm::vec3& n : normals) {
        float length = glm::length(n);
        // A vertex that no triangle uses, or whose faces cancel out, has no direction to normalise
        // and gets +y instead of NaN.
        n = length > 1e-20f ? n / length : glm::vec3(0, 1, 0);
    }
    computedNormals = true;
    Changed();
}

// The vertices are the top pole, then rings - 1 rings of segments vertices, then the bottom pole.
// The defaults of 24 and 12 give 2 + 11 * 24 = 266 vertices and 6 * 24 * 11 = 1584 indices. Too
// small arguments are raised to 3 segments and 2 rings.
std::unique_ptr<Mesh> Mesh::MakeSphere(int segments, int rings) {
    segments = std::max(segments, 3);
    rings = std::max(rings, 2);
    const float radius = 0.5f;
    const float pi = std::numbers::pi_v<float>;

    std::vector<glm::vec3> positions;
    positions.reserve(2 + static_cast<std::size_t>((rings - 1) * segments));
    positions.emplace_back(0, radius, 0);
    for (int r = 1; r < rings; ++r) {
        float phi = pi * static_cast<float>(r) / static_cast<float>(rings);
        float y = radius * std::cos(phi);
        float rho = radius * std::sin(phi);
        for (int j = 0; j < segments; ++j) {
            float theta = 2 * pi * static_cast<float>(j) / static_cast<float>(segments);
            positions.emplace_back(rho * std::sin(theta), y, rho * std::cos(theta));
        }
    }
    positions.emplace_back(0, -radius, 0);
    const auto top = 0u;
    const auto bottom = static_cast<std::uint32_t>(positions.size() - 1);
    // Rings count from 1, after the pole at index 0. The modulo closes each ring: with 24
    // segments, at(1, 24) is 1 again, the same as at(1, 0), and at(2, 0) is 25.
    auto at = [segments](int r, int j) {
        return static_cast<std::uint32_t>(1 + (r - 1) * segments + (j % segments));
    };

    std::vector<std::uint32_t> indices;
    indices.reserve(static_cast<std::size_t>(6 * segments * (rings - 1)));
    for (int j = 0; j < segments; ++j)
        indices.insert(indices.end(), {top, at(1, j), at(1, j + 1)});
    // Two triangles fill each quad between neighbouring rings. With 2 rings there is no such band,
    // and the two pole fans meet at the single ring.
    for (int r = 1; r + 1 < rings; ++r) {
        for (int j = 0; j < segments; ++j) {
            indices.insert(indices.end(), {at(r, j), at(r + 1, j), at(r, j + 1)});
            indices.insert(indices.end(), {at(r, j + 1), at(r + 1, j), at(r + 1, j + 1)});
        }
    }
    // The rim runs the other way round than in the top fan, so that these triangles face outwards,
    // down.
    for (int j = 0; j < segments; ++j)
        indices.insert(indices.end(), {bottom, at(rings - 1, j + 1), at(rings - 1, j)});

    std::vector<glm::vec3> normals;
    normals.reserve(positions.size());
    // The sphere is centred on the origin, so a position divided by the radius is its unit normal.
    for (const glm::vec3& p : positions)
        normals.push_back(p / radius);

    auto mesh = std::make_unique<Mesh>("Sphere", std::move(positions), std::move(indices));
    mesh->SetNormals(std::move(normals));
    return mesh;
}

std::unique_ptr<Mesh> Mesh::MakeCylinder(int segments) {
    segments = std::max(segments, 3);
    const float radius = 0.5f;
    const float pi = std::numbers::pi_v<float>;
    const auto n = static_cast<std::uint32_t>(segments);

    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;
    std::vector<glm::vec3> rim;
    for (int j = 0; j < segments; ++j) {
        float theta = 2 * pi * static_cast<float>(j) / static_cast<float>(segments);
        // Unit directions at y = 0: they serve unchanged as side normals and are scaled by the
        // radius for positions.
        rim.emplace_back(std::sin(theta), 0, std::cos(theta));
    }
    // Sides share their vertices around the rim so they shade smoothly; each cap
    // has its own so its edge stays sharp.
    for (const glm::vec3& d : rim) {
        positions.emplace_back(d.x * radius, 1, d.z * radius);
        normals.push_back(d);
        positions.emplace_back(d.x * radius, -1, d.z * radius);
        normals.push_back(d);
    }
    // The index arithmetic depends on the order of the pushes: 2n side vertices in upper and lower
    // pairs, the top centre, n top rim vertices, the bottom centre, n bottom rim vertices. For n =
    // 32 the centres are 64 and 97, and the total is 130.
    const std::uint32_t topCentre = 2 * n;
    positions.emplace_back(0, 1, 0);
    normals.emplace_back(0, 1, 0);
    for (const glm::vec3& d : rim) {
        positions.emplace_back(d.x * radius, 1, d.z * radius);
        normals.emplace_back(0, 1, 0);
    }
    const std::uint32_t bottomCentre = 3 * n + 1;
    positions.emplace_back(0, -1, 0);
    normals.emplace_back(0, -1, 0);
    for (const glm::vec3& d : rim) {
        positions.emplace_back(d.x * radius, -1, d.z * radius);
        normals.emplace_back(0, -1, 0);
    }

    std::vector<std::uint32_t> indices;
    indices.reserve(12 * n);
    for (std::uint32_t j = 0; j < n; ++j) {
        std::uint32_t k = (j + 1) % n;
        std::uint32_t upper = 2 * j, lower = 2 * j + 1, nextUpper = 2 * k, nextLower = 2 * k + 1;
        indices.insert(indices.end(), {upper, lower, nextUpper, nextUpper, lower, nextLower});
        indices.insert(indices.end(), {topCentre, topCentre + 1 + j, topCentre + 1 + k});
        // The last two corners are swapped compared with the top cap, which turns this one to face
        // -y.
        indices.insert(indices.end(), {bottomCentre, bottomCentre + 1 + k, bottomCentre + 1 + j});
    }

    auto mesh = std::make_unique<Mesh>("Cylinder", std::move(positions), std::move(indices));
    mesh->SetNormals(std::move(normals));
    return mesh;
}

std::unique_ptr<Mesh> Mesh::MakeBox() {
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;
    std::vector<std::uint32_t> indices;
    positions.reserve(24);
    normals.reserve(24);
    indices.reserve(36);
    for (int axis = 0; axis < 3; ++axis)
        for (float side : {-1.0f, 1.0f}) {
            glm::vec3 n(0);
            n[axis] = side;
            glm::vec3 u(0), v(0);
            u[(axis + 1) % 3] = 1;
            v[(axis + 2) % 3] = 1;
            auto base = static_cast<std::uint32_t>(positions.size());
            // The four corners go round the face in order, so 0, 1, 2 and 0, 2, 3 split it in two.
            // Since u x v points along the positive axis, Triangle has to swap corners on the
            // faces where side is -1.
            for (auto [a, b] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}) {
                positions.push_back(0.5f * (n + static_cast<float>(a) * u + static_cast<float>(b) * v));
                normals.push_back(n);
            }
            Triangle(indices, positions, base, base + 1, base + 2, n);
            Triangle(indices, positions, base, base + 2, base + 3, n);
        }
    auto mesh = std::make_unique<Mesh>("Box", std::move(positions), std::move(indices));
    mesh->SetNormals(std::move(normals));
    return mesh;
}

std::unique_ptr<Mesh> Mesh::MakeDisc(float radius, int rings, int segments) {
    rings = std::max(rings, 1);
    segments = std::max(segments, 3);
    const float pi = std::numbers::pi_v<float>;

    std::vector<glm::vec3> positions{glm::vec3(0)};
    positions.reserve(1 + static_cast<std::size_t>(rings) * static_cast<std::size_t>(segments));
    for (int r = 1; r <= rings; ++r) {
        float t = static_cast<float>(r) / static_cast<float>(rings);
        // Squaring t packs the rings towards the centre: 4 rings lie at 1/16, 1/4, 9/16 and all of
        // the radius.
        float ringRadius = radius * t * t;
        for (int s = 0; s < segments; ++s) {
            float angle = static_cast<float>(s) * 2 * pi / static_cast<float>(segments);
            positions.emplace_back(ringRadius * std::sin(angle), 0, ringRadius * std::cos(angle));
        }
    }
    auto at = [&](int ring, int segment) -> std::uint32_t {
        if (ring == 0) return 0;
        return static_cast<std::uint32_t>(1 + (ring - 1) * segments + (segment % segments));
    };
    std::vector<std::uint32_t> indices;
    indices.reserve(3 * static_cast<std::size_t>(segments) * static_cast<std::size_t>(2 * rings - 1));
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            Triangle(indices, positions, at(r, s), at(r + 1, s), at(r + 1, s + 1), {0, 1, 0});
            // In the innermost band at(0, s) and at(0, s + 1) are both the centre, so a second
            // triangle would have no area. That leaves segments * (2 * rings - 1) triangles: 56
            // for 4 rings of 8.
            if (r > 0) Triangle(indices, positions, at(r, s), at(r + 1, s + 1), at(r, s + 1), {0, 1, 0});
        }
    // Taken before the positions are moved into the mesh, since the vector can't be relied on for
    // its size afterwards.
    const std::size_t count = positions.size();
    auto mesh = std::make_unique<Mesh>("Disc", std::move(positions), std::move(indices));
    mesh->SetNormals(std::vector<glm::vec3>(count, glm::vec3(0, 1, 0)));
    return mesh;
}

} // namespace zindle
