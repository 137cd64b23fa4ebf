// The party's records in their travelling form: every field of every record
// through its one field list, the bytes of the line as the room has always
// written them, and the reader's rules for what arrives.

#include "Runtime/PrivateRoom/StateCodec.h"
#include "tests/support/AllocationCount.h"
#include "tests/support/Loopback.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <gtest/gtest.h>
#include <type_traits>
#include <vector>

namespace zindle {
namespace {

// A field left out of its record's list would still compile, would still
// round-trip (it keeps its default on both sides) and would pass every other
// test; sizeof would not notice it either, since a new bool can sit in what
// was padding. So the members are counted here, by structured bindings, which
// stop compiling as soon as a record gains or loses a member, and the list
// must reach exactly those members, each once, in declaration order.
template <class Record, class... Members>
::testing::AssertionResult ListReaches(Record& record, Members&... members) {
    // Fields have different types, so they are compared as bare addresses. That catches a missing
    // field, a repeated one and a swapped pair in a single comparison of the two lists.
    std::vector<const void*> listed;
    VisitFields([&](std::string_view, FieldCheck, auto& field) { listed.push_back(&field); }, record);
    const std::vector<const void*> declared = {static_cast<const void*>(&members)...};
    if (listed == declared) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the list reaches " << listed.size() << " fields of "
                                         << declared.size() << ", or not in declaration order";
}

TEST(StateCodecTest, EachListReachesEveryMemberOnceInDeclarationOrder) {
    PlayerState p;
    auto& [id, score, checkpoint, color, bot, finished, x, y, z, vy, stun, lastInput, ax, az, jump] = p;
    EXPECT_TRUE(ListReaches(p, id, score, checkpoint, color, bot, finished, x, y, z, vy, stun, lastInput, ax,
                            az, jump));
    PartyState s;
    auto& [game, round, seed, targetColor, teamScore, elapsed, duration, phaseTime, results, players,
           treasure] = s;
    EXPECT_TRUE(ListReaches(s, game, round, seed, targetColor, teamScore, elapsed, duration, phaseTime,
                            results, players, treasure));
    WireMessage m;
    auto& [version, seat, seq, kind, code, error, mx, mz, mjump, state, applied] = m;
    EXPECT_TRUE(ListReaches(m, version, seat, seq, kind, code, error, mx, mz, mjump, state, applied));
}

// Gives every field a value of its own, none of them a default, through the
// lists themselves: whatever a list reaches is filled.
struct Distinct {
    // The count runs on through nested records, so the same field gets a different number in each
    // of the eight seats.
    int n = 0;

    void operator()(std::string_view, FieldCheck, std::int32_t& f) { f = -1000 - 7 * ++n; }
    void operator()(std::string_view, FieldCheck, float& f) {
        // The awkward ones among them: a negative zero, a denormal, the largest
        // float, and one whose shortest form read as double lands halfway.
        static constexpr float awkward[] = {-0.0f, 1e-45f, FLT_MAX, 7.038531e-26f, -3.3f};
        ++n;
        f = n % 3 == 0 ? awkward[(n / 3) % 5]
                       : std::bit_cast<float>(0x3E000000u + 7919u * static_cast<unsigned>(n));
    }
    void operator()(std::string_view, FieldCheck, bool& f) { f = !f; }
    void operator()(std::string_view, FieldCheck, std::string& f) {
        f = "t" + std::to_string(++n) + "\"é\\\n";
    }
    void operator()(std::string_view, FieldCheck, std::vector<PlayerState>& players) {
        players.assign(8, PlayerState());
        for (PlayerState& p : players)
            VisitFields(*this, p);
    }
    void operator()(std::string_view, FieldCheck, std::vector<bool>& flags) {
        flags.assign(party::Treasures + 3, false);
        for (std::size_t i = 0; i < flags.size(); ++i)
            flags[i] = (i * 7 + static_cast<std::size_t>(++n)) % 3 == 0;
    }
    void operator()(std::string_view, FieldCheck, std::vector<std::int32_t>& values) {
        values.assign(party::Seats, 0);
        for (std::int32_t& v : values)
            v = 1000 + 13 * ++n;
    }
    void operator()(std::string_view, FieldCheck, std::optional<PartyState>& s) {
        s.emplace();
        VisitFields(*this, *s);
    }
};

// Walks two records side by side; floats compare by their bits. Collects the
// keys of the fields that differ, or that are the same when `different`.
struct Compare {
    bool different = false; // look for fields that differ from the other record's
    std::string found;

