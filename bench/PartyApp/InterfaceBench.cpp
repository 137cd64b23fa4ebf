// The interface's two costs in a running app shell:
//   - a heads-up refresh (ten times a second): the texts rewritten from the
//     state and laid out again where they changed. Goal: under 0.1 ms, and no
//     glyph rasterised when nothing changed.
//   - the whole 2D layer of one frame with a dialog open: the device's input
//     routed, the safe area fitted, the heads-up texts rewritten (which a real
//     frame does only every sixth) and the draw list built. Goal: at most 8
//     batches (one draw call each) and under 0.2 ms.
// Counters: relayouts of heads-up texts and atlas changes per iteration, and
// the draw list's batches and quads.

#include "platform/app/Device.h"
#include "platform/resources/Font.h"
#include "platform/resources/ResourceStore.h"
#include "platform/scene/Scene.h"
#include "platform/ui/UiDrawList.h"
#include "tests/PartyApp/AppAccess.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <functional>
#include <memory>

namespace {

using namespace zindle;
using Access = PartyAppAccess;

struct Running {
    ResourceStore store;
    Device device;
    Scene scene;
    PartyApp* app = nullptr;
    double now = 0;

    Running() {
        device.SetScreen({1920, 1080}, {1920, 1080}, {{0, 0}, {1920, 1080}});
        device.clock.Start(0);
        device.clock.BeginFrame(0);
        app = &PartyApp::Boot(scene, device, store);
    }
    void Frames(int count) {
        for (int f = 0; f < count; ++f) {
            now += 1.0 / 60;
            device.clock.BeginFrame(now);
            device.input.BeginFrame();
            scene.DispatchFrame();
            app->Interface()->BuildDrawList();
            scene.EndFrame();
        }
    }
    std::uint64_t Layouts() const {
        std::uint64_t n = 0;
        for (const Text* t : Access::HudTexts(*app))
            n += t->LayoutCount();
        return n;
    }
    std::uint64_t AtlasChanges() const {
        const Font& font = *app->InterfaceFont();
        std::uint64_t n = font.AtlasGeneration();
        for (std::size_t i = 0; i < font.PageCount(); ++i)
            n += font.Page(i).Revision();
        return n;
    }
};

// state: 0 the plaza standing still, 1 a race whose clock moves on a second
// between refreshes (the timer text changes every time).
void BM_HudRefresh(benchmark::State& state) {
    Running game;
    Access::CloseModal(*game.app);
    const bool ticking = state.range(0) == 1;
    if (ticking) game.app->StartGame(PartyGame::Obstacle);
    game.Frames(10);
    Canvas& canvas = *game.app->Interface();
    const std::uint64_t layouts = game.Layouts(), atlas = game.AtlasChanges();
    for (auto _ : state) {
        if (ticking) {
            state.PauseTiming();
            // A second on, and a fresh race once this one is over.
            for (int s = 0; s < 30; ++s)
                game.app->Simulation().Step(PartySimulation::Tick);
            if (game.app->State().results) game.app->StartGame(PartyGame::Obstacle);
            state.ResumeTiming();
        }
        Access::RefreshHUD(*game.app);
        benchmark::DoNotOptimize(canvas.BuildDrawList());
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["relayouts"] = static_cast<double>(game.Layouts() - layouts) / n;
    state.counters["atlasChanges"] = static_cast<double>(game.AtlasChanges() - atlas) / n;
    state.SetLabel(ticking ? "race clock running" : "plaza, nothing changes");
}
BENCHMARK(BM_HudRefresh)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// 0 home, 1 menu, 2 game choice, 3 private room
void BM_InterfaceFrameWithDialog(benchmark::State& state) {
    Running game;
    const std::function<void(PartyApp&)> open[] = {Access::OpenHome, Access::OpenMenu, Access::OpenGames,
                                                   Access::OpenRoom};
    const char* names[] = {"home", "menu", "games", "room"};
    open[state.range(0)](*game.app);
    game.Frames(10);
    Canvas& canvas = *game.app->Interface();
    const UiDrawList* list = nullptr;
    for (auto _ : state) {
        game.now += 1.0 / 60;
        game.device.clock.BeginFrame(game.now);
        canvas.SetScreen(game.device.ScreenSize());
        canvas.Advance(game.device.DeltaTime());
        Access::ApplySafeArea(*game.app);
        Access::RefreshHUD(*game.app);
        list = &canvas.BuildDrawList();
        benchmark::DoNotOptimize(list);
    }
    state.counters["batches"] = static_cast<double>(list->batches.size());
    state.counters["quads"] = static_cast<double>(list->QuadCount());
    state.SetLabel(names[state.range(0)]);
}
BENCHMARK(BM_InterfaceFrameWithDialog)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

} // namespace
