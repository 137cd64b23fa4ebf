// The state-to-sound rules: pairs of shown states and the cues the second one
// starts, as a table; then what a table cannot show (three frames, late
// snapshots, the footstep patter over time, the real simulation feeding it).

#include "Runtime/PartySimulation/ArenaLayout.h"
#include "Runtime/PartySimulation/PartySimulation.h"
#include "Runtime/PartySound/PartySound.h"
#include "tests/support/AllocationCount.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace zindle {
namespace {

constexpr float Frame = PartySimulation::Tick;
constexpr int Local = 0;
constexpr int Near = 1; // two units beside the local player
constexpr int Far = 6;  // nine units away: half the remote volume for its body sounds
constexpr int Away = 7; // twenty units away: its jumps are not heard
constexpr float Remote = PartySound::RemoteVolume;
constexpr float Loud = PartySound::LocalVolume;

// A game in full swing at round 5, everyone standing still on the floor; the
// local player on a tile of the called colour.
PartyState Base(PartyGame game) {
    // elapsed and phaseTime fit phases of six seconds: 20.5 is three of them and 2.5 more. Round 5
    // rather than 1 leaves room for a test that needs an older round.
    PartyState s;
    s.game = static_cast<int>(game);
    s.round = 5;
    s.elapsed = 20.5f;
    s.phaseTime = 2.5f;
    s.duration = 90;
    for (int i = 0; i < 8; ++i) {
        PlayerState p(i);
        p.bot = i != 0;
        p.x = 2.0f * static_cast<float>(i % 4) - 2;
        p.z = -2;
        s.players.push_back(p);
    }
    // Measured from the local player at (-2, -2), this puts Far 9 units away along z and Away 20
    // units along x.
    s.players[Far].x = -2, s.players[Far].z = 7;
    s.players[Away].x = 18, s.players[Away].z = -2;
    // The colour is worked out from the round, so round has to be set before this line.
    s.targetColor = layout::TileColor(2, 2, s.round); // the tile under (-2, -2)
    return s;
}

struct Cue {
    std::string name;
    float volume;
    bool local;
};

std::string Describe(const std::vector<Cue>& cues) {
    std::ostringstream out;
    for (const Cue& c : cues)
        out << c.name << "@" << c.volume << (c.local ? " local" : "") << "; ";
    return cues.empty() ? "nothing" : out.str();
}

// The order in which cues come out is not part of the rules, so lists are compared in name order.
// Equal names need no second key as long as a frame holds one cue per name.
std::vector<Cue> Sorted(std::span<const SoundCue> cues) {
    std::vector<Cue> out;
    for (const SoundCue& c : cues)
        out.push_back({std::string(c.name), c.volume, c.local});
    std::sort(out.begin(), out.end(), [](const Cue& a, const Cue& b) { return a.name < b.name; });
    return out;
}

// Expects a to be sorted already and sorts its own copy of b. Volumes may differ by 1e-4; names,
// counts and the local flag must agree exactly.
bool Same(const std::vector<Cue>& a, std::vector<Cue> b) {
    std::sort(b.begin(), b.end(), [](const Cue& x, const Cue& y) { return x.name < y.name; });
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || std::abs(a[i].volume - b[i].volume) > 1e-4f || a[i].local != b[i].local)
            return false;
    return true;
}

// Does not check the range: seat must be below players.size(), which matters for the state cut
// down to five seats.
PlayerState& P(PartyState& s, int seat) {
    return s.players[static_cast<std::size_t>(seat)];
}

// One test case: before and after shape the two frames, and expected is the whole answer, so an
// extra cue fails the row just as a missing one does.
struct Row {
    const char* what;
    PartyGame game;
    std::function<void(PartyState&)> before; // the first frame, from the base
    std::function<void(PartyState&)> after;  // the second frame, from the first one a frame later
    std::vector<Cue> expected;
};