    void Note(std::string_view key, bool same) {
        // With `different` unset a field is noted when the two are unequal; with it set, when they
        // are equal. Either way an empty `found` means that the check passed.
        if (same == different) found += std::string(key) + " ";
    }
    template <class T>
    void operator()(std::string_view key, FieldCheck, const T& a, const T& b) {
        if constexpr (std::is_same_v<T, float>) {
            // With == a negative zero would equal a positive one, and a lost sign would go
            // unnoticed.
            Note(key, std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b));
        } else if constexpr (std::is_same_v<T, std::vector<PlayerState>>) {
            if (!different) Note(key, a.size() == b.size()); // a new state has no seats to differ from
            // Stops at the shorter list, so a difference in length is noted above without reading
            // past the end of either.
            for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
                VisitFields(*this, a[i], b[i]);
        } else if constexpr (std::is_same_v<T, std::optional<PartyState>>) {
            Note(key, a.has_value() == b.has_value());
            if (a && b) VisitFields(*this, *a, *b);
        } else {
            Note(key, a == b);
        }
    }
};

TEST(StateCodecTest, EveryFieldOfEveryRecordTravelsBitForBit) {
    WireMessage sent;
    Distinct fill;
    VisitFields(fill, sent);

    // Distinct: nothing left at a new record's value (a new state's players
    // are none, so compare seats with a seat of their own).
    Compare fresh;
    fresh.different = true;
    const WireMessage newMessage;
    // The new message has no state while `sent` has one, so this walk stops at that difference.
    // The fields inside the state are compared with those of a new state in a walk of their own.
    VisitFields(fresh, sent, newMessage);
    PartyState newState;
    newState.players.assign(8, PlayerState());
    VisitFields(fresh, *sent.state, newState);
    EXPECT_EQ(fresh.found, "") << "fields left at their default";

    std::string line = test::Line(sent);
    // The first line break has to be the last character, which shows that those inside the strings
    // were escaped. The reader is then given the line without it.
    ASSERT_EQ(line.find('\n'), line.size() - 1);
    WireReader reader;
    WireMessage* got = reader.Read(std::string_view(line).substr(0, line.size() - 1));
    ASSERT_TRUE(got);
    Compare same;
    VisitFields(same, *got, sent);
    EXPECT_EQ(same.found, "") << "fields that did not survive";

    // The state on its own, as the replay runner prints it.
    std::optional<PartyState> state = ReadState(StateToJson(*sent.state));
    ASSERT_TRUE(state);
    Compare alone;
    VisitFields(alone, *state, *sent.state);
    EXPECT_EQ(alone.found, "");
}

// A welcome with the awkward values of every kind, as the room wrote it before
// the codec moved here and as hosts and members wrote it until snapshots said
// which inputs the host had run: the protocol stays byte for byte, but for
// that one key at the end.
const std::string StoredLine =
    R"x({"version":1,"id":3,"seq":2147483647,"kind":"welcome","code":"12\"34\\56","error":"Kamer is vol (8 spelers).\n\t\u0001 é😀 �",)x"
    R"x("x":-0.0015,"z":1e+30,"jump":true,"state":{"game":2,"round":7,"seed":-419,"targetColor":3,)x"
    R"x("teamScore":5,"elapsed":12.345678,"duration":60,"phaseTime":0.345678,"results":true,"players":[{"id":0,)x"
    R"x("score":0,"checkpoint":0,"color":0,"bot":false,"finished":false,"x":-3.3,"y":1e-45,"z":3.4028235e+38,)x"
    R"x("vy":-7.7777777,"stun":0,"lastInput":11.9,"ax":0.70710677,"az":-0.70710677,"jump":false},{"id":1,)x"
    R"x("score":3,"checkpoint":1,"color":1,"bot":true,"finished":false,"x":-3.2,"y":1e-45,"z":1.7014117e+38,)x"
    R"x("vy":-7.7777777,"stun":0,"lastInput":11.9,"ax":0.70710677,"az":-0.70710677,"jump":true},{"id":2,)x"
    R"x("score":6,"checkpoint":2,"color":2,"bot":true,"finished":false,"x":-3.1,"y":-0.0,"z":1.1342745e+38,)x"
    R"x("vy":-7.7777777,"stun":0,"lastInput":11.9,"ax":0.70710677,"az":-0.70710677,"jump":false},{"id":3,)x"
    R"x("score":9,"checkpoint":0,"color":3,"bot":true,"finished":false,"x":-3,"y":1e-45,"z":8.5070587e+37,)x"
    R"x("vy":-7.7777777,"stun":0,"lastInput":11.9,"ax":0.70710677,"az":-0.70710677,"jump":true},{"id":4,)x"
    R"x("score":12,"checkpoint":1,"color":4,"bot":true,"finished":true,"x":-2.8999999,"y":1e-45,"z":6.805647e+37,)x"
    R"x("vy":-7.7777777,"stun":0,"lastInput":11.9,"ax":0.70710677,"az":-0.70710677,"jump":false},{"id":5,)x"
    R"x("score":15,"checkpoint":2,"color":5,"bot":true,"finished":false,"x":-2.8,"y":1e-45,"z":5.6713724e+37,)x"
    R"x("vy":-7.7777777,"stun":7.038531e-26,"lastInput":11.9,"ax":0.70710677,"az":-0.70710677,"jump":true},)x"
    R"x({"id":6,"score":18,"checkpoint":0,"color":6,"bot":true,"finished":false,"x":-2.6999998,"y":1e-45,)x"
    R"x("z":4.8611764e+37,"vy":-7.7777777,"stun":0,"lastInput":11.9,"ax":0.70710677,"az":-0.70710677,)x"
    R"x("jump":false},{"id":7,"score":21,"checkpoint":1,"color":7,"bot":true,"finished":false,"x":-2.6,)x"
    R"x("y":1e-45,"z":4.2535293e+37,"vy":-7.7777777,"stun":0,"lastInput":11.9,"ax":0.70710677,"az":-0.70710677,)x"
    R"x("jump":true}],"treasure":[true,false,false,false,false,false,false,false,false,true,false,)x"
    R"x(false,false,false,false,false,false,false,false,false,false,false,false,true]}})x";

