// Peers that misbehave, on either side of a room. Whatever they send, the room
// must not crash, must drop or answer them as the protocol says, and must go
// on serving everyone else.

#include "RoomFixture.h"
#include "Runtime/PrivateRoom/RemoteStatePolicy.h"
#include "Runtime/PrivateRoom/StateCodec.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <limits>

namespace zindle {
namespace {

using namespace test;

class HostileTest : public RoomTest {
protected:
    void SetUp() override {
        RoomTest::SetUp();
        member = &Joined();
    }

    // Moves the clock on by a second, as frames would, with the member sending
    // its input so that only the misbehaving peers fall silent.
    void Second() {
        clock.now += 1;
        member->room.Input(0, 0, false);
        PollFor(0.01);
    }

    // The well-behaved member still gets every new snapshot.
    void ExpectMemberServed() {
        for (int i = 0; i < 10; ++i)
            hostSimulation.Step(PartySimulation::Tick);
        clock.now += 0.25f;
        member->room.Input(0, 0, false);
        EXPECT_TRUE(Eventually([&] {
            PollAll();
            return member->room.RemoteState() && *member->room.RemoteState() == hostSimulation.State();
        })) << "the member no longer gets the host's state";
        EXPECT_TRUE(member->room.IsClient());
        EXPECT_FALSE(IsBot(1));
    }

