#pragma once

// What the room suites share: a clock that tests move by hand, waiting for
// loopback delivery (Eventually.h), and the other device played by the test as
// a plain connection that writes raw bytes and reads lines.

#include "Runtime/PrivateRoom/RoomClock.h"
#include "Runtime/PrivateRoom/WireMessage.h"
#include "platform/net/Tcp.h"
#include "tests/support/Eventually.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace zindle::test {

class ManualClock : public RoomClock {
public:
    double now = 0;
    double Now() override { return now; }
};

inline std::string Line(const WireMessage& m) {
    std::string line;
    WriteWireLine(line, m);
    return line;
}

inline WireMessage Message(std::string kind) {
    WireMessage m;
    m.kind = std::move(kind);
    return m;
}

class RawPeer {
public:
    RawPeer() = default;
    explicit RawPeer(net::TcpConnection c) : connection(std::move(c)) {}

    // Connects from `from` to 127.0.0.1:port and waits for the handshake.
    static RawPeer Connect(std::uint16_t port, const net::IpAddress& from = Loopback) {
        net::TcpConnection c = net::TcpConnection::Create();
        c.BindLocal(from);
        c.BeginConnect(Loopback, port);
        Eventually([&] { return c.PollConnect() != net::ConnectProgress::Pending; });
        return RawPeer(std::move(c));
    }

    bool IsConnected() const { return connection.IsConnected(); }

    // All of `bytes`, waiting for room in the socket when it is full.
    bool Send(std::string_view bytes) {
        std::size_t sent = 0;
        return Eventually([&] {
                   auto n =
                       connection.Send(std::as_bytes(std::span(bytes.data() + sent, bytes.size() - sent)));
                   if (n) sent += *n;
                   return sent == bytes.size() || !connection.HasSocket();
               }) &&
               sent == bytes.size();
    }
    bool Send(const WireMessage& m) { return Send(Line(m)); }

    // The next complete line without its "\n", waiting up to `seconds`.
    std::optional<std::string> NextLine(double seconds = 3.0) {
        std::optional<std::string> line;
        Eventually(
            [&] {
                Pump();
                std::size_t feed = pending.find('\n');
                if (feed == std::string::npos) return closed;
                line = pending.substr(0, feed);
                pending.erase(0, feed + 1);
                return true;
            },
            seconds);
        return line;
    }
    std::optional<WireMessage> NextMessage(double seconds = 3.0) {
        auto line = NextLine(seconds);
        return line ? ParseWireMessage(*line) : std::nullopt;
    }
    // The next message of `kind`, skipping others (such as snapshots).
    std::optional<WireMessage> Next(std::string_view kind, double seconds = 3.0) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            auto m = NextMessage(seconds);
            if (!m) return std::nullopt;
            if (m->kind == kind) return m;
        }
        return std::nullopt;
    }

    // Waits for the other side to close, dropping whatever arrives before.
    bool ClosedByOtherSide(double seconds = 3.0) {
        return Eventually(
            [&] {
                Pump();
                return closed;
            },
            seconds);
    }
    // Nothing arrives and the connection stays open for `seconds` of real time.
    bool Quiet(double seconds = 0.05) {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        Pump();
        return pending.empty() && !closed;
    }
    // Everything that arrived so far, as lines.
    std::vector<std::string> Drain(double settle = 0.05) {
        std::this_thread::sleep_for(std::chrono::duration<double>(settle));
        Pump();
        std::vector<std::string> lines;
        for (std::size_t feed; (feed = pending.find('\n')) != std::string::npos;) {
            lines.push_back(pending.substr(0, feed));
            pending.erase(0, feed + 1);
        }
        return lines;
    }

    void Close() { connection.Close(); }
    // What arrived after the last line feed.
    const std::string& Unfinished() const { return pending; }

    net::TcpConnection connection;

private:
    void Pump() {
        std::array<std::byte, 65536> chunk;
        while (!closed) {
            net::Received got = connection.Receive(chunk);
            if (got.outcome == net::Received::Outcome::Nothing) return;
            if (got.outcome != net::Received::Outcome::Bytes) {
                closed = true;
                return;
            }
            pending.append(reinterpret_cast<const char*>(chunk.data()), got.bytes);
        }
    }

    std::string pending;
    bool closed = false;
};

// A connected pair on loopback: `local` for the code under test, `remote` for the test.
struct LoopbackPair {
    net::TcpConnection local;
    RawPeer remote;
};

inline LoopbackPair ConnectedPair() {
    auto listener = net::TcpListener::Open(0, 8, Loopback);
    LoopbackPair pair;
    if (!listener) return pair;
    pair.remote = RawPeer::Connect(listener->Port());
    Eventually([&] { return listener->HasPending(); });
    pair.local = listener->Accept();
    return pair;
}

} // namespace zindle::test
