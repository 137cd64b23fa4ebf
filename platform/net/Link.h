#pragma once

// One connection of a room, whatever carries it: a TCP stream of the room's
// lines, or a WebSocket whose text messages carry the same lines. The room
// frames, times and judges every link alike; only the link knows its transport.
//
// A link is a byte stream to the room. A WebSocket link hands over the bytes of
// its text messages in order, so a line may span messages or share one, and
// each Send goes out as one text message; anything that breaks the WebSocket
// (a binary message, an oversized one, a broken frame) closes the link, which
// the room then sees as a connection lost. Nothing here ever waits.

#include "platform/net/IpAddress.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace zindle::net {

enum class ConnectProgress { Pending, Connected, Failed };

struct Received {
    enum class Outcome {
        Bytes,   // `bytes` bytes (at least one) were taken
        Nothing, // nothing waits yet
        Closed,  // the other side has closed its end
        Failed,  // an error, or no connection
    };
    Outcome outcome;
    std::size_t bytes = 0;
};

class Link {
public:
    virtual ~Link() = default;

    // Tests once, without waiting, whether a link being opened is open. An
    // accepted link is Connected from the start; a closed one has Failed.
    virtual ConnectProgress PollConnect() = 0;
    // Open and not closed: sends and receives may work.
    virtual bool IsOpen() const = 0;
    // Takes up to out.size() waiting bytes without waiting for more.
    virtual Received Receive(std::span<std::byte> out) = 0;
    // Bytes that wait to be received; nullopt on an error.
    virtual std::optional<std::size_t> Available() const = 0;
    // Hands bytes to the transport without waiting. How many it took (on a
    // WebSocket all or none), nullopt when it took none.
    virtual std::optional<std::size_t> Send(std::span<const std::byte> bytes) = 0;
    // Bytes handed to Send that the other side has not acknowledged yet;
    // nullopt on an error.
    virtual std::optional<std::size_t> Unsent() const = 0;
    // The receive window the other side offered at its last acknowledgement;
    // nullopt where the system does not tell.
    virtual std::optional<std::size_t> PeerWindow() const = 0;
    // The other side's IPv4 address; nullopt when not known.
    virtual std::optional<IpAddress> RemoteAddress() const = 0;
    virtual void Close() = 0;
};

class TcpConnection;

// A TCP connection as a link, switched to no-delay and non-blocking mode.
std::unique_ptr<Link> TcpLink(TcpConnection connection);

// Starts opening the platform's own link to a room at `address`: TCP on a
// device, a WebSocket to the page's host in a browser. Never waits; the
// outcome shows in PollConnect.
std::unique_ptr<Link> Dial(const IpAddress& address, std::uint16_t port);

} // namespace zindle::net
