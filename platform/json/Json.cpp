#include "platform/json/Json.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace zindle::json {

std::optional<Value> Parse(std::string_view text) {
    Value value = Value::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

void Writer::Separate() {
    if (needComma) out.push_back(',');
    needComma = true;
}

void Writer::BeginObject() {
    Separate();
    out.push_back('{');
    needComma = false;
}

void Writer::EndObject() {
    out.push_back('}');
    needComma = true;
}

void Writer::BeginArray() {
    Separate();
    out.push_back('[');
    needComma = false;
}

void Writer::EndArray() {
    out.push_back(']');
    needComma = true;
}

void Writer::Key(std::string_view name) {
    String(name);
    out.push_back(':');
    needComma = false;
}

void Writer::Int(std::int64_t value) {
    Separate();
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void Writer::Float(float value) {
    Separate();
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // "-0" would read back as the integer 0 and lose its sign.
    if (value == 0 && std::signbit(value)) {
        out += "-0.0";
        return;
    }
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void Writer::Bool(bool value) {
    Separate();
    out += value ? "true" : "false";
}

namespace {

// Length of the well-formed UTF-8 sequence at text[i], or 0 when it is not one.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(i);
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;  // no overlong forms
        if (lead == 0xED) high = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F; // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k)
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
    return length;
}

} // namespace

void Writer::String(std::string_view value) {
    Separate();
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    for (std::size_t i = 0; i < value.size();) {
        unsigned char c = static_cast<unsigned char>(value[i]);
        if (c >= 0x80) {
            std::size_t length = Utf8SequenceLength(value, i);
            if (length == 0) {
                out += "\xEF\xBF\xBD";
                ++i;
            } else {
                out.append(value.substr(i, length));
                i += length;
            }
            continue;
        }
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out.push_back(hex[c >> 4]);
                out.push_back(hex[c & 15]);
            } else {
                out.push_back(static_cast<char>(c));
            }
        }
        ++i;
    }
    out.push_back('"');
}

