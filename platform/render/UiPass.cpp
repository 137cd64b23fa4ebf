/*
 * Turns a borrowed UiDrawList into GL draw calls. Create builds the shader, vertex array and
 * samplers once. In a frame, PrepareOverlay marks the glyph pages the list uses, and DrawOverlay
 * plans the calls, grows the index buffer if needed, refills the vertices and draws, skipping
 * uniform, sampler and scissor changes that would repeat the current value. Both return at once
 * when no list is set. DrawOverlay ends by undoing its scissor, sampler, vertex array and blend
 * settings.
 */
#include "platform/render/UiPass.h"

#include "platform/render/GpuObjects.h"
#include "platform/render/Shaders.h"
#include "platform/render/UiBatches.h"
#include "platform/resources/Font.h"
#include "platform/ui/UiTexture.h"

#include <cstddef>
#include <vector>

namespace zindle {

struct UiPass::Impl {
    ~Impl();
    GLuint ImageTexture(const UiTexture& texture);

    // Shared flag that tells the destructor whether the GL names may still be deleted.
    std::shared_ptr<GlLife> life;
    std::unique_ptr<ShaderProgram> program;
    GLint screenScale = -1;
    GLint kind = -1;
    GLuint vao = 0;
    GLuint indexBuffer = 0;
    GLuint sampler = 0;
    GLuint nearestSampler = 0;  // for UiTexture::Sampling::Nearest
    std::size_t indexQuads = 0; // quads the index buffer covers
    std::unique_ptr<StreamBuffer> vertices;
    // Borrowed: read again by PrepareOverlay and DrawOverlay, so it must stay alive until replaced
    // or cleared.
    const UiDrawList* list = nullptr;
    std::vector<UiDrawCall> calls;
    std::vector<std::uint32_t> indexScratch;
    std::vector<std::uint8_t> pixelScratch;
};

namespace {

// The fragment shader's uKind, one per UiTextureKind.
GLint KindValue(UiTextureKind kind) {
    switch (kind) {
    case UiTextureKind::None:
        return 0;
    case UiTextureKind::Image:
        return 1;
    case UiTextureKind::Glyphs:
        return 2;
    }
    // Reached only by a value outside the enumerators, which is then treated as None.
    return 0;
}

} // namespace

std::unique_ptr<UiPass> UiPass::Create(const TextReader& readText, bool gles, std::shared_ptr<GlLife> life,
                                       std::string& error) {
    auto pass = std::make_unique<Impl>();
    pass->program = ShaderProgram::Build("ui", readText, gles, error);
    // Leaves before any GL object of this pass is generated, with life still null, so the
    // destructor has nothing to delete.
    if (!pass->program) return nullptr;
    pass->life = std::move(life);
    pass->screenScale = glGetUniformLocation(pass->program->Id(), "uScreenScale");
    pass->kind = glGetUniformLocation(pass->program->Id(), "uKind");
    pass->vertices = std::make_unique<StreamBuffer>();

    glGenVertexArrays(1, &pass->vao);
    glGenBuffers(1, &pass->indexBuffer);
    glBindVertexArray(pass->vao);
    glBindBuffer(GL_ARRAY_BUFFER, pass->vertices->Id());
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, pass->indexBuffer);
    constexpr GLsizei stride = sizeof(UiVertex);
    glEnableVertexAttribArray(0);
    // The pointer captures the buffer bound at this moment, so drawing needs only the vertex
    // array, and the stream buffer has to keep this id across refills.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(UiVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(UiVertex, uv)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(UiVertex, color)));
    glBindVertexArray(0);

