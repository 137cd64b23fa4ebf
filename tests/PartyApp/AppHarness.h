#pragma once

// One running game for the interface suites: a Device filled by hand, the
// real resources, the app booted on a plain scene, and frames stepped as the
// window steps them (30 a second), the interface's draw list made after each
// as the window makes it. Pointers go in as the window hands them over: in
// drawable pixels, y up.

#include "Runtime/PartyApp/PartyApp.h"
#include "platform/app/Device.h"
#include "platform/resources/ResourceStore.h"
#include "platform/scene/Scene.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace zindle::apptest {

// The art is loaded once for a whole suite.
class AppSuite : public testing::Test {
protected:
    static void SetUpTestSuite() { store = std::make_unique<ResourceStore>(); }
    static void TearDownTestSuite() { store.reset(); }
    static inline std::unique_ptr<ResourceStore> store;
};

struct Game {
    // Booted at once.
    explicit Game(ResourceStore& store, glm::ivec2 screen = {1280, 720},
                  std::uint16_t port = PrivateRoom::Port)
        : Game(NotBooted{}, store, screen, port) {
        Boot();
    }
    // For a test of booting itself: the device and scene ready, no app yet.
    struct NotBooted {};
    Game(NotBooted, ResourceStore& store, glm::ivec2 screen = {1280, 720},
         std::uint16_t port = PrivateRoom::Port)
        : store(store), port(port) {
        device.SetScreen(screen, screen, {{0, 0}, glm::vec2(screen)});
        device.clock.Start(0);
        device.clock.BeginFrame(0);
    }

    PartyApp& Boot() {
        app = &PartyApp::Boot(scene, device, store, RoomSettings::OnPort(port));
        return *app;
    }
    // Booted, and past the home screen the game opens on, so the keys move the player.
    PartyApp& BootToPlaza() {
        Boot();
        ToPlaza();
        return *app;
    }

    // `input` runs at the start of each frame, after the previous frame's events are gone.
    void Frames(int count, const std::function<void()>& input = {}) {
        for (int f = 0; f < count; ++f) {
            now += 1.0 / 30;
            device.clock.BeginFrame(now);
            device.input.BeginFrame();
            if (input) input();
            scene.DispatchFrame();
            if (app && app->Interface()) app->Interface()->BuildDrawList();
            scene.EndFrame();
        }
    }
    void Key(zindle::Key key) {
        Frames(1, [&] { device.input.KeyPressed(key); });
        device.input.KeyReleased(key);
    }
    // Past the home screen the game opens on.
    void ToPlaza() { Key(Key::Escape); }

    void Pointer(PointerEvent::Phase phase, glm::vec2 pixels, int id = 0) {
        Frames(1, [&] { device.input.AddPointer({phase, id, pixels}); });
    }
    void Press(glm::vec2 pixels, int id = 0) { Pointer(PointerEvent::Phase::Pressed, pixels, id); }
    void Drag(glm::vec2 pixels, int id = 0) { Pointer(PointerEvent::Phase::Dragged, pixels, id); }
    void Release(glm::vec2 pixels, int id = 0) { Pointer(PointerEvent::Phase::Released, pixels, id); }
    void Tap(glm::vec2 pixels, int id = 0) {
        Press(pixels, id);
        Release(pixels, id);
    }

    const PlayerState& Me() const { return app->State().players[0]; }

    ResourceStore& store;
    std::uint16_t port;
    Device device; // outlives the scene, as the window outlives it
    Scene scene;
    PartyApp* app = nullptr;
    double now = 0;
};

// The centre of a node in drawable pixels.
inline glm::vec2 CentreOf(const RectNode& node) {
    const UiRect r = node.PixelRect();
    return (r.min + r.max) * 0.5f;
}

} // namespace zindle::apptest