// The state one frame after take-off: speed 8 less a frame of gravity at 22. At 30 frames a second
// vy is 8 - 0.733 = 7.267 and y is 7.267 / 30 = 0.242.
void Jumps(PlayerState& p) {
    p.vy = 8 - 22 * Frame;
    p.y = p.vy * Frame;
}
void InTheAir(PlayerState& p) {
    p.y = 0.4f;
    p.vy = -6;
}
void Lands(PlayerState& p) {
    p.y = 0;
    p.vy = 0;
}

// Building the table inside a function on first use makes it ready when INSTANTIATE_TEST_SUITE_P
// asks for its size before the tests run, and later calls return the same rows.
const std::vector<Row>& Rows() {
    auto none = [](PartyState&) {};
    // Each after works on the state that before left behind, so a row names just the fields that
    // change. The countdown rows set phaseTime themselves because the test advances elapsed alone.
    // Their values straddle a moment: with a frame of 0.033 s, 1.28 becomes 1.313 and 3.29 becomes
    // 3.323, which fits a countdown to 4.3 that turns to 3 at 1.3 and to 1 at 3.3, while 1.9 to
    // 1.933 stays within the 3.
    static const std::vector<Row> rows = {
        // ---- Any game ----
        {"nothing changes but the clock", PartyGame::Plaza, none, none, {}},
        {"the local player jumps",
         PartyGame::Plaza,
         none,
         [](PartyState& s) { Jumps(P(s, Local)); },
         {{"Jump", Loud, true}}},
        {"a seat beside the local player jumps",
         PartyGame::Plaza,
         none,
         [](PartyState& s) { Jumps(P(s, Near)); },
         {{"Jump", Remote, false}}},
        {"a seat nine units away jumps: half as loud",
         PartyGame::Plaza,
         none,
         [](PartyState& s) { Jumps(P(s, Far)); },
         {{"Jump", Remote * 0.5f, false}}},
        {"a seat twenty units away jumps: not heard",
         PartyGame::Plaza,
         none,
         [](PartyState& s) { Jumps(P(s, Away)); },
         {}},
        {"two seats jump at once: one jump, the loudest",
         PartyGame::Plaza,
         none,
         [](PartyState& s) { Jumps(P(s, Near)), Jumps(P(s, Local)); },
         {{"Jump", Loud, true}}},
        {"the local player lands",
         PartyGame::Plaza,
         [](PartyState& s) { InTheAir(P(s, Local)); },
         [](PartyState& s) { Lands(P(s, Local)); },
         {{"Land", Loud, true}}},
        {"a seat beside lands",
         PartyGame::Plaza,
         [](PartyState& s) { InTheAir(P(s, Near)); },
         [](PartyState& s) { Lands(P(s, Near)); },
         {{"Land", Remote, false}}},
        {"still falling is no landing",
         PartyGame::Plaza,
         [](PartyState& s) { InTheAir(P(s, Local)); },
         [](PartyState& s) { P(s, Local).y = 0.2f, P(s, Local).vy = -6.7f; },
         {}},
        {"a friend takes a seat",
         PartyGame::Plaza,
         none,
         [](PartyState& s) { P(s, 3).bot = false; },
         {{"FriendJoin", Loud, false}}},
        {"a friend leaves the seat to its bot",
         PartyGame::Treasure,
         [](PartyState& s) { P(s, 3).bot = false; },
         [](PartyState& s) { P(s, 3).bot = true; },
         {{"FriendLeave", Loud, false}}},

        // ---- The race ----
        {"the local player passes a checkpoint",
         PartyGame::Obstacle,
         none,
         [](PartyState& s) { P(s, Local).checkpoint = 1; },
         {{"Checkpoint", Loud, true}}},
        {"another runner passes a checkpoint",
         PartyGame::Obstacle,
         none,
         [](PartyState& s) { P(s, Away).checkpoint = 2; },
         {{"Checkpoint", Remote, false}}},
        {"a bumper hits the local player and puts it back",
         PartyGame::Obstacle,
         [](PartyState& s) { P(s, Local).z = 8, P(s, Local).y = 0.5f, P(s, Local).vy = 2; },
         [](PartyState& s) {
             // The seat loses its height and moves 11 units back in one frame, yet the new stun
             // marks it as a hit: one Bonk, with no Land and no Splash.
             P(s, Local).z = -3, P(s, Local).y = 0, P(s, Local).vy = 0, P(s, Local).stun = 0.7f;
         },
         {{"Bonk", Loud, true}}},
        {"a bumper hits another runner",
         PartyGame::Obstacle,
         [](PartyState& s) { P(s, Near).z = 23; },
         [](PartyState& s) { P(s, Near).z = 19, P(s, Near).stun = 0.7f; },
         {{"Bonk", Remote, false}}},
        {"a runner falls out of a gap and is put back",
         PartyGame::Obstacle,
         [](PartyState& s) { P(s, Near).z = 28, P(s, Near).y = -2.9f, P(s, Near).vy = -9; },
         [](PartyState& s) { P(s, Near).z = 19, P(s, Near).y = 0, P(s, Near).vy = 0; },
         {{"Splash", Remote, false}}},
        {"the local player falls out of a gap",
         PartyGame::Obstacle,
         [](PartyState& s) { P(s, Local).z = 13, P(s, Local).y = -2.9f, P(s, Local).vy = -9; },
         [](PartyState& s) { P(s, Local).z = -3, P(s, Local).y = 0, P(s, Local).vy = 0; },
         {{"Splash", Loud, true}}},
        {"a stun running out is nothing",
         PartyGame::Obstacle,
         [](PartyState& s) { P(s, Local).stun = 0.3f; },
         [](PartyState& s) { P(s, Local).stun = 0.3f - Frame; },
         {}},
        {"the local player finishes",
         PartyGame::Obstacle,
         none,
         [](PartyState& s) { P(s, Local).finished = true, P(s, Local).score = 830, P(s, Local).z = 53; },
         {{"Fanfare", Loud, true}}},
        {"another runner finishes: a chime",
         PartyGame::Obstacle,
         none,
         [](PartyState& s) { P(s, Near).finished = true, P(s, Near).score = 800; },
         {{"Checkpoint", Remote, false}}},
        {"the local player is the last to finish: the fanfare alone",
         PartyGame::Obstacle,
         none,
         [](PartyState& s) { P(s, Local).finished = true, s.results = true; },
         {{"Fanfare", Loud, true}}},
        {"the race runs out of time",
         PartyGame::Obstacle,
         none,
         [](PartyState& s) { s.results = true; },
         {{"Jingle", Loud, true}}},

        // ---- The colour floor ----
        {"the countdown shows 3",
         PartyGame::Color,
         [](PartyState& s) { s.phaseTime = 1.28f; },
         [](PartyState& s) { s.phaseTime = 1.28f + Frame; },
         {{"Tick", Loud, true}}},
        {"the countdown shows 1",
         PartyGame::Color,
         [](PartyState& s) { s.phaseTime = 3.29f; },
         [](PartyState& s) { s.phaseTime = 3.29f + Frame; },
         {{"Tick", Loud, true}}},
        {"the countdown shows 4: no tick yet",
         PartyGame::Color,
         [](PartyState& s) { s.phaseTime = 0.29f; },
         [](PartyState& s) { s.phaseTime = 0.29f + Frame; },
         {}},
        {"a second of the countdown between two ticks",
         PartyGame::Color,
         [](PartyState& s) { s.phaseTime = 1.9f; },
         [](PartyState& s) { s.phaseTime = 1.9f + Frame; },
         {}},
        {"the floor sinks with the local player safe and a seat falling",
         PartyGame::Color,
         [](PartyState& s) { s.phaseTime = 4.29f; },
         [](PartyState& s) {
             // From 4.29 to 4.323, past the moment the floor sinks. The local player still stands
             // on the called tile at (-2, -2) and gets Safe.
             s.phaseTime = 4.29f + Frame;
             P(s, Near).stun = 1.8f, P(s, Near).x = 2, P(s, Near).z = 2;
         },
         {{"Rumble", Loud, true}, {"Safe", Loud, true}, {"Fall", Remote, false}}},
        {"the floor sinks under the local player",
         PartyGame::Color,
         [](PartyState& s) { s.phaseTime = 4.29f; },
         [](PartyState& s) {
             // The same moment as in the row above, but with the local player stunned there must
             // be no Safe next to its Fall.
             s.phaseTime = 4.29f + Frame;
             P(s, Local).stun = 1.8f, P(s, Local).x = 2, P(s, Local).z = 2;
         },
         {{"Rumble", Loud, true}, {"Fall", Loud, true}}},
        {"the local player walks onto a sunken tile",
         PartyGame::Color,
         [](PartyState& s) { s.phaseTime = 5; },
         [](PartyState& s) { s.phaseTime = 5 + Frame, P(s, Local).stun = 1.8f; },
         {{"Fall", Loud, true}}},
        {"a new phase begins: nothing",
         PartyGame::Color,
         [](PartyState& s) { s.phaseTime = 5.99f, s.elapsed = 23.99f; },
         [](PartyState& s) { s.phaseTime = 0.02f, s.elapsed = 24.02f; },
         {}},
        {"the colour game ends",
         PartyGame::Color,
         none,
         [](PartyState& s) { s.results = true; },
         {{"Jingle", Loud, true}}},

        // ---- The hunt ----
        {"the local player finds a star",
         PartyGame::Treasure,
         [](PartyState& s) { s.teamScore = 9; },
         [](PartyState& s) { s.treasure[4] = true, s.teamScore = 10, P(s, Local).score = 1; },
         {{"Sparkle_3", Loud, true}}},
        {"another seat finds the first star",
         PartyGame::Treasure,
         none,
         [](PartyState& s) { s.treasure[0] = true, s.teamScore = 1, P(s, Away).score = 1; },
         {{"Sparkle_0", Remote, false}}},
        {"two stars in one frame: one sparkle",
         PartyGame::Treasure,
         [](PartyState& s) { s.teamScore = 2; },
         [](PartyState& s) {
             // The sparkle follows the new total. The rows fit (teamScore - 1) / 3 rounded down: 1
             // gives 0, 4 gives 1, 10 gives 3 and 24 gives 7. Going from 2 to 4 plays the sparkle
             // of the 4 alone, not one for each star.
             s.treasure[1] = s.treasure[2] = true, s.teamScore = 4;
             // The rise in score tells who found a star; no finder is local here, so the volume is
             // the remote one.
             P(s, Near).score = 1, P(s, Far).score = 1;
         },
         {{"Sparkle_1", Remote, false}}},
        {"the last star opens the chest",
         PartyGame::Treasure,
         [](PartyState& s) {
             std::fill(s.treasure.begin(), s.treasure.end(), true);
             s.treasure[23] = false, s.teamScore = 23;
         },
         [](PartyState& s) {
             // Results with all 24 stars found open the chest; in the next row results come
             // without them and give the Jingle.
             s.treasure[23] = true, s.teamScore = 24, s.results = true;
             P(s, Local).score = 5;
         },
         {{"Sparkle_7", Loud, true}, {"Chest", Loud, true}}},
        {"the hunt runs out of time",
         PartyGame::Treasure,
         none,
         [](PartyState& s) { s.results = true; },
         {{"Jingle", Loud, true}}},
    };
    return rows;
}

