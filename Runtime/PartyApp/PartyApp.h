#pragma once

// The one component that holds the game together. Created once at start-up
// (Boot), it owns the party simulation, the private room and the frame core,
// puts the world view beside itself on its node, builds the 2D interface, and
// runs the frame loop: poll the room, hand the taps to the interface and carry
// out what its buttons asked of the room and the party, read the player's
// stick and keys, advance the simulation in fixed steps, draw the state to
// show, then keep the interface in step with it.
//
// The app reaches the platform only through the Device (clock, keys, pointers,
// screen, frame rate, never sleep), the ResourceStore and, when asked for at
// boot, the sound device, so a test drives it on a plain scene without a
// window or a sound card. The interface is a Canvas the app owns;
// whoever draws the frame reads it through Interface().
//
// Where things are:
//   PartyApp.cpp  start-up, the frame loop, pause and the end
//   Kit.cpp       Rect, Panel, Label, Button, Field, MakeSprite, ApplySafeArea, BuildUI
//   Hud.cpp       RefreshHUD, NearbyPortal (the texts themselves: HudText.h)
//   Dialogs.cpp   NewModal, CloseModal and the five screens
//   Sound.cpp     the sound device, the party's cues each frame, "GELUID" and the M key

#include "Runtime/PartyApp/HudText.h"
#include "Runtime/PartyApp/PartyFrame.h"
#include "Runtime/PartyApp/RoomStatus.h"
#include "Runtime/PartyApp/TouchStick.h"
#include "Runtime/PartySimulation/PartyNames.h"
#include "Runtime/PartySimulation/PartySimulation.h"
#include "Runtime/PartySound/PartySound.h"
#include "Runtime/PrivateRoom/PrivateRoom.h"
#include "Runtime/PrivateRoom/RoomClock.h"
#include "Runtime/WorldView/WorldView.h"
#include "platform/scene/Component.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectNode.h"
#include "platform/ui/TextField.h"
#include "platform/ui/UiTexture.h"

#include <array>
#include <cstdint>
#include <functional>
#include <glm/glm.hpp>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zindle {

class Audio;
class Device;
class Font;
class ResourceStore;
class Scene;
class TouchEvents;

class PartyApp : public Component {
public:
    static constexpr const char* NodeName = "Zindle Party World";
    // Seconds between two rewrites of the heads-up texts.
    static constexpr float HudInterval = 0.1f;
    // Button taps and dialogs, a little under the game's own effects.
    static constexpr float InterfaceVolume = 0.8f;

    // Whether start-up opens the sound device, and with the sound on or off.
    // Without one (tests, tools) everything but the playing still happens:
    // the setting, its button and the M key.
    enum class Sound { None, On, Off };

    // The start entry, once the first scene stands: the app already in the
    // scene, or a new one on a new root node "Zindle Party World" (adding it
    // runs the start-up). Device and store must outlive the scene. `room`
    // holds the room's ports (only tests and developers change them) and the
    // web client a host serves to phones.
    static PartyApp& Boot(Scene& scene, Device& device, ResourceStore& store, RoomSettings room = {},
                          Sound sound = Sound::None);

    PartyApp(Device& device, ResourceStore& store, RoomSettings room = {}, Sound sound = Sound::None);
    ~PartyApp() override;
    PartyApp(const PartyApp&) = delete;
    PartyApp& operator=(const PartyApp&) = delete;

    // Start-up: 60 frames per second and no screen sleep, the simulation in
    // the plaza, the room on it in solo mode, the view initialised, the sound
    // device with every sound loaded, the font, the two sprites, the heads-up
    // layer and the home screen.
    void Created() override;
    void Frame() override;
    // Sent to the background: the stick and every pointer let go, the local
    // player stops at once, and the sound pauses.
    void Paused() override;
    // Back from the background: the sound goes on.
    void Resumed() override;
    // Closes every connection of the room and lets the interface and its
    // sprites go; the view releases itself.
    void Destroyed() override;

    PartySimulation& Simulation() const { return *simulation; }
    PrivateRoom& Room() const { return *room; }
    WorldView& View() const { return *view; }
    // The state to show; every reader goes through here.
    const PartyState& State() const { return frame->State(); }
    // The interface font, or null when it is missing.
    const Font* InterfaceFont() const { return font; }

