#pragma once

// The JSON adapter, generic only: documents (files) are read through
// nlohmann/json; short texts read many times a second (the room's lines)
// through simdjson, in Lines.h; writing is a small streaming writer of our own.
// Both ends of every JSON conversation are this game, so the one hard rule is
// fidelity: a 32-bit float written here reads back as the same 32 bits, and is
// written in its shortest round-trip form (0.033333335, not
// 0.03333333507180214). That is why the document type keeps its numbers as
// float and why the writer formats floats with std::to_chars.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace zindle::json {

using Value = nlohmann::basic_json<nlohmann::ordered_map, std::vector, std::string, bool, std::int64_t,
                                   std::uint64_t, float>;

// One JSON text; nullopt for anything that is not well-formed JSON (including
// invalid UTF-8, trailing garbage and a number beyond float range). Never throws.
std::optional<Value> Parse(std::string_view text);

// Whether the text is well-formed JSON with numbers of any double size: tells
// a text Parse refused for a number beyond float range from one that is no JSON.
bool WellFormed(std::string_view text);

// Appends compact JSON to a string: no spaces, no line breaks. The caller
// keeps the structure balanced; Key is only valid inside an object, and a key
// reaches the string together with its value, so the text given to Key must
// live until that value is given (the record writers pass literals).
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
    static constexpr std::size_t MaxKey = 64;

    char* Start(char* piece);
    void Finish(const char* piece, const char* end);
    void Separate();
    void Open(char bracket);
    void Close(char bracket);
    void Quoted(std::string_view value);

    std::string& out;
    bool needComma = false;
    // A plain key not yet out: it goes out with its value, in the same piece.
    // The caller's text, which lives until that value is given.
    std::string_view key;
};

// One plain value as a record reader meets it; `text` is only valid as long
// as the text it was read from.
struct Scalar {
    enum class Type { Null, Bool, Integer, Unsigned, Float, String, Container };
    Type type = Type::Null;
    bool boolean = false;
    std::int64_t integer = 0;
    std::uint64_t whole = 0; // an unsigned integer
    float number = 0;
    std::string_view text;
};

// The lenient conversions behind every record reader: a value of the wrong
// JSON type gives the fallback. ToInt takes integers (or numbers whose float
// is integral) that fit 32 bits; ToFloat takes any number, narrowed to float.
std::int32_t ToInt(const Scalar& value, std::int32_t fallback);
float ToFloat(const Scalar& value, float fallback);
bool ToBool(const Scalar& value, bool fallback);

} // namespace zindle::json
