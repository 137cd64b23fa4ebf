#include "Runtime/PrivateRoom/StateCodec.h"

#include "platform/json/Json.h"
#include "platform/json/Lines.h"

#include <algorithm>
#include <utility>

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

// As deep as a line may nest: the framing refuses lines of more than 16384
// UTF-16 units, so no more than half of them open an array or an object.
constexpr std::size_t LineDepth = 8192;

template <class Record>
const Record& Fresh() {
    static const Record fresh{};
    return fresh;
}

class FieldWriter {
public:
    // `state` is what a message carries under its key `state` (none: NoState).
    explicit FieldWriter(json::Writer& writer, const PartyState* state = nullptr) : w(writer), state(state) {}

    template <class Record>
    void Object(const Record& record) {
        w.BeginObject();
        VisitFields(*this, record);
        w.EndObject();
    }

    template <class T>
    void operator()(std::string_view key, FieldCheck, const T& field) {
        w.Key(key);
        Value(field);
    }

private:
    void Value(std::int32_t v) { w.Int(v); }
    void Value(float v) { w.Float(v); }
    void Value(bool v) { w.Bool(v); }
    void Value(const std::string& v) { w.String(v); }
    void Value(const std::vector<PlayerState>& players) {
        w.BeginArray();
        for (const PlayerState& p : players)
            Object(p);
        w.EndArray();
    }
    void Value(const std::vector<std::int32_t>& values) {
        w.BeginArray();
        for (std::int32_t v : values)
            w.Int(v);
        w.EndArray();
    }
    void Value(const std::vector<bool>& flags) {
        w.BeginArray();
        for (bool flag : flags)
            w.Bool(flag);
        w.EndArray();
    }
    void Value(const std::optional<PartyState>&) { Object(state ? *state : NoState()); }

    json::Writer& w;
    const PartyState* state;
};

// Reads the fields of parsed objects into records, straight from the
// parser's document: no copy of the text or of the document in between. A
// field of the wrong type takes the value of a new record; a key met twice
// takes its last value.
class FieldReader {
public:
    FieldReader(const json::LineParser& parser, PartyState& spare) : parser(parser), spare(spare) {}

    // A record as the reader starts it: as new, but with empty players and
    // treasure (an object without them has none) and its storage kept.
    template <class Record>
    void Reset(Record& record) {
        VisitFields(
            [&](std::string_view, FieldCheck, auto& field, const auto& fresh) { Clear(field, fresh); },
            record, Fresh<Record>());
    }

    template <class Record>
    void Object(simdjson::dom::object object, Record& record) {
        const std::vector<std::string_view>& keys = Keys<Record>();
        std::size_t next = 0; // in the writer's order the next key is the next field's
        for (simdjson::dom::key_value_pair field : object) {
            std::size_t index = next < keys.size() && keys[next] == field.key
                                    ? next
                                    : std::find(keys.begin(), keys.end(), field.key) - keys.begin();
            if (index == keys.size()) continue; // a key no such record has
            int at = 0;
            VisitFields(
                [&](std::string_view, FieldCheck, auto& target, const auto& fresh) {
                    if (at++ == static_cast<int>(index)) Set(target, fresh, field.value);
                },
                record, Fresh<Record>());
            next = index + 1;
        }
    }

private:
    template <class Record>
    static const std::vector<std::string_view>& Keys() {
        static const std::vector<std::string_view> keys = [] {
            std::vector<std::string_view> all;
            Record record{};
            VisitFields([&](std::string_view key, FieldCheck, auto&) { all.push_back(key); }, record);
            return all;
        }();
        return keys;
    }

    template <class T>
    void Clear(T& field, const T& fresh) {
        field = fresh;
    }
    void Clear(std::string& field, const std::string& fresh) { field.assign(fresh); }
    void Clear(std::vector<PlayerState>& players, const std::vector<PlayerState>&) { players.clear(); }
    void Clear(std::vector<bool>& flags, const std::vector<bool>&) { flags.clear(); }
    void Clear(std::vector<std::int32_t>& values, const std::vector<std::int32_t>&) { values.clear(); }
    void Clear(std::optional<PartyState>& state, const std::optional<PartyState>&) { Stash(state); }