class Rules : public testing::TestWithParam<std::size_t> {};

TEST_P(Rules, AChangeStartsItsSounds) {
    const Row& row = Rows()[GetParam()];
    PartyState was = Base(row.game);
    row.before(was);
    // Copied before after runs, so the frames differ in the clock and in what the row changes. The
    // clock moves first, which lets a row set elapsed itself, as the one for a new phase does.
    PartyState now = was;
    now.elapsed += Frame;
    row.after(now);

    // A new PartySound for each row, because it remembers the state it was shown before.
    PartySound sound;
    EXPECT_TRUE(sound.Update(was, Local).empty()) << "the first state only fills the memory";
    const std::vector<Cue> got = Sorted(sound.Update(now, Local));
    EXPECT_TRUE(Same(got, row.expected))
        << row.what << ": got " << Describe(got) << ", want " << Describe(row.expected);
    // Sounds come from the difference between two states, so a state shown twice has none.
    EXPECT_TRUE(sound.Update(now, Local).empty()) << row.what << ": the same state again plays nothing";
}

INSTANTIATE_TEST_SUITE_P(Table, Rules, testing::Range<std::size_t>(0, Rows().size()),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                             // A test name may hold letters, digits and underscores, so everything
                             // else becomes an underscore; the index in front keeps names unique.
                             // Row 1 becomes "1_the_local_player_jumps".
                             std::string name = Rows()[info.param].what;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return std::to_string(info.param) + "_" + name;
                         });

