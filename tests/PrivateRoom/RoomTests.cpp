// Host and clients together in one process over loopback: admission, seats,
// refusals, inputs, snapshots, leaving, and every timer with a moved clock.

#include "RoomFixture.h"

#include <gtest/gtest.h>
#include <set>

namespace zindle {
namespace {

using namespace test;

// A code is never below 100000, so it has six digits without padding. The host counts itself,
// hence one human in an empty room.
TEST_F(RoomTest, OpeningARoomShowsASixDigitCode) {
    EXPECT_TRUE(host.IsHost());
    EXPECT_FALSE(host.IsClient());
    EXPECT_EQ(host.LocalId(), 0);
    // This one must stop the test, since std::stoi throws on an empty text.
    ASSERT_EQ(host.Code().size(), 6u);
    int value = std::stoi(host.Code());
    EXPECT_GE(value, 100000);
    EXPECT_LE(value, 999999);
    EXPECT_EQ(RoomStatus(host), "Privékamer op wifi · code " + host.Code());
    EXPECT_EQ(host.Humans(), 1);
}

// The bytes are read little-endian, and every value lands on six digits.
TEST(RoomCode, IsTheLittleEndianValueModuloNineHundredThousandPlusOneHundredThousand) {
    auto bytes = [](unsigned b0, unsigned b1, unsigned b2, unsigned b3) {
        return std::array<std::byte, 4>{std::byte(b0), std::byte(b1), std::byte(b2), std::byte(b3)};
    };
    // The second and third cases fix the byte order: read the other way round, 0, 1, 0, 0 would be
    // 65536 and give 165536. The last fixes the sign: 4294967295 leaves 167295, while a signed
    // reading would be -1 and give the five digits 99999.
    const std::pair<std::array<std::byte, 4>, const char*> cases[] = {
        {bytes(0, 0, 0, 0), "100000"},
        {bytes(1, 0, 0, 0), "100001"},
        {bytes(0, 1, 0, 0), "100256"},
        {bytes(0, 0, 0, 1), "677216"},          // 2^24 mod 900000 = 577216
        {bytes(0x9F, 0xBB, 0x0D, 0), "999999"}, // 899999, the largest remainder
        {bytes(0xA0, 0xBB, 0x0D, 0), "100000"}, // 900000 wraps round
        {bytes(0xFF, 0xFF, 0xFF, 0xFF), "267295"},
    };
    for (const auto& [random, code] : cases)
        EXPECT_EQ(RoomCodeFrom(random), code);
}

TEST_F(RoomTest, SeatsAreGivenInOrderAndGivenBack) {
    // The references stay good while more clients join, because the fixture holds each client
    // through its own pointer.
    Client& first = Joined();
    Client& second = Joined();
    EXPECT_EQ(first.room.LocalId(), 1);
    EXPECT_EQ(second.room.LocalId(), 2);
    EXPECT_TRUE(first.room.IsClient());
    EXPECT_FALSE(IsBot(1));
    EXPECT_FALSE(IsBot(2));
    EXPECT_TRUE(IsBot(3));
    EXPECT_EQ(host.Humans(), 3);
    ASSERT_TRUE(first.room.RemoteState()) << "the welcome carries a state to draw at once";
    EXPECT_FALSE(first.room.RemoteState()->players[1].bot);

    // The host learns of the departure only by polling its side of the connection, so the seat
    // turns back into a bot a little later.
    first.room.Dispose();
    ASSERT_TRUE(Eventually([&] {
        PollAll();
        return IsBot(1);
    }));
    EXPECT_EQ(host.Humans(), 2);
    EXPECT_FALSE(IsBot(2));

    // Seat 3 is free as well, but the lowest free seat is the one handed out.
    Client& third = Joined();
    EXPECT_EQ(third.room.LocalId(), 1) << "the first free seat is taken again";
}

TEST_F(RoomTest, RefusalsEndTheJoinWithTheHostsText) {
    struct Case {
        const char* name;
        PartyGame game;
        bool rightCode;
        std::string code; // used when not the right one
        const char* status;
    };
    // Room codes start at 100000, so neither 000000 nor a signed text can happen to be the right
    // one. The last case meets both reasons for refusal and shows that the code is checked before
    // the game.
    const Case cases[] = {
        {"wrong code", PartyGame::Plaza, false, "000000", "Code klopt niet."},
        {"a sign passes locally, not at the host", PartyGame::Plaza, false, "+12345", "Code klopt niet."},
        {"negative code", PartyGame::Plaza, false, "-12345", "Code klopt niet."},
        {"game running", PartyGame::Obstacle, true, "", "De ronde loopt al. Probeer in de Plaza."},
        {"wrong code beats game running", PartyGame::Treasure, false, "000000", "Code klopt niet."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one host, so each sets the game it needs rather than relying on what the
        // previous case left.
        hostSimulation.Start(c.game);
        Client& client = NewClient();
        // Falling back to solo starts the plaza again, which shows as exactly one round more.
        int roundBefore = client.simulation.State().round;
        Join(client, c.rightCode ? host.Code() : c.code);
        EXPECT_EQ(RoomStatus(client.room), c.status);
        EXPECT_FALSE(client.room.IsClient());
        EXPECT_EQ(client.room.LocalId(), 0);
        EXPECT_EQ(client.simulation.State().round, roundBefore + 1) << "back in a fresh plaza";
        EXPECT_EQ(client.simulation.State().game, 0);
        EXPECT_EQ(host.Humans(), 1);
    }
    // Five refusals later no seat has been taken, not even for a moment that was left uncleared.
    for (int seat = 1; seat < 8; ++seat)
        EXPECT_TRUE(IsBot(seat));
}

TEST_F(RoomTest, AFullRoomRefusesTheEighth) {
    // Seven clients fill seats 1 to 7 and the host has seat 0, so the room is full at eight and it
    // is the eighth client that is refused.
    for (int seat = 1; seat <= 7; ++seat)
        EXPECT_EQ(Joined().room.LocalId(), seat);
    EXPECT_EQ(host.Humans(), 8);
    Client& eighth = NewClient();
    Join(eighth, host.Code());
    EXPECT_EQ(RoomStatus(eighth.room), "Kamer is vol (8 spelers).");
    EXPECT_EQ(host.Humans(), 8);
    // The refused client is the last in the list, so the first seven are those that must still be
    // in the room.
    for (int i = 0; i < 7; ++i)
        EXPECT_TRUE(clients[i]->room.IsClient());
}

TEST_F(RoomTest, InputsReachTheHostSimulationInSeqOrder) {
    RawPeer raw = RawJoined();
    auto input = [](std::int32_t seq, float x) {
        WireMessage m = Message("input");
        m.seq = seq;
        m.x = x;
        m.z = 0.5f;
        return Line(m);
    };
    // Sent in one piece, read in one go: the last input taken decides `ax`, so
    // the inputs that must be dropped come last. The first input of a
    // connection has seq 1.
    struct Batch {
        std::string lines;
        float ax;
    };
    // In the first batch 1 and 3 are taken, then the repeated 3 and the late 2 are dropped,
    // leaving 0.75. In the second only 5 is taken, leaving 0.5. These values are exact in binary,
    // so they can be compared for equality.
    const Batch batches[] = {
        {input(1, 0.25f) + input(3, 0.75f) + input(3, -0.5f) + input(2, -1), 0.75f},
        {input(5, 0.5f) + input(4, -0.25f) + input(-7, -1), 0.5f},
    };
    for (const Batch& b : batches) {
        // The wait below ends at the first change, so each batch has to finish on a different
        // value from the one before: 0, then 0.75, then 0.5.
        float before = hostSimulation.State().players[1].ax;
        raw.Send(b.lines);
        ASSERT_TRUE(Eventually([&] {
            host.Poll(clock.Now());
            return hostSimulation.State().players[1].ax != before;
        }));
        // The change may have been seen after the first input alone. Polling on gives the inputs
        // that should be dropped time to do damage.
        PollFor(0.02);
        EXPECT_EQ(hostSimulation.State().players[1].ax, b.ax);
        EXPECT_EQ(hostSimulation.State().players[1].az, 0.5f);
    }

    // A second "join" and kinds other than input from a joined peer are ignored.
    WireMessage again = Message("join");
    again.code = host.Code();
    raw.Send(again);
    raw.Send(Message("welcome"));
    raw.Send(Message("state"));
    PollFor(0.05);
    // The clock has not moved, so no snapshot is due either, and anything received here would be
    // an answer to the ignored lines.
    EXPECT_TRUE(raw.Quiet());
    EXPECT_FALSE(IsBot(1));
    EXPECT_EQ(host.Humans(), 2);
}

// The counters behind the headless `stats`: a soak run reads them to prove
// that no input was lost or taken out of order.
TEST_F(RoomTest, EachSeatCountsItsAppliedAndItsRefusedInputs) {
    RawPeer first = RawJoined();
    RawPeer second = RawJoined();
    auto inputs = [](std::initializer_list<std::int32_t> seqs) {
        std::string lines;
        for (std::int32_t seq : seqs) {
            WireMessage m = Message("input");
            m.seq = seq;
            lines += Line(m);
        }
        return lines;
    };
    // Waits until the host has dealt with exactly this many inputs over all seats, applied and
    // refused together. The total falls when a seat is given back, since its counts go too.
    auto settled = [&](std::int64_t total) {
        return Eventually([&] {
            host.Poll(clock.Now());
            std::int64_t seen = 0;
            for (const SeatInputCounts& c : host.InputCounts())
                seen += c.applied + c.refused;
            return seen == total;
        });
    };

    // The fields are the seat, the last seq applied, the number applied and the number refused.
    // The last seq is -1 until a first input arrives.
    EXPECT_EQ(host.InputCounts(), (std::vector<SeatInputCounts>{{1, -1, 0, 0}, {2, -1, 0, 0}}));
    // Repeated, late and negative seqs are refused; other kinds are not inputs at all.
    second.Send(inputs({1, 3, 3, 2, 5, 4, -7}) + Line(Message("state")));
    first.Send(inputs({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    // Seven inputs from the second peer and ten from the first; the state line adds nothing. Of
    // the seven, 1, 3 and 5 are applied and 3, 2, 4 and -7 are refused, which gives {2, 5, 3, 4}.
    ASSERT_TRUE(settled(17));
    // Polls a little longer, so that an input counted twice or a state line counted as input would
    // still show.
    PollFor(0.02);
    EXPECT_EQ(host.InputCounts(), (std::vector<SeatInputCounts>{{1, 10, 10, 0}, {2, 5, 3, 4}}))
        << "in seat order, whatever the order of joining or sending";

    // A seat given back takes its counts along; whoever takes it next starts afresh.
    first.Close();
    ASSERT_TRUE(Eventually([&] {
        host.Poll(clock.Now());
        return host.InputCounts().size() == 1;
    }));
    Client& member = Joined();
    ASSERT_EQ(member.room.LocalId(), 1);
    EXPECT_EQ(member.room.InputsSent(), 0);
    for (int i = 0; i < 4; ++i)
        member.room.Input(0.25f, 0, i == 2);
    EXPECT_EQ(member.room.InputsSent(), 4);
    // Seat 2 still has its seven, and the new member in seat 1 adds four.
    ASSERT_TRUE(settled(11));
    EXPECT_EQ(host.InputCounts().front(), (SeatInputCounts{1, 4, 4, 0}));
    EXPECT_EQ(host.InputsSent(), 0) << "a host sends no inputs";
    // Leaving resets the sender's count too, so a later room starts from zero.
    member.room.Dispose();
    EXPECT_EQ(member.room.InputsSent(), 0);
    EXPECT_TRUE(Client(port).room.InputCounts().empty()) << "nothing to count outside a hosted room";
}

TEST_F(RoomTest, AMembersInputGoesToItsSeatAndItsOwnSimulationStandsStill) {
    Client& member = Joined();
    member.room.Input(0.5f, -0.5f, true);
    // The input has to cross the socket, so the host must be polled before its simulation shows
    // it.
    ASSERT_TRUE(Eventually([&] {
        PollAll();
        return hostSimulation.State().players[1].ax == 0.5f;
    }));
    EXPECT_EQ(hostSimulation.State().players[1].az, -0.5f);
    EXPECT_TRUE(hostSimulation.State().players[1].jump);
    EXPECT_EQ(member.simulation.State().players[0].ax, 0) << "a member's input does not touch its own seat 0";
    EXPECT_EQ(hostSimulation.State().players[0].ax, 0);

    // No poll is needed here: the host's own input goes straight into its simulation.
    host.Input(1, 0, false);
    EXPECT_EQ(hostSimulation.State().players[0].ax, 1) << "on the host, input goes to seat 0";
}

TEST_F(RoomTest, InputsThatArriveTogetherRunOnePerHostStep) {
    Client& member = Joined();
    const auto seat = static_cast<std::size_t>(member.room.LocalId());
    // Reads the state afresh on every call, so it follows the steps instead of keeping an old
    // value.
    auto stick = [&] { return hostSimulation.State().players[seat].ax; };
    member.room.Input(0.1f, 0, false);
    ASSERT_TRUE(Eventually([&] {
        host.Poll(clock.Now());
        return stick() == 0.1f;
    }));
    // Runs the first input through a complete step, so that the four sent next are the only ones
    // waiting.
    host.Input(0, 0, false);
    hostSimulation.Step(PartySimulation::Tick);

    // Sent in one go, as a jittery Wi-Fi hands them over.
    const float sent[] = {0.2f, 0.3f, 0.4f, 0.5f};
    for (float x : sent)
        member.room.Input(x, 0, x == 0.4f);
    // An input counts as applied when it is accepted, before a step has run with it. Waiting for
    // five, the first plus these four, means all are queued before the first step below.
    ASSERT_TRUE(Eventually([&] {
        host.Poll(clock.Now());
        return host.InputCounts().front().applied == 5;
    }));
    for (float x : sent) {
        // The host's own input comes before each step, and by then the member's next waiting input
        // is in place. The order matters: the stick is read between this call and the step.
        host.Input(0, 0, false);
        EXPECT_EQ(stick(), x) << "each step runs the next input in turn";
        EXPECT_EQ(hostSimulation.State().players[seat].jump, x == 0.4f) << x;
        hostSimulation.Step(PartySimulation::Tick);
    }
    host.Input(0, 0, false);
    EXPECT_EQ(stick(), 0.5f) << "with none waiting the seat runs on with the last";

    // More than a tenth of a second on, so the next poll sends a snapshot. The first input and the
    // four after it make seq 5 the last one run.
    clock.now += 0.25;
    ASSERT_TRUE(Eventually([&] {
        PollAll();
        return member.room.RemoteApplied() == 5;
    })) << "the snapshot says which input the seat's last step ran with";
}

// A device that draws a frame a second (a slow phone's page) must not fall
// further behind with every snapshot: one poll takes all that waits.
TEST_F(RoomTest, AMemberThatPollsSeldomTakesEverySnapshotThatWaits) {
    // The member is left unpolled during the loop. The clock moves 2.2 s in that time, well within
    // the eight seconds of silence a client allows.
    Client& member = Joined();
    PollAll();
    std::size_t sent = 0;
    // Two seconds of snapshots, about 80 KiB.
    for (int i = 0; i < 20; ++i) {
        hostSimulation.Step(PartySimulation::Tick);
        // 0.11 s is just over the snapshot interval, so every pass sends one.
        clock.now += 0.11;
        host.Poll(clock.Now());
        WireMessage snapshot = Message("state");
        snapshot.state = hostSimulation.State();
        // Measures the same state the host has just sent, to show that the backlog is too large
        // for a single receive.
        sent += Line(snapshot).size();
    }
    ASSERT_GT(sent, 4 * ReceiveBufferSize) << "more than a few receives' worth";
    // Loopback has handed it all over by now.
    member.room.Poll(clock.Now());
    ASSERT_TRUE(member.room.RemoteState());
    // Each step moves elapsed on, so only the last of the twenty snapshots can match.
    EXPECT_EQ(member.room.RemoteState()->elapsed, hostSimulation.State().elapsed)
        << "the latest snapshot, in one poll";
}

TEST_F(RoomTest, SnapshotsGoOutWhenMoreThanATenthHasPassed) {
    RawPeer raw = RawJoined();
    // Clears whatever followed the join, so that only snapshots sent from here on are counted.
    raw.Drain();
    auto snapshots = [&] {
        int count = 0;
        for (const std::string& line : raw.Drain(0.02))
            count += ParseWireMessage(line)->kind == "state";
        return count;
    };

    clock.now = 0.1; // exactly a tenth since the last (never) broadcast: not yet
    host.Poll(clock.Now());
    EXPECT_EQ(snapshots(), 0);
    // 0.125 and the 64ths below are exact in binary, so rounding cannot push a frame over the
    // limit or hold it back.
    clock.now = 0.125f;
    host.Poll(clock.Now());
    host.Poll(clock.Now());
    EXPECT_EQ(snapshots(), 1) << "one per interval, however often the host polls";

    // Two seconds of frames at 64 per second: every seventh frame is the first more than 0.1 s on.
    for (int frame = 1; frame <= 128; ++frame) {
        clock.now = 0.125f + static_cast<float>(frame) / 64;
        host.Poll(clock.Now());
    }
    // Six frames are 0.09375 s, not enough, and seven are 0.109375 s. 128 frames hold 18 full
    // groups of seven, with two frames left over.
    EXPECT_EQ(snapshots(), 18);
}

TEST_F(RoomTest, AHostRunningForDaysKeepsTheSnapshotPace) {
    // These lengths show why the time must be a double. After 12 days neighbouring floats lie 1/16
    // s apart, wider than a frame of 1/64 s, and after 3650 days 32 s apart. A double still tells
    // the frames apart.
    for (double days : {12.0, 100.0, 3650.0}) {
        SCOPED_TRACE(days);
        const double start = days * 24 * 3600;
        clock.now = start;
        RawPeer raw = RawJoined();
        // The leap to the new start makes a snapshot due at once. It is sent and drained here, so
        // the interval counts from start.
        host.Poll(clock.Now());
        raw.Drain();
        int snapshots = 0;
        // Two seconds of frames at 64 per second, as above.
        for (int frame = 1; frame <= 128; ++frame) {
            clock.now = start + static_cast<double>(frame) / 64;
            host.Poll(clock.Now());
            for (const std::string& line : raw.Drain(0.001))
                snapshots += ParseWireMessage(line)->kind == "state";
        }
        EXPECT_EQ(snapshots, 18);
        // Closing and polling frees the seat before the clock leaps to the next start.
        raw.Close();
        host.Poll(clock.Now());
    }
}

TEST_F(RoomTest, AClientDrawsExactlyTheHostsState) {
    Client& member = Joined();
    // Moves seat 0 for 45 ticks, so the compared state has uneven fractions in it and not just
    // starting values.
    hostSimulation.Input(0, 1, 0.3f, true);
    for (int i = 0; i < 45; ++i)
        hostSimulation.Step(PartySimulation::Tick);
    // A full second on, so a snapshot is due at the next poll.
    clock.now = 1;
    PollAll();
    ASSERT_TRUE(Eventually([&] {
        member.room.Poll(clock.Now());
        // Compares the whole state for equality, so every float must come through the text of the
        // wire unchanged. Until the snapshot arrives the member still holds the older state from
        // its welcome.
        return member.room.RemoteState() && *member.room.RemoteState() == hostSimulation.State();
    }));
    EXPECT_EQ(member.room.Humans(), 2);
    EXPECT_EQ(host.Humans(), 2);
}

TEST_F(RoomTest, DisposeHandsEverySeatBackAndEndsTheClients) {
    Client& a = Joined();
    Client& b = Joined();
    RawPeer unjoined = RawPeer::Connect(port);
    // The poll lets the host take up the third connection, so that Dispose has one to close that
    // never joined.
    host.Poll(clock.Now());
    host.Dispose();
    // The host's side is finished as soon as Dispose returns, without another poll; the clients
    // still have to notice the closed connection.
    EXPECT_EQ(RoomStatus(host), SoloText);
    EXPECT_FALSE(host.IsHost());
    EXPECT_TRUE(host.Code().empty());
    EXPECT_EQ(host.Humans(), 1);
    for (int seat = 1; seat < 8; ++seat)
        EXPECT_TRUE(IsBot(seat));
    EXPECT_FALSE(IsBot(0));
    EXPECT_TRUE(unjoined.ClosedByOtherSide());
    ASSERT_TRUE(Eventually([&] {
        PollAll();
        return !a.room.IsClient() && !b.room.IsClient();
    }));
    EXPECT_EQ(RoomStatus(a.room), LostText);
    EXPECT_EQ(a.room.LocalId(), 0);
    EXPECT_FALSE(a.room.RemoteState());
    // A fresh simulation is in round 1, and going back to solo starts the plaza once more.
    EXPECT_EQ(a.simulation.State().round, 2);
    host.Dispose(); // any number of times
    EXPECT_EQ(RoomStatus(host), SoloText);
}

TEST_F(RoomTest, HostingAgainOpensAFreshRoom) {
    RawPeer old = RawJoined();
    // Opening while a room is open first ends the old one: its peer is cut off and its seat is a
    // bot again. The system picks the port anew, so the fixture's port, read in SetUp, may no
    // longer be the right one.
    EXPECT_TRUE(host.Host());
    EXPECT_TRUE(old.ClosedByOtherSide());
    EXPECT_TRUE(IsBot(1));
    EXPECT_EQ(host.Humans(), 1);
    EXPECT_EQ(RoomStatus(host), "Privékamer op wifi · code " + host.Code());
}

TEST(HostTest, APortInUseLeavesTheDeviceSolo) {
    // Port 0 lets the system choose a free port, which this listener then holds while the room
    // tries to open on it.
    auto taken = net::TcpListener::Open(0, 8);
    ASSERT_TRUE(taken);
    ManualClock clock;
    PartySimulation simulation;
    PrivateRoom room(simulation, RoomSettings::OnPort(taken->Port()));
    EXPECT_FALSE(room.Host());
    EXPECT_FALSE(room.IsHost());
    EXPECT_TRUE(room.Code().empty());
    EXPECT_EQ(RoomStatus(room), "Kamer kon niet openen. Poort is in gebruik.");
    // A frame loop goes on polling after a failed opening, so this must do no harm with no room
    // open.
    room.Poll(clock.Now());

    taken->Close();
    EXPECT_TRUE(room.Host()) << "the same room opens once the port is free";
}

TEST(HostTest, CodesComeFromTheRandomSource) {
    ManualClock clock;
    PartySimulation simulation;
    PrivateRoom room(simulation, RoomSettings::OnPort(0));
    std::set<std::string> codes;
    // Each call replaces the room and draws a new code. Twenty draws from 900000 may rarely repeat
    // one, so the test asks for more than 15 different codes instead of all 20.
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(room.Host());
        codes.insert(room.Code());
    }
    EXPECT_GT(codes.size(), 15u);
}

// Timers, all strictly greater-than, all on the moved clock.

TEST_F(RoomTest, AConnectionThatDoesNotJoinIsDroppedAfterFourSeconds) {
    RawPeer patient = RawPeer::Connect(port);
    RawPeer idle = RawPeer::Connect(port);
    host.Poll(clock.Now()); // both handshakes are done, so both are taken up now, at 0 s
    // Exactly at the limit, and the comparison is strict, so both connections are still there
    // after this poll.
    clock.now = 4;
    host.Poll(clock.Now());
    WireMessage join = Message("join");
    join.code = host.Code();
    patient.Send(join);
    std::optional<WireMessage> welcome;
    ASSERT_TRUE(Eventually([&] {
        host.Poll(clock.Now());
        return (welcome = patient.NextMessage(0.001)).has_value();
    }));
    EXPECT_EQ(welcome->kind, "welcome") << "at exactly 4 s it may still join";

    clock.now = 4.001f;
    host.Poll(clock.Now());
    EXPECT_TRUE(idle.ClosedByOtherSide());
    // The host and the patient peer. Having joined, that one no longer falls under the four-second
    // limit, though it connected at the same moment as the idle one.
    EXPECT_EQ(host.Humans(), 2);
}

TEST_F(RoomTest, AJoinedPeerThatFallsSilentLosesItsSeatAfterTenSeconds) {
    RawPeer quiet = RawJoined();
    // The peer last sent something at 0 s, its join. Being sent snapshots does not keep a seat;
    // only what the peer itself sends does.
    clock.now = 10;
    host.Poll(clock.Now());
    EXPECT_FALSE(IsBot(1));
    clock.now = 10.001f;
    host.Poll(clock.Now());
    EXPECT_TRUE(IsBot(1));
    EXPECT_EQ(host.Humans(), 1);
    EXPECT_TRUE(quiet.ClosedByOtherSide());
}

TEST_F(RoomTest, AClientThatHearsNothingForEightSecondsGoesSolo) {
    Client& member = Joined();
    clock.now = 8; // the host is not polled from here on, so nothing more is sent
    member.room.Poll(clock.Now());
    EXPECT_TRUE(member.room.IsClient());
    // The last word from the host was at 0 s, so this is the first poll past the limit. The client
    // acts on its own clock, as its connection is still open.
    clock.now = 8.001f;
    member.room.Poll(clock.Now());
    EXPECT_FALSE(member.room.IsClient());
    EXPECT_EQ(RoomStatus(member.room), LostText);
    EXPECT_EQ(member.simulation.State().round, 2);
}

TEST(ClientTimerTest, AJoinThatIsNeverAnsweredEndsAfterEightSeconds) {
    auto silentHost = net::TcpListener::Open(0, 8, Loopback);
    ASSERT_TRUE(silentHost);
    ManualClock clock;
    PartySimulation simulation;
    PrivateRoom room(simulation, RoomSettings::OnPort(silentHost->Port()));
    room.Join("127.0.0.1", "123456");
    ASSERT_TRUE(Eventually([&] { return silentHost->HasPending(); }));
    // Taking the connection and keeping it open means the room sees neither an answer nor a close,
    // which leaves only the timer to end the join.
    RawPeer accepted(silentHost->Accept());
    ASSERT_TRUE(Eventually([&] {
        room.Poll(clock.Now());
        return accepted.NextLine(0.001).has_value();
    })) << "the join went out";
    EXPECT_EQ(RoomStatus(room), ConnectingText);
    // The connection itself was made, so this ends with the text for a lost connection, not the
    // one for a connect that took too long.
    clock.now = 8.001f;
    room.Poll(clock.Now());
    EXPECT_EQ(RoomStatus(room), LostText);
    EXPECT_TRUE(accepted.ClosedByOtherSide());
}

TEST(ClientTimerTest, AConnectThatNeverCompletesIsGivenUpAfterSixSeconds) {
    // A listener with a full accept queue drops the handshake, so the connect hangs.
    auto full = net::TcpListener::Open(0, 0, Loopback);
    ASSERT_TRUE(full);
    // Kept until the end of the test, since closing them would make room in the queue and let the
    // room's connect through.
    std::vector<net::TcpConnection> fillers;
    for (int i = 0; i < 4; ++i) {
        fillers.push_back(net::TcpConnection::Create());
        fillers.back().BeginConnect(Loopback, full->Port());
        // A connect over loopback completes almost at once, so one still pending after 0.2 s shows
        // that the queue is full.
        if (!Eventually([&] { return fillers.back().PollConnect() != net::ConnectProgress::Pending; }, 0.2))
            break; // this one hangs: the queue is full
    }

    ManualClock clock;
    PartySimulation simulation;
    PrivateRoom room(simulation, RoomSettings::OnPort(full->Port()));
    room.Join("127.0.0.1", "123456");
    room.Poll(clock.Now());
    // Real time for the handshake to complete if the queue were not full after all; the status
    // below would then no longer be that of a connect under way.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    clock.now = 6;
    room.Poll(clock.Now());
    EXPECT_EQ(RoomStatus(room), ConnectingText);
    clock.now = 6.001f;
    room.Poll(clock.Now());
    EXPECT_EQ(RoomStatus(room), "Verbinden duurde te lang.");
    EXPECT_EQ(simulation.State().round, 1) << "a failed connect does not restart the plaza";
    // The attempt is over, so polling again must leave the message standing.
    room.Poll(clock.Now());
    EXPECT_EQ(RoomStatus(room), "Verbinden duurde te lang.");
}

TEST(ClientTimerTest, ARefusedConnectSaysSo) {
    std::uint16_t port;
    {
        // The listener is closed at the end of this block, which leaves a port number that was
        // free a moment ago and has nobody listening, so a connect to it is refused.
        auto probe = net::TcpListener::Open(0, 1, Loopback);
        ASSERT_TRUE(probe);
        port = probe->Port();
    }
    ManualClock clock;
    PartySimulation simulation;
    PrivateRoom room(simulation, RoomSettings::OnPort(port));
    room.Join("127.0.0.1", "123456");
    EXPECT_EQ(RoomStatus(room), ConnectingText);
    // The refusal is noticed while polling, not inside Join, which is why the status was still
    // that of connecting just above.
    ASSERT_TRUE(Eventually([&] {
        room.Poll(clock.Now());
        return RoomStatus(room) != ConnectingText;
    }));
    EXPECT_EQ(RoomStatus(room), "Geen verbinding. Controleer wifi, adres en firewall.");
    EXPECT_FALSE(room.IsClient());
    // Still the first round: like a connect that times out, a refused one leaves the solo game
    // running as it was.
    EXPECT_EQ(simulation.State().round, 1);
}

} // namespace
} // namespace zindle
