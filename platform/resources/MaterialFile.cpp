/*
 * Turns the JSON text of a material into a Material, checking the shader, then instancing, colors
 * and floats. Only the shader is required; keys it doesn't look for are ignored. The first bad
 * value fills error and returns null, and the half-built material is released with its unique_ptr,
 * so a caller gets a complete material or none.
 */
#include "platform/resources/Loaders.h"
#include "platform/scene/HexColor.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace zindle {

namespace {

// The shader name becomes a file name under Materials/Shaders/.
bool IsPlainName(const std::string& name) {
    // The allowed characters include no dot or slash, so the name can't lead out of its folder. 64
    // characters pass, 65 don't.
    if (name.empty() || name.size() > 64) return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) return false;
    return true;
}

} // namespace

std::unique_ptr<Material> ParseMaterial(std::string_view text, std::string name, std::string& error) {
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& e) {
        std::string what = e.what();
        if (auto cut = what.find("] "); cut != std::string::npos) what.erase(0, cut + 2);
        error = "broken JSON: " + what;
        return nullptr;
    }
    if (!doc.is_object()) {
        error = "not a JSON object";
        return nullptr;
    }

    auto shader = doc.find("shader");
    if (shader == doc.end()) {
        error = "no \"shader\"";
        return nullptr;
    }
    // The type test must come first: get throws on a non-string, and the try block above covers
    // only the parsing.
    if (!shader->is_string() || !IsPlainName(shader->get<std::string>())) {
        error = "\"shader\" must be a plain name (letters, digits, _ and -)";
        return nullptr;
    }
    auto material = std::make_unique<Material>(shader->get<std::string>());
    material->name = std::move(name);

    if (auto instancing = doc.find("instancing"); instancing != doc.end()) {
        if (!instancing->is_boolean()) {
            error = "\"instancing\" must be true or false";
            return nullptr;
        }
        material->instancing = instancing->get<bool>();
    }

    if (auto colors = doc.find("colors"); colors != doc.end()) {
        if (!colors->is_object()) {
            error = "\"colors\" must be an object";
            return nullptr;
        }
        for (const auto& [parameter, value] : colors->items()) {
            // A value that isn't a string is treated as a failed colour instead of letting get
            // throw.
            const std::optional<glm::vec4> color =
                value.is_string() ? ParseHexColor(value.get<std::string>()) : std::nullopt;
            if (!color) {
                error = "colour \"" + parameter + "\" must be six or eight hex digits";
                return nullptr;
            }
            material->SetColor(parameter, *color);
        }
    }

    if (auto floats = doc.find("floats"); floats != doc.end()) {
        if (!floats->is_object()) {
            error = "\"floats\" must be an object";
            return nullptr;
        }
        for (const auto& [parameter, value] : floats->items()) {
            // Integers and fractions both count as numbers, so 1 and 1.0 are accepted, while true
            // and "1" are refused before get<double> could throw.
            if (!value.is_number() || !std::isfinite(value.get<double>())) {
                error = "float \"" + parameter + "\" must be a number";
                return nullptr;
            }
            material->SetFloat(parameter, value.get<float>());
        }
    }
    return material;
}

} // namespace zindle
