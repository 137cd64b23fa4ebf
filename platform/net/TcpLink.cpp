/*
 * Puts a TcpConnection behind the Link interface, so that its holder need not know the transport.
 * The link takes over the connection and forwards each call to it, adding a check of its own only
 * to Receive.
 */
#include "platform/net/Link.h"
#include "platform/net/Tcp.h"

namespace zindle::net {

namespace {

class TcpStreamLink final : public Link {
public:
    explicit TcpStreamLink(TcpConnection c) : connection(std::move(c)) {
        // A connection that refuses either option still works, just less promptly.
        connection.SetNoDelay();
        // Sockets from Create and Accept are non-blocking already; this matters for one that came
        // through Adopt.
        connection.SetNonBlocking();
    }

    ConnectProgress PollConnect() override { return connection.PollConnect(); }
    bool IsOpen() const override { return connection.IsConnected(); }
    Received Receive(std::span<std::byte> out) override {
        // TcpConnection::Receive looks only at the descriptor, so the state is tested here: a link
        // still connecting answers Failed, not Nothing, and PollConnect must have reported
        // Connected first.
        if (!connection.IsConnected()) return {Received::Outcome::Failed};
        return connection.Receive(out);
    }
    std::optional<std::size_t> Available() const override { return connection.Available(); }
    std::optional<std::size_t> Send(std::span<const std::byte> bytes) override {
        return connection.Send(bytes);
    }
    std::optional<std::size_t> Unsent() const override { return connection.Unsent(); }
    std::optional<std::size_t> PeerWindow() const override { return connection.PeerWindow(); }
    std::optional<IpAddress> RemoteAddress() const override { return connection.RemoteAddress(); }
    void Close() override { connection.Close(); }

private:
    TcpConnection connection;
};

} // namespace

std::unique_ptr<Link> TcpLink(TcpConnection connection) {
    return std::make_unique<TcpStreamLink>(std::move(connection));
}

} // namespace zindle::net