// A remote player's events are quieter than the same events of the local one.
TEST(PartySound, TheLocalPlayersEffectsAreLouderThanAnyoneElses) {
    EXPECT_GT(PartySound::LocalVolume, PartySound::RemoteVolume);
    for (int seat : {Local, Near}) {
        PartySound sound;
        PartyState s = Base(PartyGame::Obstacle);
        sound.Update(s, Local);
        s.elapsed += Frame;
        P(s, seat).checkpoint = 1;
        auto cues = sound.Update(s, Local);
        ASSERT_EQ(cues.size(), 1u);
        // Compared exactly, unlike in Same: a checkpoint's volume is one of the two constants,
        // with no scaling by distance.
        EXPECT_EQ(cues[0].volume, seat == Local ? Loud : Remote);
        EXPECT_EQ(cues[0].local, seat == Local);
    }
}

// One event over three frames is heard in the frame it happens and never again.
TEST(PartySound, OneEventPlaysOnceOverTheFramesThatFollow) {
    PartySound sound;
    PartyState s = Base(PartyGame::Obstacle);
    sound.Update(s, Local);
    s.elapsed += Frame;
    // checkpoint stays at 1 from here on, so the later checks fail if the value and not its change
    // starts the sound.
    P(s, Near).checkpoint = 1;
    EXPECT_EQ(sound.Update(s, Local).size(), 1u);
    s.elapsed += Frame;
    EXPECT_TRUE(sound.Update(s, Local).empty()) << "the next frame";
    s.elapsed += Frame;
    EXPECT_TRUE(sound.Update(s, Local).empty()) << "and the one after";
    EXPECT_TRUE(sound.Update(s, Local).empty()) << "and a frame without a step";
}