    // "GELUID": the sound on or off (the M key and the pause menu's button
    // turn it over). Off stops every effect at once and pauses the music.
    bool SoundOn() const { return soundOn; }
    void SetSoundOn(bool on);
    // The sound device, or null when none was asked for at boot; one that
    // could not open is there and silent.
    const Audio* AudioDevice() const { return audio.get(); }

    // Only a host or solo play chooses games; on a client this does nothing.
    // Otherwise the game starts and the open dialog closes. At once: the
    // interface's own buttons go through the frame instead (see Ask).
    void StartGame(PartyGame game);

    // A developer's look at the island: the home screen's framing of the
    // plaza, held, without the home card.
    void ShowHomeView();
    // What the view is drawn with: the home screen's framing (the welcome
    // screen is open, or the developer's view holds it) and calm mode
    // ("MINDER BEWEGING").
    bool HomeFraming() const { return homeViewHeld || modalKind == "home"; }
    bool ReducedMotion() const { return reducedMotion; }
    // In a page: the one host this device can join (the one that served the
    // page). The room dialog then asks for the code alone, and offers no room
    // of its own, since a page cannot host.
    void JoinOnlyAt(std::string host) { pageHost = std::move(host); }
    // The room dialog, as "SAMEN" opens it: a window started as a host shows
    // its address, code and phones' QR code at once.
    void ShowRoom();

    // The 2D layer, for whoever draws the frame; null before start-up.
    const Canvas* Interface() const { return ui.get(); }
    Canvas* Interface() { return ui.get(); }

    // The open dialog: "home", "menu", "games", "room", "results", or "" for none.
    const std::string& OpenDialog() const { return modalKind; }

    // The game (1 to 3) whose portal the local player stands at on the plaza, or 0.
    int NearbyPortal() const;

    // The two white shapes every card and the stick are drawn with: a 64 × 64
    // disc (circle) or a square with rounded corners and a 16-pixel nine-slice
    // border. The sprite owns its texture.
    static std::shared_ptr<const Sprite> MakeSprite(bool circle);

private:
    friend struct PartyAppAccess; // tests/PartyApp/AppAccess.h

    // ---- Interface kit (Kit.cpp) ----
    // Canvas units, y up. A bare rectangle under parent; the pivot stays at (0.5, 0.5).
    RectNode& Rect(std::string name, RectNode& parent, glm::vec2 min, glm::vec2 max, glm::vec2 size,
                   glm::vec2 pos);
    // A rounded card in color, point-anchored (and pivoted) at anchor; it
    // catches presses, so nothing behind it gets them.
    RectNode& Panel(RectNode& parent, glm::vec2 pos, glm::vec2 size, glm::vec2 anchor, glm::vec4 color);
    // A text that lets presses through, wraps at its width and drops lines
    // below its height; anchored and pivoted at anchor, else the top-left corner.
    Text& Label(RectNode& parent, std::string value, glm::vec2 pos, glm::vec2 size, int fontSize,
                glm::vec4 color, TextAnchor alignment, std::optional<glm::vec2> anchor = std::nullopt);
    // A card named title with a drop shadow and its title centred on it; a tap
    // (press and release on it) calls action once, with the tap's sound
    // unless tapSound is false.
    void Button(RectNode& parent, std::string title, glm::vec2 pos, glm::vec2 size, glm::vec2 anchor,
                glm::vec4 color, std::function<void()> action, bool tapSound = true);
    // A white one-line entry placed from the parent's top-left corner, at
    // most 45 characters, showing placeholder while empty.
    TextField& Field(RectNode& parent, std::string placeholder, glm::vec2 pos, glm::vec2 size);
    // Fits "Safe area" to the part of the screen no notch or corner covers.
    void ApplySafeArea();
    // The canvas, the safe area, the heads-up layer, the stick and its buttons; once.
    void BuildUI();

    // ---- What a tap asks of the room and the party (PartyApp.cpp) ----
    // A button records its action; the frame carries every one out, in the
    // order tapped, once the taps are in and before the steps, so the steps
    // of that very frame run on the room and the party it made, and nothing
    // changes them in the middle of the interface's event.
    struct Action {
        enum class Kind {
            Start, // StartGame(game)
            Plaza, // back to the plaza; a member leaves its room first
            Leave, // any room ends: solo on the plaza
            Host,  // a new room on the plaza, its dialog rebuilt to show it
            Join,  // a join to address with code
        };
        Kind kind = Kind::Start;
        PartyGame game = PartyGame::Plaza;
        std::string address{};
        std::string code{};
    };
    void Ask(Action action);
    void CarryOut();
    std::vector<Action> actions; // asked for and not yet carried out