    Client* member = nullptr;
};

TEST_F(HostileTest, AThirteenthConnectionIsClosedAtOnce) {
    std::vector<RawPeer> raws;
    // In two batches, as the listener queues only a few handshakes at a time.
    for (int batch : {8, 3}) {
        for (int i = 0; i < batch; ++i)
            raws.push_back(RawPeer::Connect(port));
        std::this_thread::sleep_for(
            std::chrono::milliseconds(20)); // every handshake reaches the accept queue
        host.Poll(clock.Now());
    }
    RawPeer thirteenth = RawPeer::Connect(port);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    host.Poll(clock.Now());
    EXPECT_TRUE(thirteenth.ClosedByOtherSide(1.0));
    for (RawPeer& raw : raws)
        EXPECT_TRUE(raw.Quiet(0.001)) << "the twelve are untouched";
    ExpectMemberServed();
}

TEST_F(HostileTest, NineWaitingConnectionsAreTakenUpOverTwoPolls) {
    std::vector<RawPeer> raws;
    WireMessage wrong = Message("join");
    wrong.code = "000000";
    for (int i = 0; i < 9; ++i) {
        raws.push_back(RawPeer::Connect(port));
        raws.back().Send(wrong);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // let every join reach the host
    auto answered = [&] {
        int count = 0;
        for (RawPeer& raw : raws)
            for (const std::string& line : raw.Drain(0.002))
                count += ParseWireMessage(line)->error == "Code klopt niet.";
        return count;
    };
    host.Poll(clock.Now());
    EXPECT_EQ(answered(), 8);
    host.Poll(clock.Now());
    EXPECT_EQ(answered(), 1);
    ExpectMemberServed();
}

TEST_F(HostileTest, DribblingBytesDoesNotKeepAPeerAlive) {
    RawPeer unjoined = RawPeer::Connect(port);
    RawPeer joined = RawJoined(); // seat 2
    std::string join = Line(Message("join")), input = Line(Message("input"));
    host.Poll(clock.Now());
    for (int second = 1; second <= 11; ++second) {
        if (second <= 5) unjoined.Send(join.substr(second - 1, 1));
        joined.Send(input.substr(second - 1, 1));
        Second();
        if (second == 4) {
            EXPECT_TRUE(unjoined.Quiet(0.001)) << "4 s is not more than 4 s";
        } else if (second == 5) {
            EXPECT_TRUE(unjoined.ClosedByOtherSide(1.0));
        } else if (second == 10) {
            EXPECT_FALSE(IsBot(2));
        }
    }
    EXPECT_TRUE(IsBot(2)) << "a joined peer without a complete message for more than 10 s loses its seat";
    ExpectMemberServed();
}

TEST_F(HostileTest, AHugeLineDropsOnlyItsSender) {
    RawPeer joined = RawJoined();
    std::string huge(100000, 'a');
    huge.back() = '\n';
    std::size_t sent = 0;
    EXPECT_TRUE(Eventually([&] {
        if (sent < huge.size()) {
            auto n = joined.connection.Send(std::as_bytes(std::span(huge.data() + sent, huge.size() - sent)));
            if (n) sent += *n;
        }
        host.Poll(clock.Now());
        return IsBot(2);
    }));
    ExpectMemberServed();
}

TEST_F(HostileTest, APeerThatNeverReadsIsDroppedWhenASnapshotNoLongerFits) {
    RawPeer deaf = RawJoined();
    WireMessage input = Message("input");
    bool dropped = false;
    for (int i = 0; i < 20000 && !dropped; ++i) {
        clock.now += 0.125f;
        input.seq = i + 1;
        std::string line = Line(input);
        deaf.connection.Send(std::as_bytes(std::span(line.data(), line.size())));
        member->room.Input(0, 0, false);
        PollAll();
        dropped = IsBot(2);
    }
    EXPECT_TRUE(dropped);
    ExpectMemberServed();
}

std::string Deep(int depth) {
    return R"({"kind":"join","deep":)" + std::string(depth, '[') + std::string(depth, ']') + "}\n";
}

TEST_F(HostileTest, WhatAnUnjoinedPeerSendsIsAnsweredOrDropped) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* answer; // nullptr: dropped without a word
    };
    const Case cases[] = {
        {"invalid UTF-8 in the code",
         "{\"kind\":\"join\",\"code\":\"12\xFF"
         "456\"}\n",
         "Code klopt niet."},
        {"bytes that are no text", "\xFF\xFE\xFD\n", nullptr},
        {"a code that is a number", "{\"kind\":\"join\",\"code\":123456}\n", "Code klopt niet."},
        {"a kind that is an array", "{\"kind\":[\"join\"]}\n", nullptr},
        {"NaN", "{\"kind\":\"join\",\"x\":NaN}\n", nullptr},
        {"input before joining", "{\"kind\":\"input\",\"seq\":1}\n", "Code klopt niet."},
        {"version 2", "{\"kind\":\"join\",\"version\":2}\n", nullptr},
        {"nesting 5000 deep", Deep(5000), "Code klopt niet."},
        {"nesting past the line limit", Deep(9000), nullptr},
        {"a truncated object", "{\"kind\":\"join\"\n", nullptr},
        {"a zero byte", std::string("{\"kind\":\"join\"}\0\n", 17), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawPeer raw = RawPeer::Connect(port);
        raw.Send(c.bytes);
        std::optional<std::string> line;
        ASSERT_TRUE(Eventually([&] {
            host.Poll(clock.Now());
            return raw.ClosedByOtherSide(0.001);
        })) << "still open";
        std::vector<std::string> lines = raw.Drain(0);
        if (c.answer) {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(ParseWireMessage(lines[0])->error, c.answer);
        } else {
            EXPECT_TRUE(lines.empty());
        }
    }
    ExpectMemberServed();
}

// Regression: lines read together with a refused "join" were still handled,
// so a right code right behind a wrong one took a seat until the next poll.
TEST_F(HostileTest, NothingAfterARefusalInTheSameReadCounts) {
    WireMessage wrong = Message("join"), right = Message("join"), later = Message("join");
    wrong.code = "000000";
    right.code = host.Code();
    later.version = 2;
    later.code = host.Code();
    const std::pair<const char*, std::string> cases[] = {
        {"a right code behind a wrong one", Line(wrong) + Line(right)},
        {"a right code behind a wrong version", Line(later) + Line(right)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        RawPeer raw = RawPeer::Connect(port);
        raw.Send(bytes);
        std::this_thread::sleep_for(std::chrono::milliseconds(10)); // both lines in one receive
        host.Poll(clock.Now());
        EXPECT_TRUE(IsBot(2));
        EXPECT_EQ(host.Humans(), 2);
        ASSERT_TRUE(raw.ClosedByOtherSide());
        for (const std::string& line : raw.Drain(0))
            EXPECT_NE(ParseWireMessage(line)->kind, "welcome");
    }
    ExpectMemberServed();
}

TEST_F(HostileTest, WhatAJoinedPeerSendsCannotHurtTheSimulation) {
    struct Case {
        const char* name;
        std::string line;
        float ax; // the seat's stick afterwards
    };
    const Case cases[] = {
        {"huge float", R"({"kind":"input","seq":1,"x":1e30,"z":0})", 0},
        {"wrong types", R"({"kind":"input","seq":3,"x":"1","z":null,"jump":"yes"})", 0},
        {"a good one", R"({"kind":"input","seq":4,"x":0.5,"z":0})", 0.5f},
        {"seq of the wrong type counts as 0", R"({"kind":"input","seq":"9","x":-1})", 0.5f},
        {"the largest seq", R"({"kind":"input","seq":2147483647,"x":-0.5})", -0.5f},
        {"nothing rises past it", R"({"kind":"input","seq":2147483647,"x":1})", -0.5f},
    };
    RawPeer raw = RawJoined();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        raw.Send(c.line + "\n");
        PollFor(0.02);
        EXPECT_FALSE(IsBot(2));
        const PlayerState& seat = hostSimulation.State().players[2];
        EXPECT_EQ(seat.ax, c.ax);
        EXPECT_FALSE(seat.jump);
        EXPECT_TRUE(std::isfinite(seat.x) && std::isfinite(seat.z));
    }
    raw.Close();

    // These end the connection, and the seat is a bot's again.
    const std::pair<const char*, std::string> fatal[] = {
        {"a number beyond float range does not parse", R"({"kind":"input","seq":1,"x":1e39})"},
        {"version 2", R"({"kind":"input","version":2,"seq":1,"x":1})"},
    };
    for (const auto& [name, line] : fatal) {
        SCOPED_TRACE(name);
        PollFor(0.01);
        RawPeer doomed = RawJoined();
        ASSERT_FALSE(IsBot(2));
        doomed.Send(line + "\n");
        EXPECT_TRUE(Eventually([&] {
            host.Poll(clock.Now());
            return IsBot(2);
        }));
        EXPECT_TRUE(doomed.ClosedByOtherSide());
    }
    ExpectMemberServed();
}

// The test plays a host that sends whatever it likes to a real client room.
class HostileHostTest : public testing::Test {
protected:
    void SetUp() override {
        fake = net::TcpListener::Open(0, 8, Loopback);
        ASSERT_TRUE(fake);
        room = std::make_unique<PrivateRoom>(simulation, RoomSettings::OnPort(fake->Port()));
        Connect();
    }