// A late snapshot of an older round (or an older moment of this round) is no
// change to play: neither going back nor coming forward again sounds.
TEST(PartySound, ALateSnapshotOfAnOlderRoundPlaysNothing) {
    PartySound sound;
    PartyState newer = Base(PartyGame::Treasure);
    newer.teamScore = 6;
    std::fill(newer.treasure.begin(), newer.treasure.begin() + 6, true);
    sound.Update(newer, Local);

    PartyState older = Base(PartyGame::Obstacle);
    older.round = newer.round - 1;
    // Had these fields changed within one round, they would be heard; here the smaller round
    // number has to keep them quiet.
    P(older, Local).checkpoint = 2;
    P(older, Local).finished = true;
    older.results = true;
    EXPECT_TRUE(sound.Update(older, Local).empty()) << "the older round arrives";
    newer.elapsed += Frame;
    EXPECT_TRUE(sound.Update(newer, Local).empty()) << "the newer round again";

    PartyState earlier = newer;
    // The round is the same here, so the state is late by its clock: elapsed is one second lower.
    earlier.elapsed -= 1;
    std::fill(earlier.treasure.begin(), earlier.treasure.end(), false);
    earlier.teamScore = 0;
    EXPECT_TRUE(sound.Update(earlier, Local).empty()) << "an older moment of the same round";

    // A new round is a new game: its start plays nothing either.
    PartyState next = Base(PartyGame::Color);
    next.round = newer.round + 1;
    EXPECT_TRUE(sound.Update(next, Local).empty());
    next.elapsed += Frame;
    // phaseTime is still 2.5, before the floor sinks, so the new stun alone accounts for the Fall.
    // Below, at(0) throws on an empty list instead of reading past it.
    P(next, Local).stun = 1.8f;
    EXPECT_EQ(Sorted(sound.Update(next, Local)).at(0).name, "Fall") << "and the game after it is heard";
}

