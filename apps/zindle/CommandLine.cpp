/*
 * Turns an argument list into a CommandLine and derives from it the settings a room starts with.
 * ParseCommandLine reads the options from left to right, then checks which ones go together, and
 * reports trouble through the error field. Look at that field before using the others, since they
 * may be half filled. RoomSettingsFor works on the parsed result and asks WebClientFolder for the
 * folder to serve. BrowserArguments comes before the parser and cuts a page's options into small
 * argument lists. No state is kept between calls.
 */
#include "apps/zindle/CommandLine.h"

#include "platform/net/WebHost.h"
#include "platform/text/Executable.h"
#include "platform/text/Numbers.h"

#include <charconv>
#include <cmath>

#ifndef ZINDLE_WEB_CLIENT_DIR
// Stands in when the build sets no folder. It is a relative path, so it is looked up from the
// directory the process runs in.
#define ZINDLE_WEB_CLIENT_DIR "web"
#endif

namespace zindle {

namespace {

// Each option's lines of the usage text, and which builds have it.
enum class In { Both, Window, ServerOnly };
struct UsageLine {
    In in;
    const char* text;
};

// Printed in this order. An option that both builds have but describe differently, such as --host
// or --trace, has one Window row and one ServerOnly row, so each build shows it once. A new option
// needs a row here as well as a branch in ParseCommandLine.
constexpr UsageLine UsageLines[] = {
    {In::Window, "  (no options)           the game in a window: arrows or WASD walk, space jumps\n"},
    {In::Both,
     "  --start N              start mini-game N (1 race, 2 colour floor, 3 treasure hunt) at launch\n"},
    {In::Window, "  --home-view            the plaza as the home screen shows it, the kids posed in front\n"},
    {In::Window,
     "  --mute                 start with the sound off (M or the pause menu's GELUID turns it on)\n"},
    {In::Window, "  --host                 open a private room at start-up, its dialog showing the code\n"
                 "                         phones scan; prints its address, its code and, once it serves\n"
                 "                         phones, \"phone=URL\": the address a phone opens (with\n"
                 "                         --headless, then the same as a QR code in text blocks)\n"},
    {In::ServerOnly,
     "  --host                 open a private room at start-up; prints its address, its code\n"
     "                         and, once it serves phones, \"phone=URL\" (the address a phone\n"
     "                         opens) and the same as a QR code in text blocks\n"},
    {In::Both, "  --join ADDRESS CODE    join the private room at ADDRESS with its six-digit CODE\n"},
    {In::Both, "  --headless             no window: run the party in a loop steered from standard input\n"},
    {In::Both, "  --autoplay             the bots play each mini-game once; prints the rankings\n"},
    {In::Window, "  --engine-demo          the engine's showcase scene\n"},
    {In::Window, "  --model-sheet FILE     write every art model in a labelled line-up to FILE (PNG)\n"},
    {In::Window,
     "  --screenshot FILE      write the window to FILE (PNG) after --after seconds, then exit\n"},
    {In::Window, "  --after SECONDS        when to take the screenshot (default 1)\n"},
    {In::Window, "  --gles                 use OpenGL ES 3.0 instead of OpenGL 3.3\n"},
    {In::Window, "  --stats                print draw calls, triangles and frame time once a second\n"},
    {In::Window, "  --uncapped             no frame limit and no vsync, each frame waits for the GPU: the\n"
                 "                         --stats figures then show the whole cost of a frame\n"},
    {In::Both,
     "  --port N               developer option: the TCP port to host on or join (default 27419)\n"},
    {In::Both, "  --web-port N           developer option: the port on which a host serves phones the web\n"
               "                         client and their room (default 27420)\n"},
    {In::Both, "  --web-client DIR       developer option: the built web client a host serves\n"},
    {In::Both, "  --websocket            developer option: with --join, join over the host's WebSocket on\n"
               "                         --web-port, as a phone's page does\n"},
    {In::Window, "  --trace                developer option: ten times a second on standard output, the\n"
                 "                         shown state, the local seat and its place on screen, the camera,\n"
                 "                         the interface's state and the room's code and status; with\n"
                 "                         --headless, every frame's length and every seat's shown place\n"},
    {In::ServerOnly, "  --trace                developer option: with --headless, every frame's length and\n"
                     "                         every seat's shown place on standard output\n"},
    {In::Both, "  --help                 this text\n"},
};

} // namespace

std::string Usage(bool window) {
    std::string text = window ? "usage: zindle [options]\n"
                              : "usage: zindle --headless|--autoplay [options]   (built without a window)\n";
    // A Window row passes when window is true, a ServerOnly row when it is false: for ServerOnly
    // the inner comparison gives false, which equals window only in the build without graphics.
    for (const UsageLine& line : UsageLines)
        if (line.in == In::Both || (line.in == In::Window) == window) text += line.text;
    return text;
}

// Each kept option becomes a list of its own, so a caller can parse it apart from the rest and a
// bad --start need not spoil a --mute. For example --start 2 --mute yes --host 1 gives {--start,
// 2} and {--mute}, and adds --host to refused. Names are appended to refused; what it already held
// stays.
std::vector<std::vector<std::string>> BrowserArguments(const std::vector<std::string>& args,
                                                       std::vector<std::string>& refused) {
    std::vector<std::vector<std::string>> kept;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A value the query gave the option ("start=2"), if any.
        const bool valued = i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0;
        if (arg == "--mute" || arg == "--home-view" || arg == "--trace" || arg == "--stats") {
            kept.push_back({arg});
        } else if (arg == "--start") {
            // Without its number the parser says what is missing.
            kept.push_back(valued ? std::vector<std::string>{arg, args[i + 1]}
                                  : std::vector<std::string>{arg});
        } else {
            refused.push_back(arg);
        }
        // Skips the value of kept and refused options alike. Otherwise the next round would take
        // the value for an option and refuse it by name.
        if (valued) ++i;
    }
    return kept;
}

