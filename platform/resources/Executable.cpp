/*
 * Resolves Linux's /proc/self/exe link and drops the file name; a failed read gives an empty path.
 */
#include "platform/resources/Executable.h"

namespace zindle {

std::filesystem::path ExecutableFolder() {
    std::error_code failed;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failed);
    if (failed || !self.is_absolute()) return {};
    return self.parent_path();
}

} // namespace zindle