// Builds the message that StoredLine spells out. The two belong together: a value changed here
// needs the same change in the text.
WireMessage StoredMessage() {
    PartyState s;
    s.game = 2;
    s.round = 7;
    s.seed = -419;
    s.targetColor = 3;
    s.teamScore = 5;
    s.elapsed = 12.345678f;
    s.duration = 60;
    s.phaseTime = 0.345678f;
    s.results = true;
    for (int i = 0; i < 8; ++i) {
        // The constructor gives the seat its id and its colour from i; neither is set below, and
        // the stored line shows both as i.
        PlayerState p(i);
        p.score = 3 * i;
        p.checkpoint = i % 3;
        p.bot = i != 0;
        p.finished = i == 4;
        // Computed in float, so some results fall beside the round decimal: seat 3 gives -3, but
        // seat 4 gives -2.8999999. The stored line has the shortest digits that read back as the
        // same float.
        p.x = 0.1f * static_cast<float>(i) - 3.3f;
        // The denormal and the negative zero are both easily lost as 0 in writing or reading.
        p.y = i == 2 ? -0.0f : 1e-45f;
        p.z = FLT_MAX / static_cast<float>(i + 1);
        p.vy = -7.7777777f;
        p.stun = i == 5 ? 7.038531e-26f : 0.0f;
        p.lastInput = 11.9f;
        p.ax = 0.70710677f;
        p.az = -0.70710677f;
        p.jump = i % 2 == 1;
        s.players.push_back(p);
    }
    s.treasure[0] = s.treasure[23] = s.treasure[9] = true;
    WireMessage m;
    m.id = 3;
    m.seq = 2147483647;
    m.kind = "welcome";
    m.code = "12\"34\\56";
    // The control byte \x01 goes out as an escape. The \xff is not valid UTF-8 and cannot go out
    // as it is.
    m.error = "Kamer is vol (8 spelers).\n\t\x01 é😀 \xff";
    m.x = -1.5e-3f;
    m.z = 1e30f;
    m.jump = true;
    m.state = s;
    return m;
}

