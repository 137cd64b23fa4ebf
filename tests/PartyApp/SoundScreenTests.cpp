// The game's sound from the real binary on a private Xvfb, heard through SDL's
// disk driver: what the game mixes is written to a raw file (16-bit stereo at
// 44 100 Hz, the format it opens) at the pace a sound card would take it, so
// the file's length is a clock and its samples are what a player would hear.
// A jump by the space key is heard at that moment; "GELUID" in the pause menu
// (a real click where the menu puts it), the M key and --mute silence what
// follows. --trace says the setting ("sound=1") and where the player is.
//
// The game reads a resources folder of the test's own: links to the real art,
// fonts, materials and sound effects (or, before the build has made its
// sounds, a soft tone for each), without the music where a test wants the
// silence around a jump, so silence is exact zeros and a sound is a number.

#include "Runtime/PartySound/PartySound.h"
#include "tests/support/GameInput.h"
#include "tests/support/Ports.h"
#include "tests/support/ScreenLayout.h"
#include "tests/support/SoundFiles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace zindle::screen;

constexpr std::uintmax_t Second = zindle::test::SoundSecond;

// The sound setting on the last trace line that says it, else -1.
int SoundSetting(const std::string& out) {
    const std::size_t at = out.rfind(" sound=");
    if (at == std::string::npos) return -1;
    return out[at + 7] == '1' ? 1 : out[at + 7] == '0' ? 0 : -1;
}

class SoundScreen : public ShotsTest {
protected:
    // A window with --trace on a 1280 × 720 screen of its own, fitted to it
    // and focused, the home screen up; its sound written to sound.raw.
    void Open(bool music, const std::vector<std::string>& extra = {}) {
        MakeResources(music);
        output.path = folder / "sound.raw";
        port = zindle::test::ReservePort();
        ASSERT_NE(port, 0);
        display.emplace("1280x720x24");
        ASSERT_FALSE(display->Name().empty()) << "Xvfb did not start";
        std::vector<std::string> args = {"--trace", "--port", std::to_string(port)};
        args.insert(args.end(), extra.begin(), extra.end());
        game.emplace(args, folder, display->Name(), "game",
                     std::vector<std::string>{"SDL_AUDIODRIVER=disk",
                                              "SDL_DISKAUDIOFILE=" + output.path.string(),
                                              "ZINDLE_RESOURCES=" + (folder / "resources").string()});
        ASSERT_TRUE(game->Started());
        ASSERT_TRUE(Window()) << game->Said();
        ASSERT_TRUE(game->WaitFor([](const Trace& t) { return t.home == 1; })) << game->Said();
        ASSERT_GT(output.Await(Second / 10), 0u) << "the disk driver writes\n" << game->Said();
    }
    void TearDown() override {
        if (!game) return;
        game->Signal(SIGTERM);
        EXPECT_EQ(game->Wait(20), 0) << game->Said();
        const std::string err = game->Err();
        EXPECT_EQ(err.find("no sound device"), std::string::npos) << err;
        EXPECT_EQ(err.find("Missing original art"), std::string::npos) << err;
    }

    void MakeResources(bool music) {
        const fs::path real = ZINDLE_RESOURCE_DIR, mine = folder / "resources";
        fs::create_directories(mine / "Sounds");
        for (const char* part : {"Art", "Fonts", "Materials"})
            fs::create_directory_symlink(fs::canonical(real / part), mine / part);
        double hertz = 320;
        for (std::string_view name : zindle::PartySound::Names()) {
            const std::string file = std::string(name) + ".wav";
            const bool tune = name == zindle::sounds::MusicPlaza || name == zindle::sounds::MusicGame;
            hertz += 15;
            if (tune && !music) continue;
            if (fs::exists(real / "Sounds" / file))
                fs::create_symlink(fs::canonical(real / "Sounds" / file), mine / "Sounds" / file);
            else
                zindle::test::WriteTone(mine / "Sounds" / file, tune ? 2.0 : 0.2, hertz, 12000.0 / 32767,
                                        0.005);
        }
    }

