/*
 * Turns the party state into the six heads-up lines and pushes them into the labels. ComposeHud
 * works on plain data and stops at the first value outside its table, leaving in out.written how
 * many lines are good. RefreshHUD gathers the room's side, calls it and copies just those lines.
 * PortalAt serves both the prompt and the play button, so the two agree on which portal is near.
 */
#include "Runtime/PartyApp/HudText.h"
#include "Runtime/PartyApp/PartyApp.h"
#include "Runtime/PartyApp/RoomStatus.h"
#include "Runtime/PartySimulation/ArenaLayout.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

namespace zindle {

namespace {

// Indexed by targetColor: the colour's name, two blanks, the tile's symbol.
constexpr std::array<std::string_view, 4> ColorPrompts{"TURKOOIS  O", "KORAAL  +", "GEEL  =", "LILA  X"};
// Keeps a clock far out of range a number rather than an overflow.
constexpr float MaxShownSeconds = 999999;

// The smallest whole number not below max(seconds, 0).
long WholeSecondsUp(float seconds) {
    // Written as a negation so that a NaN clock also gives 0.
    if (!(seconds > 0)) return 0;
    // Rounds up, so 12.3 shows 13 and 0 appears only once the time is up. The cap comes before the
    // cast, since casting a float too large for long is undefined.
    return static_cast<long>(std::ceil(std::fmin(seconds, MaxShownSeconds)));
}

void Append(std::string& out, long number) {
    // A 64-bit long needs at most 20 characters with its sign, so to_chars cannot run out of room.
    // It writes no terminator; the length comes from the returned pointer.
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    out.append(digits, static_cast<std::size_t>(end - digits));
}

bool Indexes(int index, std::size_t size) {
    return index >= 0 && static_cast<std::size_t>(index) < size;
}

// Only a changed string touches the text, so an unchanged display lays nothing out again.
void Put(Text* text, std::string_view value) {
    if (text && text->text != value) text->text.assign(value);
}

} // namespace

// The seat number doubles as the index into players. The distance test is strict and ignores
// height: an offset of (3, 2) is about 3.6 and counts, one of (4, 0) does not. If portals overlap,
// the first in the table wins.
int PortalAt(const PartyState& state, int localId) {
    if (state.game != static_cast<int>(PartyGame::Plaza) || !Indexes(localId, state.players.size())) return 0;
    const PlayerState& p = state.players[static_cast<std::size_t>(localId)];
    for (std::size_t i = 0; i < layout::Portals.size(); ++i) {
        const float dx = p.x - layout::Portals[i].x;
        const float dz = p.z - layout::Portals[i].z;
        // Game 0 is the plaza itself, so portal i leads to game i + 1.
        if (std::sqrt(dx * dx + dz * dz) < PortalRadius) return static_cast<int>(i) + 1;
    }
    return 0;
}

// Each Line value equals the number of lines before it, so setting written to the next line's name
// marks all earlier ones as done.
void ComposeHud(const PartyState& state, const HudContext& context, const GameTable& gameNames,
                const GameTable& instructions, HudTexts& out) {
    auto& line = out.line;
    out.written = 0;
    if (!Indexes(state.game, gameNames.size())) return;
    const auto game = static_cast<std::size_t>(state.game);
    const bool plaza = state.game == static_cast<int>(PartyGame::Plaza);
    const bool seated = Indexes(context.localId, state.players.size());

    line[HudTexts::Headline] = gameNames[game];

    std::string& subtitle = line[HudTexts::Subtitle];
    if (context.client) {
        subtitle = "Family Party · samen op wifi";
    } else if (context.host) {
        subtitle = "Family Party · ";
        Append(subtitle, context.humans);
        subtitle += " spelers + bots";
    } else {
        subtitle = "Jij + ";
        Append(subtitle, party::Seats - 1);
        subtitle += " botvrienden";
    }
    out.written = HudTexts::Timer;

    if (plaza) {
        line[HudTexts::Timer] = "PLAZA";
        std::string& scores = line[HudTexts::Scores];
        scores.clear();
        Append(scores, party::Seats);
        scores += " vrienden";
    } else {
        std::string& timer = line[HudTexts::Timer];
        timer.clear();
        Append(timer, WholeSecondsUp(state.duration - state.elapsed));
        timer += " s";
        out.written = HudTexts::Scores;
        // The timer still updates here; score, prompt and footer keep their old text.
        if (!seated) return;
        std::string& scores = line[HudTexts::Scores];
        scores = "Jij  ·  ";
        Append(scores, state.players[static_cast<std::size_t>(context.localId)].score);
    }
    out.written = HudTexts::Prompt;

    std::string& prompt = line[HudTexts::Prompt];
    if (state.game == static_cast<int>(PartyGame::Color)) {
        if (state.phaseTime > layout::ColorSearchTime) {
            prompt = "VEILIG!";
        } else {
            // Checked before prompt is touched, and only while searching: the safe phase does not
            // use the colour.
            if (!Indexes(state.targetColor, ColorPrompts.size())) return;
            prompt = "ZOEK: ";
            prompt += ColorPrompts[static_cast<std::size_t>(state.targetColor)];
            prompt += "  ·  ";
            Append(prompt, layout::ColorSecondsLeft(state.phaseTime));
        }
    } else if (state.game == static_cast<int>(PartyGame::Treasure)) {
        prompt = "Samen gevonden: ";
        Append(prompt, state.teamScore);
        prompt += " / ";
        Append(prompt, party::Treasures);
    } else {
        prompt = instructions[game];
    }
    out.written = HudTexts::Footer;

    // The portal is looked up from the local player's place: without a seat, it ends here.
    if (plaza && !seated) return;
    // PortalAt gives 0 outside the plaza, so a minigame's prompt is never replaced here.
    if (const int portal = PortalAt(state, context.localId); portal >= 1) {
        prompt = gameNames[static_cast<std::size_t>(portal)];
        prompt += " · tik op SPELEN";
    }

    line[HudTexts::Footer] = plaza ? "Een klein eiland. Een groot avontuur." : "Samen spelen, samen plezier.";
    out.written = HudTexts::Count;
}

int PartyApp::NearbyPortal() const {
    return PortalAt(State(), room->LocalId());
}

void PartyApp::RefreshHUD() {
    HudContext context;
    context.client = room->IsClient();
    context.host = room->IsHost();
    context.humans = context.host ? room->Humans() : 1;
    context.localId = room->LocalId();
    ComposeHud(State(), context, gameNames, instructions, hudTexts);

    // Must follow the order of HudTexts::Line, as both arrays share one index.
    const std::array<Text*, HudTexts::Count> labels{headline, subtitle, timer, scores, prompt, footer};
    for (int i = 0; i < hudTexts.written; ++i)
        Put(labels[static_cast<std::size_t>(i)], hudTexts.line[static_cast<std::size_t>(i)]);
    // The room dialog's status line follows the room while that dialog is open.
    if (hudTexts.written == HudTexts::Count && network && modal) {
        WriteRoomStatus(roomStatus, *room);
        Put(network, roomStatus);
    }
}

// A member gets OpenGames even at a portal, which tells it that the host chooses. The start is
// queued with Ask, and CarryOut runs it within the frame.
void PartyApp::Play() {
    const int game = NearbyPortal();
    if (game >= 1 && !room->IsClient())
        Ask({.kind = Action::Kind::Start, .game = static_cast<PartyGame>(game)});
    else
        OpenGames();
}

} // namespace zindle
