/*
 * Checks the arena rules of PartySimulation: tile colours, treasure places, course gaps, plaza
 * obstacles, and the rules of the three games. A test either calls one rule through the probe on a
 * player it has placed by hand, or sets up the state and runs Step, so that movement, clock and
 * scoring act together. References from the probe's Seat and State, and from sim.State(), point
 * into the running simulation and show later changes, so a test that compares before and after
 * takes a copy first. The games are put in order by Start, then the bots are switched off, then
 * players or clock are placed. Expected places and limits are mostly written out as numbers, so a
 * changed rule shows up as a failure.
 */
#include "Runtime/PartySimulation/ArenaLayout.h"
#include "tests/PartySimulation/Support.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace zindle {
namespace {

constexpr float Tick = PartySimulation::Tick;
// NaN serves two ends: as an input that the rules must give a defined answer for, and as a start
// value for outputs. It equals nothing, so a coordinate that was not written fails its comparison.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
using Probe = PartySimulationProbe;

// ---- colour floor

TEST(ColourFloor, RoundZeroLayout) {
    // Rows from far (j = 5) to near (j = 0), columns i = 0..5.
    const int layout[6][6] = {{1, 0, 3, 2, 1, 0}, {0, 3, 2, 1, 0, 3}, {3, 2, 1, 0, 3, 2},
                              {2, 1, 0, 3, 2, 1}, {1, 0, 3, 2, 1, 0}, {0, 3, 2, 1, 0, 3}};
    // The table is written as seen from above with the far row first, hence 5 - row: layout[0][0]
    // is tile (0, 5), whose colour is 1.
    for (int row = 0; row < 6; ++row)
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(PartySimulation::TileColor(i, 5 - row, 0), layout[row][i])
                << "tile " << i << "," << 5 - row;
    // A round shifts all colours by one and wraps at 4: tile (2, 5) is 3 in round 0 and therefore
    // 0 in round 1. Going up to round 8 covers the wrap twice.
    for (int round = 1; round < 9; ++round)
        for (int row = 0; row < 6; ++row)
            for (int i = 0; i < 6; ++i)
                EXPECT_EQ(PartySimulation::TileColor(i, 5 - row, round), (layout[row][i] + round) % 4);
}

TEST(ColourFloor, SingleTiles) {
    EXPECT_EQ(PartySimulation::TileColor(0, 0, 1), 1);
    EXPECT_EQ(PartySimulation::TileColor(5, 5, 2), 2);
    // Extreme arguments stay defined and keep the sign of the dividend.
    constexpr int Max = std::numeric_limits<int>::max();
    // With all three arguments at Max the weighted sum is 9 * Max, which does not fit an int, so
    // both the rule and this expectation need a wider type. Max leaves 3 when divided by 4, so the
    // answer is 27 % 4 = 3.
    EXPECT_EQ(PartySimulation::TileColor(Max, Max, Max), static_cast<int>((9ll * Max) % 4));
    // Column -1 counts for -3, and C++ keeps that sign in the remainder. A caller that used the
    // colour as an array index would have to stay on the board.
    EXPECT_EQ(PartySimulation::TileColor(-1, 0, 0), -3);
}

// A called colour with no tile would leave nobody a place to stand. In round 0 the 36 tiles split
// into 10, 9, 8 and 9 for colours 0 to 3. Later rounds only rename the colours, so 8 stays the
// smallest count and four rounds cover every case.
TEST(ColourFloor, EveryColourIsOnTheFloorInEveryRound) {
    for (int round = 0; round < 4; ++round) {
        int count[4] = {};
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < 6; ++j)
                ++count[PartySimulation::TileColor(i, j, round)];
        for (int c = 0; c < 4; ++c)
            EXPECT_GE(count[c], 8) << "round " << round << " colour " << c;
    }
}

// A position and the tile it must be judged by. Positions off the floor belong to the nearest
// border tile: (-30, 30) is judged as tile (0, 5).
struct SafeCase {
    const char* why;
    float x, z;
    int i, j;
};

class IsSafeTile : public testing::TestWithParam<SafeCase> {};

TEST_P(IsSafeTile, LooksAtTheTileUnderThePosition) {
    const SafeCase c = GetParam();
    for (int round = 0; round < 4; ++round) {
        const int colour = PartySimulation::TileColor(c.i, c.j, round);
        // Trying all four targets shows that exactly one colour is safe at a position, which a
        // test of the matching colour alone would miss.
        for (int target = 0; target < 4; ++target)
            EXPECT_EQ(PartySimulation::IsSafe(c.x, c.z, target, round), target == colour)
                << c.why << ", round " << round << ", target " << target;
    }
}

// Tiles are 4 wide and the floor starts at -12, so the column is the whole part of (x + 12) / 4,
// held to 0..5. For x = -8 that is 1, for -8.001 it is 0, and x = 12 gives 6, which is held to 5.
// The huge values must be held to the range before they become an int, as converting them first is
// undefined.
INSTANTIATE_TEST_SUITE_P(Positions, IsSafeTile,
                         testing::Values(SafeCase{"far off the floor", -30, 30, 0, 5},
                                         SafeCase{"east edge", 12, 0, 5, 3},
                                         SafeCase{"west edge", -12, 0, 0, 3},
                                         SafeCase{"just inside the last row", 0, 11.99f, 3, 5},
                                         SafeCase{"a tile's lower border belongs to it", -8, -4, 1, 2},
                                         SafeCase{"just below that border", -8.001f, -4.001f, 0, 1},
                                         SafeCase{"centre of tile (2, 4)", -2, 6, 2, 4},
                                         SafeCase{"huge values", 1e30f, -1e30f, 5, 0},
                                         SafeCase{"NaN is the first tile", NaN, NaN, 0, 0}));

