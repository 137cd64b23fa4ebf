#include "Runtime/PrivateRoom/StepInputs.h"

#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace zindle {
namespace {

// A script of what reaches the host and when it steps: "a" is an input
// arriving (seqs count up from 1; a capital A jumps), "s" a step. The record
// is what the seat ran with: at each step the seq it ran with ('-' runs on
// with the last one), and '*' for a jump among what was set for it.
std::string Played(std::string_view script) {
    StepInputs inputs;
    std::int32_t seq = 0;
    bool jump = false;
    const auto set = [&](const SeatInput& in) { jump = jump || in.jump; };
    std::string record;
    for (char c : script) {
        if (c == 'a' || c == 'A') {
            const SeatInput in{++seq, 0, 0, c == 'A'};
            if (inputs.Arrive(in)) set(in);
        } else if (c == 's') {
            const std::optional<std::int32_t> ran = inputs.Step(set);
            record += ran ? std::to_string(*ran) : "-";
            if (jump) record += '*';
            record += ' ';
            jump = false;
        }
    }
    return record;
}

TEST(StepInputs, EachStepRunsTheNextInputInOrder) {
    struct Case {
        const char* name;
        std::string script;
        std::string record;
    };
    const Case cases[] = {
        {"one per step, as sent", "asasasas", "1 2 3 4 "},
        {"a bunch runs one per step",
         "as"
         "aaaa"
         "ssss",
         "1 2 3 4 5 "},
        {"a step without an input runs on with the last",
         "as"
         "ss"
         "as",
         "1 - - 2 "},
        {"an input after a dry spell goes after those still waiting",
         "as"
         "aa"
         "s"
         "a"
         "sss",
         "1 2 3 4 - "},
        {"a jump goes with its own step",
         "as"
         "aAa"
         "sss",
         "1 2 3* 4 "},
        // Before the first step there is nothing to line up with: the latest is set.
        {"before any step the latest input is the one",
         "aaa"
         "ss",
         "3 - "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Played(c.script), c.record);
    }
}

TEST(StepInputs, AFullQueueJoinsItsTwoOldestAndLosesNoJump) {
    // After the first step, seq 2 is set at once and 3 … 10 wait (eight);
    // seq 11 joins 3 and 4 into one, carrying 3's jump.
    std::string script = "as"
                         "a"
                         "Aaaaaaaa"
                         "a";
    script += std::string(10, 's');
    EXPECT_EQ(Played(script), "1 2 4* 5 6 7 8 9 10 11 - ");
}

TEST(StepInputs, AQueueThatNeverRanDryForASecondGivesAStepBack) {
    // The seqs the steps ran with, in order.
    const auto ran = [](const std::string& record) {
        std::vector<int> seqs;
        std::istringstream words(record);
        for (std::string word; words >> word;)
            if (word != "-") seqs.push_back(std::stoi(word));
        return seqs;
    };
    const auto skipped = [](const std::vector<int>& seqs) {
        int count = 0;
        for (std::size_t i = 1; i < seqs.size(); ++i)
            count += seqs[i] - seqs[i - 1] - 1;
        return count;
    };
    // Two wait behind every step for two seconds: one step in all takes two.
    std::string script = "as"
                         "aaa";
    for (int i = 0; i < 2 * StepInputs::TrimSteps; ++i)
        script += "sa";
    std::vector<int> seqs = ran(Played(script));
    ASSERT_EQ(seqs.size(), 2 * StepInputs::TrimSteps + 1u) << "every step ran with an input of its own";
    EXPECT_EQ(skipped(seqs), 1) << "one step ran with two";

    // One that runs dry now and then keeps every input to a step of its own.
    std::string dry = "as";
    for (int i = 0; i < 2 * StepInputs::TrimSteps; ++i)
        dry += i % 10 == 0 ? "ss" : "as";
    seqs = ran(Played(dry));
    EXPECT_EQ(seqs.front(), 1);
    EXPECT_EQ(skipped(seqs), 0);
}

} // namespace
} // namespace zindle
