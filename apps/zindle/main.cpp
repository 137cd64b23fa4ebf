#include "apps/zindle/CommandLine.h"
#include "apps/zindle/Modes.h"

#include <iostream>

namespace {

#if defined(__EMSCRIPTEN__)
// The page passes its address's query as the arguments (web/index.html).
constexpr bool InBrowser = true;
#else
constexpr bool InBrowser = false;
#endif

// A page has nobody to read a usage text and no exit to report: an option
// that does not fit is named on the console and the game starts without it,
// with the others.
zindle::CommandLine BrowserCommandLine(const std::vector<std::string>& query) {
    using namespace zindle;
    std::vector<std::string> refused;
    const std::vector<std::vector<std::string>> options = BrowserArguments(query, refused);
    for (const std::string& word : refused)
        std::cout << "zindle: the page address's " << word << " is not an option in a browser; ignored\n";
    std::vector<std::string> kept;
    for (const std::vector<std::string>& option : options) {
        std::vector<std::string> trial = kept;
        trial.insert(trial.end(), option.begin(), option.end());
        if (const CommandLine tried = ParseCommandLine(trial); !tried.error.empty())
            std::cout << "zindle: " << tried.error << "; the game starts without it\n";
        else
            kept = std::move(trial);
    }
    CommandLine line = ParseCommandLine(kept);
    // WebGL 2 is OpenGL ES 3.0.
    line.gles = true;
    return line;
}

} // namespace

int main(int argc, char** argv) {
    using namespace zindle;
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (InBrowser) return RunGame(BrowserCommandLine(args));
    CommandLine options = ParseCommandLine(args);
    if (!options.error.empty()) {
        std::cerr << "zindle: " << options.error << "\n" << Usage(HasWindow);
        return 2;
    }
    if (options.help) {
        std::cout << Usage(HasWindow);
        return 0;
    }
    if (options.modelSheet) return RunModelSheet(options);
    if (options.engineDemo) return RunEngineDemo(options);
    if (options.headless) return RunHeadless(options);
    if (options.autoplay) return RunAutoplay();
    return RunGame(options);
}