// Round 4 colours the floor as round 0 does, so both (-2, -2) and (2, 2) have colour 0 and are
// equally far from the middle. The tile with the lower indices wins, so an equally near tile found
// later must not replace the first. This keeps the result the same on every run.
TEST(ColourFloor, SafeTilePicksTheFirstOfEquallyNearCentres) {
    PartySimulation sim;
    Probe::State(sim).round = 4;
    Probe::State(sim).targetColor = 0;
    PlayerState p(2);
    p.y = 0.5f;
    p.stun = 1;
    Probe::SafeTile(sim, p);
    EXPECT_EQ(p.x, -2.0f);
    EXPECT_EQ(p.z, -2.0f);
    EXPECT_EQ(p.y, 0.5f) << "only x and z move";
    EXPECT_EQ(p.stun, 1.0f);
}

// Searches the whole board again by brute force and demands that no tile of the colour is nearer
// than the chosen one. In round 0 with target 3, for example, the corner tile (5, 0) has the
// colour, so the player at (9.5, -11) goes to its centre (10, -10).
TEST(ColourFloor, SafeTileLandsOnTheNearestCentreOfTheColour) {
    PartySimulation sim;
    for (int round = 0; round < 4; ++round) {
        for (int target = 0; target < 4; ++target) {
            Probe::State(sim).round = round;
            Probe::State(sim).targetColor = target;
            PlayerState p(0);
            p.x = 9.5f;
            p.z = -11;
            Probe::SafeTile(sim, p);
            EXPECT_TRUE(PartySimulation::IsSafe(p.x, p.z, target, round));
            // Tile centres lie at 4 * i - 10, so adding 10 must leave a whole multiple of 4. A
            // place merely somewhere on a safe tile would not pass.
            EXPECT_EQ(std::fmod(p.x + 10, 4.0f), 0.0f);
            EXPECT_EQ(std::fmod(p.z + 10, 4.0f), 0.0f);
            const float chosen = Probe::Distance(p.x, p.z, 9.5f, -11);
            for (int i = 0; i < 6; ++i)
                for (int j = 0; j < 6; ++j)
                    if (PartySimulation::TileColor(i, j, round) == target) {
                        EXPECT_GE(Probe::Distance(4.0f * i - 10, 4.0f * j - 10, 9.5f, -11), chosen);
                    }
        }
    }
}

// ---- treasure field and the course's gaps

TEST(TreasureField, FourRowsOfSix) {
    // Treasures are numbered along x first and then row by row: number 7 is column 1 of row 1, at
    // (-6, -2.5). The treasure tests below rely on this numbering when they put players on a
    // treasure.
    const float columns[6] = {-10, -6, -2, 2, 6, 10};
    const float rows[4] = {-7.5f, -2.5f, 2.5f, 7.5f};
    for (int t = 0; t < 24; ++t) {
        float x = NaN;
        float z = NaN;
        PartySimulation::TreasurePosition(t, x, z);
        EXPECT_EQ(x, columns[t % 6]) << t;
        EXPECT_EQ(z, rows[t / 6]) << t;
    }
}

struct GapCase {
    float z;
    bool gap;
};

// The bands are open at both ends: 12 and 14 are still floor while 12.001 and 13.999 are not. NaN
// counts as floor, since no comparison with it is true.
class CourseGap : public testing::TestWithParam<GapCase> {};

TEST_P(CourseGap, OnlyStrictlyInsideABand) {
    EXPECT_EQ(PartySimulation::IsGap(GetParam().z), GetParam().gap);
}

INSTANTIATE_TEST_SUITE_P(Bands, CourseGap,
                         testing::Values(GapCase{12, false}, GapCase{12.001f, true}, GapCase{13, true},
                                         GapCase{13.999f, true}, GapCase{14, false}, GapCase{27, false},
                                         GapCase{28, true}, GapCase{29, false}, GapCase{42.5f, true},
                                         GapCase{43.99f, true}, GapCase{44, false}, GapCase{-13, false},
                                         GapCase{20, false}, GapCase{NaN, false}));

// ---- the layout the view draws, against the rules

bool OnDeck(float z) {
    // Both ends of a deck count as deck, the counterpart of the gaps being open. With either
    // side's comparison changed, an edge such as z = 12 would be both deck and gap, or neither,
    // and the comparison below would fail.
    for (std::size_t d = 0; d < layout::DeckStarts.size(); ++d)
        if (z >= layout::DeckStarts[d] && z <= layout::DeckEnds[d]) return true;
    return false;
}

TEST(ArenaLayout, TheRulesHoldRunnersExactlyWhereTheDecksAre) {
    // Between the walls every place is either a drawn deck or a gap to fall through.
    for (float z = layout::BackWall; z <= layout::EndWall; z += 0.25f)
        EXPECT_NE(OnDeck(z), PartySimulation::IsGap(z)) << "z " << z;
    // A respawn over a gap would drop the runner again at once; a bumper or the
    // finish over one could never be reached on foot.
    for (float z : {layout::StartRespawnZ, layout::FirstRespawnZ, layout::SecondRespawnZ, layout::FinishLine,
                    layout::BumperZ(0), layout::BumperZ(1), layout::BumperZ(2)})
        EXPECT_TRUE(OnDeck(z)) << "z " << z;
}

