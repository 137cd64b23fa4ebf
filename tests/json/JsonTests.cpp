/*
 * Checks a JSON writer and two readers against one another: Parse, which builds a whole document,
 * and LineParser, which is reused from text to text. The first tests pin exact output and exact
 * float bits through small helpers that write one float or fetch one field. The later ones turn
 * what either reader saw into a Log and compare the two logs, while OnlyTheDocumentMayTake names
 * the refusals that are tolerated. An element points into its parser's buffers, as usual with
 * simdjson, so it has to be read before that parser takes the next text.
 */
#include "platform/json/Json.h"
#include "platform/json/Lines.h"
#include "tests/support/AllocationCount.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace zindle::json {
namespace {

std::string WriteOneFloat(float f) {
    std::string out;
    Writer w(out);
    w.Float(f);
    return out;
}

// The value of key `f` through the line parser (the room's reader).
std::optional<Scalar> LineField(LineParser& parser, const std::string& text, std::string_view key) {
    std::optional<Element> root = parser.Parse(text);
    if (!root || !root->is_object()) return std::nullopt;
    // value_unsafe skips simdjson's error check; the is_object test above is what makes that
    // allowed.
    simdjson::dom::object object = root->get_object().value_unsafe();
    std::optional<Scalar> last;
    // The loop runs on after a match, so the last of several equal keys wins, as in the document
    // reader: {"f":1,"f":2} gives 2.
    for (simdjson::dom::key_value_pair field : object)
        if (field.key == key) last = parser.ScalarOf(field.value);
    // Empty when the key is absent. A key whose value is null still gives a Scalar, so callers can
    // tell the two apart.
    return last;
}

// Whole floats lose their fraction, so 6.0f is written as an integer, but negative zero keeps its
// ".0": a bare -0 would be read as the integer 0 and lose its sign.
TEST(JsonFloat, ShortestRoundTripForm) {
    struct Case {
        float value;
        const char* text;
    } cases[] = {
        {0.033333335f, "0.033333335"},
        {6.0f, "6"},
        {-1.5f, "-1.5"},
        {0.0f, "0"},
        {-0.0f, "-0.0"},
        {1e30f, "1e+30"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WriteOneFloat(c.value), c.text);
}

// Round trip of writer and readers: the text written for a float must give back the same 32 bits,
// down to the smallest denormal and the sign of zero.
TEST(JsonFloat, EveryKindOfFloatReadsBackAsTheSameBitsThroughBothReaders) {
    std::vector<float> values = {
        0.0f, -0.0f, std::numeric_limits<float>::min(), std::numeric_limits<float>::denorm_min(),
        -std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max(),
        std::numeric_limits<float>::lowest(), 16777216.0f, 16777217.0f, 123456792.0f, 0.1f, 1.0f / 3.0f,
        // Their shortest forms read as double land exactly halfway
        // between two floats, and narrowing that double rounds away.
        7.038531e-26f, -7.038531e-26f};
    // A deterministic spread over all finite bit patterns.
    std::uint32_t bits = 12345;
    // Unsigned overflow wraps by definition, so the sequence is the same everywhere. With an odd
    // increment and a multiplier that is 1 modulo 4, it passes through all 2^32 patterns before
    // one repeats.
    for (int i = 0; i < 200000; ++i) {
        bits = bits * 1664525u + 1013904223u;
        float f = std::bit_cast<float>(bits);
        // Infinities and NaNs are left out because the writer turns them into null, which cannot
        // round-trip.
        if (std::isfinite(f)) values.push_back(f);
    }
    LineParser parser;
    for (float f : values) {
        std::string text = "{\"f\":" + WriteOneFloat(f) + "}";
        auto document = Parse(text);
        ASSERT_TRUE(document) << text;
        // Bits are compared instead of values, since 0.0f == -0.0f would hide a lost sign. ASSERT
        // ends the test at the first bad float instead of reporting thousands.
        ASSERT_EQ(std::bit_cast<std::uint32_t>(document->at("f").get<float>()),
                  std::bit_cast<std::uint32_t>(f))
            << text;
        auto line = LineField(parser, text, "f");
        ASSERT_TRUE(line) << text;
        // The NaN fallback cannot match a finite float, so a value that was wrongly taken as no
        // number fails here too.
        ASSERT_EQ(std::bit_cast<std::uint32_t>(ToFloat(*line, std::nanf(""))),
                  std::bit_cast<std::uint32_t>(f))
            << text;
    }
}

// Guards against rounding twice. 1.0000000596046447753906251 as a double is exactly 1 + 2^-24, and
// narrowing that goes to the even neighbour, 1. The text itself lies just above halfway, so the
// right float is 1.0000001.
TEST(JsonFloat, AHalfwayDoubleReadsAsItsTextRounds) {
    // 1 + 2^-24 lies halfway between 1 and the next float, 1.0000001.
    struct Case {
        const char* text;
        float value;
    } cases[] = {
        {"1.000000059604644775390625", 1.0f}, // exactly halfway: to even
        {"1.0000000596046447753906251", 1.0000001f},
        {"1.0000000596046447753906249", 1.0f},
        {"-1.0000000596046447753906251", -1.0000001f},
        {"16777217.0", 16777216.0f},
        {"16777217.000000001", 16777218.0f},
        {"7.038531e-26", 7.038531e-26f},
        // Halfway between the largest float and the first beyond it.
        {"340282356779733661637539395458142568447.9", std::numeric_limits<float>::max()},
    };
    LineParser parser;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Other numbers, and digits inside a string, stand before the field, so the result may not
        // depend on f being the first number in the text.
        std::string text = std::string("{\"a\":[1,\"2.5\",{\"b\":0.5}],\"f\":") + c.text + "}";
        auto line = LineField(parser, text, "f");
        ASSERT_TRUE(line);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(ToFloat(*line, 0)), std::bit_cast<std::uint32_t>(c.value));
        auto document = Parse(text);
        ASSERT_TRUE(document);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(document->at("f").get<float>()),
                  std::bit_cast<std::uint32_t>(c.value));
    }
    for (const char* beyond :
         {"340282356779733661637539395458142568448", "340282356779733661637539395458142568448.1"}) {
        std::string text = std::string("{\"f\":") + beyond + ".0}";
        EXPECT_FALSE(parser.Parse(text)) << text;
        EXPECT_FALSE(Parse(text)) << text;
    }
}

