/*
 * Runs IPv4 sockets through Linux system calls and turns their results into states and optionals.
 * BeginConnect records how the connect started, PollConnect settles a pending one, and Accept and
 * Adopt hand out connections that start as connected. Send goes by that recorded state, whereas
 * Receive, Readable and the byte counts ask the descriptor alone. Neither sending nor receiving
 * changes the state, so a connection can still count as connected after the other side has gone;
 * Receive is what reveals that.
 */
#include "platform/net/Tcp.h"

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

namespace zindle::net {

namespace {

// The caller must have checked IsV4() first, as exactly four address bytes are copied. They go in
// unswapped while the port is put into network order: port 80 (0x0050) is stored as the bytes 00
// 50.
sockaddr_in ToSockaddr(const IpAddress& address, std::uint16_t port) {
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = htons(port);
    std::memcpy(&in.sin_addr.s_addr, address.Bytes().data(), 4);
    return in;
}

// Returns 0 for a failure, which no bound TCP socket has as its port.
std::uint16_t BoundPort(int fd) {
    sockaddr_in in{};
    socklen_t length = sizeof in;
    if (fd < 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&in), &length) != 0) return 0;
    return ntohs(in.sin_port);
}

// Zero-timeout poll for `events`; the returned revents, or nullopt when the
// descriptor cannot be polled.
std::optional<short> PollNow(int fd, short events) {
    if (fd < 0) return std::nullopt;
    pollfd p{fd, events, 0};
    int ready;
    do {
        // A signal can interrupt even a zero-timeout poll; asking again keeps that from looking
        // like a broken descriptor.
        ready = ::poll(&p, 1, 0);
    } while (ready < 0 && errno == EINTR);
    // For a descriptor that is not open, poll succeeds and reports POLLNVAL, so its return value
    // alone would miss it.
    if (ready < 0 || (p.revents & POLLNVAL)) return std::nullopt;
    // The result can hold POLLERR or POLLHUP though the caller did not ask for them; poll adds
    // these by itself.
    return ready == 0 ? short{0} : p.revents;
}

} // namespace

TcpConnection TcpConnection::Create() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    return TcpConnection(FileDescriptor(fd), State::Idle);
}

TcpConnection TcpConnection::Adopt(FileDescriptor fd) {
    // Non-blocking mode is not set here. Receive and Send do not depend on it, since they pass
    // MSG_DONTWAIT on each call.
    if (fd.IsOpen()) ::fcntl(fd.Get(), F_SETFD, FD_CLOEXEC);
    return TcpConnection(std::move(fd), State::Connected);
}

void TcpConnection::BeginConnect(const IpAddress& address, std::uint16_t port) {
    // Failure is assumed first, so that an early return, or a connect error not named below,
    // leaves a state that PollConnect reports as Failed.
    state = State::ConnectFailed;
    if (!fd.IsOpen() || !address.IsV4() || !SetNonBlocking()) return;
    sockaddr_in in = ToSockaddr(address, port);
    // Not retried on EINTR: an interrupted connect goes on in the background.
    if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&in), sizeof in) == 0)
        state = State::Connected;
    else if (errno == EINPROGRESS || errno == EINTR)
        state = State::Connecting;
}

bool TcpConnection::BindLocal(const IpAddress& address) {
    if (!fd.IsOpen() || !address.IsV4()) return false;
    sockaddr_in in = ToSockaddr(address, 0);
    return ::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&in), sizeof in) == 0;
}

