/*
 * Builds a screenshot's file name from a local time and the names already in the folder, without
 * creating the file.
 */
#include "platform/app/Screenshot.h"

#include <cstdio>
#include <system_error>

namespace zindle {

std::string ScreenshotFileName(const std::tm& localTime, const std::filesystem::path& folder) {
    char stem[64];
    std::snprintf(stem, sizeof stem, "zindle-%04d-%02d-%02d-%02d-%02d-%02d", localTime.tm_year + 1900,
                  localTime.tm_mon + 1, localTime.tm_mday, localTime.tm_hour, localTime.tm_min,
                  localTime.tm_sec);
    std::string name = std::string(stem) + ".png";
    std::error_code ignored;
    // An error while looking counts as no such file and ends the search. The suffixes stop at
    // "-999".
    for (int n = 2; std::filesystem::exists(folder / name, ignored) && n < 1000; ++n)
        name = std::string(stem) + "-" + std::to_string(n) + ".png";
    return name;
}

} // namespace zindle
