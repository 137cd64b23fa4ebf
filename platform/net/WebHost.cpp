// The web endpoint over Boost.Beast: the only file of the game that includes
// Boost, so its compile time is paid once.
//
// Ownership, the one thing to keep straight here: every asynchronous operation
// holds the connection it works for (an HttpSession or a Channel) by shared
// pointer, and nothing else keeps a connection alive, except the link handed to
// the room, which also shares the io_context its socket belongs to. So the
// io_context always outlives its sockets, a link the room keeps after its host
// is gone stays safe (the host fails it on the way out), and no completion
// handler ever reaches the WebHost itself: they hold it weakly.
//
// Sections: limits and helpers; the served files; Channel (a WebSocket, both
// ends) and its Link; the host's core; HttpSession (requests, responses, the
// upgrade); WebHost; DialWebSocket.

#include "platform/net/WebHost.h"

#include "platform/net/Tcp.h"

#include <algorithm>
#include <array>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zindle::net {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// Handlers one Poll runs at most, so that a flood of connections arriving as
// fast as they are handled still hands the frame back.
constexpr std::size_t MaxHandlersPerPoll = 4096;
constexpr auto HandshakeTimeout = std::chrono::seconds(5);
// A response write that makes no progress for this long is given up.
constexpr auto WriteStallTimeout = std::chrono::seconds(60);
// A link the room has closed gets this long to send what it still holds and
// say goodbye before its socket is simply closed.
constexpr auto CloseGrace = std::chrono::seconds(5);
// After a refusal that closes the connection, what the client still sends is
// read and dropped for a moment: closing on unread bytes would reset the
// connection and could take the refusal with it.
constexpr auto LingerTime = std::chrono::seconds(2);
constexpr std::size_t MaxLingerBytes = 65536;

void RunReady(asio::io_context& io) {
    // An io_context that ran out of work stops, and would then run nothing more.
    if (io.stopped()) io.restart();
    for (std::size_t i = 0; i < MaxHandlersPerPoll && io.poll_one() > 0; ++i) {
    }
}

// The rest of the platform's sockets are close-on-exec, so that a child the
// game starts never holds the room's port; Asio does not ask for it.
void CloseOnExec(int fd) {
    if (fd >= 0) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

void NoDelay(tcp::socket& socket) {
    beast::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
}

std::chrono::steady_clock::duration Seconds(double seconds) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(std::max(seconds, 0.0)));
}

std::string_view View(beast::string_view s) {
    return {s.data(), s.size()};
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) {
                   return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
               };
               return lower(x) == lower(y);
           });
}

// A qvalue (RFC 9110): "0" or "1", then at most three decimals. Anything else
// is read as "not acceptable", the answer that cannot break a page.
bool AcceptableQuality(std::string_view q) {
    if (q.empty() || (q[0] != '0' && q[0] != '1')) return false;
    if (q.size() == 1) return q[0] == '1';
    if (q[1] != '.' || q.size() > 5) return false;
    bool nonZero = false;
    for (char c : q.substr(2)) {
        if (c < '0' || c > '9' || (q[0] == '1' && c != '0')) return false;
        nonZero = nonZero || c != '0';
    }
    return q[0] == '1' || nonZero;
}

// Whether an Accept-Encoding value takes gzip: named with a quality above
// zero, or left to a "*" that has one.
bool AcceptsGzip(std::string_view acceptEncoding) {
    std::optional<bool> gzip, any;
    for (const auto& [coding, params] :
         http::ext_list(beast::string_view(acceptEncoding.data(), acceptEncoding.size()))) {
        bool acceptable = true;
        for (const auto& [name, value] : params)
            if (EqualsIgnoringCase(View(name), "q")) acceptable = AcceptableQuality(View(value));
        if (EqualsIgnoringCase(View(coding), "gzip"))
            gzip = acceptable;
        else if (View(coding) == "*")
            any = acceptable;
    }
    return gzip.value_or(any.value_or(false));
}

