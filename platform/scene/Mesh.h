#pragma once

// Triangle meshes as plain data. The renderer uploads a mesh the first time it
// draws it and again whenever Revision() has changed; the GPU copy hangs on the
// mesh (gpu) and goes when the mesh goes.

#include "platform/scene/GpuResource.h"

#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

namespace zindle {

struct Bounds {
    glm::vec3 min{0};
    glm::vec3 max{0};
    glm::vec3 Center() const { return (min + max) * 0.5f; }
    glm::vec3 Size() const { return max - min; }
};

class Mesh {
public:
    Mesh() = default;
    Mesh(std::string name, std::vector<glm::vec3> positions, std::vector<std::uint32_t> indices);
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    std::string name;

    // Normals always hold one entry per position: computed from the triangles
    // unless set explicitly, and computed again when positions or indices
    // change under computed normals. Colours hold one per position or none.
    const std::vector<glm::vec3>& Positions() const { return positions; }
    const std::vector<glm::vec3>& Normals() const { return normals; }
    // Per-vertex colours; empty means white.
    const std::vector<glm::vec4>& Colors() const { return colors; }
    const std::vector<std::uint32_t>& Indices() const { return indices; }

    void SetPositions(std::vector<glm::vec3> values);
    // A list of the wrong length is replaced by computed normals.
    void SetNormals(std::vector<glm::vec3> values);
    // A list of the wrong length is dropped (white).
    void SetColors(std::vector<glm::vec4> values);
    // Triangles naming a vertex that does not exist are kept here but ignored
    // by the normals and must be skipped by whoever draws (IndicesValid).
    void SetIndices(std::vector<std::uint32_t> values);
    bool IndicesValid() const { return indicesValid; }

    // Area-weighted vertex normals from the triangles (face normal (B - A) x (C - A)).
    void RecalculateNormals();

    std::size_t TriangleCount() const { return indices.size() / 3; }
    const Bounds& LocalBounds() const { return bounds; }
    std::uint32_t Revision() const { return revision; }

    // Unit primitives, centred on their origin: a sphere of diameter 1, and a
    // cylinder of diameter 1 and height 2 (y from -1 to +1) with its axis along y.
    static std::unique_ptr<Mesh> MakeSphere(int segments = 24, int rings = 12);
    static std::unique_ptr<Mesh> MakeCylinder(int segments = 32);

    // The renderer's copy of this mesh; nobody else touches it.
    mutable std::unique_ptr<GpuResource> gpu;

private:
    void Changed();
    void CheckIndices();

    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;
    std::vector<glm::vec4> colors;
    std::vector<std::uint32_t> indices;
    Bounds bounds;
    std::uint32_t revision = 1;
    bool computedNormals = true;
    bool indicesValid = true;
};

} // namespace zindle
