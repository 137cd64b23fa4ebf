#pragma once

// What `zindle` was asked to do. Parsing never exits the process: a bad
// command line comes back with an error text for main to print.

#include "Runtime/PartySimulation/PartyState.h"
#include "Runtime/PrivateRoom/PrivateRoom.h"

#include <cstdint>
#include <filesystem>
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
    std::optional<PartyGame> start;       // a game to start at launch
    bool homeView = false;                // the plaza's home shot with the posed kids
    bool mute = false;                    // start with the sound off ("GELUID: UIT")
    std::uint16_t port = RoomPort;        // the room's TCP port, for hosting and joining
    std::uint16_t webPort = RoomWebPort;  // the port of the web client a host serves to phones
    std::optional<std::string> webClient; // the web client to serve instead of the game's own
    bool websocket = false;               // join over the host's WebSocket, as a page does

    bool engineDemo = false;
    std::optional<std::string> modelSheet; // PNG to write
    std::optional<std::string> screenshot; // PNG to write after `after` seconds, then exit
    double after = 1.0;
    bool gles = false;
    bool stats = false;
    bool uncapped = false; // no frame limiter, no vsync, and each frame waits for the GPU
    bool trace = false;    // the local seat and the camera on standard output, ten times a second
                           // (headless: every seat's shown place, every frame)

    bool help = false;
    std::string error; // non-empty: the command line was not understood
};

CommandLine ParseCommandLine(const std::vector<std::string>& args);
// The built web client a host serves to phones: --web-client's folder, else
// the installed game's (share/zindle/web beside it), else the build tree's.
std::filesystem::path WebClientFolder(const CommandLine& line);
// The room as the options ask for it: its ports, the web client a host
// serves, and how a join reaches its host.
RoomSettings RoomSettingsFor(const CommandLine& line);
// In a browser the page address's query is the command line ("--key" and,
// from "key=value", the value after it), and only the options that make sense
// on a page count: --start N, --mute, --home-view, --trace and --stats. Each
// comes back as its own words (--start with its number, if given); the others
// come back by name in `refused`, their values dropped with them.
std::vector<std::vector<std::string>> BrowserArguments(const std::vector<std::string>& args,
                                                       std::vector<std::string>& refused);
// The options this build has: `window` for a build with graphics.
std::string Usage(bool window);

} // namespace zindle