// If-None-Match: "*" or a list of entity tags, weak ones matching too.
bool NoneMatchHits(std::string_view ifNoneMatch, std::string_view etag) {
    while (!ifNoneMatch.empty()) {
        std::size_t comma = ifNoneMatch.find(',');
        std::string_view tag = ifNoneMatch.substr(0, comma);
        ifNoneMatch = comma == std::string_view::npos ? std::string_view() : ifNoneMatch.substr(comma + 1);
        while (!tag.empty() && (tag.front() == ' ' || tag.front() == '\t'))
            tag.remove_prefix(1);
        while (!tag.empty() && (tag.back() == ' ' || tag.back() == '\t'))
            tag.remove_suffix(1);
        if (tag.substr(0, 2) == "W/") tag.remove_prefix(2);
        if (tag == "*" || tag == etag) return true;
    }
    return false;
}

// The upgrade comes from a page of this endpoint, reached by its IPv4 address:
// a Host "A.B.C.D:PORT" with this port, and an Origin naming exactly that.
// A host name is refused, which also shuts out DNS rebinding.
bool UpgradeAllowed(const http::request<http::empty_body>& request, std::uint16_t port) {
    if (request.count(http::field::host) != 1 || request.count(http::field::origin) != 1) return false;
    const std::string_view host = View(request[http::field::host]);
    const std::size_t colon = host.rfind(':');
    if (colon == std::string_view::npos || !IpAddress::ParseV4(host.substr(0, colon))) return false;
    if (host.substr(colon + 1) != std::to_string(port)) return false;
    const std::string_view origin = View(request[http::field::origin]);
    return origin.size() == 7 + host.size() && origin.substr(0, 7) == "http://" && origin.substr(7) == host;
}

// --- The served files -------------------------------------------------------

struct Representation {
    std::string body;
    std::string etag;
};

struct SiteFile {
    std::string path; // "/index.html"
    std::string_view type;
    Representation identity;
    std::optional<Representation> gzip;
};

struct Site {
    std::vector<SiteFile> files;

    const SiteFile* Find(std::string_view path) const {
        if (path == "/") path = "/index.html";
        for (const SiteFile& f : files)
            if (f.path == path) return &f;
        return nullptr;
    }
};

struct ListedFile {
    std::string_view name;
    std::string_view type;
    bool required;
};
constexpr ListedFile Listed[] = {
    {"index.html", "text/html; charset=utf-8", true},
    {"index.js", "text/javascript", false},
    {"index.wasm", "application/wasm", false},
    {"index.data", "application/octet-stream", false},
};

std::optional<std::string> ReadWhole(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

// 64-bit FNV-1a of the content, quoted: a reload asks with it and gets a 304
// while the host still has the same build.
std::string EntityTag(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3u;
    }
    std::string tag = "\"0000000000000000\"";
    for (int i = 16; i >= 1; --i, hash >>= 4)
        tag[static_cast<std::size_t>(i)] = "0123456789abcdef"[hash & 15];
    return tag;
}

std::optional<Representation> LoadRepresentation(const std::filesystem::path& path) {
    auto body = ReadWhole(path);
    if (!body) return std::nullopt;
    std::string etag = EntityTag(*body);
    return Representation{std::move(*body), std::move(etag)};
}

std::shared_ptr<const Site> LoadSite(const std::filesystem::path& folder) {
    auto site = std::make_shared<Site>();
    for (const ListedFile& listed : Listed) {
        const std::string name(listed.name);
        auto identity = LoadRepresentation(folder / name);
        if (!identity) {
            if (listed.required) return nullptr;
            continue;
        }
        site->files.push_back(
            {"/" + name, listed.type, std::move(*identity), LoadRepresentation(folder / (name + ".gz"))});
    }
    return site;
}

// --- Channel: one WebSocket, either end ----------------------------------------

// The room takes a message's bytes before the next message is read, so what
// waits here is at most one message, however fast the other side sends.
class Channel : public std::enable_shared_from_this<Channel> {
public:
    Channel(tcp::socket socket, const WebHostLimits& limits)
        : ws(std::move(socket)), grace(ws.get_executor()), maxQueued(limits.maxQueuedSendBytes) {
        ws.read_message_max(limits.maxWebSocketMessage);
        websocket::permessage_deflate deflate;
        deflate.server_enable = false;
        deflate.client_enable = false;
        ws.set_option(deflate);
        websocket::stream_base::timeout timeout{};
        timeout.handshake_timeout = HandshakeTimeout;
        // The room judges a quiet member itself.
        timeout.idle_timeout = websocket::stream_base::none();
        timeout.keep_alive_pings = false;
        ws.set_option(timeout);
        ws.text(true);
        if (ws.next_layer().is_open()) fd = ws.next_layer().native_handle();
    }

