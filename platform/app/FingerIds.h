#pragma once

// Touch screens name fingers with large, arbitrary numbers; the game wants
// small pointer ids it can compare. Each finger that touches gets the lowest
// free id from 0 up and gives it back when it lifts.

#include <cstdint>
#include <optional>
#include <vector>

namespace zindle {

class FingerIds {
public:
    // The id of a finger that touches now (a finger already down keeps its id).
    int Press(std::int64_t finger);
    // The id of a finger that is down, or none for one we never saw press.
    std::optional<int> Find(std::int64_t finger) const;
    // Frees the finger's id and returns it, or none.
    std::optional<int> Release(std::int64_t finger);
    void Clear() { slots.clear(); }

private:
    struct Slot {
        std::int64_t finger = 0;
        bool used = false;
    };
    std::vector<Slot> slots; // index = pointer id
};

} // namespace zindle
