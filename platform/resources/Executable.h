#pragma once

#include <filesystem>

namespace zindle {

// The folder the running binary lives in, links resolved; empty where the
// system will not say.
std::filesystem::path ExecutableFolder();

} // namespace zindle
