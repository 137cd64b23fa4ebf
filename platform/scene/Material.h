#pragma once

// A material names the shader that draws it and holds colour and float
// parameters by name ("_BaseColor", "_Smoothness", "_Motion", ...). Game code
// never edits a loaded material: it copies the template (Clone) and changes the
// copy, which it then owns.

#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zindle {

class Material {
public:
    explicit Material(std::string shader = "runtime");

    std::unique_ptr<Material> Clone() const;

    std::string name;

    // The shader program, by the name of its files under Materials/Shaders/.
    const std::string& Shader() const { return shader; }

    void SetColor(std::string_view parameter, glm::vec4 value);
    // White when the parameter was never set.
    glm::vec4 GetColor(std::string_view parameter) const;
    bool HasColor(std::string_view parameter) const;

    void SetFloat(std::string_view parameter, float value);
    // 0 when the parameter was never set.
    float GetFloat(std::string_view parameter) const;
    bool HasFloat(std::string_view parameter) const;

    // The main colour is the colour parameter "_BaseColor".
    glm::vec4 MainColor() const { return GetColor("_BaseColor"); }
    void SetMainColor(glm::vec4 value) { SetColor("_BaseColor", value); }

    // Objects of this material that share a mesh may be drawn in one instanced call.
    bool instancing = false;

    const std::vector<std::pair<std::string, glm::vec4>>& Colors() const { return colors; }
    const std::vector<std::pair<std::string, float>>& Floats() const { return floats; }
    // Grows whenever a parameter changes, so the renderer can tell a stale copy.
    std::uint32_t Revision() const { return revision; }

private:
    std::string shader;
    std::vector<std::pair<std::string, glm::vec4>> colors;
    std::vector<std::pair<std::string, float>> floats;
    std::uint32_t revision = 1;
};

} // namespace zindle
