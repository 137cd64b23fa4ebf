/*
 * Keeps GPU copies of meshes and glyph pages in step with the CPU side, and wraps a streamed
 * buffer and a depth map. A mesh or page carries its copy in its own gpu slot; Prepare and
 * PrepareGlyphPage make one when the slot holds none or its GlLife is not the caller's, then
 * upload only if the revisions differ. The shared GlLife lets such a copy outlive its context,
 * since its destructor calls GL only while alive is set. Creating and uploading need a current GL
 * context.
 */
#include "platform/render/GpuObjects.h"

#include "platform/resources/Font.h"

#include <algorithm>
#include <cstring>

namespace zindle {

namespace {
constexpr std::size_t VertexSize = 28; // position, normal (floats), colour (bytes)

// NaN fails the first test and becomes 0 instead of reaching the cast, which is undefined for it.
// Between the ends the value is rounded: 0.5 gives 127.5 + 0.5 = 128.
std::uint8_t Channel(float value) {
    if (!(value > 0)) return 0;
    if (value >= 1) return 255;
    return static_cast<std::uint8_t>(value * 255 + 0.5f);
}
} // namespace

GpuMesh::GpuMesh(std::shared_ptr<GlLife> owner) : life(std::move(owner)) {
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vertexBuffer);
    glGenBuffers(1, &indexBuffer);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    glEnableVertexAttribArray(PositionSlot);
    glVertexAttribPointer(PositionSlot, 3, GL_FLOAT, GL_FALSE, VertexSize, reinterpret_cast<void*>(0));
    glEnableVertexAttribArray(NormalSlot);
    glVertexAttribPointer(NormalSlot, 3, GL_FLOAT, GL_FALSE, VertexSize, reinterpret_cast<void*>(12));
    glEnableVertexAttribArray(ColorSlot);
    glVertexAttribPointer(ColorSlot, 4, GL_UNSIGNED_BYTE, GL_TRUE, VertexSize, reinterpret_cast<void*>(24));
    // The slots from ModelSlot to the third normal matrix column must be consecutive. Divisor 1
    // advances them once per instance instead of once per vertex; PointInstances gives them their
    // pointers before a draw.
    for (GLuint slot = ModelSlot; slot < NormalMatrixSlot + 3; ++slot) {
        glEnableVertexAttribArray(slot);
        glVertexAttribDivisor(slot, 1);
    }
    glBindVertexArray(0);
}

GpuMesh::~GpuMesh() {
    if (!life || !life->alive) return;
    glDeleteVertexArrays(1, &vao);
    glDeleteBuffers(1, &vertexBuffer);
    glDeleteBuffers(1, &indexBuffer);
}

// Interleaves the vertex arrays into scratch and replaces both buffers whole. The scratch vectors
// come from the caller, so their memory can be reused from one mesh to the next.
void GpuMesh::Upload(const Mesh& mesh, std::vector<std::uint8_t>& scratch,
                     std::vector<std::uint32_t>& indexScratch) {
    const auto& positions = mesh.Positions();
    const auto& normals = mesh.Normals();
    const auto& colors = mesh.Colors();
    scratch.resize(positions.size() * VertexSize);
    for (std::size_t i = 0; i < positions.size(); ++i) {
        std::uint8_t* v = scratch.data() + i * VertexSize;
        // The normal and colour arrays may be shorter than the positions: a vertex without them
        // points up and is white.
        glm::vec3 normal = i < normals.size() ? normals[i] : glm::vec3(0, 1, 0);
        glm::vec4 color = i < colors.size() ? colors[i] : glm::vec4(1);
        std::memcpy(v, &positions[i], 12);
        std::memcpy(v + 12, &normal, 12);
        std::uint8_t rgba[4] = {Channel(color.r), Channel(color.g), Channel(color.b), Channel(color.a)};
        std::memcpy(v + 24, rgba, 4);
    }
    const std::vector<std::uint32_t>* indices = &mesh.Indices();
    // An index past the last vertex would make the GPU read outside the buffer, so a triangle
    // holding one is dropped whole.
    if (!mesh.IndicesValid()) {
        indexScratch.clear();
        const auto& all = mesh.Indices();
        for (std::size_t t = 0; t + 2 < all.size(); t += 3)
            if (all[t] < positions.size() && all[t + 1] < positions.size() && all[t + 2] < positions.size())
                indexScratch.insert(indexScratch.end(), {all[t], all[t + 1], all[t + 2]});
        indices = &indexScratch;
    }
    // Trailing indices that fill no triangle are cut: 8 / 3 * 3 = 6.
    std::size_t usable = indices->size() / 3 * 3;
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(scratch.size()), scratch.data(), GL_STATIC_DRAW);
    // The index buffer is part of the vertex array's state: fill it through it.
    glBindVertexArray(vao);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(usable * sizeof(std::uint32_t)),
                 indices->data(), GL_STATIC_DRAW);
    glBindVertexArray(0);
    indexCount = static_cast<GLsizei>(usable);
    revision = mesh.Revision();
}

