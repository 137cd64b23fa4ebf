// Messages and line framing: the written form, and Read on a real loopback
// connection fed by a raw sender (pieces, many lines, every limit, bad bytes).

#include "Runtime/PrivateRoom/Peer.h"
#include "tests/support/Loopback.h"

#include <cfloat>
#include <cmath>
#include <gtest/gtest.h>

namespace zindle {
namespace {

using test::Eventually;
using test::ManualClock;

// Builds a state whose numbers are hard to write as text: long fractions, extremes and signed
// zero. A writer that rounds to a few digits would change some of them and fail the round trip.
PartyState LiveState() {
    PartyState s;
    s.game = 2;
    s.round = 7;
    s.targetColor = 3;
    s.teamScore = 5;
    s.elapsed = 12.345678f;
    s.duration = 60;
    s.phaseTime = 0.345678f;
    for (int i = 0; i < 8; ++i) {
        PlayerState p(i);
        p.score = 3 * i;
        p.bot = i != 0;
        p.x = 0.1f * static_cast<float>(i) - 3.3f;
        p.y = i == 2 ? -0.0f : 1e-45f; // a negative zero and a denormal must survive
        // For i = 0 this is FLT_MAX itself, the largest finite float; the other players get
        // fractions of it.
        p.z = FLT_MAX / static_cast<float>(i + 1);
        p.vy = -7.7777777f;
        p.lastInput = 11.9f;
        p.ax = 0.70710677f;
        p.az = -0.70710677f;
        p.jump = i % 2 == 1;
        s.players.push_back(p);
    }
    s.treasure[0] = s.treasure[23] = true;
    return s;
}

TEST(WireMessageTest, WritesEveryKeyInFieldOrderOnOneLine) {
    WireMessage join = test::Message("join");
    join.code = "123456";
    // The comparison is exact, so adding, renaming or reordering a key changes the wire form and
    // fails here. The final line feed is in an ordinary literal because a raw one would hold a
    // backslash and an n.
    EXPECT_EQ(
        test::Line(join),
        R"({"version":1,"id":0,"seq":0,"kind":"join","code":"123456","error":"","x":0,"z":0,"jump":false,)"
        R"("state":{"game":0,"round":0,"seed":419,"targetColor":0,"teamScore":0,"elapsed":0,"duration":0,)"
        R"("phaseTime":0,"results":false,"players":[],"treasure":[]},"applied":[]})"
        "\n");
}

TEST(WireMessageTest, AStateTravelsBitForBit) {
    WireMessage m = test::Message("state");
    m.state = LiveState();
    std::string line = test::Line(m);
    ASSERT_EQ(line.back(), '\n');
    // The first line feed must also be the last byte, since a feed inside the message would make
    // the receiver split it in two.
    EXPECT_EQ(line.find('\n'), line.size() - 1);
    // The parser is given the text without its line feed, as the framing strips that before
    // parsing.
    auto back = ParseWireMessage(std::string_view(line).substr(0, line.size() - 1));
    ASSERT_TRUE(back && back->state);
    EXPECT_EQ(*back->state, *m.state);
    // Floating-point comparison treats -0.0 and 0.0 as equal, so the lost sign would go unnoticed
    // without this check.
    EXPECT_TRUE(std::signbit(back->state->players[2].y));
}

TEST(WireMessageTest, ReadsKeysInAnyOrderAndToleratesOddValues) {
    struct Case {
        const char* line;
        bool parses;
        std::int32_t version, id, seq;
        const char* kind;
        const char* code;
        float x;
        bool jump, hasState;
    };
    // A string "kind" is the one key a message cannot do without, though it may be empty. 3.0 is
    // read as the integer 3, while 4294967296 is 2^32, does not fit 32 bits and falls back to 0.
    // An array given as "state" counts as no state, but an empty object counts as one.
    const Case cases[] = {
        {R"({"jump":true,"kind":"input","seq":4,"x":0.5,"version":1,"extra":[1,2]})", true, 1, 0, 4, "input",
         "", 0.5f, true, false},
        // Wrong types and missing keys take the values of a new message.
        {R"({"kind":"input","version":"1","seq":"9","x":"1","jump":1,"code":5})", true, 1, 0, 0, "input", "",
         0, false, false},
        {R"({"kind":"welcome","id":3.0,"state":[1]})", true, 1, 3, 0, "welcome", "", 0, false, false},
        {R"({"kind":"state","id":4294967296,"x":1e30,"state":{}})", true, 1, 0, 0, "state", "", 1e30f, false,
         true},
        {R"({"kind":"","version":2,"code":"\u00e9\ud83d\ude00"})", true, 2, 0, 0, "", "é😀", 0, false, false},
        {R"({"kind":5})", false, 0, 0, 0, "", "", 0, false, false},
        {R"({"kind":null})", false, 0, 0, 0, "", "", 0, false, false},
        {R"({"version":1})", false, 0, 0, 0, "", "", 0, false, false},
        {R"([{"kind":"join"}])", false, 0, 0, 0, "", "", 0, false, false},
        {R"("join")", false, 0, 0, 0, "", "", 0, false, false},
        {R"({"kind":"join"} {"kind":"join"})", false, 0, 0, 0, "", "", 0, false, false},
        {R"({"kind":"join","x":NaN})", false, 0, 0, 0, "", "", 0, false, false},
        {"", false, 0, 0, 0, "", "", 0, false, false},
        {"   ", false, 0, 0, 0, "", "", 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        auto m = ParseWireMessage(c.line);
        ASSERT_EQ(m.has_value(), c.parses);
        // For a row that must not parse, the remaining columns are filler and are not compared.
        if (!m) continue;
        EXPECT_EQ(m->version, c.version);
        EXPECT_EQ(m->id, c.id);
        EXPECT_EQ(m->seq, c.seq);
        EXPECT_EQ(m->kind, c.kind);
        EXPECT_EQ(m->code, c.code);
        EXPECT_EQ(m->x, c.x);
        EXPECT_EQ(m->jump, c.jump);
        EXPECT_EQ(m->state.has_value(), c.hasState);
    }
}

// A Peer on one end of a loopback connection, a raw sender on the other.
class Wire {
public:
    // Both ends live in the test's own thread. The peer takes over the local connection and
    // records the clock's starting value as the time it was last seen.
    Wire() {
        test::LoopbackPair pair = test::ConnectedPair();
        remote = std::move(pair.remote);
        peer = std::make_unique<Peer>(std::move(pair.local), clock.now);
    }

    // Waits until the receiving side holds exactly `bytes` unread bytes, so
    // that one Read sees them all.
    void Arrived(std::size_t bytes) {
        // The count must match exactly, so bytes left unread from an earlier send would make this
        // wait fail. Comparing with an optional also keeps a failed query from passing as zero
        // bytes.
        ASSERT_TRUE(Eventually([&] {
            return peer->client->Available() == std::optional<std::size_t>(bytes);
        })) << "expected "
            << bytes << " bytes waiting";
    }
    // A false result means the connection is finished or its framing is broken. Messages pile up
    // in received over successive calls and are not cleared in between.
    bool ReadOnce() {
        return Read(peer.get(), buffer, reader, clock.now, [&](WireMessage& m) { received.push_back(m); });
    }
    // A failed ASSERT leaves only this helper, not the test that called it, so the test carries on
    // after the failure is recorded.
    void SendAndArrive(std::string_view bytes) {
        ASSERT_TRUE(remote.Send(bytes));
        Arrived(bytes.size());
    }
    // Sends `bytes` while reading, as a real room would; false once a read fails.
    bool Stream(std::string_view bytes) {
        // Sending and reading take turns because one thread plays both sides: sending a large text
        // in one go could fill the socket buffers with nobody emptying them.
        std::size_t sent = 0;
        bool ok = true;
        Eventually([&] {
            if (sent < bytes.size()) {
                auto n = remote.connection.Send(
                    std::as_bytes(std::span(bytes.data() + sent, bytes.size() - sent)));
                // The connection may take part of the bytes or none at all, so the position
                // advances by what was accepted and the rest is offered again.
                if (n) sent += *n;
            }
            ok = ReadOnce();
            // Stops at the first failed read, or once everything is sent and the socket is empty.
            // Complete lines can still be waiting in the peer's own buffer then, because one read
            // hands over a limited number.
            return !ok ||
                   (sent == bytes.size() && peer->client->Available() == std::optional<std::size_t>(0));
        });
        return ok;
    }

    ManualClock clock;
    ReceiveBuffer buffer{};
    WireReader reader;
    test::RawPeer remote;
    std::unique_ptr<Peer> peer;
    std::vector<WireMessage> received;
};

// Tests use the Wire members directly. Table tests build a new Wire per row instead, since a
// failed read or leftover text would spoil the next row.
class FramingTest : public testing::Test, public Wire {};

std::string Kind(std::string kind) {
    return test::Line(test::Message(std::move(kind)));
}

TEST_F(FramingTest, APeerStartsUnjoinedAndSeenNow) {
    EXPECT_EQ(peer->id, -1);
    EXPECT_EQ(peer->seq, -1);
    EXPECT_TRUE(peer->buffer.empty());
    EXPECT_TRUE(peer->client->IsOpen());
}

TEST_F(FramingTest, ALineInPiecesIsHandedOverWhenItsFeedArrives) {
    std::string line = Kind("join");
    clock.now = 5;
    SendAndArrive(line.substr(0, 10));
    EXPECT_TRUE(ReadOnce());
    // Ten bytes are already sent and the line feed is held back, which leaves size - 11. For a
    // line of 100 bytes that is bytes 10 to 98, with the feed at 99 sent later.
    SendAndArrive(line.substr(10, line.size() - 11));
    EXPECT_TRUE(ReadOnce());
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(peer->seen, 0) << "seen moves only with a complete message";
    clock.now = 7;
    SendAndArrive("\n");
    EXPECT_TRUE(ReadOnce());
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].kind, "join");
    EXPECT_EQ(peer->seen, 7);
    EXPECT_TRUE(peer->buffer.empty());
}

TEST_F(FramingTest, SeveralLinesInOneReadKeepTheirOrderUpToSixtyFour) {
    std::string many; // short lines, so that all 70 fit one receive
    for (int i = 1; i <= 70; ++i)
        many += "{\"kind\":\"input\",\"seq\":" + std::to_string(i) + "}\n";
    // Unless the lines fit one receive, the second read might get its messages from the socket,
    // and the test would not show that held-back lines are served from the buffer.
    ASSERT_LT(many.size(), ReceiveBufferSize);
    SendAndArrive(many);
    EXPECT_TRUE(ReadOnce());
    ASSERT_EQ(received.size(), 64u);
    EXPECT_TRUE(ReadOnce()) << "the rest waits in the buffer, no new bytes needed";
    ASSERT_EQ(received.size(), 70u);
    for (int i = 0; i < 70; ++i)
        EXPECT_EQ(received[i].seq, i + 1);
    // With nothing buffered and nothing arriving, a read still succeeds and hands over no message
    // twice.
    EXPECT_TRUE(ReadOnce());
    EXPECT_EQ(received.size(), 70u);
}

TEST_F(FramingTest, ABurstOfShortLinesLongerThanTheLimitIsAllHandedOver) {
    // Far more than 32768 units in all, far more than 64 lines per receive:
    // complete lines held back are not text waiting for a line feed.
    std::string burst;
    const int count = 4000;
    for (int i = 1; i <= count; ++i)
        burst += "{\"kind\":\"input\",\"seq\":" + std::to_string(i) + "}\n";
    // The burst is about 110,000 bytes of ASCII, one unit each, so counting held-back complete
    // lines against the limit would fail the read.
    ASSERT_GT(burst.size(), 3 * MaxBufferedUnits);
    EXPECT_TRUE(Stream(burst));
    // Stream returns once the socket is empty, but at 64 lines a read, 4000 lines need at least 63
    // reads. Further reads drain what is still buffered.
    EXPECT_TRUE(Eventually([&] {
        ReadOnce();
        return received.size() == static_cast<std::size_t>(count);
    }));
    ASSERT_EQ(received.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(received[static_cast<std::size_t>(i)].seq, i + 1);
}

// A "join" line whose code is padded with `fill` until the line holds `units` UTF-16 units.
std::string LineOfUnits(std::size_t units, std::string_view fill, std::size_t fillUnits) {
    std::string head = R"({"kind":"join","code":")", tail = R"("})";
    // The head is 23 units and the tail 2, so units must be at least 25 or this unsigned
    // subtraction wraps. For 16384 units, 16359 remain: 8179 emoji of two units each, plus one 'a'
    // for the odd unit. The line feed is not counted.
    std::size_t room = units - head.size() - tail.size();
    std::string code;
    for (std::size_t i = 0; i < room / fillUnits; ++i)
        code += fill;
    code.append(room % fillUnits, 'a');
    return head + code + tail + "\n";
}

TEST_F(FramingTest, LineLengthIsCountedInUtf16Units) {
    struct Case {
        const char* name;
        const char* fill;
        std::size_t fillUnits;
        std::size_t units;
        bool ok;
    };
    // The "é" line at the limit takes 32743 bytes before its feed, and still passes. A limit
    // counted in bytes would refuse it, and one counted in code points would let the astral line
    // one past the limit through.
    const Case cases[] = {
        {"ascii at the limit", "a", 1, 16384, true},    {"ascii one past", "a", 1, 16385, false},
        {"two-byte at the limit", "é", 1, 16384, true}, {"two-byte one past", "é", 1, 16385, false},
        {"astral at the limit", "😀", 2, 16384, true},   {"astral one past", "😀", 2, 16385, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Wire fresh;
        std::string line = LineOfUnits(c.units, c.fill, c.fillUnits);
        EXPECT_EQ(fresh.Stream(line), c.ok);
        EXPECT_EQ(fresh.received.size(), c.ok ? 1u : 0u);
        if (c.ok) {
            // Both sizes are in bytes here: 25 for the JSON around the code and 1 for the line
            // feed.
            EXPECT_EQ(fresh.received[0].code.size(), line.size() - 26);
        }
    }
}

TEST_F(FramingTest, AtMost32768UnitsMayWaitForTheirLineFeed) {
    struct Case {
        const char* fill;
        std::size_t count;
        bool ok;
    };
    // None of these texts holds a line feed, so they stay buffered as one unfinished line. 32768
    // times "é" is 65536 bytes but 32768 units, which is just allowed.
    const Case cases[] = {{"a", 32768, true}, {"a", 32769, false}, {"é", 32768, true}, {"é", 32769, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fill) + " x " + std::to_string(c.count));
        Wire fresh;
        std::string text;
        for (std::size_t i = 0; i < c.count; ++i)
            text += c.fill;
        EXPECT_EQ(fresh.Stream(text), c.ok);
    }
}

TEST_F(FramingTest, WhatBreaksTheFramingFailsTheRead) {
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t handedOver;
        bool ok;
    };
    // A bad line does not take back the good one before it, hence one message and a failed read in
    // the second row. The zero byte row passes its length of 15, as the string would otherwise end
    // at that byte. A carriage return gets through as JSON whitespace, and version 2 is not the
    // framing's to refuse.
    const Case cases[] = {
        {"empty line", "\n", 0, false},
        {"empty line after a good one", Kind("join") + "\n", 1, false},
        {"missing kind", "{\"version\":1}\n", 0, false},
        {"kind of the wrong type", "{\"kind\":1}\n", 0, false},
        {"not json", "hello\n", 0, false},
        {"a zero byte after the object", std::string("{\"kind\":\"a\"}\0{\n", 15), 0, false},
        {"a carriage return is not a line end", "{\"kind\":\"a\"}\r\n", 1, true},
        {"empty kind is a kind", Kind(""), 1, true},
        {"version 2 is handed over", "{\"kind\":\"join\",\"version\":2}\n", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Wire fresh;
        fresh.SendAndArrive(c.bytes);
        EXPECT_EQ(fresh.ReadOnce(), c.ok);
        EXPECT_EQ(fresh.received.size(), c.handedOver);
    }
}

TEST_F(FramingTest, UnicodeSurvivesReceivesThatCutItAndBadBytesBecomeReplacements) {
    // "é" is C3 A9; cut between its two bytes it must still arrive whole.
    SendAndArrive("{\"kind\":\"join\",\"code\":\"\xC3");
    EXPECT_TRUE(ReadOnce());
    // The first byte completes the "é" begun in the previous receive; the other two begin an emoji
    // that the next receive finishes.
    SendAndArrive("\xA9\xF0\x9F");
    EXPECT_TRUE(ReadOnce());
    // After the emoji's last two bytes, FF is invalid by itself and gives one replacement. E2 82
    // is a valid start cut short by the quote, so its two bytes give one more.
    SendAndArrive("\x98\x80\xFF\xE2\x82\"}\n");
    EXPECT_TRUE(ReadOnce());
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].code, "é😀\uFFFD\uFFFD");
}