    // The room joins the fake host (again); the fake takes the connection and the "join".
    void Connect() {
        room->Join("127.0.0.1", "123456");
        ASSERT_TRUE(Eventually([&] { return fake->HasPending(); }));
        host = RawPeer(fake->Accept());
        std::optional<WireMessage> join;
        ASSERT_TRUE(Eventually([&] {
            room->Poll(clock.Now());
            return (join = host.NextMessage(0.001)).has_value();
        }));
        EXPECT_EQ(join->kind, "join");
        EXPECT_EQ(join->code, "123456");
    }

    void Deliver(const std::string& bytes) {
        host.Send(bytes);
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
        while (std::chrono::steady_clock::now() < end)
            room->Poll(clock.Now());
    }

    static PartyState Live() {
        PartySimulation s;
        for (int i = 0; i < 40; ++i)
            s.Step(PartySimulation::Tick);
        return s.State();
    }
    static std::string StateLine(const PartyState& state, const char* kind = "state") {
        WireMessage m = Message(kind);
        m.state = state;
        return Line(m);
    }
    static std::string Welcome(int id, const PartyState& state) {
        WireMessage m = Message("welcome");
        m.id = id;
        m.state = state;
        return Line(m);
    }

    ManualClock clock;
    PartySimulation simulation;
    std::optional<net::TcpListener> fake;
    std::unique_ptr<PrivateRoom> room;
    RawPeer host;
};

TEST_F(HostileHostTest, AWelcomeToASeatThatCannotBeEndsTheJoin) {
    for (int id : {99, 0, -1, 8, 2147483647}) {
        SCOPED_TRACE(id);
        Connect();
        Deliver(Welcome(id, Live()));
        EXPECT_FALSE(room->IsClient());
        EXPECT_EQ(room->LocalId(), 0);
        EXPECT_FALSE(room->RemoteState());
        EXPECT_EQ(RoomStatus(*room), LostText);
        EXPECT_TRUE(host.ClosedByOtherSide());
    }
}

TEST_F(HostileHostTest, ASnapshotALiveHostCouldNotSendLeavesThePreviousOne) {
    const PartyState live = Live();
    Deliver(Welcome(3, live));
    ASSERT_TRUE(room->IsClient());
    ASSERT_EQ(room->LocalId(), 3);
    ASSERT_EQ(room->RemoteState(), live);

    auto with = [&](auto change) {
        PartyState s = live;
        change(s);
        return StateLine(s);
    };
    const std::pair<const char*, std::string> refused[] = {
        {"game 7", with([](PartyState& s) { s.game = 7; })},
        {"seven players", with([](PartyState& s) { s.players.pop_back(); })},
        {"no players", with([](PartyState& s) { s.players.clear(); })},
        {"an id out of place", with([](PartyState& s) { s.players[4].id = 99; })},
        {"a treasure flag short", with([](PartyState& s) { s.treasure.pop_back(); })},
        {"target colour -1", with([](PartyState& s) { s.targetColor = -1; })},
        {"players of the wrong type", R"({"kind":"state","state":{"players":"all eight"}})"
                                      "\n"},
        {"a state that is a number", R"({"kind":"state","state":5})"
                                     "\n"},
        {"version 2", R"({"kind":"state","version":2,"state":)" + StateToJson(live) + "}\n"},
    };
    for (const auto& [name, line] : refused) {
        SCOPED_TRACE(name);
        Deliver(line);
        EXPECT_TRUE(room->IsClient());
        EXPECT_EQ(room->RemoteState(), live);
    }

    // Extreme but well-formed values are clamped into a drawable range.
    Deliver(with([](PartyState& s) {
        s.players[5].x = 1e30f;
        s.players[5].y = -1e30f;
        s.players[6].score = -40;
        s.elapsed = -5;
    }));
    ASSERT_TRUE(room->RemoteState());
    EXPECT_EQ(room->RemoteState()->players[5].x, 1000);
    EXPECT_EQ(room->RemoteState()->players[5].y, -1000);
    EXPECT_EQ(room->RemoteState()->players[6].score, 0);
    EXPECT_EQ(room->RemoteState()->elapsed, 0);
    EXPECT_EQ(room->Humans(), 1) << "the live state's one human, seat 0";
}

TEST_F(HostileHostTest, MalformedDataFromTheHostEndsTheRoom) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string status;
    };
    const Case cases[] = {
        {"NaN", "{\"kind\":\"state\",\"x\":NaN}\n", LostText},
        {"a line past the limit", "{\"kind\":\"error\",\"error\":\"" + std::string(20000, 'x') + "\"}\n",
         LostText},
        {"an empty refusal", "{\"kind\":\"error\",\"error\":\"\"}\n", LostText},
        {"a refusal of its own wording", "{\"kind\":\"error\",\"error\":\"Nee.\"}\n", "Nee."},
        {"binary garbage", "\x01\x02\x03\xFF\n", LostText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Connect();
        Deliver(Welcome(2, Live()));
        ASSERT_TRUE(room->IsClient());
        int round = simulation.State().round;
        host.Send(c.bytes);
        // Poll by poll: the status line is never blank on the way.
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
        while (std::chrono::steady_clock::now() < end) {
            room->Poll(clock.Now());
            EXPECT_NE(RoomStatus(*room), "");
        }
        EXPECT_FALSE(room->IsClient());
        EXPECT_EQ(RoomStatus(*room), c.status);
        EXPECT_EQ(simulation.State().round, round + 1);
    }
}

TEST_F(HostileHostTest, ASecondWelcomeOnceSeatedIsIgnored) {
    const PartyState live = Live();
    Deliver(Welcome(3, live));
    ASSERT_EQ(room->LocalId(), 3);
    PartyState other = live;
    other.round += 1;
    Deliver(Welcome(5, other));
    EXPECT_TRUE(room->IsClient());
    EXPECT_EQ(room->LocalId(), 3);
    EXPECT_EQ(room->RemoteState(), live);
    EXPECT_EQ(RoomStatus(*room), WelcomeText);
    // Still a member: the next snapshot is taken as usual.
    Deliver(StateLine(other));
    EXPECT_EQ(room->RemoteState(), other);
}

TEST_F(HostileHostTest, AnInputThatCannotBeSentWholeEndsTheMembershipWithoutATornLine) {
    Deliver(Welcome(2, Live()));
    ASSERT_TRUE(room->IsClient());
    // The host never reads, so the connection's queues fill up.
    for (int i = 0; i < 2'000'000 && room->IsClient(); ++i) {
        room->Input(0.25f, -0.5f, false);
        if (i % 64 == 0) room->Poll(clock.Now());
    }
    room->Poll(clock.Now());
    ASSERT_FALSE(room->IsClient());
    EXPECT_EQ(RoomStatus(*room), LostText);
    EXPECT_EQ(simulation.State().game, static_cast<std::int32_t>(PartyGame::Plaza));
    // Every line that arrived is whole and in order; the part of one that did
    // not fit is cut off by the close, and a host drops unfinished text.
    ASSERT_TRUE(host.ClosedByOtherSide(10));
    std::vector<std::string> lines = host.Drain(0);
    ASSERT_FALSE(lines.empty());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::optional<WireMessage> input = ParseWireMessage(lines[i]);
        ASSERT_TRUE(input && input->kind == "input") << lines[i];
        ASSERT_EQ(input->seq, static_cast<std::int32_t>(i + 1));
    }
    WireMessage next = Message("input");
    next.seq = static_cast<std::int32_t>(lines.size() + 1);
    next.x = 0.25f;
    next.z = -0.5f;
    EXPECT_LT(host.Unfinished().size(), Line(next).size());
    EXPECT_EQ(Line(next).substr(0, host.Unfinished().size()), host.Unfinished());
}