// JSON has no spelling for NaN or the infinities. They come back as the caller's fallback, not as
// the original value.
TEST(JsonFloat, NonFiniteIsWrittenAsNullAndReadAsTheFallback) {
    LineParser parser;
    for (float f :
         {std::nanf(""), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()}) {
        std::string text = WriteOneFloat(f);
        EXPECT_EQ(text, "null");
        auto v = LineField(parser, "{\"f\":" + text + "}", "f");
        // The field must be present, since null is a value; it is ToFloat that turns it into the
        // fallback of 7.
        ASSERT_TRUE(v);
        EXPECT_EQ(ToFloat(*v, 7.0f), 7.0f);
    }
}

// Invalid bytes become U+FFFD, one for each longest piece that could still have begun a character.
// E2 82 is such a start and gives one; ED may not be followed by A0, so ED A0 80 gives three. The
// byte 7F is valid JSON and passes unescaped.
TEST(JsonWriter, EscapesStringsAndRepairsInvalidUtf8) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"plain", "\"plain\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"line\nfeed\ttab\r", "\"line\\nfeed\\ttab\\r\""},
        {std::string("nul\0x", 5), "\"nul\\u0000x\""},
        {"\x1f", "\"\\u001f\""},
        {"\b\f\x7f", "\"\\b\\f\x7f\""},
        {"Privékamer op wifi · code …", "\"Privékamer op wifi · code …\""},
        {"bad\xff", "\"bad\xEF\xBF\xBD\""},
        {"cut\xC3", "\"cut\xEF\xBF\xBD\""},
        {"overlong\xC0\xAF", "\"overlong\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"surrogate\xED\xA0\x80", "\"surrogate\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
        // A good start cut short is one U+FFFD, as everywhere else in the game.
        {"cut short\xE2\x82!", "\"cut short\xEF\xBF\xBD!\""},
        {"four cut\xF0\x9F\x98 ok", "\"four cut\xEF\xBF\xBD ok\""},
    };
    LineParser parser;
    for (const Case& c : cases) {
        std::string out;
        Writer(out).String(c.in);
        EXPECT_EQ(out, c.out);
        // Matching the expected text is not enough: both readers must also accept the result as
        // valid UTF-8 and valid JSON.
        std::string text = "{\"s\":" + out + "}";
        EXPECT_TRUE(Parse(text)) << out;
        EXPECT_TRUE(parser.Parse(text)) << out;
    }
}

