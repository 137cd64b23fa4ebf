// 100 000 mutated copies of valid lines, fed to the reader: most straight into
// the framing (no socket, so it stays quick under the sanitizers), the rest
// through real sockets into a real client room and a real host room. Nothing
// may crash or leak, and whatever a client accepts must be safe to draw.

#include "RoomFixture.h"
#include "Runtime/PrivateRoom/RemoteStatePolicy.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>

namespace zindle {
namespace {

using namespace test;

// Every value a drawing reader could use as an index or a place is in range.
::testing::AssertionResult Drawable(const PartyState& s) {
    // The shape comes first because the loops below index eight players without another check.
    if (s.players.size() != 8 || s.treasure.size() != 24) return ::testing::AssertionFailure() << "shape";
    if (s.game < 0 || s.game > 3 || s.targetColor < 0 || s.targetColor > 3 || s.round < 0)
        return ::testing::AssertionFailure() << "game " << s.game << " colour " << s.targetColor;
    if (s.teamScore < 0 || s.teamScore > 24) return ::testing::AssertionFailure() << "team score";
    // The test is written as a negated range so that NaN, for which both comparisons are false, is
    // refused along with values outside the bounds.
    for (float t : {s.elapsed, s.duration, s.phaseTime})
        if (!(t >= 0 && t <= RemoteTimeBound)) return ::testing::AssertionFailure() << "clock " << t;
    for (int i = 0; i < 8; ++i) {
        const PlayerState& p = s.players[i];
        // Each seat must carry its own index as id and colour, so a reader may use either one as
        // an index without looking further.
        if (p.id != i || p.color != i || p.score < 0 || p.checkpoint < 0 || p.checkpoint > 2)
            return ::testing::AssertionFailure() << "seat " << i;
        for (float f : {p.x, p.y, p.z, p.vy})
            if (!(std::abs(f) <= RemotePositionBound)) return ::testing::AssertionFailure() << "place " << f;
        // These four need only be finite: no upper bound is asked of them, unlike the places
        // above.
        for (float f : {p.stun, p.lastInput, p.ax, p.az})
            if (!std::isfinite(f)) return ::testing::AssertionFailure() << "value " << f;
    }
    return ::testing::AssertionSuccess();
}

// The seeds, ordered so that cycling through them sends a full state in one
// line out of four: the small kinds are the common ones on a real wire, and
// it keeps the run to seconds under the sanitizers.
std::vector<std::string> ValidLines() {
    std::vector<std::string> big, small;
    // The last character of a written line is its newline. It comes off here so that mutations
    // fall inside the line, and the tests put it back after mutating.
    auto line = [](WireMessage m) {
        std::string text = Line(m);
        text.pop_back();
        return text;
    };
    for (PartyGame game : {PartyGame::Plaza, PartyGame::Obstacle, PartyGame::Color, PartyGame::Treasure}) {
        PartySimulation s;
        // Seat 3 stops being a bot, so the seeds hold human seats as well as bots.
        s.SetBot(3, false);
        s.Start(game);
        // Running 150 ticks moves the state away from its starting values, giving the mutations
        // varied numbers to damage.
        for (int i = 0; i < 150; ++i)
            s.Step(PartySimulation::Tick);
        WireMessage state = Message("state");
        state.state = s.State();
        big.push_back(line(state));
        WireMessage welcome = Message("welcome");
        // Ids start at 1 because seat 0 belongs to the host.
        welcome.id = 1 + static_cast<int>(game);
        welcome.state = s.State();
        big.push_back(line(welcome));
    }
    WireMessage join = Message("join");
    join.code = "123456";
    small.push_back(line(join));
    WireMessage input = Message("input");
    input.seq = 17;
    input.x = 0.70710677f;
    input.z = -0.25f;
    input.jump = true;
    small.push_back(line(input));
    WireMessage error = Message("error");
    error.error = "Kamer is vol (8 spelers).";
    small.push_back(line(error));

    std::vector<std::string> lines;
    // Four games give eight big lines, and each is followed by three small ones, 32 in all. With
    // three small lines, (3 * i + k) % 3 equals k, so each big line is followed by join, input and
    // error in that order.
    for (std::size_t i = 0; i < big.size(); ++i) {
        lines.push_back(big[i]);
        for (int k = 0; k < 3; ++k)
            lines.push_back(small[(3 * i + k) % small.size()]);
    }
    return lines;
}

// Deterministic: mt19937's sequence is fixed by the standard, and only its raw
// output is used (the distributions are not portable).
class Mutator {
public:
    // Applies one to three mutations in a row to a copy, each working on the result of the one
    // before. An earlier one may have emptied the text, which is why the byte changes check for
    // that.
    std::string Mutate(const std::string& original) {
        std::string s = original;
        int count = 1 + static_cast<int>(Below(3));
        for (int i = 0; i < count; ++i) {
            switch (Below(7)) {
            case 0:
                if (!s.empty()) s[Below(s.size())] ^= static_cast<char>(1 << Below(8));
                break;
            case 1:
                // Any byte may be written, a newline too, so one mutated line can reach the reader
                // as two.
                if (!s.empty()) s[Below(s.size())] = static_cast<char>(Below(256));
                break;
            case 2:
                // The + 1 lets the byte land after the last character, and keeps the draw
                // meaningful for an empty string.
                s.insert(s.begin() + static_cast<std::ptrdiff_t>(Below(s.size() + 1)),
                         static_cast<char>(Below(256)));
                break;
            case 3: {
                // A position equal to the size is valid for erase and removes nothing; a count
                // running past the end is cut off there.
                std::size_t at = Below(s.size() + 1);
                s.erase(at, Below(16));
                break;
            }
            case 4: {
                std::size_t at = Below(s.size() + 1);
                // Repeats up to 63 characters in place, which can double a key, a bracket or part
                // of a number.
                s.insert(at, s.substr(at, Below(64)));
                break;
            }
            case 5:
                ReplaceValue(s);
                break;
            default:
                // The new length is at most the old one, so this only cuts the tail off, sometimes
                // the whole line.
                s.resize(Below(s.size() + 1));
            }
        }
        return s;
    }

private:
    // Returns a number from 0 to n - 1, and 0 for n == 0, where the remainder would be undefined.
    // The slight bias of the remainder does not matter here.
    std::size_t Below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(random()) % n; }

