#pragma once

// One open connection of a room and the framing that every connection uses.
//
// Received bytes are decoded as UTF-8 as they arrive; the peer keeps the text
// of its unfinished line in `buffer` (as well-formed UTF-8, with U+FFFD for
// every bad sequence) and its length in UTF-16 units, the unit in which the
// limits are counted. A sequence cut in two by a receive waits in `tail` for
// the rest instead of turning into U+FFFD.

#include "Runtime/PrivateRoom/StepInputs.h"
#include "Runtime/PrivateRoom/WireMessage.h"
#include "platform/net/Link.h"
#include "platform/net/Tcp.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace zindle {

struct Peer {
    // Takes the link over.
    Peer(std::unique_ptr<net::Link> link, double now);
    // Takes a TCP connection over, switched to no-delay and non-blocking mode.
    Peer(net::TcpConnection c, double now);

    std::unique_ptr<net::Link> client; // never null
    net::IpAddress from;               // host side: the other side's address, for the wrong-code limit
    std::int32_t id = -1;              // host side: the seat once joined
    std::int32_t seq = -1;             // host side: the highest input seq taken
    std::int32_t stepped = 0;          // host side: the seq the seat's last step ran with
    std::int64_t applied = 0;          // host side: inputs passed on to the seat
    std::int64_t refused = 0;          // host side: inputs dropped for a seq not above `seq`
    StepInputs inputs;                 // host side: taken and not yet run
    double seen;                       // room clock at the last complete message
    double accepted;                   // room clock when the connection was taken up
    std::string buffer;                // text of the unfinished line

    // Host side, for telling how far behind the snapshots a member is.
    std::size_t widestWindow = 0; // the largest receive window it has offered
    double behindSince = -1;      // room clock when it fell behind; -1 while it keeps up

    std::size_t bufferUnits = 0;
    // Complete lines wait beyond the 64 of the last read: the next read hands
    // them over before receiving more, which keeps the buffer bounded.
    bool holdsLines = false;
    std::array<std::uint8_t, 3> tail{};
    std::uint8_t tailSize = 0;
};

inline constexpr std::size_t ReceiveBufferSize = 8192;
inline constexpr int MaxLinesPerRead = 64;
inline constexpr std::size_t MaxLineUnits = 16384;
inline constexpr std::size_t MaxBufferedUnits = 32768;

// The room's one receive buffer, shared by every read of that room.
using ReceiveBuffer = std::array<std::byte, ReceiveBufferSize>;
// Called once per complete message, in order of arrival, with the reader's
// message (it may take what it wants from it). It may close the peer's
// connection but must not destroy the peer.
using MessageHandler = std::function<void(WireMessage&)>;

// Writes the message's line in one non-blocking send. True only when the
// connection took every byte; nothing is retried.
bool Send(Peer* peer, const WireMessage& message);
bool SendLine(Peer* peer, std::string_view line);

// Receives what has arrived (at most one buffer's worth) and hands over up to
// 64 complete messages, each read by `reader` (the room's one, like the
// buffer). False when the connection must be given up: closed, broken, not
// connected, or sending something that breaks the framing.
bool Read(Peer* peer, ReceiveBuffer& buffer, WireReader& reader, double now, const MessageHandler& onMessage);

// Read without the socket: takes `bytes` as if just received (none: only
// lines already buffered) and frames them. Only the text after the last line
// feed counts against the 32 768 units. Tests and the fuzzer feed it directly.
bool TakeBytes(Peer& peer, std::span<const std::byte> bytes, WireReader& reader, double now,
               const MessageHandler& onMessage);

} // namespace zindle
