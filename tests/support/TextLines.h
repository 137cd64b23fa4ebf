#pragma once

// Standard library only, so the simulation suites can use it too.

#include <sstream>
#include <string>
#include <vector>

namespace zindle::test {

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace zindle::test
