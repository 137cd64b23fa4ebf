#pragma once

// The JSON adapter: documents are read through nlohmann/json; the room's lines,
// read for every peer many times a second, through a streaming reader of our
// own that takes exactly the texts nlohmann takes (the tests hold the two
// together); writing is a small streaming writer of our own. Both ends of
// every JSON conversation are this game, so the one hard rule is fidelity: a
// 32-bit float written here reads back as the same 32 bits, and is written in
// its shortest round-trip form (0.033333335, not 0.03333333507180214). That is
// why the value type keeps its numbers as float and why the writer formats
// floats with std::to_chars.

#include "Runtime/PartySimulation/PartyState.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace zindle::json {

using Value = nlohmann::basic_json<nlohmann::ordered_map, std::vector, std::string, bool, std::int64_t,
                                   std::uint64_t, float>;

// One JSON text; nullopt for anything that is not well-formed JSON (including
// invalid UTF-8 and trailing garbage). Never throws.
std::optional<Value> Parse(std::string_view text);

// Appends compact JSON to a string: no spaces, no line breaks. The caller
// keeps the structure balanced; Key is only valid inside an object.
class Writer {
public:
    explicit Writer(std::string& out) : out(out) {}

    void BeginObject();
    void EndObject();
    void BeginArray();
    void EndArray();
    void Key(std::string_view name);
    void Int(std::int64_t value);
    // Shortest round-trip form; JSON has no NaN or infinity, so those become null.
    void Float(float value);
    void Bool(bool value);
    // Standard JSON escapes; bytes that are not valid UTF-8 become U+FFFD.
    void String(std::string_view value);

private:
    void Separate();

    std::string& out;
    bool needComma = false;
};

// One value as a reader meets it; `text` is only valid while it is handled.
struct Scalar {
    enum class Type { Null, Bool, Integer, Unsigned, Float, String, Container };
    Type type = Type::Null;
    bool boolean = false;
    std::int64_t integer = 0;
    std::uint64_t whole = 0; // an unsigned integer
    float number = 0;
    std::string_view text;

    // An object or an array where a reader wanted a plain value.
    static constexpr Scalar Container() { return {Type::Container, false, 0, 0, 0, {}}; }
};

// The lenient conversions behind every record reader: a value of the wrong
// JSON type gives the fallback. ToInt takes integers (or integral numbers)
// that fit 32 bits; ToFloat takes any number, narrowed to float.
std::int32_t ToInt(const Scalar& value, std::int32_t fallback);
float ToFloat(const Scalar& value, float fallback);
bool ToBool(const Scalar& value, bool fallback);
std::string ToString(const Scalar& value, std::string fallback);

// A reader fed one JSON text as a stream of events, in document order. A
// nested object or array arrives as Begin..., its contents, End...; a value
// that is an object or an array never arrives as a Scalar.
class Handler {
public:
    virtual ~Handler() = default;
    virtual void BeginObject() = 0;
    virtual void EndObject() = 0;
    virtual void BeginArray() = 0;
    virtual void EndArray() = 0;
    virtual void Key(std::string_view name) = 0;
    virtual void Value(const Scalar& value) = 0;
};

// Whether the text is well-formed JSON with numbers of any double size: tells
// a text Parse refused for a number beyond float range from one that is no JSON.
bool WellFormed(std::string_view text);

// Streams one JSON text into `handler` without building it in memory: the hot
// path of the room's lines. False for anything Parse would refuse (events may
// have been delivered by then: discard what the handler built).
bool ParseEvents(std::string_view text, Handler& handler);
// Streams an already parsed value the same way.
void Emit(const Value& value, Handler& handler);

// Builds a PartyState from the events of one JSON object, starting with its
// BeginObject; Done() once the matching EndObject has arrived. The rules are
// ReadState's below.
class StateReader final : public Handler {
public:
    StateReader();
    bool Done() const { return started && depth == 0; }
    PartyState Take() { return std::move(state); }

    void BeginObject() override;
    void EndObject() override;
    void BeginArray() override;
    void EndArray() override;
    void Key(std::string_view name) override;
    void Value(const Scalar& value) override;

private:
    enum class Frame { State, Players, Player, Treasure };
    void Begin(bool object);
    void End();

    PartyState state;
    Frame frames[3] = {};
    int depth = 0;    // frames in use
    int skipping = 0; // depth inside a container no field takes
    int field = -1;   // the pending key's field in the current object, -1 for none
    bool started = false;
};

// Lenient field readers for records: a missing key, or a value of the wrong
// JSON type, gives the fallback, as the To... conversions above.
std::int32_t GetInt(const Value& object, std::string_view key, std::int32_t fallback = 0);
float GetFloat(const Value& object, std::string_view key, float fallback = 0);
bool GetBool(const Value& object, std::string_view key, bool fallback = false);
std::string GetString(const Value& object, std::string_view key, std::string fallback = {});

// The party records in their travelling form: every field, keys in
// declaration order, players and treasure as arrays.
void WriteState(Writer& writer, const PartyState& state);
std::string StateToJson(const PartyState& state);

// nullopt when the value is not an object. Arrays are read as they come, of
// any length: a players entry that is not an object reads as a default seat,
// a treasure entry that is not a boolean as false; a missing or non-array
// players or treasure gives an empty one. Checking the shape is the caller's
// business (a live party always has 8 players and 24 treasure flags).
std::optional<PartyState> ReadState(const Value& object);

} // namespace zindle::json
