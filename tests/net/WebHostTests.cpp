// The host's web endpoint on real loopback sockets: the files it serves and
// how, the requests it refuses, the upgrade it allows, the WebSocket links it
// hands over, and the limits that keep hostile clients from hurting the room.
// Hostile bytes are written by hand over plain TCP; the normal path goes
// through DialWebSocket.

#include "platform/net/Tcp.h"
#include "platform/net/WebHost.h"
#include "tests/net/NetTestSupport.h"
#include "tests/support/Spawn.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace zindle::net {
namespace {

namespace fs = std::filesystem;

const std::string Html = "<!doctype html><title>Zindle</title><script src=index.js></script>\n";
// The served pages never contain this text, so finding it anywhere in the raw bytes of a response
// proves that a file beside the web folder was read. Exchange and the refusal test search for it.
const std::string Secret = "SECRET-beside-the-web-folder-7f3a9c";

std::string Repeated(std::string_view piece, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
        out += piece;
    return out;
}

// The web client's four files in a fresh folder, index.js also gzipped by the
// gzip command, and a secret file beside the folder that must never be served.
class WebSite {
public:
    // The default member initializers below run before this body, so js, wasm and data already
    // hold their bytes when they are written to disk. Each fixture builds its own site, so a test
    // may delete files without touching another test.
    WebSite() {
        // mkdtemp replaces the X's in place, so it needs a writable buffer, and pattern holds the
        // real path afterwards. If it fails, root stays empty and the destructor removes nothing.
        std::string pattern = (fs::temp_directory_path() / "zindle-webhost-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) return;
        root = pattern;
        fs::create_directory(Folder());
        Write(Folder() / "index.html", Html);
        Write(Folder() / "index.js", js);
        Write(Folder() / "index.wasm", wasm);
        Write(Folder() / "index.data", data);
        Write(root / "secret.txt", Secret);
        Write(root / "index.html", Secret); // where "/../index.html" would lead
        const int in = ::open((Folder() / "index.js").c_str(), O_RDONLY | O_CLOEXEC);
        const int out =
            ::open((Folder() / "index.js.gz").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        // gzip runs as a filter from index.js to index.js.gz through the two descriptors, with no
        // shell between. With -n it leaves the file name and time out of its output.
        screen::ChildStreams streams;
        streams.input = in;
        streams.outFd = out;
        const pid_t pid =
            screen::Spawn({"gzip", "-9", "-n", "-c"}, screen::ChildEnvironment(""), {}, streams);
        int status = 0;
        // The wait must come before the read below, or jsGz could hold a half-written file. If
        // gzip can't be started, jsGz ends up empty, which the first serving test checks for by
        // name.
        if (pid > 0) ::waitpid(pid, &status, 0);
        ::close(in);
        ::close(out);
        std::ifstream gz(Folder() / "index.js.gz", std::ios::binary);
        jsGz.assign(std::istreambuf_iterator<char>(gz), std::istreambuf_iterator<char>());
    }
    ~WebSite() {
        // The error code overload keeps remove_all from throwing out of a destructor. Leftovers in
        // the temporary folder don't fail a test.
        std::error_code ignored;
        if (!root.empty()) fs::remove_all(root, ignored);
    }
    // A copy would own the same folder, and the first of the two to be destroyed would delete it
    // under the other.
    WebSite(const WebSite&) = delete;
    WebSite& operator=(const WebSite&) = delete;

    fs::path Folder() const { return root / "web"; }

    const std::string js = Repeated("console.log('Zindle party');\n", 200);
    // The explicit lengths 8 and 3 keep the zero bytes, where a plain literal would end at the
    // first one. The file is 8 + 3 * 100 = 308 bytes, so a body handled as a C string would come
    // back empty.
    const std::string wasm = std::string("\0asm\1\0\0\0", 8) + Repeated(std::string("\0\x7f\xff", 3), 100);
    // Larger than one write to the socket, so a response goes out in pieces.
    const std::string data = Repeated("0123456789abcdefghijklmnopqrstuvwxyz", 10000);
    std::string jsGz;

private:
    static void Write(const fs::path& path, const std::string& bytes) {
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before the next step, such as gzip or the host, opens the file.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    fs::path root;
};

// A parsed response. Lower-case names make lookups independent of how the host spells a header,
// and a header that is sent twice keeps its last value.
struct Reply {
    int status = 0;
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;

    std::optional<std::string> Header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::nullopt : std::optional(it->second);
    }
};

// One complete response at the front of `pending`, taken from it.
std::optional<Reply> TakeReply(std::string& pending, bool head) {
    // Until the blank line has come there is nothing to parse, so pending stays as it is and the
    // caller tries again after the next read. Bytes that don't start with the HTTP/1.1 status line
    // give the same nullopt, so a wait on them runs to its time limit.
    const std::size_t end = pending.find("\r\n\r\n");
    if (end == std::string::npos || pending.compare(0, 9, "HTTP/1.1 ") != 0) return std::nullopt;
    Reply reply;
    reply.status = std::atoi(pending.substr(9, 3).c_str());
    // The walk starts after the status line and stops at the blank line. For "HTTP/1.1 200
    // OK\r\nA: b\r\n\r\n" the first line break is at 15 and end is 21, so at starts at 17, reads
    // "A: b" up to 21, becomes 23 and stops, since 23 is not below end + 2. A reply without
    // headers skips the loop.
    for (std::size_t at = pending.find("\r\n") + 2; at < end + 2;) {
        const std::size_t eol = pending.find("\r\n", at);
        const std::string line = pending.substr(at, eol - at);
        at = eol + 2;
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        const std::size_t value = line.find_first_not_of(' ', colon + 1);
        reply.headers[name] = value == std::string::npos ? "" : line.substr(value);
    }
    // Replies to HEAD, 1xx replies and 304 have no body, even when a Content-Length says how long
    // one would have been. Counting it would wait for bytes that never come, or take the start of
    // the next pipelined reply as a body.
    std::size_t length = 0;
    if (!head && reply.status >= 200 && reply.status != 304)
        length = std::stoul(reply.Header("content-length").value_or("0"));
    // Nothing is erased until the whole body is here, so a large file can arrive over many reads.
    // What follows the reply stays in pending: the next pipelined response, or the first WebSocket
    // frames after a 101.
    if (pending.size() < end + 4 + length) return std::nullopt;
    reply.body = pending.substr(end + 4, length);
    pending.erase(0, end + 4 + length);
    return reply;
}

// A plain TCP client of the endpoint that writes whatever a test hands it,
// polling the host whenever it waits.
class RawClient {
public:
    // The host runs on the test's own thread, so even connecting needs its Poll inside the wait. A
    // failed connect isn't reported here; it shows in the first Send or Next. The client keeps a
    // reference to the host and must not be pumped after that host is gone.
    explicit RawClient(WebHost& host, int receiveBuffer = 0) : host(host) {
        connection = TcpConnection::Create();
        // The buffer size has to be set before connecting, because TCP settles its window scaling
        // during the handshake.
        if (receiveBuffer) connection.SetReceiveBuffer(receiveBuffer);
        connection.BeginConnect(Loopback, host.Port());
        Eventually([&] {
            host.Poll();
            return connection.PollConnect() != ConnectProgress::Pending;
        });
    }

    // Writes all the bytes, going on from sent after a partial write. Pumping first on each round
    // reads the host's answers and lets the host read, so neither side stalls on full socket
    // buffers. Returns false if the host closes before everything is written, which tests of
    // refused requests expect and ignore.
    bool Send(std::string_view bytes) {
        std::size_t sent = 0;
        return Eventually([&] {
                   Pump();
                   if (auto n = connection.Send(Bytes(bytes.substr(sent)))) sent += *n;
                   return sent == bytes.size() || closed;
               }) &&
               sent == bytes.size();
    }

    // The next complete response; nullopt when the host closes first.
    std::optional<Reply> Next(bool head = false, double seconds = 5.0) {
        std::optional<Reply> reply;
        Eventually(
            [&] {
                Pump();
                reply = TakeReply(pending, head);
                return reply || closed;
            },
            seconds);
        return reply;
    }

    bool ClosedByHost(double seconds = 5.0) {
        return Eventually(
            [&] {
                Pump();
                return closed;
            },
            seconds);
    }

    // Closes the connection once the host's close frame has come, as a
    // browser does; the host only lets a WebSocket go when its peer does.
    void AnswerClose() {
        // 0x88 is the first byte of an unfragmented close frame: the final bit 0x80 plus opcode 8.
        // The search covers only bytes that Next hasn't taken, so the 101 reply must have been
        // consumed first. It also stops if the host has already shut the connection.
        Eventually([&] {
            Pump();
            return pending.find('\x88') != std::string::npos || closed;
        });
        connection.Close();
        // Setting the flag keeps Pump from reading a connection that this side has closed.
        closed = true;
    }

    // One turn of both sides: the host works once, then the socket is drained until it has nothing
    // more. Both a clean end and a failure count as closed, so tests that need to tell them apart
    // look at the host's Link instead.
    void Pump() {
        host.Poll();
        std::array<std::byte, 65536> chunk;
        while (!closed) {
            Received got = connection.Receive(chunk);
            if (got.outcome == Received::Outcome::Nothing) return;
            if (got.outcome != Received::Outcome::Bytes) {
                closed = true;
                return;
            }
            // TakeReply eats from pending, while everything only grows. A search for the secret
            // text therefore also covers replies that were already taken.
            pending.append(reinterpret_cast<const char*>(chunk.data()), got.bytes);
            everything.append(reinterpret_cast<const char*>(chunk.data()), got.bytes);
        }
    }

    TcpConnection connection;
    std::string everything; // all that ever arrived
    bool closed = false;

private:
    WebHost& host;
    std::string pending;
};

// Each extra header must bring its own "\r\n", since this only adds the blank line at the end. The
// target goes in unescaped, so a test can put dots, control bytes or a zero byte in it. The port
// goes into the Host header, and the caller still has to connect to that port itself.
std::string Request(std::string_view method, std::string_view target, std::uint16_t port,
                    std::string_view headers = "") {
    return std::string(method) + " " + std::string(target) +
           " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n" + std::string(headers) + "\r\n";
}

std::string HostOf(std::uint16_t port) {
    return "127.0.0.1:" + std::to_string(port);
}

// Host and Origin are given separately so that a test can make them disagree, or agree on
// something that isn't this host. A nullopt origin leaves the header out, which differs from the
// literal "null" that browsers send for opaque origins. As in Request, extra must end each header
// with "\r\n".
std::string UpgradeRequest(std::string_view path, std::string_view hostHeader,
                           std::optional<std::string_view> origin, std::string_view extra = "") {
    std::string request = "GET " + std::string(path) + " HTTP/1.1\r\nHost: " + std::string(hostHeader) +
                          "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n";
    if (origin) request += "Origin: " + std::string(*origin) + "\r\n";
    return request + std::string(extra) + "\r\n";
}

// Works on a finished upgrade request only: without "Version: 13" in it, find gives npos and
// replace throws.
std::string OtherVersion(std::string request) {
    const std::string current = "Version: 13";
    return request.replace(request.find(current), current.size(), "Version: 8");
}

// A client's frame, masked as a browser's always is unless told otherwise.
std::string Frame(int opcode, std::string_view payload, bool fin = true, bool masked = true, int rsv = 0) {
    std::string frame;
    // The first byte holds the final bit, the three reserved bits and the opcode. Frame(1, "x\n",
    // true, true, 4) gives 0x80 | 0x40 | 0x01 = 0xc1, a text frame with its first reserved bit
    // set.
    frame += static_cast<char>((fin ? 0x80 : 0) | (rsv << 4) | opcode);
    const char mask = masked ? '\x80' : '\0';
    const std::size_t n = payload.size();
    // Lengths below 126 fit in the second byte beside the mask bit. Up to 65535, that byte holds
    // 126 and two bytes follow, highest first: 200 becomes 126, 0x00, 0xc8. Longer payloads use
    // 127 and eight bytes.
    if (n < 126) {
        frame += static_cast<char>(mask | static_cast<char>(n));
    } else if (n < 65536) {
        frame += static_cast<char>(mask | 126);
        frame += static_cast<char>(n >> 8);
        frame += static_cast<char>(n & 0xff);
    } else {
        frame += static_cast<char>(mask | 127);
        for (int shift = 56; shift >= 0; shift -= 8)
            frame += static_cast<char>((n >> shift) & 0xff);
    }
    // The key is sent in front of the payload, and payload byte i is combined with key byte i % 4,
    // so the host gets the text back by applying the same key. A fixed key keeps the frames the
    // same from run to run.
    const char key[4] = {'\x12', '\x34', '\x56', '\x78'};
    if (masked) frame.append(key, 4);
    for (std::size_t i = 0; i < n; ++i)
        frame += masked ? static_cast<char>(payload[i] ^ key[i % 4]) : payload[i];
    return frame;
}

std::string Text(std::string_view payload, bool fin = true) {
    return Frame(1, payload, fin);
}

// What a link handed over, a few bytes per call, and how it ended if it did.
struct Taken {
    std::string bytes;
    std::optional<Received::Outcome> end;
};

// Gathers bytes until at least wanted have come, the link ends or the time runs out, and it may
// return more than wanted, because it drains the link on each round. The caller compares the bytes
// to notice a shortfall.
Taken TakeFrom(WebHost& host, Link& link, std::size_t wanted, double seconds = 5.0) {
    Taken taken;
    Eventually(
        [&] {
            host.Poll();
            // Seven bytes are fewer than most test lines, so a message needs several Receive calls
            // and the link has to keep the unread rest of it between them.
            std::array<std::byte, 7> piece;
            for (;;) {
                Received got = link.Receive(piece);
                if (got.outcome == Received::Outcome::Nothing) break;
                if (got.outcome != Received::Outcome::Bytes) {
                    taken.end = got.outcome;
                    return true;
                }
                EXPECT_LE(got.bytes, piece.size());
                taken.bytes.append(reinterpret_cast<const char*>(piece.data()), got.bytes);
            }
            return taken.bytes.size() >= wanted;
        },
        seconds);
    return taken;
}

// Takes until the link ends.
Taken TakeToEnd(WebHost& host, Link& link) {
    // npos can't be reached as a byte count, so only the end of the link or the time limit stops
    // the wait. On a timeout end stays empty, and comparing it with Closed or Failed fails the
    // test.
    return TakeFrom(host, link, std::string::npos);
}

// Gives null when no upgraded connection turns up in time, so callers check the result before
// using it.
std::unique_ptr<Link> AcceptLink(WebHost& host) {
    std::unique_ptr<Link> link;
    Eventually([&] {
        host.Poll();
        link = host.Accept();
        return link != nullptr;
    });
    return link;
}

class WebHostTest : public ::testing::Test {
protected:
    void SetUp() override { Reopen({}); }

    // Replaces the host with one that has the given limits. Port 0 lets the system choose a free
    // port, so port is read again and anything built from the old value is stale. A failed ASSERT
    // here only leaves this function, not the test that called it.
    void Reopen(WebHostLimits limits) {
        host.reset();
        host = WebHost::Open(site.Folder(), 0, Loopback, limits);
        ASSERT_TRUE(host);
        port = host->Port();
    }

    std::optional<Reply> Exchange(const std::string& request, bool head = false) {
        // Each exchange uses a new connection, so a refusal that closes one can't affect the next
        // request.
        RawClient client(*host);
        EXPECT_TRUE(client.Send(request));
        auto reply = client.Next(head);
        EXPECT_EQ(client.everything.find(Secret), std::string::npos);
        return reply;
    }

    std::optional<Reply> Get(std::string_view target, std::string_view headers = "") {
        return Exchange(Request("GET", target, port, headers));
    }

    // A WebSocket from a plain client that sends its own frames, and the
    // host's end of it.
    struct RawLink {
        std::unique_ptr<RawClient> client;
        std::unique_ptr<Link> link;
    };
    RawLink OpenRawLink(int receiveBuffer = 0) {
        RawLink raw{std::make_unique<RawClient>(*host, receiveBuffer), nullptr};
        EXPECT_TRUE(raw.client->Send(UpgradeRequest("/room", HostOf(port), "http://" + HostOf(port))));
        // The 101 is read as a reply without a body, so frames that the host sends right behind it
        // stay in the client's pending bytes for AnswerClose to find.
        auto reply = raw.client->Next(true);
        EXPECT_TRUE(reply && reply->status == 101);
        raw.link = AcceptLink(*host);
        // A failed EXPECT doesn't stop the function, and raw may come back with a null link. The
        // tests therefore assert on the link before using it.
        EXPECT_TRUE(raw.link);
        return raw;
    }

    // A WebSocket through DialWebSocket, both ends Connected.
    struct DialledLink {
        std::unique_ptr<Link> client;
        std::unique_ptr<Link> server;
    };
    DialledLink OpenDialledLink() {
        DialledLink pair{DialWebSocket(Loopback, port), nullptr};
        // Both ends need turns here: Poll moves the host's side of the handshake, and PollConnect
        // moves the client's.
        EXPECT_TRUE(Eventually([&] {
            host->Poll();
            return pair.client->PollConnect() != ConnectProgress::Pending;
        }));
        EXPECT_EQ(pair.client->PollConnect(), ConnectProgress::Connected);
        pair.server = AcceptLink(*host);
        EXPECT_TRUE(pair.server);
        return pair;
    }

    // Members are destroyed in reverse order, so the host goes before the folder that it serves.
    WebSite site;
    std::unique_ptr<WebHost> host;
    std::uint16_t port = 0;
};

// --- Serving the files ---------------------------------------------------------

TEST_F(WebHostTest, ServesEachListedFileWithItsTypeLengthAndCachingHeaders) {
    ASSERT_FALSE(site.jsGz.empty());
    // A gzip stream starts with these two bytes. Checking them here makes a broken gzip run fail
    // by name, rather than as a puzzling mismatch in one of the cases below.
    ASSERT_EQ(site.jsGz.substr(0, 2), "\x1f\x8b");
    struct Case {
        const char* method;
        const char* target;
        const char* headers;
        std::string type;
        // A reference, because the site's texts and Html outlive the table and index.data alone is
        // 360,000 bytes.
        const std::string& body;
        bool gzip;
        bool varies; // the file has a precompressed form
    };
    const std::string html = "text/html; charset=utf-8";
    // Accept-Encoding is matched as a list of whole tokens in any letter case: "GZIP;Q=1.0"
    // counts, "gzipped" doesn't. A weight of zero refuses gzip even when "*" follows, and a weight
    // of 2, outside the allowed 0 to 1, counts as no acceptance. A query is cut off before the
    // name is looked up, so "/../secret.txt" inside one has no effect.
    const Case cases[] = {
        {"GET", "/", "", html, Html, false, false},
        {"GET", "/index.html", "", html, Html, false, false},
        {"GET", "/index.js", "", "text/javascript", site.js, false, true},
        {"GET", "/index.wasm", "", "application/wasm", site.wasm, false, false},
        {"GET", "/index.data", "", "application/octet-stream", site.data, false, false},
        {"GET", "/index.html?room=1&x=/../secret.txt", "", html, Html, false, false},
        {"GET", "/?", "", html, Html, false, false},
        {"HEAD", "/index.data", "", "application/octet-stream", site.data, false, false},
        {"HEAD", "/index.js", "Accept-Encoding: gzip\r\n", "text/javascript", site.jsGz, true, true},
        {"GET", "/index.js", "Accept-Encoding: gzip, deflate, br\r\n", "text/javascript", site.jsGz, true,
         true},
        {"GET", "/index.js", "Accept-Encoding: GZIP;Q=1.0\r\n", "text/javascript", site.jsGz, true, true},
        {"GET", "/index.js", "Accept-Encoding: br, gzip;q=0.5\r\n", "text/javascript", site.jsGz, true, true},
        {"GET", "/index.js", "Accept-Encoding: *\r\n", "text/javascript", site.jsGz, true, true},
        {"GET", "/index.js", "Accept-Encoding: gzip;q=0\r\n", "text/javascript", site.js, false, true},
        {"GET", "/index.js", "Accept-Encoding: gzip;q=0.000, *\r\n", "text/javascript", site.js, false, true},
        {"GET", "/index.js", "Accept-Encoding: deflate, br\r\n", "text/javascript", site.js, false, true},
        {"GET", "/index.js", "Accept-Encoding: gzipped\r\n", "text/javascript", site.js, false, true},
        {"GET", "/index.js", "Accept-Encoding: gzip;q=2\r\n", "text/javascript", site.js, false, true},
        {"GET", "/index.js", "Accept-Encoding: identity\r\n", "text/javascript", site.js, false, true},
        {"GET", "/index.html", "Accept-Encoding: gzip\r\n", html, Html, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.target + " " + c.headers);
        const bool head = std::string_view(c.method) == "HEAD";
        auto reply = Exchange(Request(c.method, c.target, port, c.headers), head);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 200);
        EXPECT_EQ(reply->Header("content-type"), c.type);
        // HEAD must announce the length that GET would send in the same encoding, so the gzipped
        // size is expected for index.js with gzip accepted, although no body follows.
        EXPECT_EQ(reply->Header("content-length"), std::to_string(c.body.size()));
        EXPECT_EQ(reply->body, head ? "" : c.body);
        EXPECT_EQ(reply->Header("cache-control"), "no-cache");
        EXPECT_EQ(reply->Header("x-content-type-options"), "nosniff");
        EXPECT_TRUE(reply->Header("etag"));
        EXPECT_EQ(reply->Header("content-encoding"),
                  c.gzip ? std::optional<std::string>("gzip") : std::nullopt);
        // Vary is expected on the plain index.js too, since a cache holding that copy must know
        // that another client could get the gzipped one. The other files have a single form and no
        // Vary.
        EXPECT_EQ(reply->Header("vary"),
                  c.varies ? std::optional<std::string>("Accept-Encoding") : std::nullopt);
    }
}

TEST_F(WebHostTest, AKeptAliveConnectionAnswersPipelinedRequestsInOrder) {
    RawClient client(*host);
    ASSERT_TRUE(client.Send(Request("GET", "/index.js", port) + Request("HEAD", "/", port) +
                            Request("GET", "/index.wasm", port)));
    auto js = client.Next();
    // The second request is a HEAD, so its reply has to be read without a body. Otherwise its
    // Content-Length would swallow the first bytes of the index.wasm reply.
    auto head = client.Next(true);
    auto wasm = client.Next();
    ASSERT_TRUE(js && head && wasm);
    EXPECT_EQ(js->body, site.js);
    EXPECT_EQ(head->Header("content-length"), std::to_string(Html.size()));
    EXPECT_EQ(wasm->body, site.wasm);
    EXPECT_FALSE(client.closed);
}

TEST_F(WebHostTest, AMatchingEntityTagIsAnsweredNotModified) {
    auto plain = Get("/index.js");
    auto gzipped = Get("/index.js", "Accept-Encoding: gzip\r\n");
    ASSERT_TRUE(plain && gzipped);
    const std::string tag = *plain->Header("etag");
    const std::string gzTag = *gzipped->Header("etag");
    // The two encodings are different bytes, so they need different tags. With a shared tag, a
    // client holding the plain copy could be told that its gzipped one is current.
    EXPECT_NE(tag, gzTag);
    // An empty Reply stands in when no answer came. It has no tag, so the check fails instead of
    // dereferencing nothing.
    EXPECT_EQ(Get("/index.js").value_or(Reply{}).Header("etag"), tag); // the same content, the same tag

    struct Case {
        std::string ifNoneMatch;
        std::string headers;
        int status;
    };
    // A tag matches with or without the weak prefix W/, anywhere in a list, and "*" matches
    // whatever is there. The shortened tag drops the last character inside the quotes, so "abc"
    // becomes "ab": a mere prefix must not match. The tag is compared with that of the form this
    // request would get, so the plain tag gives 200 once gzip is accepted.
    const Case cases[] = {
        {tag, "", 304},
        {"W/" + tag, "", 304},
        {"\"other\", " + tag, "", 304},
        {"*", "", 304},
        {"\"other\"", "", 200},
        {tag.substr(0, tag.size() - 2) + "\"", "", 200},
        {tag, "Accept-Encoding: gzip\r\n", 200}, // the other representation's tag
        {gzTag, "Accept-Encoding: gzip\r\n", 304},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ifNoneMatch + " " + c.headers);
        auto reply = Get("/index.js", "If-None-Match: " + c.ifNoneMatch + "\r\n" + c.headers);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, c.status);
        if (c.status == 304) {
            EXPECT_EQ(reply->body, "");
            EXPECT_TRUE(reply->Header("etag"));
            EXPECT_EQ(reply->Header("cache-control"), "no-cache");
        }
    }
}

