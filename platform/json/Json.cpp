#include "platform/json/Json.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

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

Scalar ScalarOf(const Value& v) {
    Scalar s;
    switch (v.type()) {
    case nlohmann::json::value_t::boolean:
        s.type = Scalar::Type::Bool;
        s.boolean = v.get<bool>();
        break;
    case nlohmann::json::value_t::number_unsigned:
        s.type = Scalar::Type::Unsigned;
        s.whole = v.get<std::uint64_t>();
        break;
    case nlohmann::json::value_t::number_integer:
        s.type = Scalar::Type::Integer;
        s.integer = v.get<std::int64_t>();
        break;
    case nlohmann::json::value_t::number_float:
        s.type = Scalar::Type::Float;
        s.number = v.get<float>();
        break;
    case nlohmann::json::value_t::string:
        s.type = Scalar::Type::String;
        s.text = v.get_ref<const std::string&>();
        break;
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded:
        break;
    default:
        s.type = Scalar::Type::Container;
    }
    return s;
}

} // namespace

std::int32_t ToInt(const Scalar& v, std::int32_t fallback) {
    constexpr auto low = std::numeric_limits<std::int32_t>::min();
    constexpr auto high = std::numeric_limits<std::int32_t>::max();
    switch (v.type) {
    case Scalar::Type::Unsigned:
        return v.whole <= static_cast<std::uint64_t>(high) ? static_cast<std::int32_t>(v.whole) : fallback;
    case Scalar::Type::Integer:
        return v.integer >= low && v.integer <= high ? static_cast<std::int32_t>(v.integer) : fallback;
    case Scalar::Type::Float: {
        double f = v.number;
        if (std::isfinite(f) && f == std::floor(f) && f >= low && f <= high)
            return static_cast<std::int32_t>(f);
        return fallback;
    }
    default:
        return fallback;
    }
}

float ToFloat(const Scalar& v, float fallback) {
    switch (v.type) {
    case Scalar::Type::Float:
        return v.number;
    case Scalar::Type::Unsigned:
        return static_cast<float>(v.whole);
    case Scalar::Type::Integer:
        return static_cast<float>(v.integer);
    default:
        return fallback;
    }
}

bool ToBool(const Scalar& v, bool fallback) {
    return v.type == Scalar::Type::Bool ? v.boolean : fallback;
}

std::string ToString(const Scalar& v, std::string fallback) {
    return v.type == Scalar::Type::String ? std::string(v.text) : std::move(fallback);
}

std::int32_t GetInt(const Value& object, std::string_view key, std::int32_t fallback) {
    const Value* v = Field(object, key);
    return v ? ToInt(ScalarOf(*v), fallback) : fallback;
}

float GetFloat(const Value& object, std::string_view key, float fallback) {
    const Value* v = Field(object, key);
    return v ? ToFloat(ScalarOf(*v), fallback) : fallback;
}

bool GetBool(const Value& object, std::string_view key, bool fallback) {
    const Value* v = Field(object, key);
    return v ? ToBool(ScalarOf(*v), fallback) : fallback;
}

std::string GetString(const Value& object, std::string_view key, std::string fallback) {
    const Value* v = Field(object, key);
    return v ? ToString(ScalarOf(*v), std::move(fallback)) : fallback;
}

namespace {

// A strict JSON reader (RFC 8259, as Parse accepts it: no comments, nothing
// after the value but white space, well-formed UTF-8 only) that hands out
// events instead of building a document. It never recurses.
class EventParser {
public:
    EventParser(std::string_view text, Handler& handler) : text(text), handler(handler) {}

    bool Run() {
        // What the value just read completes: nothing (the top), an array or an object.
        std::vector<char> open;
        open.reserve(8);
        for (;;) {
            SkipSpace();
            // A value.
            if (At('{')) {
                ++pos;
                handler.BeginObject();
                SkipSpace();
                if (At('}')) {
                    ++pos;
                    handler.EndObject();
                } else {
                    if (!ReadKey()) return false;
                    open.push_back('{');
                    continue;
                }
            } else if (At('[')) {
                ++pos;
                handler.BeginArray();
                SkipSpace();
                if (At(']')) {
                    ++pos;
                    handler.EndArray();
                } else {
                    open.push_back('[');
                    continue;
                }
            } else if (!ReadScalar()) {
                return false;
            }
            // After a value: a comma, a close, or the end.
            for (;;) {
                SkipSpace();
                if (open.empty()) return pos == text.size();
                char container = open.back();
                if (At(',')) {
                    ++pos;
                    if (container == '{') {
                        SkipSpace();
                        if (!ReadKey()) return false;
                    }
                    break;
                }
                if (At(container == '{' ? '}' : ']')) {
                    ++pos;
                    open.pop_back();
                    if (container == '{')
                        handler.EndObject();
                    else
                        handler.EndArray();
                    continue;
                }
                return false;
            }
        }
    }

private:
    bool At(char c) const { return pos < text.size() && text[pos] == c; }

