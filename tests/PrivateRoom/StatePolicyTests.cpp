// What a client accepts from another device before anything draws it.

#include "Runtime/PartySimulation/PartySimulation.h"
#include "Runtime/PrivateRoom/RemoteStatePolicy.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

namespace zindle {
namespace {

// Runs the real simulation for 200 fixed ticks, so the fields hold values a game reaches in play
// and not just its starting ones. The state is returned by value and stays usable after the local
// simulation is gone.
PartyState MidGame(PartyGame game) {
    PartySimulation s;
    s.Start(game);
    for (int i = 0; i < 200; ++i)
        s.Step(PartySimulation::Tick);
    return s.State();
}

// The check edits its argument in place, so it gets a copy and the copy is compared with the
// original. A limit set tighter than what real play produces would change a field and fail here,
// even though the state was accepted.
TEST(RemoteStatePolicyTest, LiveStatesOfEveryGamePassUntouched) {
    for (PartyGame game : {PartyGame::Plaza, PartyGame::Obstacle, PartyGame::Color, PartyGame::Treasure}) {
        PartyState live = MidGame(game);
        PartyState checked = live;
        EXPECT_TRUE(SanitizeRemoteState(checked));
        EXPECT_EQ(checked, live) << "game " << static_cast<int>(game);
    }
}

// Wrong sizes, ids, colours and game numbers are refused, and so is anything not finite. Finite
// numbers that are merely too large or too small are pulled to the nearest limit and the state is
// kept. A negative round is the exception: it is refused, not raised to 0.
TEST(RemoteStatePolicyTest, RefusesWhatNoLiveHostSendsAndClampsTheExtreme) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        std::function<void(PartyState&)> change;
        bool accepted;
        // Left empty for refused rows, whose contents are not checked afterwards.
        std::function<bool(const PartyState&)> after = nullptr; // what must hold when accepted
    };
    // Each row breaks a healthy state in one way. Among the accepted ones, z = 1e30 becomes 1000
    // and x = -5000 becomes -1000, a stick of 40 becomes 1, and a team score of 1000 becomes 24,
    // the number of treasure flags.
    const Case cases[] = {
        {"seven players", [](PartyState& s) { s.players.pop_back(); }, false},
        {"nine players", [](PartyState& s) { s.players.push_back(PlayerState(8)); }, false},
        {"no treasure", [](PartyState& s) { s.treasure.clear(); }, false},
        {"25 treasure flags", [](PartyState& s) { s.treasure.push_back(true); }, false},
        {"ids swapped", [](PartyState& s) { std::swap(s.players[1].id, s.players[2].id); }, false},
        {"id 99", [](PartyState& s) { s.players[7].id = 99; }, false},
        {"colour 12", [](PartyState& s) { s.players[3].color = 12; }, false},
        {"game 7", [](PartyState& s) { s.game = 7; }, false},
        {"game -1", [](PartyState& s) { s.game = -1; }, false},
        {"target colour 4", [](PartyState& s) { s.targetColor = 4; }, false},
        {"negative round", [](PartyState& s) { s.round = -3; }, false},
        {"NaN elapsed", [=](PartyState& s) { s.elapsed = nan; }, false},
        {"infinite duration", [=](PartyState& s) { s.duration = inf; }, false},
        {"NaN position", [=](PartyState& s) { s.players[0].x = nan; }, false},
        {"infinite stick", [=](PartyState& s) { s.players[6].az = -inf; }, false},
        {"NaN stun", [=](PartyState& s) { s.players[2].stun = nan; }, false},
        {"far away", [](PartyState& s) { s.players[4].z = 1e30f, s.players[4].x = -5000; }, true,
         [](const PartyState& s) { return s.players[4].z == 1000 && s.players[4].x == -1000; }},
        {"falling fast", [](PartyState& s) { s.players[1].vy = -3e38f, s.players[1].y = -2e9f; }, true,
         [](const PartyState& s) { return s.players[1].vy == -1000 && s.players[1].y == -1000; }},
        {"negative scores", [](PartyState& s) { s.players[5].score = -2147483647 - 1, s.teamScore = -1; },
         true, [](const PartyState& s) { return s.players[5].score == 0 && s.teamScore == 0; }},
        {"team score beyond the treasure", [](PartyState& s) { s.teamScore = 1000; }, true,
         [](const PartyState& s) { return s.teamScore == 24; }},
        {"checkpoint 9", [](PartyState& s) { s.players[0].checkpoint = 9; }, true,
         [](const PartyState& s) { return s.players[0].checkpoint == 2; }},
        {"a long stick", [](PartyState& s) { s.players[3].ax = 40; }, true,
         [](const PartyState& s) { return s.players[3].ax == 1; }},
        {"clocks out of range", [](PartyState& s) { s.elapsed = -1, s.duration = 1e20f, s.phaseTime = -6; },
         true, [](const PartyState& s) { return s.elapsed == 0 && s.duration == 1e7f && s.phaseTime == 0; }},
        {"a large round is fine", [](PartyState& s) { s.round = 2147483647; }, true,
         [](const PartyState& s) { return s.round == 2147483647; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh state for every row, so one row's damage can't leak into the next.
        PartyState s = MidGame(PartyGame::Obstacle);
        c.change(s);
        // A wrong verdict ends the whole test here, because the check below means nothing unless
        // the verdict was right.
        ASSERT_EQ(SanitizeRemoteState(s), c.accepted);
        if (c.after) {
            EXPECT_TRUE(c.after(s));
        }
    }
}

TEST(RemoteStatePolicyTest, OnlySeatsOneToSevenCanBeWelcomed) {
    // 0 and 8 lie directly beside the accepted range of 1 to 7, so they catch a bound that is off
    // by one.
    for (int id : {-1, 0, 8, 99, 2147483647})
        EXPECT_FALSE(IsRemoteSeat(id)) << id;
    for (int id = 1; id <= 7; ++id)
        EXPECT_TRUE(IsRemoteSeat(id)) << id;
}

} // namespace
} // namespace zindle
