#pragma once

// A host room on a free port, serving a small web client on another, and any
// number of client rooms over TCP or over the host's WebSocket, all on one
// moved clock, polled together the way frame loops would poll them.

#include "Runtime/PartyApp/RoomStatus.h"
#include "Runtime/PrivateRoom/PrivateRoom.h"
#include "tests/support/Loopback.h"
#include "tests/support/WebSockets.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace zindle::test {

inline constexpr const char* ConnectingText = "Verbinden met privékamer…";
inline constexpr const char* WelcomeText = "Verbonden met familiekamer";
inline constexpr const char* LostText = "Verbinding verbroken. Je speelt weer solo.";
inline constexpr const char* SoloText = "Solo met 7 bots";

// How a client reaches the host: as a device does, or as a phone's page does.
enum class Transport { Tcp, WebSocket };

inline RoomSettings ClientSettings(std::uint16_t port, Transport transport) {
    RoomSettings settings = RoomSettings::OnPort(port);
    if (transport == Transport::WebSocket) settings.dial = net::DialWebSocket;
    return settings;
}

struct Client {
    explicit Client(std::uint16_t port, Transport transport = Transport::Tcp)
        : room(simulation, ClientSettings(port, transport)) {}
    PartySimulation simulation;
    PrivateRoom room;
};

inline RoomSettings HostSettings() {
    RoomSettings settings = RoomSettings::OnPort(0);
    settings.webPort = 0;
    settings.webClient = WebClientFolder();
    return settings;
}

class RoomTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host.Host());
        port = host.ListeningPort();
        ASSERT_NE(port, 0);
        ASSERT_NE(host.WebPort(), 0) << "the host serves phones as well";
    }

    Client& NewClient(Transport transport = Transport::Tcp) {
        clients.push_back(
            std::make_unique<Client>(transport == Transport::Tcp ? port : host.WebPort(), transport));
        return *clients.back();
    }

    void PollAll() {
        host.Poll(clock.Now());
        for (auto& c : clients)
            c->room.Poll(clock.Now());
    }

    // Polls everyone for a while of real time, for checks that something does not happen.
    void PollFor(double seconds) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            PollAll();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    // Joins and polls everyone until the join has an outcome, then once more
    // so that a refused client has fallen back to solo.
    void Join(Client& c, const std::string& code) {
        c.room.Join("127.0.0.1", code);
        ASSERT_EQ(RoomStatus(c.room), ConnectingText);
        ASSERT_TRUE(Eventually([&] {
            PollAll();
            return RoomStatus(c.room) != ConnectingText;
        })) << "the join never got an answer";
        PollAll();
    }
    Client& Joined(Transport transport = Transport::Tcp) {
        Client& c = NewClient(transport);
        Join(c, host.Code());
        EXPECT_EQ(RoomStatus(c.room), WelcomeText);
        return c;
    }

    // A raw connection that has joined the host with the right code.
    RawPeer RawJoined() {
        RawPeer raw = RawPeer::Connect(port);
        WireMessage join = Message("join");
        join.code = host.Code();
        raw.Send(join);
        std::optional<WireMessage> welcome;
        Eventually([&] {
            host.Poll(clock.Now());
            welcome = raw.NextMessage(0.001);
            return welcome.has_value();
        });
        EXPECT_TRUE(welcome && welcome->kind == "welcome");
        return raw;
    }

    // One join over TCP from 127.0.0.`from` with `joinCode`: the kind of the
    // host's answer, or its words when it refuses.
    std::string TryCode(std::uint8_t from, const std::string& joinCode) {
        RawPeer raw = RawPeer::Connect(port, net::IpAddress::V4(127, 0, 0, from));
        WireMessage join = Message("join");
        join.code = joinCode;
        raw.Send(join);
        std::optional<WireMessage> answer;
        Eventually([&] {
            host.Poll(clock.Now());
            answer = raw.NextMessage(0.001);
            return answer.has_value();
        });
        if (!answer) return "nothing";
        return answer->kind == "error" ? answer->error : answer->kind;
    }
    // A code that is not the room's.
    std::string Wrong() const { return host.Code() == "123456" ? "654321" : "123456"; }

    bool IsBot(int seat) const { return hostSimulation.State().players[seat].bot; }

    ManualClock clock;
    PartySimulation hostSimulation;
    PrivateRoom host{hostSimulation, HostSettings()};
    std::uint16_t port = 0;
    std::vector<std::unique_ptr<Client>> clients;
};

} // namespace zindle::test