// The caller never writes a comma or colon; the writer must place them from what came before,
// including after an empty object or array. Keys are escaped like other strings.
TEST(JsonWriter, NestsCompactly) {
    std::string out;
    Writer w(out);
    w.BeginObject();
    // The comma operator fixes the order, so the key is written before its value.
    w.Key("a"), w.Int(1);
    w.Key("b");
    w.BeginArray();
    w.Bool(true);
    w.BeginObject();
    w.EndObject();
    w.BeginArray();
    w.EndArray();
    w.Int(-2);
    w.EndArray();
    w.Key("c"), w.String("x");
    w.Key("k\"ey"), w.Int(0);
    w.EndObject();
    EXPECT_EQ(out, R"({"a":1,"b":[true,{},[],-2],"c":"x","k\"ey":0})");
}

// Both readers must refuse a text as a whole: trailing content, a second value or a bad byte
// anywhere in it gives no partial result.
TEST(JsonParse, RejectsWhatIsNotOneWellFormedText) {
    LineParser parser;
    for (std::string_view bad : {"", " ", "{", "{\"a\":}", "{\"a\":1}x", "{\"a\":1}{}", "nul", "{'a':1}",
                                 "{\"a\":01}", "\"\xff\"", "[1,]", "{\"a\":NaN}", "{\"a\":Infinity}"}) {
        EXPECT_FALSE(Parse(bad).has_value()) << bad;
        EXPECT_FALSE(parser.Parse(bad).has_value()) << bad;
    }
    const std::string good = " {\"a\" : [1, 2.5, \"x\", null, true]} ";
    EXPECT_TRUE(Parse(good).has_value());
    EXPECT_TRUE(parser.Parse(good).has_value());
    // Deeper than simdjson's 1024 levels: the file reader takes it, the line reader not.
    const std::string deep = std::string(5000, '[') + std::string(5000, ']');
    EXPECT_TRUE(Parse(deep).has_value());
    EXPECT_FALSE(parser.Parse(deep).has_value());
    EXPECT_TRUE(parser.Parse(std::string(1024, '[') + std::string(1024, ']')).has_value());
    // The depth limit belongs to the parser it was constructed with: at 8192 it takes the 5000
    // levels refused above, and still refuses 8193.
    LineParser deeper(8192);
    EXPECT_TRUE(deeper.Parse(deep).has_value());
    EXPECT_FALSE(deeper.Parse(std::string(8193, '[') + std::string(8193, ']')).has_value());
    // A zero byte is no white space, inside a string or out.
    EXPECT_FALSE(parser.Parse(std::string("{\"a\":1}\0", 8)));
    // The explicit length carries the zero byte into the string, where a plain literal would end
    // at it: here it is the seventh of nine bytes.
    EXPECT_FALSE(parser.Parse(std::string("{\"a\":\"\0\"}", 9)));
}