TEST(StateCodecTest, TheLineIsTheOneTheRoomHasAlwaysWritten) {
    WireMessage m = StoredMessage();
    m.applied = {0, 0, 0, 41, 0, 0, 0, -2};
    const std::string now =
        StoredLine.substr(0, StoredLine.size() - 1) + R"(,"applied":[0,0,0,41,0,0,0,-2]})";
    EXPECT_EQ(test::Line(m), now + "\n");
    std::string viaPointer;
    WireMessage bare = m;
    bare.state.reset();
    WriteWireLine(viaPointer, bare, &*m.state);
    EXPECT_EQ(viaPointer, now + "\n") << "a host's live state, passed beside the message";
    m.applied.clear();

    WireReader reader;
    WireMessage* back = reader.Read(StoredLine);
    ASSERT_TRUE(back);
    m.error = "Kamer is vol (8 spelers).\n\t\x01 é😀 \uFFFD"; // the bad byte went out as U+FFFD
    Compare same;
    VisitFields(same, *back, m);
    EXPECT_EQ(same.found, "") << "a line from before `applied` reads with none";
}

// A member of before reads a snapshot with `applied` as it read one without:
// its reader passes over a key it has no field for, whatever the key holds.
// Wrong entries of the list read as 0.
TEST(StateCodecTest, KeysAReaderDoesNotKnowArePassedOver) {
    WireReader reader;
    const std::string base = R"({"kind":"state","seq":4,"applied":[1,"x",2.5,3])";
    WireMessage* m = reader.Read(base + "}");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->applied, (std::vector<std::int32_t>{1, 0, 0, 3}));
    for (const char* later : {R"(,"later":[1,2,{"a":3}])", R"(,"later":{"x":1})", R"(,"later":"text")"}) {
        SCOPED_TRACE(later);
        m = reader.Read(base + later + "}");
        ASSERT_TRUE(m);
        EXPECT_EQ(m->seq, 4);
        EXPECT_EQ(m->applied, (std::vector<std::int32_t>{1, 0, 0, 3}));
    }
    m = reader.Read(R"({"kind":"state","applied":{"3":1}})");
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->applied.empty()) << "no list, no entries";
}

TEST(StateCodecTest, KeysInDeclarationOrderOnOneLine) {
    PartyState s;
    // One seat is added because a new state has none, and the text would otherwise show no player
    // keys. The 24 treasure flags are there from the start.
    s.players.push_back(PlayerState(0));
    EXPECT_EQ(
        StateToJson(s),
        R"({"game":0,"round":0,"seed":419,"targetColor":0,"teamScore":0,"elapsed":0,"duration":0,"phaseTime":0,)"
        R"("results":false,"players":[{"id":0,"score":0,"checkpoint":0,"color":0,"bot":true,"finished":false,)"
        R"("x":0,"y":0,"z":0,"vy":0,"stun":0,"lastInput":0,"ax":0,"az":0,"jump":false}],"treasure":[false,false,)"
        R"(false,false,false,false,false,false,false,false,false,false,false,false,false,false,false,false,false,)"
        R"(false,false,false,false,false]})");
}

TEST(StateCodecTest, ReadsWhatArrivesWithoutJudgingItsShape) {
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
    // A list that is absent or of the wrong type reads as empty, even the treasure, which has 24
    // flags in a new state. Inside a list each element counts, whatever its type, so the last row
    // keeps three seats and three flags.
    for (const Case& c : cases) {
        auto s = ReadState(c.text);
        ASSERT_TRUE(s) << c.text;
        EXPECT_EQ(s->players.size(), c.players) << c.text;
        EXPECT_EQ(s->treasure.size(), c.treasure) << c.text;
    }
    auto odd = ReadState(cases[3].text);
    EXPECT_EQ(odd->players[1].id, 4);
    EXPECT_EQ(odd->players[1].x, 0.0f);
    EXPECT_EQ(odd->players[0], PlayerState()) << "a seat that is no object is a default one";
    EXPECT_EQ(odd->treasure, (std::vector<bool>{true, false, false}));
    EXPECT_EQ(ReadState(R"({"seed":"x"})")->seed, 419) << "a wrong type takes a new state's value";
    // The top level has to be a complete object: an array, a number or a text that breaks off
    // gives no state at all.
    EXPECT_FALSE(ReadState("[]").has_value());
    EXPECT_FALSE(ReadState("3").has_value());
    EXPECT_FALSE(ReadState("{").has_value());
}