// The seat the local player has is the room's to give: a change of it (a
// member taking its seat) is a new view of the party, not a burst of events.
TEST(PartySound, AnotherLocalSeatOrAnotherShapeOfStatePlaysNothing) {
    PartySound sound;
    PartyState s = Base(PartyGame::Obstacle);
    sound.Update(s, Local);
    s.elapsed += Frame;
    P(s, 3).checkpoint = 1;
    P(s, 3).bot = false;
    // Seen from seat 0 this step would give a Checkpoint and a FriendJoin; the change of seat from
    // 0 to 3 silences both.
    EXPECT_TRUE(sound.Update(s, 3).empty());

    PartyState odd = s;
    // Seats 5 to 7 go and the local seat 3 stays valid, so the silence has to come from the
    // changed number of players.
    odd.players.resize(5);
    odd.elapsed += Frame;
    P(odd, 2).checkpoint = 1;
    EXPECT_TRUE(sound.Update(odd, 3).empty()) << "five seats";
    odd.elapsed += Frame;
    P(odd, 1).checkpoint = 1;
    EXPECT_EQ(sound.Update(odd, 3).size(), 1u) << "the same odd shape again is read";

    PartySound seatless;
    PartyState t = Base(PartyGame::Plaza);
    seatless.Update(t, -1);
    t.elapsed += Frame;
    // With local seat 0 this jump 20 units away was not heard. Without a seat there is no distance
    // to measure, so it plays at the full remote volume.
    Jumps(P(t, Away));
    auto cues = Sorted(seatless.Update(t, -1));
    ASSERT_EQ(cues.size(), 1u) << "without a seat every jump is someone else's";
    EXPECT_EQ(cues[0].volume, Remote);
}