ConnectProgress TcpConnection::PollConnect() {
    switch (state) {
    case State::Connected:
        return ConnectProgress::Connected;
    case State::Idle:
    case State::ConnectFailed:
        return ConnectProgress::Failed;
    case State::Connecting:
        break;
    }
    // A socket turns writable when its connect ends, whether it succeeded or not, so an event here
    // only says that there is a result to fetch.
    auto revents = PollNow(fd.Get(), POLLOUT);
    if (!revents) {
        state = State::ConnectFailed;
        return ConnectProgress::Failed;
    }
    if (*revents == 0) return ConnectProgress::Pending;
    int error = 0;
    socklen_t length = sizeof error;
    // SO_ERROR holds the outcome: 0 for success, or an error such as ECONNREFUSED. Reading it also
    // clears it, so the outcome is kept in `state` and later calls answer from there.
    if (getsockopt(fd.Get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
        state = State::ConnectFailed;
        return ConnectProgress::Failed;
    }
    state = State::Connected;
    return ConnectProgress::Connected;
}

bool TcpConnection::SetReceiveBuffer(int bytes) {
    return fd.IsOpen() && setsockopt(fd.Get(), SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) == 0;
}

bool TcpConnection::SetNoDelay() {
    int on = 1;
    return fd.IsOpen() && setsockopt(fd.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0;
}

bool TcpConnection::SetNonBlocking() {
    if (!fd.IsOpen()) return false;
    // The present flags are read first because F_SETFL replaces the whole set; writing O_NONBLOCK
    // alone would drop the others.
    int flags = ::fcntl(fd.Get(), F_GETFL);
    return flags >= 0 && ::fcntl(fd.Get(), F_SETFL, flags | O_NONBLOCK) == 0;
}

std::optional<bool> TcpConnection::Readable() const {
    auto revents = PollNow(fd.Get(), POLLIN);
    if (!revents) return std::nullopt;
    // A reset or a hang-up counts as readable: the next receive tells what happened.
    return (*revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

std::optional<std::size_t> TcpConnection::Available() const {
    int count = 0;
    if (!fd.IsOpen() || ::ioctl(fd.Get(), FIONREAD, &count) != 0 || count < 0) return std::nullopt;
    return static_cast<std::size_t>(count);
}

std::optional<std::size_t> UnsentOn(int fd) {
    int count = 0;
    if (fd < 0 || ::ioctl(fd, SIOCOUTQ, &count) != 0 || count < 0) return std::nullopt;
    return static_cast<std::size_t>(count);
}

// The kernel's own tcp_info (<linux/tcp.h>): the C library's lacks the window.
std::optional<std::size_t> PeerWindowOn(int fd) {
    tcp_info info{};
    socklen_t length = sizeof info;
    if (fd < 0 || getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return std::nullopt;
    // Older kernels fill a shorter tcp_info, without the window.
    if (length < offsetof(tcp_info, tcpi_snd_wnd) + sizeof info.tcpi_snd_wnd) return std::nullopt;
    return static_cast<std::size_t>(info.tcpi_snd_wnd);
}

std::optional<IpAddress> RemoteAddressOn(int fd) {
    sockaddr_in in{};
    socklen_t length = sizeof in;
    // A connected socket need not be IPv4: half of a Unix socketpair given to Adopt has another
    // family and yields nullopt, before its bytes could be taken for an address.
    if (fd < 0 || getpeername(fd, reinterpret_cast<sockaddr*>(&in), &length) != 0 || in.sin_family != AF_INET)
        return std::nullopt;
    std::array<std::uint8_t, 4> b{};
    std::memcpy(b.data(), &in.sin_addr.s_addr, 4);
    return IpAddress::V4(b[0], b[1], b[2], b[3]);
}

std::optional<std::size_t> TcpConnection::Unsent() const {
    return fd.IsOpen() ? UnsentOn(fd.Get()) : std::nullopt;
}

std::optional<std::size_t> TcpConnection::PeerWindow() const {
    return fd.IsOpen() ? PeerWindowOn(fd.Get()) : std::nullopt;
}

Received TcpConnection::Receive(std::span<std::byte> out) {
    // An empty `out` has to be turned away here: recv with no room returns 0, which would be read
    // below as the other side having closed.
    if (!fd.IsOpen() || out.empty()) return {Received::Outcome::Failed};
    ssize_t got;
    do {
        got = ::recv(fd.Get(), out.data(), out.size(), MSG_DONTWAIT);
    } while (got < 0 && errno == EINTR);
    if (got > 0) return {Received::Outcome::Bytes, static_cast<std::size_t>(got)};
    if (got == 0) return {Received::Outcome::Closed};
    if (errno == EAGAIN || errno == EWOULDBLOCK) return {Received::Outcome::Nothing};
    return {Received::Outcome::Failed};
}

std::optional<std::size_t> TcpConnection::Send(std::span<const std::byte> bytes) {
    if (!IsConnected()) return std::nullopt;
    ssize_t sent;
    do {
        // Without MSG_NOSIGNAL, writing to a connection the other side has closed would raise
        // SIGPIPE, which by default ends the process.
        sent = ::send(fd.Get(), bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0) return std::nullopt;
    // May be short: if 600 of 1000 bytes are taken, the caller must keep the last 400 and offer
    // them again.
    return static_cast<std::size_t>(sent);
}

std::uint16_t TcpConnection::LocalPort() const {
    return BoundPort(fd.Get());
}

std::optional<IpAddress> TcpConnection::RemoteAddress() const {
    return fd.IsOpen() ? RemoteAddressOn(fd.Get()) : std::nullopt;
}

void TcpConnection::Close() {
    fd.Reset();
    // With the state back at Idle, PollConnect answers Failed rather than Connected after a close.
    state = State::Idle;
}

std::optional<TcpListener> TcpListener::Open(std::uint16_t port, int backlog, const IpAddress& address) {
    if (!address.IsV4()) return std::nullopt;
    FileDescriptor fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.IsOpen()) return std::nullopt;
    // Lets a room reopen at once on the port of one that has just closed.
    int on = 1;
    // Has to come before bind, which is the call that checks whether the address is in use.
    if (setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) return std::nullopt;
    sockaddr_in in = ToSockaddr(address, port);
    if (::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&in), sizeof in) != 0) return std::nullopt;
    if (::listen(fd.Get(), backlog) != 0) return std::nullopt;
    return TcpListener(std::move(fd));
}

bool TcpListener::HasPending() const {
    auto revents = PollNow(fd.Get(), POLLIN);
    return revents && (*revents & POLLIN);
}

TcpConnection TcpListener::Accept() {
    if (!fd.IsOpen()) return {};
    int accepted;
    do {
        // Linux does not pass the listener's O_NONBLOCK on to accepted sockets, so both flags are
        // asked for again. A client may also give up between HasPending and this call; the
        // non-blocking listener then returns an error instead of waiting for the next one.
        accepted = ::accept4(fd.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    } while (accepted < 0 && errno == EINTR);
    if (accepted < 0) return {};
    return TcpConnection(FileDescriptor(accepted), TcpConnection::State::Connected);
}

std::uint16_t TcpListener::Port() const {
    return BoundPort(fd.Get());
}

// Never returns null. Without a socket, or with an address that is not IPv4, BeginConnect leaves
// the connection failed, and the link's first PollConnect says so.
std::unique_ptr<Link> Dial(const IpAddress& address, std::uint16_t port) {
    TcpConnection connection = TcpConnection::Create();
    connection.BeginConnect(address, port);
    return TcpLink(std::move(connection));
}

} // namespace zindle::net