// --- Hostile HTTP ------------------------------------------------------------

TEST_F(WebHostTest, HostileRequestsAreRefusedAndNothingOutsideTheListIsServed) {
    // One request and the statuses that are acceptable for it. Two statuses mean that either
    // refusal will do, for instance whether the request is turned down while it is parsed or when
    // its path is looked up. With mayClose the host may also hang up without an answer.
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<int> statuses; // empty: closed without an answer is the only outcome
        bool mayClose = false;
    };
    const std::string longPath = "/" + std::string(10000, 'a');
    std::string longHeaders;
    // Each line is 73 bytes plus the digits of its number, so the 200 lines come to 200 * 73 + 490
    // = 15,090 bytes.
    for (int i = 0; i < 200; ++i)
        longHeaders += "X-Filler-" + std::to_string(i) + ": " + std::string(60, 'x') + "\r\n";
    // Listed names are matched literally: "%2e", a doubled slash or a trailing slash makes a
    // different name and gives 404, with no decoding or tidying first. Targets that don't start
    // with a slash, and those with control bytes, are refused as malformed with 400. The zero byte
    // case passes its length, 12, so that the byte stays in the request.
    const Case cases[] = {
        {"dots", Request("GET", "..", port), {400}},
        {"up to the secret", Request("GET", "/../secret.txt", port), {404}},
        {"up to a file named like a listed one", Request("GET", "/../index.html", port), {404}},
        {"encoded dots", Request("GET", "/%2e%2e/secret.txt", port), {404}},
        {"encoded slash", Request("GET", "/..%2fsecret.txt", port), {404}},
        {"encoded name", Request("GET", "/index%2ehtml", port), {404}},
        {"double slash", Request("GET", "//index.html", port), {404}},
        {"trailing slash", Request("GET", "/index.html/", port), {404}},
        {"the precompressed file itself", Request("GET", "/index.js.gz", port), {404}},
        {"a file not listed", Request("GET", "/secret.txt", port), {404}},
        {"backslash", Request("GET", "/..\\secret.txt", port), {400, 404}},
        {"NUL", Request("GET", std::string("/index.html\0", 12), port), {400}},
        {"control byte", Request("GET", "/index\x01.html", port), {400}},
        {"delete byte", Request("GET", "/index\x7f.html", port), {400}},
        {"absolute form",
         Request("GET", "http://127.0.0.1:" + std::to_string(port) + "/index.html", port),
         {400}},
        {"asterisk form", Request("OPTIONS", "*", port), {400}},
        {"authority form", Request("CONNECT", "127.0.0.1:443", port), {400}},
        {"over-long path", Request("GET", longPath, port), {400, 431}},
        {"over-long headers", Request("GET", "/", port, longHeaders), {400, 431}},
        {"POST", Request("POST", "/", port, "Content-Length: 0\r\n"), {405}},
        {"PUT", Request("PUT", "/index.html", port), {405}},
        {"DELETE", Request("DELETE", "/index.html", port), {405}},
        {"a body", Request("POST", "/", port, "Content-Length: 5\r\n") + "hello", {400, 413}},
        {"a body to GET", Request("GET", "/", port, "Content-Length: 4\r\n") + "abcd", {400, 413}},
        {"a chunked body",
         Request("GET", "/", port, "Transfer-Encoding: chunked\r\n") + "4\r\nabcd\r\n0\r\n\r\n",
         {400, 413}},
        {"not HTTP", "hello there, host\r\n\r\n", {400}, true},
        {"binary garbage",
         std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\0\0\r\n\r\n", 17),
         {400},
         true},
        {"a bare line feed request", "GET /\n\n", {400}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawClient client(*host);
        // The result is ignored on purpose: the host may refuse and close before it has taken the
        // whole of an over-long request.
        client.Send(c.bytes);
        auto reply = client.Next();
        if (!reply) {
            EXPECT_TRUE(c.mayClose) << "closed without an answer";
            EXPECT_TRUE(client.closed);
        } else {
            EXPECT_NE(std::find(c.statuses.begin(), c.statuses.end(), reply->status), c.statuses.end())
                << reply->status;
            // The length must match the body even on an error, or a client that keeps the
            // connection would lose its place in the stream.
            EXPECT_EQ(reply->Header("content-length"), std::to_string(reply->body.size()));
            if (reply->status == 405) {
                EXPECT_EQ(reply->Header("allow"), "GET, HEAD");
            }
        }
        EXPECT_EQ(client.everything.find(Secret), std::string::npos);
        // The host goes on serving.
        auto good = Get("/");
        ASSERT_TRUE(good);
        EXPECT_EQ(good->body, Html);
    }
}

