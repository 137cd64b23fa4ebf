#include "platform/json/Json.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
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

float ReadOneFloat(const std::string& text) {
    auto v = Parse("{\"f\":" + text + "}");
    EXPECT_TRUE(v.has_value()) << text;
    return v ? GetFloat(*v, "f", std::nanf("")) : std::nanf("");
}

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

TEST(JsonFloat, EveryKindOfFloatReadsBackAsTheSameBits) {
    std::vector<float> values = {0.0f,
                                 -0.0f,
                                 std::numeric_limits<float>::min(),
                                 std::numeric_limits<float>::denorm_min(),
                                 -std::numeric_limits<float>::denorm_min(),
                                 std::numeric_limits<float>::max(),
                                 std::numeric_limits<float>::lowest(),
                                 16777216.0f,
                                 16777217.0f,
                                 123456792.0f,
                                 0.1f,
                                 1.0f / 3.0f};
    // A deterministic spread over all finite bit patterns.
    std::uint32_t bits = 12345;
    for (int i = 0; i < 200000; ++i) {
        bits = bits * 1664525u + 1013904223u;
        float f = std::bit_cast<float>(bits);
        if (std::isfinite(f)) values.push_back(f);
    }
    for (float f : values) {
        std::string text = WriteOneFloat(f);
        float back = ReadOneFloat(text);
        ASSERT_EQ(std::bit_cast<std::uint32_t>(back), std::bit_cast<std::uint32_t>(f)) << text;
    }
}

TEST(JsonFloat, NonFiniteIsWrittenAsNullAndReadAsTheFallback) {
    for (float f :
         {std::nanf(""), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()}) {
        std::string text = WriteOneFloat(f);
        EXPECT_EQ(text, "null");
        auto v = Parse("{\"f\":" + text + "}");
        ASSERT_TRUE(v);
        EXPECT_EQ(GetFloat(*v, "f", 7.0f), 7.0f);
    }
}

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
        {"Privékamer op wifi · code …", "\"Privékamer op wifi · code …\""},
        {"bad\xff", "\"bad\xEF\xBF\xBD\""},
        {"cut\xC3", "\"cut\xEF\xBF\xBD\""},
        {"overlong\xC0\xAF", "\"overlong\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"surrogate\xED\xA0\x80", "\"surrogate\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
    };
    for (const Case& c : cases) {
        std::string out;
        Writer(out).String(c.in);
        EXPECT_EQ(out, c.out);
        auto back = Parse("{\"s\":" + out + "}");
        ASSERT_TRUE(back) << out;
    }
}

TEST(JsonWriter, NestsCompactly) {
    std::string out;
    Writer w(out);
    w.BeginObject();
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
    w.EndObject();
    EXPECT_EQ(out, R"({"a":1,"b":[true,{},[],-2],"c":"x"})");
}

TEST(JsonParse, RejectsWhatIsNotOneWellFormedText) {
    for (std::string_view bad : {"", " ", "{", "{\"a\":}", "{\"a\":1}x", "{\"a\":1}{}", "nul", "{'a':1}",
                                 "{\"a\":01}", "\"\xff\"", "[1,]", "{\"a\":NaN}", "{\"a\":Infinity}"}) {
        EXPECT_FALSE(Parse(bad).has_value()) << bad;
    }
    EXPECT_TRUE(Parse(" {\"a\" : [1, 2.5, \"x\", null, true]} ").has_value());
    EXPECT_TRUE(Parse(std::string(5000, '[') + std::string(5000, ']')).has_value());
}

