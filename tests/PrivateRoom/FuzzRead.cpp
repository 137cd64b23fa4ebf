// libFuzzer target: arbitrary bytes, cut into receives of a size the input
// chooses, through the framing, the message parser and the client's state
// check. A crash, a leak or an accepted state that is not drawable is a find.

#include "Runtime/PrivateRoom/Peer.h"
#include "Runtime/PrivateRoom/RemoteStatePolicy.h"
#include "tests/support/Loopback.h"

#include <cmath>
#include <cstdlib>

using namespace zindle;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = 1 + data[0] % 64 * 128;
    ++data;
    --size;
    test::ManualClock clock;
    WireReader reader;
    Peer peer(net::TcpConnection(), 0);
    auto check = [](WireMessage& m) {
        if (!m.state || !SanitizeRemoteState(*m.state)) return;
        const PartyState& s = *m.state;
        if (s.players.size() != 8 || s.treasure.size() != 24 || s.game < 0 || s.game > 3 ||
            s.targetColor < 0 || s.targetColor > 3)
            std::abort();
        for (const PlayerState& p : s.players)
            if (!(std::abs(p.x) <= RemotePositionBound && std::abs(p.z) <= RemotePositionBound)) std::abort();
    };
    for (std::size_t at = 0; at < size; at += piece) {
        auto bytes = std::as_bytes(std::span(data + at, std::min(piece, size - at)));
        if (!TakeBytes(peer, bytes, reader, clock, check)) return 0;
    }
    // Lines left over by the 64-line cap come out in later reads without new bytes.
    for (std::size_t before = peer.buffer.size() + 1; peer.buffer.size() < before;) {
        before = peer.buffer.size();
        if (!TakeBytes(peer, {}, reader, clock, check)) return 0;
    }
    return 0;
}
