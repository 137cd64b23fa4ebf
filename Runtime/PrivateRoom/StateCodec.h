#pragma once

// The party's records in their travelling form: one compact JSON object each,
// every field, keys in declaration order, players and treasure as arrays.
//
// Each record's fields are listed once, in its VisitFields below. The writer,
// the line reader, the received-state policy and the tests all walk that list,
// so a field added to a record travels, is read back and is checked as soon
// as it is added there; and the tests count each record's members, so a field
// added to the record but not to its list fails them.

#include "Runtime/PartySimulation/PartyState.h"
#include "Runtime/PrivateRoom/WireMessage.h"

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace zindle {

namespace json {
class Writer;
}

// What a value from another device may hold, by field; RemoteStatePolicy
// refuses or clamps by it. Any float must also be finite.
enum class FieldCheck : std::uint8_t {
    Any,
    GameIndex,   // refused outside the games
    ColorIndex,  // refused outside the colours
    SeatIndex,   // refused unless it is the seat's own index
    NotNegative, // refused below 0
    TeamScore,   // clamped to 0..party::Treasures
    Score,       // clamped to 0 and up
    Checkpoint,  // clamped to the checkpoints
    Position,    // clamped to ±RemotePositionBound
    Time,        // clamped to 0..RemoteTimeBound
    Stick,       // clamped to ±1
};

template <class T, class Record>
concept RecordOf = std::same_as<std::remove_const_t<T>, Record>;

// Calls visit(key, check, field...) for every field, in declaration order, of
// one record or of several records of the same type walked side by side.
template <class Visit, RecordOf<PlayerState>... Player>
requires(sizeof...(Player) > 0) constexpr void VisitFields(Visit&& visit, Player&... p) {
    visit("id", FieldCheck::SeatIndex, p.id...);
    visit("score", FieldCheck::Score, p.score...);
    visit("checkpoint", FieldCheck::Checkpoint, p.checkpoint...);
    visit("color", FieldCheck::SeatIndex, p.color...);
    visit("bot", FieldCheck::Any, p.bot...);
    visit("finished", FieldCheck::Any, p.finished...);
    visit("x", FieldCheck::Position, p.x...);
    visit("y", FieldCheck::Position, p.y...);
    visit("z", FieldCheck::Position, p.z...);
    visit("vy", FieldCheck::Position, p.vy...);
    visit("stun", FieldCheck::Time, p.stun...);
    visit("lastInput", FieldCheck::Time, p.lastInput...);
    visit("ax", FieldCheck::Stick, p.ax...);
    visit("az", FieldCheck::Stick, p.az...);
    visit("jump", FieldCheck::Any, p.jump...);
}

template <class Visit, RecordOf<PartyState>... State>
requires(sizeof...(State) > 0) constexpr void VisitFields(Visit&& visit, State&... s) {
    visit("game", FieldCheck::GameIndex, s.game...);
    visit("round", FieldCheck::NotNegative, s.round...);
    visit("seed", FieldCheck::Any, s.seed...);
    visit("targetColor", FieldCheck::ColorIndex, s.targetColor...);
    visit("teamScore", FieldCheck::TeamScore, s.teamScore...);
    visit("elapsed", FieldCheck::Time, s.elapsed...);
    visit("duration", FieldCheck::Time, s.duration...);
    visit("phaseTime", FieldCheck::Time, s.phaseTime...);
    visit("results", FieldCheck::Any, s.results...);
    visit("players", FieldCheck::Any, s.players...);
    visit("treasure", FieldCheck::Any, s.treasure...);
}

template <class Visit, RecordOf<WireMessage>... Message>
requires(sizeof...(Message) > 0) constexpr void VisitFields(Visit&& visit, Message&... m) {
    visit("version", FieldCheck::Any, m.version...);
    visit("id", FieldCheck::Any, m.id...);
    visit("seq", FieldCheck::Any, m.seq...);
    visit("kind", FieldCheck::Any, m.kind...);
    visit("code", FieldCheck::Any, m.code...);
    visit("error", FieldCheck::Any, m.error...);
    visit("x", FieldCheck::Any, m.x...);
    visit("z", FieldCheck::Any, m.z...);
    visit("jump", FieldCheck::Any, m.jump...);
    visit("state", FieldCheck::Any, m.state...);
    visit("applied", FieldCheck::Any, m.applied...);
}

void WriteState(json::Writer& writer, const PartyState& state);
std::string StateToJson(const PartyState& state);

// One state object read as a line's `state` is read: nullopt when the text is
// not a JSON object (or not one the line reader takes). Arrays are read as
// they come, of any length: a players entry that is not an object reads as a
// default seat, a treasure entry that is not a boolean as false; a missing or
// non-array players or treasure gives an empty one; any other field of the
// wrong type, or missing, takes the value of a new state. Checking the shape
// is the caller's business (a live party always has 8 players and 24
// treasure flags).
std::optional<PartyState> ReadState(std::string_view text);

} // namespace zindle