TEST_F(WebHostTest, ARefusalThatEndsTheConnectionClosesIt) {
    // After these refusals the rest of the input can't be relied on to start a new request,
    // because an unread body or the tail of a long path may still follow. The connection therefore
    // has to end, but only after the answer has been sent.
    for (const std::string& bytes : {Request("GET", "http://example.invalid/", port),
                                     Request("GET", "/", port, "Content-Length: 3\r\n") + "abc",
                                     Request("GET", "/" + std::string(9000, 'a'), port)}) {
        RawClient client(*host);
        client.Send(bytes);
        ASSERT_TRUE(client.Next());
        EXPECT_TRUE(client.ClosedByHost());
    }
    // A 404 leaves a kept-alive connection open for the next request.
    RawClient client(*host);
    // The 404 is for a well-formed request that was read completely, so the next request starts at
    // a known place and the same connection can answer it.
    client.Send(Request("GET", "/nothing", port));
    ASSERT_EQ(client.Next().value_or(Reply{}).status, 404);
    client.Send(Request("GET", "/", port));
    EXPECT_EQ(client.Next().value_or(Reply{}).body, Html);
}

// --- The upgrade --------------------------------------------------------------

TEST_F(WebHostTest, ALineTravelsBothWaysOverADialledWebSocket) {
    auto client = DialWebSocket(Loopback, port);
    // The handshake needs the host's answer, which only its Poll gives.
    EXPECT_EQ(client->PollConnect(), ConnectProgress::Pending);
    EXPECT_FALSE(client->IsOpen());
    ASSERT_TRUE(Eventually([&] {
        host->Poll();
        return client->PollConnect() != ConnectProgress::Pending;
    }));
    ASSERT_EQ(client->PollConnect(), ConnectProgress::Connected);
    auto server = AcceptLink(*host);
    ASSERT_TRUE(server);
    // A link is handed over once; the second call finds nothing waiting.
    EXPECT_FALSE(host->Accept());
    EXPECT_EQ(server->PollConnect(), ConnectProgress::Connected);
    EXPECT_TRUE(server->IsOpen());
    EXPECT_TRUE(client->IsOpen());
    EXPECT_EQ(server->RemoteAddress(), Loopback);
    EXPECT_EQ(client->RemoteAddress(), Loopback);
    // An upgraded connection leaves the HTTP count, so players in the room don't use up the places
    // meant for page loads.
    EXPECT_EQ(host->HttpConnections(), 0u);

    const std::string join = "{\"kind\":\"join\",\"code\":\"4821\"}\n";
    ASSERT_EQ(client->Send(Bytes(join)), join.size());
    EXPECT_EQ(TakeFrom(*host, *server, join.size()).bytes, join);
    // The long line makes a payload of over 3000 bytes, which needs the two-byte length form,
    // while the join line above fits the short one.
    const std::string welcome = "{\"kind\":\"welcome\",\"id\":2}\n" + std::string(3000, 'w') + "\n";
    ASSERT_EQ(server->Send(Bytes(welcome)), welcome.size());
    // Available has to report the bytes before anyone reads them, so this wait comes before the
    // TakeFrom that empties the link.
    EXPECT_TRUE(Eventually([&] {
        host->Poll();
        return client->Available().value_or(0) > 0;
    }));
    EXPECT_EQ(TakeFrom(*host, *client, welcome.size()).bytes, welcome);

    // An empty send succeeds with 0. It must not look like nullopt, which means that the link
    // refused the bytes.
    EXPECT_EQ(server->Send({}), std::optional<std::size_t>(0));
    // Unsent counts down only as the host and the client get turns to write, so both are checked
    // inside a polling wait.
    EXPECT_TRUE(Eventually([&] {
        host->Poll();
        return server->Unsent() == std::optional<std::size_t>(0) &&
               client->Unsent() == std::optional<std::size_t>(0);
    }));
    EXPECT_GT(server->PeerWindow().value_or(0), 0u);
    EXPECT_GT(client->PeerWindow().value_or(0), 0u);
    EXPECT_EQ(server->Available(), std::optional<std::size_t>(0));
}

