// The real binaries, run as a user would: zindle-replay fed a script on
// standard input, and zindle --autoplay. CTest passes their paths in
// ZINDLE_REPLAY and ZINDLE_BINARY.

#include "Runtime/PrivateRoom/StateCodec.h"
#include "tests/PartySimulation/Support.h"
#include "tests/support/TextLines.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zindle {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// exitCode stays -1 when the program could not be started or was ended by a signal, so a check for
// 0 fails in both cases.
struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// A file that cannot be opened reads as an empty string, which is also what both outputs become if
// the child did not start.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs `program` with `input` on standard input; output and errors through files,
// so that neither pipe can fill up and stall the child.
Outcome RunProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::string& input) {
    // mkdtemp writes the finished name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/zindle-system-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) return {};
    const fs::path dir = made;
    // The temporary stream is closed at the end of this statement, so the input is completely
    // written before the child opens it.
    std::ofstream(dir / "in", std::ios::binary) << input;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, (dir / "in").c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, (dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    // Filled once argv is complete: growing that vector later could move the strings and leave
    // these pointers dangling.
    std::vector<char*> pointers;
    for (std::string& arg : argv)
        pointers.push_back(arg.data());
    pointers.push_back(nullptr);

    Outcome run;
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, pointers.data(), environ) == 0) {
        int status = 0;
        if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = ReadFile(dir / "out");
    run.err = ReadFile(dir / "err");
    fs::remove_all(dir);
    return run;
}

// An unset variable comes back as an empty string, which the tests take as a reason to skip;
// building a string straight from getenv's null would be undefined.
std::string Binary(const char* variable) {
    const char* path = std::getenv(variable);
    return path ? path : "";
}

using test::Lines;

TEST(ReplayBinary, RunsAScriptedSessionAndReportsBadLines) {
    const std::string replay = Binary("ZINDLE_REPLAY");
    if (replay.empty()) GTEST_SKIP() << "ZINDLE_REPLAY is not set";
    // The s suffix keeps the script's full length; as a plain C string it would end at the zero
    // byte in the sixth line.
    const Outcome run = RunProgram(replay, {},
                                   "{\"start\": 1}\n"
                                   "{\"steps\": 60}\n"
                                   "{\"print\": true}\n"
                                   "this is not json\n"
                                   "{\"steps\": 99999999}\n"
                                   "\x00\x01\x02 binary\n"
                                   "{\"input\": [0, 0, 1, true]}\n"
                                   "{\"steps\": 2, \"dt\": 0.05}\n"
                                   "{\"print\": true}\n"s);
    EXPECT_EQ(run.exitCode, 0);
    // Bad lines are reported under their number in the whole script and change nothing else: the
    // commands after them still run and the exit code stays 0.
    EXPECT_EQ(run.err, "zindle-replay: line 4: not JSON\n"
                       "zindle-replay: line 5: steps needs a whole number from 0 to 10000000\n"
                       "zindle-replay: line 6: not JSON\n");
    const auto lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 2u) << run.out;

    // A twin simulation goes through the same calls in this process, and its state must match the
    // printed one character for character. Steps without a dt are expected to be of length Tick.
    PartySimulation expected;
    expected.Start(PartyGame::Obstacle);
    for (int i = 0; i < 60; ++i)
        expected.Step(PartySimulation::Tick);
    EXPECT_EQ(lines[0], StateToJson(expected.State()));
    expected.Input(0, 0, 1, true);
    expected.Step(0.05f);
    expected.Step(0.05f);
    EXPECT_EQ(lines[1], StateToJson(expected.State()));
    // Matching states alone would not show this, since both could have ignored the jump. Two steps
    // of 0.05 s leave the player still in the air.
    EXPECT_GT(expected.State().players[0].y, 0.0f) << "the jump went through";
}

TEST(ReplayBinary, EmptyInputEndsCleanly) {
    const std::string replay = Binary("ZINDLE_REPLAY");
    if (replay.empty()) GTEST_SKIP() << "ZINDLE_REPLAY is not set";
    const Outcome run = RunProgram(replay, {}, "");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
}

