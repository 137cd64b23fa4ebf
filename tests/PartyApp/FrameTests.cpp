// The frame core on the real simulation and real rooms: how many steps each
// frame runs, what every step passes on, and that a member of another
// device's room never steps its own party. Rooms talk over 127.0.0.1 on ports
// the system picks.

#include "Runtime/PartyApp/PartyFrame.h"
#include "Runtime/PartySimulation/ArenaLayout.h"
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
    // A snapshot of `state`, read in by the member's room (not yet by a frame that moves on).
    void Deliver(const PartyState& state) {
        WireMessage m = Message("state");
        m.state = state;
        ASSERT_TRUE(host.Send(m));
        ASSERT_TRUE(Eventually([&] {
            Idle();
            return room->RemoteState()->elapsed == state.elapsed;
        }));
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

// Sits between a member and its host on loopback and passes every line on as
// it came, but for the ones a case picks: dropped, sent twice, or held back
// until the next line in that direction has gone. A member that joins again
// gets a fresh link to whatever port the host is on by then.
struct Relay {
    enum class Fate { Pass, Drop, Twice, Late };
    using Pick = std::function<Fate(const WireMessage&)>;

    explicit Relay(std::uint16_t hostPort) : hostPort(hostPort) { EXPECT_TRUE(listener); }
    std::uint16_t Port() const { return listener->Port(); }

    void Pump() {
        if (listener->HasPending()) {
            member = RawPeer(listener->Accept());
            host = RawPeer::Connect(hostPort);
            heldForHost.clear();
            heldForMember.clear();
        }
        if (!member.connection.HasSocket()) return;
        Pass(member, host, toHost, heldForHost);
        Pass(host, member, toMember, heldForMember);
        // A link that ends on one side ends on the other.
        if (host.ClosedByOtherSide(0)) member.Close();
        if (member.ClosedByOtherSide(0)) host.Close();
    }

    std::uint16_t hostPort;
    Pick toHost;
    Pick toMember;
    int picked = 0; // lines not simply passed on

private:
    void Pass(RawPeer& from, RawPeer& to, const Pick& pick, std::string& held) {
        for (std::string& line : from.Drain(0)) {
            const std::optional<WireMessage> m = ParseWireMessage(line);
            line += '\n';
            const Fate fate = pick && m ? pick(*m) : Fate::Pass;
            if (fate != Fate::Pass) ++picked;
            if (fate == Fate::Late) {
                held = line;
                continue;
            }
            if (fate != Fate::Drop) to.Send(line);
            if (fate == Fate::Twice) to.Send(line);
            if (!held.empty() && fate != Fate::Drop) {
                to.Send(held);
                held.clear();
            }
        }
    }

    std::optional<net::TcpListener> listener = net::TcpListener::Open(0, 8, Loopback);
    RawPeer member;
    RawPeer host;
    std::string heldForHost;
    std::string heldForMember;
};

// A host with its frame core and a member with its own, on one moved clock,
// talking over loopback, directly or through a relay. Every member frame is
// checked: nothing but places and motion may differ from the host's latest
// snapshot.
struct Party {
    enum class Link { Direct, Relayed };

    explicit Party(float delta = 1.0f / 60, Link link = Link::Direct) : delta(delta) {
        EXPECT_TRUE(host.Host());
        std::uint16_t port = host.ListeningPort();
        if (link == Link::Relayed) {
            relay.emplace(port);
            port = relay->Port();
        }
        room.emplace(simulation, RoomSettings::OnPort(port));
        frame.emplace(simulation, *room);
        room->Join("127.0.0.1", host.Code());
        EXPECT_TRUE(Eventually([&] {
            Frame();
            return room->IsClient() && frame->Predicting();
        })) << "a host of today says which inputs it ran";
    }

    void Frame(bool hostRuns = true) {
        clock.now += delta;
        if (hostRuns) hostFrame.Frame(clock.now, delta, [](PartyInput&) {});
        if (relay) relay->Pump();
        const PartyState before = frame->State();
        frame->Frame(clock.now, delta, [&](PartyInput& in) {
            in.x = x;
            in.z = z;
            in.jump = in.jump || jump;
        });
        jump = false;
        if (relay) relay->Pump();
        if (!room->IsClient()) return;
        EXPECT_EQ(Unplaced(frame->State()), Unplaced(*room->RemoteState()))
            << "only places and motion are the member's own";
        if (before.players.size() == frame->State().players.size() && before.round == frame->State().round)
            for (std::size_t i = 0; i < before.players.size(); ++i)
                largestJump = std::max(largestJump, Apart(before.players[i], frame->State().players[i]));
        hostTrack.push_back(OnHost());
        shownTrack.push_back(Shown());
    }
    void Frames(int n, bool hostRuns = true) {
        for (int f = 0; f < n; ++f)
            Frame(hostRuns);
    }
    // Frames, at most n, until `done`; whether it came.
    bool FramesUntil(int n, const std::function<bool()>& done) {
        for (int f = 0; f < n; ++f) {
            if (done()) return true;
            Frame();
        }
        return done();
    }
    std::size_t Seat() const { return static_cast<std::size_t>(room->LocalId()); }
    const PlayerState& Shown() const { return frame->State().players[Seat()]; }
    const PlayerState& OnHost() const { return hostSimulation.State().players[Seat()]; }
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
    // The own seat set down on the host at (px, pz), as a case sets up a spot,
    // and shown there with the stick at rest.
    void Put(float px, float pz, std::int32_t score = 0) {
        // Stopped first, so that the member has shown no step the host did not take.
        x = z = 0;
        Frames(10);
        PartyState s = hostSimulation.State();
        PlayerState& me = s.players[Seat()];
        me.x = px;
        me.z = pz;
        me.y = me.vy = 0;
        me.score = score;
        hostSimulation.Load(s);
        EXPECT_TRUE(Converges()) << "put at " << px << "," << pz;
    }
    // The farthest the shown own seat ever was from every place the host had it.
    float FarthestOffTrack() const {
        float farthest = 0;
        for (const PlayerState& shown : shownTrack) {
            float nearest = std::numeric_limits<float>::infinity();
            for (const PlayerState& onHost : hostTrack)
                nearest = std::min(nearest, Apart(shown, onHost));
            farthest = std::max(farthest, nearest);
        }
        return farthest;
    }

    const float delta;
    ManualClock clock;
    PartySimulation hostSimulation;
    PrivateRoom host{hostSimulation, RoomSettings::OnPort(0)};
    PartyFrame hostFrame{hostSimulation, host};
    std::optional<Relay> relay;
    PartySimulation simulation;
    std::optional<PrivateRoom> room;
    std::optional<PartyFrame> frame;
    float x = 0;
    float z = 0;
    bool jump = false;
    float largestJump = 0; // of any seat between two shown frames of one round
    // The own seat, frame by frame while a member: on the host and as shown.
    std::vector<PlayerState> hostTrack;
    std::vector<PlayerState> shownTrack;
};

// The race from a spot just before its first gap (deck 0 ends at 12, deck 1
// starts at 14), away from the bumpers' lines.
void RaceFrom(Party& p, float z) {
    p.hostSimulation.Start(PartyGame::Obstacle);
    p.Frames(10);
    p.Put(0, z);
}

// Cases in which a step of the host's own rules puts the own seat somewhere
// else at once; the member's copy runs the same rules.
void FallIntoTheFirstGap(Party& p) {
    RaceFrom(p, 10);
    p.z = 1;
    EXPECT_TRUE(p.FramesUntil(120, [&] { return p.Shown().z > 12.8f; }));
    p.z = 0;
    EXPECT_TRUE(p.FramesUntil(120, [&] { return p.OnHost().z < 0; })) << "put back at the start";
}

void KnockedByABumper(Party& p) {
    RaceFrom(p, 6.5f);
    p.z = 1;
    // It may come by while the seat walks up to its line; standing there, within one swing.
    EXPECT_TRUE(
        p.FramesUntil(60, [&] { return p.Shown().z > layout::BumperZ(0) - 0.1f || p.OnHost().stun > 0; }));
    p.z = 0;
    EXPECT_TRUE(p.FramesUntil(300, [&] { return p.OnHost().stun > 0; })) << "never knocked";
    EXPECT_LT(p.OnHost().z, 0) << "put back at the start";
}

void OnATileThatDrops(Party& p) {
    p.hostSimulation.Start(PartyGame::Color);
    p.Frames(10);
    const PartyState& s = p.hostSimulation.State();
    float tx = 0;
    float tz = 0;
    for (int i = 0; i < layout::TilesPerSide; ++i)
        for (int j = 0; j < layout::TilesPerSide; ++j)
            if (!PartySimulation::IsSafe(layout::TileCentre(i), layout::TileCentre(j), s.targetColor,
                                         s.round)) {
                tx = layout::TileCentre(i);
                tz = layout::TileCentre(j);
            }
    // A score to lose, so that the member showing the loss before the host says so would be seen.
    p.Put(tx, tz, 5);
    EXPECT_TRUE(p.FramesUntil(400, [&] { return p.OnHost().stun > 0; })) << "the tile never dropped";
    EXPECT_EQ(p.OnHost().score, 4);
}

TEST(PartyFrame, TheMembersOwnSeatAnswersAtOnceAndEndsWhereTheHostHasIt) {
    struct Case {
        const char* name;
        std::function<void(Party&)> play;
        bool walking;         // no respawn or new round: every seat glides
        bool onTrack = false; // the host ran what the member did: the own seat is only shown where it was
    };
    const Case cases[] = {
        {"walk and stop",
         [](Party& p) {
             p.z = 1;
             p.Frames(90);
         },
         true, true},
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
         true, true},
        {"a jump while walking",
         [](Party& p) {
             p.x = 0.6f;
             p.Frames(20);
             p.jump = true;
             p.Frames(60);
         },
         true, true},
        {"a new round mid-walk",
         [](Party& p) {
             p.z = 1;
             p.Frames(40);
             p.hostSimulation.Start(PartyGame::Color);
             p.Frames(60);
         },
         false, true},
        {"the hunt, with stars the bots find",
         [](Party& p) {
             p.hostSimulation.Start(PartyGame::Treasure);
             p.x = 1;
             p.Frames(300);
         },
         false, true},
        {"the host frozen for a while",
         [](Party& p) {
             p.z = -1;
             p.Frames(20);
             p.Frames(30, false);
             p.Frames(30);
         },
         false},
        {"a jump over a race gap",
         [](Party& p) {
             RaceFrom(p, 10);
             p.z = 1;
             EXPECT_TRUE(p.FramesUntil(60, [&] { return p.Shown().z > 11.2f; }));
             p.jump = true;
             p.Frames(60);
             EXPECT_GT(p.OnHost().z, layout::DeckStarts[1]) << "over the gap";
             EXPECT_EQ(p.OnHost().y, 0) << "and landed";
         },
         false, true},
        {"a fall into a race gap and back to the start", FallIntoTheFirstGap, false},
        {"a bumper's knock", KnockedByABumper, false},
        {"a colour tile that drops", OnATileThatDrops, false},
        {"a jump the host refuses as late",
         [](Party& p) {
             p.relay->toHost = [](const WireMessage& m) {
                 return m.kind == "input" && m.jump ? Relay::Fate::Late : Relay::Fate::Pass;
             };
             p.jump = true;
             p.Frames(60);
             EXPECT_EQ(p.relay->picked, 1);
             const std::vector<SeatInputCounts> counts = p.host.InputCounts();
             ASSERT_EQ(counts.size(), 1u);
             EXPECT_EQ(counts[0].refused, 1);
             EXPECT_TRUE(std::all_of(p.hostTrack.begin(), p.hostTrack.end(), [](const PlayerState& s) {
                 return s.y == 0;
             })) << "the host never ran the jump";
             EXPECT_TRUE(std::any_of(p.shownTrack.begin(), p.shownTrack.end(), [](const PlayerState& s) {
                 return s.y > 0;
             })) << "the member showed it before the host had its say";
         },
         false},
        {"an input the host gets twice",
         [](Party& p) {
             p.relay->toHost = [n = 0](const WireMessage& m) mutable {
                 return m.kind == "input" && ++n == 5 ? Relay::Fate::Twice : Relay::Fate::Pass;
             };
             p.z = 1;
             p.Frames(60);
             EXPECT_EQ(p.relay->picked, 1);
             const std::vector<SeatInputCounts> counts = p.host.InputCounts();
             ASSERT_EQ(counts.size(), 1u);
             EXPECT_EQ(counts[0].refused, 1);
         },
         true, true},
        {"a snapshot lost on the way",
         [](Party& p) {
             p.relay->toMember = [n = 0](const WireMessage& m) mutable {
                 return m.kind == "state" && ++n == 2 ? Relay::Fate::Drop : Relay::Fate::Pass;
             };
             p.z = 1;
             p.Frames(60);
             EXPECT_EQ(p.relay->picked, 1);
         },
         true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Party party(1.0f / 60, Party::Link::Relayed);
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
        if (c.onTrack) {
            EXPECT_LE(party.FarthestOffTrack(), 0.5f) << "the own seat was shown where the host never had it";
        }
        std::printf("%s: largest jump between frames %.3f m, farthest off the host's track %.3f m, last "
                    "correction %.3f m over %lld snapshots\n",
                    c.name, party.largestJump, party.FarthestOffTrack(), party.frame->LastCorrection(),
                    static_cast<long long>(party.frame->Corrections()));
    }
}

// A respawn, a knock or a dropped tile in a step of the copy puts the own
// seat where the rules put it, never halfway between for a frame.
TEST(PartyFrame, TheOwnSeatPutElsewhereByTheRulesIsShownThereAtOnce) {
    const std::pair<const char*, void (*)(Party&)> cases[] = {
        {"a fall into a race gap", FallIntoTheFirstGap},
        {"a bumper's knock", KnockedByABumper},
        {"a colour tile that drops", OnATileThatDrops},
    };
    for (const auto& [name, play] : cases) {
        SCOPED_TRACE(name);
        Party party;
        party.Frames(30);
        play(party);
        EXPECT_TRUE(party.Converges());
        EXPECT_LE(party.FarthestOffTrack(), 0.5f) << "the own seat was shown where the host never had it";
    }
}

// Between two snapshots every other seat moves on by no more than a walk
// takes in one frame, whatever the frame rate: it glides, never in the hops
// from one snapshot's place to the next.
TEST(PartyFrame, OtherSeatsGlideInStepsOfOneFramesWalk) {
    constexpr float WalkSpeed = 6.0f; // m/s, a person at full stick; a bot walks slower
    for (const float rate : {60.0f, 144.0f}) {
        SCOPED_TRACE(rate);
        Party party(1.0f / rate);
        party.z = 1;
        party.Frames(static_cast<int>(rate)); // a second for the render time to settle on its lag
        const std::size_t own = party.Seat();
        float largest = 0;
        float walked = 0;
        for (int f = 0; f < 3 * static_cast<int>(rate); ++f) {
            const PartyState before = party.frame->State();
            party.Frame();
            for (std::size_t i = 0; i < before.players.size(); ++i) {
                if (i == own) continue;
                const float step = Apart(before.players[i], party.frame->State().players[i]);
                largest = std::max(largest, step);
                walked += step;
            }
        }
        // While it eases to its lag the render time runs at most 10 % fast.
        EXPECT_LE(largest, WalkSpeed * 1.1f / rate + 1e-3f);
        EXPECT_GT(walked, 5.0f) << "the bots walked";
        std::printf("%.0f frames a second: largest step of another seat %.3f m a frame\n", rate, largest);
    }
}

// A member whose host stops answering, or goes, is back on its own party: the
// state shown is its own simulation's, stepping again, with nothing of the
// predicted seat left; joining a room again predicts afresh.
TEST(PartyFrame, AMemberWhoseHostGoesAwayPlaysItsOwnPartyAgain) {
    struct Case {
        const char* name;
        bool killed; // else frozen for good, until the member gives up on it
    };
    const Case cases[] = {{"frozen, then gone", true}, {"frozen for good", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Party party(1.0f / 60, Party::Link::Relayed);
        party.z = 1;
        party.Frames(60);
        party.Frames(30, false);
        if (c.killed) party.host.Dispose();
        // Ten seconds of frames on the moved clock: past any wait for a silent host.
        bool solo = false;
        for (int f = 0; f < 600 && !solo; ++f) {
            party.Frame(false);
            solo = !party.room->IsClient();
        }
        ASSERT_TRUE(solo);
        EXPECT_EQ(party.room->Outcome(), RoomOutcome::Lost);
        EXPECT_FALSE(party.frame->Predicting());
        EXPECT_EQ(&party.frame->State(), &party.simulation.State()) << "its own party is shown";
        EXPECT_EQ(party.frame->State().game, static_cast<std::int32_t>(PartyGame::Plaza));
        EXPECT_LT(party.frame->State().elapsed, 0.1f) << "in a plaza just started";

        const float x = party.frame->State().players[0].x;
        party.x = 1;
        party.z = 0;
        party.Frames(30, false);
        EXPECT_GT(party.frame->State().players[0].x, x + 2) << "the stick steers seat 0 of its own party";
        EXPECT_FALSE(party.frame->Predicting());

        // Into a room again, with the host's own seat and the bots where the
        // host has them, not where the last room left them.
        party.host.Dispose();
        ASSERT_TRUE(party.host.Host());
        party.relay->hostPort = party.host.ListeningPort();
        party.room->Join("127.0.0.1", party.host.Code());
        ASSERT_TRUE(
            party.FramesUntil(600, [&] { return party.room->IsClient() && party.frame->Predicting(); }));
        party.x = 0;
        party.z = -1;
        party.Frames(30);
        EXPECT_TRUE(party.Converges());
    }
}

// The prediction and the interpolation allocate nothing once warm, and
// neither do the room's input sends.
TEST(PartyFrame, AMembersFrameAllocatesNothingOnceWarm) {
    Party party;
    party.z = 1;
    party.Frames(60); // warm: the copy, the shown state and the rooms' buffers are sized
    auto walk = [&](PartyInput& in) { in.z = 1; };
    long member = 0;
    for (int f = 0; f < 300; ++f) {
        party.clock.now += party.delta;
        party.hostFrame.Frame(party.clock.now, party.delta, [](PartyInput&) {});
        const long start = AllocationCount();
        party.frame->Frame(party.clock.now, party.delta, walk);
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
        Deliver(s);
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
        Deliver(s);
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
