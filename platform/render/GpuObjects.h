#pragma once

// GL objects behind the renderer's data: mesh copies, instance buffers, the
// shadow maps. A GpuResource may outlive the renderer and even the context
// (a mesh destroyed after the window closed): it then frees nothing, because
// the context took its objects with it.

#include "platform/render/DrawList.h"
#include "platform/render/Gl.h"
#include "platform/scene/GpuResource.h"
#include "platform/scene/Mesh.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zindle {

// Shared by the renderer and every GPU object it made; false once the renderer is gone.
struct GlLife {
    bool alive = true;
};

// Vertex attribute slots, shared with the shaders' layout(location = ...).
enum AttributeSlot : GLuint {
    PositionSlot = 0,
    NormalSlot = 1,
    ColorSlot = 2,
    ModelSlot = 3,       // four columns, 3..6
    NormalMatrixSlot = 7 // three columns, 7..9
};

class GpuMesh final : public GpuResource {
public:
    explicit GpuMesh(std::shared_ptr<GlLife> life);
    ~GpuMesh() override;

    // Copies the mesh to the GPU (again when its revision changed). Triangles
    // naming a vertex that does not exist are left out.
    void Upload(const Mesh& mesh, std::vector<std::uint8_t>& scratch,
                std::vector<std::uint32_t>& indexScratch);
    // Points the instance attributes at instances [first, ...) of buffer.
    void PointInstances(GLuint buffer, std::size_t first) const;

    const std::shared_ptr<GlLife>& Life() const { return life; }
    GLuint vao = 0;
    GLsizei indexCount = 0;
    std::uint32_t revision = 0;

private:
    std::shared_ptr<GlLife> life;
    GLuint vertexBuffer = 0;
    GLuint indexBuffer = 0;
};

// The GPU copy of a mesh, made or refreshed as needed.
GpuMesh& Prepare(const Mesh& mesh, const std::shared_ptr<GlLife>& life, std::vector<std::uint8_t>& scratch,
                 std::vector<std::uint32_t>& indexScratch);

// A buffer refilled whole from the CPU; each fill gets fresh storage so the
// GPU never waits for draws still reading the old contents.
class StreamBuffer {
public:
    StreamBuffer();
    ~StreamBuffer();
    StreamBuffer(const StreamBuffer&) = delete;
    StreamBuffer& operator=(const StreamBuffer&) = delete;
    void Fill(const void* data, std::size_t bytes);
    GLuint Id() const { return id; }

private:
    GLuint id = 0;
    std::size_t capacity = 0;
};

// A depth texture that shaders sample with comparison (PCF), and its framebuffer.
class DepthMap {
public:
    DepthMap() = default;
    ~DepthMap();
    DepthMap(const DepthMap&) = delete;
    DepthMap& operator=(const DepthMap&) = delete;
    bool Create(int size);
    GLuint texture = 0;
    GLuint framebuffer = 0;
    int size = 0;
};

} // namespace zindle
