#include "Runtime/PartyApp/PartyApp.h"
#include "Runtime/PartyApp/RoomStatus.h"
#include "platform/text/QrCode.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The modal layer: at most one screen over the heads-up layer, built from the
// kit when it opens and destroyed when it closes, so nothing carries over from
// one opening to the next. A button may close or rebuild its own screen: the
// canvas frees destroyed nodes only once the event that destroyed them ends.
//
// Cards are 860 units wide and centred in the safe area; what sits on a card
// is placed from the card's top-left corner, like a label without an anchor.

namespace zindle {

namespace {

constexpr glm::vec2 TopLeft{0, 1};
constexpr glm::vec2 Centre{0.5f, 0.5f};
constexpr glm::vec4 White{1, 1, 1, 1};
constexpr float CardWidth = 860;

const glm::vec4& Colour(std::size_t paletteIndex) {
    return WorldView::Palette[paletteIndex];
}

// Typed addresses and codes often come with a blank from the phone's keyboard.
std::string_view Trimmed(std::string_view text) {
    constexpr std::string_view Blanks = " \t\r\n\f\v";
    const std::size_t first = text.find_first_not_of(Blanks);
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(Blanks);
    return text.substr(first, last - first + 1);
}

// One line per player, best score first; equal scores keep their seat order.
std::string Ranking(std::vector<PlayerState> players, int localId) {
    std::stable_sort(players.begin(), players.end(),
                     [](const PlayerState& a, const PlayerState& b) { return a.score > b.score; });
    std::string text;
    for (const PlayerState& p : players) {
        if (p.id == localId)
            text += "Jij";
        else
            text += (p.bot ? "Bot " : "Speler ") + std::to_string(static_cast<long long>(p.id) + 1);
        text += "     ";
        text += std::to_string(p.score);
        if (p.finished) text += "   FINISH";
        text += '\n';
    }
    return text;
}

struct GameCard {
    PartyGame game;
    std::size_t colour; // palette index
    const char* symbol; // null: the number of stars
    int symbolSize;
    const char* name;
    const char* blurb;
    const char* kind; // shown before the game's length
    float seconds;
    const char* word;
};

constexpr GameCard GameCards[] = {
    {PartyGame::Obstacle, 1, "GO!", 64, "Crazy Run", "Spring, ontwijk en race\nnaar de finish!", "RACEN",
     party::ObstacleSeconds, "RACE"},
    {PartyGame::Color, 3, "O + = X", 43, "Zuzez Iredu", "Zoek de kleur.\nBlijf op de veilige tegels!",
     "REAGEREN", party::ColorSeconds, "COLOR"},
    {PartyGame::Treasure, 2, nullptr, 64, "Razizara Davazad",
     "Zoek fonkelende sterren.\nSamen vind je ze allemaal!", "SAMEN", party::TreasureSeconds, "TREASURE"},
};

// The code with its quiet zone, one texel a module, sampled by the nearest
// texel so that every module stays a hard square at any screen size.
std::shared_ptr<const Sprite> QrSprite(const QrCode& code) {
    constexpr glm::vec4 Dark{0.06f, 0.06f, 0.08f, 1};
    const int side = code.size + 2 * QrCode::QuietZone;
    auto texture = std::make_shared<UiTexture>("Room QR code", side, side);
    texture->sampling = UiTexture::Sampling::Nearest;
    // Texture rows go up from the bottom; the code's rows go down from the top.
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            texture->SetPixel(x, side - 1 - y,
                              code.Dark(x - QrCode::QuietZone, y - QrCode::QuietZone) ? Dark : White);
    SpriteFrame frame;
    frame.size = {side, side};
    return std::make_shared<const Sprite>(std::move(texture), frame);
}

} // namespace

void PartyApp::CloseModal() {
    if (RectNode* root = modal.Get()) root->Destroy();
    modal = NodeRef();
    network = nullptr;
    modalKind.clear();
    menuOpen = false;
    if (hud) hud->SetVisible(true);
}

RectNode& PartyApp::NewModal(const std::string& title, const std::string& description,
                             const std::string& kind, float height) {
    // A dialog rebuilt in place (the room's new code, the sound setting) is
    // not opened again; the results come with their jingle.
    if (kind != modalKind && kind != "results") Cue(sounds::DialogOpen);
    CloseModal();
    modalKind = kind;
    menuOpen = true;
    if (stick) stick->Reset();
    if (hud) hud->SetVisible(false);

    // The veil dims the island and catches every press outside the card.
    RectNode& overlay = Rect("Dialog overlay", *safe, {0, 0}, {1, 1}, {0, 0}, {0, 0});
    overlay.AddImage(nullptr, {0.08f, 0.15f, 0.25f, 0.42f});
    modal = overlay.Ref();

    RectNode& card = Panel(overlay, {0, 0}, {CardWidth, height}, Centre, pale);
    Label(card, title, {35, -25}, {710, 54}, 34, ink, TextAnchor::UpperLeft);
    Label(card, description, {35, -85}, {750, 65}, 20, ink, TextAnchor::UpperLeft);
    Button(card, "X", {-16, -16}, {50, 50}, {1, 1}, Colour(1), [this] { CloseModal(); });
    return card;
}

void PartyApp::OpenHome() {
    CloseModal();
    modalKind = "home";
    menuOpen = true;
    if (stick) stick->Reset();
    if (hud) hud->SetVisible(false);

    // No veil: the welcome framing of the island is the point of this screen.
    RectNode& root = Rect("Welcome to Zindle", *safe, {0, 0}, {1, 1}, {0, 0}, {0, 0});
    modal = root.Ref();

    RectNode& card = Panel(root, {36, 0}, {408, 610}, {0, 0.5f}, {1, 0.976f, 0.91f, 0.96f});
    Label(card, "KOM ERBIJ!", {30, -25}, {345, 30}, 19, WorldView::Hex("4B9791"), TextAnchor::UpperLeft);
    Text& logo = Label(card, "Zindle", {24, -51}, {360, 110}, 88, Colour(0), TextAnchor::UpperLeft);
    logo.outline.enabled = true;
    logo.outline.color = White;
    logo.outline.offset = {3, -3};
    Label(card, "PARTY WORLD", {32, -166}, {345, 48}, 34, ink, TextAnchor::UpperLeft);
    Label(card, "Jouw eiland. Jullie avontuur.", {32, -227}, {344, 36}, 22, ink, TextAnchor::UpperLeft);
    Label(card, "Ren, spring en ontdek een wereld\nvol plezier met je hele gezin.", {32, -272}, {345, 70}, 20,
          WorldView::Hex("647183"), TextAnchor::UpperLeft);
    Button(card, "ONTDEK DE PLAZA  >", {28, -364}, {352, 68}, TopLeft, Colour(2), [this] { CloseModal(); });
    Button(card, "MINIGAMES", {28, -452}, {169, 60}, TopLeft, Colour(0), [this] { OpenGames(); });
    Button(card, "SAMEN", {211, -452}, {169, 60}, TopLeft, Colour(3), [this] { OpenRoom(); });
    Label(card, "3 minigames  \u00b7  " + std::to_string(party::Seats) + " speelplekken", {30, -548},
          {348, 30}, 18, ink, TextAnchor::MiddleCenter);

    RectNode& badge = Panel(root, {-28, -25}, {237, 42}, {1, 1}, pale);
    Label(badge, "GEMAAKT OM SAMEN TE SPELEN", {0, 0}, {227, 40}, 13, ink, TextAnchor::MiddleCenter, Centre);
}

void PartyApp::OpenMenu() {
    RectNode& card = NewModal("Even pauze?",
                              "In een familiekamer gaat de ronde voor anderen door.\n"
                              "De knoppen hieronder zijn altijd bereikbaar.",
                              "menu", 530);
    Button(card, "VERDER SPELEN", {35, -170}, {380, 65}, TopLeft, Colour(0), [this] { CloseModal(); });
    Button(card, "MINIGAMES", {440, -170}, {385, 65}, TopLeft, Colour(2), [this] { OpenGames(); });
    Button(card, "FAMILY PARTY", {35, -255}, {380, 65}, TopLeft, Colour(3), [this] { OpenRoom(); });
    Button(card, "MINDER BEWEGING", {440, -255}, {385, 65}, TopLeft, Colour(4), [this] {
        reducedMotion = !reducedMotion;
        CloseModal();
    });
    // On a host this brings the whole room back to the plaza; a member leaves first.
    Button(card, "TERUG NAAR PLAZA", {35, -340}, {790, 65}, TopLeft, Colour(1),
           [this] { Ask({.kind = Action::Kind::Plaza}); });
    Label(card,
          "Ouderbeheer en accounts staan in het ontwerp; ze zijn nog niet actief.\n"
          "Stoppen kan altijd via de Android-startknop.",
          {35, -440}, {790, 65}, 18, ink, TextAnchor::UpperLeft);
    // Beside the two short lines above, under the right-hand column; the menu
    // stays open and the button shows the new setting.
    Button(card, soundOn ? "GELUID: AAN" : "GELUID: UIT", {625, -438}, {200, 60}, TopLeft, Colour(4),
           [this] { SetSoundOn(!soundOn); });
}

void PartyApp::OpenGames() {
    if (room->IsClient()) {
        NewModal("Samen kiezen", "De host kiest de volgende minigame voor jullie familiekamer.", "games",
                 320);
        return;
    }
    RectNode& card = NewModal("Kies je avontuur", "E\u00e9n eiland. Drie manieren om samen plezier te maken.",
                              "games", 560);
    float x = 30;
    for (const GameCard& g : GameCards) {
        const glm::vec4& colour = Colour(g.colour);
        RectNode& gameCard = Panel(card, {x, -154}, {260, 365}, TopLeft, White);
        RectNode& tile = Panel(gameCard, {10, -10}, {240, 117}, TopLeft, colour);
        Label(tile, g.symbol ? g.symbol : std::to_string(party::Treasures), {0, 0}, {230, 110}, g.symbolSize,
              White, TextAnchor::MiddleCenter, Centre);
        Label(gameCard, g.name, {16, -143}, {230, 37}, 25, ink, TextAnchor::UpperLeft);
        Label(gameCard, g.blurb, {16, -193}, {228, 64}, 18, ink, TextAnchor::UpperLeft);
        const std::string facts =
            std::string(g.kind) + "  \u00b7  " + std::to_string(static_cast<int>(g.seconds)) + " SEC";
        Label(gameCard, facts, {16, -270}, {228, 25}, 14, WorldView::Hex("76818A"), TextAnchor::UpperLeft);
        Button(gameCard, std::string("SPEEL ") + g.word, {14, -308}, {232, 45}, TopLeft, colour,
               [this, game = g.game] { Ask({.kind = Action::Kind::Start, .game = game}); });
        x += 270;
    }
}

void PartyApp::OpenRoom() {
    RectNode& card =
        NewModal("Family Party \u00b7 priv\u00e9 op wifi",
                 "Gebruik hetzelfde wifi-netwerk. Deel adres en code alleen met je gezin.\n"
                 "Maximaal " +
                     std::to_string(party::Seats) + " spelers. Internetkamers zijn nog niet beschikbaar.",
                 "room", 570);
    if (pageHost.empty()) {
        Button(card, "MAAK PRIV\u00c9KAMER", {35, -170}, {370, 62}, TopLeft, Colour(0),
               [this] { Ask({.kind = Action::Kind::Host}); });
    }
    const std::string information =
        room->IsHost() ? "Hostadres: " + PrivateRoom::LocalAddress() + "\nKamercode: " + room->Code()
                       : "De host maakt eerst een kamer.\nNieuwe spelers sluiten aan in de Plaza.";
    Label(card, information, {35, pageHost.empty() ? -250.0f : -170.0f}, {385, 80}, 21, ink,
          TextAnchor::UpperLeft);

    // A host does not join while it hosts: its phones' code takes the join column.
    const std::optional<QrCode> qr = room->IsHost() ? MakeQrCode(room->PhoneAddress()) : std::nullopt;
    if (qr) {
        constexpr glm::vec2 Column{445, -150};
        constexpr float ColumnWidth = 380;
        constexpr float Largest = 226; // above the caption and the status line
        // Whole canvas units a module, so that at 1280 × 720 (one unit a pixel)
        // every module is the same number of pixels: 6 for a room's address.
        const int modules = qr->size + 2 * QrCode::QuietZone;
        const float side =
            std::max(1.0f, std::floor(Largest / static_cast<float>(modules))) * static_cast<float>(modules);
        const glm::vec2 pos{Column.x + std::floor((ColumnWidth - side) / 2), Column.y};
        RectNode& picture = Rect("Room QR code", card, TopLeft, TopLeft, {side, side}, pos);
        picture.pivot = TopLeft;
        picture.AddImage(QrSprite(*qr)).raycastTarget = false;
        Label(card, "Scan met je telefoon", {Column.x, Column.y - side - 4}, {ColumnWidth, 28}, 19, ink,
              TextAnchor::UpperCenter);
    } else {
        // A page joins the host that served it: only the code is asked.
        TextField* address =
            pageHost.empty() ? &Field(card, "Hostadres, bv. 192.168.1.12", {445, -170}, {380, 58}) : nullptr;
        TextField& code =
            Field(card, "Kamercode (6 cijfers)", {445, pageHost.empty() ? -245.0f : -170.0f}, {380, 58});
        code.characterLimit = 6;
        code.contentType = TextField::ContentType::IntegerNumber;
        // The fields live and die with this card, and so does the button; what
        // they hold is taken at the tap.
        Button(card, "DOE MEE", {445, pageHost.empty() ? -322.0f : -245.0f}, {380, 62}, TopLeft, Colour(3),
               [this, address, &code] {
                   Ask({.kind = Action::Kind::Join,
                        .address = std::string(address ? Trimmed(address->Value()) : pageHost),
                        .code = std::string(Trimmed(code.Value()))});
               });
    }

    network = &Label(card, RoomStatus(*room), {35, -410}, {790, 55}, 19, ink, TextAnchor::UpperLeft);
    Button(card, "VERLAAT KAMER / SOLO", {35, -480}, {790, 58}, TopLeft, Colour(1),
           [this] { Ask({.kind = Action::Kind::Leave}); });
}

void PartyApp::ShowRoom() {
    OpenRoom();
}

void PartyApp::OpenResults() {
    // Taken once: the ranking stays as the game ended while the dialog is open.
    const PartyState s = State();
    std::string title = "GOED GESPEELD!";
    std::string description = "Elke ronde is een nieuw avontuur. Hier is jullie uitslag.";
    if (s.game == static_cast<int>(PartyGame::Treasure)) {
        title = s.teamScore == party::Treasures ? "SAMEN GEDAAN!" : "GOED SAMENGEWERKT!";
        description = "Jullie vonden samen " + std::to_string(s.teamScore) + " van de " +
                      std::to_string(party::Treasures) + " schatten.";
    }
    RectNode& card = NewModal(title, description, "results", 530);
    Label(card, Ranking(s.players, room->LocalId()), {55, -155}, {740, 260}, 23, ink, TextAnchor::UpperLeft);

    if (!room->IsClient()) {
        Button(card, "NOG EEN RONDE", {35, -440}, {380, 62}, TopLeft, Colour(2),
               [this, game = static_cast<PartyGame>(s.game)] {
                   Ask({.kind = Action::Kind::Start, .game = game});
               });
    }
    // A member cannot start the plaza for the room, so it leaves it and plays on alone.
    Button(card, "NAAR DE PLAZA", {440, -440}, {385, 62}, TopLeft, Colour(0),
           [this] { Ask({.kind = Action::Kind::Plaza}); });
}

} // namespace zindle