    template <class Done>
    void AcceptUpgrade(http::request<http::empty_body> request, Done done) {
        upgrade = std::move(request);
        ws.async_accept(*upgrade,
                        [self = shared_from_this(), done = std::move(done)](beast::error_code ec) mutable {
                            self->upgrade.reset();
                            self->Connected(ec);
                            done(self);
                        });
    }

    void Dial(const tcp::endpoint& to) {
        const std::string host = to.address().to_string() + ":" + std::to_string(to.port());
        ws.set_option(
            websocket::stream_base::decorator([origin = "http://" + host](websocket::request_type& request) {
                request.set(http::field::origin, origin);
            }));
        beast::error_code ec;
        ws.next_layer().open(tcp::v4(), ec);
        if (ec) return Fail();
        fd = ws.next_layer().native_handle();
        CloseOnExec(fd);
        ws.next_layer().async_connect(to, [self = shared_from_this(), host](beast::error_code ec) {
            if (ec || self->finished) return self->Fail();
            NoDelay(self->ws.next_layer());
            self->ws.async_handshake(host, "/room", [self](beast::error_code ec) { self->Connected(ec); });
        });
    }

    ConnectProgress Progress() const {
        if (failed || closedByUs) return ConnectProgress::Failed;
        return connected ? ConnectProgress::Connected : ConnectProgress::Pending;
    }
    bool IsConnected() const { return connected && !failed; }
    bool IsOpen() const { return connected && !failed && !closedByUs; }

    Received Receive(std::span<std::byte> out) {
        if (failed || closedByUs || out.empty()) return {Received::Outcome::Failed};
        if (!connected) return {Received::Outcome::Nothing};
        if (inbound.size() > 0) {
            const std::size_t n = std::min(out.size(), inbound.size());
            asio::buffer_copy(asio::buffer(out.data(), n), inbound.data());
            inbound.consume(n);
            StartRead();
            return {Received::Outcome::Bytes, n};
        }
        if (peerClosed) return {Received::Outcome::Closed};
        StartRead();
        return {Received::Outcome::Nothing};
    }

    std::optional<std::size_t> Available() const {
        if (failed || closedByUs) return std::nullopt;
        return inbound.size();
    }

