/*
 * Turns JSON text into a document tree, streams values back out as compact JSON, and converts
 * loosely typed scalars to numbers and flags with a fallback. On the writing side two pieces of
 * state link the calls: whether the next item needs a comma, and a key held back until its value
 * comes. Numbers, booleans and opening brackets build comma, key and value in a stack buffer and
 * append it once, while strings flush the comma and key first and then append their text
 * piecewise.
 */
#include "platform/json/Json.h"

#include "platform/text/Numbers.h"
#include "platform/text/Utf8.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace zindle::json {

std::optional<Value> Parse(std::string_view text) {
    Value value = Value::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

// Uses the library's default type, whose floats are doubles, and builds no tree. A text holding
// 1e39 is therefore accepted here, while Parse refuses it because no 32-bit float holds that
// number.
bool WellFormed(std::string_view text) {
    return nlohmann::json::accept(text.begin(), text.end());
}

// Each value goes out in one append, with its separator and a plain key
// before it: this runs for every field of every snapshot, and each small
// append to a std::string is a call of its own.
char* Writer::Start(char* piece) {
    char* p = piece;
    if (needComma) *p++ = ',';
    if (!key.empty()) {
        *p++ = '"';
        p = std::copy(key.begin(), key.end(), p);
        *p++ = '"';
        *p++ = ':';
        key = {};
    }
    // Set for whatever follows this item; callers that begin a container or finish a key clear it
    // again.
    needComma = true;
    return p;
}

void Writer::Finish(const char* piece, const char* end) {
    out.append(piece, static_cast<std::size_t>(end - piece));
}

void Writer::Separate() {
    // Key holds back a name only if its size plus 4 (comma, two quotes, colon) is within MaxKey,
    // so a 60-byte name fills 64 bytes at most. Relaxing that check would overrun the buffers here
    // and in the value writers.
    char piece[MaxKey + 1];
    Finish(piece, Start(piece));
}

void Writer::Open(char bracket) {
    char piece[MaxKey + 1];
    char* p = Start(piece);
    *p++ = bracket;
    Finish(piece, p);
    needComma = false;
}

void Writer::Close(char bracket) {
    if (!key.empty()) Separate(); // a key without a value: keep it, broken as it is
    out.push_back(bracket);
    // The closed container counts as an item of its parent. Nothing resets this after the root
    // value, so a second root from the same Writer would start with a comma.
    needComma = true;
}

void Writer::BeginObject() {
    Open('{');
}

void Writer::EndObject() {
    Close('}');
}

void Writer::BeginArray() {
    Open('[');
}

void Writer::EndArray() {
    Close(']');
}

namespace {

// Printable ASCII that goes out as it is.
bool Plain(unsigned char c) {
    return c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
}

} // namespace

void Writer::Key(std::string_view name) {
    if (!key.empty()) Separate();
    // An empty name can't be held back, since an empty key means that none is pending; it is
    // written at once, as are long names and those needing escapes.
    if (!name.empty() && name.size() + 4 <= MaxKey &&
        std::all_of(name.begin(), name.end(), [](char c) { return Plain(static_cast<unsigned char>(c)); })) {
        key = name; // held back, to go out with its value
        return;
    }
    Separate();
    Quoted(name);
    out.push_back(':');
    // Separate has just asked for a comma, which would otherwise land between the colon and the
    // value.
    needComma = false;
}

void Writer::Int(std::int64_t value) {
    // The longest 64-bit integer, -9223372036854775808, takes 20 characters, so it fits after the
    // key.
    char piece[MaxKey + 24];
    char* p = Start(piece);
    p = std::to_chars(p, piece + sizeof piece, value).ptr;
    Finish(piece, p);
}

void Writer::Float(float value) {
    char piece[MaxKey + 40];
    char* p = Start(piece);
    if (!std::isfinite(value)) {
        p = std::copy_n("null", 4, p);
    } else if (value == 0 && std::signbit(value)) {
        // "-0" would read back as the integer 0 and lose its sign.
        p = std::copy_n("-0.0", 4, p);
    } else {
        p = text::FloatChars(p, piece + sizeof piece, value);
    }
    Finish(piece, p);
}

void Writer::Bool(bool value) {
    char piece[MaxKey + 5];
    char* p = Start(piece);
    p = value ? std::copy_n("true", 4, p) : std::copy_n("false", 5, p);
    Finish(piece, p);
}

void Writer::String(std::string_view value) {
    Separate();
    Quoted(value);
}

void Writer::Quoted(std::string_view value) {
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    for (std::size_t i = 0; i < value.size();) {
        // Keys and most texts are plain ASCII throughout: one append per run.
        std::size_t run = i;
        while (run < value.size() && Plain(static_cast<unsigned char>(value[run])))
            ++run;
        if (run > i) {
            out.append(value.data() + i, run - i);
            i = run;
            if (i == value.size()) break;
        }
        unsigned char c = static_cast<unsigned char>(value[i]);
        if (c >= 0x80) {
            // Bad bytes go out as U+FFFD by the game's one rule for them.
            const Utf8Char decoded = DecodeUtf8At(value, i);
            if (decoded.valid)
                out.append(value.substr(i, decoded.size));
            else
                out += "\xEF\xBF\xBD";
            // The loop moves on by the decoded size even for bad bytes, so that size must never be
            // zero.
            i += decoded.size;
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
            out += "\\u00";
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
        ++i;
    }
    out.push_back('"');
}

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
        // The comparison is in double, which holds both limits exactly: 3.0 gives 3, while 2.5 and
        // 2147483648.0 give the fallback.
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
        // Whole numbers above 2^24 may round: 16777217 becomes 16777216.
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

} // namespace zindle::json
