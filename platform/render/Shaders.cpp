/*
 * Turns a shader's name into a linked GL program. Build has AssembleShaderSource write the version
 * header and lets Expand splice in the includes, then compiles and links the two stages and looks
 * up the uniforms once, so drawing code works from stored locations. A failure comes back as a
 * null or empty result with the reason in error, and the GL objects made by then are deleted on
 * the way out. Assembling is plain text work; the rest needs a current GL context.
 */
#include "platform/render/Shaders.h"

#include <sstream>

namespace zindle {

namespace {

constexpr const char* ShaderFolder = "Materials/Shaders/";

// Appends file to out line by line and calls itself where an include stands, so the text grows in
// the order the compiler reads it. fileCount is shared by the whole recursion; a file included
// twice is pasted twice and takes two numbers. On failure out is left half written.
bool Expand(const std::string& file, const TextReader& readText, int depth, int& fileCount, std::string& out,
            std::string& error) {
    // The shader itself is depth 0, so four levels of includes pass and the fifth fails. A file
    // that includes itself ends here too instead of recursing forever.
    if (depth > 4) {
        error = file + ": includes nest too deep";
        return false;
    }
    std::optional<std::string> text = readText(std::string(ShaderFolder) + file);
    if (!text) {
        error = std::string(ShaderFolder) + file + ": missing";
        return false;
    }
    // Taken before the loop because nested calls advance fileCount: the shader is 0, its first
    // include 1, a file included by that one 2.
    int fileNumber = fileCount++;
    std::istringstream lines(*text);
    std::string line;
    int lineNumber = 0;
    while (std::getline(lines, line)) {
        ++lineNumber;
        std::size_t start = line.find_first_not_of(" \t");
        // The match is by text alone, so an include inside an inactive #if or a block comment is
        // expanded as well.
        if (start != std::string::npos && line.compare(start, 8, "#include") == 0) {
            std::size_t open = line.find('"', start);
            // A missing quote carries npos through to an empty name, which the check below
            // refuses.
            std::size_t close = open == std::string::npos ? open : line.find('"', open + 1);
            std::string included = close == std::string::npos ? "" : line.substr(open + 1, close - open - 1);
            if (included.empty() || included.find('/') != std::string::npos ||
                included.find("..") != std::string::npos) {
                error = file + ":" + std::to_string(lineNumber) + ": a bad #include";
                return false;
            }
            if (!Expand(included, readText, depth + 1, fileCount, out, error)) return false;
            // Errors in the rest of this file keep their own line numbers.
            out += "#line " + std::to_string(lineNumber + 1) + " " + std::to_string(fileNumber) + "\n";
            continue;
        }
        // getline drops the line end, so it is put back. A last line without one gets it too,
        // which keeps the text that follows a paste on its own line.
        out += line;
        out += '\n';
    }
    return true;
}

std::string Log(GLuint object, bool program) {
    GLint length = 0;
    if (program)
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    // GL counts the terminating null in the length and reports 0 for no log; one character at
    // least keeps the buffer usable.
    std::string log(static_cast<std::size_t>(length > 1 ? length : 1), '\0');
    if (program)
        glGetProgramInfoLog(object, length, nullptr, log.data());
    else
        glGetShaderInfoLog(object, length, nullptr, log.data());
    while (!log.empty() && (log.back() == '\0' || log.back() == '\n'))
        log.pop_back();
    for (char& c : log)
        if (c == '\n') c = ' ';
    return log;
}

// Returns 0 on failure, a name GL gives to no shader, so callers can test the result directly.
GLuint Compile(GLenum stage, const std::string& source, const std::string& label, std::string& error) {
    GLuint shader = glCreateShader(stage);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        // The log belongs to the shader object and has to be read before the delete.
        error = "shader " + label + " does not compile: " + Log(shader, false);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

} // namespace

std::optional<std::string> AssembleShaderSource(const std::string& file, const TextReader& readText,
                                                bool gles, std::string& error) {
    // #version must come before everything else, so the shader files carry none of their own. ES
    // fragment shaders have no default precision for float, nor for sampler2DShadow, hence the
    // precision lines.
    std::string out = gles ? "#version 300 es\n"
                             "precision highp float;\n"
                             "precision highp int;\n"
                             "precision highp sampler2D;\n"
                             "precision highp sampler2DShadow;\n"
                             "#define ZINDLE_GLES 1\n"
                           : "#version 330 core\n";
    // Restarts the count so that the header lines above do not shift the shader's line numbers.
    out += "#line 1 0\n";
    int fileCount = 0;
    if (!Expand(file, readText, 0, fileCount, out, error)) return std::nullopt;
    return out;
}

ShaderProgram::~ShaderProgram() {
    if (id) glDeleteProgram(id);
}

std::unique_ptr<ShaderProgram> ShaderProgram::Build(const std::string& name, const TextReader& readText,
                                                    bool gles, std::string& error) {
    auto vertexSource = AssembleShaderSource(name + ".vert", readText, gles, error);
    if (!vertexSource) return nullptr;
    auto fragmentSource = AssembleShaderSource(name + ".frag", readText, gles, error);
    if (!fragmentSource) return nullptr;
    GLuint vertex = Compile(GL_VERTEX_SHADER, *vertexSource, name + ".vert", error);
    if (!vertex) return nullptr;
    GLuint fragment = Compile(GL_FRAGMENT_SHADER, *fragmentSource, name + ".frag", error);
    if (!fragment) {
        glDeleteShader(vertex);
        return nullptr;
    }
    GLuint id = glCreateProgram();
    glAttachShader(id, vertex);
    glAttachShader(id, fragment);
    glLinkProgram(id);
    // Deleting an attached shader only marks it; it goes when the program does. Both are therefore
    // released here whether or not the link succeeds.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint ok = GL_FALSE;
    glGetProgramiv(id, GL_LINK_STATUS, &ok);
    if (!ok) {
        error = "shader " + name + " does not link: " + Log(id, true);
        glDeleteProgram(id);
        return nullptr;
    }

    // The constructor is private, which std::make_unique could not reach.
    std::unique_ptr<ShaderProgram> program(new ShaderProgram());
    program->name = name;
    program->id = id;
    FrameUniforms& u = program->uniforms;
    auto at = [id](const char* uniform) { return glGetUniformLocation(id, uniform); };
    u.viewProjection = at("uViewProjection");
    u.inverseViewProjection = at("uInverseViewProjection");
    u.cameraPosition = at("uCameraPosition");
    u.lightDirection = at("uLightDirection");
    u.lightColor = at("uLightColor");
    u.ambientSky = at("uAmbientSky");
    u.ambientEquator = at("uAmbientEquator");
    u.ambientGround = at("uAmbientGround");
    u.fogColor = at("uFogColor");
    u.fogParams = at("uFogParams");
    u.shadowMatrix = at("uShadowMatrix");
    u.shadowMap = at("uShadowMap");
    u.shadowParams = at("uShadowParams");
    u.shadowFade = at("uShadowFade");
    u.normalBias = at("uNormalBias");
    u.phase = at("uPhase");
    u.time = at("uTime");
    u.model = at("uModel");
    u.color = at("uColor");
    u.atlas = at("uAtlas");

    GLint count = 0;
    // Only uniforms the linker kept are listed, so a material parameter the shader declares but
    // does not use is absent.
    glGetProgramiv(id, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i) {
        char uniformName[128];
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(id, static_cast<GLuint>(i), sizeof uniformName, &length, &size, &type,
                           uniformName);
        // Samplers and other types are passed over, as is a name of a single character.
        if (length <= 1 || uniformName[0] != '_') continue;
        if (type != GL_FLOAT && type != GL_FLOAT_VEC3 && type != GL_FLOAT_VEC4) continue;
        program->materialUniforms.push_back({std::string(uniformName, static_cast<std::size_t>(length)),
                                             glGetUniformLocation(id, uniformName), type});
    }
    // glUniform acts on the program in use, and the value stays with that program, so setting the
    // units once is enough.
    glUseProgram(id);
    // Texture units are fixed: 0 for a material's or a font's texture, 1 for the shadow map.
    if (u.atlas >= 0) glUniform1i(u.atlas, 0);
    if (u.shadowMap >= 0) glUniform1i(u.shadowMap, 1);
    glUseProgram(0);
    return program;
}

} // namespace zindle