    bool Window() {
        input.emplace(*game, display->Name(), folder);
        return input->Up() && input->Place(0, 0, 1280, 720) && input->Focus();
    }
    bool Key(const std::string& key) { return input->Key(key); }
    // A click in the middle of a box of the 1280 × 720 canvas (one unit a pixel, y up).
    bool Click(const Box& b) {
        const int x = static_cast<int>(std::lround(b.x + b.w / 2));
        const int y = 720 - static_cast<int>(std::lround(b.y + b.h / 2));
        return input->Tap(x, y);
    }
    bool Shows(const std::string& dialog) {
        return input->Await([&](const Trace& t) { return t.dialog == dialog; }).has_value();
    }
    // F12, then the picture the game wrote, kept as <what>.png.
    Picture Shot(const std::string& what) {
        auto fresh = [](const fs::path& p) {
            return p.extension() == ".png" && p.filename().string().rfind("zindle-", 0) == 0;
        };
        if (!Key("F12")) return {};
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (Clock::now() < deadline) {
            for (const auto& entry : fs::directory_iterator(folder)) {
                if (!fresh(entry.path())) continue;
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
                Picture p = Picture::Load(entry.path());
                fs::rename(entry.path(), folder / (what + ".png"));
                return p;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return {};
    }

    bool SoundIs(int setting) {
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (Clock::now() < deadline) {
            if (SoundSetting(game->Out()) == setting) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Space, then the jump seen in the trace from take-off to landing; the
    // output's loudest sample from the key press until a moment after.
    int Jump() {
        game->WaitFor([](const Trace& t) { return t.py == 0; });
        const std::uintmax_t from = output.Bytes();
        if (!Key("space")) return -1;
        bool up = game->WaitFor([](const Trace& t) { return t.py > 0.3f; }).has_value();
        EXPECT_TRUE(up) << "the jump takes off";
        EXPECT_TRUE(game->WaitFor([](const Trace& t) { return t.py == 0; }, 20)) << "and lands";
        return output.Peak(from, output.Await(Second / 2));
    }
    // The loudest sample over the next stretch of `seconds`.
    int Listen(double seconds) {
        const std::uintmax_t from = output.Bytes();
        return output.Peak(from, output.Await(static_cast<std::uintmax_t>(seconds * Second) & ~3ull));
    }

    zindle::test::DiskOutput output;
    std::uint16_t port = 0;
    std::optional<VirtualDisplay> display;
    std::optional<Zindle> game;
    std::optional<GameInput> input;
};

// Loud enough to be a sound and not a rounding: a hundredth of full scale.
constexpr int Heard = 330;

const Box Canvas{0, 0, 1280, 720};
const Box Menu = Place(Canvas, {0.5f, 0.5f}, {0, 0}, {860, MenuHeight});
const Box Geluid = On(Menu, {625, -438}, {200, 60});

// Share of a box's pixels near a colour.
double ShareOf(const Picture& p, const Box& b, Rgb colour) {
    if (!p.Valid()) return 0;
    const int x0 = static_cast<int>(b.x) + 6, x1 = static_cast<int>(b.x + b.w) - 7;
    const int y0 = 720 - static_cast<int>(b.y + b.h) + 6, y1 = 720 - static_cast<int>(b.y) - 7;
    const int n = p.Count(x0, y0, x1, y1, [&](const Rgb& c) { return c.DistanceTo(colour) < 16; });
    return double(n) / ((x1 - x0 + 1) * (y1 - y0 + 1));
}

// Without music the plaza is silent; a jump by key is heard at that moment;
// "GELUID" clicked in the pause menu silences the next jump, and the M key
// turns the sound on and off again. A missing tune is said once and the game
// plays on.
TEST_F(SoundScreen, AJumpIsHeardAndGeluidOrTheMKeySilencesWhatFollows) {
    Open(false);
    ASSERT_TRUE(Key("Escape"));
    ASSERT_TRUE(game->WaitFor([](const Trace& t) { return t.home == 0; })) << game->Said();
    ASSERT_TRUE(SoundIs(1));
    EXPECT_EQ(Listen(0.5), 0) << "the plaza without its tune is silent";
    EXPECT_GT(Jump(), Heard) << "the jump is heard";

    ASSERT_TRUE(Key("Escape"));
    ASSERT_TRUE(Shows("menu")) << game->Said();
    Picture menu = Shot("menu-geluid-aan");
    const Rgb green{0x80, 0xC9, 0x81};
    EXPECT_GT(ShareOf(menu, Geluid, green), 0.5) << "GELUID, dressed as MINDER BEWEGING";
    EXPECT_GT(ShareOf(menu, On(Menu, {440, -255}, {385, 65}), green), 0.5) << "MINDER BEWEGING where it was";
    EXPECT_GT(ShareOf(menu, On(Menu, {35, -340}, {790, 65}), Rgb{0xF7, 0x81, 0x76}), 0.5)
        << "TERUG NAAR PLAZA where it was";
    ASSERT_TRUE(Click(Geluid));
    ASSERT_TRUE(SoundIs(0)) << "GELUID turns the sound off\n" << game->Said();
    ASSERT_TRUE(Shows("menu")) << "the menu stays, rebuilt\n" << game->Said();
    Shot("menu-geluid-uit");
    ASSERT_TRUE(Key("Escape"));
    ASSERT_TRUE(Shows("none")) << game->Said();
    EXPECT_EQ(Jump(), 0) << "muted by GELUID";

    ASSERT_TRUE(Key("m"));
    ASSERT_TRUE(SoundIs(1)) << "M turns it on";
    Listen(0.3); // the tap saying so
    EXPECT_GT(Jump(), Heard) << "heard again";
    ASSERT_TRUE(Key("m"));
    ASSERT_TRUE(SoundIs(0)) << "and off";
    EXPECT_EQ(Jump(), 0) << "muted by the M key";

    const std::string err = game->Err();
    const std::size_t missing = err.find("MusicPlaza.wav: no such file");
    EXPECT_NE(missing, std::string::npos) << err;
    EXPECT_EQ(missing, err.rfind("MusicPlaza.wav")) << "said once: " << err;
}

// --mute starts silent, music and all; M brings the plaza's tune in, and
// muting again stops it at once.
TEST_F(SoundScreen, MuteStartsSilentAndTheMKeyBringsTheTuneIn) {
    Open(true, {"--mute"});
    ASSERT_TRUE(SoundIs(0));
    ASSERT_TRUE(Key("Escape"));
    ASSERT_TRUE(game->WaitFor([](const Trace& t) { return t.home == 0; })) << game->Said();
    EXPECT_EQ(output.Peak(0, output.Bytes()), 0) << "not a sound since the start";
    EXPECT_EQ(Jump(), 0) << "a jump too";

    ASSERT_TRUE(Key("m"));
    ASSERT_TRUE(SoundIs(1));
    Listen(1.0); // the tune fading in
    for (int part = 0; part < 4; ++part)
        EXPECT_GT(Listen(0.5), Heard) << "the plaza's tune, part " << part;
    ASSERT_TRUE(Key("m"));
    ASSERT_TRUE(SoundIs(0));
    Listen(0.1);
    EXPECT_EQ(Listen(1.0), 0) << "muted: the tune is paused";
}

} // namespace