    std::optional<std::size_t> Send(std::span<const std::byte> bytes) {
        if (!IsOpen() || peerClosed) return std::nullopt;
        if (bytes.empty()) return 0;
        if (bytes.size() > maxQueued - std::min(maxQueued, queued)) return std::nullopt;
        outbound.emplace_back(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        queued += bytes.size();
        StartWrite();
        return bytes.size();
    }

    std::optional<std::size_t> Unsent() const {
        if (failed || closedByUs) return std::nullopt;
        auto kernel = UnsentOn(fd);
        if (!kernel) return std::nullopt;
        return queued + *kernel;
    }
    std::optional<std::size_t> PeerWindow() const { return PeerWindowOn(fd); }
    std::optional<IpAddress> RemoteAddress() const { return RemoteAddressOn(fd); }

    // The room is done with it: what is queued still goes out, then the close
    // handshake, all within CloseGrace.
    void Close() {
        if (closedByUs) return;
        closedByUs = true;
        inbound.clear();
        if (finished) return;
        if (!connected) return Shut();
        StartGrace();
        if (!writing) StartClose();
    }

    // Beast lets a closing WebSocket go only once its peer closes the
    // connection too, with no time limit after a protocol error or the peer's
    // own close frame: one whose peer never does is cut off after CloseGrace.
    void Watch() {
        if (connected && !finished && !ws.is_open()) StartGrace();
    }

    // Broken, refused, or its host is gone: nothing more comes in or goes out.
    void Fail() {
        failed = true;
        inbound.clear();
        Shut();
    }

private:
    void Connected(beast::error_code ec) {
        if (ec || finished) return Fail();
        connected = true;
        StartRead();
    }

    void StartGrace() {
        if (graceStarted) return;
        graceStarted = true;
        grace.expires_after(CloseGrace);
        grace.async_wait([self = shared_from_this()](beast::error_code ec) {
            if (!ec) self->Shut();
        });
    }

    void StartRead() {
        if (reading || !connected || failed || peerClosed || closedByUs || inbound.size() > 0) return;
        reading = true;
        // Beast fills its buffer piece by piece as a message arrives over
        // several receives, so the room reads only whole messages, handed
        // over into `inbound` once each is complete.
        ws.async_read(arriving,
                      [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnRead(ec); });
    }

    void OnRead(beast::error_code ec) {
        reading = false;
        if (failed || closedByUs) return;
        // A close frame ends the link as a goodbye even when the teardown
        // after it breaks (the other side closing its socket first).
        const bool closeFrame =
            ws.reason().code != websocket::close_code::none &&
            ec.category() != websocket::make_error_code(websocket::error::closed).category();
        if (ec == websocket::error::closed || ec == asio::error::eof || closeFrame) {
            peerClosed = true;
            return Shut();
        }
        if (ec || !ws.got_text()) return Fail();
        inbound.commit(asio::buffer_copy(inbound.prepare(arriving.size()), arriving.data()));
        arriving.clear();
        // An empty message brings nothing to wait for.
        StartRead();
    }

    void StartWrite() {
        if (writing || outbound.empty() || finished) return;
        writing = true;
        ws.async_write(asio::buffer(outbound.front()),
                       [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnWrite(ec); });
    }

    void OnWrite(beast::error_code ec) {
        writing = false;
        // A failed channel keeps its queue until here: the write in flight used it.
        queued -= outbound.front().size();
        outbound.pop_front();
        if (failed || finished) return;
        if (ec) return Fail();
        if (!outbound.empty()) return StartWrite();
        if (closedByUs) StartClose();
    }

    void StartClose() {
        if (closing || finished) return;
        closing = true;
        ws.async_close(websocket::close_code::normal,
                       [self = shared_from_this()](beast::error_code) { self->Shut(); });
    }

    void Shut() {
        if (finished) return;
        finished = true;
        fd = -1;
        beast::error_code ignored;
        ws.next_layer().close(ignored);
        grace.cancel();
    }

    websocket::stream<tcp::socket> ws;
    asio::steady_timer grace;
    std::optional<http::request<http::empty_body>> upgrade;
    beast::flat_buffer inbound;  // whole messages the room has not read yet
    beast::flat_buffer arriving; // the message being read
    std::deque<std::string> outbound;
    std::size_t queued = 0;
    std::size_t maxQueued;
    int fd = -1; // while the socket is open
    bool connected = false;
    bool reading = false;
    bool writing = false;
    bool closing = false;
    bool graceStarted = false;
    bool peerClosed = false;
    bool closedByUs = false;
    bool failed = false;
    bool finished = false; // the socket is closed
};

// A channel as the room's link. A dialled one drives its own io_context from
// its own calls; a host's is driven by WebHost::Poll.
class WebSocketLink final : public Link {
public:
    WebSocketLink(std::shared_ptr<asio::io_context> io, std::shared_ptr<Channel> channel, bool drivesIo)
        : io(std::move(io)), channel(std::move(channel)), drivesIo(drivesIo) {}
    ~WebSocketLink() override {
        channel->Close();
        if (!drivesIo) return;
        // Nobody drives this io_context after us: a last chance to say goodbye,
        // then the socket goes and the aborted operations let go of the channel.
        Drive();
        channel->Fail();
        Drive();
    }

