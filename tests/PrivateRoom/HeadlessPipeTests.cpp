// The headless host against what a careless script can do to its standard
// input and output: a flood of input, and an output that nobody reads. The
// room must go on serving its members through both.

#include "apps/zindle/HeadlessText.h"
#include "tests/PrivateRoom/HeadlessProcess.h"

#include <atomic>
#include <climits>
#include <csignal>
#include <dirent.h>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace {

using zindle::test::FreePort;
using zindle::test::Zindle;

std::string LinkOf(const std::string& path) {
    char target[PATH_MAX];
    ssize_t length = readlink(path.c_str(), target, sizeof target);
    return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : std::string();
}

// This process's end of the pipe that is the child's standard input, for a
// writer that must be free to stop when the child is gone.
int InputPipeOf(const Zindle& process) {
    const std::string pipe = LinkOf("/proc/" + std::to_string(process.Pid()) + "/fd/0");
    DIR* fds = opendir("/proc/self/fd");
    int found = -1;
    while (dirent* entry = fds ? readdir(fds) : nullptr) {
        const int fd = atoi(entry->d_name);
        if (entry->d_name[0] == '.' || fd < 0) continue;
        if (LinkOf("/proc/self/fd/" + std::string(entry->d_name)) == pipe &&
            (fcntl(fd, F_GETFL) & O_ACCMODE) == O_WRONLY)
            found = fd;
    }
    if (fds) closedir(fds);
    return found;
}

// Writes valid, silent input lines as fast as the pipe takes them until told to stop.
class Flood {
public:
    explicit Flood(int fd) : fd(fd) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        writer = std::thread([this] {
            std::string chunk;
            while (chunk.size() < 60000)
                chunk += "input 0.25 -0.5 0\n";
            std::size_t at = 0;
            while (!stop) {
                ssize_t put = write(this->fd, chunk.data() + at, chunk.size() - at);
                if (put < 0 && errno == EAGAIN) {
                    pollfd p{this->fd, POLLOUT, 0};
                    poll(&p, 1, 20);
                    continue;
                }
                if (put < 0) break; // the host has gone
                bytes += static_cast<std::size_t>(put);
                at = (at + static_cast<std::size_t>(put)) % chunk.size();
            }
        });
    }
    Flood(const Flood&) = delete;
    Flood& operator=(const Flood&) = delete;
    ~Flood() {
        stop = true;
        writer.join();
    }

    std::atomic<std::size_t> bytes{0};

private:
    int fd;
    std::atomic<bool> stop{false};
    std::thread writer;
};

std::string RoomCodeOf(Zindle& host) {
    if (!host.LineStarting("Privékamer op wifi · code ")) return "";
    std::size_t at = host.seen.find("Kamercode: ");
    return at == std::string::npos ? "" : host.seen.substr(at + 11, 6);
}

class HeadlessPipes : public ::testing::Test {
protected:
    void SetUp() override {
        signal(SIGPIPE, SIG_IGN); // a flooded host that ends must not end the test
        port = FreePort();
        ASSERT_FALSE(port.empty());
    }
    std::string port;
};

TEST_F(HeadlessPipes, AHostFloodedOnItsInputStillSeatsAndServesAMemberAndStopsOnSigterm) {
    Zindle host({"--headless", "--host", "--port", port});
    ASSERT_TRUE(host.Started());
    const std::string code = RoomCodeOf(host);
    ASSERT_EQ(code.size(), 6u) << host.seen;
    const int pipe = InputPipeOf(host);
    ASSERT_GE(pipe, 0);

    Flood flood(pipe);
    // Joining needs the host's frames: a host stuck reading input never welcomes anyone.
    Zindle member({"--headless", "--join", "127.0.0.1", code, "--port", port});
    ASSERT_TRUE(member.LineStarting("Verbonden met familiekamer")) << member.seen;
    ASSERT_TRUE(member.StatusShows("localId=1 "));
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(member.StatusShows("humans=2 ")) << "the member keeps its seat in the snapshots";
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    EXPECT_GT(flood.bytes.load(), 200'000u) << "the input kept coming, far past what the pipe holds";

    host.Signal(SIGTERM);
    EXPECT_EQ(host.Exit(2.0), 0) << "a flooded host still heeds SIGTERM";
}

TEST_F(HeadlessPipes, AStdoutNobodyReadsNeitherStopsTheRoomNorTearsLines) {
    Zindle host({"--headless", "--host", "--port", port});
    ASSERT_TRUE(host.Started());
    const std::string code = RoomCodeOf(host);
    ASSERT_EQ(code.size(), 6u) << host.seen;

    // Far more answers than the pipe holds, while the test reads none of them.
    std::string asks;
    for (int i = 0; i < 5000; ++i)
        asks += "status\n";
    host.Say(asks);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    Zindle member({"--headless", "--join", "127.0.0.1", code, "--port", port});
    ASSERT_TRUE(member.LineStarting("Verbonden met familiekamer")) << member.seen;
    ASSERT_TRUE(member.StatusShows("localId=1 "));
    EXPECT_TRUE(member.StatusShows("humans=2 "));

    // Reading again: every line that comes out is whole, and new ones follow.
    int answers = 0;
    while (auto line = host.Line(0.5)) {
        if (line->rfind("humans=", 0) == 0) {
            ++answers;
            EXPECT_NE(line->find(" status=Privékamer op wifi · code " + code), std::string::npos) << *line;
        } else {
            EXPECT_EQ(line->rfind("Privékamer op wifi", 0), 0u) << *line;
        }
    }
    EXPECT_GT(answers, 100);
    EXPECT_LT(answers, 5000) << "what did not fit was dropped, not held";
    EXPECT_TRUE(host.StatusShows("humans=2 "));
    EXPECT_NE(host.Errors().find(" lines of standard output dropped"), std::string::npos) << host.Errors();
}

TEST(HeadlessText, ControlsAndDirectionOverridesBecomeSpacesAndOtherTextStays) {
    const std::pair<std::string, std::string> cases[] = {
        {"Privékamer op wifi · code 123456", "Privékamer op wifi · code 123456"},
        {"één\tregel\r\nmeer\x7f", "één regel  meer "},
        {"a\xc2\x9b"
         "31mb\xc2\x85z",
         "a 31mb z"}, // C1 CSI and NEL
        {"\xe2\x80\xae"
         "drow\xe2\x80\xac \xe2\x81\xa6x\xe2\x81\xa9",
         " drow   x "}, // bidi overrides, isolates
        {"\xe2\x80\xa9 \xe2\x81\xa5 \xc2\xa0", "\xe2\x80\xa9 \xe2\x81\xa5 \xc2\xa0"}, // neighbours stay
        {"\x9b"
         "31m\xc0\xaf\xed\xa0\x80\xe2\x80",
         " 31m       "}, // stray bytes, overlong, surrogate, cut short
        {"😀 ok", "😀 ok"},
    };
    for (const auto& [in, want] : cases)
        EXPECT_EQ(zindle::TerminalSafe(in), want) << in;
}

} // namespace
