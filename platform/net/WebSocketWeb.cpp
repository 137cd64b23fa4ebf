#include "platform/net/Link.h"
#include "platform/net/WebHost.h"

#include <algorithm>
#include <cstring>
#include <emscripten/websocket.h>
#include <string>

// A page reaches a room the only way a browser can: a WebSocket to the host
// that served it (its web endpoint's /room); and it never hosts one. The browser calls back between
// frames, on the one thread, so the callbacks only queue what happened and
// the room takes it at its next poll like a socket's.

namespace zindle::net {

namespace {

// Unread text beyond this means the game has stopped reading (a hidden tab
// runs no frames, but its socket still delivers): the link is given up, as
// a full receive buffer ends a TCP member.
constexpr std::size_t MaxInbound = 256 * 1024;

class BrowserWebSocket final : public Link {
public:
    BrowserWebSocket(const IpAddress& address, std::uint16_t port) : address(address) {
        if (!address.IsV4() || !emscripten_websocket_is_supported()) return;
        const std::string url = "ws://" + address.ToString() + ":" + std::to_string(port) + "/room";
        EmscriptenWebSocketCreateAttributes attributes;
        emscripten_websocket_init_create_attributes(&attributes);
        attributes.url = url.c_str();
        attributes.createOnMainThread = EM_TRUE;
        const EMSCRIPTEN_WEBSOCKET_T created = emscripten_websocket_new(&attributes);
        if (created <= 0) return;
        socket = created;
        state = State::Opening;
        emscripten_websocket_set_onopen_callback(socket, this, OnOpen);
        emscripten_websocket_set_onmessage_callback(socket, this, OnMessage);
        emscripten_websocket_set_onerror_callback(socket, this, OnError);
        emscripten_websocket_set_onclose_callback(socket, this, OnClose);
    }
    ~BrowserWebSocket() override { Close(); }

    ConnectProgress PollConnect() override {
        switch (state) {
        case State::Opening:
            return ConnectProgress::Pending;
        case State::Open:
            return ConnectProgress::Connected;
        case State::Ended:
        case State::Broken:
            break;
        }
        return ConnectProgress::Failed;
    }
    // Open until this side closes it, as a TCP socket is: after the host's
    // close, what it sent before is still read and then Receive says Closed.
    bool IsOpen() const override { return state == State::Open || state == State::Ended; }
    Received Receive(std::span<std::byte> out) override {
        if (!inbound.empty() && !out.empty()) {
            const std::size_t n = std::min(out.size(), inbound.size() - read);
            std::memcpy(out.data(), inbound.data() + read, n);
            read += n;
            if (read == inbound.size()) {
                inbound.clear();
                read = 0;
            }
            return {Received::Outcome::Bytes, n};
        }
        switch (state) {
        case State::Open:
            return {Received::Outcome::Nothing};
        case State::Ended:
            return {Received::Outcome::Closed};
        case State::Opening:
        case State::Broken:
            break;
        }
        return {Received::Outcome::Failed};
    }
    std::optional<std::size_t> Available() const override {
        if (state == State::Broken) return std::nullopt;
        return inbound.size() - read;
    }
    std::optional<std::size_t> Send(std::span<const std::byte> bytes) override {
        if (state != State::Open || bytes.empty()) return std::nullopt;
        // The browser takes text up to its first NUL; the room's lines hold none,
        // and a NUL would cut the line, so such bytes are refused whole.
        if (std::find(bytes.begin(), bytes.end(), std::byte{0}) != bytes.end()) return std::nullopt;
        text.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (emscripten_websocket_send_utf8_text(socket, text.c_str()) != EMSCRIPTEN_RESULT_SUCCESS)
            return std::nullopt;
        return bytes.size();
    }
    std::optional<std::size_t> Unsent() const override {
        unsigned long long amount = 0;
        if (socket <= 0 ||
            emscripten_websocket_get_buffered_amount(socket, &amount) != EMSCRIPTEN_RESULT_SUCCESS)
            return std::nullopt;
        return static_cast<std::size_t>(amount);
    }
    std::optional<std::size_t> PeerWindow() const override { return std::nullopt; }
    std::optional<IpAddress> RemoteAddress() const override { return address; }
    void Close() override {
        if (socket > 0) {
            emscripten_websocket_close(socket, 1000, "");
            // Releasing the socket also drops its callbacks, so none can reach
            // this link once it is gone.
            emscripten_websocket_delete(socket);
            socket = 0;
        }
        inbound.clear();
        read = 0;
        state = State::Broken;
    }

private:
    enum class State { Opening, Open, Ended, Broken };

    static EM_BOOL OnOpen(int, const EmscriptenWebSocketOpenEvent*, void* user) {
        auto* link = static_cast<BrowserWebSocket*>(user);
        if (link->state == State::Opening) link->state = State::Open;
        return EM_TRUE;
    }
    static EM_BOOL OnMessage(int, const EmscriptenWebSocketMessageEvent* event, void* user) {
        auto* link = static_cast<BrowserWebSocket*>(user);
        if (link->state != State::Open) return EM_TRUE;
        // The room speaks text only; the browser hands text over with a NUL after it.
        if (!event->isText || event->numBytes == 0) return link->Break();
        const std::size_t size = event->numBytes - 1;
        if (link->inbound.size() - link->read + size > MaxInbound) return link->Break();
        link->inbound.append(reinterpret_cast<const char*>(event->data), size);
        return EM_TRUE;
    }
    // A browser reports a close that did not end in a clean handshake (such
    // as a host that shuts its socket right after its close frame) as an
    // error before the close: either way, what arrived before it is still
    // read, as after a TCP close, and then the link is over.
    static EM_BOOL OnError(int, const EmscriptenWebSocketErrorEvent*, void* user) {
        return static_cast<BrowserWebSocket*>(user)->End();
    }
    static EM_BOOL OnClose(int, const EmscriptenWebSocketCloseEvent*, void* user) {
        return static_cast<BrowserWebSocket*>(user)->End();
    }
    EM_BOOL End() {
        state = state == State::Open || state == State::Ended ? State::Ended : State::Broken;
        return EM_TRUE;
    }
    EM_BOOL Break() {
        inbound.clear();
        read = 0;
        state = State::Broken;
        return EM_TRUE;
    }

    IpAddress address;
    EMSCRIPTEN_WEBSOCKET_T socket = 0;
    State state = State::Broken;
    std::string inbound; // text received and not yet read, from `read` on
    std::size_t read = 0;
    std::string text; // the line being sent, with the NUL the browser needs
};

} // namespace

std::unique_ptr<Link> Dial(const IpAddress& address, std::uint16_t port) {
    return std::make_unique<BrowserWebSocket>(address, port);
}

// In a page every link to a room is a WebSocket.
std::unique_ptr<Link> DialWebSocket(const IpAddress& address, std::uint16_t port) {
    return Dial(address, port);
}

// A page cannot listen, so it never serves phones: the endpoint never opens.
struct WebHost::Core {};
WebHost::WebHost(std::shared_ptr<Core> c) : core(std::move(c)) {}
WebHost::~WebHost() = default;
std::unique_ptr<WebHost> WebHost::Open(const std::filesystem::path&, std::uint16_t, const IpAddress&,
                                       WebHostLimits) {
    return nullptr;
}
void WebHost::Poll() {}
std::unique_ptr<Link> WebHost::Accept() {
    return nullptr;
}
std::uint16_t WebHost::Port() const {
    return 0;
}
std::size_t WebHost::HttpConnections() const {
    return 0;
}

} // namespace zindle::net
