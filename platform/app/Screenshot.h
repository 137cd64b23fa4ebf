#pragma once

#include <ctime>
#include <filesystem>
#include <string>

namespace zindle {

// "zindle-2025-03-14-09-26-53.png" for that local time; "-2", "-3", ... is
// added before the extension while a file of that name exists in folder.
std::string ScreenshotFileName(const std::tm& localTime, const std::filesystem::path& folder);

} // namespace zindle
