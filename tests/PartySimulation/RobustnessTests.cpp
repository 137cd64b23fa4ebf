#include "tests/support/AllocationCount.h"
#include "tests/PartySimulation/Support.h"

#include <bit>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <random>

namespace zindle {
namespace {

constexpr float Tick = PartySimulation::Tick;

// Drives a simulation with a stream of calls drawn from a seeded generator:
// mostly plausible play, with every kind of hostile float and step length mixed
// in. Only the generator's raw output is used (its sequence is fixed by the
// standard, unlike the distributions'), so a stream is the same everywhere.
class CallStream {
public:
    explicit CallStream(std::uint32_t seed) : random(seed) {}

    // Makes one call (or a burst of steps); returns what it did, for failure messages.
    std::string Next(PartySimulation& sim) {
        const int kind = Pick(0, 99);
        if (kind < 55) {
            const float dt = StepLength();
            sim.Step(dt);
            return "Step(" + std::to_string(dt) + ")";
        }
        if (kind < 85) {
            const int id = Seat();
            const float x = Coordinate();
            const float z = Coordinate();
            const bool jump = Pick(0, 3) == 0;
            sim.Input(id, x, z, jump);
            return "Input(" + std::to_string(id) + ", " + std::to_string(x) + ", " + std::to_string(z) + ")";
        }
        if (kind < 92) {
            const int id = Seat();
            sim.SetBot(id, Pick(0, 1) == 1);
            return "SetBot(" + std::to_string(id) + ")";
        }
        if (kind < 96) {
            const std::int32_t game = Pick(0, 9) == 0 ? static_cast<std::int32_t>(random()) : Pick(0, 3);
            sim.Start(static_cast<PartyGame>(game));
            return "Start(" + std::to_string(game) + ")";
        }
        // A long stretch of play, so that games reach their end.
        const int n = Pick(100, 900);
        for (int i = 0; i < n; ++i)
            sim.Step(Tick);
        return std::to_string(n) + " ticks";
    }

private:
    int Pick(int low, int high) {
        return low + static_cast<int>(random() % static_cast<std::uint32_t>(high - low + 1));
    }
    float Uniform(float low, float high) {
        const float unit = static_cast<float>(random() >> 8) * 0x1p-24f;
        return low + (high - low) * unit;
    }

    float Extreme() {
        constexpr float extremes[] = {std::numeric_limits<float>::quiet_NaN(),
                                      -std::numeric_limits<float>::quiet_NaN(),
                                      std::numeric_limits<float>::signaling_NaN(),
                                      std::numeric_limits<float>::infinity(),
                                      -std::numeric_limits<float>::infinity(),
                                      std::numeric_limits<float>::max(),
                                      std::numeric_limits<float>::lowest(),
                                      std::numeric_limits<float>::denorm_min(),
                                      -std::numeric_limits<float>::denorm_min(),
                                      std::numeric_limits<float>::min(),
                                      0.0f,
                                      -0.0f,
                                      9999.999f,
                                      -9999.999f,
                                      10000.0f,
                                      1e30f,
                                      1.0f,
                                      -1.0f};
        return extremes[Pick(0, static_cast<int>(std::size(extremes)) - 1)];
    }
    float AnyBits() { return std::bit_cast<float>(static_cast<std::uint32_t>(random())); }

    float Coordinate() {
        const int kind = Pick(0, 9);
        if (kind < 6) return Uniform(-1.5f, 1.5f);
        if (kind < 7) return Uniform(-20000, 20000);
        if (kind < 9) return Extreme();
        return AnyBits();
    }
    float StepLength() {
        const int kind = Pick(0, 9);
        if (kind < 6) return Tick;
        if (kind < 8) return Uniform(-0.1f, 0.1f);
        if (kind < 9) return Extreme();
        return AnyBits();
    }
    int Seat() {
        const int kind = Pick(0, 19);
        if (kind == 0) return std::numeric_limits<int>::min();
        if (kind == 1) return std::numeric_limits<int>::max();
        return Pick(-2, 9);
    }