TEST(Utf8DecodingTest, EveryIllFormedSubsequenceBecomesOneReplacement) {
    struct Case {
        const char* name;
        std::vector<std::string> pieces; // the code's bytes, as separate receives
        std::string code;
    };
    const std::string R = "\uFFFD";
    // The number of replacements depends on how far a sequence was still possible. E0 cannot be
    // followed by 80, so E0 80 AF breaks at each byte and gives three, while E2 82 is a proper
    // beginning and gives one when "z" interrupts it. Where the receives are cut must make no
    // difference.
    const Case cases[] = {
        {"lone continuation", {"a\x80z"}, "a" + R + "z"},
        {"overlong slash", {"\xC0\xAF"}, R + R},
        {"overlong three-byte", {"\xE0\x80\xAF"}, R + R + R},
        {"surrogate", {"\xED\xA0\x80"}, R + R + R},
        {"above U+10FFFF", {"\xF4\x90\x80\x80"}, R + R + R + R},
        {"F5 and up", {"\xF5\xFF"}, R + R},
        {"truncated three-byte", {"\xE2\x82z"}, R + "z"},
        {"euro whole", {"\xE2\x82\xAC"}, "€"},
        {"euro cut after one", {"\xE2", "\x82\xAC"}, "€"},
        {"euro cut after two", {"\xE2\x82", "\xAC"}, "€"},
        {"astral cut three ways", {"\xF0", "\x9F", "\x98\x80"}, "😀"},
        {"cut then broken", {"\xE2\x82", "z"}, R + "z"},
        {"largest code point", {"\xF4\x8F\xBF\xBF"}, "\xF4\x8F\xBF\xBF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        WireReader reader;
        // TakeBytes is handed the bytes directly, so the peer needs no working connection, and the
        // pieces arrive exactly as cut.
        Peer peer(net::TcpConnection(), 0);
        std::vector<WireMessage> got;
        auto collect = [&](WireMessage& m) { got.push_back(m); };
        std::vector<std::string> pieces = c.pieces;
        // The JSON around the code joins the first and last pieces, so the cuts stay where the row
        // puts them. With a single piece, both additions go to the same string.
        pieces.front().insert(0, R"({"kind":"x","code":")");
        pieces.back() += "\"}\n";
        for (const std::string& piece : pieces)
            ASSERT_TRUE(TakeBytes(peer, std::as_bytes(std::span(piece.data(), piece.size())), reader,
                                  clock.now, collect));
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].code, c.code);
        // Taking out the line must also return its units to the count, or later lines would run
        // into the limit too early.
        EXPECT_EQ(peer.bufferUnits, 0u);
    }
}