TEST_F(HostileHostTest, AStateBeforeTheWelcomeIsKeptButNotAMembership) {
    const PartyState live = Live();
    Deliver(StateLine(live));
    EXPECT_FALSE(room->IsClient());
    EXPECT_EQ(room->RemoteState(), live);
    EXPECT_EQ(room->Humans(), 1);
    EXPECT_EQ(RoomStatus(*room), ConnectingText);

    // Before the welcome, input still goes to the local seat 0.
    room->Input(0.5f, 0, false);
    EXPECT_EQ(simulation.State().players[0].ax, 0.5f);
    EXPECT_TRUE(host.Quiet());
}

TEST_F(HostileHostTest, InputsCarryARisingSeqFromOneOnEveryJoin) {
    for (int join = 0; join < 2; ++join) {
        SCOPED_TRACE(join);
        if (join > 0) Connect(); // the same room, leaving and joining again
        Deliver(Welcome(4, Live()));
        ASSERT_TRUE(room->IsClient());
        for (int i = 1; i <= 3; ++i)
            room->Input(0.25f * static_cast<float>(i), -0.5f, i == 2);
        for (int i = 1; i <= 3; ++i) {
            auto input = host.NextMessage();
            ASSERT_TRUE(input);
            EXPECT_EQ(input->kind, "input");
            EXPECT_EQ(input->seq, i);
            EXPECT_EQ(input->x, 0.25f * static_cast<float>(i));
            EXPECT_EQ(input->z, -0.5f);
            EXPECT_EQ(input->jump, i == 2);
        }
        EXPECT_EQ(simulation.State().players[0].ax, 0) << "a member's input leaves its own simulation alone";
        room->Dispose();
        EXPECT_TRUE(host.ClosedByOtherSide());
    }
}

