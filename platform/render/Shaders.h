#pragma once

// Shader programs from resources/Materials/Shaders/<name>.vert and .frag.
// The sources are written once in the subset GLSL 3.30 and GLSL ES 3.00
// share; the version line (and for ES the precision lines) is chosen at run
// time. A line `#include "file.glsl"` pulls in a file from the same folder.
// Compile and link errors are reported with the shader's name.

#include "platform/render/Gl.h"
#include "platform/render/TextReader.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zindle {

// Uniform locations the renderer sets; -1 where a program lacks one.
struct FrameUniforms {
    GLint viewProjection = -1;
    GLint inverseViewProjection = -1;
    GLint cameraPosition = -1;
    GLint lightDirection = -1;
    GLint lightColor = -1;
    GLint ambientSky = -1;
    GLint ambientEquator = -1;
    GLint ambientGround = -1;
    GLint fogColor = -1;
    GLint fogParams = -1;
    GLint shadowMatrix = -1;
    GLint shadowMap = -1;
    GLint shadowParams = -1;
    GLint shadowFade = -1;
    GLint normalBias = -1;
    GLint phase = -1;
    GLint time = -1;
    GLint model = -1;
    GLint color = -1;
    GLint atlas = -1;
};

// A parameter the program takes from its material: a uniform whose name
// starts with '_' ("_BaseColor", "_Smoothness", ...).
struct MaterialUniform {
    std::string name;
    GLint location = -1;
    GLenum type = 0; // GL_FLOAT, GL_FLOAT_VEC3 or GL_FLOAT_VEC4
};

class ShaderProgram {
public:
    ~ShaderProgram();
    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;

    // Builds the program; null and a report naming the shader on failure.
    static std::unique_ptr<ShaderProgram> Build(const std::string& name, const TextReader& readText,
                                                bool gles, std::string& error);

    const std::string& Name() const { return name; }
    GLuint Id() const { return id; }
    const FrameUniforms& Uniforms() const { return uniforms; }
    const std::vector<MaterialUniform>& MaterialUniforms() const { return materialUniforms; }

    // Which frame's shared uniforms the program holds, and which material's
    // parameters, so neither is sent twice.
    std::uint64_t frameStamp = 0;
    const void* lastMaterial = nullptr;
    std::uint32_t lastMaterialRevision = 0;

private:
    ShaderProgram() = default;
    std::string name;
    GLuint id = 0;
    FrameUniforms uniforms;
    std::vector<MaterialUniform> materialUniforms;
};

// The source as the compiler gets it: version header, includes resolved.
// Null and a reason when a file is missing or includes nest too deep.
std::optional<std::string> AssembleShaderSource(const std::string& file, const TextReader& readText,
                                                bool gles, std::string& error);

} // namespace zindle