TEST(ArenaLayout, EachDrawnTileIsTheTileTheRulesJudge) {
    // Neighbouring tiles never share a colour, so a square drawn one tile off would show here.
    for (int round = 0; round < 4; ++round)
        for (int i = 0; i < layout::TilesPerSide; ++i)
            for (int j = 0; j < layout::TilesPerSide; ++j) {
                const int colour = layout::TileColor(i, j, round);
                // A tile reaches 2 units from its centre, so 1.99 probes just inside the borders
                // and corners. The middle alone would still pass if the drawn squares were shifted
                // by less than half a tile.
                for (float dx : {-1.99f, 0.0f, 1.99f})
                    for (float dz : {-1.99f, 0.0f, 1.99f})
                        EXPECT_TRUE(PartySimulation::IsSafe(layout::TileCentre(i) + dx,
                                                            layout::TileCentre(j) + dz, colour, round))
                            << "tile " << i << "," << j << " round " << round;
            }
}

// ---- plaza objects

TEST(PlazaObjects, PushCircleMovesOntoTheRimOnly) {
    // Starts exactly on the rim, where the push must change nothing. Otherwise a player resting
    // against an object would be moved again on every step.
    PlayerState p(0);
    p.x = 3.22f;
    p.z = 10;
    Probe::PushCircle(p, 0, 10, 3.22f);
    EXPECT_EQ(p.x, 3.22f) << "touching counts as outside";
    EXPECT_EQ(p.z, 10.0f);

    p.x = 1;
    Probe::PushCircle(p, 0, 10, 3.22f);
    EXPECT_EQ(p.x, 3.22f);
    EXPECT_EQ(p.z, 10.0f);

    // The offset from the centre is (-1, -1), so the push keeps that diagonal: both parts become
    // -3.22 / sqrt(2), about -2.28, and the player ends near (-2.28, 7.72).
    p.x = -1;
    p.z = 9;
    p.y = 2;
    Probe::PushCircle(p, 0, 10, 3.22f);
    EXPECT_NEAR(Probe::Distance(p.x, p.z, 0, 10), 3.22f, 1e-5f);
    EXPECT_NEAR(p.x, p.z - 10, 1e-5f) << "along the line from the centre";
    EXPECT_EQ(p.y, 2.0f);

    // So close to the centre the offset gives no usable direction, and dividing by its length
    // could blow up. The rule then takes a fixed direction, and x becomes exactly 0 rather than
    // keeping the 0.001.
    p.x = 0.001f;
    p.z = 10;
    Probe::PushCircle(p, 0, 10, 3.22f);
    EXPECT_EQ(p.x, 0.0f) << "on the centre: straight towards -z";
    EXPECT_EQ(p.z, 10 - 3.22f);
}

struct Solid {
    const char* what;
    float x, z, radius;
};

// The plaza's objects as circles, written out here apart from the rules. An object that
// PlazaObstacles did not know would leave a player standing on its centre and fail. A portal is
// two posts, 2.62 to either side of its middle, with the way through left open between them.
constexpr Solid PlazaSolids[] = {
    {"fountain", 0, 10, 3.22f},
    {"west house 1", -24, -15, 4.35f},
    {"west house 2", -24, 1, 4.35f},
    {"west house 3", -24, 17, 4.35f},
    {"west bench 1", -10, -7, 1.25f},
    {"west bench 2", -10, 1, 1.25f},
    {"west bench 3", -10, 9, 1.25f},
    {"east house 1", 24, -15, 4.35f},
    {"east house 2", 24, 1, 4.35f},
    {"east house 3", 24, 17, 4.35f},
    {"east bench 1", 10, -7, 1.25f},
    {"east bench 2", 10, 1, 1.25f},
    {"east bench 3", 10, 9, 1.25f},
    {"race portal west", -16 - 2.62f, 17, 0.89f},
    {"race portal east", -16 + 2.62f, 17, 0.89f},
    {"colour portal west", -2.62f, 24, 0.89f},
    {"colour portal east", 2.62f, 24, 0.89f},
    {"treasure portal west", 16 - 2.62f, 17, 0.89f},
    {"treasure portal east", 16 + 2.62f, 17, 0.89f},
};

class PlazaSolid : public testing::TestWithParam<Solid> {};

// All obstacles are applied in one call, so this also shows that a neighbouring object does not
// push the player back in. The lower bound allows for rounding, and the upper one catches a push
// that goes well beyond the rim.
TEST_P(PlazaSolid, NobodyEndsInsideIt) {
    const Solid s = GetParam();
    // On the centre, and just inside the rim from four sides.
    const float offsets[5][2] = {{0, 0}, {0.9f, 0}, {-0.9f, 0}, {0, 0.9f}, {0, -0.9f}};
    for (const auto& o : offsets) {
        PlayerState p(0);
        p.x = s.x + o[0] * s.radius;
        p.z = s.z + o[1] * s.radius;
        Probe::PlazaObstacles(p);
        EXPECT_GE(Probe::Distance(p.x, p.z, s.x, s.z), s.radius - 1e-4f) << s.what;
        EXPECT_LT(Probe::Distance(p.x, p.z, s.x, s.z), s.radius + 0.5f) << s.what << ": pushed, not thrown";
    }
}

INSTANTIATE_TEST_SUITE_P(Objects, PlazaSolid, testing::ValuesIn(PlazaSolids));

// The nearest object is the fountain, whose centre is 10 away. The comparison is exact, so even a
// tiny drift on free ground would fail.
TEST(PlazaObjects, AWalkerLeavesFreeGroundUntouched) {
    PlayerState p(0);
    p.x = 0;
    p.z = 0;
    Probe::PlazaObstacles(p);
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(p.z, 0.0f);
}

// The fixed direction for a player on the centre is towards -z: from z = 1 by the bench's radius
// of 1.25 to -0.25. These values are exact in binary, so no tolerance is needed.
TEST(PlazaObjects, StandingOnABenchCentreGoesStraightBack) {
    PlayerState p(0);
    p.x = 10;
    p.z = 1;
    Probe::PlazaObstacles(p);
    EXPECT_EQ(p.x, 10.0f);
    EXPECT_EQ(p.z, -0.25f);
}