TEST_F(WebHostTest, AnUpgradeFromAnyPageButTheHostsOwnIsRefused) {
    const std::string own = HostOf(port);
    // Another valid port number. The step wraps to 1 at 65535, since 65536 wouldn't fit in 16
    // bits.
    const std::string other = HostOf(static_cast<std::uint16_t>(port == 65535 ? 1 : port + 1));
    const std::string origin = "http://" + own;
    struct Case {
        const char* what;
        std::string request;
        std::vector<int> statuses;
    };
    // In several cases Host and Origin agree with each other but name something else: localhost, a
    // longer name that begins with the address, another port, or an address written differently.
    // Comparing just those two headers would let them in, so Host must also equal the literal
    // address and port of this endpoint. The comparison is exact: a trailing slash, capitals or a
    // leading zero in the port is enough for a 403.
    const Case cases[] = {
        {"no Origin", UpgradeRequest("/room", own, std::nullopt), {403}},
        {"a foreign Origin", UpgradeRequest("/room", own, "http://example.invalid"), {403}},
        {"Origin null", UpgradeRequest("/room", own, "null"), {403}},
        {"an https Origin", UpgradeRequest("/room", own, "https://" + own), {403}},
        {"an Origin with a path", UpgradeRequest("/room", own, origin + "/"), {403}},
        {"an Origin with a user", UpgradeRequest("/room", own, "http://me@" + own), {403}},
        {"two Origins", UpgradeRequest("/room", own, origin, "Origin: " + origin + "\r\n"), {403}},
        {"a host name",
         UpgradeRequest("/room", "localhost:" + std::to_string(port),
                        "http://localhost:" + std::to_string(port)),
         {403}},
        {"a rebinding name",
         UpgradeRequest("/room", "127.0.0.1.example.invalid:" + std::to_string(port),
                        "http://127.0.0.1.example.invalid:" + std::to_string(port)),
         {403}},
        {"another port", UpgradeRequest("/room", other, "http://" + other), {403}},
        {"no port", UpgradeRequest("/room", "127.0.0.1", "http://127.0.0.1"), {403}},
        {"a port with a leading zero",
         UpgradeRequest("/room", "127.0.0.1:0" + std::to_string(port),
                        "http://127.0.0.1:0" + std::to_string(port)),
         {403}},
        {"a short address",
         UpgradeRequest("/room", "127.1:" + std::to_string(port), "http://127.1:" + std::to_string(port)),
         {403}},
        {"an Origin in capitals", UpgradeRequest("/room", own, "HTTP://" + own), {403}},
        {"another path", UpgradeRequest("/other", own, origin), {404}},
        {"a longer path", UpgradeRequest("/room/", own, origin), {404}},
        {"a file's path", UpgradeRequest("/index.html", own, origin), {404}},
        {"no key",
         "GET /room HTTP/1.1\r\nHost: " + own + "\r\nOrigin: " + origin +
             "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n\r\n",
         {400}},
        {"another version", OtherVersion(UpgradeRequest("/room", own, origin)), {400, 426}},
    };
    // The clients are kept until all cases have run, so a connection that ends was ended by the
    // host and not by a destructor here.
    std::vector<std::unique_ptr<RawClient>> clients;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clients.push_back(std::make_unique<RawClient>(*host));
        ASSERT_TRUE(clients.back()->Send(c.request));
        auto reply = clients.back()->Next();
        ASSERT_TRUE(reply);
        EXPECT_NE(std::find(c.statuses.begin(), c.statuses.end(), reply->status), c.statuses.end())
            << reply->status;
    }
    for (auto& client : clients)
        EXPECT_TRUE(client->ClosedByHost());
    // One more turn for the host, so that an upgrade let through by mistake would be waiting for
    // Accept by now.
    host->Poll();
    EXPECT_FALSE(host->Accept());
}

