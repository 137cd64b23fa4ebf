#include "Runtime/PrivateRoom/RemoteStatePolicy.h"

#include "Runtime/PrivateRoom/StateCodec.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace zindle {

namespace {

constexpr int Games = 4;
constexpr int Colors = 4;
constexpr int LastCheckpoint = 2;

// False when the value refuses the snapshot; clamps what is merely extreme.
// `seat` is the index of the player the value belongs to (-1: the state's own).
template <class T>
bool Check(T& value, FieldCheck check, int seat) {
    if constexpr (std::is_floating_point_v<T>) {
        if (!std::isfinite(value)) return false;
    }
    auto clamp = [&](auto low, auto high) {
        value = std::clamp(value, static_cast<T>(low), static_cast<T>(high));
    };
    switch (check) {
    case FieldCheck::Any:
        break;
    case FieldCheck::GameIndex:
        return value >= 0 && value < Games;
    case FieldCheck::ColorIndex:
        return value >= 0 && value < Colors;
    case FieldCheck::SeatIndex:
        return value == seat;
    case FieldCheck::NotNegative:
        return value >= 0;
    case FieldCheck::TeamScore:
        clamp(0, party::Treasures);
        break;
    case FieldCheck::Score:
        value = std::max(value, static_cast<T>(0));
        break;
    case FieldCheck::Checkpoint:
        clamp(0, LastCheckpoint);
        break;
    case FieldCheck::Position:
        clamp(-RemotePositionBound, RemotePositionBound);
        break;
    case FieldCheck::Time:
        clamp(0, RemoteTimeBound);
        break;
    case FieldCheck::Stick:
        clamp(-1, 1);
        break;
    }
    return true;
}

// Every number of a record through its field's check; the players and the
// treasure are a state's shape, judged before.
template <class Record>
bool CheckFields(Record& record, int seat) {
    bool usable = true;
    VisitFields(
        [&](std::string_view, FieldCheck check, auto& field) {
            using T = std::remove_reference_t<decltype(field)>;
            if constexpr (std::is_same_v<T, bool>) {
            } else if constexpr (std::is_arithmetic_v<T>) {
                usable = usable && Check(field, check, seat);
            }
        },
        record);
    return usable;
}

} // namespace

bool SanitizeRemoteState(PartyState& s) {
    if (s.players.size() != party::Seats || s.treasure.size() != party::Treasures) return false;
    if (!CheckFields(s, -1)) return false;
    for (int i = 0; i < party::Seats; ++i)
        if (!CheckFields(s.players[static_cast<std::size_t>(i)], i)) return false;
    return true;
}

} // namespace zindle
