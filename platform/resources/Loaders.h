#pragma once

// The file formats behind ResourceStore, kept apart so each reads bytes and
// answers a result or a reason, and never touches the file system itself
// except through the guarded callbacks the glTF reader is given.

#include "platform/resources/ModelTemplate.h"
#include "platform/scene/Material.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zindle {

// Largest file any loader reads (external glTF buffers included).
constexpr std::uintmax_t MaxResourceBytes = 64u << 20;

// {"shader": "runtime", "instancing": false, "colors": {"_BaseColor": "FFFFFF"},
//  "floats": {"_Smoothness": 0.18}}; colours as RRGGBB or RRGGBBAA.
std::unique_ptr<Material> ParseMaterial(std::string_view text, std::string name, std::string& error);

// glTF 2.0, text (.gltf) or binary (.glb). file is where the bytes came from
// (external buffers are looked up beside it, never outside root). notes gets
// the parts that were skipped without failing the whole model.
std::unique_ptr<ModelTemplate> ParseGltf(const std::vector<std::uint8_t>& bytes, bool binary,
                                         const std::filesystem::path& file, const std::filesystem::path& root,
                                         std::string name, std::string& error,
                                         std::vector<std::string>& notes);

} // namespace zindle