// Walking is a patter of the local player's footsteps about every 0.28 s,
// starting half a stride after setting off; nobody else's steps, no steps
// in the air, standing or stunned.
TEST(PartySound, TheLocalPlayerWalkingPattersAboutEveryStride) {
    PartySound sound;
    PartyState s = Base(PartyGame::Plaza);
    sound.Update(s, Local);
    std::vector<float> steps;
    // Moves the clock and the seats n times and notes the clock at each footstep. steps is shared
    // by the phases of the test, so it is cleared where a new count begins; other cues are
    // ignored.
    auto frames = [&](int n, const std::function<void(PartyState&)>& move) {
        for (int f = 0; f < n; ++f) {
            s.elapsed += Frame;
            move(s);
            for (const SoundCue& cue : sound.Update(s, Local)) {
                if (cue.name == sounds::Step) {
                    steps.push_back(s.elapsed);
                    EXPECT_EQ(cue.volume, PartySound::StepVolume);
                    EXPECT_TRUE(cue.local);
                }
            }
        }
    };
    const float start = s.elapsed;
    // Six units a second for two seconds. With half a stride first and 0.28 s for each further
    // one, 1 + 1.86 / 0.28 gives 7 whole steps, and the limits allow one either way.
    frames(60, [](PartyState& s) { P(s, Local).x += 6 * Frame; });
    ASSERT_GE(steps.size(), 6u) << "two seconds of walking";
    ASSERT_LE(steps.size(), 8u) << "two seconds of walking";
    // A step can be noticed no finer than a frame, so it may come up to one frame late; 1e-4
    // covers rounding in the summed clock.
    EXPECT_NEAR(steps[0] - start, PartySound::StepInterval / 2, Frame + 1e-4f) << "the first footfall";
    for (std::size_t i = 1; i < steps.size(); ++i)
        EXPECT_NEAR(steps[i] - steps[i - 1], PartySound::StepInterval, Frame + 1e-4f);

    steps.clear();
    frames(30, [](PartyState&) {});
    frames(30, [](PartyState& s) {
        for (int seat = 1; seat < 8; ++seat)
            P(s, seat).z += 6 * Frame;
    });
    frames(30, [](PartyState& s) {
        P(s, Local).x += 6 * Frame;
        P(s, Local).y = 0.5f;
    });
    // The speed is still that of a walk, so the stun has to be what silences the steps. Back on
    // the floor, the seat may land, but frames ignores that cue.
    frames(30, [](PartyState& s) {
        P(s, Local).y = 0;
        P(s, Local).x += 6 * Frame;
        P(s, Local).stun = 0.5f;
    });
    // Half a unit a second is movement, but too slow to count as walking.
    frames(30, [](PartyState& s) {
        P(s, Local).stun = 0;
        P(s, Local).x += 0.5f * Frame;
    });
    EXPECT_TRUE(steps.empty()) << "standing, others walking, in the air, stunned, creeping";

    // A member's state arrives ten times a second: the same walk, in bigger frames.
    frames(1, [](PartyState& s) { P(s, Local).x += 6 * Frame; });
    steps.clear();
    for (int f = 0; f < 20; ++f) {
        // 0.6 units in 0.1 s is again 6 units a second over two seconds, so the limits are the
        // same as above.
        s.elapsed += 0.1f;
        P(s, Local).x += 0.6f;
        for (const SoundCue& cue : sound.Update(s, Local))
            if (cue.name == sounds::Step) steps.push_back(s.elapsed);
    }
    EXPECT_GE(steps.size(), 6u);
    EXPECT_LE(steps.size(), 8u);
}

TEST(PartySound, ThePlazaHasItsTuneAndEveryGameTheLivelierOne) {
    PartySound sound;
    EXPECT_EQ(sound.Music(), "") << "nothing before the first state";
    sound.Update(Base(PartyGame::Plaza), Local);
    EXPECT_EQ(sound.Music(), sounds::MusicPlaza);
    for (PartyGame game : {PartyGame::Obstacle, PartyGame::Color, PartyGame::Treasure}) {
        PartyState s = Base(game);
        s.results = true;
        sound.Update(s, Local);
        EXPECT_EQ(sound.Music(), sounds::MusicGame);
    }
}

// Every name a cue can carry is one the app loads, and each once.
TEST(PartySound, NamesListEverySoundOnce) {
    const auto names = PartySound::Names();
    // The set drops repeats, so equal sizes mean there are none.
    std::set<std::string_view> unique(names.begin(), names.end());
    EXPECT_EQ(unique.size(), names.size());
    EXPECT_EQ(names.size(), 27u);
    for (const Row& row : Rows())
        for (const Cue& cue : row.expected)
            EXPECT_TRUE(unique.count(cue.name)) << cue.name;
    // Apart from FriendLeave these appear in no row above, so the loop over the table does not
    // cover them.
    for (std::string_view name : {sounds::Step, sounds::Tap, sounds::DialogOpen, sounds::MusicPlaza,
                                  sounds::MusicGame, sounds::FriendLeave})
        EXPECT_TRUE(unique.count(name)) << name;
}

