// "GELUID" and the M key on the app shell, driven as a player drives them
// (taps at a button's centre, key presses through the Device), and the app
// feeding a real sound device: SDL's disk driver, with small WAV files the
// test writes beside links to the real art.

#include "Runtime/PartyApp/PartyApp.h"
#include "platform/audio/Audio.h"
#include "platform/ui/Button.h"
#include "tests/PartyApp/AppAccess.h"
#include "tests/PartyApp/AppHarness.h"
#include "tests/support/SoundFiles.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <unistd.h>

namespace zindle {
namespace {

namespace fs = std::filesystem;
using apptest::Game;

class SoundSetting : public apptest::AppSuite {};

RectNode* Card(const PartyApp& app) {
    RectNode& safe = PartyAppAccess::Safe(app);
    for (std::size_t i = 0; i < safe.ChildCount(); ++i) {
        RectNode& child = safe.Child(i);
        if (child.Name() != "HUD" && !child.Destroyed() && child.ChildCount() > 0) return &child.Child(0);
    }
    return nullptr;
}

// Taps the button of that title on the open dialog (or the heads-up layer).
bool Press(Game& game, const std::string& title) {
    RectNode* card = Card(*game.app);
    RectNode* button = (card ? card : &PartyAppAccess::Hud(*game.app))->FindDescendant(title);
    if (!button || !button->Get<zindle::Button>()) return false;
    game.Tap(apptest::CentreOf(*button));
    return true;
}

// Every node of the card by name, with where it stands.
void Collect(const RectNode& node, std::multimap<std::string, UiRect>& out) {
    out.emplace(node.Name(), node.Rect());
    for (std::size_t i = 0; i < node.ChildCount(); ++i)
        Collect(node.Child(i), out);
}

TEST_F(SoundSetting, GeluidInThePauseMenuTurnsTheSoundOverAndMovesNothingElse) {
    Game game(*store);
    PartyApp& app = *game.app;
    EXPECT_EQ(app.AudioDevice(), nullptr) << "no device unless boot asks for one";
    EXPECT_TRUE(app.SoundOn());
    game.ToPlaza();
    game.Key(Key::Escape);
    ASSERT_EQ(PartyAppAccess::ModalKind(app), "menu");
    RectNode* card = Card(app);
    ASSERT_NE(card, nullptr);
    RectNode* on = card->FindDescendant("GELUID: AAN");
    ASSERT_NE(on, nullptr);
    const UiRect c = card->Rect();
    EXPECT_EQ(on->Rect().min.x - c.min.x, 625);
    EXPECT_EQ(on->Rect().max.y - c.max.y, -438);
    EXPECT_EQ(on->Rect().Size(), glm::vec2(200, 60));
    EXPECT_EQ(on->GetImage()->color, WorldView::Palette[4]) << "dressed as MINDER BEWEGING";
    // Inside the card, above its empty bottom strip, clear of every other button.
    EXPECT_GT(on->Rect().min.y - c.min.y, 25);
    for (const char* other :
         {"VERDER SPELEN", "MINIGAMES", "FAMILY PARTY", "MINDER BEWEGING", "TERUG NAAR PLAZA", "X"}) {
        const UiRect r = card->FindDescendant(other)->Rect();
        const bool apart = r.max.x <= on->Rect().min.x || on->Rect().max.x <= r.min.x ||
                           r.max.y <= on->Rect().min.y || on->Rect().max.y <= r.min.y;
        EXPECT_TRUE(apart) << other;
    }
    std::multimap<std::string, UiRect> before;
    Collect(*card, before);

    ASSERT_TRUE(Press(game, "GELUID: AAN"));
    EXPECT_FALSE(app.SoundOn());
    EXPECT_EQ(PartyAppAccess::ModalKind(app), "menu") << "the menu stays open";
    card = Card(app);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->FindDescendant("GELUID: AAN"), nullptr);
    ASSERT_NE(card->FindDescendant("GELUID: UIT"), nullptr);
    std::multimap<std::string, UiRect> after;
    Collect(*card, after);
    before.erase("GELUID: AAN"), before.erase("Label: GELUID: AAN");
    after.erase("GELUID: UIT"), after.erase("Label: GELUID: UIT");
    ASSERT_EQ(before.size(), after.size());
    for (auto a = before.begin(), b = after.begin(); a != before.end(); ++a, ++b) {
        EXPECT_EQ(a->first, b->first);
        EXPECT_EQ(a->second.min, b->second.min) << a->first;
        EXPECT_EQ(a->second.max, b->second.max) << a->first;
    }

