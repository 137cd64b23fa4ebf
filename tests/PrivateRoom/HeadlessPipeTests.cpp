// The headless host against what a careless script can do to its standard
// input and output (a flood of input, an output or error that nobody reads)
// and against what a hostile device can do on the Wi-Fi. The room must go on
// serving its members through all of it.

#include "platform/text/TerminalSafe.h"
#include "tests/support/HeadlessProcess.h"
#include "tests/support/OwnNetwork.h"
#include "tests/support/PartyMembers.h"
#include "tests/support/QrRead.h"
#include "tests/support/WebClientFolder.h"

#include <atomic>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using zindle::net::Received;
using zindle::net::TcpConnection;
using zindle::test::Clock;
using zindle::test::ConnectFrom;
using zindle::test::CountingMember;
using zindle::test::FreePort;
using zindle::test::InputMessage;
using zindle::test::RoomCodeOf;
using zindle::test::SendAll;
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

TEST_F(HeadlessPipes, AStderrNobodyReadsNeitherStopsTheRoomNorTearsLines) {
    Zindle host({"--headless", "--host", "--port", port});
    ASSERT_TRUE(host.Started());
    const std::string code = RoomCodeOf(host);
    ASSERT_EQ(code.size(), 6u) << host.seen;
    CountingMember member(static_cast<std::uint16_t>(std::stoi(port)), code, 2);
    ASSERT_TRUE(member.Welcomed());

    // Each line a complaint of a hundred bytes, far more than the pipe holds,
    // while the test reads none of them; in one write that fits the input pipe,
    // so that a host stuck on its standard error fails the test, not hangs it.
    std::string bogus = "bogus";
    for (int i = 1; i < 5000; ++i)
        bogus += "\nbogus";
    const auto from = Clock::now();
    host.Say(bogus);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const double rate = member.Rate(from, Clock::now());
    std::printf("the member saw %.1f snapshots a second while standard error went unread\n", rate);
    EXPECT_GT(rate, 6.0) << "the room stalled on its standard error";
    EXPECT_TRUE(host.StatusShows("humans=2 ")) << "standard output still answers";

    // Reading again: every complaint that comes out is whole, and the drops are told.
    std::string errors;
    for (int i = 0; i < 50 && errors.find(" lines of standard error dropped") == std::string::npos; ++i)
        errors = host.Errors();
    ASSERT_NE(errors.find("zindle: "), std::string::npos) << errors.substr(0, 400);
    std::size_t lines = 0;
    for (std::size_t at = 0, feed; (feed = errors.find('\n', at)) != std::string::npos;
         at = feed + 1, ++lines)
        ASSERT_EQ(errors.compare(at, 8, "zindle: "), 0) << errors.substr(at, feed - at);
    EXPECT_LT(lines, 5000u) << "what did not fit was dropped, not held";
    EXPECT_NE(errors.find(" lines of standard error dropped"), std::string::npos);
    host.Say("quit");
    EXPECT_EQ(host.Exit(), 0);
}

