/*
 * Checks the runner that reads JSON commands line by line against the simulation it drives. Whole
 * texts go through Replay, and the states they print are parsed back by Printed and compared with
 * a PartySimulation that was given the same calls directly. Single lines go straight to a
 * ReplayRunner, whose return value, error text and state are inspected. A table of bad lines pins
 * the exact wording of the reasons. The closing tests feed overlong, deeply nested and random
 * input, where a bad line must cost a message and leave the following lines running.
 */
#include "Runtime/PrivateRoom/StateCodec.h"
#include "tests/PartySimulation/Support.h"
#include "tests/support/TextLines.h"
#include "tools/replay/Replay.h"

#include <gtest/gtest.h>
#include <random>
#include <sstream>

namespace zindle {
namespace {

// What one run wrote: the printed states go to out, one per line, and the messages about rejected
// lines go to err.
struct Session {
    std::string out;
    std::string err;
};

// Runs a whole text through in-memory streams. This also covers the splitting into lines and the
// "line N" prefix on messages, which a direct call of ReplayRunner::Run does not add.
Session Replay(const std::string& input) {
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    RunReplay(in, out, err);
    return {out.str(), err.str()};
}

using test::Lines;

// Parses one printed line back into a state. ASSERT_TRUE cannot be used in a function that returns
// a value, so a line that does not parse is recorded as a failure and a default state is returned,
// which lets the caller go on. The message shows at most 200 characters of the line.
PartyState Printed(const std::string& line) {
    const auto state = ReadState(line);
    EXPECT_TRUE(state.has_value()) << line.substr(0, 200);
    return state.value_or(PartyState{});
}

TEST(ReplayRunner, PrintsTheSameBitsAsTheSimulationItDrives) {
    // The script mixes the default step length with explicit ones: 45 ticks (1.5 s), one step of
    // 0.02 s and ten of 0.05 s, about 2.02 s of play in all.
    const Session s = Replay(R"({"print": true}
{"start": 3}
{"input": [0, 0.25, -1, true]}
{"bot": [5, false]}
{"steps": 45}
{"step": 0.02}
{"input": [5, 1, 0.5, false]}
{"steps": 10, "dt": 0.05}
{"print": true}
)");
    EXPECT_EQ(s.err, "");
    const auto lines = Lines(s.out);
    ASSERT_EQ(lines.size(), 2u);

    // The same calls made by hand, in the same order. The comparison is exact, so the decimal
    // numbers in the script must arrive as the same floats, and printing followed by reading must
    // lose no bits.
    PartySimulation expected;
    EXPECT_EQ(Printed(lines[0]), expected.State()) << "a new runner stands in the plaza at round 1";
    expected.Start(PartyGame::Treasure);
    expected.Input(0, 0.25f, -1, true);
    expected.SetBot(5, false);
    // "steps" without "dt" has to mean this many separate steps of Tick. One long step would be
    // clamped and end elsewhere.
    for (int i = 0; i < 45; ++i)
        expected.Step(PartySimulation::Tick);
    expected.Step(0.02f);
    expected.Input(5, 1, 0.5f, false);
    for (int i = 0; i < 10; ++i)
        expected.Step(0.05f);
    EXPECT_EQ(Printed(lines[1]), expected.State());
    EXPECT_EQ(Fingerprint(Printed(lines[1])), Fingerprint(expected.State()));
}

TEST(ReplayRunner, NamedFloatsReachTheSimulation) {
    ReplayRunner runner;
    std::string out;
    std::string error;
    ASSERT_TRUE(runner.Run(R"({"input": [0, 1, 0, false]})", out, error));
    ASSERT_TRUE(runner.Run(R"({"step": 0})", out, error)); // a zero step still sets the phase clock
    const PartyState before = runner.Simulation().State();
    // The bad inputs ask for a jump, so accepting one would at least set the jump flag and show up
    // in the comparison. The NaN and -inf step lengths count as zero, and repeating a zero step
    // changes nothing more.
    for (const char* line : {R"({"input": [0, "nan", 0, true]})", R"({"input": [0, 0, "inf", true]})",
                             R"({"input": [0, "-inf", 1, true]})", R"({"step": "nan"})",
                             R"({"step": "-inf"})", R"({"steps": 3, "dt": "nan"})"}) {
        ASSERT_TRUE(runner.Run(line, out, error)) << line << ": " << error;
        EXPECT_EQ(runner.Simulation().State(), before) << line;
    }
    ASSERT_TRUE(runner.Run(R"({"step": "inf"})", out, error));
    EXPECT_EQ(runner.Simulation().State().elapsed, 0.05f) << "an endless step is clamped";
    // A whole number may be written as 2.0. Both steps of 0.1 are clamped to 0.05, so the clock
    // goes from 0.05 to 0.15.
    ASSERT_TRUE(runner.Run(R"({"steps": 2.0, "dt": 1e-1})", out, error));
    EXPECT_EQ(runner.Simulation().State().elapsed, 0.15f);
    ASSERT_TRUE(runner.Run(R"({"steps": 0})", out, error));
    ASSERT_TRUE(runner.Run(R"({"print": false})", out, error));
    EXPECT_EQ(out, "") << "print false prints nothing";
}

TEST(ReplayRunner, AnyThirtyTwoBitGameIsStarted) {
    ReplayRunner runner;
    std::string out;
    std::string error;
    ASSERT_TRUE(runner.Run(R"({"start": -2147483648})", out, error)) << error;
    // The lowest value is written as a subtraction because 2147483648 does not fit in a 32-bit
    // int, so negating that literal would give a wider type.
    EXPECT_EQ(runner.Simulation().State().game, -2147483647 - 1);
    EXPECT_EQ(runner.Simulation().State().duration, 75.0f);
    ASSERT_TRUE(runner.Run(R"({"start": 2147483647})", out, error)) << error;
    // A new simulation is at round 1, and the two starts raise it to 3.
    EXPECT_EQ(runner.Simulation().State().round, 3);
    ASSERT_TRUE(runner.Run(R"({"bot": [99, true]})", out, error))
        << "a seat outside 0..7 is ignored, not an error";
}

// A line the runner must refuse, with the exact reason it must give. GoogleTest hands these to
// ReplayRejects one at a time.
struct BadLine {
    const char* line;
    const char* reason;
};

class ReplayRejects : public testing::TestWithParam<BadLine> {};

// The state is copied before the call, so a line that is partly carried out before being refused
// fails here too, as would one that prints something.
TEST_P(ReplayRejects, WithAReasonAndLeavesTheStateAlone) {
    ReplayRunner runner;
    std::string out;
    std::string error;
    const PartyState before = runner.Simulation().State();
    EXPECT_FALSE(runner.Run(GetParam().line, out, error));
    EXPECT_EQ(error, GetParam().reason) << GetParam().line;
    EXPECT_EQ(out, "");
    EXPECT_EQ(runner.Simulation().State(), before);
}

// Several cases sit just past a limit: 2147483648 is one above the largest 32-bit value, 10000001
// one above the step limit, and 1e39 is beyond the largest float. A line break inside a key is
// reported escaped, which keeps the message on one line, and a long key is cut and ends in dots.
// The tests are named by index because GoogleTest names allow no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Lines, ReplayRejects,
    testing::Values(BadLine{"{\"start\": 1", "not JSON"}, BadLine{"start 1", "not JSON"},
                    BadLine{"{\"start\": 1} {}", "not JSON"}, BadLine{"\xff\xfe{}", "not JSON"},
                    BadLine{R"({"input": [0, 1e39, 0, true]})",
                            "a number beyond float range (about ±3.4e38)"},
                    BadLine{R"({"step": -1e300})", "a number beyond float range (about ±3.4e38)"},
                    BadLine{"[{\"start\": 1}]", "not a JSON object"}, BadLine{"42", "not a JSON object"},
                    BadLine{"{}", "no command"}, BadLine{R"({"jump": true})", "unknown command \"jump\""},
                    BadLine{R"({"dt": 0.1})", "unknown command \"dt\""},
                    BadLine{R"({"step": 0.1, "print": true})", "more than one command (step, print)"},
                    BadLine{R"({"step": 0.1, "dt": 0.1})", "unexpected key \"dt\" with step"},
                    BadLine{R"({"start": 1.5})", "start needs a 32-bit whole number"},
                    BadLine{R"({"start": 2147483648})", "start needs a 32-bit whole number"},
                    BadLine{R"({"start": "1"})", "start needs a 32-bit whole number"},
                    BadLine{R"({"start": null})", "start needs a 32-bit whole number"},
                    BadLine{R"({"input": [0, 1, 0]})", "input needs [id, x, z, jump]"},
                    BadLine{R"({"input": {"id": 0}})", "input needs [id, x, z, jump]"},
                    BadLine{R"({"input": [0.5, 1, 0, true]})", "input: id must be a 32-bit whole number"},
                    BadLine{R"({"input": [0, "NaN", 0, true]})",
                            "input: x and z must be numbers, \"nan\", \"inf\" or \"-inf\""},
                    BadLine{R"({"input": [0, 1, null, true]})",
                            "input: x and z must be numbers, \"nan\", \"inf\" or \"-inf\""},
                    BadLine{R"({"input": [0, 1, 0, 1]})", "input: jump must be true or false"},
                    BadLine{R"({"bot": [1]})", "bot needs [id, flag]"},
                    BadLine{R"({"bot": [1, "yes"]})", "bot: flag must be true or false"},
                    BadLine{R"({"bot": [1e12, true]})", "bot: id must be a 32-bit whole number"},
                    BadLine{R"({"step": true})", "step needs a number of seconds"},
                    BadLine{R"({"steps": -1})", "steps needs a whole number from 0 to 10000000"},
                    BadLine{R"({"steps": 10000001})", "steps needs a whole number from 0 to 10000000"},
                    BadLine{R"({"steps": 1e30})", "steps needs a whole number from 0 to 10000000"},
                    BadLine{R"({"steps": 3, "dt": "fast"})", "steps: dt must be a number of seconds"},
                    BadLine{R"({"print": 1})", "print takes true"},
                    BadLine{"{\"a\\nb\": 1}", "unknown command \"a\\nb\""},
                    BadLine{R"({"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa": 1})",
                            "unknown command \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa...\""}),
    [](const testing::TestParamInfo<BadLine>& info) { return "Line" + std::to_string(info.index); });

TEST(ReplayRunner, ReportsLineNumbersAndRunsTheRest) {
    const Session s = Replay("{\"start\": 2}\r\n"
                             "\n"
                             "   \t\n"
                             "{\"step\": \"slow\"}\n"
                             "garbage\x01\x02\n"
                             "{\"steps\": 30}\n"
                             "{\"print\": true}"); // the last line has no line break
    EXPECT_EQ(s.err, "zindle-replay: line 4: step needs a number of seconds\n"
                     "zindle-replay: line 5: not JSON\n");
    const auto lines = Lines(s.out);
    ASSERT_EQ(lines.size(), 1u);
    const PartyState state = Printed(lines[0]);
    EXPECT_EQ(state.game, 2);
    // Thirty ticks of a thirtieth make one second. The tolerance covers the rounding of thirty
    // additions.
    EXPECT_NEAR(state.elapsed, 1.0f, 1e-5f);
}

TEST(ReplayRunner, AnOverlongLineIsSkippedWithoutBeingKept) {
    std::string input = "{\"start\": 1}\n{\"print\": \"";
    // The text alone is ten bytes over the limit, before the key and quotes around it are counted.
    input.append(ReplayRunner::MaxLine + 10, 'x');
    input += "\"}\n{\"steps\": 2}\n{\"print\": true}\n";
    const Session s = Replay(input);
    EXPECT_EQ(s.err, "zindle-replay: line 2: longer than 1048576 bytes\n");
    ASSERT_EQ(Lines(s.out).size(), 1u);
    EXPECT_EQ(Printed(Lines(s.out)[0]).game, 1);
}

TEST(ReplayRunner, DeepNestingIsJustAnotherBadLine) {
    // These brackets balance, so the line is refused for being an array, while the run of opening
    // braces is not JSON at all. Both lines stay below MaxLine, so it is the nesting that gets
    // tested and not the length limit.
    std::string deep(200000, '[');
    deep += std::string(200000, ']');
    const Session s = Replay(deep + "\n" + std::string(300000, '{') + "\n{\"print\": true}\n");
    EXPECT_EQ(s.err, "zindle-replay: line 1: not a JSON object\n"
                     "zindle-replay: line 2: not JSON\n");
    EXPECT_EQ(Lines(s.out).size(), 1u);
}

TEST(ReplayRunner, SurvivesRandomBytes) {
    // Seeded bytes, with now and then a fragment of a real command.
    std::mt19937 random(419);
    // Some fragments are complete commands and others break off inside an array, an escape or a
    // value, to lead the parser into unfinished input.
    const char* fragments[] = {"{\"steps\": 50}",
                               "{\"input\": [1, \"inf\", 2, true]}",
                               "{\"start\": 3}",
                               "{\"bot\": [0, true]}",
                               "{\"print\": true}",
                               "[[[[",
                               "\"\\u",
                               "{\"step\":"};
    std::string input;
    for (int i = 0; i < 4000; ++i) {
        // The order of the random() calls decides the whole input. Adding, removing or moving one
        // changes everything generated after it.
        if (random() % 4 == 0) input += fragments[random() % std::size(fragments)];
        for (unsigned n = random() % 40; n > 0; --n)
            input += static_cast<char>(random() % 256);
        // About one round in three ends the line, so pieces of several rounds often share a line.
        if (random() % 3 == 0) input += '\n';
    }
    const Session s = Replay(input);
    EXPECT_FALSE(s.err.empty());
    for (const std::string& line : Lines(s.out))
        EXPECT_EQ(BrokenInvariant(Printed(line)), "");
}

} // namespace
} // namespace zindle