TEST(StateCodecTest, RepeatedKeysWrongTypesAndJunk) {
    // Wrong types, repeated keys, nested junk, and elements that are no seats.
    const std::string text =
        R"({"game":2,"players":[{"id":1,"x":{"a":[1]},"x":2.5,"bot":1},7,[{}],{"score":-4}],)"
        R"("round":"x","treasure":[true,1,{"t":true},[true],false,true],"seed":3.0,"game":1.5})";
    std::optional<PartyState> alone = ReadState(text);
    ASSERT_TRUE(alone);
    WireReader reader;
    // The same text goes through both readers, alone and inside a message, and the loop below
    // holds them to the same results.
    WireMessage* line = reader.Read(R"({"kind":"state","state":)" + text + "}");
    ASSERT_TRUE(line && line->state);
    for (const PartyState& s : {*alone, *line->state}) {
        // A later wrong value does not leave the earlier one standing: "game" was 2, then 1.5, and
        // ends at the default 0. The reverse holds for "x" of the first seat, where an object is
        // followed by 2.5 and the 2.5 counts.
        EXPECT_EQ(s.game, 0) << "the last game, 1.5, is no integer";
        // Written as 3.0, but its value is whole, so it is accepted as an integer.
        EXPECT_EQ(s.seed, 3);
        EXPECT_EQ(s.round, 0);
        // The elements are an object, a 7, an array and another object. The array counts as one
        // default seat, and the object inside it does not become a seat of its own.
        ASSERT_EQ(s.players.size(), 4u);
        EXPECT_EQ(s.players[0].id, 1);
        EXPECT_EQ(s.players[0].x, 2.5f);
        EXPECT_TRUE(s.players[0].bot) << "1 is no boolean: the default, true";
        EXPECT_EQ(s.players[1], PlayerState());
        EXPECT_EQ(s.players[3].score, -4);
        // The object and the array each give one false; the true inside them is not picked up as a
        // flag.
        EXPECT_EQ(s.treasure, (std::vector<bool>{true, false, false, false, false, true}));
    }
}

TEST(WireReaderTest, AKeyGivenTwiceKeepsItsLastValue) {
    struct Case {
        const char* line;
        bool read;
        std::int32_t seq;
        const char* code;
        bool hasState;
        std::int32_t round;
    };
    // A line is read only if its last "kind" is a string, so null or an array after "join" refuses
    // it, while 5 followed by "join" is fine. A second "state" replaces the first as a whole:
    // round 5 is gone when the later object names only a game.
    const Case cases[] = {
        {R"({"kind":"x","seq":1,"seq":2})", true, 2, "", false, 0},
        {R"({"kind":"x","seq":1,"seq":"2"})", true, 0, "", false, 0},
        {R"({"kind":5,"kind":"join","code":"a","code":"b"})", true, 0, "b", false, 0},
        {R"({"kind":"join","kind":null})", false, 0, "", false, 0},
        {R"({"kind":"join","kind":["join"]})", false, 0, "", false, 0},
        {R"({"kind":"s","state":{"game":2,"round":5},"state":{"game":1}})", true, 0, "", true, 0},
        {R"({"kind":"s","state":{"round":5},"state":[]})", true, 0, "", false, 0},
        {R"({"kind":"s","state":7,"state":{"round":5}})", true, 0, "", true, 5},
    };
    WireReader reader;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        WireMessage* m = reader.Read(c.line);
        ASSERT_EQ(m != nullptr, c.read);
        // A refused line gives a null pointer, so there are no fields to compare.
        if (!m) continue;
        EXPECT_EQ(m->seq, c.seq);
        EXPECT_EQ(m->code, c.code);
        ASSERT_EQ(m->state.has_value(), c.hasState);
        if (m->state) {
            EXPECT_EQ(m->state->round, c.round);
        }
    }
}