    ConnectProgress PollConnect() override {
        Drive();
        return channel->Progress();
    }
    bool IsOpen() const override {
        Drive();
        return channel->IsOpen();
    }
    Received Receive(std::span<std::byte> out) override {
        Drive();
        return channel->Receive(out);
    }
    std::optional<std::size_t> Available() const override {
        Drive();
        return channel->Available();
    }
    std::optional<std::size_t> Send(std::span<const std::byte> bytes) override {
        Drive();
        auto sent = channel->Send(bytes);
        Drive();
        return sent;
    }
    std::optional<std::size_t> Unsent() const override {
        Drive();
        return channel->Unsent();
    }
    std::optional<std::size_t> PeerWindow() const override { return channel->PeerWindow(); }
    std::optional<IpAddress> RemoteAddress() const override { return channel->RemoteAddress(); }
    void Close() override {
        channel->Close();
        Drive();
    }

private:
    void Drive() const {
        if (drivesIo) RunReady(*io);
        channel->Watch();
    }

    std::shared_ptr<asio::io_context> io; // outlives the channel's socket
    std::shared_ptr<Channel> channel;
    bool drivesIo;
};

class HttpSession;

template <class T>
void Prune(std::vector<std::weak_ptr<T>>& list) {
    std::erase_if(list, [](const std::weak_ptr<T>& w) { return w.expired(); });
}

} // namespace

// --- The host's core ---------------------------------------------------------

struct WebHost::Core {
    Core(std::shared_ptr<asio::io_context> io, WebHostLimits limits, std::shared_ptr<const Site> site)
        : io(std::move(io)), limits(limits), site(std::move(site)), acceptor(*this->io) {}

    std::shared_ptr<asio::io_context> io; // first in, last out: everything below lives on it
    WebHostLimits limits;
    std::shared_ptr<const Site> site;
    tcp::acceptor acceptor;
    std::uint16_t port = 0;
    bool accepting = false;
    std::vector<std::weak_ptr<HttpSession>> sessions;
    std::vector<std::weak_ptr<Channel>> channels;
    std::deque<std::shared_ptr<Channel>> waiting;
    std::size_t handshaking = 0;
};

namespace {

using Core = WebHost::Core;

// --- HttpSession: one HTTP connection -------------------------------------------

class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(tcp::socket socket, const std::shared_ptr<Core>& core)
        : stream(std::move(socket)), buffer(core->limits.maxRequestBytes), core(core), site(core->site),
          limits(core->limits), port(core->port) {}

    void Start() { ReadRequest(); }

    void Close() { stream.close(); }

private:
    using Response = http::response<http::span_body<const char>>;