// Parsing runs on after an error, so a --help behind an unknown option still sets help. When an
// option is repeated, the last valid value wins.
CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine line;
    // The first message stays. A cross check further down that trips over the same mistake does
    // not replace it.
    auto fail = [&](std::string why) {
        if (line.error.empty()) line.error = std::move(why);
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Takes the next word and moves i past it, so the loop does not read it as an option. The
        // word is taken whatever it looks like: --web-client --mute makes --mute the folder. arg
        // refers to the element and not to i, so it still names the option afterwards.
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
            // Asked for only once there is an address, so the message tells which word is missing.
            // Address and code are stored together or not at all.
            auto code = address ? value("a code after the address") : std::nullopt;
            if (address && code) {
                line.joinAddress = *address;
                line.joinCode = *code;
            }
        } else if (arg == "--start") {
            if (auto text = value("a game from 1 to 3")) {
                int game = 0;
                auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), game);
                // from_chars stops at the first character that does not fit, so end must be the
                // end of the text: 2x reads as 2 but leaves the x and is refused. Empty text or a
                // number too big for int sets ec.
                if (ec != std::errc() || end != text->data() + text->size() || game < 1 || game > 3)
                    fail(
                        "--start needs a game from 1 to 3 (1 race, 2 colour floor, 3 treasure hunt), not \"" +
                        *text + "\"");
                else
                    line.start = static_cast<PartyGame>(game);
            }
        } else if (arg == "--home-view") {
            line.homeView = true;
        } else if (arg == "--mute") {
            line.mute = true;
        } else if (arg == "--port" || arg == "--web-port") {
            if (auto text = value("a port number")) {
                unsigned port = 0;
                auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), port);
                // The range is checked on the wider type before the cast; 65536 would otherwise
                // become 0 in the 16-bit field. A minus sign already fails in from_chars, as port
                // is unsigned.
                if (ec != std::errc() || end != text->data() + text->size() || port < 1 || port > 65535)
                    fail(arg + " needs a TCP port from 1 to 65535, not \"" + *text + "\"");
                else
                    (arg == "--port" ? line.port : line.webPort) = static_cast<std::uint16_t>(port);
            }
        } else if (arg == "--web-client") {
            line.webClient = value("a folder");
        } else if (arg == "--websocket") {
            line.websocket = true;
        } else if (arg == "--uncapped") {
            line.uncapped = true;
        } else if (arg == "--trace") {
            line.trace = true;
        } else if (arg == "--engine-demo") {
            line.engineDemo = true;
        } else if (arg == "--model-sheet") {
            line.modelSheet = value("a file name");
        } else if (arg == "--screenshot") {
            line.screenshot = value("a file name");
        } else if (arg == "--after") {
            if (auto text = value("a number of seconds")) {
                double seconds = -1;
                // The finite check is needed for NaN, which is neither below 0 nor above 3600 and
                // would pass the range test.
                if (!text::ParseNumber(*text, seconds) || !std::isfinite(seconds) || seconds < 0 ||
                    seconds > 3600)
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
    // Compares the ports with their defaults filled in, so --port 27420 on its own fails: that is
    // the default web port.
    if (line.port == line.webPort) fail("--port and --web-port need two different ports");
    if (line.websocket && !line.joinAddress) fail("--websocket is a way to --join");
    if (line.start && line.joinAddress) fail("--start cannot be used with --join: the host chooses the game");
    if (line.start && line.homeView) fail("--home-view shows the plaza, so it cannot be used with --start");
    // Applies without --headless only; with it, --autoplay may be combined with a room or a chosen
    // game.
    if (line.autoplay && !line.headless && (line.host || line.joinAddress || line.start || line.homeView))
        fail("--autoplay runs on its own, without --host, --join, --start or --home-view");
    if (line.uncapped && (line.engineDemo || line.modelSheet))
        fail("--uncapped is for the game's window, not --engine-demo or --model-sheet");
    if (line.headless)
        for (auto [given, option] : {std::pair{line.homeView, "--home-view"}, {line.uncapped, "--uncapped"}})
            if (given) fail(std::string(option) + " needs the window, so it cannot be used with --headless");
    return line;
}

// The first match wins. A folder from --web-client is returned as given, without a look at the
// disk, so a wrong one is not silently replaced by another client.
std::filesystem::path WebClientFolder(const CommandLine& line) {
    if (line.webClient) return *line.webClient;
    if (const std::filesystem::path folder = ExecutableFolder(); !folder.empty()) {
        // Goes up from the executable's folder: /opt/game/bin leads to /opt/game/share/zindle/web.
        // The path is tidied as text only, without following links.
        std::filesystem::path installed = (folder / ".." / "share" / "zindle" / "web").lexically_normal();
        std::error_code ignored;
        // The overload with an error code does not throw; a folder that is missing or cannot be
        // read counts as not installed.
        if (std::filesystem::is_directory(installed, ignored)) return installed;
    }
    return ZINDLE_WEB_CLIENT_DIR;
}

RoomSettings RoomSettingsFor(const CommandLine& line) {
    RoomSettings settings = RoomSettings::OnPort(line.port);
    settings.webPort = line.webPort;
    // Also filled in when neither --host nor --join was given, because a room can still be opened
    // later from inside the game. A plain join serves nobody and skips the search.
    if (line.host || !line.joinAddress) settings.webClient = WebClientFolder(line);
    if (line.joinAddress && line.websocket) {
        // A WebSocket join dials the host's web port, so that port replaces the one OnPort was
        // given, and the dial function changes with it.
        settings.port = line.webPort;
        settings.dial = net::DialWebSocket;
    }
    return settings;
}

} // namespace zindle