TEST_F(WebHostTest, UpgradesBeyondTheWaitingLimitAreRefused) {
    WebHostLimits limits;
    limits.maxWaitingLinks = 2;
    Reopen(limits);
    std::vector<std::unique_ptr<Link>> clients;
    for (int i = 0; i < 3; ++i)
        clients.push_back(DialWebSocket(Loopback, port));
    ASSERT_TRUE(Eventually([&] {
        host->Poll();
        return std::all_of(clients.begin(), clients.end(),
                           [](auto& c) { return c->PollConnect() != ConnectProgress::Pending; });
    }));
    // The three dial together and it isn't fixed which one loses, so the test counts winners
    // instead of naming them. The refused one ends as Failed, not Pending, so the wait above can
    // finish.
    EXPECT_EQ(std::count_if(clients.begin(), clients.end(),
                            [](auto& c) { return c->PollConnect() == ConnectProgress::Connected; }),
              2);
    // Accept empties the queue that the limit counts. The two links are dropped at once, and the
    // late dial shows that the room they took is free again.
    EXPECT_TRUE(host->Accept());
    EXPECT_TRUE(host->Accept());
    EXPECT_FALSE(host->Accept());
    // Taken links leave room for the next.
    auto late = DialWebSocket(Loopback, port);
    ASSERT_TRUE(Eventually([&] {
        host->Poll();
        return late->PollConnect() != ConnectProgress::Pending;
    }));
    EXPECT_EQ(late->PollConnect(), ConnectProgress::Connected);
}

