#pragma once

// What `zindle` was asked to do. Parsing never exits the process: a bad
// command line comes back with an error text for main to print.

#include <optional>
#include <string>
#include <vector>

namespace zindle {

struct CommandLine {
    bool autoplay = false;
    bool headless = false;
    bool host = false;
    std::optional<std::string> joinAddress;
    std::string joinCode;

    bool engineDemo = false;
    std::optional<std::string> modelSheet; // PNG to write
    std::optional<std::string> screenshot; // PNG to write after `after` seconds, then exit
    double after = 1.0;
    bool gles = false;
    bool stats = false;

    bool help = false;
    std::string error; // non-empty: the command line was not understood
};

CommandLine ParseCommandLine(const std::vector<std::string>& args);
const char* Usage();

} // namespace zindle
