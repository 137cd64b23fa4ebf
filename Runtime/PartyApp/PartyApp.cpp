#include "Runtime/PartyApp/PartyApp.h"

#include "Runtime/PartyApp/TouchEvents.h"
#include "platform/app/Device.h"
#include "platform/audio/Audio.h"
#include "platform/resources/ResourceStore.h"
#include "platform/scene/Node.h"
#include "platform/scene/Scene.h"

#include <algorithm>
#include <iostream>

namespace zindle {

PartyApp& PartyApp::Boot(Scene& scene, Device& device, ResourceStore& store, RoomSettings room, Sound sound) {
    if (PartyApp* running = scene.FindComponent<PartyApp>()) return *running;
    return scene.CreateNode(NodeName).AddComponent<PartyApp>(device, store, std::move(room), sound);
}

PartyApp::PartyApp(Device& device, ResourceStore& store, RoomSettings room, Sound sound)
    : device(device), store(store), roomSettings(std::move(room)), sound(sound),
      soundOn(sound != Sound::Off) {}

PartyApp::~PartyApp() = default;

void PartyApp::Created() {
    device.SetTargetFrameRate(60);
    device.SetNeverSleep(true);

    simulation = std::make_unique<PartySimulation>();
    room = std::make_unique<PrivateRoom>(*simulation, roomSettings);
    frame.emplace(*simulation, *room);

    viewClock = {device.DeltaTime(), device.RealTime()};
    view = &GetNode().AddComponent<WorldView>(store, viewClock);
    try {
        view->Initialize();
    } catch (const MissingArt& missing) {
        Report(missing);
    }
    OpenSound();

    font = store.LoadFont(WorldView::FontPath);
    rounded = MakeSprite(false);
    circle = MakeSprite(true);
    BuildUI();
    // The game opens on the home screen, with the party already running behind it.
    OpenHome();
}

void PartyApp::Frame() {
    const float delta = device.DeltaTime();
    bool keysTaken = false;
    frame->Frame(roomClock.Now(), delta, [this, &keysTaken](PartyInput& input) {
        // Taps and typing first: a button pressed now acts on this frame's
        // input, and the keys of a field being typed in are not the game's.
        if (touchEvents) keysTaken = touchEvents->Dispatch();
        if (ui && ui->Focused()) keysTaken = true;
        if (menuOpen) {
            input.x = 0;
            input.z = 0;
            return;
        }
        const glm::vec2 steer = stick ? stick->Value() : glm::vec2(0);
        input.x = steer.x + device.Axis("Horizontal");
        input.z = steer.y + device.Axis("Vertical");
        if (!keysTaken && device.KeyDown(Key::Space)) input.jump = true;
    });
    // Closing a dialog ends the home framing; the developer's view keeps it
    // for the draw and for whoever reads the view after the frame.
    if (homeViewHeld) view->homeView = true;
    DrawView();
    PlaySounds();
    // M for mute, wherever the keys are the game's: not while typing.
    if (!keysTaken && device.KeyDown(Key::M)) SetSoundOn(!soundOn);
    KeepInterface(delta, !keysTaken && device.KeyDown(Key::Escape));
    if (homeViewHeld) view->homeView = true;
}

void PartyApp::KeepInterface(float delta, bool escape) {
    const PartyState& state = State();
    if (state.round != displayRound) {
        displayRound = state.round;
        // The host chose a new round: whatever a member had open is over.
        if (room->IsClient()) CloseModal();
    }
    // Reopens at the next frame after a close, for as long as the game is over.
    if (state.results && modalKind != "results") OpenResults();

    hudClock -= delta;
    if (!(hudClock > 0)) {
        RefreshHUD();
        hudClock = HudInterval;
    }

    if (escape) {
        if (menuOpen)
            CloseModal();
        else
            OpenMenu();
    }
    ApplySafeArea();
}

void PartyApp::ShowHomeView() {
    CloseModal();
    homeViewHeld = true;
    if (view) view->homeView = true;
}

void PartyApp::DrawView() {
    viewClock = {device.DeltaTime(), device.RealTime()};
    try {
        view->Draw(State(), room->LocalId());
    } catch (const MissingArt& missing) {
        Report(missing);
    }
}

void PartyApp::Paused() {
    if (stick) stick->Reset();
    // A finger down when the app left must not tap a button when it comes back.
    if (ui) ui->CancelPointers();
    frame->Pause();
    if (audio) audio->Pause();
}

void PartyApp::Resumed() {
    if (audio) audio->Resume();
}

void PartyApp::Destroyed() {
    room->Dispose();
    if (touchEvents) touchEvents->SetCanvas(nullptr);
    touchEvents = nullptr;
    // The tree first: its images hold the sprites too.
    safe = hud = nullptr;
    modal = {};
    headline = subtitle = timer = scores = footer = prompt = network = nullptr;
    stick = nullptr;
    ui.reset();
    rounded.reset();
    circle.reset();
    audio.reset();
}

void PartyApp::StartGame(PartyGame game) {
    if (room->IsClient()) return;
    simulation->Start(game);
    CloseModal();
}

void PartyApp::Report(const MissingArt& missing) {
    std::string message = missing.what();
    if (std::find(reported.begin(), reported.end(), message) != reported.end()) return;
    std::cerr << "zindle: " << message << '\n' << std::flush;
    reported.push_back(std::move(message));
}

} // namespace zindle
