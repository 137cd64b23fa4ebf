#include "Runtime/PrivateRoom/WireMessage.h"

#include "platform/json/Json.h"

namespace zindle {

namespace {

// What a line without a state carries under `state`: the values mean nothing,
// and leaving players and treasure empty keeps the input lines short.
const PartyState& NoState() {
    static const PartyState empty = [] {
        PartyState s;
        s.treasure.clear();
        return s;
    }();
    return empty;
}

} // namespace

void WriteWireLine(std::string& out, const WireMessage& m) {
    WriteWireLine(out, m, m.state ? &*m.state : nullptr);
}

void WriteWireLine(std::string& out, const WireMessage& m, const PartyState* state) {
    json::Writer w(out);
    w.BeginObject();
    w.Key("version"), w.Int(m.version);
    w.Key("id"), w.Int(m.id);
    w.Key("seq"), w.Int(m.seq);
    w.Key("kind"), w.String(m.kind);
    w.Key("code"), w.String(m.code);
    w.Key("error"), w.String(m.error);
    w.Key("x"), w.Float(m.x);
    w.Key("z"), w.Float(m.z);
    w.Key("jump"), w.Bool(m.jump);
    w.Key("state");
    json::WriteState(w, state ? *state : NoState());
    w.EndObject();
    out.push_back('\n');
}

namespace {

// Reads a line's events straight into a message, handing the `state` object
// to a StateReader, with no document built in between: this runs for every
// line of every peer. A key met twice takes its last value.
class LineReader final : public json::Handler {
public:
    std::optional<WireMessage> Take() {
        if (!isObject || !kindIsString) return std::nullopt;
        return std::move(message);
    }

    void BeginObject() override { Begin(true); }
    void BeginArray() override { Begin(false); }
    void EndObject() override { End(true); }
    void EndArray() override { End(false); }
    void Key(std::string_view name) override {
        if (state) return state->Key(name);
        if (depth == 1 && skipping == 0) field = Field(name);
    }
    void Value(const json::Scalar& v) override {
        if (state) return state->Value(v);
        if (depth == 0) return; // a line that is a bare value is no message
        if (skipping == 0) Set(v);
    }

private:
    enum Fields { Version, Id, Seq, Kind, Code, Error, X, Z, Jump, State, Unknown };

    static Fields Field(std::string_view name) {
        static constexpr std::string_view names[] = {"version", "id", "seq", "kind", "code",
                                                     "error",   "x",  "z",   "jump", "state"};
        for (int i = 0; i < Unknown; ++i)
            if (names[i] == name) return static_cast<Fields>(i);
        return Unknown;
    }

    void Begin(bool object) {
        if (state) {
            if (object)
                state->BeginObject();
            else
                state->BeginArray();
            return;
        }
        if (depth == 0) {
            isObject = object;
            depth = 1;
            if (!object) skipping = 1;
            return;
        }
        if (skipping > 0) {
            ++skipping;
            return;
        }
        if (object && field == State) {
            state.emplace();
            state->BeginObject();
            return;
        }
        Set(json::Scalar::Container());
        skipping = 1;
    }

    void End(bool object) {
        if (state) {
            if (object)
                state->EndObject();
            else
                state->EndArray();
            if (state->Done()) {
                message.state = state->Take();
                state.reset();
            }
            return;
        }
        if (skipping > 0) --skipping;
    }

    void Set(const json::Scalar& v) {
        static const WireMessage fresh;
        switch (field) {
        case Version:
            message.version = json::ToInt(v, fresh.version);
            break;
        case Id:
            message.id = json::ToInt(v, fresh.id);
            break;
        case Seq:
            message.seq = json::ToInt(v, fresh.seq);
            break;
        case Kind:
            kindIsString = v.type == json::Scalar::Type::String;
            message.kind = json::ToString(v, {});
            break;
        case Code:
            message.code = json::ToString(v, fresh.code);
            break;
        case Error:
            message.error = json::ToString(v, fresh.error);
            break;
        case X:
            message.x = json::ToFloat(v, fresh.x);
            break;
        case Z:
            message.z = json::ToFloat(v, fresh.z);
            break;
        case Jump:
            message.jump = json::ToBool(v, fresh.jump);
            break;
        case State:
            message.state.reset();
            break; // not an object: no state
        case Unknown:
            break;
        }
    }

    WireMessage message;
    std::optional<json::StateReader> state; // while inside the `state` object
    Fields field = Unknown;
    int depth = 0;    // 1 inside the line's object
    int skipping = 0; // depth inside a container no field takes
    bool isObject = false;
    bool kindIsString = false;
};

} // namespace

std::optional<WireMessage> ParseWireMessage(std::string_view line) {
    // A zero byte anywhere is refused by the reader itself (it is neither
    // white space nor allowed raw in a string), so no line can hide text behind one.
    LineReader reader;
    if (!json::ParseEvents(line, reader)) return std::nullopt;
    return reader.Take();
}

} // namespace zindle