// Conversions never guess: a value of another type, or one that does not fit, yields the fallback
// instead of being truncated or coerced.
TEST(JsonFields, WrongTypesAndMissingKeysGiveTheFallback) {
    const std::string text =
        R"({"i":5,"big":4294967296,"neg":-2147483648,"f":2.5,"whole":3.0,"s":"txt","b":true,"n":null,"a":[1]})";
    LineParser parser;
    ASSERT_TRUE(parser.Parse(text));
    // A missing key becomes a default Scalar, which has to read as the fallback just as null does.
    // The text is parsed anew on each call.
    auto get = [&](std::string_view key) { return LineField(parser, text, key).value_or(Scalar{}); };
    EXPECT_EQ(ToInt(get("i"), -1), 5);
    // 4294967296 is 2^32, whose low 32 bits are 0; truncation would show up as 0 instead of -1.
    EXPECT_EQ(ToInt(get("big"), -1), -1);
    EXPECT_EQ(ToInt(get("neg"), -1), std::numeric_limits<std::int32_t>::min());
    // A fraction is not rounded to a whole number, while 3.0 below counts as 3.
    EXPECT_EQ(ToInt(get("f"), -1), -1);
    EXPECT_EQ(ToInt(get("whole"), -1), 3);
    EXPECT_EQ(ToInt(get("s"), -1), -1);
    EXPECT_EQ(ToInt(get("missing"), -1), -1);
    EXPECT_EQ(ToInt(get("a"), -1), -1);
    EXPECT_EQ(ToFloat(get("i"), -1), 5.0f);
    // The same number that is too big for an int is fine as a float, being a power of two.
    EXPECT_EQ(ToFloat(get("big"), -1), 4294967296.0f);
    EXPECT_EQ(ToFloat(get("b"), -1), -1.0f);
    EXPECT_EQ(ToFloat(get("n"), -1), -1.0f);
    EXPECT_EQ(ToBool(get("b"), false), true);
    // A nonzero number does not count as true.
    EXPECT_EQ(ToBool(get("i"), false), false);
    EXPECT_EQ(get("s").type, Scalar::Type::String);
    EXPECT_EQ(get("s").text, "txt");
    EXPECT_EQ(get("a").type, Scalar::Type::Container);
    // An integral float counts as a whole number only if its float is one.
    EXPECT_EQ(ToInt(LineField(parser, R"({"x":3.0000001})", "x").value_or(Scalar{}), -1), 3);
    // 2147483647.0 rounds to the float 2147483648, one past the largest int32, so it must give the
    // fallback. By the same rule 3.0000001 above is the float 3 and passes.
    EXPECT_EQ(ToInt(LineField(parser, R"({"x":2147483647.0})", "x").value_or(Scalar{}), -1), -1);
}

// Pins that parsing a further line needs no heap once the buffers have grown.
TEST(JsonLines, AWarmParserAllocatesNothing) {
    const std::string first = R"({"kind":"state","n":[1,2.5,{"s":"text \u00e9"}],"t":true})";
    const std::string shorter = R"({"kind":"input","x":0.25})";
    LineParser parser;
    // The longer text goes first, so the buffers reach their needed size before counting starts.
    ASSERT_TRUE(parser.Parse(first));
    const long before = AllocationCount();
    for (int i = 0; i < 100; ++i) {
        // Both arms are const strings, so the conditional picks one without making a copy, which
        // would be an allocation too.
        ASSERT_TRUE(parser.Parse(i % 2 ? first : shorter));
    }
    EXPECT_EQ(AllocationCount() - before, 0);
}

// One value of either reader as a line of text, floats by their bits and
// integers by value (simdjson calls 5 signed, nlohmann unsigned); notes whether
// an object repeated a key (a document keeps only the last one).
struct Log {
    std::string text;
    bool repeated = false;