// Everything the real simulation does over whole games turns into cues from
// the list, never two of one name in a frame; the local player's own jump is
// heard once when it takes off and once when it lands; the race and the hunt
// are heard.
TEST(PartySound, TheRealSimulationSoundsLikeAParty) {
    const auto names = PartySound::Names();
    for (PartyGame game : {PartyGame::Obstacle, PartyGame::Color, PartyGame::Treasure}) {
        PartySimulation sim;
        sim.Start(game);
        PartySound sound;
        std::multiset<std::string> heard;
        int jumps = 0, lands = 0;
        // Ends with the results or after 100 seconds at 30 steps each. A game that reaches no
        // results fails below, where one Jingle or Chest is required.
        for (int step = 0; step < 30 * 100 && !sim.State().results; ++step) {
            // Input is set before the Step that is to act on it. The local player gets no
            // direction and is told to jump in one step alone, a second into the game.
            sim.Input(0, 0, 0, step == 30);
            sim.Step(PartySimulation::Tick);
            std::set<std::string_view> frame;
            for (const SoundCue& cue : sound.Update(sim.State(), Local)) {
                EXPECT_NE(std::find(names.begin(), names.end(), cue.name), names.end()) << cue.name;
                EXPECT_TRUE(frame.insert(cue.name).second) << cue.name << " twice in one frame";
                EXPECT_GT(cue.volume, 0.0f);
                EXPECT_LE(cue.volume, 1.0f);
                heard.insert(std::string(cue.name));
                if (cue.local && cue.name == sounds::Jump) ++jumps;
                if (cue.local && cue.name == sounds::Land) ++lands;
            }
        }
        EXPECT_EQ(jumps, 1) << "game " << static_cast<int>(game);
        EXPECT_EQ(lands, 1) << "game " << static_cast<int>(game);
        EXPECT_EQ(heard.count("Jingle") + heard.count("Chest"), 1u) << "the game's end, once";
        if (game == PartyGame::Obstacle) {
            // Another runner's finish uses the same chime as a checkpoint, so both count here.
            EXPECT_GT(heard.count("Checkpoint"), 7u);
        }
        if (game == PartyGame::Color) {
            // A phase gives one Rumble as the floor sinks and a Tick at 3, 2 and 1, so ten phases
            // make 10 and 30.
            EXPECT_EQ(heard.count("Rumble"), 10u) << "ten phases of sinking";
            EXPECT_EQ(heard.count("Tick"), 30u) << "three ticks a phase";
        }
        if (game == PartyGame::Treasure) {
            // Sparkle_6 starts at the 19th star, (19 - 1) / 3 = 6, so the hunt must have got at
            // least that far.
            EXPECT_GT(heard.count("Sparkle_7") + heard.count("Sparkle_6"), 0u);
        }
    }
}

// Once warm, reading a frame allocates nothing, whatever it plays.
TEST(PartySound, AFrameAllocatesNothingOnceWarm) {
    PartySimulation sim;
    sim.Start(PartyGame::Treasure);
    PartySound sound;
    // The first state fills the memory, so allocations made for that happen before the counter is
    // read.
    sound.Update(sim.State(), Local);
    long cues = 0;
    const long before = AllocationCount();
    for (int step = 0; step < 30 * 20 && !sim.State().results; ++step) {
        // The simulation's step falls between the two counts as well, so it may not allocate
        // either.
        sim.Step(PartySimulation::Tick);
        cues += static_cast<long>(sound.Update(sim.State(), Local).size());
        sound.Music();
    }
    EXPECT_EQ(AllocationCount() - before, 0);
    // Without this, twenty seconds of silence would also pass.
    EXPECT_GT(cues, 0);
}

} // namespace
} // namespace zindle
