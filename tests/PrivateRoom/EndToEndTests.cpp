// The real binary over loopback: one `zindle --headless --host` and two
// `zindle --headless --join 127.0.0.1 CODE` in their own processes, steered
// through their standard input and read through their standard output. Each
// test rooms on a port of its own, so a game hosting on this machine's real
// port does not get in the way.

#include "platform/net/Tcp.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr double Patience = 10.0; // seconds for any one thing to happen

class Zindle {
public:
    explicit Zindle(std::vector<std::string> args) {
        int in[2], out[2], err[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        args.insert(args.begin(), ZINDLE_BINARY);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid, ZINDLE_BINARY, &actions, nullptr, argv.data(), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        close(err[1]);
        input = in[1];
        output = out[0];
        errors = err[0];
    }
    Zindle(const Zindle&) = delete;
    Zindle& operator=(const Zindle&) = delete;
    ~Zindle() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (input >= 0) close(input);
        if (output >= 0) close(output);
        if (errors >= 0) close(errors);
    }

    bool Started() const { return pid > 0; }

    // Ends standard input, as a host started with its input closed has it.
    void CloseInput() {
        close(input);
        input = -1;
    }

    // What has reached standard error so far (it is a pipe of its own, so a
    // chatty process cannot fill it up while nobody reads: it reads it all).
    std::string Errors() {
        for (;;) {
            pollfd p{errors, POLLIN, 0};
            if (poll(&p, 1, 200) <= 0) break;
            char chunk[4096];
            ssize_t got = read(errors, chunk, sizeof chunk);
            if (got <= 0) break;
            errorText.append(chunk, static_cast<std::size_t>(got));
        }
        return errorText;
    }

    void Say(const std::string& line) {
        std::string text = line + "\n";
        ASSERT_EQ(write(input, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    // The next line of standard output, or nullopt after `seconds` or at its end.
    std::optional<std::string> Line(double seconds = Patience) {
        auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            if (auto feed = pending.find('\n'); feed != std::string::npos) {
                std::string line = pending.substr(0, feed);
                pending.erase(0, feed + 1);
                return line;
            }
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return std::nullopt;
            pollfd p{output, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
            char chunk[4096];
            ssize_t got = read(output, chunk, sizeof chunk);
            if (got <= 0) return std::nullopt;
            pending.append(chunk, static_cast<std::size_t>(got));
        }
    }

    // Skips lines until one starts with `prefix`; all lines seen go to `seen`.
    std::optional<std::string> LineStarting(const std::string& prefix, double seconds = Patience) {
        auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < deadline) {
            auto line = Line(std::chrono::duration<double>(deadline - Clock::now()).count());
            if (!line) return std::nullopt;
            seen += *line + "\n";
            if (line->rfind(prefix, 0) == 0) return line;
        }
        return std::nullopt;
    }

    // Asks for `status` until `want` appears in the answer.
    bool StatusShows(const std::string& want, double seconds = Patience) {
        auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < deadline) {
            Say("status");
            auto answer = LineStarting("humans=", 2.0);
            if (answer && answer->find(want) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Waits for the process to end; its exit status, or -1 after `seconds`.
    int Exit(double seconds = Patience) {
        auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < deadline) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

    void Signal(int signal) { kill(pid, signal); }

    std::string seen; // every line skipped over, for failure messages

private:
    pid_t pid = -1;
    int input = -1;
    int output = -1;
    int errors = -1;
    std::string pending;
    std::string errorText;
};

// A port nobody listened on a moment ago, as text for --port; "" if none was free.
std::string FreePort() {
    auto listener = zindle::net::TcpListener::Open(0, 1);
    return listener ? std::to_string(listener->Port()) : std::string();
}

// Waits for a host's opening lines; the code it shows, or "" when it shows none.
std::string RoomCodeOf(Zindle& host) {
    if (!host.LineStarting("Privékamer op wifi · code ")) return "";
    std::size_t at = host.seen.find("Kamercode: ");
    return at == std::string::npos ? "" : host.seen.substr(at + 11, 6);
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
