/*
 * Hands out pointer ids that are indexes into slots, so a lifted finger's slot is marked free but
 * not erased, which would shift the others.
 */
#include "platform/app/FingerIds.h"

namespace zindle {

int FingerIds::Press(std::int64_t finger) {
    if (auto known = Find(finger)) return *known;
    // With ids 0, 1 and 2 down, lifting 1 makes the next press 1.
    for (std::size_t i = 0; i < slots.size(); ++i)
        if (!slots[i].used) {
            slots[i] = {finger, true};
            return static_cast<int>(i);
        }
    slots.push_back({finger, true});
    return static_cast<int>(slots.size() - 1);
}

std::optional<int> FingerIds::Find(std::int64_t finger) const {
    for (std::size_t i = 0; i < slots.size(); ++i)
        if (slots[i].used && slots[i].finger == finger) return static_cast<int>(i);
    return std::nullopt;
}

std::optional<int> FingerIds::Release(std::int64_t finger) {
    auto id = Find(finger);
    if (id) slots[static_cast<std::size_t>(*id)].used = false;
    return id;
}

} // namespace zindle