// ---- obstacle course

class Course : public testing::Test {
protected:
    // With the bots off, the seats move only by what a test places or feeds in through Input, so
    // the expected positions can be exact.
    void SetUp() override {
        sim.Start(PartyGame::Obstacle);
        for (int id = 0; id < 8; ++id)
            sim.SetBot(id, false);
    }
    // Where bumper b swings at the current clock.
    float BumperX(int b) const {
        // The angle is built in single precision, the sine taken in double, and the result
        // narrowed again. The order matters: tests that stand a runner at the edge of a bumper's
        // reach need the same rounding as the rule.
        return 4.0f * static_cast<float>(
                          std::sin(static_cast<double>(1.6f * sim.State().elapsed + static_cast<float>(b))));
    }
    // Puts a seated runner in place and returns the simulation's own player, so later steps are
    // visible through the reference. Height, speed and stun stay as Start left them.
    PlayerState& Runner(int id, float x, float z, int checkpoint = 0) {
        PlayerState& p = Probe::Seat(sim, id);
        p.x = x;
        p.z = z;
        p.checkpoint = checkpoint;
        return p;
    }
    PartySimulation sim;
};

struct FallCase {
    int id;
    float z;
    int checkpoint;
    float respawnX, respawnZ;
};

class CourseFall : public testing::TestWithParam<FallCase> {};

TEST_P(CourseFall, RespawnsAtTheCheckpointInTheSeatsLane) {
    PartySimulation sim;
    sim.Start(PartyGame::Obstacle);
    const FallCase c = GetParam();
    PlayerState& p = Probe::Seat(sim, c.id);
    p.x = 0;
    p.z = c.z;
    p.checkpoint = c.checkpoint;
    // Just below the depth of 3 at which a fall ends. Depth alone decides: the case with z = 20
    // stands over a deck and is sent back too.
    p.y = -3.01f;
    p.vy = -9;
    p.stun = 0.3f;
    Probe::Obstacle(sim, p);
    EXPECT_EQ(p.z, c.respawnZ);
    EXPECT_FLOAT_EQ(p.x, c.respawnX);
    EXPECT_EQ(p.y, 0.0f);
    EXPECT_EQ(p.vy, 0.0f);
    EXPECT_EQ(p.stun, 0.3f) << "a fall does not stun";
}

INSTANTIATE_TEST_SUITE_P(Checkpoints, CourseFall,
                         testing::Values(FallCase{0, 13, 0, -2.7f, -3}, FallCase{1, 28, 1, -0.9f, 19},
                                         FallCase{6, 20, 1, 0.9f, 19}, FallCase{7, 43, 2, 2.7f, 35},
                                         FallCase{4, 43, 2, -2.7f, 35}));

TEST_F(Course, FallingIntoAGapThroughASteppedRunner) {
    PlayerState& p = Runner(0, 0, 12.5f);
    int steps = 0;
    // A respawn puts the runner at a negative z, which ends the loop. The limit of 100 steps keeps
    // the test from hanging if the runner does not fall.
    while (p.z > 0 && steps < 100) {
        sim.Input(0, 0, 0, false);
        sim.Step(Tick);
        ++steps;
        // The step that respawns the runner has already put it back on the floor, so the height is
        // checked only while it is still over the gap.
        if (p.z > 0) {
            EXPECT_LT(p.y, 0.0f) << "no floor over the gap";
        }
    }
    EXPECT_EQ(p.z, -3.0f) << "back to the start line";
    EXPECT_LT(steps, 20) << "three units down take about half a second";
}

TEST_F(Course, TheFloorHoldsRightAtAGapsEdge) {
    PlayerState& p = Runner(0, 0, 12);
    sim.Step(Tick);
    EXPECT_EQ(p.y, 0.0f);
    EXPECT_EQ(p.z, 12.0f);
}

// A start close to an edge, the steering along z, and whether there must be floor after one step.
struct FloorCase {
    const char* why;
    float z;
    float az;
    bool floor;
};

class CourseFloor : public testing::TestWithParam<FloorCase> {};

// The floor must be looked up at the new z, after the move. Starting at 11.9 and steering forward,
// the runner ends past 12 and begins to fall in that same step; using the old z would hold it up
// for one step more.
TEST_P(CourseFloor, IsLookedUpWhereTheStepEnds) {
    PartySimulation sim;
    sim.Start(PartyGame::Obstacle);
    sim.SetBot(0, false);
    const FloorCase c = GetParam();
    PlayerState& p = Probe::Seat(sim, 0);
    p.x = 0;
    p.z = c.z;
    sim.Input(0, 0, c.az, false);
    sim.Step(Tick);
    // One step must really carry the runner over the edge. If it moved less than 0.1, old and new
    // position would give the same answer and the case would prove nothing.
    ASSERT_NE(PartySimulation::IsGap(c.z), PartySimulation::IsGap(p.z)) << c.why << ": crosses an edge";
    if (c.floor) {
        EXPECT_EQ(p.y, 0.0f) << c.why;
        EXPECT_EQ(p.vy, 0.0f) << c.why;
    } else {
        EXPECT_LT(p.y, 0.0f) << c.why;
    }
}

INSTANTIATE_TEST_SUITE_P(Edges, CourseFloor,
                         testing::Values(FloorCase{"into the first gap", 11.9f, 1, false},
                                         FloorCase{"out of it onto the next deck", 13.9f, 1, true},
                                         FloorCase{"back into it", 14.1f, -1, false},
                                         FloorCase{"back out onto the first deck", 12.1f, -1, true},
                                         FloorCase{"into the second gap", 26.9f, 1, false},
                                         FloorCase{"out of the last gap", 43.9f, 1, true}));

struct WallCase {
    const char* why;
    float x, z;
    float ex, ez;
    int checkpoint;
};