TEST_F(FramingTest, TheOtherSideClosingFailsTheNextRead) {
    // A quiet but open connection is no failure, so the false result below can be put down to the
    // close.
    EXPECT_TRUE(ReadOnce());
    remote.Close();
    EXPECT_TRUE(Eventually([&] { return !ReadOnce(); }));

    // A complete line sent just before closing is still handed over first.
    Wire late;
    late.SendAndArrive(Kind("join"));
    late.remote.Close();
    // The read that delivers the last line still reports success; the close shows up in a later
    // one.
    EXPECT_TRUE(late.ReadOnce());
    EXPECT_EQ(late.received.size(), 1u);
    EXPECT_TRUE(Eventually([&] { return !late.ReadOnce(); }));
}

TEST_F(FramingTest, AHandlerMayCloseTheConnectionMidRead) {
    SendAndArrive(Kind("error") + Kind("join"));
    // Both lines come in through one read, so the handler runs again after it has closed the
    // connection. It closes the connection but leaves the Peer alive, and the read in progress
    // still succeeds; later sends and reads fail.
    EXPECT_TRUE(Read(peer.get(), buffer, reader, clock.now, [&](WireMessage& m) {
        received.push_back(m);
        peer->client->Close();
    }));
    EXPECT_EQ(received.size(), 2u) << "lines already buffered are still handed over";
    EXPECT_FALSE(Send(peer.get(), test::Message("input")));
    EXPECT_FALSE(ReadOnce());
}

TEST_F(FramingTest, SendsFailQuietlyOnceThePeerIsGone) {
    EXPECT_TRUE(Send(peer.get(), test::Message("state")));
    ASSERT_TRUE(remote.NextLine());
    remote.Close();
    // The first send after the other side closed may still be taken; the reset fails a later one.
    EXPECT_TRUE(Eventually([&] { return !Send(peer.get(), test::Message("state")); }));
    peer->client->Close();
    EXPECT_FALSE(Send(peer.get(), test::Message("state")));
    // A null peer is treated as one that is gone: Send and Read return false, so callers need no
    // check of their own.
    EXPECT_FALSE(Send(nullptr, test::Message("state")));
    EXPECT_FALSE(Read(nullptr, buffer, reader, clock.now, [](WireMessage&) {}));
}

} // namespace
} // namespace zindle