    void Add(const Scalar& v) {
        switch (v.type) {
        case Scalar::Type::Null:
            text += "n";
            break;
        case Scalar::Type::Bool:
            text += v.boolean ? "t" : "f";
            break;
        case Scalar::Type::Integer:
            text += "i" + std::to_string(v.integer);
            break;
        case Scalar::Type::Unsigned:
            text += "i" + std::to_string(v.whole);
            break;
        case Scalar::Type::Float:
            // The bit pattern keeps 0.0 and -0.0 apart and avoids any rounding through decimal
            // text.
            text += "d" + std::to_string(std::bit_cast<std::uint32_t>(v.number));
            break;
        case Scalar::Type::String:
            // The length in front keeps logs unambiguous: the string "a,n" is logged as s3:a,n,
            // and cannot pass for a string followed by null.
            text += "s" + std::to_string(v.text.size()) + ":" + std::string(v.text);
            break;
        case Scalar::Type::Container:
            // Walk opens objects and arrays itself, so this mark does not appear in its logs.
            text += "?";
            break;
        }
        text += ",";
    }
    // The caller passes a fresh key set for each object, so the same name in a nested object is no
    // repeat. Once set, the flag stays set for the whole log.
    void Key(std::string_view name, std::set<std::string>& keys) {
        text += "k" + std::to_string(name.size()) + ":" + std::string(name);
        repeated = repeated || !keys.insert(std::string(name)).second;
    }
};

// Brings a document value into the form the line parser delivers, so that one Log::Add serves both
// walks.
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
        // get_ref gives the string inside the document itself, so the text is not taken from a
        // temporary copy.
        s.text = v.get_ref<const std::string&>();
        break;
    default:
        // Null ends up here and keeps the default Scalar; Walk has already dealt with objects and
        // arrays.
        break;
    }
    return s;
}

// Both walks recurse: they only run on texts the line parser took, 1024 deep at most.
void Walk(const Value& v, Log& log) {
    if (v.is_object()) {
        log.text += "{";
        std::set<std::string> keys;
        // Fields are logged in the order they are met, so the comparison covers their order as
        // well as their values.
        for (const auto& [key, value] : v.items()) {
            log.Key(key, keys);
            Walk(value, log);
        }
        log.text += "}";
    } else if (v.is_array()) {
        log.text += "[";
        for (const Value& item : v)
            Walk(item, log);
        log.text += "]";
    } else {
        log.Add(ScalarOf(v));
    }
}

// The same walk over a line. The parser comes along because turning an element into a Scalar is
// its job, and the marks must match the other Walk exactly.
void Walk(const LineParser& parser, Element v, Log& log) {
    if (v.is_object()) {
        log.text += "{";
        std::set<std::string> keys;
        simdjson::dom::object object = v.get_object().value_unsafe();
        for (simdjson::dom::key_value_pair field : object) {
            log.Key(field.key, keys);
            Walk(parser, field.value, log);
        }
        log.text += "}";
    } else if (v.is_array()) {
        log.text += "[";
        simdjson::dom::array array = v.get_array().value_unsafe();
        for (Element item : array)
            Walk(parser, item, log);
        log.text += "]";
    } else {
        log.Add(parser.ScalarOf(v));
    }
}

