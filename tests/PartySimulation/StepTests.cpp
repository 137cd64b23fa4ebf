/*
 * Checks the rules of the party simulation one at a time: what a new simulation holds, what a
 * start resets, which inputs count, and how a step moves the clock, the players and the target
 * colour. Calls go in through Start, Input, SetBot and Step, and results are read from State(), a
 * live reference that later calls change. Where play alone can't easily reach a situation, the
 * probe writes it straight into that state before the next step. Positions and clocks are compared
 * bit for bit where the arithmetic must agree, and with a tolerance where rounding builds up over
 * many steps. An empty string from BrokenInvariant means that the state holds together.
 */
#include "tests/PartySimulation/Support.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace zindle {
namespace {

constexpr float Tick = PartySimulation::Tick;
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();

using Probe = PartySimulationProbe;

struct StartPlace {
    float x;
    float z;
};
// Indexed by seat: seats 0 to 3 stand in a row at z = -3 and seats 4 to 7 behind them at z = -5,
// two units apart. Whole numbers are exact in a float, so tests may compare against them with
// EXPECT_EQ.
constexpr StartPlace StartPlaces[8] = {{-3, -3}, {-1, -3}, {1, -3}, {3, -3},
                                       {-3, -5}, {-1, -5}, {1, -5}, {3, -5}};

// Adds dt to the clock n times, rounding at each step, so after 30 ticks the clock is only near 1
// s. Tests that need an exact clock pass a power of two such as 1/32.
void Steps(PartySimulation& sim, int n, float dt = Tick) {
    for (int i = 0; i < n; ++i)
        sim.Step(dt);
}

// A person without input stands still while a bot steers itself, so this keeps the bots' steering
// out of a test about something else.
void MakeAllHuman(PartySimulation& sim) {
    for (int id = 0; id < party::Seats; ++id)
        sim.SetBot(id, false);
}

TEST(PartyStateModel, NewSimulationStandsInThePlazaAtRoundOne) {
    PartySimulation sim;
    const PartyState& s = sim.State();
    EXPECT_EQ(s.game, 0);
    EXPECT_EQ(s.round, 1);
    EXPECT_EQ(s.seed, 419);
    EXPECT_EQ(s.duration, 75.0f);
    EXPECT_EQ(s.elapsed, 0.0f);
    EXPECT_EQ(s.targetColor, 0);
    EXPECT_EQ(s.teamScore, 0);
    EXPECT_FALSE(s.results);
    ASSERT_EQ(s.treasure.size(), 24u);
    ASSERT_EQ(s.players.size(), 8u);
    for (int id = 0; id < 8; ++id) {
        const PlayerState& p = s.players[static_cast<std::size_t>(id)];
        SCOPED_TRACE(id);
        EXPECT_EQ(p.id, id);
        EXPECT_EQ(p.color, id);
        EXPECT_EQ(p.bot, id != 0);
        EXPECT_EQ(p.x, StartPlaces[id].x);
        EXPECT_EQ(p.z, StartPlaces[id].z);
        EXPECT_EQ(p.y, 0.0f);
    }
    EXPECT_EQ(BrokenInvariant(s), "");
}

TEST(PartyStateModel, TickIsTheSinglePrecisionThirtieth) {
    // One thirtieth has no exact float; this is the nearest one, and a Tick computed in double
    // would not compare equal to it.
    EXPECT_EQ(PartySimulation::Tick, 0.033333335f);
    EXPECT_EQ(party::Seats, 8);
}

struct DurationCase {
    std::int32_t game;
    float duration;
};

class StartDuration : public testing::TestWithParam<DurationCase> {};

TEST_P(StartDuration, FollowsTheGame) {
    PartySimulation sim;
    sim.Start(static_cast<PartyGame>(GetParam().game));
    EXPECT_EQ(sim.State().game, GetParam().game);
    EXPECT_EQ(sim.State().duration, GetParam().duration);
    // A new simulation is already in round 1, so its first Start makes round 2.
    EXPECT_EQ(sim.State().round, 2);
}

// Numbers outside 0 to 3 are not rejected: the state keeps the number as given and the game lasts
// 75 s, as long as the plaza.
INSTANTIATE_TEST_SUITE_P(EveryValue, StartDuration,
                         testing::Values(DurationCase{0, 75}, DurationCase{1, 90}, DurationCase{2, 60},
                                         DurationCase{3, 75}, DurationCase{4, 75}, DurationCase{-1, 75},
                                         DurationCase{std::numeric_limits<std::int32_t>::max(), 75},
                                         DurationCase{std::numeric_limits<std::int32_t>::min(), 75}));

TEST(PartyStart, ResetsEveryPerGameFieldAndKeepsSeatsAndSeed) {
    PartySimulation sim;
    // This refers to the simulation's own state, so the writes below take effect at once and the
    // checks after Start see the reset values through the same name.
    PartyState& s = Probe::State(sim);
    s.elapsed = 40;
    s.phaseTime = 4;
    s.targetColor = 3;
    s.results = true;
    s.teamScore = 2;
    s.treasure[0] = s.treasure[23] = true;
    for (PlayerState& p : s.players) {
        p.score = 7;
        p.checkpoint = 2;
        p.finished = true;
        p.x = 9;
        p.y = 1;
        p.z = 40;
        p.vy = 3;
        p.stun = 1;
        p.ax = 0.5f;
        p.az = -0.5f;
        p.jump = true;
        p.lastInput = 39;
    }
    // Both seats are switched to the opposite of what a new simulation gives them, so a Start that
    // restored the default seats would fail the comparison below.
    sim.SetBot(0, true);
    sim.SetBot(5, false);

    sim.Start(PartyGame::Treasure);

    EXPECT_EQ(s.round, 2);
    EXPECT_EQ(s.elapsed, 0.0f);
    EXPECT_EQ(s.phaseTime, 4.0f) << "phaseTime waits for the next step";
    EXPECT_EQ(s.targetColor, 0);
    EXPECT_FALSE(s.results);
    EXPECT_EQ(s.teamScore, 0);
    for (bool t : s.treasure)
        EXPECT_FALSE(t);
    for (const PlayerState& p : s.players) {
        SCOPED_TRACE(p.id);
        // Comparing with a newly built player covers the fields together, including the stick, the
        // pending jump and lastInput; just the seat's bot flag and its start place are filled in
        // by hand.
        PlayerState fresh(p.id);
        fresh.bot = p.id != 5;
        fresh.x = StartPlaces[p.id].x;
        fresh.z = StartPlaces[p.id].z;
        EXPECT_EQ(p, fresh);
    }
    EXPECT_EQ(s.seed, 419);
}

TEST(PartyStart, EveryStartRaisesTheRoundEvenForTheSameGame) {
    PartySimulation sim;
    for (int expected = 2; expected < 12; ++expected) {
        sim.Start(PartyGame::Color);
        EXPECT_EQ(sim.State().round, expected);
    }
}

// Adding one to the largest int32 would be signed overflow, which is undefined in C++, so the
// count goes from 2147483647 to 0 and never turns negative.
TEST(PartyStart, RoundWrapsToZeroInsteadOfOverflowing) {
    constexpr std::int32_t Max = std::numeric_limits<std::int32_t>::max();
    EXPECT_EQ(Probe::NextRound(0), 1);
    EXPECT_EQ(Probe::NextRound(Max - 1), Max);
    EXPECT_EQ(Probe::NextRound(Max), 0);

    PartySimulation sim;
    Probe::State(sim).round = Max;
    sim.Start(PartyGame::Color);
    EXPECT_EQ(sim.State().round, 0);
    // 2^31 is a multiple of 4: the colour that follows Max's layouts is round 0's.
    sim.Step(Tick);
    EXPECT_EQ(sim.State().targetColor, 0);
    EXPECT_EQ(BrokenInvariant(sim.State()), "");
}

struct StickCase {
    float x, z;
    float ax, az;
};

class InputStick : public testing::TestWithParam<StickCase> {};

// A stick longer than one is scaled back and keeps its direction: (3, 4) has length 5 and becomes
// (0.6, 0.8). Shorter ones pass unchanged, so 0.3 stays 0.3 and half a stick can mean half speed.
// The square of 1e-40 underflows to zero in single precision, so that case catches a limiter that
// divides by the length regardless.
TEST_P(InputStick, IsLimitedToLengthOne) {
    PartySimulation sim;
    const StickCase c = GetParam();
    sim.Input(0, c.x, c.z, false);
    const PlayerState& p = sim.State().players[0];
    EXPECT_FLOAT_EQ(p.ax, c.ax);
    EXPECT_FLOAT_EQ(p.az, c.az);
}

INSTANTIATE_TEST_SUITE_P(Sticks, InputStick,
                         testing::Values(StickCase{3, 4, 0.6f, 0.8f}, StickCase{0.3f, 0, 0.3f, 0},
                                         StickCase{0, 0, 0, 0}, StickCase{-9999, 0, -1, 0},
                                         StickCase{0, -1, 0, -1}, StickCase{1e-40f, 0, 1e-40f, 0},
                                         StickCase{-0.6f, 0.8f, -0.6f, 0.8f}));

struct BadInput {
    const char* why;
    int id;
    float x, z;
};

class InputIgnored : public testing::TestWithParam<BadInput> {};

TEST_P(InputIgnored, ChangesNothingNotEvenTheJump) {
    PartySimulation sim;
    // Moves the clock off zero first, so that a rejected call which still stamped lastInput with
    // the current time could show up in the comparison.
    sim.Step(Tick);
    const PartyState before = sim.State();
    sim.Input(GetParam().id, GetParam().x, GetParam().z, true);
    EXPECT_EQ(sim.State(), before) << GetParam().why;
}

// The limit is exclusive and holds for either axis and sign: a coordinate of exactly 10000 is
// dropped whole, not clamped, while 9999.99 is accepted and then shortened to 1.
INSTANTIATE_TEST_SUITE_P(Rejected, InputIgnored,
                         testing::Values(BadInput{"seat 8", 8, 1, 0}, BadInput{"seat -1", -1, 1, 0},
                                         BadInput{"huge seat", std::numeric_limits<int>::max(), 1, 0},
                                         BadInput{"lowest seat", std::numeric_limits<int>::min(), 1, 0},
                                         BadInput{"x NaN", 0, NaN, 0}, BadInput{"z NaN", 0, 0, NaN},
                                         BadInput{"x inf", 3, Inf, 0}, BadInput{"z -inf", 3, 0, -Inf},
                                         BadInput{"x exactly 10000", 0, 10000, 0},
                                         BadInput{"z -10000", 0, 0, -10000}, BadInput{"x 1e30", 0, 1e30f, 0}),
                         [](const testing::TestParamInfo<BadInput>& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // index is used instead of the reason, which has spaces and signs.
                             return "Case" + std::to_string(info.index);
                         });

TEST(PartyInput, JustBelowTheLimitIsAccepted) {
    PartySimulation sim;
    sim.Input(0, 9999.99f, 0, false);
    EXPECT_EQ(sim.State().players[0].ax, 1.0f);
}

// Input can set the jump request but not clear it. Several inputs may arrive between two steps,
// and without the latch a later one with the button up would lose the press.
TEST(PartyInput, JumpStaysLatchedUntilAStepConsumesIt) {
    PartySimulation sim;
    sim.Input(0, 0, 0, true);
    sim.Input(0, 0, 0, false);
    sim.Input(0, 0, 0, false);
    EXPECT_TRUE(sim.State().players[0].jump);
    sim.Step(Tick);
    EXPECT_FALSE(sim.State().players[0].jump);
    EXPECT_GT(sim.State().players[0].y, 0.0f);
}

TEST(PartyInput, RecordsTheClockOfTheInput) {
    PartySimulation sim;
    Steps(sim, 7);
    sim.Input(0, 1, 0, false);
    EXPECT_EQ(sim.State().players[0].lastInput, sim.State().elapsed);
}

TEST(PartySetBot, HandsSeatsOverAndIgnoresUnknownSeats) {
    PartySimulation sim;
    sim.SetBot(0, true);
    sim.SetBot(7, false);
    const PartyState before = sim.State();
    // 8 and -1 are the nearest numbers outside the valid seats 0 to 7.
    sim.SetBot(8, false);
    sim.SetBot(-1, false);
    EXPECT_EQ(sim.State(), before);
    EXPECT_TRUE(sim.State().players[0].bot);
    EXPECT_FALSE(sim.State().players[7].bot);
}

TEST(PartyStep, ThirtyTicksWithoutInputMoveTheBotsButNotThePerson) {
    PartySimulation sim;
    Steps(sim, 30);
    const PartyState& s = sim.State();
    EXPECT_NEAR(s.elapsed, 1.0f, 1e-5f);
    EXPECT_EQ(s.players[0].x, StartPlaces[0].x);
    EXPECT_EQ(s.players[0].z, StartPlaces[0].z);
    for (int id = 1; id < 8; ++id) {
        const PlayerState& p = s.players[static_cast<std::size_t>(id)];
        EXPECT_GT(Probe::Distance(p.x, p.z, StartPlaces[id].x, StartPlaces[id].z), 1.0f) << "seat " << id;
    }
}

struct StepLengthCase {
    float dt;
    float advance;
};

class StepLength : public testing::TestWithParam<StepLengthCase> {};

// The step length is limited to 0 to 0.05 s, and the clock and the movement use the same limited
// value: a dt of 1 moves the clock by 0.05 and a full stick by 6 × 0.05 = 0.3 units. NaN and
// negative lengths count as zero and leave everyone in place. The 1e-42 case is subnormal and must
// survive, so a build that flushes such values to zero fails here.
TEST_P(StepLength, IsClampedToAtMostOneTwentieth) {
    PartySimulation sim;
    sim.Start(PartyGame::Treasure);
    sim.Input(0, 1, 0, false);
    const float x = sim.State().players[0].x;
    sim.Step(GetParam().dt);
    EXPECT_EQ(sim.State().elapsed, GetParam().advance);
    EXPECT_FLOAT_EQ(sim.State().players[0].x, x + 6.0f * GetParam().advance);
    if (GetParam().advance == 0.0f) {
        for (const PlayerState& p : sim.State().players) {
            EXPECT_EQ(p.x, StartPlaces[p.id].x);
            EXPECT_EQ(p.z, StartPlaces[p.id].z);
            EXPECT_EQ(p.y, 0.0f);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, StepLength,
                         testing::Values(StepLengthCase{-1, 0}, StepLengthCase{NaN, 0},
                                         StepLengthCase{-NaN, 0}, StepLengthCase{-Inf, 0},
                                         StepLengthCase{0, 0}, StepLengthCase{1, 0.05f},
                                         StepLengthCase{Inf, 0.05f}, StepLengthCase{0.05f, 0.05f},
                                         StepLengthCase{0.02f, 0.02f}, StepLengthCase{1e-42f, 1e-42f}));

// A jump starts at speed 8 and each tick takes off 22/30 before the height is moved. After n ticks
// the height is 8n/30 - 22n(n+1)/1800: about 1.322 at the tenth, 0.2 at the twentieth and below
// zero at the twenty-first, where it is set to exactly 0. Walking on at 6 units a second for 21
// ticks covers 4.2.
TEST(PartyStep, AJumpAtTickPeaksNearOnePointThreeAndLandsOnTheTwentyFirstStep) {
    PartySimulation sim;
    sim.Input(0, 0, 1, true);
    const float z0 = sim.State().players[0].z;
    float peak = 0;
    int landed = 0;
    for (int step = 1; step <= 30 && landed == 0; ++step) {
        // Renews the stick on each tick. The flight lasts 0.7 s, and an input older than half a
        // second would stop the walk before the landing.
        sim.Input(0, 0, 1, false);
        sim.Step(Tick);
        const PlayerState& p = sim.State().players[0];
        peak = std::max(peak, p.y);
        if (p.y == 0.0f) landed = step;
    }
    EXPECT_NEAR(peak, 1.32f, 0.02f);
    EXPECT_EQ(landed, 21);
    EXPECT_NEAR(sim.State().players[0].z - z0, 4.2f, 1e-4f);
}

struct JumpCase {
    const char* why;
    float y;
    float stun;
    bool jumps;
};

class JumpRule : public testing::TestWithParam<JumpCase> {};

TEST_P(JumpRule, NeedsTheFloorAndNoStun) {
    PartySimulation sim;
    sim.Start(PartyGame::Treasure);
    PlayerState& p = Probe::Seat(sim, 0);
    p.y = GetParam().y;
    p.stun = GetParam().stun;
    sim.Input(0, 0, 0, true);
    sim.Step(Tick);
    // A jump leaves 8 - 22/30, about 7.27, after one tick, while a player who did not jump has no
    // upward speed, so 7 tells them apart.
    EXPECT_EQ(p.vy > 7.0f, GetParam().jumps) << GetParam().why;
    EXPECT_FALSE(p.jump) << "the request is consumed either way";
}

// The ground tolerance of 0.01 is inclusive. A stun of exactly one tick still allows the jump,
// which shows that the stun is counted down before the jump is decided.
INSTANTIATE_TEST_SUITE_P(Cases, JumpRule,
                         testing::Values(JumpCase{"on the floor", 0, 0, true},
                                         JumpCase{"at the ground tolerance", 0.01f, 0, true},
                                         JumpCase{"just above it", 0.011f, 0, false},
                                         JumpCase{"in the air", 0.5f, 0, false},
                                         JumpCase{"stunned", 0, 0.5f, false},
                                         JumpCase{"stun runs out in this step", 0, Tick, true}));

TEST(PartyStep, MovesInSinglePrecision) {
    // At this step length one rounding of 22 × dt in single precision gives other
    // bits than doing the sum in double: what every device must agree on.
    constexpr float Odd = 0.00100002508f;
    PartySimulation sim;
    sim.Start(PartyGame::Treasure);
    sim.Input(0, 0.3f, -0.7f, true);
    // A copy, not a reference, because the step overwrites the position. It is taken after Input
    // so that it holds the stick as stored.
    const PlayerState start = sim.State().players[0];
    sim.Step(Odd);
    const PlayerState& p = sim.State().players[0];
    const float vy = 8.0f - 22.0f * Odd;
    // Guards the test itself: if this step length gave the same bits both ways, the exact
    // comparisons below could no longer tell single from double precision.
    ASSERT_NE(vy, static_cast<float>(8.0f - 22.0 * Odd));
    EXPECT_EQ(p.vy, vy);
    EXPECT_EQ(p.y, Odd * vy);
    // The factors stand in the order that the step must use, since regrouping them can change the
    // last bit.
    EXPECT_EQ(p.x, start.x + Odd * 6.0f * start.ax);
    EXPECT_EQ(p.z, start.z + Odd * 6.0f * start.az);
}

TEST(PartyStep, AStunnedPlayerCannotWalk) {
    PartySimulation sim;
    sim.Start(PartyGame::Treasure);
    PlayerState& p = Probe::Seat(sim, 0);
    // The stun goes from 0.08 to about 0.047, then 0.013, then is held at exactly 0 in the third
    // step, and the player already walks in that same step.
    p.stun = 0.08f; // runs out in the third step
    for (int i = 0; i < 2; ++i) {
        sim.Input(0, 1, 0, false);
        sim.Step(Tick);
        EXPECT_EQ(p.x, StartPlaces[0].x);
    }
    sim.Input(0, 1, 0, false);
    sim.Step(Tick);
    EXPECT_EQ(p.stun, 0.0f);
    EXPECT_GT(p.x, StartPlaces[0].x);
}

TEST(PartyStep, HalfAStickWalksAtHalfSpeed) {
    PartySimulation sim;
    sim.Start(PartyGame::Treasure);
    sim.Input(0, 0.5f, 0, false);
    sim.Step(0.05f);
    EXPECT_FLOAT_EQ(sim.State().players[0].x, -3.0f + 0.15f);
}

// The input is stamped at 3/32 s, and sixteen steps later it is exactly 0.5 s old and still
// counts. The next step makes it 17/32 s old and must clear the stick without moving the player,
// so the clock has to advance before the age is checked, and the check has to come before the
// movement.
TEST(PartyStep, APersonWhoseInputIsOlderThanHalfASecondStops) {
    // 1/32 s steps keep the clock exact, so the boundary is exactly 0.5 s.
    constexpr float Exact = 0.03125f;
    PartySimulation sim;
    sim.Start(PartyGame::Treasure);
    Steps(sim, 3, Exact);
    sim.Input(0, 1, 0, false);
    Steps(sim, 16, Exact);
    const PlayerState& p = sim.State().players[0];
    EXPECT_EQ(sim.State().elapsed - p.lastInput, 0.5f);
    EXPECT_EQ(p.ax, 1.0f) << "exactly half a second old still counts";
    const float x = p.x;
    sim.Step(Exact);
    EXPECT_EQ(p.ax, 0.0f);
    EXPECT_EQ(p.az, 0.0f);
    EXPECT_EQ(p.x, x);
}

// From z = -3 the bot must pass z = 5 within two seconds, more than 8 of the 12 units possible at
// full speed, so it can't have stopped after half a second.
TEST(PartyStep, ABotNeverTimesOut) {
    PartySimulation sim;
    sim.Start(PartyGame::Obstacle);
    Steps(sim, 60);
    EXPECT_GT(sim.State().players[3].az, 0.8f) << "still running two seconds without input";
    EXPECT_GT(sim.State().players[3].z, 5.0f);
}

TEST(PartyStep, ThePhaseClockAndTargetColourRunInEveryGame) {
    // round 1 is the new simulation's plaza: phases 0..3 call 1, 0, 3, 2.
    PartySimulation sim;
    const int expected[] = {1, 0, 3, 2, 1};
    for (int phase = 0; phase < 5; ++phase) {
        // Runs to the middle of each six-second phase, where rounding in the summed clock can't
        // tip the reading into a neighbouring phase. The last step may overshoot by up to 0.05,
        // hence the tolerance of 0.06.
        while (sim.State().elapsed < 6.0f * static_cast<float>(phase) + 3.0f)
            sim.Step(0.05f);
        EXPECT_EQ(sim.State().targetColor, expected[phase]) << "phase " << phase;
        EXPECT_NEAR(sim.State().phaseTime, 3.0f, 0.06f);
    }
    EXPECT_FALSE(sim.State().results) << "the plaza never ends";
}

TEST(PartyPlaza, NeverEndsAndKeepsEveryoneOnTheIsland) {
    PartySimulation sim;
    for (int id = 0; id < 8; ++id) {
        PlayerState& p = Probe::Seat(sim, id);
        // The corners lie about 42.4 from the middle, outside the rim at 34, and some seats share
        // a spot: 1, 5 and 7 all start at (30, 30). The first step must already bring such a state
        // within the rules.
        p.x = id % 2 ? 30.0f : -30.0f;
        p.z = id % 3 ? 30.0f : -30.0f;
    }
    sim.SetBot(0, false);
    // 4000 ticks are about 133 s, well past the 75 s duration.
    for (int i = 0; i < 4000; ++i) {
        sim.Input(0, 1, 1, i % 20 == 0);
        sim.Step(Tick);
        ASSERT_EQ(BrokenInvariant(sim.State()), "") << "step " << i;
    }
    EXPECT_FALSE(sim.State().results);
    EXPECT_GT(sim.State().elapsed, 75.0f) << "the plaza's duration is only for show";
    const PlayerState& p = sim.State().players[0];
    EXPECT_NEAR(std::sqrt(p.x * p.x + p.z * p.z), 34.0f, 1e-3f) << "walking out ends on the rim";
}

struct BoundCase {
    const char* why;
    float x, z;
    float ex, ez;
};

class PlazaBounds : public testing::TestWithParam<BoundCase> {};

TEST_P(PlazaBounds, HoldThePlayerOnTheIsland) {
    PartySimulation sim;
    MakeAllHuman(sim);
    PlayerState& p = Probe::Seat(sim, 0);
    p.x = GetParam().x;
    p.z = GetParam().z;
    // A step of zero length moves nobody by walking, so a change of position comes from the bounds
    // alone.
    sim.Step(0);
    EXPECT_NEAR(p.x, GetParam().ex, 1e-4f) << GetParam().why;
    EXPECT_NEAR(p.z, GetParam().ez, 1e-4f) << GetParam().why;
}

// Three limits apply: a square of ±31, a circle of radius 34 around the middle, and a ring of
// radius 3.22 around the fountain at (0, 10). The point (30, -20) is inside the square but about
// 36.06 from the middle, so it is scaled by 34/36.06 to about (28.29, -18.86). At the fountain's
// exact centre there is no direction to push in, so the player goes towards smaller z, to 6.78.
INSTANTIATE_TEST_SUITE_P(Cases, PlazaBounds,
                         testing::Values(BoundCase{"inside", 5, -5, 5, -5},
                                         BoundCase{"past the west edge", -40, 0, -31, 0},
                                         BoundCase{"past the south edge", 0, -33, 0, -31},
                                         BoundCase{"corner: square, then the circle", 40, 40,
                                                   34 / std::sqrt(2.0f), 34 / std::sqrt(2.0f)},
                                         BoundCase{"inside the square, outside the circle", 30, -20,
                                                   30 * 34 / std::sqrt(1300.0f),
                                                   -20 * 34 / std::sqrt(1300.0f)},
                                         BoundCase{"on the fountain's centre", 0, 10, 0, 10 - 3.22f},
                                         BoundCase{"one unit east of the fountain", 1, 10, 3.22f, 10}));

} // namespace
} // namespace zindle
