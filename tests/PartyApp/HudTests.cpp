// The heads-up texts: a table of party states (and what this device is in the
// room) to the six lines, odd snapshots included, and the labels of a running
// app that show them, alone, as a host and as a member of a room.

#include "Runtime/PartyApp/HudText.h"
#include "tests/PartyApp/AppAccess.h"
#include "tests/PartyApp/AppHarness.h"
#include "tests/support/Loopback.h"

#include <functional>
#include <optional>

namespace zindle {
namespace {

using namespace apptest;
using Access = PartyAppAccess;

// Indexed by game number: 0 is the plaza, then race, colour game and treasure hunt. A portal's
// number is its game's number, so the same table names the portal in a prompt. An index of 4 or
// more, or below 0, has no entry.
const GameTable Names{"Zindle Plaza", "Revav Avidized Avu", "Zuzez Iredu", "Razizara Davazad"};
const GameTable Instructions{
    "Ontdek het plein of kies een minigame", "Spring over gaten · ontwijk bumpers · haal de finish",
    "Zoek de juiste kleur én het symbool voor de vloer zakt", "Werk samen: verzamel alle 24 schatten"};

constexpr const char* PlazaFooter = "Een klein eiland. Een groot avontuur.";
constexpr const char* GameFooter = "Samen spelen, samen plezier.";
constexpr const char* Solo = "Jij + 7 botvrienden";

// Hands back a copy of a freshly started game's state, so a test can bend it freely without
// touching a running simulation.
PartyState Party(PartyGame game) {
    PartySimulation simulation;
    simulation.Start(game);
    return simulation.State();
}

TEST(HudText, EachStateReadsAsItsSixLines) {
    struct Case {
        const char* name;
        PartyGame game;
        // May be empty, which leaves the state as the game starts it.
        std::function<void(PartyState&)> set;
        HudContext context;
        int written;                      // lines composed; the rest keep what they showed
        // A nullptr entry is not checked, and entries left off the end of a list become nullptr as
        // well.
        std::array<const char*, 6> lines; // headline, subtitle, timer, scores, prompt, footer
    };
    // Captures by value, because the parameters are gone by the time the case runs its setter. The
    // seat is not range-checked here, so it must exist in the started game.
    auto at = [](int seat, float x, float z) {
        return [=](PartyState& s) {
            s.players[static_cast<std::size_t>(seat)].x = x;
            s.players[static_cast<std::size_t>(seat)].z = z;
        };
    };
    // The timer shows the seconds left rounded up and held at zero: 90 - 0.5 = 89.5 reads 90, 90 -
    // 88.9 = 1.1 reads 2, and 90 - 90.4 reads 0.
    auto clock = [](float duration, float elapsed) {
        return [=](PartyState& s) {
            s.duration = duration;
            s.elapsed = elapsed;
        };
    };
    // The prompt counts down a 4.3 s search, also rounded up: at 3.5 there is 0.8 left, shown as
    // 1; at 4.3 it shows 0; at 4.31 the search is over and the colour no longer matters.
    auto colour = [](int target, float phaseTime) {
        return [=](PartyState& s) {
            s.targetColor = target;
            s.phaseTime = phaseTime;
        };
    };
    const HudContext solo;
    // The first flag selects the wifi subtitle, the second the host's subtitle with the count that
    // follows, and the last number is the seat whose score and position are used. Seat 2 differs
    // from seat 0, so a mix-up between them shows.
    const HudContext member{true, false, 3, 2};
    const HudContext host{false, true, 3, 0};
    const HudContext hostAlone{false, true, 1, 0};
    // Positions sit around the race portal at (-16, 17), whose reach is strictly under 4 units: z
    // 13.5 is 3.5 away and counts, z 13 is exactly 4 away and does not. Rows with fewer than six
    // lines stop at the first line that cannot be composed: with seat 8 in a race that is the
    // score, after three lines, while on the plaza a bad seat costs only the footer.
    const Case cases[] = {
        {"the plaza alone",
         PartyGame::Plaza,
         {},
         solo,
         6,
         {"Zindle Plaza", Solo, "PLAZA", "8 vrienden", "Ontdek het plein of kies een minigame", PlazaFooter}},
        {"a race starts",
         PartyGame::Obstacle,
         clock(90, 0),
         solo,
         6,
         {"Revav Avidized Avu", Solo, "90 s", "Jij  ·  0",
          "Spring over gaten · ontwijk bumpers · haal de finish", GameFooter}},
        {"89.5 s left still reads 90",
         PartyGame::Obstacle,
         clock(90, 0.5f),
         solo,
         6,
         {"Revav Avidized Avu", Solo, "90 s", "Jij  ·  0", nullptr, GameFooter}},
        {"a second and a bit left",
         PartyGame::Obstacle,
         clock(90, 88.9f),
         solo,
         6,
         {nullptr, nullptr, "2 s", nullptr, nullptr, nullptr}},
        {"past the end, never negative",
         PartyGame::Obstacle,
         clock(90, 90.4f),
         solo,
         6,
         {nullptr, nullptr, "0 s", nullptr, nullptr, nullptr}},
        {"the colour is called",
         PartyGame::Color,
         colour(2, 0),
         solo,
         6,
         {"Zuzez Iredu", Solo, "60 s", "Jij  ·  0", "ZOEK: GEEL  =  ·  5", GameFooter}},
        {"0.8 s to search",
         PartyGame::Color,
         colour(0, 3.5f),
         solo,
         6,
         {nullptr, nullptr, nullptr, nullptr, "ZOEK: TURKOOIS  O  ·  1", nullptr}},
        {"the search ends exactly",
         PartyGame::Color,
         colour(1, 4.3f),
         solo,
         6,
         {nullptr, nullptr, nullptr, nullptr, "ZOEK: KORAAL  +  ·  0", nullptr}},
        {"lilac",
         PartyGame::Color,
         colour(3, 1),
         solo,
         6,
         {nullptr, nullptr, nullptr, nullptr, "ZOEK: LILA  X  ·  4", nullptr}},
        {"the floor has dropped",
         PartyGame::Color,
         colour(3, 4.31f),
         solo,
         6,
         {nullptr, nullptr, nullptr, nullptr, "VEILIG!", nullptr}},
        {"all stars found",
         PartyGame::Treasure,
         [](PartyState& s) {
             s.teamScore = 24;
             s.players[0].score = 7;
             s.players[1].score = 17;
         },
         solo,
         6,
         {"Razizara Davazad", Solo, "75 s", "Jij  ·  7", "Samen gevonden: 24 / 24", GameFooter}},
        {"3.5 units from the race's portal",
         PartyGame::Plaza,
         at(0, -16, 13.5f),
         solo,
         6,
         {nullptr, nullptr, nullptr, nullptr, "Revav Avidized Avu · tik op SPELEN", PlazaFooter}},
        {"exactly 4 units away",
         PartyGame::Plaza,
         at(0, -16, 13),
         solo,
         6,
         {nullptr, nullptr, nullptr, nullptr, "Ontdek het plein of kies een minigame", nullptr}},
        {"a member at the colour portal",
         PartyGame::Plaza,
         at(2, 0, 22),
         member,
         6,
         {"Zindle Plaza", "Family Party · samen op wifi", "PLAZA", "8 vrienden",
          "Zuzez Iredu · tik op SPELEN", PlazaFooter}},
        {"a member's own seat decides, not seat 0",
         PartyGame::Plaza,
         at(0, 16, 17),
         member,
         6,
         {nullptr, nullptr, nullptr, nullptr, "Ontdek het plein of kies een minigame", nullptr}},
        {"a host at the treasure portal",
         PartyGame::Plaza,
         at(0, 16, 17),
         host,
         6,
         {nullptr, "Family Party · 3 spelers + bots", nullptr, nullptr, "Razizara Davazad · tik op SPELEN",
          nullptr}},
        {"a host alone", PartyGame::Plaza, {}, hostAlone, 6, {nullptr, "Family Party · 1 spelers + bots"}},
        {"no portal outside the plaza",
         PartyGame::Obstacle,
         at(0, -16, 13.5f),
         solo,
         6,
         {nullptr, nullptr, nullptr, nullptr, "Spring over gaten · ontwijk bumpers · haal de finish",
          nullptr}},
        {"a member's score is its own seat's",
         PartyGame::Treasure,
         [](PartyState& s) { s.players[2].score = 5; },
         member,
         6,
         {nullptr, "Family Party · samen op wifi", nullptr, "Jij  ·  5"}},
        // A host's snapshot is not ours: an index outside its table ends the lines there.
        {"a game past the tables", PartyGame::Plaza, [](PartyState& s) { s.game = 4; }, solo, 0, {}},
        {"a negative game", PartyGame::Plaza, [](PartyState& s) { s.game = -1; }, solo, 0, {}},
        {"a seat past the players in a game",
         PartyGame::Obstacle,
         {},
         {false, false, 1, 8},
         3,
         {"Revav Avidized Avu", Solo, "90 s"}},
        {"a negative seat on the plaza",
         PartyGame::Plaza,
         {},
         {false, false, 1, -1},
         5,
         {"Zindle Plaza", Solo, "PLAZA", "8 vrienden", "Ontdek het plein of kies een minigame"}},
        {"a seat past a short player list",
         PartyGame::Plaza,
         [](PartyState& s) { s.players.resize(2); },
         member,
         5,
         {}},
        {"a colour past the table", PartyGame::Color, colour(4, 1), solo, 4, {"Zuzez Iredu"}},
        {"an odd colour once the floor dropped is never read",
         PartyGame::Color,
         colour(-3, 5),
         solo,
         6,
         {nullptr, nullptr, nullptr, nullptr, "VEILIG!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PartyState state = Party(c.game);
        // Calling an empty std::function throws, so cases without a setter skip this.
        if (c.set) c.set(state);
        // A new store for each case, so no line from an earlier one can satisfy a check.
        HudTexts texts;
        ComposeHud(state, c.context, Names, Instructions, texts);
        EXPECT_EQ(texts.written, c.written);
        // Stops at the expected count, since lines beyond it are not composed for this state.
        for (int i = 0; i < c.written; ++i) {
            const char* expected = c.lines[static_cast<std::size_t>(i)];
            if (expected) {
                EXPECT_EQ(texts.line[static_cast<std::size_t>(i)], expected) << i;
            }
        }
    }
}

TEST(HudText, OneStoreOfLinesServesEveryRefreshAndAShortRefreshLeavesTheRest) {
    HudTexts texts;
    PartyState race = Party(PartyGame::Obstacle);
    ComposeHud(race, {}, Names, Instructions, texts);
    ASSERT_EQ(texts.written, HudTexts::Count);
    // Outside the four names, so the second call ends before its first line.
    race.game = 9;
    ComposeHud(race, {}, Names, Instructions, texts);
    EXPECT_EQ(texts.written, 0);
    EXPECT_EQ(texts.line[HudTexts::Timer], "90 s") << "what was composed before stays for whoever shows it";
}

// PortalAt gives the portal's game number, or 0 when there is none, which is also the answer for a
// seat that is not in the player list.
TEST(HudText, PortalsAreTheGamesOnThePlazaOnly) {
    struct Case {
        PartyGame game;
        float x, z;
        int localId;
        int portal;
    };
    // The row at (-13.2, 19.8) is 2.8 off on both axes, about 3.96 in a straight line, so it is
    // inside; adding the two offsets would give 5.6 and miss it.
    const Case cases[] = {
        {PartyGame::Plaza, -16, 17, 0, 1},     {PartyGame::Plaza, 0, 24, 0, 2},
        {PartyGame::Plaza, 16, 17, 0, 3},      {PartyGame::Plaza, -16, 13.5f, 0, 1},
        {PartyGame::Plaza, -16, 13, 0, 0},     {PartyGame::Plaza, -13.2f, 19.8f, 0, 1},
        {PartyGame::Plaza, 0, 0, 0, 0},        {PartyGame::Color, 0, 24, 0, 0},
        {PartyGame::Plaza, 0, 24, 8, 0},       {PartyGame::Plaza, 0, 24, -1, 0},
        {PartyGame::Plaza, 0, 24, 1 << 30, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.z << " seat " << c.localId);
        PartyState state = Party(c.game);
        // Seat 0 is always the one moved, whichever seat asks. The rows with seats 8, -1 and 1 <<
        // 30 thus have a player standing at a portal and must still get 0.
        state.players[0].x = c.x;
        state.players[0].z = c.z;
        EXPECT_EQ(PortalAt(state, c.localId), c.portal);
    }
}

class HudTest : public AppSuite {};

// Copies the labels' texts in line order, headline first, so a test can compare all six at once.
// Access::HudTexts is the accessor to the app's labels, not the HudTexts store used above.
std::array<std::string, 6> Shown(const PartyApp& app) {
    std::array<std::string, 6> shown;
    const auto texts = Access::HudTexts(app);
    for (std::size_t i = 0; i < shown.size(); ++i)
        shown[i] = texts[i]->text;
    return shown;
}

TEST_F(HudTest, TheFirstFrameWritesTheLabelsAndTheyFollowTheGame) {
    Game game(*store);
    // Label 2 is the timer.
    EXPECT_EQ(Access::HudTexts(*game.app)[2]->text, "") << "nothing before the first frame";
    game.Frames(1);
    EXPECT_EQ(Shown(*game.app),
              (std::array<std::string, 6>{"Zindle Plaza", Solo, "PLAZA", "8 vrienden",
                                          "Ontdek het plein of kies een minigame", PlazaFooter}))
        << "rewritten behind the home screen too";

    game.app->StartGame(PartyGame::Obstacle);
    // Under a second of play has passed after these frames, so the rounded-up timer still reads
    // the full 90.
    game.Frames(4);
    EXPECT_EQ(Shown(*game.app), (std::array<std::string, 6>{
                                    "Revav Avidized Avu", Solo, "90 s", "Jij  ·  0",
                                    "Spring over gaten · ontwijk bumpers · haal de finish", GameFooter}));
    // A little over a second in, the next refresh has the second gone.
    game.Frames(32);
    // Reading 89 needs at least one second but less than two to have elapsed, so the frame count
    // above depends on the length of a frame.
    EXPECT_EQ(Access::HudTexts(*game.app)[2]->text, "89 s");
}

TEST_F(HudTest, AHostCountsItsPeopleAndAMemberSaysItPlaysTogether) {
    test::ManualClock clock;
    // Declared before the room that is built on it, so it is destroyed after that room.
    PartySimulation hostSimulation;
    // Port 0 lets the system pick a free port, which ListeningPort() then reports for the member
    // to use.
    PrivateRoom host(hostSimulation, RoomSettings::OnPort(0));
    ASSERT_TRUE(host.Host());

    Game own(*store, {1280, 720}, 0);
    ASSERT_TRUE(own.app->Room().Host());
    own.Frames(4);
    // The count covers people only: a host with nobody joined reads 1, with the bots left to the
    // fixed wording.
    EXPECT_EQ(Access::HudTexts(*own.app)[1]->text, "Family Party · 1 spelers + bots");

    Game member(*store, {1280, 720}, host.ListeningPort());
    member.app->Room().Join("127.0.0.1", host.Code());
    // The condition does the work as well as the checking: each try polls the host, moves its
    // clock on and runs one member frame, so both ends advance in turn. Being a client is not
    // enough; a state from the host must have arrived too.
    ASSERT_TRUE(test::Eventually([&] {
        host.Poll(clock.Now());
        clock.now += 0.2f;
        member.Frames(1);
        return member.app->Room().IsClient() && member.app->Room().RemoteState();
    }));
    // More frames after the join, so the labels are refreshed from the joined room before they are
    // read.
    member.Frames(4);
    EXPECT_EQ(Access::HudTexts(*member.app)[1]->text, "Family Party · samen op wifi");
    EXPECT_EQ(Access::HudTexts(*member.app)[0]->text, "Zindle Plaza");
}

} // namespace
} // namespace zindle
