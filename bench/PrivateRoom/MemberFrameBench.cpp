// A member's frame core, as the window and the headless loop run it: a host
// and one member over loopback on one moved clock at 60 frames a second, the
// member walking a circle while the host's bots roam. Timed is the member's
// Frame alone (poll, input sent, the own seat predicted from the latest
// snapshot, the other seats between snapshots) with State() read after it;
// the host's frame runs untimed between. Allocations are counted per frame
// once warm, beside those of the room's input sends, which write a fresh line
// each (as they did before prediction).

#include "Runtime/PartyApp/PartyFrame.h"
#include "Runtime/PartySimulation/PartySimulation.h"
#include "Runtime/PrivateRoom/PrivateRoom.h"
#include "tests/support/AllocationCount.h"
#include "tests/support/Loopback.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <optional>

namespace zindle {
namespace {

constexpr float Delta = 1.0f / 60;

void MemberFrame(benchmark::State& bench) {
    test::ManualClock clock;
    PartySimulation hostSimulation;
    PrivateRoom host(hostSimulation, RoomSettings::OnPort(0));
    if (!host.Host()) {
        bench.SkipWithError("cannot open a room");
        return;
    }
    PartyFrame hostFrame(hostSimulation, host);
    PartySimulation simulation;
    PrivateRoom room(simulation, RoomSettings::OnPort(host.ListeningPort()));
    PartyFrame frame(simulation, room);
    room.Join("127.0.0.1", host.Code());

    double phase = 0;
    auto walk = [&](PartyInput& in) {
        in.x = std::sin(static_cast<float>(phase));
        in.z = std::cos(static_cast<float>(phase));
    };
    auto hostIdle = [](PartyInput&) {};
    auto once = [&] {
        clock.now += Delta;
        phase += 0.7 * Delta;
        hostFrame.Frame(clock.now, Delta, hostIdle);
        const auto start = std::chrono::steady_clock::now();
        const int steps = frame.Frame(clock.now, Delta, walk);
        benchmark::DoNotOptimize(frame.State().players.data());
        return std::pair{steps, std::chrono::steady_clock::now() - start};
    };
    if (!test::Eventually([&] {
            once();
            return room.IsClient() && frame.Predicting();
        })) {
        bench.SkipWithError("the member never predicted its own seat");
        return;
    }
    // Warm: the copy, the shown state and the rooms' buffers are sized.
    for (int f = 0; f < 120; ++f)
        once();

    const long beforeInput = AllocationCount();
    room.Input(0, 1, false);
    const long perInput = AllocationCount() - beforeInput;
    long allocations = 0;
    long steps = 0;
    const std::int64_t correctionsBefore = frame.Corrections();
    for (auto _ : bench) {
        const long before = AllocationCount();
        const auto [ran, took] = once();
        allocations += AllocationCount() - before;
        steps += ran;
        bench.SetIterationTime(std::chrono::duration<double>(took).count());
    }
    const auto frames = static_cast<double>(bench.iterations());
    bench.counters["allocs"] = static_cast<double>(allocations) / frames;
    bench.counters["allocs_beyond_sends"] = static_cast<double>(allocations - steps * perInput) / frames;
    bench.counters["snapshots"] = static_cast<double>(frame.Corrections() - correctionsBefore);
    if (!frame.Predicting()) bench.SkipWithError("the member stopped predicting");
}
BENCHMARK(MemberFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace zindle