    // Pixel-sized interface art wants plain bilinear filtering whatever the
    // texture's own settings (the glyph pages carry the 3D text's mipmapping).
    glGenSamplers(1, &pass->sampler);
    glSamplerParameteri(pass->sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glSamplerParameteri(pass->sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glSamplerParameteri(pass->sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(pass->sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenSamplers(1, &pass->nearestSampler);
    glSamplerParameteri(pass->nearestSampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glSamplerParameteri(pass->nearestSampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glSamplerParameteri(pass->nearestSampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(pass->nearestSampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return std::unique_ptr<UiPass>(new UiPass(std::move(pass)));
}

UiPass::UiPass(std::unique_ptr<Impl> impl) : impl(std::move(impl)) {}

UiPass::~UiPass() = default;

UiPass::Impl::~Impl() {
    vertices.reset();
    // Null life means Create stopped at the shader; a life no longer alive means the names are
    // dropped without GL calls.
    if (!life || !life->alive) return;
    glDeleteVertexArrays(1, &vao);
    glDeleteBuffers(1, &indexBuffer);
    glDeleteSamplers(1, &sampler);
    glDeleteSamplers(1, &nearestSampler);
}

void UiPass::SetDrawList(const UiDrawList* drawList) {
    impl->list = drawList;
}

void UiPass::PrepareOverlay() {
    const UiDrawList* list = impl->list;
    if (!list) return;
    for (const UiBatch& batch : list->batches)
        if (batch.texture.kind == UiTextureKind::Glyphs && batch.texture.glyphs)
            batch.texture.glyphs->MarkUsed();
}

// Leaves the texture bound to the active unit, which is what DrawOverlay relies on: it ignores the
// returned id. Pixels are converted and uploaded only when the revision differs from the one last
// uploaded.
GLuint UiPass::Impl::ImageTexture(const UiTexture& texture) {
    GpuTexture& gpu = TextureFor(texture.gpu, life);
    glBindTexture(GL_TEXTURE_2D, gpu.id);
    if (gpu.revision != texture.Revision()) {
        PremultiplyRgba(texture.Pixels(), pixelScratch);
        const glm::ivec2 size(texture.Width(), texture.Height());
        // Rows are tightly packed: at width 3 a row is 12 bytes, and an alignment of 8 would make
        // GL step 16.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // An unchanged size overwrites the existing storage; otherwise the storage is specified
        // anew.
        if (gpu.size == size) {
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size.x, size.y, GL_RGBA, GL_UNSIGNED_BYTE,
                            pixelScratch.data());
        } else {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.x, size.y, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         pixelScratch.data());
            // Only level 0 exists, while GL's default minification filter expects mipmaps.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            gpu.size = size;
        }
        gpu.revision = texture.Revision();
    }
    return gpu.id;
}

void UiPass::DrawOverlay(glm::ivec2 drawableSize, RenderStats& stats) {
    Impl& d = *impl;
    const UiDrawList* list = d.list;
    if (!list) return;
    PlanUiDraws(*list, drawableSize, d.calls);
    if (d.calls.empty()) return;

    const std::size_t quads = list->QuadCount();
    if (quads > d.indexQuads) {
        // At least doubling keeps refills rare as a list grows: from 100 quads, a need for 101
        // makes room for 200, and a need for 500 makes room for 500.
        d.indexQuads = std::max(quads, d.indexQuads * 2);
        FillQuadIndices(d.indexQuads, d.indexScratch);
        // The index buffer is part of the vertex array's state: fill it through it.
        glBindVertexArray(d.vao);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, d.indexBuffer);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(d.indexScratch.size() * sizeof(std::uint32_t)),
                     d.indexScratch.data(), GL_STATIC_DRAW);
    }
    // Uploads every quad of the list, not just the planned ones, because firstQuad counts from the
    // list's start.
    d.vertices->Fill(list->vertices.data(), quads * 4 * sizeof(UiVertex));

    // Images are premultiplied on the GPU and the shader gives premultiplied colour.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(d.program->Id());
    // Scales pixels to clip space, which is 2 units across: in a drawable 1920 wide, 1920 pixels
    // become 1920 * 2 / 1920 = 2.
    glUniform2f(d.screenScale, 2.0f / static_cast<float>(drawableSize.x),
                2.0f / static_cast<float>(drawableSize.y));
    glBindVertexArray(d.vao);
    glActiveTexture(GL_TEXTURE0);
    glBindSampler(0, d.sampler);

    // No kind has the value -1, so the first call always sends the uniform. The sampler starts as
    // the one just bound.
    GLint shownKind = -1;
    GLuint shownSampler = d.sampler;
    UiScissor shownScissor;
    for (const UiDrawCall& call : d.calls) {
        const GLint value = KindValue(call.texture.kind);
        if (value != shownKind) {
            glUniform1i(d.kind, value);
            shownKind = value;
        }
        // Only images can ask for nearest; the kind is tested first so that image is read for
        // image calls alone. PlanUiDraws has already dropped batches whose image or page is
        // absent.
        const bool nearest = call.texture.kind == UiTextureKind::Image &&
                             call.texture.image->sampling == UiTexture::Sampling::Nearest;
        if (const GLuint sampler = nearest ? d.nearestSampler : d.sampler; sampler != shownSampler) {
            glBindSampler(0, sampler);
            shownSampler = sampler;
        }
        if (call.texture.kind == UiTextureKind::Image)
            d.ImageTexture(*call.texture.image);
        else if (call.texture.kind == UiTextureKind::Glyphs)
            PrepareGlyphPage(*call.texture.glyphs, d.life, false);
        if (!(call.scissor == shownScissor)) {
            if (call.scissor.enabled) {
                // Going from one enabled scissor to another changes just the rectangle; the test
                // is switched on only when it was off.
                if (!shownScissor.enabled) glEnable(GL_SCISSOR_TEST);
                glScissor(call.scissor.min.x, call.scissor.min.y, call.scissor.size.x, call.scissor.size.y);
            } else {
                glDisable(GL_SCISSOR_TEST);
            }
            shownScissor = call.scissor;
        }
        // Six indices per quad, and the offset is in bytes: firstQuad 10 with quadCount 3 draws 18
        // indices starting at byte 10 * 6 * 4 = 240.
        glDrawElements(
            GL_TRIANGLES, static_cast<GLsizei>(call.quadCount * 6), GL_UNSIGNED_INT,
            reinterpret_cast<void*>(static_cast<std::size_t>(call.firstQuad) * 6 * sizeof(std::uint32_t)));
        stats.drawCalls += 1;
        stats.triangles += 2ull * call.quadCount;
    }

    if (shownScissor.enabled) glDisable(GL_SCISSOR_TEST);
    // A bound sampler overrides the texture's own filtering, so leaving it on unit 0 would change
    // how later passes sample there.
    glBindSampler(0, 0);
    glBindVertexArray(0);
    // Leaves blending set for straight alpha instead of this pass's premultiplied colour.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

} // namespace zindle