    std::mt19937 random;
};

TEST(PartyRobustness, NoSequenceOfCallsBreaksTheState) {
    for (std::uint32_t seed : {1u, 419u, 27419u}) {
        PartySimulation sim;
        CallStream calls(seed);
        for (int i = 0; i < 6000; ++i) {
            const std::int32_t round = sim.State().round;
            const std::string call = calls.Next(sim);
            const std::string broken = BrokenInvariant(sim.State());
            ASSERT_EQ(broken, "") << "seed " << seed << ", call " << i << ": " << call;
            if (call.rfind("Start", 0) == 0) {
                ASSERT_EQ(sim.State().round, round + 1) << call;
            }
        }
    }
}

TEST(PartyDeterminism, TheSameCallsGiveTheSameBits) {
    PartySimulation a;
    PartySimulation b;
    CallStream first(7);
    CallStream second(7);
    for (int i = 0; i < 4000; ++i) {
        first.Next(a);
        second.Next(b);
        ASSERT_EQ(Fingerprint(a.State()), Fingerprint(b.State())) << "call " << i;
    }
    EXPECT_EQ(a.State(), b.State());
    // Pinned as well: hostile step lengths reach arithmetic that plain ticks never do.
    EXPECT_EQ(Fingerprint(a.State()), 0x661e8ed1ccc60ac0ull) << std::hex << "0x" << Fingerprint(a.State());

    // A copy carries on exactly like the original.
    PartySimulation c = a;
    for (int i = 0; i < 600; ++i) {
        a.Step(Tick);
        c.Step(Tick);
    }
    EXPECT_EQ(Fingerprint(a.State()), Fingerprint(c.State()));
}

// One scripted party through every game; the fingerprint is pinned so that any
// change to the rules' arithmetic (an operation done in double, a fused
// multiply-add, a reordered sum) shows up, in every build tree alike.
std::uint64_t ScriptedParty() {
    PartySimulation sim;
    const PartyGame games[] = {PartyGame::Plaza, PartyGame::Obstacle, PartyGame::Color, PartyGame::Treasure};
    for (int round = 0; round < 8; ++round) {
        sim.Start(games[round % 4]);
        sim.SetBot(round % 8, round % 3 == 0);
        for (int i = 0; i < 1200 && !sim.State().results; ++i) {
            const float t = static_cast<float>(i) * Tick;
            sim.Input(0, std::sin(t), std::cos(0.7f * t), i % 37 == 0);
            sim.Step(i % 97 == 0 ? 0.05f : Tick);
        }
    }
    return Fingerprint(sim.State());
}

TEST(PartyDeterminism, PinnedFingerprintOfAScriptedParty) {
    const std::uint64_t fingerprint = ScriptedParty();
    EXPECT_EQ(fingerprint, ScriptedParty());
    EXPECT_EQ(fingerprint, 0x2d9f828c223f8886ull) << std::hex << "0x" << fingerprint;
}

TEST(PartyAllocation, StepNeverAllocates) {
    const long start = AllocationCount();
    auto sim = std::make_unique<PartySimulation>();
    ASSERT_GT(AllocationCount(), start) << "the counter sees allocations";
    for (PartyGame game : {PartyGame::Plaza, PartyGame::Obstacle, PartyGame::Color, PartyGame::Treasure,
                           static_cast<PartyGame>(77)}) {
        sim->Start(game);
        const long before = AllocationCount();
        for (int i = 0; i < 2000 && !sim->State().results; ++i) {
            sim->Input(0, 0.3f, 1, i % 10 == 0);
            sim->Step(Tick);
        }
        EXPECT_EQ(AllocationCount() - before, 0) << "game " << static_cast<int>(game);
    }
    const long before = AllocationCount();
    sim->Start(PartyGame::Treasure);
    sim->SetBot(0, true);
    EXPECT_EQ(AllocationCount() - before, 0) << "Start and SetBot reuse the state";
}

} // namespace
} // namespace zindle