TEST(JsonFields, WrongTypesAndMissingKeysGiveTheFallback) {
    auto v = Parse(
        R"({"i":5,"big":4294967296,"neg":-2147483648,"f":2.5,"whole":3.0,"s":"txt","b":true,"n":null,"a":[1]})");
    ASSERT_TRUE(v);
    EXPECT_EQ(GetInt(*v, "i", -1), 5);
    EXPECT_EQ(GetInt(*v, "big", -1), -1);
    EXPECT_EQ(GetInt(*v, "neg", -1), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(GetInt(*v, "f", -1), -1);
    EXPECT_EQ(GetInt(*v, "whole", -1), 3);
    EXPECT_EQ(GetInt(*v, "s", -1), -1);
    EXPECT_EQ(GetInt(*v, "missing", -1), -1);
    EXPECT_EQ(GetFloat(*v, "i", -1), 5.0f);
    EXPECT_EQ(GetFloat(*v, "b", -1), -1.0f);
    EXPECT_EQ(GetFloat(*v, "n", -1), -1.0f);
    EXPECT_EQ(GetBool(*v, "b", false), true);
    EXPECT_EQ(GetBool(*v, "i", false), false);
    EXPECT_EQ(GetString(*v, "s", "-"), "txt");
    EXPECT_EQ(GetString(*v, "a", "-"), "-");
    auto notObject = Parse("[1,2]");
    ASSERT_TRUE(notObject);
    EXPECT_EQ(GetInt(*notObject, "i", 9), 9);
}

PartyState SampleState() {
    PartyState s;
    s.game = 2;
    s.round = 7;
    s.targetColor = 3;
    s.teamScore = 1;
    s.elapsed = 12.633333f;
    s.duration = 60;
    s.phaseTime = 0.633333f;
    for (int i = 0; i < 8; ++i) {
        PlayerState p(i);
        p.bot = i != 0;
        p.score = i * 2;
        p.x = -3.0f + i * 0.7f;
        p.y = i == 3 ? 1.3213334f : 0.0f;
        p.z = 0.033333335f * i;
        p.vy = -0.0f;
        p.stun = i == 5 ? 1.8f : 0.0f;
        p.lastInput = 12.6f;
        p.ax = 0.6f;
        p.az = -0.8f;
        p.jump = i == 2;
        p.finished = i == 1;
        s.players.push_back(p);
    }
    s.treasure[4] = true;
    return s;
}

TEST(JsonState, KeysInDeclarationOrderOnOneLine) {
    PartyState s;
    s.players.push_back(PlayerState(0));
    EXPECT_EQ(
        StateToJson(s),
        R"({"game":0,"round":0,"seed":419,"targetColor":0,"teamScore":0,"elapsed":0,"duration":0,"phaseTime":0,)"
        R"("results":false,"players":[{"id":0,"score":0,"checkpoint":0,"color":0,"bot":true,"finished":false,)"
        R"("x":0,"y":0,"z":0,"vy":0,"stun":0,"lastInput":0,"ax":0,"az":0,"jump":false}],"treasure":[false,false,)"
        R"(false,false,false,false,false,false,false,false,false,false,false,false,false,false,false,false,false,)"
        R"(false,false,false,false,false]})");
}

TEST(JsonState, RoundTripsEveryField) {
    PartyState s = SampleState();
    std::string text = StateToJson(s);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    auto v = Parse(text);
    ASSERT_TRUE(v);
    auto back = ReadState(*v);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, s);
    EXPECT_TRUE(std::signbit(back->players[0].vy));
}

TEST(JsonState, ReadsWhatArrivesWithoutJudgingItsShape) {
    struct Case {
        const char* text;
        std::size_t players;
        std::size_t treasure;
    } cases[] = {
        {R"({"players":[],"treasure":[]})", 0, 0},
        {R"({})", 0, 0},
        {R"({"players":{},"treasure":"x"})", 0, 0},
        {R"({"players":[1,{"id":4,"x":"far"},null],"treasure":[true,1,null]})", 3, 3},
    };
    for (const Case& c : cases) {
        auto v = Parse(c.text);
        ASSERT_TRUE(v);
        auto s = ReadState(*v);
        ASSERT_TRUE(s) << c.text;
        EXPECT_EQ(s->players.size(), c.players) << c.text;
        EXPECT_EQ(s->treasure.size(), c.treasure) << c.text;
    }
    auto odd = ReadState(*Parse(cases[3].text));
    EXPECT_EQ(odd->players[1].id, 4);
    EXPECT_EQ(odd->players[1].x, 0.0f);
    EXPECT_EQ(odd->treasure, (std::vector<bool>{true, false, false}));
    EXPECT_FALSE(ReadState(*Parse("[]")).has_value());
    EXPECT_FALSE(ReadState(*Parse("3")).has_value());
}

// The events of one text as a line of text, floats by their bits; notes
// whether an object repeated a key (a document keeps only the last one).
class Recorder final : public Handler {
public:
    std::string log;
    bool repeated = false;

    void BeginObject() override {
        log += "{";
        keys.emplace_back();
    }
    void EndObject() override {
        log += "}";
        keys.pop_back();
    }
    void BeginArray() override { log += "["; }
    void EndArray() override { log += "]"; }
    void Key(std::string_view name) override {
        log += "k" + std::to_string(name.size()) + ":" + std::string(name);
        repeated = repeated || !keys.back().insert(std::string(name)).second;
    }
    void Value(const Scalar& v) override {
        switch (v.type) {
        case Scalar::Type::Null:
            log += "n";
            break;
        case Scalar::Type::Bool:
            log += v.boolean ? "t" : "f";
            break;
        case Scalar::Type::Integer:
            log += "i" + std::to_string(v.integer);
            break;
        case Scalar::Type::Unsigned:
            log += "u" + std::to_string(v.whole);
            break;
        case Scalar::Type::Float:
            log += "d" + std::to_string(std::bit_cast<std::uint32_t>(v.number));
            break;
        case Scalar::Type::String:
            log += "s" + std::to_string(v.text.size()) + ":" + std::string(v.text);
            break;
        case Scalar::Type::Container:
            log += "?";
            break;
        }
        log += ",";
    }

private:
    std::vector<std::set<std::string>> keys;
};

