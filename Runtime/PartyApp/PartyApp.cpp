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

    // Room for a frame's taps, so that asking allocates nothing.
    actions.reserve(4);
    view = &GetNode().AddComponent<WorldView>(store);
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
        // What the taps asked of the room and the party, before the movement
        // is read: a game card closes its dialog, and this frame's stick and
        // keys already play.
        CarryOut();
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
    DrawView();
    PlaySounds();
    // M for mute, wherever the keys are the game's: not while typing.
    if (!keysTaken && device.KeyDown(Key::M)) SetSoundOn(!soundOn);
    KeepInterface(delta, !keysTaken && device.KeyDown(Key::Escape));
}

void PartyApp::Ask(Action action) {
    actions.push_back(std::move(action));
}

void PartyApp::CarryOut() {
    for (const Action& a : actions) {
        switch (a.kind) {
        case Action::Kind::Start:
            StartGame(a.game);
            break;
        case Action::Kind::Plaza:
            if (room->IsClient()) room->Dispose();
            StartGame(PartyGame::Plaza);
            break;
        case Action::Kind::Leave:
            room->Dispose();
            StartGame(PartyGame::Plaza);
            break;
        case Action::Kind::Host:
            // Hosting closes any room this device had; the rebuilt dialog
            // shows the new code, or the failure in its status line.
            simulation->Start(PartyGame::Plaza);
            room->Host();
            OpenRoom();
            break;
        case Action::Kind::Join:
            room->Join(a.address, a.code);
            break;
        }
    }
    actions.clear();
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
}

void PartyApp::DrawView() {
    try {
        view->Draw({.state = State(),
                    .localId = room->LocalId(),
                    .deltaTime = device.DeltaTime(),
                    .realTime = device.RealTime(),
                    .homeView = HomeFraming(),
                    .reducedMotion = reducedMotion});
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
