// The real binary over loopback: one `zindle --headless --host` and two
// `zindle --headless --join 127.0.0.1 CODE` in their own processes, steered
// through their standard input and read through their standard output. Each
// test rooms on a port of its own, so a game hosting on this machine's real
// port does not get in the way.

#include "tests/support/HeadlessProcess.h"

#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

namespace {

using zindle::test::FreePort;
using zindle::test::Zindle;

// What every process is checked for when it ends: the reports of both
// sanitizers, as they begin and as they sum up, and nothing the game says itself.
TEST(EndToEnd, TheSanitizerReportCheckKnowsEveryReportAndNothingElse) {
    const std::pair<const char*, bool> cases[] = {
        {"==123==ERROR: AddressSanitizer: heap-use-after-free on address 0x6020", true},
        {"==9==ERROR: LeakSanitizer: detected memory leaks\nDirect leak of 24 byte(s)", true},
        {"Runtime/PrivateRoom/Peer.cpp:42:7: runtime error: signed integer overflow", true},
        {"SUMMARY: UndefinedBehaviorSanitizer: undefined-behavior Peer.cpp:42:7", true},
        {"SUMMARY: AddressSanitizer: 24 byte(s) leaked in 1 allocation(s).", true},
        {"", false},
        {"zindle: not understood: \"bogus\" (commands: input X Z JUMP, start N, status, quit)\n", false},
        {"zindle: usage: input X Z JUMP (two finite numbers, then 0 or 1)\n", false},
    };
    for (const auto& [errors, report] : cases)
        EXPECT_EQ(zindle::test::HoldsSanitizerReport(errors), report) << errors;
}

TEST(EndToEnd, TwoPlayersJoinAHostTakeSeatsOneAndTwoAndAreHandedBackToBots) {
    const std::string port = FreePort();
    ASSERT_FALSE(port.empty());

    Zindle host({"--headless", "--host", "--port", port});
    ASSERT_TRUE(host.Started());
    auto address = host.Line();
    ASSERT_TRUE(address) << "the host printed nothing";
    ASSERT_NE(*address, "Kamer kon niet openen. Poort is in gebruik.")
        << "port " << port << " was taken in the meantime";
    EXPECT_EQ(address->rfind("Hostadres: ", 0), 0u) << *address;
    auto codeLine = host.Line();
    ASSERT_TRUE(codeLine && codeLine->rfind("Kamercode: ", 0) == 0);
    std::string code = codeLine->substr(11);
    ASSERT_EQ(code.size(), 6u);
    EXPECT_EQ(host.Line(), "Privékamer op wifi · code " + code);

    {
        Zindle second({"--headless", "--host", "--port", port});
        EXPECT_EQ(second.Line(), "Kamer kon niet openen. Poort is in gebruik.");
        EXPECT_EQ(second.Exit(), 1) << "a host that cannot open exits non-zero";
    }

    Zindle first({"--headless", "--join", "127.0.0.1", code, "--port", port});
    EXPECT_EQ(first.Line(), "Verbinden met privékamer…");
    ASSERT_TRUE(first.LineStarting("Verbonden met familiekamer")) << first.seen;
    ASSERT_TRUE(first.StatusShows("localId=1"));

    Zindle later({"--headless", "--join", "127.0.0.1", code, "--port", port});
    ASSERT_TRUE(later.LineStarting("Verbonden met familiekamer")) << later.seen;
    ASSERT_TRUE(later.StatusShows("localId=2"));
    EXPECT_TRUE(host.StatusShows("humans=3 "));
    EXPECT_TRUE(later.StatusShows("humans=3 ")) << "the snapshot shows both seats taken";

    first.Say("input 1 0 1");
    first.Say("quit");
    EXPECT_EQ(first.Exit(), 0);
    EXPECT_TRUE(host.StatusShows("humans=2 "));
    EXPECT_TRUE(later.StatusShows("humans=2 ")) << "seat 1 is a bot again in the snapshot";

    later.Signal(SIGTERM);
    EXPECT_EQ(later.Exit(), 0) << "SIGTERM closes the room cleanly";
    EXPECT_TRUE(host.StatusShows("humans=1 "));

    host.Signal(SIGINT);
    EXPECT_EQ(host.Exit(), 0);
}

TEST(EndToEnd, AJoinWithAWrongCodeGoesBackToSoloPlay) {
    const std::string port = FreePort();
    ASSERT_FALSE(port.empty());
    Zindle host({"--headless", "--host", "--port", port});
    std::string code = RoomCodeOf(host);
    ASSERT_EQ(code.size(), 6u) << host.seen;
    std::string wrong = code == "999999" ? "100000" : "999999";

    Zindle guest({"--headless", "--join", "127.0.0.1", wrong, "--port", port});
    ASSERT_TRUE(guest.LineStarting("Code klopt niet.")) << guest.seen;
    EXPECT_TRUE(guest.StatusShows("localId=0 status=Code klopt niet."));
    EXPECT_TRUE(guest.StatusShows("round=2 ")) << "back in a fresh plaza";
    guest.Say("bogus");
    guest.Say("quit");
    EXPECT_EQ(guest.Exit(), 0);
    host.Say("quit");
    EXPECT_EQ(host.Exit(), 0);
}

TEST(EndToEnd, TheHeadlessLoopIsSteeredByItsInputAndOutlivesItsEnd) {
    const std::string port = FreePort();
    ASSERT_FALSE(port.empty());
    Zindle host({"--headless", "--host", "--port", port});
    std::string code = RoomCodeOf(host);
    ASSERT_EQ(code.size(), 6u) << host.seen;

    // Every bad line gets exactly one line on standard error, and changes nothing.
    const char* bad[] = {"bogus", "start 4", "start", "input 1 nan 0", "input 1 0 2", "status now"};
    for (const char* line : bad)
        host.Say(line);
    EXPECT_TRUE(host.StatusShows("game=0 round=2 ")) << "the room restarted the plaza once";
    std::string errors = host.Errors();
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), static_cast<long>(std::size(bad))) << errors;

    // A client may not choose the game; the host may, and the client's view follows.
    Zindle guest({"--headless", "--join", "127.0.0.1", code, "--port", port});
    ASSERT_TRUE(guest.StatusShows("localId=1")) << guest.seen;
    guest.Say("start 1");
    EXPECT_TRUE(host.StatusShows("game=0 round=2 "));
    host.Say("input 0.5 0.5 1");
    host.Say("start 1");
    EXPECT_TRUE(host.StatusShows("game=1 round=3 "));
    EXPECT_TRUE(guest.StatusShows("game=1 round=3 ")) << "the snapshot carries the new game";

    // The end of its input does not stop a host: it goes on serving.
    host.CloseInput();
    Zindle late({"--headless", "--join", "127.0.0.1", code, "--port", port});
    EXPECT_TRUE(late.LineStarting("De ronde loopt al. Probeer in de Plaza.")) << late.seen;
    EXPECT_TRUE(guest.StatusShows("humans=2 game=1 ")) << "the host is still there";
    host.Signal(SIGTERM);
    EXPECT_EQ(host.Exit(), 0);
    EXPECT_TRUE(guest.LineStarting("Verbinding verbroken. Je speelt weer solo.")) << guest.seen;
}

} // namespace
