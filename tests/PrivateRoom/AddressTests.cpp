// Which addresses count as the local network, which one a host shows, and
// which join arguments are refused before any connection is tried. Only
// loopback addresses are ever connected to here.

#include "Runtime/PartyApp/RoomStatus.h"
#include "Runtime/PrivateRoom/PrivateRoom.h"
#include "tests/support/Loopback.h"

#include <gtest/gtest.h>

namespace zindle {
namespace {

using net::IpAddress;

TEST(PrivateAddressTest, CoversTheThreePrivateRangesAndLoopback) {
    struct Case {
        const char* ip;
        bool isPrivate;
    };
    const Case cases[] = {
        {"10.0.0.0", true},       {"10.255.255.255", true},   {"127.0.0.1", true},
        {"127.255.0.9", true},    {"172.15.0.1", false},      {"172.16.0.1", true},
        {"172.31.255.255", true}, {"172.32.0.1", false},      {"192.168.0.0", true},
        {"192.168.1.12", true},   {"192.169.0.1", false},     {"192.167.255.1", false},
        {"169.254.10.1", false},  {"8.8.8.8", false},         {"11.0.0.1", false},
        {"0.0.0.0", false},       {"255.255.255.255", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PrivateRoom::PrivateAddress(*IpAddress::ParseV4(c.ip)), c.isPrivate) << c.ip;

    std::array<std::uint8_t, 16> v6{};
    v6[0] = 10; // begins like 10/8, but is IPv6
    EXPECT_FALSE(PrivateRoom::PrivateAddress(IpAddress::V6(v6)));
}

TEST(LocalAddressTest, ShowsTheFirstPrivateNonLoopbackIpv4InTheSystemsOrder) {
    // The parse result is dereferenced unchecked, so pass only text that is a valid dotted IPv4
    // address.
    auto v4 = [](const char* text) { return *IpAddress::ParseV4(text); };
    std::array<std::uint8_t, 16> v6bytes{};
    v6bytes[0] = 0xfe;
    v6bytes[1] = 0x80;
    const IpAddress v6 = IpAddress::V6(v6bytes);
    const std::string hint = "Controleer wifi-instellingen";
    struct Case {
        std::vector<IpAddress> own;
        std::string shown;
    };
    const Case cases[] = {
        {{v4("127.0.0.1"), v4("192.168.1.12")}, "192.168.1.12"},
        {{v4("10.0.0.5"), v4("192.168.1.12")}, "10.0.0.5"},
        {{v6, v4("172.20.1.2")}, "172.20.1.2"},
        {{v4("8.8.4.4")}, hint},
        {{v4("169.254.10.1")}, hint},
        {{v6}, hint},
        {{v4("127.0.0.1")}, hint},
        {{}, hint},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PrivateRoom::LocalAddress(c.own), c.shown);
    // A failed lookup is an empty optional, which differs from the empty list in the last row but
    // has to end in the same hint.
    EXPECT_EQ(PrivateRoom::LocalAddress(std::nullopt), hint) << "a failed lookup";

    // This machine's own answer is one of the two forms.
    std::string own = PrivateRoom::LocalAddress();
    // The result depends on the machine running the test, so no fixed address can be expected. The
    // hint does not parse as IPv4, which is why it is compared as text before the parsed value is
    // used.
    auto parsed = IpAddress::ParseV4(own);
    EXPECT_TRUE(own == hint || (parsed && PrivateRoom::PrivateAddress(*parsed) && !parsed->IsLoopback()))
        << own;
}

TEST(JoinTest, UnusableArgumentsAreRefusedWithoutAConnection) {
    struct Case {
        const char* address;
        const char* code;
        const char* status;
    };
    const char* badAddress = "Gebruik het lokale IPv4-adres van de host.";
    const char* badCode = "Vul de code van 6 cijfers in.";
    const Case cases[] = {
        {"8.8.8.8", "123456", badAddress},
        {"::1", "123456", badAddress},
        {"fe80::1", "123456", badAddress},
        {"localhost", "123456", badAddress},
        {"169.254.1.1", "123456", badAddress},
        {"127.1", "123456", badAddress},
        {"", "123456", badAddress},
        {" 127.0.0.1", "123456", badAddress},
        {"8.8.8.8", "12a456", badAddress}, // the address is tested first
        {"127.0.0.1", "12345", badCode},
        {"127.0.0.1", "1234567", badCode},
        {"127.0.0.1", "12a456", badCode},
        {"127.0.0.1", "", badCode},
        {"127.0.0.1", "+-1234", badCode},
        {"127.0.0.1", "12345 ", badCode},
        {"127.0.0.1", "１２３４５６", badCode},
    };
    test::ManualClock clock;
    PartySimulation simulation;
    // Nothing listens there: an attempt to connect would show as a different status.
    PrivateRoom room(simulation, RoomSettings::OnPort(9));
    for (const Case& c : cases) {
        room.Join(c.address, c.code);
        EXPECT_EQ(RoomStatus(room), c.status) << c.address << " / " << c.code;
        // A connect begun by Join could still be pending at the first status check. Polling gives
        // it the chance to change the status.
        room.Poll(clock.Now());
        EXPECT_EQ(RoomStatus(room), c.status) << "no connect was started";
        EXPECT_FALSE(room.IsClient());
    }
    EXPECT_EQ(simulation.State().round, 1) << "a refused join does not touch the simulation";
}

TEST(JoinTest, JoiningFirstClosesTheRoomThisDeviceHosts) {
    test::ManualClock clock;
    PartySimulation simulation;
    // Port 0 lets the system pick a free port, which ListeningPort then reports to the guest.
    PrivateRoom room(simulation, RoomSettings::OnPort(0));
    ASSERT_TRUE(room.Host());
    test::RawPeer guest = test::RawPeer::Connect(room.ListeningPort());
    room.Poll(clock.Now());
    // The address is refused, yet hosting ends all the same: the old room is given up whether or
    // not the new join can go ahead. The guest notices because its connection is closed.
    room.Join("8.8.8.8", "123456");
    EXPECT_FALSE(room.IsHost());
    EXPECT_TRUE(room.Code().empty());
    EXPECT_EQ(RoomStatus(room), "Gebruik het lokale IPv4-adres van de host.");
    EXPECT_TRUE(guest.ClosedByOtherSide());
}

} // namespace
} // namespace zindle
