/*
 * Picks one run mode from the command line and returns its result as the process exit code.
 */
#include "apps/zindle/CommandLine.h"
#include "apps/zindle/Modes.h"

#include <iostream>

int main(int argc, char** argv) {
    using namespace zindle;
    CommandLine options = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    // Tested before help, so a bad line that also sets help still exits with 2.
    if (!options.error.empty()) {
        std::cerr << "zindle: " << options.error << "\n" << Usage(HasWindow);
        return 2;
    }
    if (options.help) {
        std::cout << Usage(HasWindow);
        return 0;
    }
    // Order decides when several are set: headless with autoplay runs headless.
    if (options.modelSheet) return RunModelSheet(options);
    if (options.engineDemo) return RunEngineDemo(options);
    if (options.headless) return RunHeadless(options);
    if (options.autoplay) return RunAutoplay();
    return RunGame(options);
}