class CourseWalls : public testing::TestWithParam<WallCase> {};

// Runners are held to x within 5.4 of the middle and z from -6 to 56. Checkpoints need z strictly
// above 18 and 34, and the second does not depend on having passed the first: 34.5 sets 2 straight
// from 0.
TEST_P(CourseWalls, HoldTheRunnerAndSetCheckpoints) {
    PartySimulation sim;
    sim.Start(PartyGame::Obstacle);
    const WallCase c = GetParam();
    PlayerState& p = Probe::Seat(sim, 0);
    p.x = c.x;
    p.z = c.z;
    Probe::Obstacle(sim, p);
    EXPECT_EQ(p.x, c.ex) << c.why;
    EXPECT_EQ(p.z, c.ez) << c.why;
    EXPECT_EQ(p.checkpoint, c.checkpoint) << c.why;
}

INSTANTIATE_TEST_SUITE_P(Cases, CourseWalls,
                         testing::Values(WallCase{"side wall east", 9, 0, 5.4f, 0, 0},
                                         WallCase{"side wall west", -5.5f, 0, -5.4f, 0, 0},
                                         WallCase{"back wall", 0, -7, 0, -6, 0},
                                         WallCase{"exactly 18 is not past it", 0, 18, 0, 18, 0},
                                         WallCase{"past 18", 0, 18.5f, 0, 18.5f, 1},
                                         WallCase{"past 34 at once", 0, 34.5f, 0, 34.5f, 2},
                                         WallCase{"exactly 34 is not past it", 0, 34, 0, 34, 1},
                                         WallCase{"end wall", 0, 70, 0, 56, 2}));

// A checkpoint follows the furthest place reached, not the current one. After reaching 36 a runner
// who walks back to the start still respawns at 35 when it falls.
TEST_F(Course, CheckpointsAreNeverLost) {
    PlayerState& p = Runner(0, 0, 36);
    Probe::Obstacle(sim, p);
    ASSERT_EQ(p.checkpoint, 2);
    p.z = 0;
    Probe::Obstacle(sim, p);
    EXPECT_EQ(p.checkpoint, 2);
    p.z = -10;
    Probe::Obstacle(sim, p);
    EXPECT_EQ(p.z, -6.0f);
    EXPECT_EQ(p.checkpoint, 2);
}

// Here the wall is met through real steps instead of a direct call: ten moves against it must end
// exactly on -6, with no creeping through.
TEST_F(Course, WalkingBackPastTheBackWallTouchesNoCheckpoint) {
    PlayerState& p = Runner(0, 0, -5.9f);
    for (int i = 0; i < 10; ++i) {
        sim.Input(0, 0, -1, false);
        sim.Step(Tick);
    }
    EXPECT_EQ(p.z, -6.0f);
    EXPECT_EQ(p.checkpoint, 0);
}

// Bumper 1 swings across z = 23, so the runner stands 1.4 aside and 0.5 ahead of it, inside its
// reach. A hit sends it to the respawn place of its checkpoint, here z = 19 in seat 2's lane, and
// stuns it for 0.7 s.
TEST_F(Course, ABumperHitSendsTheRunnerBackStunned) {
    Probe::State(sim).elapsed = 3.7f;
    PlayerState& p = Runner(2, BumperX(1) + 1.4f, 23.5f, 1);
    Probe::Obstacle(sim, p);
    EXPECT_EQ(p.z, 19.0f);
    EXPECT_FLOAT_EQ(p.x, 0.9f);
    EXPECT_EQ(p.stun, 0.7f);

    // Back in the zone while stunned: no second hit.
    p.x = BumperX(1);
    p.z = 23;
    Probe::Obstacle(sim, p);
    EXPECT_EQ(p.z, 23.0f);
    EXPECT_EQ(p.stun, 0.7f);
}

TEST(CourseBumpers, SwingByTheDoublePrecisionSine) {
    // Where the single-precision sine rounds the other way, a runner at the very
    // edge of a bumper's reach is hit exactly when the double-precision swing says so.
    int telling = 0;
    // Tries clock values 2.5 ms apart, up to about 100 s, and stops once some 40 places have told
    // the two precisions apart. Clocks where both sines round alike are skipped, as they show
    // nothing.
    for (int i = 0; i < 40000 && telling < 40; ++i) {
        const float elapsed = 0.0025f * static_cast<float>(i);
        const int b = i % 3;
        const float angle = 1.6f * elapsed + static_cast<float>(b);
        const float wide = 4.0f * static_cast<float>(std::sin(static_cast<double>(angle)));
        const float narrow = 4.0f * std::sin(angle);
        if (wide == narrow) continue;
        for (float edge : {wide + 1.5f, wide - 1.5f}) {
            // The two results differ by very little, so only the float at the edge and its direct
            // neighbours can lie inside one reach and outside the other.
            for (float x : {std::nextafter(edge, -10.0f), edge, std::nextafter(edge, 10.0f)}) {
                const bool hit = std::fabs(x - wide) < 1.5f;
                // Leaves out places where both precisions agree, and those beyond the side walls,
                // where the runner would not stay where it is put.
                if (hit == (std::fabs(x - narrow) < 1.5f) || std::fabs(x) > 5.4f) continue;
                PartySimulation sim;
                sim.Start(PartyGame::Obstacle);
                Probe::State(sim).elapsed = elapsed;
                PlayerState& p = Probe::Seat(sim, 1);
                p.x = x;
                p.z = 8.0f + 15.0f * static_cast<float>(b);
                Probe::Obstacle(sim, p);
                EXPECT_EQ(p.stun > 0, hit) << "elapsed " << elapsed << ", bumper " << b << ", x " << x;
                ++telling;
            }
        }
    }
    // Without this the test would pass without having checked anything, should the search find no
    // telling place.
    EXPECT_GT(telling, 0) << "no clock told the two precisions apart";
}

