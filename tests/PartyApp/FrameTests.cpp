// The frame core on the real simulation and real rooms: how many steps each
// frame runs, what every step passes on, and that a member of another
// device's room never steps its own party. Rooms talk over 127.0.0.1 on ports
// the system picks.

#include "Runtime/PartyApp/PartyFrame.h"
#include "tests/support/AllocationCount.h"
#include "tests/support/Loopback.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <tuple>
#include <vector>

namespace zindle {
namespace {

using namespace test;

constexpr float Tick = PartySimulation::Tick;

// A solo party with its frame.
struct Solo {
    PartySimulation simulation;
    PrivateRoom room{simulation};
    PartyFrame frame{simulation, room};

    int Frame(float delta, float x = 0, float z = 0, bool jump = false) {
        return frame.Frame(0, delta, [&](PartyInput& input) {
            input.x = x;
            input.z = z;
            input.jump = input.jump || jump;
        });
    }
};

TEST(PartyFrame, StepsFollowTheFrameRateAtThirtyASecond) {
    struct Case {
        const char* name;
        float delta;
        int frames;
        std::vector<int> opening; // steps of the first frames
        int total;
    };
    // The totals are single precision's: 60 frames of 0.05 s leave 0.0333333276 s
    // in the accumulator, a hair short of the 90th step.
    const Case cases[] = {
        {"60 fps", 1.0f / 60, 60, {0, 1, 0, 1, 0, 1}, 30},
        {"30 fps", 1.0f / 30, 30, {1, 1, 1, 1}, 30},
        {"20 fps", 0.05f, 60, {1, 1, 2, 1, 2, 1}, 89},
        // 0.5 s counts 0.1 s: two steps with nothing left over, then three.
        {"2 fps", 0.5f, 6, {2, 3, 3, 3, 3, 3}, 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Solo solo;
        std::vector<int> steps;
        int total = 0;
        for (int f = 0; f < c.frames; ++f) {
            steps.push_back(solo.Frame(c.delta));
            total += steps.back();
            EXPECT_GE(solo.frame.Accumulator(), 0.0f);
            EXPECT_LT(solo.frame.Accumulator(), Tick) << "time beyond the whole steps was not dropped";
        }
        steps.resize(c.opening.size());
        EXPECT_EQ(steps, c.opening);
        EXPECT_EQ(total, c.total);

        // Every step was a real step of the simulation.
        PartySimulation reference;
        for (int s = 0; s < total; ++s) {
            reference.Input(0, 0, 0, false);
            reference.Step(Tick);
        }
        EXPECT_EQ(solo.simulation.State(), reference.State());
    }
}

TEST(PartyFrame, ALongFrameRunsThreeStepsOnlyWithTimeLeftOver) {
    struct Case {
        const char* name;
        float before; // a frame too short for a step
        int steps;
    };
    // 0.1 s is a hair less than three steps of Tick in single precision.
    const Case cases[] = {{"nothing left over", 0, 2}, {"0.02 s left over", 0.02f, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Solo solo;
        EXPECT_EQ(solo.Frame(c.before), 0);
        EXPECT_EQ(solo.Frame(0.5f), c.steps);
        EXPECT_EQ(solo.Frame(10.0f), 3) << "a stall never runs more than three steps";
    }
}

TEST(PartyFrame, ATimeThatIsNotAPositiveNumberRunsNothing) {
    const float cases[] = {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
                           -std::numeric_limits<float>::infinity()};
    for (float delta : cases) {
        SCOPED_TRACE(delta);
        Solo solo;
        solo.Frame(0.02f);
        EXPECT_EQ(solo.Frame(delta), 0);
        EXPECT_FLOAT_EQ(solo.frame.Accumulator(), 0.02f) << "the time already gathered is kept";
        EXPECT_EQ(solo.Frame(0.02f), 1) << "and the frames after it step again";
    }
}

// Solo, the input lands on seat 0 for every step and holds until the gather
// changes it; a pause stops the player at once and lets go of the held input.
TEST(PartyFrame, SoloInputDrivesSeatZeroUntilAPauseStopsIt) {
    Solo solo;
    const PlayerState& me = solo.simulation.State().players[0];
    solo.Frame(Tick, 1, 0);
    EXPECT_FLOAT_EQ(me.ax, 1);
    EXPECT_GT(me.x, -3.0f) << "seat 0 walked towards +x";

    // A gather that leaves the input alone keeps the last one.
    float x = me.x;
    solo.frame.Frame(0, Tick, [](PartyInput&) {});
    EXPECT_GT(me.x, x);

    solo.frame.Pause();
    EXPECT_FLOAT_EQ(me.ax, 0) << "stopped without waiting for a step";
    EXPECT_FLOAT_EQ(me.az, 0);
    EXPECT_FLOAT_EQ(solo.frame.Input().x, 0);
    solo.frame.Frame(0, Tick, [](PartyInput&) {});
    EXPECT_FLOAT_EQ(me.ax, 0) << "the held input did not come back after the pause";
}

TEST(PartyFrame, TheRoomIsPolledBeforeTheInputIsGatheredAndTheStepsComeLast) {
    ManualClock clock;
    PartySimulation hostSimulation;
    PrivateRoom host(hostSimulation, RoomSettings::OnPort(0));
    ASSERT_TRUE(host.Host());
    PartySimulation simulation;
    PrivateRoom room(simulation, RoomSettings::OnPort(host.ListeningPort()));
    PartyFrame frame(simulation, room);
    room.Join("127.0.0.1", host.Code());
    // The welcome can only be seen inside the gather if the poll ran before it.
    bool memberWhenGathering = false;
    ASSERT_TRUE(Eventually([&] {
        host.Poll(clock.Now());
        frame.Frame(clock.Now(), 0, [&](PartyInput&) { memberWhenGathering = room.IsClient(); });
        return memberWhenGathering;
    }));
    float elapsed = hostSimulation.State().elapsed;
    frame.Frame(clock.Now(), Tick, [&](PartyInput& input) {
        EXPECT_EQ(hostSimulation.State().elapsed, elapsed) << "no step before the gather";
        input.x = -1;
    });
    ASSERT_TRUE(Eventually([&] {
        host.Poll(clock.Now());
        return hostSimulation.State().players[static_cast<std::size_t>(room.LocalId())].ax == -1;
    })) << "the input gathered in a frame goes out with that frame's step";
}

// A member of another device's room draws the host's party and never steps
// its own, while its input still reaches the host.
TEST(PartyFrame, AClientShowsTheHostsStateAndNeverStepsItsOwn) {
    ManualClock clock;
    PartySimulation hostSimulation;
    PrivateRoom host(hostSimulation, RoomSettings::OnPort(0));
    ASSERT_TRUE(host.Host());
    hostSimulation.Step(Tick); // so that the host's state differs from a fresh one

    PartySimulation simulation;
    PrivateRoom room(simulation, RoomSettings::OnPort(host.ListeningPort()));
    PartyFrame frame(simulation, room);
    room.Join("127.0.0.1", host.Code());
    EXPECT_EQ(&frame.State(), &simulation.State()) << "still solo while connecting";
    auto idle = [](PartyInput&) {};
    ASSERT_TRUE(Eventually([&] {
        host.Poll(clock.Now());
        frame.Frame(clock.Now(), 0, idle);
        return room.IsClient();
    }));
    ASSERT_TRUE(room.RemoteState());
    EXPECT_NE(&frame.State(), &simulation.State());
    EXPECT_EQ(frame.State(), *room.RemoteState()) << "a host that stands still is shown as it is";
    EXPECT_EQ(frame.State().elapsed, hostSimulation.State().elapsed);

    const PartyState before = simulation.State();
    int steps = 0;
    for (int f = 0; f < 10; ++f)
        steps += frame.Frame(clock.Now(), 0.05f, [](PartyInput& input) {
            input.x = 0.6f;
            input.z = 0.8f;
        });
    EXPECT_EQ(steps, 14);
    EXPECT_EQ(simulation.State(), before) << "a member's own simulation stood still";
    std::size_t seat = static_cast<std::size_t>(room.LocalId());
    ASSERT_TRUE(Eventually([&] {
        host.Poll(clock.Now());
        return hostSimulation.State().players[seat].az == 0.8f;
    })) << "the inputs reached the host";
    EXPECT_FLOAT_EQ(hostSimulation.State().players[seat].ax, 0.6f);

    frame.Pause();
    ASSERT_TRUE(Eventually([&] {
        host.Poll(clock.Now());
        return hostSimulation.State().players[seat].ax == 0;
    })) << "a pause stops the player on the host";

    room.Dispose();
    EXPECT_EQ(&frame.State(), &simulation.State()) << "solo again after leaving";
}

// Inputs as they arrived: (seq, jump).
using Inputs = std::vector<std::pair<int, bool>>;

// The other device played by the test, so every input line can be read as it went out.
class RawHost : public testing::Test {
protected:
    void SetUp() override {
        listener = net::TcpListener::Open(0, 8, Loopback);
        ASSERT_TRUE(listener);
        room.emplace(simulation, RoomSettings::OnPort(listener->Port()));
        frame.emplace(simulation, *room);
        room->Join("127.0.0.1", "123456");
        ASSERT_TRUE(Eventually([&] {
            Idle();
            return listener->HasPending();
        }));
        host = RawPeer(listener->Accept());
        ASSERT_TRUE(host.connection.SetNonBlocking());
        auto join = host.Next("join");
        ASSERT_TRUE(join);
    }

    void Welcome() {
        WireMessage welcome = Message("welcome");
        welcome.id = 3;
        welcome.state = PartySimulation().State();
        ASSERT_TRUE(host.Send(welcome));
        ASSERT_TRUE(Eventually([&] {
            Idle();
            return room->IsClient();
        }));
    }

    void Idle() {
        frame->Frame(clock.Now(), 0, [](PartyInput&) {});
    }
    int Frame(float delta, bool jump) {
        return frame->Frame(clock.Now(), delta, [&](PartyInput& input) {
            input.x = 0.25f;
            input.z = -0.5f;
            input.jump = input.jump || jump;
        });
    }
    Inputs Sent() {
        Inputs inputs;
        for (const std::string& line : host.Drain()) {
            auto m = ParseWireMessage(line);
            if (!m || m->kind != "input") continue;
            EXPECT_FLOAT_EQ(m->x, 0.25f);
            EXPECT_FLOAT_EQ(m->z, -0.5f);
            inputs.emplace_back(m->seq, m->jump);
        }
        return inputs;
    }

    ManualClock clock;
    std::optional<net::TcpListener> listener;
    PartySimulation simulation;
    std::optional<PrivateRoom> room;
    std::optional<PartyFrame> frame;
    RawPeer host;
};

TEST_F(RawHost, AStateBeforeTheWelcomeIsNotShown) {
    WireMessage early = Message("state");
    early.state = PartySimulation().State();
    early.state->elapsed = 12;
    ASSERT_TRUE(host.Send(early));
    ASSERT_TRUE(Eventually([&] {
        Idle();
        return room->RemoteState().has_value();
    }));
    EXPECT_EQ(&frame->State(), &simulation.State()) << "not a member yet";
    EXPECT_EQ(Frame(Tick, false), 1);
    EXPECT_GT(simulation.State().elapsed, 0) << "and so still stepping its own party";
    Welcome();
    EXPECT_EQ(frame->State(), *room->RemoteState());
}

TEST_F(RawHost, EveryStepSendsOneInputAndAJumpGoesWithTheFirstOnly) {
    Welcome();
    EXPECT_EQ(Frame(0.5f, true), 2);
    EXPECT_EQ(Sent(), (Inputs{{1, true}, {2, false}}));
    EXPECT_EQ(Frame(Tick, false), 1);
    EXPECT_EQ(Frame(Tick, false), 1);
    EXPECT_EQ(Sent(), (Inputs{{3, false}, {4, false}})) << "one input per step, the rest at rest";
}

TEST_F(RawHost, AJumpInAFrameWithoutAStepWaitsForTheNextStep) {
    Welcome();
    EXPECT_EQ(Frame(0.01f, true), 0);
    EXPECT_TRUE(frame->Input().jump);
    EXPECT_EQ(Frame(0.01f, false), 0);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(Frame(0.02f, false), 1);
    EXPECT_FALSE(frame->Input().jump);
    EXPECT_EQ(Sent(), (Inputs{{1, true}}));
}

TEST_F(RawHost, APauseSendsOneZeroInputWithoutAJump) {
    Welcome();
    EXPECT_EQ(Frame(0.01f, true), 0);
    frame->Pause();
    auto lines = host.Drain();
    ASSERT_EQ(lines.size(), 1u);
    auto m = ParseWireMessage(lines[0]);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->kind, "input");
    EXPECT_EQ(m->seq, 1);
    EXPECT_EQ(m->x, 0);
    EXPECT_EQ(m->z, 0);
    EXPECT_FALSE(m->jump);
    EXPECT_TRUE(frame->Input().jump) << "the jump asked for is still to go";
}

TEST(PartyFrame, AFrameAllocatesNothing) {
    Solo solo;
    ManualClock clock;
    PartySimulation hostSimulation;
    PrivateRoom host(hostSimulation, RoomSettings::OnPort(0));
    ASSERT_TRUE(host.Host());
    PartyFrame hostFrame(hostSimulation, host);
    auto gather = [](PartyInput& input) {
        input.x = 0.5f;
        input.jump = true;
    };
    // Warm up: the first frames may size what the rooms reuse.
    for (int f = 0; f < 10; ++f) {
        solo.frame.Frame(0, 1.0f / 60, gather);
        hostFrame.Frame(clock.Now(), 1.0f / 60, gather);
    }
    const long start = AllocationCount();
    for (int f = 0; f < 600; ++f) {
        solo.frame.Frame(0, f % 7 == 0 ? 0.5f : 1.0f / 60, gather);
        hostFrame.Frame(clock.Now(), 1.0f / 60, gather);
        (void)solo.frame.State();
    }
    EXPECT_EQ(AllocationCount() - start, 0);
}

// What the host alone decides: a shown state with every seat's place and
// motion left out, which must be the latest snapshot's to the bit.
PartyState Unplaced(PartyState s) {
    for (PlayerState& p : s.players) {
        p.x = p.y = p.z = p.vy = p.ax = p.az = 0;
        p.jump = false;
    }
    return s;
}

float Apart(const PlayerState& a, const PlayerState& b) {
    return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z);
}

// A host with its frame core and a member with its own, on one moved clock at
// 60 frames a second, talking over loopback. Every member frame is checked:
// nothing but places and motion may differ from the host's latest snapshot.
struct Party {
    static constexpr float Delta = 1.0f / 60;

