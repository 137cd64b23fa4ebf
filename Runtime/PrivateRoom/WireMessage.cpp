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

std::optional<WireMessage> ParseWireMessage(std::string_view line) {
    // The JSON reader takes a zero byte for the end of its input, which would
    // let anything after one through; no well-formed line holds one.
    if (line.find('\0') != std::string_view::npos) return std::nullopt;
    std::optional<json::Value> value = json::Parse(line);
    if (!value || !value->is_object()) return std::nullopt;
    auto kind = value->find("kind");
    if (kind == value->end() || !kind->is_string()) return std::nullopt;

    WireMessage m;
    m.kind = kind->get<std::string>();
    m.version = json::GetInt(*value, "version", m.version);
    m.id = json::GetInt(*value, "id", m.id);
    m.seq = json::GetInt(*value, "seq", m.seq);
    m.code = json::GetString(*value, "code");
    m.error = json::GetString(*value, "error");
    m.x = json::GetFloat(*value, "x", m.x);
    m.z = json::GetFloat(*value, "z", m.z);
    m.jump = json::GetBool(*value, "jump", m.jump);
    if (auto state = value->find("state"); state != value->end() && state->is_object())
        m.state = json::ReadState(*state);
    return m;
}

} // namespace zindle
