#pragma once

// 3D text: each text node becomes a strip of glyph quads in its own plane (x
// right, y up, readable from a camera looking along +z), one line
// fontSize * characterSize / 10 world units tall, placed by its anchor. The
// quads are rebuilt only when the text or its settings change, or when the
// font emptied an atlas page to make room; the pages' textures are the shared
// ones (PrepareGlyphPage).

#include "platform/render/GpuObjects.h"
#include "platform/render/OverlayPass.h"
#include "platform/render/Shaders.h"
#include "platform/resources/Font.h"
#include "platform/scene/Node.h"

#include <memory>
#include <string>
#include <vector>

namespace zindle {

struct Environment;

class TextPass {
public:
    static std::unique_ptr<TextPass> Create(const TextReader& readText, bool gles,
                                            std::shared_ptr<GlLife> life, std::string& error);
    ~TextPass();

    void Draw(const std::vector<const Node*>& texts, const glm::mat4& viewProjection,
              glm::vec3 cameraPosition, const Environment& environment, RenderStats& stats);

private:
    struct Run {
        int page;
        GLint first;
        GLsizei count;
    };
    struct Entry {
        const Node* node = nullptr;
        std::string text;
        const Font* font = nullptr;
        int fontSize = 0;
        float characterSize = 0;
        TextAnchor anchor = TextAnchor::MiddleCenter;
        TextAlignment alignment = TextAlignment::Center;
        std::uint32_t atlasGeneration = 0;
        GLuint vao = 0;
        GLuint buffer = 0;
        std::vector<Run> runs;
        float scale = 1; // layout pixels to local units
    };

    TextPass() = default;
    void Rebuild(Entry& entry, const Text3D& text);

    std::unique_ptr<ShaderProgram> program;
    std::shared_ptr<GlLife> life;
    std::vector<Entry> entries;
    TextLayout layout;
    std::vector<float> vertices;
};

} // namespace zindle
