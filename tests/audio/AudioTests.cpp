// The sound device on SDL's real drivers: "disk" writes what is mixed, at the
// pace a sound card would take it, to a raw file (16-bit stereo as opened),
// so a test can read back what a player would have heard and when; a driver
// that does not exist stands for a machine without sound. The sounds are
// small WAV files each test writes itself.

#include "platform/audio/Audio.h"
#include "tests/support/SoundFiles.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace zindle {
namespace {

namespace fs = std::filesystem;

// One second of the recording, in bytes.
constexpr std::uintmax_t Second = test::SoundSecond;

class AudioTest : public testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("zindle-audio-" + std::to_string(getpid()) + "-" +
                                              testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        output.path = folder / "out.raw";
        test::WriteTone(folder / "Beep.wav", 0.25, 660, 0.5);
        test::WriteTone(folder / "Long.wav", 2.0, 330, 0.5);
        test::WriteTone(folder / "Loop.wav", 0.3, 220, 0.3);
        Use("disk");
        setenv("SDL_DISKAUDIOFILE", output.path.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
        fs::remove_all(folder);
    }
    static void Use(const char* driver) { setenv("SDL_AUDIODRIVER", driver, 1); }

    fs::path folder;
    test::DiskOutput output;
};

// Opened on the disk driver, the device writes silence until a sound plays,
// then the sound, then silence again once it is over.
TEST_F(AudioTest, APlayedSoundIsInTheOutputFromWhenItPlays) {
    Audio audio(folder);
    ASSERT_TRUE(audio.Open());
    ASSERT_TRUE(audio.IsOpen());
    const auto quiet = output.Await(Second / 4);
    audio.Play("Beep");
    EXPECT_EQ(audio.Played(), 1u);
    const auto end = output.Await(Second);
    audio.Close();
    EXPECT_FALSE(audio.IsOpen());

    ASSERT_GE(output.Bytes(), end);
    EXPECT_EQ(output.Peak(0, quiet - Second / 50), 0) << "silence before the sound";
    const int loud = output.Peak(quiet, quiet + Second / 3);
    EXPECT_GT(loud, 32767 * 0.3) << "the beep at half of full scale";
    EXPECT_LT(loud, 32767 * 0.7);
    EXPECT_EQ(output.Peak(quiet + Second * 3 / 5, end), 0) << "silence once the beep is over";
    EXPECT_TRUE(audio.Problems().empty());
}

// A play's volume scales it, and the effects volume scales every play.
TEST_F(AudioTest, VolumesScaleWhatIsPlayed) {
    Audio audio(folder);
    ASSERT_TRUE(audio.Open());
    output.Await(Second / 10);
    audio.Play("Beep", 0.25f);
    const auto quieter = output.Await(Second / 2);
    audio.SetEffectsVolume(0.5f);
    audio.Play("Beep", 1);
    const auto end = output.Await(Second / 2);
    audio.Close();
    const double first = output.Peak(0, quieter), second = output.Peak(quieter, end);
    EXPECT_NEAR(first / (32767 * 0.5), 0.25, 0.05);
    EXPECT_NEAR(second / (32767 * 0.5), 0.5, 0.05);
}

// Muting silences at once what plays and what would; unmuting plays again.
TEST_F(AudioTest, MutingStopsTheSoundAtOnceAndKeepsItSilent) {
    Audio audio(folder);
    ASSERT_TRUE(audio.Open());
    output.Await(Second / 10);
    audio.Play("Long");
    output.Await(Second / 4);
    audio.SetMuted(true);
    EXPECT_TRUE(audio.Muted());
    const auto muted = output.Bytes();
    audio.Play("Beep");
    EXPECT_EQ(audio.Played(), 1u) << "nothing starts while muted";
    const auto unmuted = output.Await(Second / 2);
    audio.SetMuted(false);
    audio.Play("Beep");
    const auto end = output.Await(Second / 2);
    audio.Close();

    EXPECT_GT(output.Peak(0, muted), 10000) << "the long sound before the mute";
    // What the device had already taken before the mute may still come out.
    EXPECT_EQ(output.Peak(muted + Second / 10, unmuted), 0) << "silence while muted";
    EXPECT_GT(output.Peak(unmuted, end), 10000) << "heard again after unmuting";
}

// The music loops for as long as it is asked for, past the end of its file;
// the same name again does not restart it; muting pauses it and the app's
// pause silences everything until it resumes.
TEST_F(AudioTest, MusicLoopsUntilChangedAndPausesWithTheApp) {
    Audio::Settings settings;
    settings.musicFade = 0.05f;
    Audio audio(folder, settings);
    audio.SetMusicVolume(1);
    ASSERT_TRUE(audio.Open());
    audio.PlayMusic("Loop");
    const auto started = output.Await(Second / 10);
    audio.PlayMusic("Loop");
    const auto looping = output.Await(Second);
    audio.Pause();
    const auto paused = output.Bytes();
    audio.Play("Beep");
    const auto resumed = output.Await(Second / 2);
    audio.Resume();
    const auto back = output.Await(Second / 2);
    audio.PlayMusic("");
    EXPECT_EQ(audio.Music(), "");
    const auto stopped = output.Await(Second / 2);
    audio.Close();

    // Three times the loop's length and more: each part holds the tune.
    for (std::uintmax_t at = started; at + Second / 5 < looping; at += Second / 5)
        EXPECT_GT(output.Peak(at, at + Second / 5), 5000) << "the loop at byte " << at;
    EXPECT_EQ(output.Peak(paused + Second / 10, resumed), 0) << "silent in the background";
    EXPECT_GT(output.Peak(resumed, back), 5000) << "the music goes on when the app comes back";
    EXPECT_EQ(output.Peak(stopped - Second / 5, stopped), 0) << "no music once none is asked for";
    EXPECT_EQ(audio.Played(), 1u) << "the loop started once; nothing starts in the background";
}

// A sound whose file is missing is reported once and stays silent; the
// others still play.
TEST_F(AudioTest, AMissingSoundIsReportedOnceAndSilent) {
    Audio audio(folder);
    ASSERT_TRUE(audio.Open());
    testing::internal::CaptureStderr();
    audio.Play("Nowhere");
    audio.Play("Nowhere");
    audio.PlayMusic("NoTune");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(audio.Problems().size(), 2u);
    EXPECT_NE(said.find("Nowhere.wav"), std::string::npos) << said;
    EXPECT_EQ(said.find("Nowhere.wav"), said.rfind("Nowhere.wav")) << "once: " << said;
    EXPECT_EQ(audio.Played(), 0u);
    audio.Play("Beep");
    EXPECT_EQ(audio.Played(), 1u);
}

// Without a device the game goes on silently: one line says so, however often
// it is asked, and every call is harmless.
TEST_F(AudioTest, WithoutADeviceEverythingIsSilentAndSaidOnce) {
    Use("no-such-driver");
    Audio audio(folder);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(audio.Open());
    EXPECT_FALSE(audio.Open());
    audio.Preload(std::vector<std::string_view>{"Beep", "Loop"});
    audio.Play("Beep");
    audio.PlayMusic("Loop");
    audio.SetMuted(true);
    audio.SetMuted(false);
    audio.Pause();
    audio.Resume();
    audio.Close();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(audio.IsOpen());
    EXPECT_EQ(audio.Played(), 0u);
    EXPECT_TRUE(audio.Problems().empty()) << "nothing was loaded, so nothing is missing";
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("no sound device"), std::string::npos) << said;
    EXPECT_EQ(audio.Music(), "Loop") << "the wish is kept for a later device";
}

} // namespace
} // namespace zindle
