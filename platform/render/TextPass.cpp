/*
 * Draws 3D text from vertex buffers cached per place in the list: entry i serves texts[i]. Draw
 * compares each entry with its node's current text, has Rebuild lay it out afresh on a difference,
 * and then issues one call per atlas page used. Depth is tested but not written, so solid things
 * must already be drawn. layout and vertices are scratch space shared by the rebuilds.
 */
#include "platform/render/TextPass.h"

#include "platform/scene/Attachments.h"

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

namespace zindle {

std::unique_ptr<TextPass> TextPass::Create(const TextReader& readText, bool gles,
                                           std::shared_ptr<GlLife> life, std::string& error) {
    std::unique_ptr<TextPass> pass(new TextPass());
    pass->program = ShaderProgram::Build("text", readText, gles, error);
    if (!pass->program) return nullptr;
    pass->life = std::move(life);
    return pass;
}

// Entries that were never built hold name 0, which GL ignores.
TextPass::~TextPass() {
    for (Entry& e : entries) {
        glDeleteVertexArrays(1, &e.vao);
        glDeleteBuffers(1, &e.buffer);
    }
}

// Needs a font, which Draw has checked. The settings copied first are the ones Draw compares
// later.
void TextPass::Rebuild(Entry& entry, const Text3D& text) {
    entry.text = text.text;
    entry.font = text.font;
    entry.fontSize = text.fontSize;
    entry.characterSize = text.characterSize;
    entry.anchor = text.anchor;
    entry.alignment = text.alignment;
    entry.runs.clear();
    // Made once per entry. The vertex array remembers the buffer and the format (two floats of
    // position, two of atlas coordinates), so later rebuilds only refill the buffer.
    if (!entry.vao) {
        glGenVertexArrays(1, &entry.vao);
        glGenBuffers(1, &entry.buffer);
        glBindVertexArray(entry.vao);
        glBindBuffer(GL_ARRAY_BUFFER, entry.buffer);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), reinterpret_cast<void*>(0));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float),
                              reinterpret_cast<void*>(2 * sizeof(float)));
        glBindVertexArray(0);
    }

    // Glyphs are rasterised at the text's font size, within sensible limits.
    int pixelSize = std::clamp(text.fontSize, 8, 160);
    text.font->Layout(text.text, pixelSize, text.alignment, layout);
    // Laying out may have emptied a page that glyphs laid out before it were on.
    entry.atlasGeneration = text.font->AtlasGeneration();
    FontMetrics metrics = text.font->Metrics(pixelSize);
    float lineHeight = static_cast<float>(std::max(metrics.lineHeight, 1));
    float worldLine = static_cast<float>(text.fontSize) * text.characterSize / 10.0f;
    entry.scale = worldLine / lineHeight;

    glm::vec2 anchor = layout.AnchorPoint(text.anchor);
    // Brings each page's quads together so that a page needs one run. Two quads on page 0 and
    // three on page 1 give runs of 12 vertices from 0 and 18 from 12. The stable sort keeps the
    // layout's order within a page.
    std::stable_sort(layout.quads.begin(), layout.quads.end(),
                     [](const GlyphQuad& a, const GlyphQuad& b) { return a.page < b.page; });
    vertices.clear();
    for (const GlyphQuad& q : layout.quads) {
        if (q.page < 0 || static_cast<std::size_t>(q.page) >= text.font->PageCount()) continue;
        if (entry.runs.empty() || entry.runs.back().page != q.page)
            entry.runs.push_back({q.page, static_cast<GLint>(vertices.size() / 4), 0});
        glm::vec2 a = q.min - anchor, b = q.max - anchor;
        // Layout y grows up, atlas v grows down: the quad's top takes uvMin.y.
        const float quad[6][4] = {
            {a.x, a.y, q.uvMin.x, q.uvMax.y}, {a.x, b.y, q.uvMin.x, q.uvMin.y},
            {b.x, b.y, q.uvMax.x, q.uvMin.y}, {a.x, a.y, q.uvMin.x, q.uvMax.y},
            {b.x, b.y, q.uvMax.x, q.uvMin.y}, {b.x, a.y, q.uvMax.x, q.uvMax.y},
        };
        for (const auto& v : quad)
            vertices.insert(vertices.end(), v, v + 4);
        entry.runs.back().count += 6;
    }
    glBindBuffer(GL_ARRAY_BUFFER, entry.buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(),
                 GL_STATIC_DRAW);
}

