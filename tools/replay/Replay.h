#pragma once

// The replay runner: one simulation driven by JSON commands, one per line, for
// reproducing a party from a script and for checking the rules from outside.
// Commands: {"start": G}, {"input": [id, x, z, jump]}, {"bot": [id, flag]},
// {"step": dt}, {"steps": N, "dt": d}, {"print": true}. A coordinate or a step
// length may also be "nan", "inf" or "-inf". A line that is not one of these is
// reported with its number and skipped; nothing in the input can stop the run.

#include "Runtime/PartySimulation/PartySimulation.h"

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

namespace zindle {

class ReplayRunner {
public:
    static constexpr long MaxSteps = 10'000'000;
    static constexpr std::size_t MaxLine = 1 << 20;

    // One line without its line break. A printed state goes to `out` as one
    // line; a rejected line leaves its reason, without a line number, in `error`.
    // Returns false when the line was rejected.
    bool Run(std::string_view line, std::string& out, std::string& error);

    const PartySimulation& Simulation() const { return simulation; }

private:
    PartySimulation simulation;
};

// Reads commands from `in` to its end; states go to `out`, one line each, and
// every rejected line is reported on `err` as "zindle-replay: line N: reason".
// Lines longer than MaxLine bytes are rejected without being kept in memory.
void RunReplay(std::istream& in, std::ostream& out, std::ostream& err);

} // namespace zindle