    // ---- Heads-up display (Hud.cpp) ----
    // Rewrites the heads-up texts (and an open room dialog's status line)
    // from State(). A game, colour or seat out of range in a host's snapshot
    // ends the refresh at that step.
    void RefreshHUD();
    // The "SPELEN" button: the game at the nearby portal, else the game choice.
    void Play();
    HudTexts hudTexts;      // reused, so a refresh does not allocate once warm
    std::string roomStatus; // the room dialog's status line, reused as well
    std::string pageHost;   // see JoinOnlyAt; empty on the desktop

    // ---- Dialogs (Dialogs.cpp) ----
    // The common frame of a dialog: closes what is open, hides the heads-up
    // layer, and returns the card of the given height under a dark veil.
    RectNode& NewModal(const std::string& title, const std::string& description, const std::string& kind,
                       float height);
    // Closes any dialog (the home screen's framing with it): clears modal,
    // network, modalKind and menuOpen, and shows the heads-up layer again.
    void CloseModal();
    void OpenHome();
    void OpenMenu();
    void OpenGames();
    void OpenRoom();
    void OpenResults();

    // ---- Sound (Sound.cpp) ----
    // The device, opened with every sound loaded, when boot asked for one.
    void OpenSound();
    // The cues for what the state just shown changed, and the music for it.
    void PlaySounds();
    // One of the interface's own sounds.
    void Cue(std::string_view name);

    void DrawView();
    // The frame's interface upkeep after the world is drawn: a member's dialog
    // closes on a new round, results open, the heads-up texts at 10 Hz,
    // escape toggles the menu, the safe area follows the screen.
    void KeepInterface(float delta, bool escape);
    // A missing model is said once per name on standard error; the game goes
    // on with what stands.
    void Report(const MissingArt& missing);

    Device& device;
    ResourceStore& store;
    RoomSettings roomSettings;
    Sound sound;
    bool soundOn;
    std::unique_ptr<Audio> audio; // with Sound::None, never made
    PartySound partySound;

    RealTimeClock roomClock;
    std::unique_ptr<PartySimulation> simulation;
    std::unique_ptr<PrivateRoom> room; // after the simulation it holds on to
    std::optional<PartyFrame> frame;
    WorldView* view = nullptr; // the second component on this node

    // The interface: the canvas owns its tree, so the pointers below point
    // into it for the canvas's life. modal is a NodeRef because dialogs come
    // and go.
    std::unique_ptr<Canvas> ui;
    TouchEvents* touchEvents = nullptr; // on "Touch events", a child of this node
    RectNode* safe = nullptr;
    RectNode* hud = nullptr;
    NodeRef modal;
    Text* headline = nullptr;
    Text* subtitle = nullptr;
    Text* timer = nullptr;
    Text* scores = nullptr;
    Text* footer = nullptr;
    Text* prompt = nullptr;
    Text* network = nullptr; // the room dialog's status line while it is open
    TouchStick* stick = nullptr;
    const Font* font = nullptr;
    std::shared_ptr<const Sprite> rounded;
    std::shared_ptr<const Sprite> circle;
    // jump: the frame core keeps the jump asked for and not yet passed on
    // (frame->Input().jump); "SPRING" and the space key raise it there with
    // frame->RequestJump(), so there is only one such flag.

    // A dialog is open: movement reads zero and the keys are not read, but a
    // jump asked for earlier still goes out.
    bool menuOpen = false;
    bool homeViewHeld = false;
    bool reducedMotion = false;
    float hudClock = 0;    // seconds to the next heads-up refresh; the first frame refreshes
    int displayRound = -1; // the round of the state last seen
    std::string modalKind; // "", "home", "menu", "games", "room" or "results"
    std::array<std::string, 4> gameNames{std::string(GameNames[0]), std::string(GameNames[1]),
                                         std::string(GameNames[2]), std::string(GameNames[3])};
    std::array<std::string, 4> instructions{
        "Ontdek het plein of kies een minigame", "Spring over gaten · ontwijk bumpers · haal de finish",
        "Zoek de juiste kleur én het symbool voor de vloer zakt",
        "Werk samen: verzamel alle " + std::to_string(party::Treasures) + " schatten"};
    glm::vec4 ink = WorldView::Hex("26385B");  // all interface text
    glm::vec4 pale = WorldView::Hex("FFF8EB"); // heads-up and dialog cards

    std::vector<std::string> reported;
};

} // namespace zindle
