// The room's hot paths: one full "state" line of a party in mid-game, written
// and read back, and one host poll with seven joined clients, broadcast included.

#include "Runtime/PartySimulation/PartySimulation.h"
#include "Runtime/PrivateRoom/PrivateRoom.h"
#include "tests/support/AllocationCount.h"
#include "tests/support/Loopback.h"
#include "tests/support/WebSockets.h"

#include <array>
#include <benchmark/benchmark.h>
#include <chrono>

namespace zindle {
namespace {

PartyState MidGame() {
    PartySimulation s;
    s.SetBot(2, false);
    s.Start(PartyGame::Obstacle);
    for (int i = 0; i < 600; ++i) {
        s.Input(0, 0.3f, 1, i % 40 == 0);
        s.Input(2, -0.2f, 0.9f, i % 55 == 0);
        s.Step(PartySimulation::Tick);
    }
    return s.State();
}

WireMessage StateMessage() {
    WireMessage m = test::Message("state");
    m.state = MidGame();
    return m;
}

// Allocations per iteration, from the first timed one: the buffers and the
// reader are warm by then, as they are in a room that has read a line or two.
void CountAllocations(benchmark::State& bench, long before) {
    bench.counters["allocs"] = benchmark::Counter(static_cast<double>(AllocationCount() - before),
                                                  benchmark::Counter::kAvgIterations);
}

void WriteStateLine(benchmark::State& bench) {
    WireMessage m = StateMessage();
    std::string line;
    WriteWireLine(line, m);
    const long before = AllocationCount();
    for (auto _ : bench) {
        line.clear();
        WriteWireLine(line, m);
        benchmark::DoNotOptimize(line.data());
    }
    CountAllocations(bench, before);
    bench.counters["bytes"] = static_cast<double>(line.size());
}
BENCHMARK(WriteStateLine);

// One message's line read as a room reads it, through the framing and the
// warm reader.
void ReadLine(benchmark::State& bench, const WireMessage& m) {
    std::string line = test::Line(m);
    test::ManualClock clock;
    WireReader reader;
    Peer peer(net::TcpConnection(), 0);
    auto bytes = std::as_bytes(std::span(line.data(), line.size()));
    std::size_t seen = 0;
    auto take = [&](WireMessage& got) { seen = got.state ? got.state->players.size() : 0; };
    TakeBytes(peer, bytes, reader, clock.now, take);
    const long before = AllocationCount();
    for (auto _ : bench) {
        TakeBytes(peer, bytes, reader, clock.now, take);
        benchmark::DoNotOptimize(seen);
    }
    CountAllocations(bench, before);
    bench.counters["bytes"] = static_cast<double>(line.size());
}

void ReadStateLine(benchmark::State& bench) {
    ReadLine(bench, StateMessage());
}
BENCHMARK(ReadStateLine);

void WriteAndReadStateLine(benchmark::State& bench) {
    WireMessage m = StateMessage();
    test::ManualClock clock;
    WireReader reader;
    Peer peer(net::TcpConnection(), 0);
    std::string line;
    int players = 0;
    auto take = [&](WireMessage& got) { players = static_cast<int>(got.state->players.size()); };
    auto once = [&] {
        line.clear();
        WriteWireLine(line, m);
        TakeBytes(peer, std::as_bytes(std::span(line.data(), line.size())), reader, clock.now, take);
    };
    once();
    const long before = AllocationCount();
    for (auto _ : bench) {
        once();
        benchmark::DoNotOptimize(players);
    }
    CountAllocations(bench, before);
    bench.counters["bytes"] = static_cast<double>(line.size());
}
BENCHMARK(WriteAndReadStateLine);

// One member's "input" line, as the host reads seven of them a poll.
void ReadInputLine(benchmark::State& bench) {
    WireMessage input = test::Message("input");
    input.seq = 1234;
    input.x = 0.25f;
    input.z = -0.75f;
    ReadLine(bench, input);
}
BENCHMARK(ReadInputLine);

// Seven raw clients joined to a real host over loopback, `webSockets` of them
// over the host's WebSocket as phones are, the rest over TCP. Each iteration
// they send one input each (when `inputs`); the timed part is the host's Poll
// alone: the accept check, the web endpoint's own poll, seven reads and, when
// `broadcast`, the snapshot written once and sent to all seven. On loopback a
// send also runs the receiving side's TCP work, so the broadcast costs more
// here than over wifi.
void HostPoll(benchmark::State& bench, bool broadcast, bool inputs, int webSockets) {
    test::ManualClock clock;
    PartySimulation simulation;
    simulation.Start(PartyGame::Plaza);
    RoomSettings settings = RoomSettings::OnPort(0);
    settings.webPort = 0;
    settings.webClient = test::WebClientFolder();
    PrivateRoom host(simulation, settings);
    if (!host.Host() || host.WebPort() == 0) {
        bench.SkipWithError("cannot open a room");
        return;
    }
    const auto poll = [&] { host.Poll(clock.Now()); };
    std::vector<test::RawPeer> devices;
    std::vector<test::RawSocket> phones;
    WireMessage join = test::Message("join");
    join.code = host.Code();
    for (int i = 0; i < 7; ++i) {
        if (i < webSockets) {
            phones.push_back(test::RawSocket::Open(host.WebPort(), poll));
            phones.back().Send(join);
            phones.back().Next(poll);
            continue;
        }
        devices.push_back(test::RawPeer::Connect(host.ListeningPort()));
        devices.back().Send(join);
        test::Eventually([&] {
            poll();
            return devices.back().NextMessage(0.001).has_value();
        });
    }
    if (host.Humans() != 8) {
        bench.SkipWithError("the clients did not all join");
        return;
    }
    simulation.Start(PartyGame::Obstacle);
    for (int i = 0; i < 300; ++i)
        simulation.Step(PartySimulation::Tick);

    WireMessage input = test::Message("input");
    std::string line;
    for (auto _ : bench) {
        ++input.seq;
        input.x = static_cast<float>(input.seq % 7) * 0.1f;
        line.clear();
        WriteWireLine(line, input);
        if (inputs) {
            for (test::RawPeer& c : devices)
                c.connection.Send(std::as_bytes(std::span(line.data(), line.size())));
            for (test::RawSocket& c : phones)
                c.Send(line);
        }
        clock.now += broadcast ? 0.125f : 0.0f;
        std::this_thread::sleep_for(std::chrono::microseconds(20)); // loopback delivery

        auto start = std::chrono::steady_clock::now();
        host.Poll(clock.Now());
        auto end = std::chrono::steady_clock::now();
        bench.SetIterationTime(std::chrono::duration<double>(end - start).count());

        for (test::RawPeer& c : devices)
            c.Drain(0);
        for (test::RawSocket& c : phones) {
            c.Pump();
            c.pending.clear();
        }
    }
    bench.counters["humans"] = host.Humans();
}
BENCHMARK_CAPTURE(HostPoll, inputs_and_broadcast, true, true, 0)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(HostPoll, inputs_only, false, true, 0)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(HostPoll, idle, false, false, 0)->UseManualTime()->Unit(benchmark::kMicrosecond);
// Four of the seven on phones.
BENCHMARK_CAPTURE(HostPoll, inputs_and_broadcast_4_websockets, true, true, 4)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(HostPoll, inputs_only_4_websockets, false, true, 4)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(HostPoll, idle_4_websockets, false, false, 4)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The floor under the broadcast: the same state line sent on seven bare
// loopback connections, nothing of the room around it. Each iteration the
// far ends send an input line first and read everything after, as members do.
// With `queries`, each send also asks the two things the room asks before it.
void SevenSends(benchmark::State& bench, int queries) {
    std::vector<test::LoopbackPair> pairs;
    for (int i = 0; i < 7; ++i) {
        pairs.push_back(test::ConnectedPair());
        pairs.back().local.SetNoDelay();
        pairs.back().local.SetNonBlocking();
    }
    const std::string line = test::Line(StateMessage());
    const std::string input = test::Line(test::Message("input"));
    const auto bytes = std::as_bytes(std::span(line.data(), line.size()));
    std::array<std::byte, 8192> in{};
    std::size_t sink = 0;
    for (auto _ : bench) {
        for (test::LoopbackPair& p : pairs)
            p.remote.Send(input);
        std::this_thread::sleep_for(std::chrono::microseconds(20));
        for (test::LoopbackPair& p : pairs)
            p.local.Receive(in);

        auto start = std::chrono::steady_clock::now();
        for (test::LoopbackPair& p : pairs) {
            if (queries & 1) sink += p.local.Unsent().value_or(0);
            if (queries & 2) sink += p.local.PeerWindow().value_or(0);
            sink += p.local.Send(bytes).value_or(0);
        }
        auto end = std::chrono::steady_clock::now();
        bench.SetIterationTime(std::chrono::duration<double>(end - start).count());

        for (test::LoopbackPair& p : pairs)
            p.remote.Drain(0);
    }
    benchmark::DoNotOptimize(sink);
}
BENCHMARK_CAPTURE(SevenSends, bare, 0)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(SevenSends, queue, 1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(SevenSends, window, 2)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(SevenSends, queue_and_window, 3)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace zindle