// An offset from the bumper's centre, a height, and whether that is a hit. The cases fix the reach
// at 1.45 to 1.55 along x and 0.85 to 0.95 along z, and a runner at height 1.1 clears it.
struct BumperCase {
    const char* why;
    float dx, dz, y;
    bool hit;
};

class CourseBumper : public testing::TestWithParam<BumperCase> {};

TEST_P(CourseBumper, ReachesOnlyThatFar) {
    for (int b = 0; b < 3; ++b) {
        PartySimulation sim;
        sim.Start(PartyGame::Obstacle);
        // At 3.3 s the bumpers stand near x = -3.4, 0 and 3.4, so every probe stays inside the walls.
        Probe::State(sim).elapsed = 3.3f;
        const float bx =
            4.0f * static_cast<float>(std::sin(static_cast<double>(1.6f * 3.3f + static_cast<float>(b))));
        PlayerState& p = Probe::Seat(sim, 0);
        p.x = bx + GetParam().dx;
        p.z = 8.0f + 15.0f * static_cast<float>(b) + GetParam().dz;
        p.y = GetParam().y;
        Probe::Obstacle(sim, p);
        // The stun is what tells a hit from a miss, since the seat starts without one.
        EXPECT_EQ(p.stun > 0, GetParam().hit) << GetParam().why << ", bumper " << b;
    }
}

INSTANTIATE_TEST_SUITE_P(Zones, CourseBumper,
                         testing::Values(BumperCase{"dead centre", 0, 0, 0, true},
                                         BumperCase{"edge along z", 0, 0.85f, 0, true},
                                         BumperCase{"past the edge along z", 0, 0.95f, 0, false},
                                         BumperCase{"edge along x", -1.45f, 0, 0, true},
                                         BumperCase{"past the edge along x", 1.55f, 0, 0, false},
                                         BumperCase{"jumping, not high enough", 0, 0, 1.09f, true},
                                         BumperCase{"jumping over it", 0, 0, 1.1f, false}));

// The score is 1000 less 8 a second, cut to a whole number after the subtraction, and at least 1.
// At 14.53 s that is 1000 - 116.24 = 883.76, so 883; at 124.9 s it is 0.8, which would be cut to 0
// and is raised to 1.
struct FinishCase {
    float elapsed;
    std::int32_t score;
};

class CourseFinish : public testing::TestWithParam<FinishCase> {};

TEST_P(CourseFinish, ScoresByTheClock) {
    PartySimulation sim;
    sim.Start(PartyGame::Obstacle);
    Probe::State(sim).elapsed = GetParam().elapsed;
    PlayerState& p = Probe::Seat(sim, 3);
    p.x = 0;
    // Exactly on the line counts as finished; the test below shows that 52.99 does not.
    p.z = 53;
    Probe::Obstacle(sim, p);
    EXPECT_TRUE(p.finished);
    EXPECT_EQ(p.score, GetParam().score);
}

INSTANTIATE_TEST_SUITE_P(Clock, CourseFinish,
                         testing::Values(FinishCase{0, 1000}, FinishCase{0.1f, 999}, FinishCase{10, 920},
                                         FinishCase{14.53f, 883}, FinishCase{89.9f, 280},
                                         FinishCase{124.9f, 1}, FinishCase{500, 1}));

TEST_F(Course, JustShortOfTheLineIsNotFinished) {
    PlayerState& p = Runner(0, 0, 52.99f);
    Probe::Obstacle(sim, p);
    EXPECT_FALSE(p.finished);
    EXPECT_EQ(p.score, 0);
}

TEST_F(Course, AFinishedRunnerStaysPutAndKeepsItsScore) {
    PlayerState& p = Runner(0, 0, 52.9f);
    sim.Input(0, 0, 1, false);
    sim.Step(Tick);
    ASSERT_TRUE(p.finished);
    // A copy is needed, because p refers to the live player and would be compared with itself.
    const PlayerState done = p;
    for (int i = 0; i < 30; ++i) {
        // Steers sideways and back and jumps as well, so a finished runner that still obeyed any
        // of these would show in x, z or y. A score worked out again on the later clock would show
        // too.
        sim.Input(0, 1, -1, true);
        sim.Step(Tick);
    }
    EXPECT_EQ(p.x, done.x);
    EXPECT_EQ(p.z, done.z);
    EXPECT_EQ(p.score, done.score);
    EXPECT_EQ(p.y, done.y);
}

// ---- colour game rules, with every seat standing still

class ColourGame : public testing::Test {
protected:
    void SetUp() override {
        sim.Start(PartyGame::Color);
        for (int id = 0; id < 8; ++id)
            sim.SetBot(id, false);
    }
    // Steps until the clock reaches the given time, overshooting by less than one tick. The time
    // must lie before the end of the game, because after that the clock stands still and the loop
    // would not finish.
    void RunUntil(float elapsed) {
        while (sim.State().elapsed < elapsed)
            sim.Step(Tick);
    }
    PartySimulation sim;
};

