#pragma once

// GL objects behind the renderer's data: mesh copies, instance buffers,
// textures, the shadow maps. A GpuResource may outlive the renderer and even the context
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

class GlyphAtlasPage;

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

// A 2D texture hanging on a data object (a glyph atlas page, an interface
// texture), with what the renderer knows of the copy it holds.
class GpuTexture final : public GpuResource {
public:
    explicit GpuTexture(std::shared_ptr<GlLife> life);
    ~GpuTexture() override;
    GpuTexture(const GpuTexture&) = delete;
    GpuTexture& operator=(const GpuTexture&) = delete;

    const std::shared_ptr<GlLife>& Life() const { return life; }
    GLuint id = 0;
    glm::ivec2 size{0};
    std::uint32_t revision = 0;   // of the data this copy holds; 0 for none yet
    std::uint32_t generation = 0; // glyph pages: the page's generation when last uploaded
    int shelfTop = 0;             // glyph pages: rows above it were final at the last upload
    std::uint32_t mipmapRevision = 0;

private:
    std::shared_ptr<GlLife> life;
};

// The texture of a glyph atlas page, bound to the active texture unit: one
// per page, shared by the 3D text and the 2D layer. It is uploaded again only
// when the page changed, and then only from the row where it can have
// changed; mipmaps (3D text seen from afar) are made when a pass asks for
// them and the page changed since. Marks the page used in this frame.
GLuint PrepareGlyphPage(const GlyphAtlasPage& page, const std::shared_ptr<GlLife>& life, bool mipmaps);

// The texture as it hangs on a data object, replaced when an earlier renderer made it.
GpuTexture& TextureFor(std::unique_ptr<GpuResource>& slot, const std::shared_ptr<GlLife>& life);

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