    void ReadRequest() {
        parser.emplace();
        parser->header_limit(
            static_cast<std::uint32_t>(std::min<std::size_t>(limits.maxRequestBytes, UINT32_MAX)));
        stream.expires_after(Seconds(limits.idleSeconds));
        http::async_read_header(
            stream, buffer, *parser,
            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnRequest(ec); });
    }

    void OnRequest(beast::error_code ec) {
        if (ec == http::error::header_limit || ec == http::error::buffer_overflow)
            return Refuse(http::status::request_header_fields_too_large);
        if (ec == http::error::end_of_stream || ec == http::error::partial_message) return Close();
        // Bytes that are not HTTP at all.
        if (ec && ec.category() == http::make_error_code(http::error::bad_method).category())
            return Refuse(http::status::bad_request);
        if (ec) return Close(); // the idle timeout, a reset

        const auto& request = parser->get();
        // No request of ours has a body; not reading one means the connection
        // cannot go on either.
        if (!parser->is_done()) return Refuse(http::status::bad_request);
        const std::string_view target = View(request.target());
        const bool originForm = !target.empty() && target.front() == '/';
        if (!originForm || std::any_of(target.begin(), target.end(), [](char c) {
                return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
            }))
            return Refuse(http::status::bad_request);
        if (request.method() != http::verb::get && request.method() != http::verb::head)
            return Refuse(http::status::method_not_allowed, request.keep_alive());
        const std::string_view path = target.substr(0, target.find('?'));
        if (websocket::is_upgrade(request)) return Upgrade(path);
        const SiteFile* file = site->Find(path);
        if (!file) return Refuse(http::status::not_found, request.keep_alive());
        Serve(*file);
    }

    void Serve(const SiteFile& file) {
        const auto& request = parser->get();
        const bool gzip = file.gzip && AcceptsGzip(View(request[http::field::accept_encoding]));
        const Representation& chosen = gzip ? *file.gzip : file.identity;
        response = {};
        response.version(request.version());
        response.set(http::field::content_type, beast::string_view(file.type.data(), file.type.size()));
        response.set(http::field::cache_control, "no-cache");
        response.set(http::field::etag, chosen.etag);
        response.set("X-Content-Type-Options", "nosniff");
        if (file.gzip) response.set(http::field::vary, "Accept-Encoding");
        if (gzip) response.set(http::field::content_encoding, "gzip");
        if (NoneMatchHits(View(request[http::field::if_none_match]), chosen.etag)) {
            // No Content-Length: a 304's may only give the full body's, and
            // nothing needs it.
            response.result(http::status::not_modified);
        } else {
            response.result(http::status::ok);
            response.content_length(chosen.body.size());
            // Straight from the loaded file: the site outlives this session.
            if (request.method() == http::verb::get)
                response.body() = {chosen.body.data(), chosen.body.size()};
        }
        response.keep_alive(request.keep_alive());
        Write();
    }

    void Refuse(http::status status, bool keepAlive = false) {
        const beast::string_view reason = http::obsolete_reason(status);
        response = {};
        response.version(parser && parser->is_header_done() ? parser->get().version() : 11);
        response.result(status);
        response.set(http::field::content_type, "text/plain; charset=utf-8");
        response.set("X-Content-Type-Options", "nosniff");
        if (status == http::status::method_not_allowed) response.set(http::field::allow, "GET, HEAD");
        // The reason phrases are static text.
        response.body() = {reason.data(), reason.size()};
        response.content_length(reason.size());
        response.keep_alive(keepAlive);
        Write();
    }

    void Upgrade(std::string_view path) {
        if (path != "/room") return Refuse(http::status::not_found);
        if (!UpgradeAllowed(parser->get(), port)) return Refuse(http::status::forbidden);
        auto host = core.lock();
        if (!host) return Close();
        if (host->handshaking + host->waiting.size() >= host->limits.maxWaitingLinks)
            return Refuse(http::status::service_unavailable);
        ++host->handshaking;
        // The socket leaves this session, which ends here: an upgraded
        // connection is no longer one of the HTTP connections.
        auto channel = std::make_shared<Channel>(stream.release_socket(), limits);
        host->channels.push_back(channel);
        channel->AcceptUpgrade(parser->release(), [weak = core](const std::shared_ptr<Channel>& upgraded) {
            auto host = weak.lock();
            if (!host) return upgraded->Fail();
            --host->handshaking;
            if (!upgraded->IsConnected()) return;
            if (host->waiting.size() >= host->limits.maxWaitingLinks) return upgraded->Fail();
            host->waiting.push_back(upgraded);
        });
    }

    void Write() {
        closeAfter = !response.keep_alive();
        serializer.emplace(response);
        WriteSome();
    }

    void WriteSome() {
        stream.expires_after(WriteStallTimeout);
        http::async_write_some(stream, *serializer,
                               [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                   if (ec) return self->Close();
                                   if (!self->serializer->is_done()) return self->WriteSome();
                                   self->serializer.reset();
                                   if (self->closeAfter) return self->Linger();
                                   self->ReadRequest();
                               });
    }

    void Linger() {
        beast::error_code ignored;
        stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream.expires_after(LingerTime);
        LingerRead();
    }

    void LingerRead() {
        stream.async_read_some(asio::buffer(discard),
                               [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                                   self->lingered += n;
                                   if (ec || self->lingered > MaxLingerBytes) return self->Close();
                                   self->LingerRead();
                               });
    }

    beast::tcp_stream stream;
    beast::flat_buffer buffer;
    std::optional<http::request_parser<http::empty_body>> parser;
    Response response;
    std::optional<http::response_serializer<http::span_body<const char>>> serializer;
    bool closeAfter = false;
    std::array<char, 4096> discard;
    std::size_t lingered = 0;
    std::weak_ptr<Core> core;
    std::shared_ptr<const Site> site;
    WebHostLimits limits;
    std::uint16_t port;
};