// Plays a joined raw peer in seat 1 that keeps sending input, so that only its
// reading (`reads(t)` at t seconds in) decides whether it keeps its seat; how
// long it kept it, or nullopt when it still has it after `seconds`.
template <class Reads>
std::optional<double> SeatLostAt(ManualClock& clock, PrivateRoom& host, RawPeer& raw,
                                 PartySimulation& simulation, Reads reads, double seconds) {
    const double start = clock.now;
    // Frames at 64 a second, as the game runs.
    for (int step = 1; step <= static_cast<int>(seconds * 64); ++step) {
        clock.now = start + step / 64.0;
        WireMessage input = Message("input");
        input.seq = step;
        raw.Send(input);
        simulation.Step(PartySimulation::Tick);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        host.Poll(clock.Now());
        if (simulation.State().players[1].bot) return clock.now - start;
        if (reads(clock.now - start)) raw.Drain(0);
    }
    return std::nullopt;
}

using CodeGuessTest = RoomTest;

TEST_F(RoomTest, APeerThatStopsReadingLosesItsSeatWithinSecondsButAStallOfASecondDoesNot) {
    {
        RawPeer stalled = RawJoined();
        // Reads, stalls for a second, reads again: a phone on a poor Wi-Fi.
        auto lost = SeatLostAt(
            clock, host, stalled, hostSimulation, [](double t) { return std::fmod(t, 3.0) >= 1.0; }, 12);
        EXPECT_EQ(lost, std::nullopt);
        EXPECT_FALSE(IsBot(1));
        stalled.Close();
        host.Poll(clock.Now());
    }
    RawPeer deaf = RawJoined();
    auto lost = SeatLostAt(
        clock, host, deaf, hostSimulation, [](double) { return false; }, 20);
    // Its own receive window tells what the peer's system holds unread.
    ASSERT_TRUE(lost) << "still seated after 20 s of reading nothing";
    std::printf("a peer that stopped reading lost its seat after %.2f s\n", *lost);
    EXPECT_TRUE(IsBot(1));
    EXPECT_TRUE(deaf.ClosedByOtherSide());
}