void TextPass::Draw(const std::vector<const Node*>& texts, const glm::mat4& viewProjection,
                    glm::vec3 cameraPosition, const Environment& env, RenderStats& stats) {
    // Entry does not free its GL names itself, so they are deleted before the resize drops them.
    if (entries.size() > texts.size()) {
        for (std::size_t i = texts.size(); i < entries.size(); ++i) {
            glDeleteVertexArrays(1, &entries[i].vao);
            glDeleteBuffers(1, &entries[i].buffer);
        }
        entries.resize(texts.size());
    }
    // Done before the loop takes references into the vector. A new entry has no node, so its first
    // comparison leads to a rebuild.
    if (entries.size() < texts.size()) entries.resize(texts.size());
    if (texts.empty()) return;

    // Text hides behind nearer solid things, yet its quads, transparent corners included, do not
    // block what is drawn after them. Without culling it also shows from behind.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(program->Id());
    const FrameUniforms& u = program->Uniforms();
    glUniformMatrix4fv(u.viewProjection, 1, GL_FALSE, glm::value_ptr(viewProjection));
    glUniform3fv(u.cameraPosition, 1, glm::value_ptr(cameraPosition));
    glUniform4fv(u.fogColor, 1, glm::value_ptr(env.fogColor));
    // The floor avoids dividing by zero when the fog starts and ends at one distance. A start of
    // 20 and an end of 120 send 0.01.
    float span = std::max(env.fogEnd - env.fogStart, 1e-3f);
    glUniform3f(u.fogParams, env.fogStart, 1 / span, env.fog ? 1.0f : 0.0f);
    glActiveTexture(GL_TEXTURE0);

    for (std::size_t i = 0; i < texts.size(); ++i) {
        const Node* node = texts[i];
        const Text3D* text = node->Text();
        if (!text || !text->font) continue;
        Entry& e = entries[i];
        // Colour and transform are missing here because they go out as uniforms on every draw, so
        // moving or tinting a text rebuilds nothing. A node inserted early in the list shifts
        // those behind it, and their entries are rebuilt.
        if (e.node != node || e.text != text->text || e.font != text->font || e.fontSize != text->fontSize ||
            e.characterSize != text->characterSize || e.anchor != text->anchor ||
            e.alignment != text->alignment || e.atlasGeneration != text->font->AtlasGeneration()) {
            e.node = node;
            Rebuild(e, *text);
        }
        // The scale applies before the node's own transform and turns layout pixels into local
        // units; the quads are flat, so z stays 1.
        glm::mat4 model = glm::scale(node->LocalToWorld(), glm::vec3(e.scale, e.scale, 1));
        glUniformMatrix4fv(u.model, 1, GL_FALSE, glm::value_ptr(model));
        glUniform4fv(u.color, 1, glm::value_ptr(text->color));
        glBindVertexArray(e.vao);
        for (const Run& run : e.runs) {
            PrepareGlyphPage(text->font->Page(static_cast<std::size_t>(run.page)), life, true);
            glDrawArrays(GL_TRIANGLES, run.first, run.count);
            stats.drawCalls += 1;
            stats.triangles += static_cast<std::uint64_t>(run.count / 3);
        }
    }
    glBindVertexArray(0);
    // A depth clear obeys this mask too, so leaving it off would carry old depths into the next
    // frame.
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

} // namespace zindle
