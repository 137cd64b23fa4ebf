#include "apps/zindle/CommandLine.h"

#include <charconv>
#include <cmath>

namespace zindle {

const char* Usage() {
    return "usage: zindle [options]\n"
           "  --autoplay             the bots play each mini-game once; prints the rankings\n"
           "  --host                 open a private room at start-up\n"
           "  --join ADDRESS CODE    join the private room at ADDRESS with its six-digit CODE\n"
           "  --headless             no window: run the party in a loop steered from standard input\n"
           "  --engine-demo          the engine's showcase scene\n"
           "  --model-sheet FILE     write every art model in a labelled line-up to FILE (PNG)\n"
           "  --screenshot FILE      write the window to FILE (PNG) after --after seconds, then exit\n"
           "  --after SECONDS        when to take the screenshot (default 1)\n"
           "  --gles                 use OpenGL ES 3.0 instead of OpenGL 3.3\n"
           "  --stats                print draw calls, triangles and frame time once a second\n"
           "  --help                 this text\n";
}

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine line;
    auto fail = [&](std::string why) {
        if (line.error.empty()) line.error = std::move(why);
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&](const char* what) -> std::optional<std::string> {
            if (i + 1 >= args.size()) {
                fail(arg + " needs " + what);
                return std::nullopt;
            }
            return args[++i];
        };
        if (arg == "--autoplay") {
            line.autoplay = true;
        } else if (arg == "--headless") {
            line.headless = true;
        } else if (arg == "--host") {
            line.host = true;
        } else if (arg == "--join") {
            auto address = value("an address and a code");
            auto code = address ? value("a code after the address") : std::nullopt;
            if (address && code) {
                line.joinAddress = *address;
                line.joinCode = *code;
            }
        } else if (arg == "--engine-demo") {
            line.engineDemo = true;
        } else if (arg == "--model-sheet") {
            line.modelSheet = value("a file name");
        } else if (arg == "--screenshot") {
            line.screenshot = value("a file name");
        } else if (arg == "--after") {
            if (auto text = value("a number of seconds")) {
                double seconds = -1;
                auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), seconds);
                if (ec != std::errc() || end != text->data() + text->size() || !std::isfinite(seconds) ||
                    seconds < 0 || seconds > 3600)
                    fail("--after needs a number of seconds from 0 to 3600, not \"" + *text + "\"");
                else
                    line.after = seconds;
            }
        } else if (arg == "--gles") {
            line.gles = true;
        } else if (arg == "--stats") {
            line.stats = true;
        } else if (arg == "--help" || arg == "-h") {
            line.help = true;
        } else {
            fail("unknown option \"" + arg + "\"");
        }
    }
    if (line.host && line.joinAddress) fail("--host and --join cannot be used together");
    return line;
}

} // namespace zindle
