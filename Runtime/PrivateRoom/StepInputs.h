#pragma once

// A member's inputs on the host, one for each step of its seat.
//
// A member sends one input per step of its own, and predicts its seat by
// replaying them one per step; the host has to run them the same way for the
// two to agree. Over a jittery Wi-Fi they arrive bunched, so the host keeps
// the ones it cannot run yet, in order, and sets one on the seat before each
// step. When none has come the step runs on with the last one, as the seat
// always did. A queue that never ran dry for a second holds a step of delay
// it does not need: one step then runs with two (the movement of the later,
// the jump of either), and so does a full queue on its two oldest. No jump is
// ever lost. Until the host has run a step for the seat there is nothing to
// line up with, and each input is set on the seat as it comes.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace zindle {

struct SeatInput {
    std::int32_t seq = 0;
    float x = 0;
    float z = 0;
    bool jump = false;
};

class StepInputs {
public:
    static constexpr std::size_t Capacity = 8;
    // Steps over which a queue that never ran dry gives one back (a second).
    static constexpr int TrimSteps = 30;

    // An input taken from the member, in seq order. True when it is to be set
    // on the seat at once: nothing is set or waiting for the seat's next step.
    bool Arrive(const SeatInput& input) {
        if (!stepping || (!armed && count == 0)) {
            armed = true;
            armedSeq = input.seq;
            return true;
        }
        if (count == Capacity) {
            SeatInput& second = At(1);
            second.jump = second.jump || At(0).jump;
            Pop();
        }
        At(count++) = input;
        return false;
    }

    // The seat's next step is about to run. Calls set(input) for each input
    // still to be set for it, in order, and returns the seq of the input the
    // step runs with; nothing when it runs on with the last one.
    template <class Set>
    std::optional<std::int32_t> Step(Set&& set) {
        stepping = true;
        if (!armed && count > 0) Take(set);
        fewest = std::min(fewest, count);
        if (++steps == TrimSteps) {
            if (fewest > 0 && count > 0) Take(set);
            steps = 0;
            fewest = Capacity;
        }
        if (!armed) return std::nullopt;
        armed = false;
        return armedSeq;
    }

    std::size_t Waiting() const { return count; }

private:
    SeatInput& At(std::size_t i) { return queue[(first + i) % Capacity]; }
    SeatInput Pop() {
        const SeatInput input = At(0);
        first = (first + 1) % Capacity;
        --count;
        return input;
    }
    template <class Set>
    void Take(Set& set) {
        const SeatInput input = Pop();
        set(input);
        armed = true;
        armedSeq = input.seq;
    }

    std::array<SeatInput, Capacity> queue{};
    std::size_t first = 0;
    std::size_t count = 0;
    bool armed = false;    // an input is set on the seat for its next step
    bool stepping = false; // the host has run a step for the seat
    std::int32_t armedSeq = 0;
    std::size_t fewest = Capacity; // the fewest waiting at a step since the last trim
    int steps = 0;
};

} // namespace zindle