// The streaming reader must take exactly the texts the document reader takes
// and see in them exactly what the document holds.
::testing::AssertionResult SameAsTheDocument(const std::string& text) {
    Recorder streamed;
    bool streamedOk = ParseEvents(text, streamed);
    std::optional<Value> document = Parse(text);
    if (streamedOk != document.has_value())
        return ::testing::AssertionFailure()
               << (streamedOk ? "only the stream took " : "only the document took ")
               << ::testing::PrintToString(text);
    if (!streamedOk || streamed.repeated) return ::testing::AssertionSuccess();
    Recorder walked;
    Emit(*document, walked);
    if (streamed.log != walked.log)
        return ::testing::AssertionFailure() << ::testing::PrintToString(text) << "\n streamed "
                                             << streamed.log << "\n document " << walked.log;
    return ::testing::AssertionSuccess();
}

TEST(JsonEvents, TakeAndSeeWhatTheDocumentReaderDoes) {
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
        "3.4028235e38",
        "3.4028236e38",
        "18446744073709551615",
        "18446744073709551616",
        "-9223372036854775808",
        "-9223372036854775809",
        "0.033333335",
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
        std::string(100000, '[') + std::string(100000, ']'),
        std::string(100000, '[') + std::string(99999, ']'),
    };
    for (const std::string& text : cases)
        EXPECT_TRUE(SameAsTheDocument(text));
}

TEST(JsonEvents, AgreeWithTheDocumentReaderOnMutatedRecords) {
    PartyState state;
    state.players.resize(8);
    for (int i = 0; i < 8; ++i) {
        state.players[static_cast<std::size_t>(i)] = PlayerState(i);
        state.players[static_cast<std::size_t>(i)].x = 0.1f * static_cast<float>(i) - 0.33333334f;
        state.players[static_cast<std::size_t>(i)].stun = 1e-7f * static_cast<float>(i);
    }
    state.treasure[3] = true;
    const std::vector<std::string> seeds = {
        StateToJson(state),
        "{\"version\":1,\"id\":-3,\"seq\":4294967296,\"kind\":\"error\",\"error\":\"Kamer is vol (8 "
        "spelers).\","
        "\"x\":-1.5e-3,\"z\":2E+2,\"jump\":false,\"state\":{\"players\":[],\"treasure\":[]}}",
        "{\"kind\":\"join\",\"code\":\"\\u0031\\\"23\\\\456\",\"note\":[null,true,{\"deep\":[[]]}]}",
    };
    // mt19937's sequence is fixed by the standard; only its raw output is used.
    std::mt19937 random(20261223);
    auto below = [&](std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(random() % n); };
    const char interesting[] = "{}[]\",:\\.-+eE0159tfnu \t\x80\xC3\xED\xF4";
    int disagreements = 0;
    for (int round = 0; round < 20000 && disagreements < 5; ++round) {
        std::string text = seeds[static_cast<std::size_t>(round) % seeds.size()];
        for (std::size_t edits = 1 + below(3); edits > 0; --edits) {
            std::size_t at = below(text.size() + 1);
            switch (below(4)) {
            case 0:
                text.insert(at, 1, interesting[below(sizeof interesting - 1)]);
                break;
            case 1:
                text.erase(at, 1 + below(4));
                break;
            case 2:
                if (at < text.size()) text[at] = interesting[below(sizeof interesting - 1)];
                break;
            default:
                text.resize(at);
            }
        }
        // nlohmann stops at a zero byte; the streaming reader refuses it (the room's tests pin that).
        if (text.find('\0') != std::string::npos) continue;
        if (!SameAsTheDocument(text)) {
            ADD_FAILURE() << SameAsTheDocument(text).message();
            ++disagreements;
        }
    }
}

TEST(JsonEvents, StateReaderBuildsWhatReadStateBuilds) {
    // Wrong types, repeated keys, nested junk, and elements that are no seats.
    const char* text =
        R"({"game":2,"players":[{"id":1,"x":{"a":[1]},"x":2.5,"bot":1},7,[{}],{"score":-4}],)"
        R"("round":"x","treasure":[true,1,{"t":true},[true],false,true],"seed":3.0,"game":1.5})";
    Recorder unused;
    ASSERT_TRUE(ParseEvents(text, unused));
    StateReader reader;
    ASSERT_TRUE(ParseEvents(text, reader));
    ASSERT_TRUE(reader.Done());
    PartyState streamed = reader.Take();
    std::optional<PartyState> document = ReadState(*Parse(text));
    ASSERT_TRUE(document.has_value());
    EXPECT_EQ(streamed, *document);
    EXPECT_EQ(streamed.game, 0) << "the last game, 1.5, is no integer";
    EXPECT_EQ(streamed.seed, 3);
    ASSERT_EQ(streamed.players.size(), 4u);
    EXPECT_EQ(streamed.players[0].x, 2.5f);
    EXPECT_TRUE(streamed.players[0].bot) << "1 is no boolean: the default, true";
    EXPECT_EQ(streamed.players[3].score, -4);
    EXPECT_EQ(streamed.treasure, (std::vector<bool>{true, false, false, false, false, true}));
}

} // namespace
} // namespace zindle::json