// A joined raw peer that sends its input 30 times a second, as a client does,
// and reads as told: `budget(t, dt)` is how many bytes it may take at t
// seconds in, dt after the last look.
struct Reader {
    using Budget = std::size_t (*)(double t, double dt);
    const char* name;
    int receiveBuffer; // 0: the system's own, which grows as it is read
    Budget budget;
    double stopsAt; // when it falls behind; 0: never, so it keeps its seat
};

constexpr std::size_t All = std::numeric_limits<std::size_t>::max();

TEST_F(RoomTest, MembersThatFallBehindLoseTheirSeatsWithinSecondsWhileTheOthersAreServed) {
    const Reader readers[] = {
        {"stops reading after a second", 0, [](double t, double) { return t < 1 ? All : 0; }, 1},
        {"reads 3 KB a second", 0,
         [](double t, double dt) { return t < 1 ? All : static_cast<std::size_t>(3000 * dt); }, 1},
        {"stalls a second in every three", 0,
         [](double t, double) { return std::fmod(t, 3.0) >= 1 && std::fmod(t, 3.0) < 2 ? 0 : All; }, 0},
        {"reads everything through a small fixed buffer", 4096, [](double, double) { return All; }, 0},
        {"stops reading behind a small fixed buffer", 4096, [](double t, double) { return t < 1 ? All : 0; },
         1},
    };
    constexpr double Seconds = 9;
    Client& member = Joined(); // seat 1, the game's own client
    std::vector<RawPeer> raws;
    for (const Reader& r : readers) {
        net::TcpConnection c = net::TcpConnection::Create();
        if (r.receiveBuffer) {
            ASSERT_TRUE(c.SetReceiveBuffer(r.receiveBuffer));
        }
        c.BeginConnect(Loopback, port);
        ASSERT_TRUE(Eventually([&] { return c.PollConnect() == net::ConnectProgress::Connected; }));
        raws.emplace_back(std::move(c));
        WireMessage join = Message("join");
        join.code = host.Code();
        raws.back().Send(join);
        ASSERT_TRUE(Eventually([&] {
            PollAll();
            return !IsBot(static_cast<int>(raws.size()) + 1);
        })) << r.name;
    }

    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    const double clockStart = clock.now;
    std::vector<std::optional<double>> lostAt(std::size(readers));
    std::vector<double> snapshots; // when the member saw each new state
    std::optional<PartyState> shown;
    std::array<std::byte, 65536> chunk{};
    double last = 0;
    for (int frame = 0;; ++frame) {
        const double t = elapsed();
        if (t >= Seconds) break;
        clock.now = clockStart + t;
        hostSimulation.Step(PartySimulation::Tick);
        member.room.Input(0, 0, false);
        for (std::size_t i = 0; i < std::size(readers); ++i) {
            RawPeer& raw = raws[i];
            if (lostAt[i]) continue;
            if (frame % 2 == 0) {
                WireMessage input = Message("input");
                input.seq = frame + 1;
                std::string line = Line(input);
                raw.connection.Send(std::as_bytes(std::span(line.data(), line.size())));
            }
            for (std::size_t left = readers[i].budget(t, t - last); left > 0;) {
                net::Received got =
                    raw.connection.Receive(std::span(chunk.data(), std::min(left, chunk.size())));
                if (got.outcome != net::Received::Outcome::Bytes) break;
                left -= left == All ? 0 : got.bytes;
            }
        }
        PollAll();
        if (member.room.RemoteState() && member.room.RemoteState() != shown) {
            shown = member.room.RemoteState();
            snapshots.push_back(t);
        }
        for (std::size_t i = 0; i < std::size(readers); ++i)
            if (!lostAt[i] && IsBot(static_cast<int>(i) + 2)) lostAt[i] = t;
        last = t;
        std::this_thread::sleep_until(start + std::chrono::duration<double>((frame + 1) / 64.0));
    }

    for (std::size_t i = 0; i < std::size(readers); ++i) {
        const Reader& r = readers[i];
        SCOPED_TRACE(r.name);
        if (r.stopsAt == 0) {
            EXPECT_EQ(lostAt[i], std::nullopt) << "lost its seat at " << lostAt[i].value_or(0) << " s";
            EXPECT_FALSE(IsBot(static_cast<int>(i) + 2));
            continue;
        }
        ASSERT_TRUE(lostAt[i]) << "still seated after " << Seconds - r.stopsAt << " s of falling behind";
        std::printf("a peer that %s lost its seat %.2f s after it fell behind\n", r.name,
                    *lostAt[i] - r.stopsAt);
        // A few seconds, with room to spare for a machine busy with other tests.
        EXPECT_LT(*lostAt[i] - r.stopsAt, 8.0);
        EXPECT_TRUE(raws[i].ClosedByOtherSide());
    }
    // The game's own client was served throughout.
    EXPECT_TRUE(member.room.IsClient());
    EXPECT_FALSE(IsBot(1));
    ASSERT_FALSE(snapshots.empty());
    double gap = snapshots.front();
    for (std::size_t i = 1; i < snapshots.size(); ++i)
        gap = std::max(gap, snapshots[i] - snapshots[i - 1]);
    gap = std::max(gap, Seconds - snapshots.back());
    std::printf("the member saw %.1f snapshots a second, none more than %.2f s apart\n",
                static_cast<double>(snapshots.size()) / Seconds, gap);
    EXPECT_LT(gap, 2.0);
}

