// Phones in the room: members over the host's WebSocket beside members over
// TCP. A WebSocket member must be seated, timed, limited and dropped exactly
// as a TCP member is; the room cannot tell them apart.

#include "RoomFixture.h"

#include <gtest/gtest.h>

namespace zindle {
namespace {

using namespace test;

class WebSocketRoomTest : public RoomTest {
protected:
    auto HostPoll() {
        return [this] { host.Poll(clock.Now()); };
    }
    RawSocket Raw() { return RawSocket::Open(host.WebPort(), HostPoll()); }
    using RoomTest::TryCode;
    // One join over a raw WebSocket: the kind of the host's answer, or its words.
    std::string TryCode(RawSocket& raw, const std::string& joinCode) {
        WireMessage join = Message("join");
        join.code = joinCode;
        if (!raw.Send(join)) return "not sent";
        std::optional<WireMessage> answer = raw.Next(HostPoll());
        if (!answer) return "nothing";
        return answer->kind == "error" ? answer->error : answer->kind;
    }
};

TEST_F(WebSocketRoomTest, APhoneAndADeviceShareOneRoom) {
    Client& device = Joined(Transport::Tcp);
    Client& phone = Joined(Transport::WebSocket);
    EXPECT_EQ(device.room.LocalId(), 1);
    EXPECT_EQ(phone.room.LocalId(), 2);
    EXPECT_EQ(RoomStatus(phone.room), WelcomeText);
    EXPECT_EQ(host.Humans(), 3);
    EXPECT_FALSE(IsBot(2));

    // Both steer their own seats, and both see the host's state.
    const PlayerState deviceBefore = hostSimulation.State().players[1];
    const PlayerState phoneBefore = hostSimulation.State().players[2];
    for (int i = 0; i < 5; ++i) {
        device.room.Input(1, 0, false);
        phone.room.Input(0, 1, false);
    }
    ASSERT_TRUE(Eventually([&] {
        PollAll();
        auto counts = host.InputCounts();
        return counts.size() == 2 && counts[0].applied == 5 && counts[1].applied == 5;
    })) << "every input of both arrives";
    hostSimulation.Step(PartySimulation::Tick);
    clock.now += 0.25f;
    ASSERT_TRUE(Eventually([&] {
        PollAll();
        return device.room.RemoteState() == hostSimulation.State() &&
               phone.room.RemoteState() == hostSimulation.State();
    })) << "both draw exactly the host's state";
    EXPECT_GT(hostSimulation.State().players[1].x, deviceBefore.x);
    EXPECT_GT(hostSimulation.State().players[2].z, phoneBefore.z);

    phone.room.Dispose();
    ASSERT_TRUE(Eventually([&] {
        PollAll();
        return IsBot(2);
    })) << "the phone's leaving hands its seat back";
    EXPECT_TRUE(device.room.IsClient());
}

TEST_F(WebSocketRoomTest, RefusalsReachAPhoneInTheHostsWords) {
    RawSocket wrong = Raw();
    EXPECT_EQ(TryCode(wrong, Wrong()), "Code klopt niet.");
    EXPECT_TRUE(wrong.Closed(HostPoll())) << "the host closes after a refusal";

    Client& phone = NewClient(Transport::WebSocket);
    hostSimulation.Start(PartyGame::Obstacle);
    Join(phone, host.Code());
    EXPECT_EQ(RoomStatus(phone.room), "De ronde loopt al. Probeer in de Plaza.");
    EXPECT_FALSE(phone.room.IsClient());

    hostSimulation.Start(PartyGame::Plaza);
    for (int i = 0; i < 7; ++i)
        Joined(i % 2 ? Transport::Tcp : Transport::WebSocket);
    Client& eighth = NewClient(Transport::WebSocket);
    Join(eighth, host.Code());
    EXPECT_EQ(RoomStatus(eighth.room), "Kamer is vol (8 spelers).");
}

TEST_F(WebSocketRoomTest, APhoneKeepsTheSameTimers) {
    RawSocket idle = Raw();
    host.Poll(clock.Now()); // taken up now, at 0 s
    RawSocket quiet = Raw();
    host.Poll(clock.Now());
    ASSERT_EQ(TryCode(quiet, host.Code()), "welcome");
    clock.now = 4;
    host.Poll(clock.Now());
    EXPECT_FALSE(idle.closed);
    clock.now = 4.001f;
    EXPECT_TRUE(idle.Closed(HostPoll())) << "a link that does not join is dropped after 4 s";

    clock.now = 10.001f;
    EXPECT_TRUE(quiet.Closed(HostPoll())) << "a seated link that falls silent is dropped after 10 s";
    EXPECT_TRUE(IsBot(1));
    EXPECT_EQ(host.Humans(), 1);

    Client& phone = Joined(Transport::WebSocket);
    clock.now += 8; // the host is not polled from here on, so nothing more is sent
    phone.room.Poll(clock.Now());
    EXPECT_TRUE(phone.room.IsClient());
    clock.now += 0.001f;
    phone.room.Poll(clock.Now());
    EXPECT_EQ(RoomStatus(phone.room), LostText) << "a phone that hears nothing for 8 s plays solo";
}

TEST_F(WebSocketRoomTest, PhonesAndDevicesShareTheLimits) {
    // Twelve connections in all, whichever way they came.
    std::vector<RawPeer> devices;
    std::vector<RawSocket> phones;
    for (int i = 0; i < 6; ++i) {
        devices.push_back(RawPeer::Connect(port));
        phones.push_back(Raw());
        host.Poll(clock.Now());
    }
    RawSocket thirteenth = Raw();
    EXPECT_TRUE(thirteenth.Closed(HostPoll())) << "a thirteenth link is closed at once";
    RawPeer fourteenth = RawPeer::Connect(port);
    EXPECT_TRUE(Eventually([&] {
        host.Poll(clock.Now());
        return fourteenth.ClosedByOtherSide(0.001);
    }));
    devices.clear();
    phones.clear();
    clock.now += 4.5; // the twelve never joined
    host.Poll(clock.Now());

    // Wrong codes count per address: five over WebSocket lock 127.0.0.1 out
    // over TCP too, right code or not.
    for (int i = 0; i < 5; ++i) {
        RawSocket guess = Raw();
        EXPECT_EQ(TryCode(guess, Wrong()), "Code klopt niet.");
    }
    EXPECT_EQ(TryCode(1, host.Code()), "Code klopt niet.");
}

TEST_F(WebSocketRoomTest, APhoneThatBreaksTheFramingIsDroppedAloneAsADeviceWouldBe) {
    Client& device = Joined(Transport::Tcp);
    RawSocket huge = Raw();
    ASSERT_EQ(TryCode(huge, host.Code()), "welcome");
    // One line longer than any the room takes, in two messages.
    const std::string half(9000, 'x');
    ASSERT_TRUE(huge.Send("{\"kind\":\"input\",\"pad\":\"" + half));
    ASSERT_TRUE(huge.Send(half + "\"}\n"));
    EXPECT_TRUE(huge.Closed(HostPoll()));
    EXPECT_TRUE(IsBot(2));
    EXPECT_TRUE(device.room.IsClient());

    // Lines that span messages, or share one, are the same lines.
    RawSocket split = Raw();
    ASSERT_EQ(TryCode(split, host.Code()), "welcome");
    WireMessage input = Message("input");
    input.seq = 1;
    std::string two = Line(input);
    input.seq = 2;
    two += Line(input);
    ASSERT_TRUE(split.Send(two.substr(0, 10)));
    ASSERT_TRUE(split.Send(two.substr(10)));
    ASSERT_TRUE(Eventually([&] {
        host.Poll(clock.Now());
        auto counts = host.InputCounts();
        return counts.size() == 2 && counts[1].seq == 2;
    }));
    EXPECT_EQ(host.InputCounts()[1].applied, 2);
}

TEST_F(WebSocketRoomTest, APhoneThatStopsReadingLosesItsSeat) {
    Client& device = Joined(Transport::Tcp);
    RawSocket deaf = Raw();
    ASSERT_EQ(TryCode(deaf, host.Code()), "welcome");
    // From here the phone sends its input but never reads what it is sent.
    WireMessage input = Message("input");
    bool dropped = false;
    std::int64_t applied = 0;
    double since = clock.now;
    for (int i = 0; i < 20000 && !dropped; ++i) {
        clock.now += 0.125f;
        input.seq = i + 1;
        deaf.Send(input);
        hostSimulation.Step(PartySimulation::Tick);
        device.room.Input(0, 0, false);
        PollAll();
        if (auto counts = host.InputCounts(); counts.size() == 2) applied = counts[1].applied;
        dropped = IsBot(2);
    }
    EXPECT_TRUE(dropped) << "the seat of a phone that stopped reading goes back to its bot";
    // Within seconds, its inputs arriving all along: the keep-up rule, not the ten seconds of silence.
    EXPECT_LT(clock.now - since, 10.0);
    EXPECT_GT(applied, 8);
    EXPECT_TRUE(device.room.IsClient());
}

// Idle and half-sent page requests hold connections of the web port, never
// the room: seated members, on either transport, get every snapshot as ever.
TEST_F(WebSocketRoomTest, TwoHundredIdleOrHalfSentPageRequestsLeaveTheMembersServed) {
    Client& device = Joined(Transport::Tcp);
    Client& phone = Joined(Transport::WebSocket);
    std::vector<RawPeer> loiterers;
    for (int i = 0; i < 200; ++i) {
        loiterers.push_back(RawPeer::Connect(host.WebPort()));
        if (i % 2) loiterers.back().Send("GET /index.wasm HTTP/1.1\r\nHost: 127.0.0.1");
        if (i % 10 == 0) host.Poll(clock.Now());
    }
    for (int round = 0; round < 5; ++round) {
        for (int i = 0; i < 3; ++i)
            hostSimulation.Step(PartySimulation::Tick);
        clock.now += 0.125f;
        device.room.Input(0, 0, false);
        phone.room.Input(0, 0, false);
        ASSERT_TRUE(Eventually([&] {
            PollAll();
            return device.room.RemoteState() == hostSimulation.State() &&
                   phone.room.RemoteState() == hostSimulation.State();
        })) << "snapshot "
            << round << " reached both members";
    }
    EXPECT_TRUE(device.room.IsClient());
    EXPECT_TRUE(phone.room.IsClient());
    EXPECT_EQ(host.Humans(), 3);
}

} // namespace
} // namespace zindle
