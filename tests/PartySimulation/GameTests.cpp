/*
 * Plays whole games through Step until results appear, then checks scores, times and flags at the
 * end. The BotParty fixture turns seat 0 into a bot and, after each step, compares the state with
 * a copy taken before it, so rules about finished runners are checked all along the way. The
 * PartyWithAPerson tests leave seat 0 without a bot or any input and step the simulation
 * themselves.
 */
#include "tests/PartySimulation/Support.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <numeric>

namespace zindle {
namespace {

constexpr float Tick = PartySimulation::Tick;

// A whole party of bots plays one game out. Seat 0 is a bot too.
class BotParty : public testing::Test {
protected:
    // Meant for one call per test, as steps keeps counting across calls. A failed ASSERT in here
    // leaves Play but not the test that called it, which goes on to its own checks.
    void Play(PartyGame game) {
        sim.SetBot(0, true);
        sim.Start(game);
        // 5000 steps are about 166 s, well past the 90 s race clock, so the cap ends only a game
        // that fails to finish.
        while (!sim.State().results && steps < 5000) {
            const PartyState before = sim.State();
            sim.Step(Tick);
            ++steps;
            ASSERT_EQ(BrokenInvariant(sim.State()), "") << "step " << steps;
            for (std::size_t i = 0; i < 8; ++i) {
                // Looks at the flag from before the step: the step in which a runner finishes may
                // still move and score it, later ones may not.
                if (before.players[i].finished) {
                    EXPECT_EQ(sim.State().players[i].x, before.players[i].x);
                    EXPECT_EQ(sim.State().players[i].z, before.players[i].z);
                    EXPECT_EQ(sim.State().players[i].score, before.players[i].score);
                }
            }
            if (game == PartyGame::Obstacle && !sim.State().results) {
                EXPECT_FALSE(std::all_of(sim.State().players.begin(), sim.State().players.end(),
                                         [](const PlayerState& p) { return p.finished; }))
                    << "the last finish ends the race in the same step";
            }
        }
        // Tells a finished game from a loop that ran into the step cap.
        ASSERT_TRUE(sim.State().results);
    }
    int Sum() const {
        return std::accumulate(sim.State().players.begin(), sim.State().players.end(), 0,
                               [](int sum, const PlayerState& p) { return sum + p.score; });
    }
    PartySimulation sim;
    int steps = 0;
};

TEST_F(BotParty, EveryoneFinishesTheObstacleRace) {
    Play(PartyGame::Obstacle);
    EXPECT_LT(sim.State().elapsed, 90.0f) << "all finished before the clock ran out";
    for (const PlayerState& p : sim.State().players) {
        SCOPED_TRACE(p.id);
        EXPECT_TRUE(p.finished);
        EXPECT_EQ(p.checkpoint, 2);
        // Runners are frozen once they finish, so at the end z still shows where they crossed the
        // line.
        EXPECT_GE(p.z, 53.0f);
        EXPECT_GT(p.score, 800) << "a clean run takes a quarter of a minute";
        EXPECT_LE(p.score, 1000);
    }
}

TEST_F(BotParty, ColourBotsSurviveEveryPhase) {
    Play(PartyGame::Color);
    EXPECT_GE(sim.State().elapsed, 60.0f);
    // Together with the line above: the game ends on the first step that reaches 60 s, not one
    // later.
    EXPECT_LT(sim.State().elapsed, 60.0f + Tick);
    for (const PlayerState& p : sim.State().players)
        EXPECT_EQ(p.score, 20) << "seat " << p.id << ": 2 points at each of the 10 boundaries";
}

TEST_F(BotParty, TreasureBotsFindAllTwentyFour) {
    Play(PartyGame::Treasure);
    EXPECT_EQ(sim.State().teamScore, 24);
    // Equal to the team score, so no treasure was credited to two seats or to none.
    EXPECT_EQ(Sum(), 24);
    EXPECT_LT(sim.State().elapsed, 75.0f);
    for (bool found : sim.State().treasure)
        EXPECT_TRUE(found);
}

TEST_F(BotParty, TheFinishedRaceIsFrozen) {
    Play(PartyGame::Obstacle);
    const PartyState frozen = sim.State();
    for (int i = 0; i < 100; ++i)
        sim.Step(Tick);
    // Compares the whole state, so the clock must have stopped too, not just the runners.
    EXPECT_EQ(sim.State(), frozen);
}

TEST(PartyWithAPerson, TheRaceWaitsForTheLastRunnerUntilTheClock) {
    PartySimulation sim;
    sim.Start(PartyGame::Obstacle);
    int steps = 0;
    while (!sim.State().results && steps < 5000) {
        sim.Step(Tick);
        ++steps;
    }
    EXPECT_GE(sim.State().elapsed, 90.0f);
    // 90 s at 30 steps a second is 2700; summing the float ticks can shift the end by a step.
    EXPECT_NEAR(steps, 2700, 1);
    EXPECT_FALSE(sim.State().players[0].finished);
    EXPECT_EQ(sim.State().players[0].score, 0) << "unfinished runners keep 0 points";
    for (int id = 1; id < 8; ++id)
        EXPECT_TRUE(sim.State().players[static_cast<std::size_t>(id)].finished);
}

TEST(PartyWithAPerson, AnotherRoundStartsFromScratch) {
    PartySimulation sim;
    sim.Start(PartyGame::Treasure);
    while (!sim.State().results)
        sim.Step(Tick);
    sim.Start(PartyGame::Treasure);
    // Two Start calls lead to round 3: the round number carries on from game to game, while scores
    // and results are reset.
    EXPECT_EQ(sim.State().round, 3);
    EXPECT_FALSE(sim.State().results);
    EXPECT_EQ(sim.State().teamScore, 0);
    EXPECT_EQ(BrokenInvariant(sim.State()), "");
    sim.Step(Tick);
    EXPECT_GT(sim.State().elapsed, 0.0f) << "the new round runs";
}

} // namespace
} // namespace zindle