TEST_F(ColourGame, WrongTilesDropTheirPlayersOnceTheSearchTimeIsOver) {
    const PartyState& s = sim.State();
    RunUntil(4.25f);
    for (const PlayerState& p : s.players)
        EXPECT_EQ(p.stun, 0.0f) << "nobody falls before 4.3 s";
    // Who stands well is noted before the drop, because falling moves a player onto a safe tile;
    // afterwards everyone would look safe.
    bool safe[8];
    for (int id = 0; id < 8; ++id)
        safe[id] = PartySimulation::IsSafe(s.players[id].x, s.players[id].z, s.targetColor, s.round);
    // The starting places must hold both kinds of players, or one half of the checks below would
    // be empty.
    ASSERT_GT(std::count(std::begin(safe), std::end(safe), true), 0);
    ASSERT_GT(std::count(std::begin(safe), std::end(safe), false), 0);

    RunUntil(4.31f);
    for (int id = 0; id < 8; ++id) {
        const PlayerState& p = s.players[static_cast<std::size_t>(id)];
        SCOPED_TRACE(id);
        EXPECT_EQ(p.score, 0) << "a score of 0 stays 0";
        EXPECT_EQ(p.stun > 0, !safe[id]);
        EXPECT_TRUE(PartySimulation::IsSafe(p.x, p.z, s.targetColor, s.round));
    }

    // The boundary at 6 s rewards only who is not stunned: a late fall costs those points too.
    RunUntil(6.0f);
    for (int id = 0; id < 8; ++id)
        EXPECT_EQ(s.players[static_cast<std::size_t>(id)].score, safe[id] ? 2 : 0) << id;

    // Phase 1 calls another colour; everyone stands on the old one and falls.
    RunUntil(10.31f);
    for (int id = 0; id < 8; ++id) {
        const PlayerState& p = s.players[static_cast<std::size_t>(id)];
        // Everyone falls this time and loses a point: those who earned 2 at the boundary keep 1,
        // and those at 0 stay at 0.
        EXPECT_EQ(p.score, safe[id] ? 1 : 0) << id;
        EXPECT_GT(p.stun, 0.0f) << id;
    }
}

TEST_F(ColourGame, ExactlyAtTheSearchTimeTheFloorStillHolds) {
    PartyState& s = Probe::State(sim);
    s.elapsed = 4.3f;
    // A step of 0 works out the phase time from the clock set by hand and applies the rules
    // without moving the clock on.
    sim.Step(0);
    ASSERT_EQ(s.phaseTime, 4.3f);
    bool safe[8];
    for (int id = 0; id < 8; ++id)
        safe[id] = PartySimulation::IsSafe(s.players[id].x, s.players[id].z, s.targetColor, s.round);
    ASSERT_GT(std::count(std::begin(safe), std::end(safe), false), 0);
    for (const PlayerState& p : s.players)
        EXPECT_EQ(p.stun, 0.0f) << p.id;

    // The drop needs a phase time strictly above 4.3. This step is about a thousandth of a second,
    // far more than the spacing of floats at that size, so the clock really passes the limit.
    sim.Step(1.0f / 1024);
    for (int id = 0; id < 8; ++id)
        EXPECT_EQ(s.players[static_cast<std::size_t>(id)].stun > 0, !safe[id]) << id;
}

TEST_F(ColourGame, ABoundaryPaysOnceEvenWhenTheClockStaysOnIt) {
    // 1/32 s steps keep the clock exact, so this step lands right on 6 s.
    Probe::State(sim).elapsed = 6.0f - 0.03125f;
    sim.Step(0.03125f);
    ASSERT_EQ(sim.State().phaseTime, 0.0f);
    // All eight are paid whatever tile they stand on: the clock jumped over the search time, so
    // nobody was dropped or stunned.
    for (const PlayerState& p : sim.State().players)
        EXPECT_EQ(p.score, 2) << p.id;
    // Paying whenever the phase time is 0 would bring the score to 8 after these three steps. The
    // rule must compare the clock before and after the step.
    for (int i = 0; i < 3; ++i)
        sim.Step(0);
    for (const PlayerState& p : sim.State().players)
        EXPECT_EQ(p.score, 2) << p.id << ": a step of 0 crosses no boundary";
}

// Time 0 is a multiple of 6 as well, but leaving it is not a boundary that pays.
TEST_F(ColourGame, NoPointsAtTheFirstStep) {
    sim.Step(Tick);
    for (const PlayerState& p : sim.State().players)
        EXPECT_EQ(p.score, 0);
}

TEST_F(ColourGame, EndsAfterSixtySecondsWithTheLastBoundaryCounted) {
    // Keep seat 0 on the safe tile by putting it there before every check.
    for (int steps = 0; !sim.State().results && steps < 3000; ++steps) {
        PlayerState& p = Probe::Seat(sim, 0);
        // The step may enter a new phase with another colour, so the colour is worked out for the
        // time after it. If next is just over 6, k is 1 and the target is (round + 3) % 4. The
        // player is moved onto that colour before the floor is judged.
        const float next = sim.State().elapsed + Tick;
        const auto k = static_cast<int>(next / 6.0f);
        Probe::State(sim).targetColor = (sim.State().round + 3 * k) % 4;
        Probe::SafeTile(sim, p);
        sim.Step(Tick);
    }
    EXPECT_GE(sim.State().elapsed, 60.0f);
    EXPECT_LT(sim.State().elapsed, 60.0f + Tick);
    // Each boundary pays 2. The one at 60 s falls in the step that ends the game, so points must
    // be given before the game is closed, or this would be 18.
    EXPECT_EQ(sim.State().players[0].score, 20) << "10 boundaries: 6, 12, ..., 60";
    EXPECT_EQ(sim.State().players[0].stun, 0.0f);
}

// ---- treasure hunt rules

// The start places of seats 0..2 lie within reach of treasures 8 and 9, so the
// tests park everyone on the free middle of the field first.
void ParkEveryone(PartySimulation& sim) {
    // The nearest treasures to the middle are at (2, 2.5) and its mirror images, about 3.2 away
    // and well outside the reach of 1.2. Each test then brings only its own players near a
    // treasure.
    for (int id = 0; id < 8; ++id) {
        sim.SetBot(id, false);
        Probe::Seat(sim, id).x = 0;
        Probe::Seat(sim, id).z = 0;
    }
}