void StartAccepting(const std::shared_ptr<Core>& core) {
    core->accepting = true;
    core->acceptor.async_accept([weak = std::weak_ptr<Core>(core)](beast::error_code ec, tcp::socket socket) {
        auto core = weak.lock();
        if (!core) return;
        core->accepting = false;
        // Not retried here: an accept that keeps failing (no descriptors left)
        // would spin within one Poll. The next Poll tries again.
        if (ec) return;
        CloseOnExec(socket.native_handle());
        Prune(core->sessions);
        if (core->sessions.size() >= core->limits.maxHttpConnections) {
            socket.close(ec);
        } else {
            NoDelay(socket);
            auto session = std::make_shared<HttpSession>(std::move(socket), core);
            core->sessions.push_back(session);
            session->Start();
        }
        StartAccepting(core);
    });
}

} // namespace

// --- WebHost ---------------------------------------------------------------

std::unique_ptr<WebHost> WebHost::Open(const std::filesystem::path& folder, std::uint16_t port,
                                       const IpAddress& address, WebHostLimits limits) {
    if (!address.IsV4()) return nullptr;
    auto site = LoadSite(folder);
    if (!site) return nullptr;
    auto core = std::make_shared<Core>(std::make_shared<asio::io_context>(1), limits, std::move(site));
    asio::ip::address_v4::bytes_type bytes;
    std::copy(address.Bytes().begin(), address.Bytes().end(), bytes.begin());
    const tcp::endpoint at(asio::ip::address_v4(bytes), port);
    beast::error_code ec;
    core->acceptor.open(tcp::v4(), ec);
    if (ec) return nullptr;
    CloseOnExec(core->acceptor.native_handle());
    // Lets a room reopen at once on the port of one that has just closed.
    core->acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) core->acceptor.bind(at, ec);
    if (!ec) core->acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return nullptr;
    core->port = core->acceptor.local_endpoint(ec).port();
    if (ec) return nullptr;
    StartAccepting(core);
    return std::unique_ptr<WebHost>(new WebHost(std::move(core)));
}

WebHost::WebHost(std::shared_ptr<Core> core) : core(std::move(core)) {}

WebHost::~WebHost() {
    beast::error_code ignored;
    core->acceptor.close(ignored);
    for (auto& w : core->sessions)
        if (auto session = w.lock()) session->Close();
    for (auto& w : core->channels)
        if (auto channel = w.lock()) channel->Fail();
    core->waiting.clear();
    // The aborted operations finish now and let go of their connections.
    RunReady(*core->io);
}

void WebHost::Poll() {
    if (!core->accepting && core->acceptor.is_open()) StartAccepting(core);
    RunReady(*core->io);
    Prune(core->sessions);
    Prune(core->channels);
    for (auto& w : core->channels)
        if (auto channel = w.lock()) channel->Watch();
}

std::unique_ptr<Link> WebHost::Accept() {
    while (!core->waiting.empty()) {
        std::shared_ptr<Channel> channel = std::move(core->waiting.front());
        core->waiting.pop_front();
        if (channel->IsConnected())
            return std::make_unique<WebSocketLink>(core->io, std::move(channel), false);
    }
    return nullptr;
}

std::uint16_t WebHost::Port() const {
    return core->port;
}

std::size_t WebHost::HttpConnections() const {
    return static_cast<std::size_t>(std::count_if(core->sessions.begin(), core->sessions.end(),
                                                  [](const auto& w) { return !w.expired(); }));
}

// --- DialWebSocket ---------------------------------------------------------

std::unique_ptr<Link> DialWebSocket(const IpAddress& address, std::uint16_t port) {
    auto io = std::make_shared<asio::io_context>(1);
    auto channel = std::make_shared<Channel>(tcp::socket(*io), WebHostLimits{});
    if (address.IsV4()) {
        asio::ip::address_v4::bytes_type bytes;
        std::copy(address.Bytes().begin(), address.Bytes().end(), bytes.begin());
        channel->Dial(tcp::endpoint(asio::ip::address_v4(bytes), port));
    } else {
        channel->Fail();
    }
    return std::make_unique<WebSocketLink>(std::move(io), std::move(channel), true);
}

} // namespace zindle::net
