// The world view's two costs: one Draw of a standing world with eight walking
// avatars (every frame; expected: no allocation) and the build of the plaza
// (once per game or round). The view reads the real generated art, as the game
// does, and draws onto the scene graph alone.
//
// The program links the tests' counting operator new and reports the
// allocations made inside the timed loop per iteration.

#include "Runtime/PartySimulation/PartySimulation.h"
#include "Runtime/WorldView/WorldView.h"
#include "platform/render/DrawList.h"
#include "platform/render/ViewMath.h"
#include "platform/resources/ResourceStore.h"
#include "platform/scene/Scene.h"
#include "tests/support/AllocationCount.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <fstream>
#include <unistd.h>

namespace {

using namespace zindle;

constexpr float FrameTime = 1.0f / 60;

struct Island {
    ResourceStore store;
    Scene scene;
    WorldView& view = scene.CreateNode("Zindle Party World").AddComponent<WorldView>(store);
    PartyState state;
    double realTime = 0;
    bool homeView = false;

    explicit Island(int game) {
        view.Initialize();
        state.game = game;
        state.round = 1;
        for (int i = 0; i < party::Seats; ++i)
            state.players.emplace_back(i);
        Walk(0);
        Frame();
    }

    // Everyone walks round the fountain, a few of them in the air.
    void Walk(int frame) {
        const float t = static_cast<float>(frame) * FrameTime;
        for (std::size_t i = 0; i < state.players.size(); ++i) {
            PlayerState& p = state.players[i];
            const float a = 0.4f * t + 0.785f * static_cast<float>(i);
            p.x = 13 * std::cos(a);
            p.z = 10 + 13 * std::sin(a);
            p.ax = -std::sin(a);
            p.az = std::cos(a);
            p.y = (frame + static_cast<int>(i) * 7) % 40 < 12 ? 0.6f : 0.0f;
        }
        state.elapsed = t;
        state.phaseTime = std::fmod(t, 6.0f);
        state.targetColor = (frame / 360) % 4;
        state.treasure[static_cast<std::size_t>(frame % 24)] = frame % 48 < 24;
    }

    void Frame() {
        realTime += FrameTime;
        view.Draw({.state = state, .deltaTime = FrameTime, .realTime = realTime, .homeView = homeView});
    }
};

void ReportAllocations(benchmark::State& state, long before) {
    state.counters["allocs/iter"] = benchmark::Counter(
        static_cast<double>(zindle::AllocationCount() - before) / static_cast<double>(state.iterations()));
}

// One frame's Draw of a standing world: the game's own pieces, the family, the
// marker and the camera; every world drifts its 11 clouds, the plaza also
// sends its 12 droplets round.
void BM_Draw(benchmark::State& state) {
    Island island(static_cast<int>(state.range(0)));
    int frame = 1;
    const long before = zindle::AllocationCount();
    for (auto _ : state) {
        island.Walk(frame++);
        island.Frame();
    }
    ReportAllocations(state, before);
}
BENCHMARK(BM_Draw)->ArgName("game")->DenseRange(0, 3);

// Build of the plaza for a new round: the old world is hidden and its meshes
// retired, the new one assembled from the cached art and materials. Freeing
// the old nodes (the scene's end of frame) is left out of the timing.
void BM_BuildPlaza(benchmark::State& state) {
    Island island(0);
    PartyState next = island.state;
    for (auto _ : state) {
        ++next.round;
        island.view.Build(next);
        state.PauseTiming();
        island.scene.EndFrame();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildPlaza)->Unit(benchmark::kMillisecond);

// The whole frame in which a new round of the plaza arrives: Draw rebuilds,
// then the scene frees the world it replaced.
void BM_RebuildFrame(benchmark::State& state) {
    Island island(0);
    for (auto _ : state) {
        ++island.state.round;
        island.Frame();
        island.scene.EndFrame();
    }
}
BENCHMARK(BM_RebuildFrame)->Unit(benchmark::kMillisecond);

// The CPU side of a whole plaza frame: the view's Draw, then what the renderer
// works out before it calls GL (the draw list catching up with the moved
// nodes, merged pieces included, and culling against the camera).
void BM_PlazaFrame(benchmark::State& state) {
    Island island(0);
    island.homeView = state.range(0) != 0;
    DrawList list;
    auto frame = [&](int n) {
        island.Walk(n);
        island.Frame();
        list.Update(island.scene);
        const Node& eye = *island.view.GameCamera();
        const glm::mat4 viewProjection =
            ProjectionMatrix(*eye.GetCamera(), 16.0f / 9) * ViewMatrix(eye.Position(), eye.Rotation());
        list.Cull(Frustum::FromMatrix(viewProjection));
        benchmark::DoNotOptimize(list.Visible().data());
    };
    int n = 1;
    frame(n++); // the first frames may allocate
    frame(n++);
    const long before = zindle::AllocationCount();
    for (auto _ : state)
        frame(n++);
    ReportAllocations(state, before);
}
BENCHMARK(BM_PlazaFrame)->ArgName("home")->DenseRange(0, 1);

// Resident memory in MB, from the kernel's own count.
double ResidentMegabytes() {
    std::ifstream statm("/proc/self/statm");
    long total = 0;
    long resident = 0;
    statm >> total >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Memory across rebuilds: every game in turn, each build freed at its frame's
// end as in the game. Reports resident memory after 10 and after 200 rebuilds;
// whatever a rebuild leaks shows as the difference.
void BM_RebuildMemory(benchmark::State& state) {
    for (auto _ : state) {
        Island island(0);
        double afterTen = 0;
        for (int build = 1; build <= 200; ++build) {
            island.state.game = build % 4;
            ++island.state.round;
            island.Frame();
            island.scene.EndFrame();
            if (build == 10) afterTen = ResidentMegabytes();
        }
        state.counters["rss10_MB"] = afterTen;
        state.counters["rss200_MB"] = ResidentMegabytes();
        state.counters["growth_MB"] = ResidentMegabytes() - afterTen;
    }
}
BENCHMARK(BM_RebuildMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