// The snapshots a second that an honest member sees while the host is
// attacked in each of the ways a hostile device or a careless script could:
// printed as figures, and far from the ten a second never falling below six.
TEST_F(HeadlessPipes, AnHonestMemberIsServedAboutTenTimesASecondThroughEveryAttack) {
    Zindle host({"--headless", "--host", "--port", port});
    ASSERT_TRUE(host.Started());
    const std::string code = RoomCodeOf(host);
    ASSERT_EQ(code.size(), 6u) << host.seen;
    const auto roomPort = static_cast<std::uint16_t>(std::stoi(port));
    CountingMember member(roomPort, code, 2);
    ASSERT_TRUE(member.Welcomed());

    constexpr double Phase = 4; // seconds
    auto measure = [&](const char* attack, auto during) {
        const auto from = Clock::now();
        const auto to =
            from + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(Phase));
        during(to);
        std::this_thread::sleep_until(to);
        const double rate = member.Rate(from, to);
        std::printf("%-44s %4.1f snapshots a second\n", attack, rate);
        EXPECT_GT(rate, 6.0) << attack;
        EXPECT_FALSE(member.Closed()) << attack;
    };

    measure("no attack", [](auto) {});

    {
        CountingMember::Options neverReads;
        neverReads.reads = [] { return false; };
        CountingMember deaf(roomPort, code, 3, neverReads);
        ASSERT_TRUE(host.StatusShows("humans=3 "));
        measure("a member that stops reading", [](auto) {});
        EXPECT_TRUE(host.StatusShows("humans=2 ")) << "the deaf member lost its seat";
    }

    {
        std::atomic<int> guesses{0}, refused{0};
        measure("wrong codes guessed from one address", [&](auto to) {
            const std::string wrong = code == "123456" ? "654321" : "123456";
            while (Clock::now() < to) {
                TcpConnection guess = ConnectFrom(4, roomPort);
                SendAll(guess, R"({"version":1,"kind":"join","code":")" + wrong + "\"}\n");
                ++guesses;
                std::string answer;
                char chunk[4096];
                for (auto end = Clock::now() + std::chrono::seconds(2); Clock::now() < end;) {
                    Received got = guess.Receive(std::as_writable_bytes(std::span(chunk)));
                    if (got.outcome == Received::Outcome::Bytes)
                        answer.append(chunk, got.bytes);
                    else if (got.outcome != Received::Outcome::Nothing)
                        break;
                    else
                        std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
                refused += answer.find("Code klopt niet.") != std::string::npos;
            }
        });
        std::printf("  %.0f guesses a second, %d of %d answered with the refusal\n", guesses / Phase,
                    refused.load(), guesses.load());
        EXPECT_EQ(refused, guesses);
    }

    {
        // Valid input lines in bursts of a hundred kilobytes, several times a second.
        std::string lines;
        for (int i = 0; lines.size() < 100000; ++i)
            lines += InputMessage(1000000 + i);
        CountingMember::Options bursts;
        bursts.extra = [&, next = Clock::now()](TcpConnection& c) mutable {
            if (Clock::now() < next) return;
            SendAll(c, lines);
            next = Clock::now() + std::chrono::milliseconds(250);
        };
        CountingMember burst(roomPort, code, 5, bursts);
        ASSERT_TRUE(burst.Welcomed());
        measure("bursts of valid short lines", [](auto) {});
        EXPECT_FALSE(burst.Closed()) << "bursts of valid lines are no reason to drop a member";
    }

    std::string asks = "status";
    for (int i = 0; i < 199; ++i)
        asks += "\nstatus";
    measure("standard output left unread", [&](auto to) {
        while (Clock::now() < to) {
            host.Say(asks);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });

    // Last: the flood leaves the input pipe full and non-blocking.
    {
        const int pipe = InputPipeOf(host);
        ASSERT_GE(pipe, 0);
        Flood flood(pipe);
        measure("a flood on standard input", [](auto) {});
    }
}

// A headless host on a network where it has a private address prints, after
// its first three lines, what a phone opens and the same as a QR code in half
// blocks; zbarimg reads that code, drawn from the text, as exactly the
// printed address, which ends in the room's code.
TEST(HeadlessQrCode, TheTerminalCodeReadsAsThePrintedPhoneAddress) {
    std::optional<Zindle> host;
    const std::string why = zindle::test::InOwnNetwork([&] {
        host.emplace(std::vector<std::string>{"--headless", "--host", "--web-client",
                                              zindle::test::WebClientFolder().string()});
    });
    if (!why.empty()) GTEST_SKIP() << why;
    ASSERT_TRUE(host->Started());
    const std::string code = RoomCodeOf(*host);
    ASSERT_EQ(code.size(), 6u) << host->seen;
    // Its answer comes after everything the host printed on opening: the code's lines end there.
    host->Say("status");
    const auto phone = host->Line();
    ASSERT_TRUE(phone) << host->seen;
    ASSERT_EQ(phone->rfind("phone=", 0), 0u) << "this host serves no phones yet: " << *phone;
    const std::string address = phone->substr(6);
    EXPECT_EQ(address.rfind(std::string("http://") + zindle::test::PhoneNetAddress + ":", 0), 0u) << address;
    EXPECT_EQ(address.substr(address.size() - 8), "/#" + code) << address;

    // The code's lines, up to the first that is not half blocks.
    std::string blocks;
    while (auto line = host->Line()) {
        if (!zindle::test::ParseHalfBlockLine(*line)) {
            if (blocks.empty()) ADD_FAILURE() << "no code after the phone address: " << *line;
            break;
        }
        blocks += *line + "\n";
        if (blocks.size() > 100000) break;
    }
    const auto modules = zindle::test::ParseHalfBlocks(blocks);
    ASSERT_TRUE(modules) << blocks;
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("zindle-headless-qr-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path picture = folder / "terminal.pgm";
    ASSERT_TRUE(zindle::test::WritePgm(
        picture, modules->size, [&](int x, int y) { return modules->Dark(x, y); }, 0, 4));
    EXPECT_EQ(zindle::test::ZbarRead(picture, folder), address);
    fs::remove_all(folder);

    host->Say("quit");
    EXPECT_EQ(host->Exit(), 0);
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