    Party() {
        EXPECT_TRUE(host.Host());
        room.emplace(simulation, RoomSettings::OnPort(host.ListeningPort()));
        frame.emplace(simulation, *room);
        room->Join("127.0.0.1", host.Code());
        EXPECT_TRUE(Eventually([&] {
            Frame();
            return room->IsClient() && frame->Predicting();
        })) << "a host of today says which inputs it ran";
    }

    void Frame(bool hostRuns = true) {
        clock.now += Delta;
        if (hostRuns) hostFrame.Frame(clock.now, Delta, [](PartyInput&) {});
        const PartyState before = frame->State();
        frame->Frame(clock.now, Delta, [&](PartyInput& in) {
            in.x = x;
            in.z = z;
            in.jump = in.jump || jump;
        });
        jump = false;
        if (!room->IsClient()) return;
        EXPECT_EQ(Unplaced(frame->State()), Unplaced(*room->RemoteState()))
            << "only places and motion are the member's own";
        if (before.players.size() == frame->State().players.size() && before.round == frame->State().round)
            for (std::size_t i = 0; i < before.players.size(); ++i)
                largestJump = std::max(largestJump, Apart(before.players[i], frame->State().players[i]));
    }
    void Frames(int n, bool hostRuns = true) {
        for (int f = 0; f < n; ++f)
            Frame(hostRuns);
    }
    const PlayerState& Shown() const {
        return frame->State().players[static_cast<std::size_t>(room->LocalId())];
    }
    const PlayerState& OnHost() const {
        return hostSimulation.State().players[static_cast<std::size_t>(room->LocalId())];
    }
    // Frames until the stick, just set, moves the shown own seat.
    int FramesToMove() {
        const PlayerState start = Shown();
        for (int f = 1; f <= 60; ++f) {
            Frame();
            if (Apart(Shown(), start) > 1e-4f) return f;
        }
        return -1;
    }
    // Stick at rest until the shown own seat is where the host has it, and holds.
    bool Converges() {
        x = z = 0;
        int still = 0;
        for (int f = 0; f < 600 && still < 30; ++f) {
            Frame();
            still = Apart(Shown(), OnHost()) < 1e-3f ? still + 1 : 0;
        }
        return still >= 30;
    }

