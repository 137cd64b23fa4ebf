#pragma once

// TCP over IPv4 without ever waiting: every socket is non-blocking and
// close-on-exec, readiness is tested with a zero timeout, and a connect runs
// in the background until a later poll sees it finished.

#include "platform/net/FileDescriptor.h"
#include "platform/net/IpAddress.h"
#include "platform/net/Link.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace zindle::net {

class TcpConnection {
public:
    // No socket: every operation fails.
    TcpConnection() = default;
    TcpConnection(TcpConnection&&) noexcept = default;
    TcpConnection& operator=(TcpConnection&&) noexcept = default;

    // A fresh IPv4 stream socket, not yet connected. HasSocket() is false when
    // the system would not give one.
    static TcpConnection Create();
    // An already connected socket, such as one half of a socketpair in a test.
    static TcpConnection Adopt(FileDescriptor fd);

    // Starts connecting in the background. A connect that fails at once
    // (refused on the spot, no socket) is reported by the next PollConnect,
    // so callers have one place to handle every outcome.
    void BeginConnect(const IpAddress& address, std::uint16_t port);
    // Before BeginConnect: sends from `address` (any free port) instead of the
    // address the system would pick. False when the system refuses.
    bool BindLocal(const IpAddress& address);
    // Tests once, without waiting, whether the connect has finished.
    ConnectProgress PollConnect();

    // Before BeginConnect: holds the system's receive buffer to about `bytes`,
    // which also keeps the receive window it offers from ever growing.
    bool SetReceiveBuffer(int bytes);
    bool SetNoDelay();
    bool SetNonBlocking();

    bool HasSocket() const { return fd.IsOpen(); }
    bool IsConnected() const { return fd.IsOpen() && state == State::Connected; }

    // Zero-timeout readability test; nullopt when the socket cannot be polled.
    // A socket whose other side has closed is readable with nothing available.
    std::optional<bool> Readable() const;
    // Bytes waiting to be received; nullopt on a socket error.
    std::optional<std::size_t> Available() const;
    // Bytes handed to Send that the other side has not acknowledged yet;
    // nullopt on a socket error.
    std::optional<std::size_t> Unsent() const;
    // The room the other side's system offered at its last acknowledgement
    // (its receive window): it closes as bytes wait there unread. nullopt on
    // a socket error or where the system does not tell.
    std::optional<std::size_t> PeerWindow() const;
    // Takes up to out.size() waiting bytes without waiting for more.
    Received Receive(std::span<std::byte> out);
    // Hands bytes to the system without waiting and never raises SIGPIPE.
    // Returns how many it took (possibly fewer than given), nullopt when it took
    // none (would wait, closed, reset, not connected).
    std::optional<std::size_t> Send(std::span<const std::byte> bytes);

    std::uint16_t LocalPort() const;
    // The other side's IPv4 address; nullopt when not connected.
    std::optional<IpAddress> RemoteAddress() const;
    void Close();

private:
    enum class State { Idle, Connecting, ConnectFailed, Connected };
    TcpConnection(FileDescriptor fd, State state) : fd(std::move(fd)), state(state) {}

    FileDescriptor fd;
    State state = State::Idle;

    friend class TcpListener;
};

// For other transports over a TCP socket of their own (the web endpoint's):
// the same answers as TcpConnection's Unsent, PeerWindow and RemoteAddress.
std::optional<std::size_t> UnsentOn(int fd);
std::optional<std::size_t> PeerWindowOn(int fd);
std::optional<IpAddress> RemoteAddressOn(int fd);

class TcpListener {
public:
    TcpListener() = default;
    TcpListener(TcpListener&&) noexcept = default;
    TcpListener& operator=(TcpListener&&) noexcept = default;

    // Listens on `address` (the IPv4 any-address unless told otherwise) with
    // SO_REUSEADDR; port 0 takes any free port. nullopt when the port is taken
    // or the system refuses.
    static std::optional<TcpListener> Open(std::uint16_t port, int backlog,
                                           const IpAddress& address = IpAddress());

    bool IsOpen() const { return fd.IsOpen(); }
    // Zero-timeout test for a connection waiting to be accepted.
    bool HasPending() const;
    // The next waiting connection, or one without a socket when none waits.
    TcpConnection Accept();
    std::uint16_t Port() const;
    void Close() { fd.Reset(); }

private:
    explicit TcpListener(FileDescriptor fd) : fd(std::move(fd)) {}

    FileDescriptor fd;
};

} // namespace zindle::net
