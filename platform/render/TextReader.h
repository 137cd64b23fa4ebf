#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zindle {

// Reads a resource's text by its path under the resources folder
// ("Materials/Shaders/ui.vert"); empty when there is none.
using TextReader = std::function<std::optional<std::string>(std::string_view path)>;

} // namespace zindle