    ManualClock clock;
    PartySimulation hostSimulation;
    PrivateRoom host{hostSimulation, RoomSettings::OnPort(0)};
    PartyFrame hostFrame{hostSimulation, host};
    PartySimulation simulation;
    std::optional<PrivateRoom> room;
    std::optional<PartyFrame> frame;
    float x = 0;
    float z = 0;
    bool jump = false;
    float largestJump = 0; // of any seat between two shown frames of one round
};

TEST(PartyFrame, TheMembersOwnSeatAnswersAtOnceAndEndsWhereTheHostHasIt) {
    struct Case {
        const char* name;
        std::function<void(Party&)> play;
        bool walking; // no respawn or new round: every seat glides
    };
    const Case cases[] = {
        {"walk and stop",
         [](Party& p) {
             p.z = 1;
             p.Frames(90);
         },
         true},
        {"turns",
         [](Party& p) {
             p.x = 1;
             p.Frames(30);
             p.x = 0;
             p.z = -1;
             p.Frames(30);
             p.x = -0.7f;
             p.z = 0.7f;
             p.Frames(30);
         },
         true},
        {"a jump while walking",
         [](Party& p) {
             p.x = 0.6f;
             p.Frames(20);
             p.jump = true;
             p.Frames(60);
         },
         true},
        {"a new round mid-walk",
         [](Party& p) {
             p.z = 1;
             p.Frames(40);
             p.hostSimulation.Start(PartyGame::Color);
             p.Frames(60);
         },
         false},
        {"the hunt, with stars the bots find",
         [](Party& p) {
             p.hostSimulation.Start(PartyGame::Treasure);
             p.x = 1;
             p.Frames(300);
         },
         false},
        {"the host frozen for a while",
         [](Party& p) {
             p.z = -1;
             p.Frames(20);
             p.Frames(30, false);
             p.Frames(30);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Party party;
        party.Frames(30);
        party.x = 1;
        // The step that takes it, then the glide between the copy's steps.
        EXPECT_LE(party.FramesToMove(), 3) << "a stick change shows within 50 ms at 60 frames a second";
        c.play(party);
        EXPECT_TRUE(party.Converges()) << "shown " << party.Shown().x << "," << party.Shown().z << " host "
                                       << party.OnHost().x << "," << party.OnHost().z;
        if (c.walking) {
            EXPECT_LE(party.largestJump, 0.25f) << "every seat glides";
        }
        std::printf("%s: largest jump between frames %.3f m, last correction %.3f m over %lld snapshots\n",
                    c.name, party.largestJump, party.frame->LastCorrection(),
                    static_cast<long long>(party.frame->Corrections()));
    }
}

// The prediction and the interpolation allocate nothing once warm. The room's
// send of each input still writes a fresh line (it did before either), so
// that much is counted apart and allowed for here.
TEST(PartyFrame, AMembersFrameAllocatesNothingOnceWarm) {
    Party party;
    party.z = 1;
    party.Frames(60); // warm: the copy, the shown state and the rooms' buffers are sized
    auto walk = [&](PartyInput& in) { in.z = 1; };
    long member = 0;
    for (int f = 0; f < 300; ++f) {
        party.clock.now += Party::Delta;
        party.hostFrame.Frame(party.clock.now, Party::Delta, [](PartyInput&) {});
        const long start = AllocationCount();
        party.frame->Frame(party.clock.now, Party::Delta, walk);
        (void)party.frame->State();
        member += AllocationCount() - start;
    }
    EXPECT_EQ(member, 0) << "its input sends included";
    EXPECT_TRUE(party.frame->Predicting());
    EXPECT_GT(party.frame->Corrections(), 20) << "snapshots kept landing";
}

// A scripted host: snapshots 0.1 s apart on its time line, arriving late by a
// varying amount, seat 5 walking 0.3 m a snapshot. What the member shows of
// seat 5 glides between them, goes on at most one interval when they stop,
// then holds; the own seat, with no word on which inputs ran (a host from
// before that key), is shown exactly as the host wrote it.
TEST_F(RawHost, OtherSeatsGlideBetweenSnapshotsGoOnOneIntervalAndHold) {
    Welcome();
    PartyState s = PartySimulation().State();
    auto send = [&](int n) {
        s.elapsed = 0.1f * static_cast<float>(n);
        s.players[5].z = 0.3f * static_cast<float>(n);
        s.players[3].x = 0.5f;
        WireMessage m = Message("state");
        m.state = s;
        ASSERT_TRUE(host.Send(m));
        ASSERT_TRUE(Eventually([&] {
            Idle();
            return room->RemoteState()->elapsed == s.elapsed;
        }));
    };
    constexpr double Delta = 1.0 / 60;
    const double lates[] = {0.0, 0.04, 0.01, 0.07, 0.02, 0.0, 0.05, 0.03};
    float largest = 0;
    float last = 0;
    int sent = 0;
    for (int f = 0; f < 240; ++f) {
        clock.now = f * Delta;
        // Snapshot n leaves the host at n/10 s and arrives lates[n % 8] later.
        while (sent < 20 && clock.now >= 0.1 * sent + lates[sent % 8])
            send(sent++);
        frame->Frame(clock.now, static_cast<float>(Delta), [](PartyInput&) {});
        const PartyState& shown = frame->State();
        EXPECT_EQ(shown.players[3], room->RemoteState()->players[3])
            << "no prediction without the host's word";
        EXPECT_FALSE(frame->Predicting());
        if (f > 0) largest = std::max(largest, std::fabs(shown.players[5].z - last));
        last = shown.players[5].z;
        if (sent < 20) {
            EXPECT_LE(shown.players[5].z, room->RemoteState()->players[5].z + 0.3f + 1e-4f);
        }
    }
    const float newest = 0.3f * 19;
    EXPECT_LE(largest, 0.06f) << "0.3 m a snapshot is 0.05 m a frame at 60 frames a second";
    EXPECT_GT(last, newest) << "a late snapshot is run ahead of";
    EXPECT_NEAR(last, newest + 0.3f, 0.05f) << "by one interval, then held";
    std::printf("scripted stream: largest jump of a walking seat %.3f m a frame, render lag %.3f s\n",
                largest, frame->RenderLag());
}

TEST_F(RawHost, ASeatEasesOntoItsPathAfterAStallAndJumpsWhereItWasPut) {
    Welcome();
    PartyState s = PartySimulation().State();
    // Seat 5 walks 0.3 m a snapshot along z, turns to x after the tenth, and
    // after the sixteenth is put back at the start far away. Snapshots 11 and
    // 12 are held up and come with 13, as after a loss on a Wi-Fi.
    auto place = [](int n) -> std::pair<float, float> {
        if (n > 16) return {0, -20};
        if (n > 10) return {0.3f * static_cast<float>(n - 10), 3};
        return {0, 0.3f * static_cast<float>(n)};
    };
    auto arrives = [](int n) { return n == 11 || n == 12 ? 1.32 : 0.1 * n + 0.02; };
    auto send = [&](int n) {
        s.elapsed = 0.1f * static_cast<float>(n);
        std::tie(s.players[5].x, s.players[5].z) = place(n);
        WireMessage m = Message("state");
        m.state = s;
        ASSERT_TRUE(host.Send(m));
        ASSERT_TRUE(Eventually([&] {
            Idle();
            return room->RemoteState()->elapsed == s.elapsed;
        }));
    };
    constexpr double Delta = 1.0 / 60;
    float largest = 0;
    std::optional<PlayerState> last;
    bool wentBack = false;
    int next = 0;
    for (int f = 0; f < 150; ++f) {
        clock.now = f * Delta;
        for (; next < 20 && arrives(next) <= clock.now; ++next)
            send(next);
        frame->Frame(clock.now, static_cast<float>(Delta), [](PartyInput&) {});
        if (next == 0) continue;
        const PlayerState& p = frame->State().players[5];
        if (last) {
            const float step = std::hypot(p.x - last->x, p.z - last->z);
            if (p.z < -10)
                wentBack = wentBack || last->z > 0;
            else
                largest = std::max(largest, step);
        }
        last = p;
    }
    // Held after the stall at 0.3 m past the turn, without easing it would hop
    // 0.4 m onto the path.
    EXPECT_LE(largest, 0.15f) << "a walk of 0.05 m a frame and at most 0.1 m of easing onto the path";
    EXPECT_TRUE(wentBack);
    EXPECT_EQ(last->z, -20) << "put there, it is shown there at once";
}

} // namespace
} // namespace zindle
