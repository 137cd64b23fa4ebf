// Reading one frame's shown state for sounds: a recording of busy play in
// each game (bots in seven seats, the local player walking and jumping) is
// fed frame after frame, as the app feeds the state it just drew. Cues are
// gathered but not played; the recording wraps around every few seconds,
// which reads as a clock going back (nothing played, the memory refilled).
//
// The program links the tests' counting operator new and reports the
// allocations made inside the timed loop per frame (expected: 0).
//
// Run: build/bench/PartySound/PartySoundBench --benchmark_repetitions=9 --benchmark_report_aggregates_only

#include "Runtime/PartySimulation/PartySimulation.h"
#include "Runtime/PartySound/PartySound.h"
#include "tests/support/AllocationCount.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>

namespace {

using zindle::PartyGame;
using zindle::PartySimulation;
using zindle::PartyState;

// warmUp steps into the game, then `frames` states one step apart.
std::vector<PartyState> Recording(PartyGame game, int warmUp, int frames) {
    PartySimulation sim;
    sim.Start(game);
    std::vector<PartyState> states;
    for (int i = 0; i < warmUp + frames; ++i) {
        const float t = static_cast<float>(i) * PartySimulation::Tick;
        sim.Input(0, std::sin(t), std::cos(t), i % 40 == 0);
        sim.Step(PartySimulation::Tick);
        if (i >= warmUp) states.push_back(sim.State());
    }
    return states;
}

void BM_Frame(benchmark::State& state, PartyGame game, int warmUp) {
    const std::vector<PartyState> states = Recording(game, warmUp, 150);
    if (states.back().results) {
        state.SkipWithError("the game ends inside the recording");
        return;
    }
    zindle::PartySound sound;
    for (const PartyState& s : states)
        sound.Update(s, 0); // warm: the memory has its storage
    std::size_t frame = 0;
    long cues = 0;
    const long before = zindle::AllocationCount();
    for (auto _ : state) {
        const auto played = sound.Update(states[frame], 0);
        cues += static_cast<long>(played.size());
        benchmark::DoNotOptimize(played.data());
        if (++frame == states.size()) frame = 0;
    }
    state.counters["allocs/frame"] = benchmark::Counter(
        static_cast<double>(zindle::AllocationCount() - before), benchmark::Counter::kAvgIterations);
    state.counters["cues/frame"] =
        benchmark::Counter(static_cast<double>(cues), benchmark::Counter::kAvgIterations);
}

} // namespace

BENCHMARK_CAPTURE(BM_Frame, Plaza, PartyGame::Plaza, 60);
BENCHMARK_CAPTURE(BM_Frame, Race, PartyGame::Obstacle, 60);
BENCHMARK_CAPTURE(BM_Frame, ColourFloor, PartyGame::Color, 90);
BENCHMARK_CAPTURE(BM_Frame, Hunt, PartyGame::Treasure, 20);
