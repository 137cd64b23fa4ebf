#pragma once

// The one message record of a private room and its line form: one compact
// JSON object with every field, keys in field order, then "\n".

#include "Runtime/PartySimulation/PartyState.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zindle {

struct WireMessage {
    std::int32_t version = 1;
    std::int32_t id = 0;
    std::int32_t seq = 0;
    std::string kind;
    std::string code;
    std::string error;
    float x = 0;
    float z = 0;
    bool jump = false;
    std::optional<PartyState> state;
};

// Appends the message's line, "\n" included. Without a state the key `state`
// still holds an object, one with no players, as every line carries every key.
void WriteWireLine(std::string& out, const WireMessage& message);
// The same with `state` taken from `state` rather than from the message, so a
// host can send its live state without copying it first.
void WriteWireLine(std::string& out, const WireMessage& message, const PartyState* state);

// One line without its "\n". nullopt for anything but a JSON object whose
// `kind` is a string; other keys of the wrong type or missing take the value
// of a new message, unknown keys are ignored, and `state` is kept only when it
// is an object.
std::optional<WireMessage> ParseWireMessage(std::string_view line);

} // namespace zindle
