/*
 * Holds a shader name and two lists of named values, colours and floats, searched from the front.
 * The setters keep names unique by overwriting a found entry, and raise revision only when
 * something changed, so a reader can compare it to notice new values. The getters answer a default
 * for a missing name; the Has methods tell that apart from a stored value.
 */
#include "platform/scene/Material.h"

#include <algorithm>

namespace zindle {

Material::Material(std::string shader) : shader(std::move(shader)) {}

// The copy has its own lists, so changing it leaves this material alone. revision isn't carried
// over.
std::unique_ptr<Material> Material::Clone() const {
    auto copy = std::make_unique<Material>(shader);
    copy->name = name;
    copy->instancing = instancing;
    copy->colors = colors;
    copy->floats = floats;
    return copy;
}

namespace {

template <class Value>
auto FindParameter(std::vector<std::pair<std::string, Value>>& list, std::string_view parameter) {
    return std::find_if(list.begin(), list.end(),
                        [&](const auto& entry) { return entry.first == parameter; });
}

template <class Value>
auto FindParameter(const std::vector<std::pair<std::string, Value>>& list, std::string_view parameter) {
    return std::find_if(list.begin(), list.end(),
                        [&](const auto& entry) { return entry.first == parameter; });
}

} // namespace

void Material::SetColor(std::string_view parameter, glm::vec4 value) {
    auto found = FindParameter(colors, parameter);
    if (found == colors.end()) {
        colors.emplace_back(std::string(parameter), value);
    } else if (found->second == value) {
        // Leaves before the increment, so setting the same colour again doesn't count as a change.
        return;
    } else {
        found->second = value;
    }
    ++revision;
}

glm::vec4 Material::GetColor(std::string_view parameter) const {
    auto found = FindParameter(colors, parameter);
    return found == colors.end() ? glm::vec4(1) : found->second;
}

bool Material::HasColor(std::string_view parameter) const {
    return FindParameter(colors, parameter) != colors.end();
}

void Material::SetFloat(std::string_view parameter, float value) {
    auto found = FindParameter(floats, parameter);
    if (found == floats.end()) {
        // A new name counts as a change even with value 0, which GetFloat already answered before.
        floats.emplace_back(std::string(parameter), value);
    } else if (found->second == value) {
        return;
    } else {
        found->second = value;
    }
    ++revision;
}

float Material::GetFloat(std::string_view parameter) const {
    auto found = FindParameter(floats, parameter);
    return found == floats.end() ? 0.0f : found->second;
}

bool Material::HasFloat(std::string_view parameter) const {
    return FindParameter(floats, parameter) != floats.end();
}

} // namespace zindle