// A loose test for finding where a number ends, not a grammar: it would accept "1-2". That
// suffices because the text scanned has already been taken by the document reader.
bool NumberByte(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// Why the line parser may refuse a text that the file reader takes: the
// texts no writer of ours produces, where simdjson's rules are the stricter.
// Empty when there is no such reason.
std::string OnlyTheDocumentMayTake(std::string_view text) {
    int depth = 0, deepest = 0;
    std::map<double, std::uint32_t> floats; // double -> the bits of the float its text rounds to
    for (std::size_t i = 0; i < text.size();) {
        char c = text[i];
        if (c == '"') {
            // Strings are skipped whole, so brackets and digits in them do not count. A backslash
            // takes the next byte with it, or an escaped quote would end the string early.
            for (++i; i < text.size() && text[i] != '"'; ++i)
                if (text[i] == '\\') ++i;
            ++i;
            continue;
        }
        if (c == '[' || c == '{') deepest = std::max(deepest, ++depth);
        if (c == ']' || c == '}') --depth;
        if (c != '-' && (c < '0' || c > '9')) {
            ++i;
            continue;
        }
        std::size_t from = i;
        while (i < text.size() && NumberByte(text[i]))
            ++i;
        std::string number(text.substr(from, i - from));
        // Without a point or exponent the number is an integer, and only its range matters.
        if (number.find_first_of(".eE") == std::string::npos) {
            std::int64_t signed64;
            std::uint64_t unsigned64;
            const char* end = number.data() + number.size();
            // The digits are known to be well formed, so an error means out of range. A minus sign
            // selects the signed range, down to -2^63; otherwise the limit is 2^64 - 1.
            if (number[0] == '-' ? std::from_chars(number.data(), end, signed64).ec != std::errc()
                                 : std::from_chars(number.data(), end, unsigned64).ec != std::errc())
                return "an integer beyond 64 bits";
            continue;
        }
        // Two texts of one double with two floats: that double is halfway between them.
        double d = std::strtod(number.c_str(), nullptr);
        // strtof rounds the text directly to a float: for 1.0000000596046447753906251 it gives
        // 1.0000001, where narrowing d would give 1.
        float f = std::strtof(number.c_str(), nullptr);
        auto [at, added] = floats.emplace(d, std::bit_cast<std::uint32_t>(f));
        if (!added && at->second != std::bit_cast<std::uint32_t>(f))
            return "two numbers on either side of one halfway double";
    }
    // Judged after the scan, so a reason found at a number takes precedence over depth.
    if (deepest > 1024) return "nested deeper than 1024";
    return {};
}

// The line parser must take exactly the texts the document reader takes and
// see in them exactly what the document holds, but for the texts above.
::testing::AssertionResult SameAsTheDocument(LineParser& parser, const std::string& text) {
    std::optional<Element> line = parser.Parse(text);
    std::optional<Value> document = Parse(text);
    if (line.has_value() != document.has_value()) {
        // The tolerance goes one way: the document may take more, for a named reason, but a text
        // that only the line parser takes is a failure.
        if (document && !OnlyTheDocumentMayTake(text).empty()) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << (line ? "only the line parser took " : "only the document took ")
               << ::testing::PrintToString(text);
    }
    // Refused by both, which is agreement.
    if (!line) return ::testing::AssertionSuccess();
    Log lineLog, documentLog;
    Walk(parser, *line, lineLog);
    // The document has dropped the earlier of two equal keys while the line still shows both, so
    // their logs could not match. Such texts are checked for acceptance only.
    if (lineLog.repeated) return ::testing::AssertionSuccess();
    Walk(*document, documentLog);
    if (lineLog.text != documentLog.text)
        return ::testing::AssertionFailure() << ::testing::PrintToString(text) << "\n line     "
                                             << lineLog.text << "\n document " << documentLog.text;
    return ::testing::AssertionSuccess();
}

// These cases do not state which texts are valid, only that both readers give the same answer and,
// where they accept, the same content.
TEST(JsonLines, TakeAndSeeWhatTheDocumentReaderDoes) {
    const std::string cases[] = {
        "",
        " ",
        "{}",
        "[]",
        "{} x",
        " {}\r\n\t",
        "{}{}",
        "1 2",
        "[1,]",
        "{\"a\":1,}",
        "{\"a\" 1}",
        "{,}",
        "{\"a\"}",
        "[",
        "]",
        "{\"a\":",
        "tru",
        "nulll",
        "true",
        "null",
        "-",
        "01",
        "1.",
        ".5",
        "1e",
        "1e+",
        "-0",
        "0.0",
        "-0.0",
        "1E5",
        "1e-50",
        "1e39",
        "-1e39",
        "1e400",
        "1e-400",
        "3.4028235e38",
        "3.4028236e38",
        "18446744073709551615",
        "-9223372036854775808",
        "0.033333335",
        "[1.0000000596046447753906251,-7.038531e-26]",
        "\"\\u00e9\\u0041\"",
        "\"\\ud83d\\ude00\"",
        "\"\\ud83d\"",
        "\"\\ude00\"",
        "\"\\ud83dx\"",
        "\"\\ud83d\\u0041\"",
        "\"\\u12\"",
        "\"\\x\"",
        "\"\t\"",
        "\"\x7f\"",
        "\"\xC3\xA9\"",
        "\"\xC3\"",
        "\"\xC0\x80\"",
        "\"\xED\xA0\x80\"",
        "\"\xF4\x8F\xBF\xBF\"",
        "\"\xF4\x90\x80\x80\"",
        "\"\xE2\x82\"",
        "\"/\\/\\\"\\\\\\b\\f\\n\\r\\t\"",
        "\"abc",
        "{\"a\":[1,{\"b\":null}],\"c\":true,\"d\":\"PRIV\xC3\x89KAMER\"}",
        " [ 1 , -2 , 3.5 , \"x\" ] ",
        "{\"a\":1,\"a\":\"two\"}",
        "{\"\\u0061\":{\"\":[]}}",
        std::string(1024, '[') + std::string(1024, ']'),
        std::string(100000, '[') + std::string(99999, ']'),
    };
    // One parser serves all the cases, so anything left over from a refused text would show in the
    // next.
    LineParser parser;
    for (const std::string& text : cases)
        EXPECT_TRUE(SameAsTheDocument(parser, text));
}

// Ties the tolerated reasons to real refusals, so that OnlyTheDocumentMayTake cannot excuse what
// the parser would have accepted.
TEST(JsonLines, RefusesOnlyWhatNoWriterOfOursProduces) {
    struct Case {
        std::string text;
        const char* why;
    };
    // The limits are tested one step outside: 1025 levels, 2^64 and -2^63 - 1. Their last accepted
    // neighbours are among the cases of the test above.
    const Case cases[] = {
        {std::string(1025, '[') + std::string(1025, ']'), "nested deeper than 1024"},
        {std::string(100000, '[') + std::string(100000, ']'), "nested deeper than 1024"},
        {"18446744073709551616", "an integer beyond 64 bits"},
        {"-9223372036854775809", "an integer beyond 64 bits"},
        {"{\"x\":123456789012345678901234567890}", "an integer beyond 64 bits"},
        {"[1.0000000596046447753906251,1.0000000596046447753906249]",
         "two numbers on either side of one halfway double"},
    };
    LineParser parser;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_TRUE(Parse(c.text).has_value());
        EXPECT_FALSE(parser.Parse(c.text).has_value());
        EXPECT_EQ(OnlyTheDocumentMayTake(c.text), c.why);
    }
}

