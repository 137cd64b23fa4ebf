/*
 * Checks what bots choose in the plaza, the obstacle course, the colour game and the treasure
 * hunt. The single-decision tests place a seat through Probe, let it think once and read the stick
 * (ax, az) and the jump flag it leaves behind; nothing has to move for that. The others drive
 * Step, where the choice also becomes motion, score or a finish. References taken from Seat or
 * State stay tied to the running simulation, so tests that need an earlier value copy the player
 * or the whole state before stepping.
 */
#include "tests/PartySimulation/Support.h"

#include <cmath>
#include <gtest/gtest.h>

namespace zindle {
namespace {

// Thirty of these make a second of game time, which is why loops below are written as 30 *
// seconds.
constexpr float Tick = PartySimulation::Tick;
using Probe = PartySimulationProbe;

// Length of the stick vector, whatever its direction: 0 for a bot that stands, 0.82 for one that
// walks.
float StickLength(const PlayerState& p) {
    return std::sqrt(p.ax * p.ax + p.az * p.az);
}

TEST(PlazaBots, CircleTheFountainAtEightyTwoPercent) {
    PartySimulation sim;
    PlayerState& p = Probe::Seat(sim, 1);
    Probe::Think(sim, p);
    // Seat 1 heads for (13 cos 1, 13 sin 1), about (7.02, 10.94), from (-1, -3).
    const float tx = 13.0f * std::cos(1.0f);
    const float tz = 13.0f * std::sin(1.0f);
    EXPECT_NEAR(tx, 7.02f, 0.01f);
    EXPECT_NEAR(tz, 10.94f, 0.01f);
    EXPECT_NEAR(StickLength(p), 0.82f, 1e-6f);
    // The ratio checks direction apart from length: the offsets are about 8.02 and 13.94, so ax /
    // az must be near 0.575.
    EXPECT_NEAR(p.ax / p.az, (tx + 1) / (tz + 3), 1e-5f);
    EXPECT_FALSE(p.jump) << "plaza bots never jump";
}

TEST(PlazaBots, TheOrbitTakesItsCosineAndSineInDoublePrecision) {
    // Single-precision cosf/sinf round differently for about one angle in a hundred;
    // the bots must follow the double-precision value narrowed back, like every device.
    PartySimulation sim;
    // Counts the angles where single precision would have given another stick. If it stayed 0, the
    // exact comparisons below would pass for either precision and prove nothing.
    int telling = 0;
    // 3000 steps of 0.0125 s at 0.16 rad/s sweep nearly 6 rad, from angle 2 to just under 8, so
    // almost the full circle is sampled.
    for (int i = 0; i < 3000; ++i) {
        const float elapsed = 0.0125f * static_cast<float>(i);
        Probe::State(sim).elapsed = elapsed;
        PlayerState& p = Probe::Seat(sim, 2);
        p.x = 1;
        p.z = -2;
        Probe::Think(sim, p);
        const float angle = 0.16f * elapsed + 2.0f;
        const float tx = 13.0f * static_cast<float>(std::cos(static_cast<double>(angle)));
        const float tz = 13.0f * static_cast<float>(std::sin(static_cast<double>(angle)));
        const float d = Probe::Distance(tx, tz, 1, -2);
        // Compared bit for bit, so the order of operations matters: divide by the distance first,
        // then scale by 0.82f. Multiplying first could round differently.
        ASSERT_EQ(p.ax, (tx - 1) / d * 0.82f) << elapsed;
        ASSERT_EQ(p.az, (tz + 2) / d * 0.82f) << elapsed;
        // With a float argument std::cos picks its single-precision overload; this pair is the
        // result the bots must not follow.
        const float ftx = 13.0f * std::cos(angle);
        const float ftz = 13.0f * std::sin(angle);
        const float fd = Probe::Distance(ftx, ftz, 1, -2);
        if ((ftx - 1) / fd * 0.82f != p.ax || (ftz + 2) / fd * 0.82f != p.az) ++telling;
    }
    EXPECT_GT(telling, 0) << "no angle told the two precisions apart";
}

TEST(PlazaBots, KeepToTheRingAsItTurns) {
    PartySimulation sim;
    for (int i = 0; i < 30 * 40; ++i)
        sim.Step(Tick);
    // After 40 s the ring has turned about 6.4 rad; each bot walks near radius 13 at its angle.
    for (int id = 1; id < 8; ++id) {
        const PlayerState& p = sim.State().players[static_cast<std::size_t>(id)];
        const float angle = 0.16f * sim.State().elapsed + static_cast<float>(id);
        const float tx = 13.0f * std::cos(angle);
        const float tz = 13.0f * std::sin(angle);
        // The target itself moves at 13 * 0.16, about 2.1 units a second, so a bot trails its
        // point and is allowed 4 units of slack.
        EXPECT_LT(Probe::Distance(p.x, p.z, tx, tz), 4.0f) << "seat " << id;
        EXPECT_EQ(p.y, 0.0f);
    }
}

// A position along the course and whether a bot standing there asks to jump.
struct CourseJumpCase {
    float z;
    bool jump;
};

class CourseBotJump : public testing::TestWithParam<CourseJumpCase> {};

// Moves seat 5 along z alone and asks for a single decision, so the jump flag depends on where it
// stands and not on how it got there.
TEST_P(CourseBotJump, HopsAtGapsAndBumpers) {
    PartySimulation sim;
    sim.Start(PartyGame::Obstacle);
    PlayerState& p = Probe::Seat(sim, 5);
    p.z = GetParam().z;
    Probe::Think(sim, p);
    EXPECT_EQ(p.jump, GetParam().jump) << "z " << GetParam().z;
}

INSTANTIATE_TEST_SUITE_P(Zones, CourseBotJump,
                         testing::Values(CourseJumpCase{-3, false}, CourseJumpCase{6.01f, true},
                                         CourseJumpCase{7, true}, CourseJumpCase{9.99f, true},
                                         CourseJumpCase{10.2f, false}, CourseJumpCase{10.5f, true},
                                         CourseJumpCase{12.2f, true}, CourseJumpCase{12.5f, false},
                                         CourseJumpCase{16, false}, CourseJumpCase{21.5f, true},
                                         CourseJumpCase{25.5f, true}, CourseJumpCase{30, false},
                                         CourseJumpCase{36.5f, true}, CourseJumpCase{41, true},
                                         CourseJumpCase{47, false}, CourseJumpCase{53, false}));

// Exactly 2 before or past a bumper's line is no alert yet.
INSTANTIATE_TEST_SUITE_P(BumperAlertEdges, CourseBotJump,
                         testing::Values(CourseJumpCase{6, false}, CourseJumpCase{10, false},
                                         CourseJumpCase{21, false}, CourseJumpCase{25, false},
                                         CourseJumpCase{36, false}, CourseJumpCase{40, false}));

TEST(CourseBots, RunInTheirLanesTowardsTheFinish) {
    PartySimulation sim;
    sim.Start(PartyGame::Obstacle);
    // Four lanes for eight seats: id % 4 puts seats 0 and 4 at -3.9, 1 and 5 at -1.3, and so on. A
    // bot already in its lane has no sideways offset, so the whole 0.82 goes into z.
    const float lanes[4] = {-3.9f, -1.3f, 1.3f, 3.9f};
    for (int id = 0; id < 8; ++id) {
        PlayerState& p = Probe::Seat(sim, id);
        p.x = lanes[id % 4];
        p.z = 30;
        Probe::Think(sim, p);
        EXPECT_NEAR(p.ax, 0.0f, 1e-6f) << id;
        EXPECT_FLOAT_EQ(p.az, 0.82f) << id;
    }
}

TEST(CourseBots, KeepChoosingAfterTheFinishButStayPut) {
    PartySimulation sim;
    sim.Start(PartyGame::Obstacle);
    // The seat must stop being a bot first, so that the stick given to Input below is what carries
    // it over the line.
    sim.SetBot(2, false);
    PlayerState& p = Probe::Seat(sim, 2);
    p.x = 0;
    p.z = 52.9f;
    // The finish is at z = 53, so full stick from 52.9 has to cover 0.1 within one tick.
    sim.Input(2, 0, 1, false);
    sim.Step(Tick);
    ASSERT_TRUE(p.finished);

    // The runner leaves the room and a bot takes the finished seat over.
    sim.SetBot(2, true);
    // A copy, because p refers to the live seat and would show the state after the next step as
    // well.
    const PlayerState done = p;
    sim.Step(Tick);
    // Seat 2's lane is x = 1.3; the bot heads there and for z = 55 ...
    const float d = Probe::Distance(1.3f, 55, done.x, done.z);
    // For a runner at (0, 53) the distance would be sqrt(1.69 + 4), about 2.39, giving a stick of
    // roughly (0.45, 0.69).
    EXPECT_FLOAT_EQ(p.ax, (1.3f - done.x) / d * 0.82f);
    EXPECT_FLOAT_EQ(p.az, (55 - done.z) / d * 0.82f);
    // ... but the step ignores the choice.
    EXPECT_EQ(p.x, done.x);
    EXPECT_EQ(p.z, done.z);
    EXPECT_EQ(p.y, done.y);
    EXPECT_EQ(p.score, done.score);
}

class BotPendingJump : public testing::TestWithParam<PartyGame> {};

// Thinking may raise the jump flag but must not lower it: a request latched through Input has to
// survive the bot's own decision within the same step.
TEST_P(BotPendingJump, IsNeverClearedByThinking) {
    // Seat 4 starts at z = -5, outside every zone where a course bot asks for a jump itself.
    PartySimulation sim;
    sim.Start(GetParam());
    sim.Input(4, 0, 0, true);
    sim.Step(Tick);
    EXPECT_GT(sim.State().players[4].vy, 7.0f) << "a bot seat's latched request still jumps";
    // The neighbour is the control: it is a bot in the same game, so seat 4's leap can't come from
    // a choice all bots make.
    EXPECT_EQ(sim.State().players[5].vy, 0.0f) << "its neighbour asked for nothing";
}

INSTANTIATE_TEST_SUITE_P(EveryGame, BotPendingJump,
                         testing::Values(PartyGame::Plaza, PartyGame::Obstacle, PartyGame::Color,
                                         PartyGame::Treasure));

TEST(ColourBots, WaitThenWalkToTheNearestSafeTileAndStop) {
    PartySimulation sim;
    sim.Start(PartyGame::Color);
    const PartyState& s = sim.State();
    // Both references follow the live state, so after Step they show the new phase time and
    // position.
    const PlayerState& p = s.players[3];
    // Seat 3 reacts after 0.7 + 0.36 = 1.06 s of a phase.
    const float wait = 0.7f + 0.12f * 3.0f;
    bool walked = false;
    for (int i = 0; i < 30 * 18; ++i) {
        const float x = p.x;
        const float z = p.z;
        sim.Step(Tick);
        SCOPED_TRACE(s.elapsed);
        if (s.phaseTime < wait) {
            EXPECT_EQ(p.ax, 0.0f);
            EXPECT_EQ(p.az, 0.0f);
            EXPECT_EQ(p.x, x);
            EXPECT_EQ(p.z, z);
        } else if (s.phaseTime > 4.0f) {
            // Arrived well before the floor drops: standing within 0.2 of a target centre.
            EXPECT_TRUE(PartySimulation::IsSafe(p.x, p.z, s.targetColor, s.round));
            float cx = 0;
            float cz = 0;
            // SafeTile writes the tile centre into the player it is given, so it gets a copy and
            // the walking bot is not displaced.
            PlayerState probe = p;
            Probe::SafeTile(sim, probe);
            cx = probe.x;
            cz = probe.z;
            EXPECT_LE(Probe::Distance(p.x, p.z, cx, cz), 0.2f);
            EXPECT_EQ(p.ax, 0.0f);
            EXPECT_EQ(p.stun, 0.0f);
        } else if (s.phaseTime > wait + Tick && s.phaseTime < wait + 0.2f) {
            // One sighting in the whole run is enough, since a bot that already stands on a safe
            // tile has no reason to walk in that phase.
            walked = walked || StickLength(p) > 0.8f;
        }
    }
    EXPECT_TRUE(walked);
    // At 2 points a boundary, 4 points mean at least two floor drops survived.
    EXPECT_GE(p.score, 4);
}

TEST(ColourBots, StandStillWhileReactingEvenWhenTheSeatWasWalking) {
    PartySimulation sim;
    sim.Start(PartyGame::Color);
    for (int id = 0; id < 8; ++id) {
        sim.SetBot(id, false);
        // The stick (0.6, 0.8) has length 1, so the seats carry a full stick when the bots take
        // over.
        sim.Input(id, 0.6f, 0.8f, false);
    }
    sim.Step(Tick);
    ASSERT_GT(sim.State().players[5].z, -5.0f) << "everyone is on the move";

    // Handed to bots mid-walk, early in the phase: every seat is still reacting.
    for (int id = 0; id < 8; ++id)
        sim.SetBot(id, true);
    // Two ticks come to about 0.07 s, far below even seat 0's wait of 0.7 s.
    const PartyState before = sim.State();
    sim.Step(Tick);
    for (const PlayerState& p : sim.State().players) {
        SCOPED_TRACE(p.id);
        const PlayerState& was = before.players[static_cast<std::size_t>(p.id)];
        // A waiting bot has to write zeros. Merely leaving the stick alone would keep the old
        // (0.6, 0.8) and the seat would walk on.
        EXPECT_EQ(p.ax, 0.0f);
        EXPECT_EQ(p.az, 0.0f);
        EXPECT_EQ(p.x, was.x);
        EXPECT_EQ(p.z, was.z);
    }
}

TEST(ColourBots, ReactLaterTheHigherTheSeat) {
    PartySimulation sim;
    sim.Start(PartyGame::Color);
    PartyState& s = Probe::State(sim);
    for (int id = 1; id < 8; ++id) {
        PlayerState& p = Probe::Seat(sim, id);
        p.x = 11; // far from every tile of the target colour
        p.z = 11;
        // Runs from 0.82 s for seat 1 to 1.54 s for seat 7.
        const float wait = 0.7f + 0.12f * static_cast<float>(id);
        s.phaseTime = wait - 0.01f;
        Probe::Think(sim, p);
        EXPECT_EQ(StickLength(p), 0.0f) << id;
        // The wait is over at exactly this time, not just after it, so the bot must compute the
        // same float sum and hold still only while phaseTime is below it.
        s.phaseTime = wait;
        // If the corner happens to be safe for this colour, the bot may rightly stay, so walking
        // is demanded only when it is not.
        if (!PartySimulation::IsSafe(11, 11, s.targetColor, s.round)) {
            Probe::Think(sim, p);
            EXPECT_NEAR(StickLength(p), 0.82f, 1e-6f) << id;
        }
    }
}

TEST(TreasureBots, HeadForTheNearestTreasureLeft) {
    PartySimulation sim;
    sim.Start(PartyGame::Treasure);
    PartyState& s = Probe::State(sim);
    PlayerState& p = Probe::Seat(sim, 6);
    p.x = 0; // equally near treasures 8, 9, 14 and 15: the lowest index wins
    p.z = 0;
    Probe::Think(sim, p);
    EXPECT_LT(p.ax, 0.0f);
    EXPECT_LT(p.az, 0.0f);
    EXPECT_NEAR(p.ax / p.az, 2.0f / 2.5f, 1e-5f) << "treasure 8 at (-2, -2.5)";

    // Marks it as found. Treasure 9 is just as far away, so the x direction flips while z keeps
    // its sign.
    s.treasure[8] = true;
    Probe::Think(sim, p);
    EXPECT_GT(p.ax, 0.0f) << "treasure 9 at (2, -2.5)";
    EXPECT_LT(p.az, 0.0f);

    std::fill(s.treasure.begin(), s.treasure.end(), true);
    Probe::Think(sim, p);
    EXPECT_EQ(StickLength(p), 0.0f) << "nothing left to find";
}

// Both bots share a spot, a target and so a stick, and come into reach in the same tick; the seat
// order then decides who is credited. The other six are parked in a far corner with their bots
// switched off, so they can't take the first treasure.
TEST(TreasureBots, TwoBotsOnOneSpotChaseTheSameTreasureAndTheLowerSeatGetsIt) {
    PartySimulation sim;
    sim.Start(PartyGame::Treasure);
    for (int id = 0; id < 8; ++id) {
        PlayerState& p = Probe::Seat(sim, id);
        p.x = id == 2 || id == 6 ? 5.0f : -11.0f;
        p.z = id == 2 || id == 6 ? 5.0f : 11.0f;
        sim.SetBot(id, id == 2 || id == 6);
    }
    while (sim.State().teamScore == 0)
        sim.Step(Tick);
    EXPECT_EQ(sim.State().players[2].score, 1);
    EXPECT_EQ(sim.State().players[6].score, 0);
    // (6, 2.5) and (6, 7.5) are equally near (5, 5); the lower index wins.
    EXPECT_TRUE(sim.State().treasure[16]);
    EXPECT_FALSE(sim.State().treasure[22]);
}

// An offset from the treasure and whether a bot placed there still walks.
struct ArrivalCase {
    float dx, dz;
    bool moves;
};

class BotArrival : public testing::TestWithParam<ArrivalCase> {};

TEST_P(BotArrival, StandsStillWithinTwoTenths) {
    PartySimulation sim;
    sim.Start(PartyGame::Treasure);
    PlayerState& p = Probe::Seat(sim, 1);
    // Treasure 8 is at (-2, -2.5); quarters and eighths are exact in binary, so
    // those distances are too.
    p.x = -2 + GetParam().dx;
    p.z = -2.5f + GetParam().dz;
    Probe::Think(sim, p);
    EXPECT_EQ(StickLength(p) > 0, GetParam().moves)
        << GetParam().dx << ", " << GetParam().dz << ": distance " << Probe::Distance(-2, -2.5f, p.x, p.z);
}

// Together these pin the limit: 0.1875 stands, 0.25 walks, and a distance of exactly 0.2 still
// counts as arrived.
INSTANTIATE_TEST_SUITE_P(Distances, BotArrival,
                         testing::Values(ArrivalCase{0, 0, false}, ArrivalCase{0.125f, 0, false},
                                         ArrivalCase{0.1875f, 0, false}, ArrivalCase{0.25f, 0, true},
                                         ArrivalCase{-0.5f, 0, true},
                                         // A 3-4-5 triangle whose hypotenuse comes out as
                                         // exactly 0.2f in single precision.
                                         ArrivalCase{-0.12f, 0.16f, false}));

TEST(Bots, StandStillInAGameThatIsNoGame) {
    PartySimulation sim;
    // 9 names none of the four games. Bots must then leave the stick at zero, and two seconds of
    // stepping must not bring up results.
    sim.Start(static_cast<PartyGame>(9));
    for (int i = 0; i < 60; ++i)
        sim.Step(Tick);
    for (const PlayerState& p : sim.State().players) {
        EXPECT_EQ(StickLength(p), 0.0f);
        EXPECT_FALSE(sim.State().results);
    }
}

} // namespace
} // namespace zindle
