// From a member's jump to the first snapshot that shows it, over loopback.
//
// One host and seven members, each a room of its own with its own simulation
// and frame core on its own thread, running 60 frames a second on the real
// clock the way the headless loop does, over real sockets on 127.0.0.1. Each
// member waits until the snapshots show it standing, waits a moment more (so
// that presses fall anywhere between two steps and two broadcasts), presses
// jump, and measures until a snapshot shows it rising. The press waits for
// the member's next step (up to 1/30 s) and the effect for the host's next
// broadcast (up to 0.1 s apart): that sum, the floor the room's timers allow
// for, is printed beside the median and the 99th percentile.
//
// ZINDLE_LATENCY_JUMPS sets the number of jumps (1000 unless told); with seven
// members at about one jump a second each, the default takes some two and a
// half minutes:
//   build/bench/PrivateRoom/PrivateRoomLatencyBench

#include "Runtime/PartyApp/PartyFrame.h"
#include "Runtime/PartySimulation/PartySimulation.h"
#include "Runtime/PrivateRoom/PrivateRoom.h"
#include "Runtime/PrivateRoom/RoomClock.h"
#include "platform/net/WebHost.h"
#include "tests/support/WebSockets.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace zindle {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int Members = 7;
constexpr double FrameRate = 60;
constexpr double Floor = 1.0 / 30 + 0.1; // one fixed step and one broadcast interval
constexpr float Standing = 0.01f;

int JumpsWanted() {
    const char* text = std::getenv("ZINDLE_LATENCY_JUMPS");
    int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : 1000;
}

// One device's loop: a frame every 1/60 s until `stop`, `onFrame` after each.
template <class OnFrame>
void RunFrames(PartyFrame& frame, RoomClock& clock, const std::atomic<bool>& stop, OnFrame&& onFrame) {
    const auto length =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1 / FrameRate));
    auto last = Clock::now();
    auto next = last;
    while (!stop) {
        auto start = Clock::now();
        float delta = std::chrono::duration<float>(start - last).count();
        last = start;
        bool jump = false;
        frame.Frame(clock.Now(), delta, [&](PartyInput& input) {
            jump = onFrame(input);
            input.jump = input.jump || jump;
        });
        next += length;
        if (next < Clock::now()) next = Clock::now();
        std::this_thread::sleep_until(next);
    }
}

struct Device {
    explicit Device(RoomSettings settings) : room(simulation, std::move(settings)), frame(simulation, room) {}
    PartySimulation simulation;
    RealTimeClock clock;
    PrivateRoom room;
    PartyFrame frame;
};

// `webSockets` of the seven members join over the host's WebSocket, as
// phones do; their jumps are counted apart from the TCP members'.
void JumpToSnapshot(benchmark::State& bench, int webSockets) {
    const int wanted = JumpsWanted();
    std::array<std::vector<double>, 2> latencies; // TCP, WebSocket
    std::mutex results;
    for (auto _ : bench) {
        const auto began = Clock::now();
        RoomSettings hosting = RoomSettings::OnPort(0);
        hosting.webPort = 0;
        hosting.webClient = test::WebClientFolder();
        Device host(hosting);
        host.simulation.Start(PartyGame::Plaza);
        if (!host.room.Host() || host.room.WebPort() == 0) return bench.SkipWithError("cannot open a room");
        const std::uint16_t port = host.room.ListeningPort();
        const std::uint16_t webPort = host.room.WebPort();
        std::atomic<bool> stop = false;
        std::atomic<int> taken = 0;
        std::thread hostThread(
            [&] { RunFrames(host.frame, host.clock, stop, [](PartyInput&) { return false; }); });

        std::vector<std::thread> members;
        std::atomic<int> joined = 0;
        std::atomic<bool> failed = false;
        for (int m = 0; m < Members; ++m) {
            members.emplace_back([&, m] {
                const bool phone = m < webSockets;
                RoomSettings joining = RoomSettings::OnPort(phone ? webPort : port);
                if (phone) joining.dial = net::DialWebSocket;
                Device member(joining);
                member.room.Join("127.0.0.1", host.room.Code());
                std::mt19937 random(static_cast<unsigned>(m) * 7919u + 1u);
                std::uniform_real_distribution<double> pause(0.0, 0.2);
                enum { Joining, Landing, Waiting, Rising } phase = Joining;
                Clock::time_point pressAt, waitUntil;
                const auto joinBy = Clock::now() + std::chrono::seconds(10);
                RunFrames(member.frame, member.clock, stop, [&](PartyInput& input) {
                    const auto now = Clock::now();
                    input.x = 0;
                    input.z = 0;
                    const auto& shown = member.room.RemoteState();
                    if (phase == Joining) {
                        if (member.room.IsClient() && shown) {
                            ++joined;
                            phase = Landing;
                        } else if (now > joinBy) {
                            failed = true;
                        }
                        return false;
                    }
                    if (!member.room.IsClient() || !shown) {
                        failed = true; // dropped from the room
                        return false;
                    }
                    const PlayerState& me = shown->players[static_cast<std::size_t>(member.room.LocalId())];
                    switch (phase) {
                    case Landing:
                        if (me.y <= Standing && me.vy <= 0) {
                            waitUntil = now + std::chrono::duration_cast<Clock::duration>(
                                                  std::chrono::duration<double>(pause(random)));
                            phase = Waiting;
                        }
                        return false;
                    case Waiting:
                        if (now < waitUntil || taken >= wanted) return false;
                        pressAt = now;
                        phase = Rising;
                        return true;
                    default: // Rising: the snapshot that came in this frame's poll
                        if (me.vy > 0 || me.y > Standing) {
                            double seconds = std::chrono::duration<double>(now - pressAt).count();
                            if (taken++ < wanted) {
                                std::lock_guard lock(results);
                                latencies[phone].push_back(seconds);
                            }
                            phase = Landing;
                        }
                        return false;
                    }
                });
            });
        }
        while (!failed && taken < wanted)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        stop = true;
        for (std::thread& t : members)
            t.join();
        hostThread.join();
        if (failed) return bench.SkipWithError("a member did not join or was dropped");
        bench.SetIterationTime(std::chrono::duration<double>(Clock::now() - began).count());
    }

    const char* names[] = {"tcp", "websocket"};
    for (std::size_t k = 0; k < latencies.size(); ++k) {
        std::vector<double>& taken = latencies[k];
        if (taken.empty()) continue;
        std::sort(taken.begin(), taken.end());
        auto at = [&](double q) {
            return taken[std::min(taken.size() - 1, static_cast<std::size_t>(q * taken.size()))];
        };
        const double median = at(0.5), p99 = at(0.99);
        const std::string name = names[k];
        bench.counters[name + "_jumps"] = static_cast<double>(taken.size());
        bench.counters[name + "_median_ms"] = median * 1e3;
        bench.counters[name + "_p99_ms"] = p99 * 1e3;
        std::printf("jump to snapshot over loopback, %s members, %zu jumps: median %.1f ms, 99th percentile "
                    "%.1f ms, min %.1f ms, max %.1f ms; floor of the timers %.1f ms (1/30 s step + 0.1 s "
                    "broadcast)\n",
                    names[k], taken.size(), median * 1e3, p99 * 1e3, taken.front() * 1e3, taken.back() * 1e3,
                    Floor * 1e3);
    }
    bench.counters["floor_ms"] = Floor * 1e3;
}
BENCHMARK_CAPTURE(JumpToSnapshot, tcp, 0)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
// Four phones beside three devices, in one room: the two medians side by side.
BENCHMARK_CAPTURE(JumpToSnapshot, mixed, 4)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zindle