// A party state as the room's writer wrote it (players 0..7, treasure 3 found).
const std::string StateSeed =
    R"x({"game":0,"round":0,"seed":419,"targetColor":0,"teamScore":0,"elapsed":0,"duration":0,"phaseTime":0,)x"
    R"x("results":false,"players":[{"id":0,"score":0,"checkpoint":0,"color":0,"bot":true,"finished":false,)x"
    R"x("x":-0.33333334,"y":0,"z":0,"vy":0,"stun":0,"lastInput":0,"ax":0,"az":0,"jump":false},{"id":1,)x"
    R"x("score":0,"checkpoint":0,"color":1,"bot":true,"finished":false,"x":-0.23333335,"y":0,"z":0,)x"
    R"x("vy":0,"stun":1e-07,"lastInput":0,"ax":0,"az":0,"jump":false},{"id":2,"score":0,"checkpoint":0,)x"
    R"x("color":2,"bot":true,"finished":false,"x":-0.13333334,"y":0,"z":0,"vy":0,"stun":2e-07,"lastInput":0,)x"
    R"x("ax":0,"az":0,"jump":false},{"id":3,"score":0,"checkpoint":0,"color":3,"bot":true,"finished":false,)x"
    R"x("x":-0.03333333,"y":0,"z":0,"vy":0,"stun":3e-07,"lastInput":0,"ax":0,"az":0,"jump":false},)x"
    R"x({"id":4,"score":0,"checkpoint":0,"color":4,"bot":true,"finished":false,"x":0.06666666,"y":0,)x"
    R"x("z":0,"vy":0,"stun":4e-07,"lastInput":0,"ax":0,"az":0,"jump":false},{"id":5,"score":0,"checkpoint":0,)x"
    R"x("color":5,"bot":true,"finished":false,"x":0.16666666,"y":0,"z":0,"vy":0,"stun":5e-07,"lastInput":0,)x"
    R"x("ax":0,"az":0,"jump":false},{"id":6,"score":0,"checkpoint":0,"color":6,"bot":true,"finished":false,)x"
    R"x("x":0.26666668,"y":0,"z":0,"vy":0,"stun":6e-07,"lastInput":0,"ax":0,"az":0,"jump":false},{"id":7,)x"
    R"x("score":0,"checkpoint":0,"color":7,"bot":true,"finished":false,"x":0.36666664,"y":0,"z":0,)x"
    R"x("vy":0,"stun":7e-07,"lastInput":0,"ax":0,"az":0,"jump":false}],"treasure":[false,false,false,)x"
    R"x(true,false,false,false,false,false,false,false,false,false,false,false,false,false,false,false,)x"
    R"x(false,false,false,false,false]})x";