    void SkipSpace() {
        while (pos < text.size() &&
               (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n' || text[pos] == '\r'))
            ++pos;
    }

    // A key and its colon, the white space before the value left for the caller.
    bool ReadKey() {
        std::string_view name;
        if (!ReadString(name)) return false;
        handler.Key(name);
        SkipSpace();
        if (!At(':')) return false;
        ++pos;
        return true;
    }

    bool Literal(std::string_view word) {
        if (text.substr(pos, word.size()) != word) return false;
        pos += word.size();
        return true;
    }

    bool ReadScalar() {
        Scalar s;
        if (pos >= text.size()) return false;
        char c = text[pos];
        if (c == '"') {
            s.type = Scalar::Type::String;
            if (!ReadString(s.text)) return false;
        } else if (c == 't' || c == 'f') {
            s.type = Scalar::Type::Bool;
            s.boolean = c == 't';
            if (!Literal(s.boolean ? "true" : "false")) return false;
        } else if (c == 'n') {
            if (!Literal("null")) return false;
        } else if (!ReadNumber(s)) {
            return false;
        }
        handler.Value(s);
        return true;
    }

    bool Digits() {
        std::size_t from = pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9')
            ++pos;
        return pos > from;
    }

    bool ReadNumber(Scalar& s) {
        std::size_t from = pos;
        bool negative = At('-');
        if (negative) ++pos;
        if (At('0')) {
            ++pos;
        } else if (!Digits()) {
            return false;
        }
        bool whole = true;
        if (At('.')) {
            ++pos;
            if (!Digits()) return false;
            whole = false;
        }
        if (At('e') || At('E')) {
            ++pos;
            if (At('+') || At('-')) ++pos;
            if (!Digits()) return false;
            whole = false;
        }
        const char* first = text.data() + from;
        const char* last = text.data() + pos;
        if (whole) {
            // Integers as the DOM keeps them: negative ones signed, the rest
            // unsigned; one too large for 64 bits becomes a float.
            if (negative) {
                auto [end, error] = std::from_chars(first, last, s.integer);
                if (error == std::errc() && end == last) {
                    s.type = Scalar::Type::Integer;
                    return true;
                }
            } else {
                auto [end, error] = std::from_chars(first, last, s.whole);
                if (error == std::errc() && end == last) {
                    s.type = Scalar::Type::Unsigned;
                    return true;
                }
            }
        }
        s.type = Scalar::Type::Float;
        auto [end, error] = std::from_chars(first, last, s.number);
        if (error == std::errc() && end == last) return true;
        // Out of float range: a number too small reads as strtof rounds it (a
        // denormal or zero); one too large is refused, as Parse refuses it.
        std::string copy(first, last);
        s.number = std::strtof(copy.c_str(), nullptr);
        return std::isfinite(s.number);
    }

    static int HexDigit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    bool Hex4(std::uint32_t& unit) {
        if (pos + 4 > text.size()) return false;
        unit = 0;
        for (int i = 0; i < 4; ++i) {
            int d = HexDigit(text[pos + static_cast<std::size_t>(i)]);
            if (d < 0) return false;
            unit = unit * 16 + static_cast<std::uint32_t>(d);
        }
        pos += 4;
        return true;
    }

    void AppendUtf8(std::uint32_t code) {
        if (code < 0x80) {
            scratch.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            scratch.push_back(static_cast<char>(0xC0 | (code >> 6)));
            scratch.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            scratch.push_back(static_cast<char>(0xE0 | (code >> 12)));
            scratch.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            scratch.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            scratch.push_back(static_cast<char>(0xF0 | (code >> 18)));
            scratch.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            scratch.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            scratch.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }

    // A string from its opening quote; `out` points into the text when there
    // was nothing to unescape, into the scratch buffer otherwise.
    bool ReadString(std::string_view& out) {
        if (!At('"')) return false;
        ++pos;
        std::size_t from = pos;
        bool escaped = false;
        for (;;) {
            if (pos >= text.size()) return false;
            auto c = static_cast<unsigned char>(text[pos]);
            if (c == '"') break;
            if (c < 0x20) return false;
            if (c >= 0x80) {
                std::size_t length = Utf8SequenceLength(text, pos);
                if (length == 0) return false;
                if (escaped) scratch.append(text.substr(pos, length));
                pos += length;
                continue;
            }
            if (c != '\\') {
                if (escaped) scratch.push_back(static_cast<char>(c));
                ++pos;
                continue;
            }
            if (!escaped) {
                scratch.assign(text.substr(from, pos - from));
                escaped = true;
            }
            ++pos;
            if (pos >= text.size()) return false;
            char e = text[pos++];
            switch (e) {
            case '"':
                scratch.push_back('"');
                break;
            case '\\':
                scratch.push_back('\\');
                break;
            case '/':
                scratch.push_back('/');
                break;
            case 'b':
                scratch.push_back('\b');
                break;
            case 'f':
                scratch.push_back('\f');
                break;
            case 'n':
                scratch.push_back('\n');
                break;
            case 'r':
                scratch.push_back('\r');
                break;
            case 't':
                scratch.push_back('\t');
                break;
            case 'u': {
                std::uint32_t unit = 0;
                if (!Hex4(unit)) return false;
                if (unit >= 0xDC00 && unit <= 0xDFFF) return false; // a low half alone
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    // A high half must be followed by its low half.
                    std::uint32_t low = 0;
                    if (!Literal("\\u") || !Hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                }
                AppendUtf8(unit);
                break;
            }
            default:
                return false;
            }
        }
        out = escaped ? std::string_view(scratch) : text.substr(from, pos - from);
        ++pos; // the closing quote
        return true;
    }

    std::string_view text;
    Handler& handler;
    std::size_t pos = 0;
    std::string scratch;
};

} // namespace

bool WellFormed(std::string_view text) {
    return nlohmann::json::accept(text.begin(), text.end());
}

bool ParseEvents(std::string_view text, Handler& handler) {
    return EventParser(text, handler).Run();
}

void Emit(const Value& value, Handler& handler) {
    // Without recursion: a parsed text may nest as deep as it is long.
    struct Open {
        const Value* container;
        Value::const_iterator next;
    };
    std::vector<Open> open;
    const Value* v = &value;
    for (;;) {
        if (v) {
            if (v->is_object() || v->is_array()) {
                if (v->is_object())
                    handler.BeginObject();
                else
                    handler.BeginArray();
                open.push_back({v, v->cbegin()});
            } else {
                handler.Value(ScalarOf(*v));
            }
            v = nullptr;
        }
        if (open.empty()) return;
        Open& top = open.back();
        if (top.next == top.container->cend()) {
            if (top.container->is_object())
                handler.EndObject();
            else
                handler.EndArray();
            open.pop_back();
            continue;
        }
        if (top.container->is_object()) handler.Key(top.next.key());
        v = &*top.next;
        ++top.next;
    }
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

// The fields of a state and of a player, by their index in these lists.
constexpr std::string_view StateFields[] = {"game",      "round",   "seed",     "targetColor",
                                            "teamScore", "elapsed", "duration", "phaseTime",
                                            "results",   "players", "treasure"};
constexpr int PlayersField = 9;
constexpr int TreasureField = 10;
constexpr std::string_view PlayerFields[] = {"id",       "score",     "checkpoint", "color", "bot",
                                             "finished", "x",         "y",          "z",     "vy",
                                             "stun",     "lastInput", "ax",         "az",    "jump"};

template <std::size_t N>
int FieldIndex(const std::string_view (&fields)[N], std::string_view name) {
    for (std::size_t i = 0; i < N; ++i)
        if (fields[i] == name) return static_cast<int>(i);
    return -1;
}

// A field met again takes the last value, as in a parsed object; a value of
// the wrong type gives the field's default.
void SetStateField(PartyState& s, int field, const Scalar& v) {
    static const PartyState fresh;
    switch (field) {
    case 0:
        s.game = ToInt(v, fresh.game);
        break;
    case 1:
        s.round = ToInt(v, fresh.round);
        break;
    case 2:
        s.seed = ToInt(v, fresh.seed);
        break;
    case 3:
        s.targetColor = ToInt(v, fresh.targetColor);
        break;
    case 4:
        s.teamScore = ToInt(v, fresh.teamScore);
        break;
    case 5:
        s.elapsed = ToFloat(v, fresh.elapsed);
        break;
    case 6:
        s.duration = ToFloat(v, fresh.duration);
        break;
    case 7:
        s.phaseTime = ToFloat(v, fresh.phaseTime);
        break;
    case 8:
        s.results = ToBool(v, fresh.results);
        break;
    case PlayersField:
        s.players.clear();
        break; // not an array: none
    case TreasureField:
        s.treasure.clear();
        break; // not an array: none
    default:
        break; // a key no state has
    }
}

void SetPlayerField(PlayerState& p, int field, const Scalar& v) {
    static const PlayerState fresh;
    switch (field) {
    case 0:
        p.id = ToInt(v, fresh.id);
        break;
    case 1:
        p.score = ToInt(v, fresh.score);
        break;
    case 2:
        p.checkpoint = ToInt(v, fresh.checkpoint);
        break;
    case 3:
        p.color = ToInt(v, fresh.color);
        break;
    case 4:
        p.bot = ToBool(v, fresh.bot);
        break;
    case 5:
        p.finished = ToBool(v, fresh.finished);
        break;
    case 6:
        p.x = ToFloat(v, fresh.x);
        break;
    case 7:
        p.y = ToFloat(v, fresh.y);
        break;
    case 8:
        p.z = ToFloat(v, fresh.z);
        break;
    case 9:
        p.vy = ToFloat(v, fresh.vy);
        break;
    case 10:
        p.stun = ToFloat(v, fresh.stun);
        break;
    case 11:
        p.lastInput = ToFloat(v, fresh.lastInput);
        break;
    case 12:
        p.ax = ToFloat(v, fresh.ax);
        break;
    case 13:
        p.az = ToFloat(v, fresh.az);
        break;
    case 14:
        p.jump = ToBool(v, fresh.jump);
        break;
    default:
        break;
    }
}

} // namespace

StateReader::StateReader() {
    state.players.clear();
    state.treasure.clear();
}

void StateReader::Begin(bool object) {
    if (!started) {
        started = true;
        depth = 1;
        frames[0] = Frame::State;
        return;
    }
    if (skipping > 0 || depth == 0) {
        ++skipping;
        return;
    }
    switch (frames[depth - 1]) {
    case Frame::State:
        if (!object && (field == PlayersField || field == TreasureField)) {
            bool players = field == PlayersField;
            if (players)
                state.players.clear();
            else
                state.treasure.clear();
            frames[depth++] = players ? Frame::Players : Frame::Treasure;
            field = -1;
            return;
        }
        SetStateField(state, field, Scalar::Container());
        break;
    case Frame::Players:
        // An element that is not an object reads as a default seat.
        state.players.emplace_back();
        if (object) {
            frames[depth++] = Frame::Player;
            field = -1;
            return;
        }
        break;
    case Frame::Player:
        SetPlayerField(state.players.back(), field, Scalar::Container());
        break;
    case Frame::Treasure:
        state.treasure.push_back(false);
        break;
    }
    skipping = 1;
}

void StateReader::End() {
    if (skipping > 0) {
        --skipping;
        return;
    }
    if (depth > 0) --depth;
    field = -1;
}

void StateReader::BeginObject() {
    Begin(true);
}
void StateReader::EndObject() {
    End();
}
void StateReader::BeginArray() {
    Begin(false);
}
void StateReader::EndArray() {
    End();
}

void StateReader::Key(std::string_view name) {
    if (skipping > 0 || depth == 0) return;
    Frame frame = frames[depth - 1];
    if (frame == Frame::State) field = FieldIndex(StateFields, name);
    if (frame == Frame::Player) field = FieldIndex(PlayerFields, name);
}

void StateReader::Value(const Scalar& v) {
    if (skipping > 0 || depth == 0) return;
    switch (frames[depth - 1]) {
    case Frame::State:
        SetStateField(state, field, v);
        break;
    case Frame::Players:
        state.players.emplace_back();
        break;
    case Frame::Player:
        SetPlayerField(state.players.back(), field, v);
        break;
    case Frame::Treasure:
        state.treasure.push_back(v.type == Scalar::Type::Bool && v.boolean);
        break;
    }
}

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
    StateReader reader;
    Emit(v, reader);
    return reader.Take();
}

} // namespace zindle::json
