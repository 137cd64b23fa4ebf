#include "platform/json/Json.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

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

} // namespace
} // namespace zindle::json