// Damages valid records at random, so the readers are compared on nearly valid texts that a list
// of cases would miss. The fixed seed makes a failure repeatable.
TEST(JsonLines, AgreeWithTheDocumentReaderOnMutatedRecords) {
    const std::vector<std::string> seeds = {
        StateSeed,
        "{\"version\":1,\"id\":-3,\"seq\":4294967296,\"kind\":\"error\",\"error\":\"Kamer is vol (8 "
        "spelers).\","
        "\"x\":-1.5e-3,\"z\":2E+2,\"jump\":false,\"state\":{\"players\":[],\"treasure\":[]}}",
        "{\"kind\":\"join\",\"code\":\"\\u0031\\\"23\\\\456\",\"note\":[null,true,{\"deep\":[[]]}]}",
    };
    // mt19937's sequence is fixed by the standard; only its raw output is used.
    std::mt19937 random(20261223);
    // Gives 0 to n - 1, and 0 for n = 0, which avoids a division by zero. A standard distribution
    // would not do, as its results may differ between libraries.
    auto below = [&](std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(random() % n); };
    const char interesting[] = "{}[]\",:\\.-+eE0159tfnu \t\x80\xC3\xED\xF4";
    LineParser parser;
    int disagreements = 0;
    // Stops after five disagreements, since one fault could otherwise flood the output.
    for (int round = 0; round < 20000 && disagreements < 5; ++round) {
        std::string text = seeds[static_cast<std::size_t>(round) % seeds.size()];
        for (std::size_t edits = 1 + below(3); edits > 0; --edits) {
            // The position may equal the size, meaning the end: insert then appends, while erase
            // and resize change nothing.
            std::size_t at = below(text.size() + 1);
            switch (below(4)) {
            case 0:
                // sizeof counts the literal's closing zero, so one is subtracted to leave it out
                // of the choice.
                text.insert(at, 1, interesting[below(sizeof interesting - 1)]);
                break;
            case 1:
                text.erase(at, 1 + below(4));
                break;
            case 2:
                // The end is a valid place to insert but not to overwrite, hence the check.
                if (at < text.size()) text[at] = interesting[below(sizeof interesting - 1)];
                break;
            default:
                // Cuts the record off at this point; at is never beyond the size, so resize cannot
                // add zero bytes.
                text.resize(at);
            }
        }
        // nlohmann stops at a zero byte; the line parser refuses it (the room's tests pin that).
        if (text.find('\0') != std::string::npos) continue;
        if (!SameAsTheDocument(parser, text)) {
            ADD_FAILURE() << SameAsTheDocument(parser, text).message();
            // Counted by hand because the comparison returns a result instead of failing the test
            // itself; the loop condition reads this count.
            ++disagreements;
        }
    }
}

} // namespace
} // namespace zindle::json