TEST(WireReaderTest, ANumberBeyondFloatRangeAnywhereRefusesTheLine) {
    struct Case {
        const char* line;
        bool read;
        float x;
    };
    // Too small is accepted and too large is not: 1e-50 becomes 0, but 1e39 refuses the whole
    // line. That holds for the integer seq, for a key no record has and for a seat deep inside the
    // state, where a wrong type would merely give a default.
    const Case cases[] = {
        {R"({"kind":"x","x":3.4028235e38})", true, FLT_MAX},
        {R"({"kind":"x","x":1e-50})", true, 0},
        {R"({"kind":"x","x":-1e-45})", true, -1e-45f},
        {R"({"kind":"x","x":1e39})", false, 0},
        {R"({"kind":"x","seq":-1e39})", false, 0},
        {R"({"kind":"x","note":[{"deep":[1e39]}]})", false, 0},
        {R"({"kind":"x","state":{"players":[{"x":-3.5e38}]}})", false, 0},
        {R"({"kind":"x","x":1e400})", false, 0},
    };
    WireReader reader;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        WireMessage* m = reader.Read(c.line);
        ASSERT_EQ(m != nullptr, c.read);
        if (m) {
            // Compared by bits, so the 0 that 1e-50 becomes has to be a positive zero.
            EXPECT_EQ(std::bit_cast<std::uint32_t>(m->x), std::bit_cast<std::uint32_t>(c.x));
        }
    }
}

TEST(WireReaderTest, EachLineReadsAsIfTheReaderWereNew) {
    WireMessage full = StoredMessage();
    std::string fullLine = test::Line(full);
    fullLine.pop_back();
    WireReader reader;
    // Fills every field of the reader first, so that anything carried over into the next line
    // would show.
    ASSERT_TRUE(reader.Read(fullLine));
    const char* lines[] = {R"({"kind":"input"})", R"({"kind":"s","state":{}})",
                           R"({"kind":"x","state":{"players":[{}]}})"};
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        WireMessage* m = reader.Read(line);
        ASSERT_TRUE(m);
        std::optional<WireMessage> alone = ParseWireMessage(line);
        ASSERT_TRUE(alone);
        EXPECT_EQ(*m, *alone);
        // Fills the reader again, so each short line follows the full one and not the short line
        // before it.
        ASSERT_TRUE(reader.Read(fullLine));
    }
    // Text after the closing brace refuses the line, even though the object before it is complete.
    EXPECT_FALSE(reader.Read("{\"kind\":\"x\"} x"));
    EXPECT_EQ(*reader.Read(fullLine), *ParseWireMessage(fullLine)) << "a refused line leaves nothing behind";
}

TEST(WireReaderTest, ALineMayNestAsDeepAsItsLengthAllows) {
    // 16384 units at most, so never deeper than 8192.
    const std::string deep =
        R"({"kind":"join","deep":)" + std::string(8000, '[') + std::string(8000, ']') + "}";
    WireReader reader;
    WireMessage* m = reader.Read(deep);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->kind, "join");
    // The brackets alone are 2 * 8193 = 16386 characters, past the 16384 a line may have. The line
    // above has 16000 of them and fits.
    EXPECT_FALSE(
        reader.Read(R"({"kind":"join","deep":)" + std::string(8193, '[') + std::string(8193, ']') + "}"));
}

TEST(WireReaderTest, AWarmReaderAllocatesNothing) {
    // The lines of a room in play: snapshots, inputs, and a snapshot again.
    WireMessage snapshot = StoredMessage();
    snapshot.kind = "state";
    WireMessage input = test::Message("input");
    input.seq = 4;
    std::string state = test::Line(snapshot), move = test::Line(input);
    state.pop_back();
    move.pop_back();
    WireReader reader;
    // One read of each line lets the reader grow the storage it needs; the count starts only after
    // that.
    ASSERT_TRUE(reader.Read(state));
    ASSERT_TRUE(reader.Read(move));
    const long before = AllocationCount();
    int players = 0;
    // Inputs come between the snapshots on purpose: the storage for eight seats has to outlast a
    // line that brings none, or the next snapshot would allocate it again.
    for (int i = 0; i < 50; ++i) {
        WireMessage* m = reader.Read(i % 3 == 0 ? move : state);
        ASSERT_TRUE(m && m->state);
        players += static_cast<int>(m->state->players.size());
    }
    EXPECT_EQ(AllocationCount() - before, 0);
    // Of i = 0 to 49, 17 are multiples of 3 and read the input; the other 33 read a snapshot of
    // eight seats, 264 in all. Seats left over in an input would push the total higher.
    EXPECT_EQ(players, 33 * 8);
}

} // namespace
} // namespace zindle