class TreasureHunt : public testing::Test {
protected:
    void SetUp() override {
        sim.Start(PartyGame::Treasure);
        ParkEveryone(sim);
    }
    PartySimulation sim;
};

struct PickUpCase {
    float x;
    bool picked;
};

class PickUp : public testing::TestWithParam<PickUpCase> {};

TEST_P(PickUp, NeedsToBeStrictlyCloserThanOnePointTwo) {
    PartySimulation sim;
    sim.Start(PartyGame::Treasure);
    ParkEveryone(sim);
    PlayerState& p = Probe::Seat(sim, 0);
    // Treasure 3 is at (2, -7.5); 3.2f - 2 is exactly 1.2f.
    p.x = GetParam().x;
    p.z = -7.5f;
    // A step of 0 applies the pick-up rule without moving anyone, so the distance is exactly the
    // one set above.
    sim.Step(0);
    EXPECT_EQ(sim.State().treasure[3], GetParam().picked);
    EXPECT_EQ(p.score, GetParam().picked ? 1 : 0);
    EXPECT_EQ(sim.State().teamScore, p.score);
}

// The limit is tried on both sides of the treasure. In single precision 2 - 0.8f also rounds to
// 1.2f, so both borders are exact and neither picks it up.
INSTANTIATE_TEST_SUITE_P(Distances, PickUp,
                         testing::Values(PickUpCase{3.2f, false}, PickUpCase{3.19f, true},
                                         PickUpCase{2, true}, PickUpCase{0.8f, false},
                                         PickUpCase{0.81f, true}));

TEST_F(TreasureHunt, LowerSeatWinsATieAndSeveralAreFoundInOneStep) {
    // Seat 2 is placed before seat 1 on treasure 0, so that the order of placing cannot be what
    // makes seat 1 win. Seat 5 stands on treasure 7.
    for (int id : {2, 1}) {
        PlayerState& p = Probe::Seat(sim, id);
        p.x = -10;
        p.z = -7.5f;
    }
    PlayerState& five = Probe::Seat(sim, 5);
    five.x = -6;
    five.z = -2.5f;
    sim.Step(0);
    EXPECT_EQ(sim.State().players[1].score, 1);
    EXPECT_EQ(sim.State().players[2].score, 0);
    EXPECT_EQ(five.score, 1);
    EXPECT_EQ(sim.State().teamScore, 2);
    EXPECT_TRUE(sim.State().treasure[0]);
    EXPECT_TRUE(sim.State().treasure[7]);
}

TEST_F(TreasureHunt, TheLastTreasureEndsTheGameInTheSameStep) {
    for (int t = 0; t < 23; ++t)
        Probe::State(sim).treasure[static_cast<std::size_t>(t)] = true;
    // The treasure flags and the team score are set together, because the state holds them
    // separately and a real game would have raised both.
    Probe::State(sim).teamScore = 23;
    PlayerState& p = Probe::Seat(sim, 4);
    PartySimulation::TreasurePosition(23, p.x, p.z);
    // Treasure 23 is at (10, 7.5), so the player stands at 8.9: near enough to find it, though not
    // on it.
    p.x -= 1.1f;
    sim.Step(Tick);
    EXPECT_EQ(sim.State().teamScore, 24);
    EXPECT_TRUE(sim.State().results);
    EXPECT_EQ(p.score, 1);
}

// Approaches the end one treasure at a time: number 22 brings the score to 23 and the game goes
// on, then number 23 ends it. An end that came one too early would fail at the first check.
TEST_F(TreasureHunt, TwentyThreeAreNotEnough) {
    for (int t = 0; t < 22; ++t)
        Probe::State(sim).treasure[static_cast<std::size_t>(t)] = true;
    Probe::State(sim).teamScore = 22;
    PlayerState& p = Probe::Seat(sim, 0);
    PartySimulation::TreasurePosition(22, p.x, p.z);
    sim.Step(Tick);
    EXPECT_EQ(sim.State().teamScore, 23);
    EXPECT_FALSE(sim.State().results);
    PartySimulation::TreasurePosition(23, p.x, p.z);
    sim.Step(Tick);
    EXPECT_TRUE(sim.State().results);
}

TEST_F(TreasureHunt, WithoutPlayersItEndsOnTheClock) {
    int steps = 0;
    while (!sim.State().results && steps < 5000) {
        sim.Step(0.05f);
        ++steps;
    }
    // 75 s in steps of 0.05 is 1500 steps. One either way is allowed, since 0.05 is not exact in
    // binary and the error adds up.
    EXPECT_NEAR(steps, 1500, 1);
    EXPECT_EQ(sim.State().teamScore, 0);
}

TEST_F(TreasureHunt, OnceOverNothingMoves) {
    Probe::State(sim).elapsed = 74.99f;
    // Seat 3 becomes a bot again, so there is someone who would walk on if the steps after the end
    // still moved players.
    sim.SetBot(3, true);
    sim.Step(Tick);
    ASSERT_TRUE(sim.State().results);
    const PartyState frozen = sim.State();
    for (int i = 0; i < 20; ++i) {
        sim.Input(0, 1, 1, true);
        sim.Step(Tick);
    }
    // The whole state is compared, so a moved bot, a found treasure or a running clock would all
    // show. Seat 0 is taken from the live state because its stored input has changed, and its
    // position is checked on its own below.
    PartyState expected = frozen;
    // Input is still taken; only the step is frozen.
    expected.players[0] = sim.State().players[0];
    EXPECT_EQ(sim.State(), expected);
    EXPECT_EQ(sim.State().players[0].x, frozen.players[0].x);
    EXPECT_EQ(sim.State().elapsed, frozen.elapsed);
}

} // namespace
} // namespace zindle
