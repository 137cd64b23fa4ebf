// A member's frame core, as the window and the headless loop run it: a host
// and one member over loopback on one moved clock at 60 frames a second, the
// member walking a circle while the host's bots roam. Timed is the member's
// Frame alone (poll, input sent, the own seat predicted from the latest
// snapshot, the other seats between snapshots) with State() read after it;
// the host's frame runs between, neither timed nor counted. Allocations are
// counted per frame once warm, the input sends included.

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

// One member frame: its time and what it allocated (the host's frame
// beside it is not counted).
struct Measured {
    std::chrono::steady_clock::duration took{};
    long allocations = 0;
};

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
        const long allocated = AllocationCount();
        const auto start = std::chrono::steady_clock::now();
        frame.Frame(clock.now, Delta, walk);
        benchmark::DoNotOptimize(frame.State().players.data());
        const auto took = std::chrono::steady_clock::now() - start;
        return Measured{took, AllocationCount() - allocated};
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

    long allocations = 0;
    const std::int64_t correctionsBefore = frame.Corrections();
    for (auto _ : bench) {
        const Measured m = once();
        allocations += m.allocations;
        bench.SetIterationTime(std::chrono::duration<double>(m.took).count());
    }
    const auto frames = static_cast<double>(bench.iterations());
    bench.counters["allocs"] = static_cast<double>(allocations) / frames;
    bench.counters["snapshots"] = static_cast<double>(frame.Corrections() - correctionsBefore);
    if (!frame.Predicting()) bench.SkipWithError("the member stopped predicting");
}
BENCHMARK(MemberFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace zindle