    // Keeps a state's storage for the next line that holds one.
    void Stash(std::optional<PartyState>& state) {
        if (!state) return;
        spare = std::move(*state);
        state.reset();
    }

    void Set(std::int32_t& field, std::int32_t fresh, json::Element v) {
        field = json::ToInt(parser.ScalarOf(v), fresh);
    }
    void Set(float& field, float fresh, json::Element v) { field = json::ToFloat(parser.ScalarOf(v), fresh); }
    void Set(bool& field, bool fresh, json::Element v) { field = json::ToBool(parser.ScalarOf(v), fresh); }
    void Set(std::string& field, const std::string& fresh, json::Element v) {
        if (v.is_string())
            field.assign(v.get_string().value_unsafe());
        else
            field.assign(fresh);
    }
    void Set(std::vector<PlayerState>& players, const std::vector<PlayerState>&, json::Element v) {
        players.clear();
        if (!v.is_array()) return;
        simdjson::dom::array items = v.get_array().value_unsafe();
        for (json::Element item : items) {
            // An element that is not an object reads as a default seat.
            PlayerState& p = players.emplace_back();
            if (item.is_object()) Object(item.get_object().value_unsafe(), p);
        }
    }
    void Set(std::vector<bool>& flags, const std::vector<bool>&, json::Element v) {
        flags.clear();
        if (!v.is_array()) return;
        simdjson::dom::array items = v.get_array().value_unsafe();
        for (json::Element item : items)
            flags.push_back(item.is_bool() && item.get_bool().value_unsafe());
    }
    // An entry that is not a number reads as 0.
    void Set(std::vector<std::int32_t>& values, const std::vector<std::int32_t>&, json::Element v) {
        values.clear();
        if (!v.is_array()) return;
        simdjson::dom::array items = v.get_array().value_unsafe();
        for (json::Element item : items)
            values.push_back(json::ToInt(parser.ScalarOf(item), 0));
    }
    void Set(std::optional<PartyState>& state, const std::optional<PartyState>&, json::Element v) {
        if (!v.is_object()) return Stash(state);
        if (!state) state.emplace(std::move(spare));
        Reset(*state);
        Object(v.get_object().value_unsafe(), *state);
    }

    const json::LineParser& parser;
    PartyState& spare;
};

} // namespace

void WriteState(json::Writer& writer, const PartyState& state) {
    FieldWriter(writer).Object(state);
}

std::string StateToJson(const PartyState& state) {
    std::string out;
    out.reserve(2048);
    json::Writer writer(out);
    WriteState(writer, state);
    return out;
}

std::optional<PartyState> ReadState(std::string_view text) {
    json::LineParser parser(LineDepth);
    std::optional<json::Element> root = parser.Parse(text);
    if (!root || !root->is_object()) return std::nullopt;
    PartyState state, spare;
    FieldReader reader(parser, spare);
    reader.Reset(state);
    reader.Object(root->get_object().value_unsafe(), state);
    return state;
}

void WriteWireLine(std::string& out, const WireMessage& m) {
    WriteWireLine(out, m, m.state ? &*m.state : nullptr);
}

void WriteWireLine(std::string& out, const WireMessage& m, const PartyState* state) {
    json::Writer writer(out);
    FieldWriter(writer, state).Object(m);
    out.push_back('\n');
}

struct WireReader::Parser {
    json::LineParser lines{LineDepth};
};

WireReader::WireReader() : parser(std::make_unique<Parser>()) {}
WireReader::~WireReader() = default;

WireMessage* WireReader::Read(std::string_view line) {
    std::optional<json::Element> root = parser->lines.Parse(line);
    if (!root || !root->is_object()) return nullptr;
    simdjson::dom::object object = root->get_object().value_unsafe();
    bool kindIsString = false;
    for (simdjson::dom::key_value_pair field : object)
        if (field.key == "kind") kindIsString = field.value.is_string();
    if (!kindIsString) return nullptr;
    FieldReader reader(parser->lines, spare);
    reader.Reset(message);
    reader.Object(object, message);
    return &message;
}

std::optional<WireMessage> ParseWireMessage(std::string_view line) {
    WireReader reader;
    WireMessage* message = reader.Read(line);
    if (!message) return std::nullopt;
    return std::move(*message);
}

} // namespace zindle