TEST_F(CodeGuessTest, FiveWrongCodesLockOnlyThatAddressOutForAMinute) {
    // A player who mistypes twice gets in at once.
    EXPECT_EQ(TryCode(2, Wrong()), "Code klopt niet.");
    EXPECT_EQ(TryCode(2, Wrong()), "Code klopt niet.");
    EXPECT_EQ(TryCode(2, host.Code()), "welcome");

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(TryCode(3, Wrong()), "Code klopt niet.");
    // Now even the right code is refused from there, the same way...
    clock.now += 30;
    EXPECT_EQ(TryCode(3, host.Code()), "Code klopt niet.");
    // ...but not from another device.
    EXPECT_EQ(TryCode(4, host.Code()), "welcome");
    // Once the minute is over the address may try again.
    clock.now += 31;
    EXPECT_EQ(TryCode(3, host.Code()), "welcome");
}

TEST_F(CodeGuessTest, TheWrongCodeTableStaysBoundedAndDropsTheOldestFirst) {
    for (int i = 0; i < 5; ++i)
        TryCode(2, Wrong());
    clock.now += 1;
    // More addresses than the table holds, each with one wrong code: the oldest go first.
    for (int last = 10; last < 10 + 300; ++last) {
        net::IpAddress from = net::IpAddress::V4(127, 0, static_cast<std::uint8_t>(last / 200 + 1),
                                                 static_cast<std::uint8_t>(last % 200 + 2));
        RawPeer raw = RawPeer::Connect(port, from);
        WireMessage join = Message("join");
        join.code = Wrong();
        raw.Send(join);
        ASSERT_TRUE(Eventually([&] {
            host.Poll(clock.Now());
            return raw.ClosedByOtherSide(0.001);
        }));
    }
    // The table stayed bounded and dropped 127.0.0.2's old lockout first; a
    // recent guesser still counts, and the host serves the right code as ever.
    EXPECT_EQ(TryCode(2, host.Code()), "welcome");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(TryCode(1, Wrong()), "Code klopt niet.");
    EXPECT_EQ(TryCode(1, host.Code()), "welcome");
}

} // namespace
} // namespace zindle
