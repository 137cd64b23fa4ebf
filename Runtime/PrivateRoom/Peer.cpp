#include "Runtime/PrivateRoom/Peer.h"

#include "platform/text/Utf8.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace zindle {

Peer::Peer(std::unique_ptr<net::Link> link, double now) : client(std::move(link)), seen(now), accepted(now) {
    if (auto address = client->RemoteAddress()) from = *address;
}

Peer::Peer(net::TcpConnection c, double now) : Peer(net::TcpLink(std::move(c)), now) {}

bool SendLine(Peer* peer, std::string_view line) {
    if (!peer || !peer->client->IsOpen()) return false;
    auto sent = peer->client->Send(std::as_bytes(std::span(line.data(), line.size())));
    return sent && *sent == line.size();
}

bool Send(Peer* peer, const WireMessage& message) {
    if (!peer || !peer->client->IsOpen()) return false;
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

// Appends one decoded step to the peer's buffer: the bytes of a good
// character, or U+FFFD for an ill-formed subsequence. Its UTF-16 units.
std::size_t Append(std::string& out, std::string_view text, std::size_t at, const Utf8Char& c) {
    if (!c.valid) {
        out += Replacement;
        return 1;
    }
    out.append(text.substr(at, c.size));
    return c.size == 4 ? 2 : 1;
}

// Appends the peer's tail and then `bytes` to its buffer as well-formed UTF-8,
// by the game's one UTF-8 rule; a good start that this receive ends before it
// is complete waits in the tail for the next.
void Decode(Peer& peer, std::span<const std::byte> bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::string& out = peer.buffer;
    std::size_t units = 0;
    std::size_t i = 0;
    if (peer.tailSize > 0) {
        // The cut sequence with what this receive brings of it: the tail is a
        // good start, so its step covers the tail and perhaps some new bytes.
        std::array<char, 4> joint{};
        const std::size_t kept = peer.tailSize;
        const std::size_t more = std::min(joint.size() - kept, text.size());
        std::memcpy(joint.data(), peer.tail.data(), kept);
        std::memcpy(joint.data() + kept, text.data(), more);
        const std::string_view start(joint.data(), kept + more);
        const Utf8Char c = DecodeUtf8At(start, 0);
        if (c.truncated) {
            std::memcpy(peer.tail.data(), joint.data(), start.size());
            peer.tailSize = static_cast<std::uint8_t>(start.size());
            return;
        }
        units += Append(out, start, 0, c);
        i = c.size - kept;
        peer.tailSize = 0;
    }
    while (i < text.size()) {
        if (static_cast<std::uint8_t>(text[i]) < 0x80) {
            // Runs of ASCII, the whole of a well-behaved line, go in one piece.
            const std::size_t end = AsciiRun(bytes, i + 1);
            out.append(text.substr(i, end - i));
            units += end - i;
            i = end;
            continue;
        }
        const Utf8Char c = DecodeUtf8At(text, i);
        if (c.truncated) {
            std::memcpy(peer.tail.data(), text.data() + i, c.size);
            peer.tailSize = static_cast<std::uint8_t>(c.size);
            break;
        }
        units += Append(out, text, i, c);
        i += c.size;
    }
    peer.bufferUnits += units;
}

} // namespace

bool TakeBytes(Peer& peer, std::span<const std::byte> bytes, WireReader& reader, double now,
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
        peer.seen = now;
        onMessage(*message);
    }
    peer.buffer.erase(0, start);
    peer.holdsLines = usable && lines == MaxLinesPerRead && peer.buffer.find('\n') != std::string::npos;
    return usable;
}

bool Read(Peer* peer, ReceiveBuffer& buffer, WireReader& reader, double now,
          const MessageHandler& onMessage) {
    if (!peer || !peer->client->IsOpen()) return false;
    if (peer->holdsLines) return TakeBytes(*peer, {}, reader, now, onMessage);
    // One non-blocking receive of up to a buffer's worth answers everything the
    // readability test and the count of waiting bytes would: it takes the
    // smaller of 8192 and what waits, says when nothing waits, and sees the
    // other side's close (readable with nothing to read). A system call per
    // peer instead of three, on a path that runs for every peer every frame.
    net::Received got = peer->client->Receive(buffer);
    switch (got.outcome) {
    case net::Received::Outcome::Bytes:
        return TakeBytes(*peer, std::span(buffer.data(), got.bytes), reader, now, onMessage);
    case net::Received::Outcome::Nothing:
        return TakeBytes(*peer, {}, reader, now, onMessage);
    case net::Received::Outcome::Closed:
    case net::Received::Outcome::Failed:
        break;
    }
    return false;
}

} // namespace zindle
