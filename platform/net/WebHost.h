#pragma once

// The host's web endpoint: it serves the built web client to phones over HTTP
// and upgrades one path, /room, to a WebSocket whose text messages carry the
// room's lines. Everything runs on the caller's thread from Poll, which never
// waits; the upgraded connections come out of Accept as links like any other.
//
// Only a fixed list of files is served, all read into memory when the endpoint
// opens, so nothing in a request ever reaches the file system. The upgrade is
// refused unless the page that asks was loaded from this very endpoint by its
// IPv4 address: a page from anywhere else, or reached by a host name, cannot
// open the room.

#include "platform/net/IpAddress.h"
#include "platform/net/Link.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

namespace zindle::net {

// The defaults are the game's; tests shrink the timeouts.
struct WebHostLimits {
    // Open HTTP connections (not upgraded); one beyond is closed at once.
    std::size_t maxHttpConnections = 32;
    // A connection without a complete request for this long is closed, between
    // keep-alive requests as well as in the middle of one.
    double idleSeconds = 10;
    // Request line and headers; a request with a body is refused.
    std::size_t maxRequestBytes = 8192;
    std::size_t maxWebSocketMessage = 65536;
    // What a WebSocket may hold queued for a member that stops reading; Send
    // fails beyond it.
    std::size_t maxQueuedSendBytes = 1 << 20;
    // Upgraded links (and upgrades under way) not yet taken by Accept.
    std::size_t maxWaitingLinks = 16;
};

class WebHost {
public:
    // Reads the web client's files from `folder` (index.html, index.js,
    // index.wasm, index.data, each with an optional precompressed NAME.gz;
    // "/" serves index.html) and listens on `port` (0: any free port) at
    // `address`. Null when index.html cannot be read or the port is taken.
    static std::unique_ptr<WebHost> Open(const std::filesystem::path& folder, std::uint16_t port,
                                         const IpAddress& address = IpAddress(), WebHostLimits limits = {});
    // Closes every HTTP connection; links already taken by Accept fail from
    // now on (they stay safe to use and to destroy).
    ~WebHost();
    WebHost(const WebHost&) = delete;
    WebHost& operator=(const WebHost&) = delete;

    // Runs what the network has made ready: accepts, requests, responses,
    // upgrades and every link's reads and writes. Never waits.
    void Poll();
    // The next upgraded WebSocket, Connected; null when none waits.
    std::unique_ptr<Link> Accept();
    std::uint16_t Port() const;
    // Open HTTP connections, not counting upgraded ones.
    std::size_t HttpConnections() const;

    struct Core;

private:
    explicit WebHost(std::shared_ptr<Core> core);
    std::shared_ptr<Core> core;
};

// A WebSocket to the /room of the web endpoint at `address`:`port`, sent as a
// page of that endpoint would send it (Host ADDRESS:PORT, Origin
// http://ADDRESS:PORT): for a headless member over WebSocket, and for tests.
// It drives its own network work from its own calls, so PollConnect stays
// Pending until the handshake is done.
std::unique_ptr<Link> DialWebSocket(const IpAddress& address, std::uint16_t port);

} // namespace zindle::net
