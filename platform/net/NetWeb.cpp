#include "platform/net/OwnAddresses.h"
#include "platform/net/Tcp.h"

// A browser has no TCP: a page can neither listen nor open a raw stream. Every
// connection here is one without a socket, so a join fails at its first poll
// and a host cannot open its port, each with the room's own status line. Nor
// can a page list the device's network interfaces.

namespace zindle::net {

TcpConnection TcpConnection::Create() {
    return {};
}
TcpConnection TcpConnection::Adopt(FileDescriptor fd) {
    return TcpConnection(std::move(fd), State::Connected);
}
void TcpConnection::BeginConnect(const IpAddress&, std::uint16_t) {
    state = State::ConnectFailed;
}
bool TcpConnection::BindLocal(const IpAddress&) {
    return false;
}
ConnectProgress TcpConnection::PollConnect() {
    return ConnectProgress::Failed;
}
bool TcpConnection::SetReceiveBuffer(int) {
    return false;
}
bool TcpConnection::SetNoDelay() {
    return false;
}
bool TcpConnection::SetNonBlocking() {
    return false;
}
std::optional<bool> TcpConnection::Readable() const {
    return std::nullopt;
}
std::optional<std::size_t> TcpConnection::Available() const {
    return std::nullopt;
}
std::optional<std::size_t> TcpConnection::Unsent() const {
    return std::nullopt;
}
std::optional<std::size_t> TcpConnection::PeerWindow() const {
    return std::nullopt;
}
Received TcpConnection::Receive(std::span<std::byte>) {
    return {Received::Outcome::Failed};
}
std::optional<std::size_t> TcpConnection::Send(std::span<const std::byte>) {
    return std::nullopt;
}
std::uint16_t TcpConnection::LocalPort() const {
    return 0;
}
std::optional<IpAddress> TcpConnection::RemoteAddress() const {
    return std::nullopt;
}
void TcpConnection::Close() {
    fd.Reset();
    state = State::Idle;
}

std::optional<TcpListener> TcpListener::Open(std::uint16_t, int, const IpAddress&) {
    return std::nullopt;
}
bool TcpListener::HasPending() const {
    return false;
}
TcpConnection TcpListener::Accept() {
    return {};
}
std::uint16_t TcpListener::Port() const {
    return 0;
}

std::optional<std::vector<IpAddress>> OwnAddresses() {
    return std::nullopt;
}

} // namespace zindle::net
