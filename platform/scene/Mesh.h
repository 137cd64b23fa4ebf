#pragma once

// Triangle meshes as plain data. The renderer uploads a mesh the first time it
// draws it and again whenever Revision() has changed; the GPU copy hangs on the
// mesh (gpu) and goes when the mesh goes.

#include "platform/scene/GpuResource.h"

#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <span>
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

    // Writing in place, for meshes rewritten often (the renderer's merged
    // pieces): once the storage is large enough nothing is allocated, and
    // normals stay as written, never computed.
    //
    // vertexCount vertices, each with a normal and a colour, and indexCount
    // indices; what was there is kept as far as it reaches, new vertices sit at
    // the origin facing +y in white, new indices are 0.
    void Resize(std::size_t vertexCount, std::size_t indexCount);
    // edit(positions, normals, colours) rewrites vertices; the colours are
    // empty for a mesh without any (Resize gives it some). The bounds follow.
    template <class Edit>
    void EditVertices(Edit&& edit) {
        edit(std::span<glm::vec3>(positions), std::span<glm::vec3>(normals), std::span<glm::vec4>(colors));
        VerticesEdited();
    }
    // edit(indices) rewrites the triangles.
    template <class Edit>
    void EditIndices(Edit&& edit) {
        edit(std::span<std::uint32_t>(indices));
        IndicesEdited();
    }

    std::size_t TriangleCount() const { return indices.size() / 3; }
    const Bounds& LocalBounds() const { return bounds; }
    std::uint32_t Revision() const { return revision; }

    // Unit primitives, centred on their origin: a sphere of diameter 1, and a
    // cylinder of diameter 1 and height 2 (y from -1 to +1) with its axis along y.
    static std::unique_ptr<Mesh> MakeSphere(int segments = 24, int rings = 12);
    static std::unique_ptr<Mesh> MakeCylinder(int segments = 32);
    // A box of side 1, each face with vertices of its own so the edges stay sharp.
    static std::unique_ptr<Mesh> MakeBox();
    // A flat disc in the plane y = 0 facing +y, in `rings` rings (at least 1) of
    // `segments` vertices (at least 3), so that a water shader has vertices to
    // swell. Ring r of n lies at radius · (r/n)²: densest in the middle.
    static std::unique_ptr<Mesh> MakeDisc(float radius, int rings, int segments);

    // The renderer's copy of this mesh; nobody else touches it.
    mutable std::unique_ptr<GpuResource> gpu;

private:
    void Changed();
    void CheckIndices();
    void FitBounds();
    void VerticesEdited();
    void IndicesEdited();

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
