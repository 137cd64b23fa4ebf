#pragma once

// Writes a model as one self-contained glTF 2.0 file (.gltf with the buffer
// embedded as a base64 data URI). glTF is right-handed and the game is
// left-handed; the game's loader mirrors x and reverses the winding, so the
// writer applies that same mirror here and the loader gives back exactly the
// model as it was built. The output depends on nothing but the model: the
// same model gives the same bytes on every run and every machine.

#include "tools/artgen/Kit.h"

#include <string>
#include <string_view>

namespace zindle::art {

std::string Base64(std::string_view bytes);
std::string WriteGltf(const ArtModel& model);

} // namespace zindle::art
