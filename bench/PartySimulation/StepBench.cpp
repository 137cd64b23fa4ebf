// One Step of a full party: bots in seats 1..7, a person steering seat 0 the
// way the app does (one Input per tick, timed with the step). Each game is
// warmed up into the middle of play first and put back to that snapshot before
// it can reach its results screen, so every measured step does the full work
// of a running game.
//
// The program links the tests' counting operator new and reports the
// allocations made inside the timed loop per step (expected: 0).

#include "Runtime/PartySimulation/PartySimulation.h"
#include "tests/support/AllocationCount.h"

#include <benchmark/benchmark.h>
#include <cmath>

namespace {

using zindle::PartyGame;
using zindle::PartySimulation;

void SteerSeatZero(PartySimulation& sim, int step) {
    const float t = static_cast<float>(step) * PartySimulation::Tick;
    sim.Input(0, std::sin(t), std::cos(t), step % 45 == 0);
}

// warmUp: steps before measuring; play: steps measured before going back to the
// snapshot. The windows sit inside busy play: the treasure bots clear the field
// in under six seconds and the race bots finish after about fourteen.
void BM_Step(benchmark::State& state, PartyGame game, int warmUp, int play) {
    PartySimulation warm;
    warm.Start(game);
    for (int i = 0; i < warmUp; ++i) {
        SteerSeatZero(warm, i);
        warm.Step(PartySimulation::Tick);
    }
    PartySimulation sim = warm;
    for (int i = 0; i < play; ++i) {
        SteerSeatZero(sim, warmUp + i);
        sim.Step(PartySimulation::Tick);
    }
    if (sim.State().results) {
        state.SkipWithError("the game ends inside the measuring window");
        return;
    }
    sim = warm;
    int step = 0;
    const long before = zindle::AllocationCount();
    for (auto _ : state) {
        SteerSeatZero(sim, warmUp + step);
        sim.Step(PartySimulation::Tick);
        benchmark::DoNotOptimize(sim.State().players.data());
        if (++step == play) {
            sim = warm; // same sizes: the copy reuses the vectors' storage
            step = 0;
        }
    }
    state.counters["allocs/step"] = benchmark::Counter(
        static_cast<double>(zindle::AllocationCount() - before), benchmark::Counter::kAvgIterations);
}

BENCHMARK_CAPTURE(BM_Step, Plaza, PartyGame::Plaza, 300, 900);
BENCHMARK_CAPTURE(BM_Step, Obstacle, PartyGame::Obstacle, 150, 240);
BENCHMARK_CAPTURE(BM_Step, Color, PartyGame::Color, 300, 900);
BENCHMARK_CAPTURE(BM_Step, Treasure, PartyGame::Treasure, 45, 90);

} // namespace
