#pragma once

// The one message record of a private room and its line form: one compact
// JSON object with every field, keys in field order, then "\n". The fields are
// listed, and the form is written and read, in StateCodec.

#include "Runtime/PartySimulation/PartyState.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
    // A snapshot's: by seat, the seq of the input that seat's last step ran
    // with on the host (0: none yet, a bot, or the host's own). Hosts before
    // it sent none, and members before it ignore it.
    std::vector<std::int32_t> applied;

    bool operator==(const WireMessage&) const = default;
};

// Appends the message's line, "\n" included. Without a state the key `state`
// still holds an object, one with no players, as every line carries every key.
void WriteWireLine(std::string& out, const WireMessage& message);
// The same with `state` taken from `state` rather than from the message, so a
// host can send its live state without copying it first.
void WriteWireLine(std::string& out, const WireMessage& message, const PartyState* state);

// Reads lines, one after another, into the one message it keeps. A room keeps
// one for all its peers: once it has read a line of a size, reading another
// no longer allocates.
class WireReader {
public:
    WireReader();
    ~WireReader();
    WireReader(const WireReader&) = delete;
    WireReader& operator=(const WireReader&) = delete;

    // One line without its "\n": its message, valid until the next Read, or
    // nullptr for anything but a JSON object whose `kind` is a string. Other
    // keys of the wrong type or missing take the value of a new message,
    // unknown keys are ignored, a key given twice keeps its last value, and
    // `state` is kept only when it is an object (read as ReadState reads it).
    WireMessage* Read(std::string_view line);

private:
    struct Parser;
    std::unique_ptr<Parser> parser;
    WireMessage message;
    PartyState spare; // a state's storage while a line holds none
};

// The same for a single line, with a reader of its own.
std::optional<WireMessage> ParseWireMessage(std::string_view line);

} // namespace zindle