    ASSERT_TRUE(Press(game, "GELUID: UIT"));
    EXPECT_TRUE(app.SoundOn());
    ASSERT_NE(Card(app)->FindDescendant("GELUID: AAN"), nullptr);
}

// M turns the sound over on the home screen, in the plaza, in a game and in
// the menu, but is a letter like any other while a field is being typed in.
// Reduced motion leaves the sound alone.
TEST_F(SoundSetting, TheMKeyTogglesItWhereverTheKeysAreTheGames) {
    Game game(*store);
    PartyApp& app = *game.app;
    ASSERT_EQ(PartyAppAccess::ModalKind(app), "home");
    game.Key(Key::M);
    EXPECT_FALSE(app.SoundOn()) << "on the home screen";
    game.ToPlaza();
    game.Key(Key::M);
    EXPECT_TRUE(app.SoundOn()) << "in the plaza";
    app.StartGame(PartyGame::Color);
    game.Key(Key::M);
    EXPECT_FALSE(app.SoundOn()) << "in a game";
    game.Key(Key::Escape);
    game.Key(Key::M);
    EXPECT_TRUE(app.SoundOn()) << "in the menu";
    ASSERT_NE(Card(app)->FindDescendant("GELUID: AAN"), nullptr) << "the menu's button follows";

    ASSERT_TRUE(Press(game, "MINDER BEWEGING"));
    EXPECT_TRUE(app.ReducedMotion());
    EXPECT_TRUE(app.SoundOn()) << "reduced motion does not mute";

    game.Key(Key::Escape);
    ASSERT_TRUE(Press(game, "FAMILY PARTY"));
    RectNode* address = nullptr;
    std::function<void(RectNode&)> find = [&](RectNode& n) {
        if (!address && n.Get<TextField>()) address = &n;
        for (std::size_t i = 0; i < n.ChildCount(); ++i)
            find(n.Child(i));
    };
    find(*Card(app));
    ASSERT_NE(address, nullptr);
    game.Tap(apptest::CentreOf(*address));
    ASSERT_TRUE(app.Interface()->Focused());
    game.Frames(1, [&] {
        game.device.input.KeyPressed(Key::M);
        game.device.input.AddText("m");
    });
    game.device.input.KeyReleased(Key::M);
    EXPECT_TRUE(app.SoundOn()) << "typing an m is not the M key";
    EXPECT_EQ(address->Get<TextField>()->Value(), "m");
}

// ---- The app on a real device ----

// A resources folder with the real art and fonts and a tone for every sound name.
class AppOnADevice : public testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("zindle-app-sound-" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "Sounds");
        for (const char* part : {"Art", "Fonts", "Materials"})
            fs::create_directory_symlink(ResourceStore::DefaultRoot() / part, root / part);
        double hertz = 300;
        for (std::string_view name : PartySound::Names())
            test::WriteTone(root / "Sounds" / (std::string(name) + ".wav"), 0.1, hertz += 20, 8000.0 / 32767);
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", (root / "out.raw").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
        fs::remove_all(root);
    }
    fs::path root;
};

// Booted with sound, the app opens its device with every sound loaded, plays
// the plaza's tune, a tap for a button, a whoosh for a dialog, the local
// player's jump and landing from the state; muted (here by --mute's setting
// at boot, then the M key) nothing new starts, and the party is not replayed
// when the sound comes back.
TEST_F(AppOnADevice, TheStatesCuesTapsAndDialogsReachTheDeviceUnlessMuted) {
    ResourceStore store(root);
    for (PartyApp::Sound setting : {PartyApp::Sound::On, PartyApp::Sound::Off}) {
        SCOPED_TRACE(setting == PartyApp::Sound::On ? "on" : "off at boot");
        Device device;
        device.SetScreen({1280, 720}, {1280, 720}, {{0, 0}, {1280, 720}});
        device.clock.Start(0);
        device.clock.BeginFrame(0);
        Scene scene;
        PartyApp& app = PartyApp::Boot(scene, device, store, RoomSettings{}, setting);
        const Audio* audio = app.AudioDevice();
        ASSERT_NE(audio, nullptr);
        ASSERT_TRUE(audio->IsOpen());
        EXPECT_TRUE(audio->Problems().empty());
        EXPECT_EQ(app.SoundOn(), setting == PartyApp::Sound::On);
        EXPECT_EQ(audio->Muted(), setting == PartyApp::Sound::Off);

        double now = 0;
        auto frames = [&](int n, const std::function<void()>& input = {}) {
            for (int f = 0; f < n; ++f) {
                now += 1.0 / 30;
                device.clock.BeginFrame(now);
                device.input.BeginFrame();
                if (input) input();
                scene.DispatchFrame();
                scene.EndFrame();
            }
        };
        auto key = [&](Key k) {
            frames(1, [&] { device.input.KeyPressed(k); });
            device.input.KeyReleased(k);
        };
        frames(2);
        const std::uint64_t music = setting == PartyApp::Sound::On ? 1 : 0;
        EXPECT_EQ(audio->Played(), music) << "the plaza's tune, and nothing else yet";
        EXPECT_EQ(audio->Music(), "MusicPlaza");

        key(Key::Escape); // the home screen closes
        key(Key::Space);
        frames(30);
        EXPECT_EQ(audio->Played(), music + 2 * music) << "a jump and its landing";

        if (setting == PartyApp::Sound::Off) {
            key(Key::M);
            EXPECT_TRUE(app.SoundOn());
            EXPECT_FALSE(audio->Muted());
            EXPECT_EQ(audio->Played(), 2u) << "the tune and the tap saying the sound is on; no replay";
            key(Key::Space);
            frames(30);
            EXPECT_EQ(audio->Played(), 4u) << "the next jump is heard";
            continue;
        }
        RectNode* menu = PartyAppAccess::Hud(app).FindDescendant("MENU");
        ASSERT_NE(menu, nullptr);
        const glm::vec2 at = apptest::CentreOf(*menu);
        frames(1, [&] { device.input.AddPointer({PointerEvent::Phase::Pressed, 0, at}); });
        frames(1, [&] { device.input.AddPointer({PointerEvent::Phase::Released, 0, at}); });
        EXPECT_EQ(audio->Played(), 5u) << "the tap and the menu's whoosh";

        key(Key::M);
        EXPECT_TRUE(audio->Muted());
        key(Key::Escape);
        app.StartGame(PartyGame::Obstacle);
        key(Key::Space);
        frames(30);
        EXPECT_EQ(audio->Played(), 5u) << "nothing while muted: no jump, no tune change";
        EXPECT_EQ(audio->Music(), "MusicGame") << "but the tune to come back to follows the game";
        app.SetSoundOn(true);
        EXPECT_EQ(audio->Played(), 7u) << "the game's tune and the tap";
    }
}

} // namespace
} // namespace zindle
