// The socket layer on real loopback sockets: addresses, the non-blocking
// listener and connection, and the random source.

#include "platform/net/IpAddress.h"
#include "platform/net/OwnAddresses.h"
#include "platform/net/SecureRandom.h"
#include "platform/net/Tcp.h"
#include "tests/net/NetTestSupport.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace zindle::net {
namespace {

// Both ends of one loopback connection, together with the listener that accepted it. The tests
// hold it as one value, so the listener stays open for as long as the two ends are in use.
struct Pair {
    TcpListener listener;
    TcpConnection client;
    TcpConnection server;
};

// Connecting does not block, so the order matters: listen, start the connect, poll until the
// client is connected, wait until the listener has it pending, and only then accept. Accepting
// earlier could give a connection without a socket. The checks are EXPECT because ASSERT can't be
// used in a function that returns a value.
Pair Connected() {
    Pair pair;
    // Port 0 lets the system pick a free port, which the client then reads back through Port();
    // suites running side by side do not collide.
    pair.listener = *TcpListener::Open(0, 8, Loopback);
    pair.client = TcpConnection::Create();
    pair.client.BeginConnect(Loopback, pair.listener.Port());
    EXPECT_TRUE(Eventually([&] { return pair.client.PollConnect() == ConnectProgress::Connected; }));
    EXPECT_TRUE(Eventually([&] { return pair.listener.HasPending(); }));
    pair.server = pair.listener.Accept();
    EXPECT_TRUE(pair.server.IsConnected());
    return pair;
}

TEST(IpAddressTest, ParsesOnlyFourPlainDecimalNumbers) {
    struct Case {
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        {"192.168.1.12", true}, {"0.0.0.0", true},    {"255.255.255.255", true},
        {"10.0.0.5", true},     {"127.1", false},     {"256.1.1.1", false},
        {"1.2.3", false},       {"1.2.3.4.5", false}, {"010.0.0.1", false},
        {"0x7f.0.0.1", false},  {" 1.2.3.4", false},  {"1.2.3.4 ", false},
        {"1..2.3", false},      {"1.2.3.", false},    {"", false},
        {"::1", false},         {"localhost", false}, {"1.2.3.4/8", false},
        {"1.2.3.-4", false},    {"1.2.3.+4", false},  {"1.2.3.0004", false},
        {"99999999999", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IpAddress::ParseV4(c.text).has_value(), c.valid) << c.text;

    auto ip = IpAddress::ParseV4("192.168.1.12");
    ASSERT_TRUE(ip);
    EXPECT_TRUE(ip->IsV4());
    // The bytes come in the order they are written, 192 first, whatever the byte order of the
    // machine.
    EXPECT_EQ(std::vector<std::uint8_t>(ip->Bytes().begin(), ip->Bytes().end()),
              (std::vector<std::uint8_t>{192, 168, 1, 12}));
    EXPECT_EQ(ip->ToString(), "192.168.1.12");
}

TEST(IpAddressTest, LoopbackCoversTheWholeBlockAndIpv6One) {
    EXPECT_TRUE(IpAddress::V4(127, 0, 0, 1).IsLoopback());
    EXPECT_TRUE(IpAddress::V4(127, 200, 3, 4).IsLoopback());
    EXPECT_FALSE(IpAddress::V4(128, 0, 0, 1).IsLoopback());
    // ::1 is fifteen zero bytes followed by a 1.
    std::array<std::uint8_t, 16> one{};
    one[15] = 1;
    EXPECT_TRUE(IpAddress::V6(one).IsLoopback());
    EXPECT_FALSE(IpAddress::V6(one).IsV4());
    EXPECT_EQ(IpAddress::V6(one).ToString(), "::1");
    EXPECT_EQ(IpAddress::V6(one).Bytes().size(), 16u);
}

TEST(TcpTest, BytesTravelBothWaysAndReadinessNeverWaits) {
    Pair pair = Connected();
    // Compared with a full optional on purpose: an optional holding false means a live socket with
    // nothing to read, while an empty one means there is no answer at all. A plain truth check
    // would mix up the two.
    EXPECT_EQ(pair.server.Readable(), std::optional<bool>(false));
    EXPECT_EQ(pair.server.Available(), std::optional<std::size_t>(0));

    ASSERT_EQ(pair.client.Send(Bytes("hello")), std::optional<std::size_t>(5));
    // TCP is a stream and may deliver in pieces, so this waits for all 5 bytes before the single
    // Receive below expects them together.
    ASSERT_TRUE(Eventually([&] { return pair.server.Available() == std::optional<std::size_t>(5); }));
    EXPECT_EQ(pair.server.Readable(), std::optional<bool>(true));
    std::array<std::byte, 16> in{};
    Received got = pair.server.Receive(in);
    ASSERT_EQ(got.outcome, Received::Outcome::Bytes);
    ASSERT_EQ(got.bytes, 5u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(in.data()), 5), "hello");
    // Drained but still open gives Nothing, which a caller must keep apart from Closed.
    EXPECT_EQ(pair.server.Receive(in).outcome, Received::Outcome::Nothing);

    ASSERT_EQ(pair.server.Send(Bytes("back")), std::optional<std::size_t>(4));
    ASSERT_TRUE(Eventually([&] { return pair.client.Available() == std::optional<std::size_t>(4); }));
}

TEST(TcpTest, ABoundClientIsSeenFromItsOwnLoopbackAddress) {
    TcpListener listener = *TcpListener::Open(0, 8);
    for (std::uint8_t last : {1, 2, 9}) {
        TcpConnection client = TcpConnection::Create();
        ASSERT_TRUE(client.BindLocal(IpAddress::V4(127, 0, 0, last)));
        client.BeginConnect(Loopback, listener.Port());
        ASSERT_TRUE(Eventually([&] { return client.PollConnect() == ConnectProgress::Connected; }));
        ASSERT_TRUE(Eventually([&] { return listener.HasPending(); }));
        TcpConnection server = listener.Accept();
        EXPECT_EQ(server.RemoteAddress(), IpAddress::V4(127, 0, 0, last));
        EXPECT_EQ(client.RemoteAddress(), Loopback);
    }
    EXPECT_EQ(TcpConnection().RemoteAddress(), std::nullopt);
    EXPECT_EQ(TcpConnection::Create().RemoteAddress(), std::nullopt); // not connected
    EXPECT_FALSE(TcpConnection().BindLocal(Loopback));
}

TEST(TcpTest, UnsentCountsWhatTheOtherSideHasNotTakenYet) {
    Pair pair = Connected();
    EXPECT_EQ(pair.client.Unsent(), std::optional<std::size_t>(0));
    // The other side never reads: after its receive window, bytes stay queued here.
    std::string chunk(65536, 'x');
    std::size_t sent = 0;
    // Ends at the first send that gives no count. A send may take only part of the chunk, so the
    // counts it returns are added up, not the chunk's size.
    while (auto n = pair.client.Send(Bytes(chunk)))
        sent += *n;
    ASSERT_TRUE(pair.client.Unsent());
    EXPECT_GT(*pair.client.Unsent(), 0u);
    // Less than the total, because what already reached the other side's receive buffer no longer
    // counts as unsent.
    EXPECT_LT(*pair.client.Unsent(), sent);
    // Once it reads everything, nothing waits any more.
    std::array<std::byte, 65536> in{};
    std::size_t taken = 0;
    // Each drain makes room for more of the queued bytes, so one pass is not enough. Unsent can
    // reach 0 a little after the last byte is read, hence both conditions.
    EXPECT_TRUE(Eventually([&] {
        while (true) {
            Received got = pair.server.Receive(in);
            if (got.outcome != Received::Outcome::Bytes) break;
            taken += got.bytes;
        }
        return taken == sent && pair.client.Unsent() == std::optional<std::size_t>(0);
    }));
    EXPECT_EQ(TcpConnection().Unsent(), std::nullopt);
}

// What the other side leaves unread there closes the window it offers here,
// and reading opens it again, with or without a receive buffer that can grow.
TEST(TcpTest, PeerWindowClosesAsTheOtherSideLeavesBytesUnreadAndOpensAsItReads) {
    // 0 leaves the system's own buffer in place; 8192 sets one. The pair is built by hand here
    // because the size must be set between Create and BeginConnect, before the handshake announces
    // a window.
    for (int receiveBuffer : {0, 8192}) {
        SCOPED_TRACE(receiveBuffer);
        Pair pair;
        pair.listener = *TcpListener::Open(0, 8, Loopback);
        pair.client = TcpConnection::Create();
        if (receiveBuffer) {
            ASSERT_TRUE(pair.client.SetReceiveBuffer(receiveBuffer));
        }
        pair.client.BeginConnect(Loopback, pair.listener.Port());
        ASSERT_TRUE(Eventually([&] { return pair.client.PollConnect() == ConnectProgress::Connected; }));
        ASSERT_TRUE(Eventually([&] { return pair.listener.HasPending(); }));
        pair.server = pair.listener.Accept();

        std::optional<std::size_t> open = pair.server.PeerWindow();
        ASSERT_TRUE(open);
        ASSERT_GT(*open, 0u);
        // Lines of a snapshot's size, one at a time, until the window is shut.
        const std::string line(1800, 'x');
        std::size_t sent = 0;
        // At most 1000 lines, 1,800,000 bytes, so a window that stays open ends in a failed check
        // and not an endless loop. The pause gives the other side's acknowledgements time to
        // arrive. A missing window also ends the loop, but then fails the comparison with 0 below.
        for (int i = 0; i < 1000 && pair.server.PeerWindow().value_or(0) > 0; ++i) {
            if (auto n = pair.server.Send(Bytes(line))) sent += *n;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(pair.server.PeerWindow(), std::optional<std::size_t>(0)) << sent << " bytes sent";
        EXPECT_GT(sent, 0u);

        std::array<std::byte, 65536> in{};
        EXPECT_TRUE(Eventually([&] {
            while (pair.client.Receive(in).outcome == Received::Outcome::Bytes) {
            }
            // The reader's side tells of its new room with its next segment.
            pair.client.Send(Bytes("a"));
            // Reopened means at least as wide as it was before the first line was sent.
            return pair.server.PeerWindow().value_or(0) >= *open;
        }));
    }
    EXPECT_EQ(TcpConnection().PeerWindow(), std::nullopt);
    EXPECT_FALSE(TcpConnection().SetReceiveBuffer(4096));
}

// Readable with 0 bytes available is how a close shows itself; the Receive that follows tells it
// as Closed.
TEST(TcpTest, AClosedOtherSideIsReadableWithNothingAvailable) {
    Pair pair = Connected();
    pair.client.Close();
    ASSERT_TRUE(Eventually([&] { return pair.server.Readable() == std::optional<bool>(true); }));
    EXPECT_EQ(pair.server.Available(), std::optional<std::size_t>(0));
    std::array<std::byte, 4> in{};
    EXPECT_EQ(pair.server.Receive(in).outcome, Received::Outcome::Closed);
}

// On POSIX systems, writing to a reset connection raises SIGPIPE by default, which would end the
// whole test program; getting past the loop is part of the check.
TEST(TcpTest, SendingToAClosedPeerFailsWithoutASignal) {
    Pair pair = Connected();
    pair.server.Close();
    // The first send may still be taken by the system; the reset that answers it fails the next.
    EXPECT_TRUE(Eventually([&] { return !pair.client.Send(Bytes("ping")); }));

    pair.client.Close();
    EXPECT_FALSE(pair.client.Send(Bytes("x")));
    EXPECT_FALSE(pair.client.HasSocket());
    EXPECT_FALSE(pair.client.Readable());
    std::array<std::byte, 4> in{};
    // After its own Close the connection answers Failed, not Closed, which stands for the other
    // side having ended it.
    EXPECT_EQ(pair.client.Receive(in).outcome, Received::Outcome::Failed);
    EXPECT_FALSE(TcpConnection().Send(Bytes("x")));
}

TEST(TcpTest, ConnectToAPortWithoutListenerFails) {
    std::uint16_t port;
    {
        // Borrows a port the system considers free; the probe goes out of scope at the brace,
        // before the connect, so nobody listens there.
        auto probe = TcpListener::Open(0, 1, Loopback);
        ASSERT_TRUE(probe);
        port = probe->Port();
    }
    TcpConnection c = TcpConnection::Create();
    c.BeginConnect(Loopback, port);
    EXPECT_TRUE(Eventually([&] { return c.PollConnect() == ConnectProgress::Failed; }));
    EXPECT_FALSE(c.IsConnected());
}

TEST(TcpTest, ConnectToAFullBacklogStaysPending) {
    // A listener whose accept queue is full drops new handshakes, so a connect
    // to it neither completes nor fails while the test looks.
    auto listener = TcpListener::Open(0, 0, Loopback);
    ASSERT_TRUE(listener);
    // Kept in a vector so their sockets stay open and go on filling the queue.
    std::vector<TcpConnection> fillers;
    for (int i = 0; i < 4; ++i) {
        fillers.push_back(TcpConnection::Create());
        fillers.back().BeginConnect(Loopback, listener->Port());
        // The result is ignored: once the queue is full, later fillers stay pending too, and each
        // costs at most 0.2 seconds.
        Eventually([&] { return fillers.back().PollConnect() != ConnectProgress::Pending; }, 0.2);
    }
    TcpConnection late = TcpConnection::Create();
    late.BeginConnect(Loopback, listener->Port());
    // A refusal on loopback would show well within this time, so still Pending means the handshake
    // went unanswered.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(late.PollConnect(), ConnectProgress::Pending);
}

TEST(TcpTest, AListenerCannotTakeABusyPort) {
    auto first = TcpListener::Open(0, 8);
    ASSERT_TRUE(first);
    EXPECT_FALSE(TcpListener::Open(first->Port(), 8));
    // Read before Close, while the listener still has its port.
    std::uint16_t port = first->Port();
    first->Close();
    // Free again at once, thanks to SO_REUSEADDR.
    EXPECT_TRUE(TcpListener::Open(port, 8));
}

TEST(TcpTest, AcceptWithoutAWaitingConnectionGivesNoSocket) {
    auto listener = TcpListener::Open(0, 8, Loopback);
    ASSERT_TRUE(listener);
    EXPECT_FALSE(listener->HasPending());
    // Accept returns at once with an empty connection when none is waiting, so callers must check
    // HasSocket.
    EXPECT_FALSE(listener->Accept().HasSocket());
}

TEST(SecureRandomTest, FillsLargeRequestsAndDiffersBetweenDraws) {
    // Above 256 bytes the kernel may answer in pieces.
    std::vector<std::byte> a(4096), b(4096);
    ASSERT_TRUE(SecureRandom(a));
    ASSERT_TRUE(SecureRandom(b));
    EXPECT_NE(a, b);
    // Not left as zeros anywhere: a 64-byte run of zeros would mean a short fill.
    for (std::size_t i = 0; i + 64 <= a.size(); i += 64)
        EXPECT_FALSE(
            std::all_of(a.begin() + i, a.begin() + i + 64, [](std::byte x) { return x == std::byte{0}; }));
    // An empty request succeeds, having nothing to fill.
    EXPECT_TRUE(SecureRandom({}));
}

// Loopback is looked for because it does not depend on the machine having a network.
TEST(OwnAddressesTest, ListsTheLoopbackInterface) {
    auto own = OwnAddresses();
    ASSERT_TRUE(own);
    EXPECT_NE(std::find(own->begin(), own->end(), Loopback), own->end());
}

} // namespace
} // namespace zindle::net
