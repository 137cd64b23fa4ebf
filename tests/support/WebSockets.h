#pragma once

// A raw WebSocket to a host's /room that the test drives line by line.

#include "platform/net/WebHost.h"
#include "tests/support/Loopback.h"
#include "tests/support/WebClientFolder.h"

#include <array>
#include <memory>
#include <optional>
#include <string>

namespace zindle::test {

// A WebSocket to the host's /room driven by the test, line by line.
struct RawSocket {
    // Opened while `poll` keeps the host going: its side of the handshake runs in its polls.
    template <class Poll>
    static RawSocket Open(std::uint16_t webPort, Poll&& poll) {
        RawSocket raw;
        raw.link = net::DialWebSocket(Loopback, webPort);
        Eventually([&] {
            poll();
            return raw.link->PollConnect() != net::ConnectProgress::Pending;
        });
        return raw;
    }
    bool Send(std::string_view line) {
        auto sent = link->Send(std::as_bytes(std::span(line.data(), line.size())));
        return sent && *sent == line.size();
    }
    bool Send(const WireMessage& m) { return Send(Line(m)); }
    // The next whole line, while `poll` keeps the other side going.
    template <class Poll>
    std::optional<WireMessage> Next(Poll&& poll, double seconds = 3.0) {
        std::optional<WireMessage> message;
        Eventually(
            [&] {
                poll();
                Pump();
                const std::size_t feed = pending.find('\n');
                if (feed == std::string::npos) return closed;
                message = ParseWireMessage(std::string_view(pending).substr(0, feed));
                pending.erase(0, feed + 1);
                return true;
            },
            seconds);
        return message;
    }
    template <class Poll>
    bool Closed(Poll&& poll, double seconds = 3.0) {
        return Eventually(
            [&] {
                poll();
                Pump();
                return closed;
            },
            seconds);
    }
    void Pump() {
        std::array<std::byte, 8192> chunk;
        while (!closed) {
            net::Received got = link->Receive(chunk);
            if (got.outcome == net::Received::Outcome::Nothing) return;
            if (got.outcome != net::Received::Outcome::Bytes) {
                closed = true;
                return;
            }
            pending.append(reinterpret_cast<const char*>(chunk.data()), got.bytes);
        }
    }

    std::unique_ptr<net::Link> link;
    std::string pending;
    bool closed = false;
};

} // namespace zindle::test
