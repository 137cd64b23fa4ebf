#include "Runtime/PrivateRoom/Peer.h"

#include <bit>
#include <cstring>

namespace zindle {

Peer::Peer(net::TcpConnection c, double now) : client(std::move(c)), seen(now), accepted(now) {
    if (auto address = client.RemoteAddress()) from = *address;
    // A connection that refuses either option still works, just less promptly.
    client.SetNoDelay();
    client.SetNonBlocking();
}

bool SendLine(Peer* peer, std::string_view line) {
    if (!peer || !peer->client.HasSocket()) return false;
    auto sent = peer->client.Send(std::as_bytes(std::span(line.data(), line.size())));
    return sent && *sent == line.size();
}

bool Send(Peer* peer, const WireMessage& message) {
    if (!peer || !peer->client.HasSocket()) return false;
    std::string line;
    WriteWireLine(line, message);
    return SendLine(peer, line);
}

namespace {

constexpr std::string_view Replacement = "\xEF\xBF\xBD";

// UTF-16 length of well-formed UTF-8: one unit per sequence, two for the four-byte ones.
std::size_t Utf16Length(std::string_view text) {
    std::size_t units = 0;
    std::size_t i = 0;
    // Eight bytes at a time: a byte is a unit unless it continues a sequence
    // (10xxxxxx), and a four-byte lead (11110xxx) is a second one.
    constexpr std::uint64_t High = 0x8080808080808080u;
    for (std::uint64_t w; i + 8 <= text.size(); i += 8) {
        std::memcpy(&w, text.data() + i, 8);
        if ((w & High) == 0) {
            units += 8;
            continue;
        }
        units += 8 - static_cast<std::size_t>(std::popcount(w & ~(w << 1) & High));
        units += static_cast<std::size_t>(std::popcount(w & (w << 1) & (w << 2) & (w << 3) & High));
    }
    for (char c : text.substr(i)) {
        auto b = static_cast<std::uint8_t>(c);
        units += (b & 0xC0) != 0x80;
        units += b >= 0xF0;
    }
    return units;
}

// Where the run of ASCII bytes that goes on at `from` ends; eight at a time,
// since a whole snapshot line is one such run.
std::size_t AsciiRun(std::span<const std::byte> bytes, std::size_t from) {
    std::size_t k = from;
    for (std::uint64_t word; k + 8 <= bytes.size(); k += 8) {
        std::memcpy(&word, bytes.data() + k, 8);
        if (word & 0x8080808080808080u) break;
    }
    while (k < bytes.size() && static_cast<std::uint8_t>(bytes[k]) < 0x80)
        ++k;
    return k;
}

// Appends the peer's tail and then `bytes` to its buffer as well-formed UTF-8.
// Each maximal ill-formed subsequence becomes one U+FFFD, the usual practice.
void Decode(Peer& peer, std::span<const std::byte> bytes) {
    const std::size_t tailSize = peer.tailSize;
    const std::size_t total = tailSize + bytes.size();
    auto at = [&](std::size_t k) {
        return k < tailSize ? peer.tail[k] : static_cast<std::uint8_t>(bytes[k - tailSize]);
    };
    std::string& out = peer.buffer;
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < total) {
        std::uint8_t lead = at(i);
        if (lead < 0x80) {
            // Runs of ASCII, the whole of a well-behaved line, go in one piece.
            std::size_t end = i + 1;
            if (i >= tailSize) {
                end = tailSize + AsciiRun(bytes, i + 1 - tailSize);
                out.append(reinterpret_cast<const char*>(bytes.data()) + (i - tailSize), end - i);
            } else {
                out.push_back(static_cast<char>(lead));
            }
            units += end - i;
            i = end;
            continue;
        }
        std::size_t length;
        std::uint8_t low = 0x80, high = 0xBF; // allowed range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;  // overlong
            if (lead == 0xED) high = 0x9F; // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;  // overlong
            if (lead == 0xF4) high = 0x8F; // above U+10FFFF
        } else {
            out += Replacement;
            ++units;
            ++i;
            continue;
        }
        std::size_t k = 1;
        for (; k < length && i + k < total; ++k) {
            std::uint8_t b = at(i + k);
            if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) break;
        }
        if (k < length && i + k == total) {
            // A good start that the next receive may finish.
            std::array<std::uint8_t, 3> rest{};
            for (std::size_t j = 0; j < k; ++j)
                rest[j] = at(i + j);
            peer.tail = rest;
            peer.tailSize = static_cast<std::uint8_t>(k);
            peer.bufferUnits += units;
            return;
        }
        if (k < length) {
            out += Replacement;
            ++units;
            i += k;
            continue;
        }
        for (std::size_t j = 0; j < length; ++j)
            out.push_back(static_cast<char>(at(i + j)));
        units += length == 4 ? 2 : 1;
        i += length;
    }
    peer.tailSize = 0;
    peer.bufferUnits += units;
}

} // namespace

bool TakeBytes(Peer& peer, std::span<const std::byte> bytes, WireReader& reader, RoomClock& clock,
               const MessageHandler& onMessage) {
    if (!bytes.empty()) {
        Decode(peer, bytes);
        std::size_t feed = peer.buffer.rfind('\n');
        std::size_t unfinished = feed == std::string::npos
                                     ? peer.bufferUnits
                                     : Utf16Length(std::string_view(peer.buffer).substr(feed + 1));
        if (unfinished > MaxBufferedUnits) return false;
    }
    bool usable = true;
    std::size_t start = 0;
    int lines = 0;
    for (; lines < MaxLinesPerRead; ++lines) {
        std::size_t feed = peer.buffer.find('\n', start);
        if (feed == std::string::npos) break;
        std::string_view line(peer.buffer.data() + start, feed - start);
        std::size_t units = Utf16Length(line);
        start = feed + 1;
        peer.bufferUnits -= units + 1;
        if (units > MaxLineUnits) {
            usable = false;
            break;
        }
        WireMessage* message = reader.Read(line);
        if (!message) {
            usable = false;
            break;
        }
        peer.seen = clock.Now();
        onMessage(*message);
    }
    peer.buffer.erase(0, start);
    peer.holdsLines = usable && lines == MaxLinesPerRead && peer.buffer.find('\n') != std::string::npos;
    return usable;
}

bool Read(Peer* peer, ReceiveBuffer& buffer, WireReader& reader, RoomClock& clock,
          const MessageHandler& onMessage) {
    if (!peer || !peer->client.IsConnected()) return false;
    if (peer->holdsLines) return TakeBytes(*peer, {}, reader, clock, onMessage);
    // One non-blocking receive of up to a buffer's worth answers everything the
    // readability test and the count of waiting bytes would: it takes the
    // smaller of 8192 and what waits, says when nothing waits, and sees the
    // other side's close (readable with nothing to read). A system call per
    // peer instead of three, on a path that runs for every peer every frame.
    net::Received got = peer->client.Receive(buffer);
    switch (got.outcome) {
    case net::Received::Outcome::Bytes:
        return TakeBytes(*peer, std::span(buffer.data(), got.bytes), reader, clock, onMessage);
    case net::Received::Outcome::Nothing:
        return TakeBytes(*peer, {}, reader, clock, onMessage);
    case net::Received::Outcome::Closed:
    case net::Received::Outcome::Failed:
        break;
    }
    return false;
}

} // namespace zindle