// --- Frames ----------------------------------------------------------------

TEST_F(WebHostTest, TextMessagesArriveAsOneStreamOfBytesHoweverTheyAreCut) {
    struct Case {
        const char* what;
        std::vector<std::string> frames;
        std::string bytes;
    };
    // Message and fragment borders vanish: only the order of the payload bytes counts, and lines
    // are left for the reader to cut. A ping's payload stays out of the stream. The two bytes 0xc3
    // 0xa9 form one UTF-8 character, so text must be checked across fragments; the first byte
    // alone would look broken.
    const Case cases[] = {
        {"a line over two messages", {Text("hel"), Text("lo\n")}, "hello\n"},
        {"two lines in one message", {Text("one\ntwo\n")}, "one\ntwo\n"},
        {"a fragmented message", {Text("ab", false), Frame(0, "c", false), Frame(0, "d\n")}, "abcd\n"},
        {"a ping between fragments", {Text("ab", false), Frame(9, "p"), Frame(0, "c\n")}, "abc\n"},
        {"a character cut between fragments", {Text("\xc3", false), Frame(0, "\xa9\n")}, "\xc3\xa9\n"},
        {"an empty message", {Text(""), Text("x\n")}, "x\n"},
        {"a message of 200 bytes", {Text(std::string(199, 'm') + "\n")}, std::string(199, 'm') + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawLink raw = OpenRawLink();
        ASSERT_TRUE(raw.link);
        std::string all;
        for (const std::string& f : c.frames)
            all += f;
        // The frames go out in one write, so several of them can reach the host in a single read
        // and it must separate them itself.
        ASSERT_TRUE(raw.client->Send(all));
        Taken taken = TakeFrom(*host, *raw.link, c.bytes.size());
        EXPECT_EQ(taken.bytes, c.bytes);
        EXPECT_FALSE(taken.end);
        EXPECT_TRUE(raw.link->IsOpen());
        std::array<std::byte, 8> more;
        // Nothing, rather than an empty read or an end, is what an open link with no more data
        // reports.
        EXPECT_EQ(raw.link->Receive(more).outcome, Received::Outcome::Nothing);
    }
}

// Beast fills its buffer as a message arrives; a read between two pieces of a
// frame once took the half that had come and broke the stream (seen over a
// delayed Wi-Fi, never on loopback, where a frame arrives in one piece).
TEST_F(WebHostTest, AMessageThatArrivesInPiecesIsReadWholeWhileItArrives) {
    RawLink raw = OpenRawLink();
    ASSERT_TRUE(raw.link);
    const std::string line = std::string(3000, 'w') + "\n";
    // The first frame is 2 + 2 + 4 bytes of header, length and key plus 3001 of payload, 3009 in
    // all, and the second is 11. The 3020 bytes make four pieces of 700 and one of 220, so the
    // long message ends in the fifth piece and its earlier reads must give nothing and do no harm.
    const std::string frames = Text(line) + Text("next\n");
    std::string taken;
    for (std::size_t at = 0; at < frames.size(); at += 700) {
        ASSERT_TRUE(raw.client->Send(frames.substr(at, 700)));
        // The room reads every frame, whether or not the piece ends a message.
        for (int i = 0; i < 20; ++i) {
            host->Poll();
            std::array<std::byte, 512> piece;
            for (Received got; (got = raw.link->Receive(piece)).outcome == Received::Outcome::Bytes;)
                taken.append(reinterpret_cast<const char*>(piece.data()), got.bytes);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // The two lines come to 3001 + 5 bytes, less what the loop has read. If that is everything,
    // wanted is 0 and the call returns after one round.
    Taken rest = TakeFrom(*host, *raw.link, line.size() + 5 - taken.size());
    EXPECT_EQ(taken + rest.bytes, line + "next\n");
    EXPECT_FALSE(rest.end);
}

TEST_F(WebHostTest, ABrokenWebSocketFailsTheLink) {
    WebHostLimits limits;
    limits.maxWebSocketMessage = 1024;
    Reopen(limits);
    struct Case {
        const char* what;
        std::string frames;
    };
    // The limit is for the whole message, so 1025 bytes in one frame fail, and so do two fragments
    // of 600, although each is below 1024. The protocol requires a client to mask its frames,
    // forbids fragmented control frames and requires the top bit of a 64-bit length to be zero.
    // The last case is written by hand because Frame can't make such a length.
    const Case cases[] = {
        {"a binary message", Frame(2, "abc\n")},
        {"an oversized message", Text(std::string(1025, 'x'))},
        {"an oversized fragmented message",
         Text(std::string(600, 'x'), false) + Frame(0, std::string(600, 'x'))},
        {"an unmasked frame", Frame(1, "x\n", true, false)},
        {"a reserved opcode", Frame(3, "x\n")},
        {"a reserved bit", Frame(1, "x\n", true, true, 4)},
        {"a continuation without a start", Frame(0, "x\n")},
        {"a new message inside a fragmented one", Text("a", false) + Text("b\n")},
        {"text that is not UTF-8", Text("\xff\xfe\n")},
        {"a fragmented ping", Frame(9, "p", false)},
        {"a length with its top bit set", std::string("\x81\xff\x80\0\0\0\0\0\0\x01\x12\x34\x56\x78", 14)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawLink raw = OpenRawLink();
        ASSERT_TRUE(raw.link);
        raw.client->Send(c.frames);
        // The client has to answer the close before the link is read to its end, or the host would
        // wait out its time limit for the closing handshake.
        raw.client->AnswerClose();
        Taken taken = TakeToEnd(*host, *raw.link);
        // A broken protocol ends as Failed, so the room can tell it from a member who left. No
        // bytes come first, not even the valid opening fragment, since an unfinished message isn't
        // handed over.
        EXPECT_EQ(taken.end, Received::Outcome::Failed);
        EXPECT_EQ(taken.bytes, "");
        EXPECT_FALSE(raw.link->IsOpen());
        EXPECT_FALSE(raw.link->Send(Bytes("late\n")));
    }
}

TEST_F(WebHostTest, APeerThatIgnoresTheCloseIsLetGoInTheEnd) {
    RawLink raw = OpenRawLink();
    ASSERT_TRUE(raw.link);
    // The reserved opcode makes the host start a close, and the client then neither answers nor
    // hangs up. TakeFrom polls only the host, so the client stays silent until the end.
    raw.client->Send(Frame(3, "x\n"));
    // The close handshake has a time limit; the wait here is far longer.
    Taken taken = TakeFrom(*host, *raw.link, std::string::npos, 60);
    EXPECT_EQ(taken.end, Received::Outcome::Failed);
    EXPECT_TRUE(raw.client->ClosedByHost());
}

TEST_F(WebHostTest, AnEndAfterHalfALineHandsTheHalfLineOverThenClosed) {
    const std::string half = "{\"kind\":\"inp";
    for (bool closeFrame : {true, false}) {
        SCOPED_TRACE(closeFrame ? "a close frame" : "the connection shut");
        RawLink raw = OpenRawLink();
        ASSERT_TRUE(raw.link);
        raw.client->Send(Text(half));
        if (closeFrame)
            raw.client->Send(Frame(8, "\x03\xe8"));
        else
            raw.client->connection.Close();
        // Data sent before the end has to come out first. The half line is handed over as it is,
        // since the link doesn't wait for a line break.
        Taken first = TakeFrom(*host, *raw.link, half.size());
        EXPECT_EQ(first.bytes, half);
        // The host has answered the close frame with its own and waits for this side to hang up.
        // In the other case the connection is already shut.
        if (closeFrame) raw.client->AnswerClose();
        Taken rest = TakeToEnd(*host, *raw.link);
        EXPECT_EQ(rest.bytes, "");
        // Both ways of leaving give Closed. Even a connection shut without a close frame isn't
        // treated as a failure here.
        EXPECT_EQ(rest.end, Received::Outcome::Closed);
        EXPECT_FALSE(raw.link->Send(Bytes("late\n")));
    }
}

TEST_F(WebHostTest, WhatALinkSendsBeforeItClosesStillArrives) {
    // The room refuses a member with one line and closes at once.
    {
        DialledLink pair = OpenDialledLink();
        ASSERT_TRUE(pair.server);
        const std::string refusal = "{\"kind\":\"error\",\"error\":\"Verkeerde code\"}\n";
        ASSERT_EQ(pair.server->Send(Bytes(refusal)), refusal.size());
        // Close refuses new sends at once, but bytes already accepted still have to go out. The
        // link object is destroyed right after, so the delivery has to go on in the host's later
        // polls without it.
        pair.server->Close();
        EXPECT_FALSE(pair.server->IsOpen());
        EXPECT_FALSE(pair.server->Send(Bytes("late\n")));
        pair.server.reset();
        Taken taken = TakeToEnd(*host, *pair.client);
        EXPECT_EQ(taken.bytes, refusal);
        EXPECT_EQ(taken.end, Received::Outcome::Closed);
    }
    // A member says goodbye the same way.
    {
        DialledLink pair = OpenDialledLink();
        ASSERT_TRUE(pair.server);
        ASSERT_TRUE(pair.client->Send(Bytes("bye\n")));
        // Here the link is destroyed without a Close call, and the destructor alone must still let
        // the line arrive and end the connection properly.
        pair.client.reset();
        Taken taken = TakeToEnd(*host, *pair.server);
        EXPECT_EQ(taken.bytes, "bye\n");
        EXPECT_EQ(taken.end, Received::Outcome::Closed);
    }
}

TEST_F(WebHostTest, SendsToAMemberThatNeverReadsFailOnceTheQueueIsFull) {
    WebHostLimits limits;
    limits.maxQueuedSendBytes = 64 * 1024;
    Reopen(limits);
    // The member's small receive buffer keeps the system's share small too.
    RawLink raw = OpenRawLink(4096);
    ASSERT_TRUE(raw.link);
    const std::string line = std::string(999, 's') + "\n";
    std::size_t sent = 0;
    std::optional<std::size_t> firstUnsent;
    bool refused = false;
    // The host keeps getting turns but the client is never pumped, so bytes leave the queue only
    // until the system's buffers are full. The upper bound of 100,000 lines ends the loop if a
    // refusal never comes.
    for (int i = 0; i < 100000 && !refused; ++i) {
        host->Poll();
        auto n = raw.link->Send(Bytes(line));
        if (!n) {
            refused = true;
            break;
        }
        // A partly accepted line would leave the receiver with a broken message, so a send takes
        // the whole line or returns nullopt.
        EXPECT_EQ(*n, line.size()); // all or none
        sent += *n;
        if (!firstUnsent) firstUnsent = raw.link->Unsent();
    }
    ASSERT_TRUE(refused) << sent << " bytes taken";
    ASSERT_TRUE(firstUnsent);
    auto unsent = raw.link->Unsent();
    ASSERT_TRUE(unsent);
    EXPECT_GT(*unsent, *firstUnsent);
    // A refusal is right only when the next line no longer fits. With a 65,536 byte queue and 1000
    // byte lines, at least 64,536 bytes must be waiting by then; fewer would mean that the link
    // gave up early.
    EXPECT_GE(*unsent, limits.maxQueuedSendBytes - line.size());
    // A slow member is the room's to judge: the link itself stays open.
    EXPECT_TRUE(raw.link->IsOpen());
}

TEST_F(WebHostTest, ALinkThatOutlivesItsHostFailsCleanly) {
    DialledLink pair = OpenDialledLink();
    ASSERT_TRUE(pair.server);
    ASSERT_TRUE(pair.client->Send(Bytes("one\n")));
    EXPECT_EQ(TakeFrom(*host, *pair.server, 4).bytes, "one\n");
    // An upgraded link not yet taken goes with its host.
    auto waiting = DialWebSocket(Loopback, port);
    ASSERT_TRUE(Eventually([&] {
        host->Poll();
        return waiting->PollConnect() == ConnectProgress::Connected;
    }));

    // From here on the server link has lost the host that drove it. Its calls must report failure
    // or no value without reaching into the destroyed host, and Close and the destructor must also
    // work.
    host.reset();
    std::array<std::byte, 8> in;
    EXPECT_EQ(pair.server->Receive(in).outcome, Received::Outcome::Failed);
    EXPECT_FALSE(pair.server->Send(Bytes("two\n")));
    EXPECT_FALSE(pair.server->IsOpen());
    EXPECT_EQ(pair.server->PollConnect(), ConnectProgress::Failed);
    EXPECT_EQ(pair.server->Unsent(), std::nullopt);
    EXPECT_EQ(pair.server->Available(), std::nullopt);
    pair.server->Close();
    for (Link* client : {pair.client.get(), waiting.get()}) {
        std::optional<Received::Outcome> end;
        // There is no host left to poll, so the clients' own Receive must notice the end. Either
        // outcome is accepted, since it depends on how the connection was cut.
        EXPECT_TRUE(Eventually([&] {
            Received got = client->Receive(in);
            if (got.outcome == Received::Outcome::Closed || got.outcome == Received::Outcome::Failed)
                end = got.outcome;
            return end.has_value();
        }));
    }
    pair.server.reset();
}

// --- Limits ----------------------------------------------------------------

TEST_F(WebHostTest, ManyIdleConnectionsAreHeldToTheLimitWhileTheRoomTalksOn) {
    WebHostLimits limits;
    limits.maxHttpConnections = 32;
    // Longer than the exchange below takes on any machine that runs the suite.
    limits.idleSeconds = 60;
    Reopen(limits);
    // The room's link is opened before the crowd arrives, so the test shows that an existing link
    // keeps working. Being upgraded, it doesn't count towards the 32.
    DialledLink pair = OpenDialledLink();
    ASSERT_TRUE(pair.server);

    constexpr std::size_t Count = 200;
    std::vector<TcpConnection> idle(Count);
    std::vector<bool> closed(Count, false);
    for (auto& c : idle) {
        c = TcpConnection::Create();
        c.BeginConnect(Loopback, port);
    }
    ASSERT_TRUE(Eventually([&] {
        host->Poll();
        return std::all_of(idle.begin(), idle.end(),
                           [](TcpConnection& c) { return c.PollConnect() != ConnectProgress::Pending; });
    }));
    // Half of them start a request and never finish it.
    for (std::size_t i = 0; i < Count; i += 2)
        idle[i].Send(Bytes("GET /index.html HT"));
    // Reads from each connection that is still open to see whether the host has ended it. An ended
    // one is remembered in closed and not read again, so the count can only grow.
    auto closedCount = [&] {
        std::array<std::byte, 256> in;
        for (std::size_t i = 0; i < Count; ++i) {
            if (closed[i]) continue;
            const auto outcome = idle[i].Receive(in).outcome;
            closed[i] = outcome == Received::Outcome::Closed || outcome == Received::Outcome::Failed;
        }
        return static_cast<std::size_t>(std::count(closed.begin(), closed.end(), true));
    };
    ASSERT_TRUE(Eventually(
        [&] {
            host->Poll();
            // With 200 connections and a limit of 32, exactly 168 must be closed. The host's own
            // count is checked as well, so it can't merely stop counting connections that it still
            // holds.
            return closedCount() == Count - limits.maxHttpConnections &&
                   host->HttpConnections() == limits.maxHttpConnections;
        },
        30));

    for (int i = 0; i < 20; ++i) {
        const std::string up = "{\"kind\":\"input\",\"seq\":" + std::to_string(i) + "}\n";
        const std::string down = "{\"kind\":\"snapshot\",\"tick\":" + std::to_string(i) + "}\n";
        ASSERT_TRUE(pair.client->Send(Bytes(up)));
        ASSERT_EQ(TakeFrom(*host, *pair.server, up.size()).bytes, up);
        ASSERT_TRUE(pair.server->Send(Bytes(down)));
        ASSERT_EQ(TakeFrom(*host, *pair.client, down.size()).bytes, down);
    }
    // All of that happened while every held connection was still held.
    EXPECT_EQ(closedCount(), Count - limits.maxHttpConnections);
    EXPECT_EQ(host->HttpConnections(), limits.maxHttpConnections);
}

TEST_F(WebHostTest, IdleAndHalfSentConnectionsAreClosedInTheEnd) {
    WebHostLimits limits;
    limits.idleSeconds = 0.3;
    Reopen(limits);
    RawClient silent(*host);
    RawClient halfSent(*host);
    // The headers stop before the blank line, so the host can't answer yet and must not wait for
    // the rest without limit.
    halfSent.Send("GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    RawClient keptAlive(*host);
    keptAlive.Send(Request("GET", "/", port));
    // Waiting for the reply makes this a connection that has done its work and is idle between
    // requests, a different state from the two above.
    ASSERT_TRUE(keptAlive.Next());
    RawClient trickling(*host);
    for (RawClient* client : {&silent, &halfSent, &keptAlive})
        EXPECT_TRUE(client->ClosedByHost(30));
    // A request sent a byte at a time, slower than it may take in all.
    const std::string request = Request("GET", "/", port);
    // The request is about 41 bytes, so at 50 ms each it takes around 2 seconds against a limit of
    // 0.3. Each gap is far shorter than the limit, so a timer that restarted with every byte would
    // never run out.
    for (std::size_t i = 0; i < request.size() && !trickling.closed; ++i) {
        trickling.Send(request.substr(i, 1));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        trickling.Pump();
    }
    EXPECT_TRUE(trickling.ClosedByHost(30));
    // The host's own count has to return to zero, so that ended connections don't go on using up
    // places.
    EXPECT_TRUE(Eventually([&] {
        host->Poll();
        return host->HttpConnections() == 0;
    }));
    EXPECT_EQ(Get("/").value_or(Reply{}).body, Html);
}

// --- Opening ----------------------------------------------------------------

TEST(WebHostOpenTest, NeedsIndexHtmlAndAFreePort) {
    WebSite site;
    // This listener keeps its port for the whole test, so opening a host on the same port must
    // give null.
    auto busy = TcpListener::Open(0, 8, Loopback);
    ASSERT_TRUE(busy);
    EXPECT_FALSE(WebHost::Open(site.Folder(), busy->Port(), Loopback));
    EXPECT_FALSE(WebHost::Open(site.Folder() / "missing", 0, Loopback));
    // Only index.html is required. With these two gone the host still opens, and a request for
    // index.js gets 404 even though index.js.gz is still in the folder.
    fs::remove(site.Folder() / "index.js");
    fs::remove(site.Folder() / "index.wasm");
    {
        auto host = WebHost::Open(site.Folder(), 0, Loopback);
        ASSERT_TRUE(host);
        EXPECT_NE(host->Port(), 0);
        RawClient client(*host);
        // Both requests share one connection, so this also shows that the missing file's 404
        // doesn't end it.
        client.Send(Request("GET", "/index.js", host->Port()) + Request("GET", "/", host->Port()));
        EXPECT_EQ(client.Next().value_or(Reply{}).status, 404);
        EXPECT_EQ(client.Next().value_or(Reply{}).body, Html);
    }
    // The block above has ended and taken its host with it, so this checks a new opening of a
    // folder without its page, not a running host that loses it.
    fs::remove(site.Folder() / "index.html");
    EXPECT_FALSE(WebHost::Open(site.Folder(), 0, Loopback));
}

} // namespace
} // namespace zindle::net
