#pragma once

#include <filesystem>

namespace zindle {

// The folder the running binary lives in, links resolved; empty where the
// system will not say.
inline std::filesystem::path ExecutableFolder() {
    std::error_code failed;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failed);
    if (failed || !self.is_absolute()) return {};
    return self.parent_path();
}

} // namespace zindle
