#include "Runtime/PartyApp/PartyApp.h"
#include "apps/zindle/IslandScene.h"
#include "apps/zindle/Modes.h"
#include "apps/zindle/WindowLoop.h"
#include "platform/app/App.h"
#include "platform/resources/ResourceStore.h"
#include "platform/scene/Scene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <glm/gtc/quaternion.hpp>
#include <string>

// The game in its window. The app shell does the playing; this file only
// wires it to the window and to the command line, and tells a terminal what
// the room is doing.

namespace zindle {

namespace {

// One line on standard output, flushed at once, control characters as spaces
// (a host's error text is not ours and could hold a line feed).
void PrintLine(std::string text) {
    std::replace_if(
        text.begin(), text.end(), [](char c) { return (c >= 0 && c < 0x20) || c == 0x7F; }, ' ');
    std::fputs(text.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Runs after the app in every frame: the room's status line whenever it
// changes (with a room only, as the headless loop prints it), and with
// --trace what a test needs to see that the local player moves and the camera
// follows it.
class Console : public Component {
public:
    static constexpr double TraceInterval = 0.1;

    Console(PartyApp& app, const Device& device, bool room, bool trace)
        : app(app), device(device), room(room), trace(trace) {}

    void Created() override {
        if (room) ShowChange(true);
    }
    void Frame() override {
        if (room) ShowChange(false);
        if (trace && !windowUp) SayWindowUp();
        if (trace && device.RealTime() >= nextTrace) {
            nextTrace = device.RealTime() + TraceInterval;
            Trace();
        }
    }
    // The app closed its room just before.
    void Destroyed() override {
        if (room) ShowChange(false);
    }

private:
    // The room's status line when it changed (or `always`), written into
    // storage kept from frame to frame, as the heads-up display does.
    void ShowChange(bool always) {
        WriteRoomStatus(current, app.Room());
        if (!always && current == shown) return;
        shown = current;
        PrintLine(shown);
    }

    void SayWindowUp() {
        const std::string line = WindowUpLine(device.window);
        if (line.empty()) return;
        windowUp = true;
        PrintLine(line);
    }

    // "trace game=2 round=3 phaseTime=4.52 targetColor=1 localId=1 player=x y z
    // camera=x y z screen=u v home=0 calm=1 results=0 humans=2 code=123456
    // heights=y0,...,y7 sound=1 dialog=room focus=1 presses=4 releases=4 keydowns=2
    // keyups=2 typed=9 status=Verbonden met familiekamer": the shown state,
    // the local seat in it, the camera, where the local avatar stands on the
    // screen (0..1 from the lower left; the centre is 0.5 0.5), the view's
    // welcome framing and reduced motion, a game over, the room's people and
    // code ("-" when there is none), every seat's height (a remote jump shows
    // there), the sound setting, the open dialog ("none" without one), whether
    // the window has the keyboard, what input has arrived since start-up
    // (pointer presses and releases, keys down and up, typed characters), and
    // the room's status line, last since it holds blanks.
    void Trace() {
        const PartyState& state = app.State();
        int seat = std::clamp(app.Room().LocalId(), 0, party::Seats - 1);
        glm::vec3 player(0);
        if (static_cast<std::size_t>(seat) < state.players.size()) {
            const PlayerState& p = state.players[static_cast<std::size_t>(seat)];
            player = {p.x, p.y, p.z};
        }
        char line[320];
        int n = std::snprintf(line, sizeof line,
                              "zindle: trace game=%d round=%d phaseTime=%.2f targetColor=%d localId=%d "
                              "player=%.2f %.2f %.2f",
                              state.game, state.round, static_cast<double>(state.phaseTime),
                              state.targetColor, seat, static_cast<double>(player.x),
                              static_cast<double>(player.y), static_cast<double>(player.z));
        const Node* camera = app.View().GameCamera();
        const Node* avatar = app.View().Avatars()[static_cast<std::size_t>(seat)];
        if (camera && camera->GetCamera() && n > 0 && static_cast<std::size_t>(n) < sizeof line) {
            glm::vec3 eye = camera->Position();
            glm::vec2 screen = OnScreen(*camera, avatar ? avatar->Position() : player);
            std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n),
                          " camera=%.2f %.2f %.2f screen=%.2f %.2f", static_cast<double>(eye.x),
                          static_cast<double>(eye.y), static_cast<double>(eye.z),
                          static_cast<double>(screen.x), static_cast<double>(screen.y));
        }
        const std::string& code = app.Room().Code();
        std::string heights;
        for (std::size_t i = 0; i < static_cast<std::size_t>(party::Seats); ++i) {
            char height[16];
            float y = i < state.players.size() ? state.players[i].y : 0.0f;
            std::snprintf(height, sizeof height, "%s%.2f", i ? "," : "", static_cast<double>(y));
            heights += height;
        }
        std::string status = RoomStatus(app.Room());
        std::replace_if(
            status.begin(), status.end(), [](char c) { return (c >= 0 && c < 0x20) || c == 0x7F; }, ' ');
        const std::string& dialog = app.OpenDialog();
        const InputTally& input = device.input.Tally();
        std::printf("%s home=%d calm=%d results=%d humans=%d code=%s heights=%s sound=%d dialog=%s focus=%d "
                    "presses=%lld releases=%lld keydowns=%lld keyups=%lld typed=%lld status=%s\n",
                    line, app.HomeFraming() ? 1 : 0, app.ReducedMotion() ? 1 : 0, state.results ? 1 : 0,
                    app.Room().Humans(), code.empty() ? "-" : code.c_str(), heights.c_str(),
                    app.SoundOn() ? 1 : 0, dialog.empty() ? "none" : dialog.c_str(),
                    device.window.focused ? 1 : 0, input.presses, input.releases, input.keyDowns,
                    input.keyUps, input.typed, status.c_str());
        std::fflush(stdout);
    }

    // The point's place in the picture the camera takes, 0..1 from the lower
    // left; far outside that range when it is behind the camera.
    glm::vec2 OnScreen(const Node& camera, glm::vec3 point) const {
        glm::vec3 local = glm::inverse(camera.Rotation()) * (point - camera.Position());
        if (local.z <= 0.01f) return {-9, -9};
        glm::vec2 size = glm::max(glm::vec2(device.ScreenSize()), glm::vec2(1));
        float tanHalf = std::tan(glm::radians(camera.GetCamera()->fieldOfView) / 2);
        glm::vec2 ndc(local.x / local.z / (tanHalf * size.x / size.y), local.y / local.z / tanHalf);
        return ndc * 0.5f + 0.5f;
    }

    PartyApp& app;
    const Device& device;
    bool room;
    bool trace;
    std::string shown;
    std::string current; // this frame's line, before it is compared with `shown`
    double nextTrace = 0;
    bool windowUp = false;
};

// The room as the options ask for it; in a page, the page's own port, which
// is where its host takes WebSocket members.
RoomSettings Settings(const CommandLine& options, const std::optional<PageAddress>& page) {
    RoomSettings settings = RoomSettingsFor(options);
    if (page) {
        settings.port = page->port;
        settings.webClient.clear();
    }
    return settings;
}

} // namespace

const bool HasWindow = true;

int RunGame(const CommandLine& given) {
    CommandLine options = given;
    // A page's fragment is the code of its host's room: joined at once.
    const std::optional<PageAddress> page = ThisPage();
    if (page && !page->fragment.empty()) {
        options.joinAddress = page->host;
        options.joinCode = page->fragment;
        options.start.reset();
    }
    ResourceStore store;
    int failed = 0;
    PartyApp* shell = nullptr;
    // The draw list is rebuilt after the frame's game code has run, so a tap shows at once.
    const InterfaceSource interface = [&shell](const Device& device) -> const UiDrawList* {
        Canvas* canvas = shell ? shell->Interface() : nullptr;
        if (!canvas) return nullptr;
        canvas->SetScreen(device.ScreenSize());
        return &canvas->BuildDrawList();
    };
    int code = RunWindowLoop(options, store, interface, [&](Scene& scene, Device& device) {
        PartyApp& app = PartyApp::Boot(scene, device, store, Settings(options, page),
                                       options.mute ? PartyApp::Sound::Off : PartyApp::Sound::On);
        shell = &app;
        if (page) app.JoinOnlyAt(page->host);
        // A developer's shot of the island as the home screen frames it, without the card.
        if (options.homeView) app.ShowHomeView();
        bool room = options.host || options.joinAddress;
        if (options.host) {
            // As the room dialog does it: a fresh plaza, then the room.
            app.Simulation().Start(PartyGame::Plaza);
            if (!app.Room().Host()) {
                PrintLine(RoomStatus(app.Room()));
                failed = 1;
                device.RequestQuit();
                return;
            }
            PrintLine("Hostadres: " + PrivateRoom::LocalAddress());
            PrintLine("Kamercode: " + app.Room().Code());
            if (const std::string phone = app.Room().PhoneAddress(); !phone.empty())
                PrintLine("phone=" + phone);
            // The dialog shows the code to scan; a developer's view of the plaza keeps its view.
            if (!options.homeView) app.ShowRoom();
        } else if (options.joinAddress) {
            app.Room().Join(*options.joinAddress, options.joinCode);
        }
        if (options.start) app.StartGame(*options.start);
        if (room || options.trace)
            scene.CreateNode("Game console").AddComponent<Console>(app, device, room, options.trace);
    });
    return failed ? failed : code;
}

} // namespace zindle