    // Puts an extreme or mistyped value where a value stood.
    void ReplaceValue(std::string& s) {
        // 1e39 is beyond the range of a float while 1e30 is within it, 2147483648 is one more than
        // a 32-bit int holds, and 24 and 8 are one past the last treasure and the last seat. The
        // rest are wrong types or not JSON at all.
        static const char* values[] = {
            "1e39", "-1e39", "NaN", "99", "-1",   "2147483648", "-2147483649", "1e30", "-0",         "1e-50",
            "null", "\"x\"", "[]",  "{}", "true", "7",          "24",          "8",    "-2147483648"};
        // The search starts at a random place and takes the next colon, so nothing changes when
        // the start lies past the last one. A colon inside a text counts too.
        std::size_t colon = s.find(':', Below(s.size() + 1));
        if (colon == std::string::npos) return;
        // The value ends at the first comma or closing bracket, so of an array only the opening is
        // replaced: "a":[1,2] can become "a":99,2], which breaks the nesting as well.
        std::size_t end = s.find_first_of(",}]", colon + 1);
        if (end == std::string::npos) end = s.size();
        s.replace(colon + 1, end - colon - 1, values[Below(std::size(values))]);
    }

    // The fixed seed gives each test's own Mutator the same start, so its draws do not depend on
    // which tests ran before.
    std::mt19937 random{419};
};

// The three counts add up to the 100 000 lines of the whole run.
constexpr int DirectLines = 96000;
constexpr int ClientSocketLines = 2000;
constexpr int HostSocketLines = 2000;

TEST(MutationTest, TheFramingSurvivesMutatedLines) {
    const std::vector<std::string> valid = ValidLines();
    Mutator mutator;
    ManualClock clock;
    WireReader reader;
    auto peer = std::make_unique<Peer>(net::TcpConnection(), 0);
    int accepted = 0, handed = 0;
    // An ASSERT in a lambda leaves only the lambda, so the loop below looks for a fatal failure
    // itself after each line.
    auto check = [&](WireMessage& m) {
        ++handed;
        if (m.state && SanitizeRemoteState(*m.state)) {
            ++accepted;
            ASSERT_TRUE(Drawable(*m.state));
        }
    };
    for (int i = 0; i < DirectLines; ++i) {
        std::string line = mutator.Mutate(valid[i % valid.size()]) + "\n";
        // A refusal ends the connection, so the next line starts with a fresh peer and no
        // half-read bytes from the last one.
        if (!TakeBytes(*peer, std::as_bytes(std::span(line.data(), line.size())), reader, clock.now, check))
            peer = std::make_unique<Peer>(net::TcpConnection(), 0); // the room drops the connection
        ASSERT_FALSE(HasFatalFailure());
    }
    // The mutations must leave enough alive to reach the room's own checks.
    EXPECT_GT(handed, DirectLines / 10);
    // More than 9600 messages must be parsed and more than 960 states accepted; otherwise the test
    // could pass with nearly everything refused at the framing.
    EXPECT_GT(accepted, DirectLines / 100);
}

TEST(MutationTest, AClientRoomSurvivesAHostSendingMutatedLines) {
    const std::vector<std::string> valid = ValidLines();
    Mutator mutator;
    auto fake = net::TcpListener::Open(0, 8, Loopback);
    ASSERT_TRUE(fake);
    ManualClock clock;
    PartySimulation simulation;
    PrivateRoom room(simulation, RoomSettings::OnPort(fake->Port()));
    RawPeer host;
    WireMessage welcome = Message("welcome");
    welcome.id = 5;
    welcome.state = PartySimulation().State();

    int rejoins = 0;
    for (int sent = 0; sent < ClientSocketLines;) {
        // Also true on the first pass, so the first join goes this way too. The clock is not moved
        // in this test, so no timeout ends a connection; what the fake host sends does.
        if (!room.IsClient()) {
            room.Join("127.0.0.1", "123456");
            ASSERT_TRUE(Eventually([&] {
                room.Poll(clock.Now());
                return fake->HasPending();
            }));
            host = RawPeer(fake->Accept());
            host.Send(welcome);
            ASSERT_TRUE(Eventually([&] {
                room.Poll(clock.Now());
                return room.IsClient();
            }));
            ++rejoins;
        }
        std::string batch;
        // sent advances inside this loop, so 2000 lines go out as 250 batches of eight.
        for (int i = 0; i < 8; ++i, ++sent)
            batch += mutator.Mutate(valid[sent % valid.size()]) + "\n";
        host.Send(batch);
        // Gives the room at least a millisecond of real time over twenty polls, and stops at once
        // when it has left.
        for (int i = 0; i < 20 && room.IsClient(); ++i) {
            room.Poll(clock.Now());
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        if (room.IsClient()) {
            // Seat 0 is the host's, so a client must hold 1 to 7 whatever a mutated welcome said.
            ASSERT_TRUE(room.LocalId() >= 1 && room.LocalId() <= 7);
            if (room.RemoteState()) {
                ASSERT_TRUE(Drawable(*room.RemoteState()));
            }
        }
        ASSERT_LE(room.Humans(), 8);
    }
    // Shows that mutated lines really did end connections, and that the room could join again each
    // time.
    EXPECT_GT(rejoins, 10);
}

class HostMutationTest : public RoomTest {};

TEST_F(HostMutationTest, AHostRoomSurvivesPeersSendingMutatedLines) {
    const std::vector<std::string> valid = ValidLines();
    Mutator mutator;
    Client& member = Joined();
    RawPeer raw;
    for (int sent = 0; sent < HostSocketLines;) {
        // A new peer is needed at the start, and again whenever the host has hung up or has sent
        // something that is still unread.
        if (!raw.IsConnected() || !raw.Quiet(0)) {
            raw = RawJoined();
        }
        std::string batch;
        for (int i = 0; i < 8; ++i, ++sent)
            batch += mutator.Mutate(valid[sent % valid.size()]) + "\n";
        raw.Send(batch);
        // 250 batches of 0.05 s make 12.5 s, longer than the ten seconds of silence a host allows,
        // so the member has to send an input each round to keep its seat.
        clock.now += 0.05f;
        member.room.Input(0.5f, 0, false);
        for (int i = 0; i < 10; ++i)
            PollAll();
        // The step lets any input that was taken act on the positions, which are then checked for
        // NaN and infinity.
        hostSimulation.Step(PartySimulation::Tick);
        // Empties what the host sent, so that snapshots do not count against the quiet check of
        // the next round.
        raw.Drain(0);
        for (const PlayerState& p : hostSimulation.State().players)
            ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
        ASSERT_LE(host.Humans(), 8);
    }
    // The well-behaved member joined first, in seat 1, and must not lose it through what another
    // peer sends.
    EXPECT_TRUE(member.room.IsClient());
    EXPECT_FALSE(IsBot(1));
}

} // namespace
} // namespace zindle
