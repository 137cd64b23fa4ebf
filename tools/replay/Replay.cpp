/*
 * Turns lines of JSON into calls on one PartySimulation and prints its state on request. RunReplay
 * cuts the input into lines and hands those that are not blank to ReplayRunner::Run, which parses
 * the line, finds its one command key, refuses stray keys and checks the argument before it calls
 * the simulation. A rejected line therefore leaves the simulation as it was. The runner lives for
 * the whole input, so state builds up from line to line.
 */
#include "tools/replay/Replay.h"

#include "Runtime/PrivateRoom/StateCodec.h"
#include "platform/json/Json.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <istream>
#include <limits>
#include <optional>
#include <ostream>

namespace zindle {

namespace {

using json::Value;

// A whole number, as an integer or as an integral float ("2" or "2.0").
std::optional<std::int64_t> WholeNumber(const Value& v) {
    // Tested first so that a value above the int64 maximum is refused, not wrapped to a negative
    // number by the cast.
    if (v.is_number_unsigned()) {
        const auto n = v.get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(n);
    }
    if (v.is_number_integer()) return v.get<std::int64_t>();
    if (v.is_number_float()) {
        const double f = v.get<float>();
        // 2^62 keeps the conversion defined; no caller accepts anything near it.
        if (std::isfinite(f) && f == std::floor(f) && std::fabs(f) < 0x1p62)
            return static_cast<std::int64_t>(f);
    }
    return std::nullopt;
}

// The range is checked on the 64-bit value before narrowing, so 2147483648 is refused instead of
// wrapping. 3.0 counts as 3, as WholeNumber allows it.
std::optional<std::int32_t> Int32(const Value& v) {
    const auto n = WholeNumber(v);
    if (!n || *n < std::numeric_limits<std::int32_t>::min() || *n > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(*n);
}

// A JSON number narrowed to float, or one of the names JSON has no number for.
std::optional<float> Float(const Value& v) {
    if (v.is_number_float()) return v.get<float>();
    // Large whole numbers round to the nearest float: 16777217 becomes 16777216.
    if (v.is_number_unsigned()) return static_cast<float>(v.get<std::uint64_t>());
    if (v.is_number_integer()) return static_cast<float>(v.get<std::int64_t>());
    if (v.is_string()) {
        const auto& text = v.get_ref<const std::string&>();
        if (text == "nan") return std::numeric_limits<float>::quiet_NaN();
        if (text == "inf") return std::numeric_limits<float>::infinity();
        if (text == "-inf") return -std::numeric_limits<float>::infinity();
    }
    return std::nullopt;
}

// A key as it may appear in a one-line message: quoted, escaped, kept short.
std::string Quoted(std::string_view key) {
    constexpr std::size_t Shown = 40;
    std::string out;
    json::Writer writer(out);
    if (key.size() <= Shown) {
        writer.String(key);
    } else {
        writer.String(key.substr(0, Shown)); // a cut inside a character is shown as U+FFFD
        // The writer has already closed the quotes, so the dots go in just before the last
        // character.
        out.insert(out.size() - 1, "...");
    }
    return out;
}

constexpr std::array<std::string_view, 6> Commands = {"start", "input", "bot", "step", "steps", "print"};

bool IsCommand(std::string_view key) {
    for (std::string_view command : Commands)
        if (key == command) return true;
    return false;
}

} // namespace

// Appends to out and does not clear it, so the caller empties it between lines. On success error
// keeps its former text.
bool ReplayRunner::Run(std::string_view line, std::string& out, std::string& error) {
    auto fail = [&](std::string why) {
        error = std::move(why);
        return false;
    };
    const std::optional<Value> parsed = json::Parse(line);
    // Parse yields nothing in both cases; WellFormed is asked only to choose the message.
    if (!parsed)
        return fail(json::WellFormed(line) ? "a number beyond float range (about ±3.4e38)" : "not JSON");
    if (!parsed->is_object()) return fail("not a JSON object");
    const Value& object = *parsed;

    std::string command;
    // Looks at every key before choosing, so {"step": 0.1, "print": true} is refused whole and
    // does not depend on key order. Unknown keys are passed over here and reported below, where
    // the command can be named.
    for (const auto& [key, value] : object.items()) {
        if (!IsCommand(key)) continue;
        if (!command.empty()) return fail("more than one command (" + command + ", " + key + ")");
        command = key;
    }
    if (command.empty()) {
        if (object.empty()) return fail("no command");
        return fail("unknown command " + Quoted(object.begin().key()));
    }
    // dt is accepted only beside steps; {"step": 0.1, "dt": 1} is rejected.
    for (const auto& [key, value] : object.items()) {
        if (key != command && !(command == "steps" && key == "dt"))
            return fail("unexpected key " + Quoted(key) + " with " + command);
    }
    const Value& argument = object.at(command);

    if (command == "start") {
        const auto game = Int32(argument);
        if (!game) return fail("start needs a 32-bit whole number");
        simulation.Start(static_cast<PartyGame>(*game));
        return true;
    }
    if (command == "input") {
        if (!argument.is_array() || argument.size() != 4) return fail("input needs [id, x, z, jump]");
        const auto id = Int32(argument[0]);
        const auto x = Float(argument[1]);
        const auto z = Float(argument[2]);
        if (!id) return fail("input: id must be a 32-bit whole number");
        if (!x || !z) return fail("input: x and z must be numbers, \"nan\", \"inf\" or \"-inf\"");
        if (!argument[3].is_boolean()) return fail("input: jump must be true or false");
        simulation.Input(*id, *x, *z, argument[3].get<bool>());
        return true;
    }
    if (command == "bot") {
        if (!argument.is_array() || argument.size() != 2) return fail("bot needs [id, flag]");
        const auto id = Int32(argument[0]);
        if (!id) return fail("bot: id must be a 32-bit whole number");
        if (!argument[1].is_boolean()) return fail("bot: flag must be true or false");
        simulation.SetBot(*id, argument[1].get<bool>());
        return true;
    }
    if (command == "step") {
        const auto dt = Float(argument);
        if (!dt) return fail("step needs a number of seconds");
        simulation.Step(*dt);
        return true;
    }
    if (command == "steps") {
        const auto n = WholeNumber(argument);
        // The message spells out the value of MaxSteps, so the two must change together. A count
        // of 0 steps nothing, but a bad dt still rejects the line.
        if (!n || *n < 0 || *n > MaxSteps) return fail("steps needs a whole number from 0 to 10000000");
        float dt = PartySimulation::Tick;
        if (object.contains("dt")) {
            const auto given = Float(object.at("dt"));
            if (!given) return fail("steps: dt must be a number of seconds");
            dt = *given;
        }
        for (std::int64_t i = 0; i < *n; ++i)
            simulation.Step(dt);
        return true;
    }
    // print
    if (!argument.is_boolean()) return fail("print takes true");
    // {"print": false} is accepted and prints nothing.
    if (argument.get<bool>()) {
        out += StateToJson(simulation.State());
        out += '\n';
    }
    return true;
}

namespace {

bool Blank(std::string_view line) {
    return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

} // namespace

void RunReplay(std::istream& in, std::ostream& out, std::ostream& err) {
    ReplayRunner runner;
    std::string line;
    std::string printed;
    std::string error;
    long number = 0;
    bool tooLong = false;

    // Ends the current line: counts it, reports or runs it, then resets line and tooLong for the
    // next. Counting comes first, so numbers start at 1 and include blank and overlong lines.
    auto finish = [&] {
        ++number;
        if (tooLong) {
            err << "zindle-replay: line " << number << ": longer than " << ReplayRunner::MaxLine
                << " bytes\n";
        } else if (!Blank(line)) {
            std::string_view text = line;
            if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
            // Run appends, so without this an earlier state would be printed again.
            printed.clear();
            if (!runner.Run(text, printed, error))
                err << "zindle-replay: line " << number << ": " << error << '\n';
            if (!printed.empty()) out << printed << std::flush;
        }
        line.clear();
        tooLong = false;
    };

    // Byte by byte from the stream's buffer, which refills with whatever has
    // arrived: a driver that sends one command and waits for its state gets it
    // at once, rather than when a block of input has gathered.
    std::streambuf* source = in.rdbuf();
    // sbumpc returns bytes as 0 to 255, so a 0xFF byte is not mistaken for EOF. A stream without a
    // buffer reads as empty input.
    for (int c = source ? source->sbumpc() : EOF; c != EOF; c = source->sbumpc()) {
        if (c == '\n') {
            finish();
        } else if (!tooLong) {
            // Tested before the append: a line of exactly MaxLine bytes passes, and one more byte
            // marks it too long. The rest is then skipped up to the line break.
            if (line.size() == ReplayRunner::MaxLine) {
                tooLong = true;
                line.clear();
                line.shrink_to_fit();
            } else {
                line.push_back(static_cast<char>(c));
            }
        }
    }
    // Handles a last line without a line break. tooLong is tested too because an overlong line has
    // been emptied by now.
    if (!line.empty() || tooLong) finish();
    out.flush();
}

} // namespace zindle