// A driver that sends one command at a time and waits for the answer, as a
// model of the rules in another language would: each state must come while
// the input is still open, not when it ends or a block of it has gathered.
TEST(ReplayBinary, AnswersEachPrintWhileItsInputStaysOpen) {
    const std::string replay = Binary("ZINDLE_REPLAY");
    if (replay.empty()) GTEST_SKIP() << "ZINDLE_REPLAY is not set";
    int toChild[2], fromChild[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(fromChild), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    // The child must drop its copies of the pipe ends. Holding the write end of its own input, it
    // would wait forever for an end of input after the parent closes its side.
    for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]})
        posix_spawn_file_actions_addclose(&actions, fd);
    std::string program = replay;
    char* argv[] = {program.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent gives up the child's ends as well; while it held fromChild[1], read could not
    // report the end of output when the child exits.
    close(toChild[0]);
    close(fromChild[1]);
    ASSERT_EQ(spawned, 0);
    // Writing to a child that has died would otherwise kill the whole test process; ignored, the
    // signal turns into a failed write and send returns false.
    signal(SIGPIPE, SIG_IGN);

    // One line of output, waiting at most `seconds` (a guard against a hang, not a speed test).
    std::string pending;
    // Each empty poll of 100 ms counts as a tenth of a second, so nextLine(20) gives up after 200
    // of them; the end of the output or a read error also gives an empty string. Bytes past the
    // newline stay in pending for the next call.
    auto nextLine = [&](int seconds) -> std::string {
        for (int waited = 0; waited < seconds * 10;) {
            if (std::size_t end = pending.find('\n'); end != std::string::npos) {
                std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                return line;
            }
            pollfd ready{fromChild[0], POLLIN, 0};
            if (poll(&ready, 1, 100) == 0) {
                ++waited;
                continue;
            }
            char buffer[4096];
            const ssize_t got = read(fromChild[0], buffer, sizeof buffer);
            if (got <= 0) break;
            pending.append(buffer, static_cast<std::size_t>(got));
        }
        return "";
    };
    auto send = [&](const std::string& text) {
        return write(toChild[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
    };

    ASSERT_TRUE(send("{\"print\": true}\n"));
    const std::string first = nextLine(20);
    EXPECT_EQ(first.rfind("{\"game\":0,\"round\":1,", 0), 0u) << first;
    ASSERT_TRUE(send("{\"start\": 2}\n{\"steps\": 3}\n{\"print\": true}\n"));
    const std::string second = nextLine(20);
    EXPECT_EQ(second.rfind("{\"game\":2,\"round\":2,", 0), 0u) << second;

    // Closing the last write end is the child's end of input, at which it must exit by itself;
    // waitpid would hang otherwise.
    close(toChild[1]);
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    close(fromChild[0]);
}

struct Ranked {
    std::string name;
    int score = 0;
    bool finished = false;
};

TEST(AutoplayBinary, EveryMiniGameEndsWithItsRanking) {
    const std::string zindle = Binary("ZINDLE_BINARY");
    if (zindle.empty()) GTEST_SKIP() << "ZINDLE_BINARY is not set";
    const Outcome run = RunProgram(zindle, {"--autoplay"}, "");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto lines = Lines(run.out);
    // Three blocks of a title and eight seats make 27 lines, with two blank lines between them, so
    // the titles stand at 0, 10 and 20.
    ASSERT_EQ(lines.size(), 3u * 9 + 2) << run.out;

    const char* names[] = {"Revav Avidized Avu", "Zuzez Iredu", "Razizara Davazad"};
    for (int game = 0; game < 3; ++game) {
        const std::size_t first = static_cast<std::size_t>(game) * 10;
        EXPECT_EQ(lines[first], names[game]);
        if (game > 0) {
            EXPECT_EQ(lines[first - 1], "");
        }
        std::vector<Ranked> ranking;
        std::vector<bool> seen(8, false);
        int previousSeat = -1;
        for (std::size_t i = first + 1; i <= first + 8; ++i) {
            const std::string& line = lines[i];
            Ranked r;
            const std::size_t gap = line.find("     ");
            ASSERT_NE(gap, std::string::npos) << line;
            r.name = line.substr(0, gap);
            std::string rest = line.substr(gap + 5);
            // The suffix is nine characters, three spaces and the word; more than nine are asked
            // for so that something is left for the score.
            r.finished = rest.size() > 9 && rest.substr(rest.size() - 9) == "   FINISH";
            if (r.finished) rest.resize(rest.size() - 9);
            ASSERT_FALSE(rest.empty()) << line;
            ASSERT_EQ(rest.find_first_not_of("0123456789"), std::string::npos) << line;
            r.score = std::stoi(rest);
            // Bots are numbered from 1 by seat, so "Bot 2" is seat 1; an unknown name gives -1 and
            // fails the next check.
            const int seat = r.name == "Jij"                ? 0
                             : r.name.rfind("Bot ", 0) == 0 ? std::stoi(r.name.substr(4)) - 1
                                                            : -1;
            ASSERT_GE(seat, 0) << line;
            ASSERT_LT(seat, 8) << line;
            // Eight rows, seats limited to 0 to 7 and no repeats together mean that every seat is
            // listed.
            EXPECT_FALSE(seen[static_cast<std::size_t>(seat)]) << line;
            seen[static_cast<std::size_t>(seat)] = true;
            if (!ranking.empty()) {
                EXPECT_GE(ranking.back().score, r.score) << "highest first: " << line;
                if (ranking.back().score == r.score) {
                    EXPECT_LT(previousSeat, seat) << "ties in seat order: " << line;
                }
            }
            ranking.push_back(r);
            previousSeat = seat;
        }
        int total = 0;
        for (const Ranked& r : ranking) {
            total += r.score;
            EXPECT_EQ(r.finished, game == 0) << r.name << " in " << names[game];
        }
        if (game == 2) {
            EXPECT_EQ(total, 24) << "the bots found every treasure";
        }
    }
}

} // namespace
} // namespace zindle
