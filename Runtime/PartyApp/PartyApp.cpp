#include "Runtime/PartyApp/PartyApp.h"

#include "platform/app/Device.h"
#include "platform/resources/ResourceStore.h"
#include "platform/scene/Node.h"
#include "platform/scene/Scene.h"

#include <algorithm>
#include <iostream>

namespace zindle {

PartyApp& PartyApp::Boot(Scene& scene, Device& device, ResourceStore& store, std::uint16_t port) {
    if (PartyApp* running = scene.FindComponent<PartyApp>()) return *running;
    return scene.CreateNode(NodeName).AddComponent<PartyApp>(device, store, port);
}

PartyApp::PartyApp(Device& device, ResourceStore& store, std::uint16_t port)
    : device(device), store(store), port(port) {}

PartyApp::~PartyApp() = default;

void PartyApp::Created() {
    device.SetTargetFrameRate(60);
    device.SetNeverSleep(true);

    simulation = std::make_unique<PartySimulation>();
    room = std::make_unique<PrivateRoom>(*simulation, roomClock, port);
    frame.emplace(*simulation, *room);

    viewClock = {device.DeltaTime(), device.RealTime()};
    view = &GetNode().AddComponent<WorldView>(store, viewClock);
    try {
        view->Initialize();
    } catch (const MissingArt& missing) {
        Report(missing);
    }

    font = store.LoadFont("Fonts/Fredoka-Medium");
}

void PartyApp::Frame() {
    frame->Frame(device.DeltaTime(), [this](PartyInput& input) {
        if (menuOpen) {
            input.x = 0;
            input.z = 0;
            return;
        }
        input.x = device.Axis("Horizontal");
        input.z = device.Axis("Vertical");
        if (device.KeyDown(Key::Space)) input.jump = true;
    });
    DrawView();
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
    frame->Pause();
}

void PartyApp::Destroyed() {
    room->Dispose();
}

void PartyApp::StartGame(PartyGame game) {
    if (room->IsClient()) return;
    simulation->Start(game);
}

void PartyApp::Report(const MissingArt& missing) {
    std::string message = missing.what();
    if (std::find(reported.begin(), reported.end(), message) != reported.end()) return;
    std::cerr << "zindle: " << message << '\n' << std::flush;
    reported.push_back(std::move(message));
}

} // namespace zindle