namespace {

const Value* Field(const Value& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

} // namespace

std::int32_t GetInt(const Value& object, std::string_view key, std::int32_t fallback) {
    const Value* v = Field(object, key);
    if (!v) return fallback;
    constexpr auto low = std::numeric_limits<std::int32_t>::min();
    constexpr auto high = std::numeric_limits<std::int32_t>::max();
    if (v->is_number_unsigned()) {
        auto n = v->get<std::uint64_t>();
        return n <= static_cast<std::uint64_t>(high) ? static_cast<std::int32_t>(n) : fallback;
    }
    if (v->is_number_integer()) {
        auto n = v->get<std::int64_t>();
        return n >= low && n <= high ? static_cast<std::int32_t>(n) : fallback;
    }
    if (v->is_number_float()) {
        double f = v->get<float>();
        if (std::isfinite(f) && f == std::floor(f) && f >= low && f <= high)
            return static_cast<std::int32_t>(f);
    }
    return fallback;
}

float GetFloat(const Value& object, std::string_view key, float fallback) {
    const Value* v = Field(object, key);
    if (!v) return fallback;
    if (v->is_number_float()) return v->get<float>();
    if (v->is_number_unsigned()) return static_cast<float>(v->get<std::uint64_t>());
    if (v->is_number_integer()) return static_cast<float>(v->get<std::int64_t>());
    return fallback;
}

bool GetBool(const Value& object, std::string_view key, bool fallback) {
    const Value* v = Field(object, key);
    return v && v->is_boolean() ? v->get<bool>() : fallback;
}

std::string GetString(const Value& object, std::string_view key, std::string fallback) {
    const Value* v = Field(object, key);
    return v && v->is_string() ? v->get<std::string>() : std::move(fallback);
}

namespace {

void WritePlayer(Writer& w, const PlayerState& p) {
    w.BeginObject();
    w.Key("id"), w.Int(p.id);
    w.Key("score"), w.Int(p.score);
    w.Key("checkpoint"), w.Int(p.checkpoint);
    w.Key("color"), w.Int(p.color);
    w.Key("bot"), w.Bool(p.bot);
    w.Key("finished"), w.Bool(p.finished);
    w.Key("x"), w.Float(p.x);
    w.Key("y"), w.Float(p.y);
    w.Key("z"), w.Float(p.z);
    w.Key("vy"), w.Float(p.vy);
    w.Key("stun"), w.Float(p.stun);
    w.Key("lastInput"), w.Float(p.lastInput);
    w.Key("ax"), w.Float(p.ax);
    w.Key("az"), w.Float(p.az);
    w.Key("jump"), w.Bool(p.jump);
    w.EndObject();
}

PlayerState ReadPlayer(const Value& v) {
    PlayerState p;
    if (!v.is_object()) return p;
    p.id = GetInt(v, "id", p.id);
    p.score = GetInt(v, "score", p.score);
    p.checkpoint = GetInt(v, "checkpoint", p.checkpoint);
    p.color = GetInt(v, "color", p.color);
    p.bot = GetBool(v, "bot", p.bot);
    p.finished = GetBool(v, "finished", p.finished);
    p.x = GetFloat(v, "x", p.x);
    p.y = GetFloat(v, "y", p.y);
    p.z = GetFloat(v, "z", p.z);
    p.vy = GetFloat(v, "vy", p.vy);
    p.stun = GetFloat(v, "stun", p.stun);
    p.lastInput = GetFloat(v, "lastInput", p.lastInput);
    p.ax = GetFloat(v, "ax", p.ax);
    p.az = GetFloat(v, "az", p.az);
    p.jump = GetBool(v, "jump", p.jump);
    return p;
}

} // namespace

void WriteState(Writer& w, const PartyState& s) {
    w.BeginObject();
    w.Key("game"), w.Int(s.game);
    w.Key("round"), w.Int(s.round);
    w.Key("seed"), w.Int(s.seed);
    w.Key("targetColor"), w.Int(s.targetColor);
    w.Key("teamScore"), w.Int(s.teamScore);
    w.Key("elapsed"), w.Float(s.elapsed);
    w.Key("duration"), w.Float(s.duration);
    w.Key("phaseTime"), w.Float(s.phaseTime);
    w.Key("results"), w.Bool(s.results);
    w.Key("players");
    w.BeginArray();
    for (const PlayerState& p : s.players)
        WritePlayer(w, p);
    w.EndArray();
    w.Key("treasure");
    w.BeginArray();
    for (bool found : s.treasure)
        w.Bool(found);
    w.EndArray();
    w.EndObject();
}

std::string StateToJson(const PartyState& state) {
    std::string out;
    out.reserve(2048);
    Writer writer(out);
    WriteState(writer, state);
    return out;
}

std::optional<PartyState> ReadState(const Value& v) {
    if (!v.is_object()) return std::nullopt;
    PartyState s;
    s.game = GetInt(v, "game", s.game);
    s.round = GetInt(v, "round", s.round);
    s.seed = GetInt(v, "seed", s.seed);
    s.targetColor = GetInt(v, "targetColor", s.targetColor);
    s.teamScore = GetInt(v, "teamScore", s.teamScore);
    s.elapsed = GetFloat(v, "elapsed", s.elapsed);
    s.duration = GetFloat(v, "duration", s.duration);
    s.phaseTime = GetFloat(v, "phaseTime", s.phaseTime);
    s.results = GetBool(v, "results", s.results);
    s.players.clear();
    if (const Value* players = Field(v, "players"); players && players->is_array()) {
        s.players.reserve(std::min<std::size_t>(players->size(), 64));
        for (const Value& p : *players)
            s.players.push_back(ReadPlayer(p));
    }
    s.treasure.clear();
    if (const Value* treasure = Field(v, "treasure"); treasure && treasure->is_array()) {
        for (const Value& t : *treasure)
            s.treasure.push_back(t.is_boolean() && t.get<bool>());
    }
    return s;
}

} // namespace zindle::json