// Needs this mesh's vao bound, because attribute pointers are stored in the bound vertex array.
// The starting instance is expressed as a byte offset: first = 10 gives base 1120, with the model
// columns from there and the normal columns from 1184.
void GpuMesh::PointInstances(GLuint buffer, std::size_t first) const {
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    const std::size_t stride = sizeof(InstanceData);
    std::size_t base = first * stride;
    for (GLuint c = 0; c < 4; ++c)
        glVertexAttribPointer(ModelSlot + c, 4, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<void*>(base + 16 * c));
    for (GLuint c = 0; c < 3; ++c)
        glVertexAttribPointer(NormalMatrixSlot + c, 4, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<void*>(base + 64 + 16 * c));
}

GpuMesh& Prepare(const Mesh& mesh, const std::shared_ptr<GlLife>& life, std::vector<std::uint8_t>& scratch,
                 std::vector<std::uint32_t>& indexScratch) {
    auto* gpu = dynamic_cast<GpuMesh*>(mesh.gpu.get());
    // A copy made by an earlier renderer belongs to a context that may be gone.
    if (!gpu || gpu->Life() != life) {
        // The assignment destroys the old copy, which consults its own GlLife, so names from a
        // dead context are not deleted in the new one.
        mesh.gpu = std::make_unique<GpuMesh>(life);
        gpu = static_cast<GpuMesh*>(mesh.gpu.get());
    }
    if (gpu->revision != mesh.Revision()) gpu->Upload(mesh, scratch, indexScratch);
    return *gpu;
}

GpuTexture::GpuTexture(std::shared_ptr<GlLife> owner) : life(std::move(owner)) {
    glGenTextures(1, &id);
}

GpuTexture::~GpuTexture() {
    if (life && life->alive) glDeleteTextures(1, &id);
}

GpuTexture& TextureFor(std::unique_ptr<GpuResource>& slot, const std::shared_ptr<GlLife>& life) {
    auto* gpu = dynamic_cast<GpuTexture*>(slot.get());
    if (!gpu || gpu->Life() != life) {
        slot = std::make_unique<GpuTexture>(life);
        gpu = static_cast<GpuTexture*>(slot.get());
    }
    return *gpu;
}

// Leaves the page's texture bound on the active unit, whether or not anything was uploaded.
GLuint PrepareGlyphPage(const GlyphAtlasPage& page, const std::shared_ptr<GlLife>& life, bool mipmaps) {
    page.MarkUsed();
    GpuTexture& gpu = TextureFor(page.gpu, life);
    glBindTexture(GL_TEXTURE_2D, gpu.id);
    if (gpu.revision != page.Revision()) {
        // Rows are tightly packed at one byte a pixel; the default alignment of 4 would misread
        // widths that are not multiples of 4.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        const glm::ivec2 size(page.Width(), page.Height());
        if (gpu.size != size || gpu.revision == 0 || gpu.generation != page.Generation()) {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, size.x, size.y, 0, GL_RED, GL_UNSIGNED_BYTE,
                         page.Pixels().data());
            if (gpu.size != size) {
                // The 3D text's own filtering; the 2D layer samples through a sampler of its own.
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            }
            gpu.size = size;
        } else {
            // Within one generation, rows above the shelf top noted at the last upload are taken
            // as unchanged, so only those from there to UsedRows are sent. With shelfTop 40 and
            // UsedRows 90 on a page 512 high, top is 40 and rows is 50.
            const int top = std::clamp(gpu.shelfTop, 0, size.y);
            const int rows = std::clamp(page.UsedRows(), top, size.y) - top;
            if (rows > 0)
                glTexSubImage2D(GL_TEXTURE_2D, 0, 0, top, size.x, rows, GL_RED, GL_UNSIGNED_BYTE,
                                page.Pixels().data() +
                                    static_cast<std::size_t>(top) * static_cast<std::size_t>(size.x));
        }
        gpu.revision = page.Revision();
        gpu.generation = page.Generation();
        gpu.shelfTop = page.ShelfTop();
    }
    // Tracked apart from the upload, because a page may be uploaded for a caller without mipmaps
    // and need them later at the same revision.
    if (mipmaps && gpu.mipmapRevision != gpu.revision) {
        // Mipmaps keep a sign seen from afar smooth instead of sparkling.
        glGenerateMipmap(GL_TEXTURE_2D);
        gpu.mipmapRevision = gpu.revision;
    }
    return gpu.id;
}

StreamBuffer::StreamBuffer() {
    glGenBuffers(1, &id);
}
StreamBuffer::~StreamBuffer() {
    glDeleteBuffers(1, &id);
}

// Respecifying the storage with null lets the driver hand out fresh memory instead of waiting for
// draws still reading the old contents. Capacity grows by half to spare: 1000 bytes reserve 1500,
// and a later 1400 keeps that size.
void StreamBuffer::Fill(const void* data, std::size_t bytes) {
    glBindBuffer(GL_ARRAY_BUFFER, id);
    if (bytes > capacity) capacity = bytes + bytes / 2;
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW);
    if (bytes > 0) glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), data);
}

DepthMap::~DepthMap() {
    if (framebuffer) glDeleteFramebuffers(1, &framebuffer);
    if (texture) glDeleteTextures(1, &texture);
}

bool DepthMap::Create(int mapSize) {
    size = mapSize;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
                 nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Sampling returns the result of a depth comparison, not the stored depth: a reference no
    // greater than the texel passes.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, texture, 0);
    // With no colour attachment, drawing and reading colour are both switched off for this
    // framebuffer.
    GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // Framebuffer 0 is bound again even on failure; the names are kept for the destructor to
    // delete.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return complete;
}

} // namespace zindle
