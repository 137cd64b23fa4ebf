#pragma once

// The sound device on SDL2_mixer: short effects on a few channels, one music
// loop that cross-fades when it changes, volumes, mute, and pause with the app.
// Sounds are WAV files named by what they are ("Jump" is Jump.wav in the
// folder given), each loaded once and kept; a missing or broken file is said
// once on standard error and that sound stays silent.
//
// No device is not an error: on a server, a machine without sound or a driver
// that cannot open, Open says so in one line on standard error and every call
// after it does nothing, so the game runs on silently.
//
// Everything runs on the frame thread; after loading, playing allocates
// nothing and never waits for the device.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zindle {

class Audio {
public:
    struct Settings {
        int frequency = 44100;
        // Frames per device buffer: small, so a jump is heard with the jump.
        int bufferFrames = 512;
        int effectChannels = 8;
        // Seconds over which one music loop gives way to the next.
        float musicFade = 0.8f;
    };

    explicit Audio(std::filesystem::path folder);
    Audio(std::filesystem::path folder, Settings settings);
    ~Audio();
    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;

    // Opens the device (44 100 Hz, 16-bit stereo). False, with one line on
    // standard error, when there is none; the object is then silent.
    bool Open();
    bool IsOpen() const { return open; }
    // Stops everything and lets the device go; Open may be called again.
    void Close();

    // Loads each named sound now, so the first play of it costs nothing.
    void Preload(std::span<const std::string_view> names);

    // Starts a sound at volume 0..1 (times the effects volume) on a free
    // channel, or on the one that has played longest when all are busy.
    // Nothing while muted, paused or without a device.
    void Play(std::string_view name, float volume = 1);
    // The loop to hear: the same name again changes nothing, another name
    // fades the old one out while the new one fades in, empty fades out.
    void PlayMusic(std::string_view name);
    const std::string& Music() const { return music; }

    void SetEffectsVolume(float volume);
    void SetMusicVolume(float volume);
    // Muting stops the effects at once and pauses the music; unmuting goes
    // on with the music where it was.
    void SetMuted(bool muted);
    bool Muted() const { return muted; }
    // The app went to the background, or came back.
    void Pause();
    void Resume();

    // Sounds started since the device opened (for tests and the stats).
    std::uint64_t Played() const { return played; }
    // "<file>: <reason>" for every sound that could not be loaded, once each
    // (one line for a Sounds folder that is not there at all).
    const std::vector<std::string>& Problems() const { return problems; }

private:
    struct Sound;
    Sound* Find(std::string_view name);
    // Fades the loop in on the music channel the last one is not fading out on.
    void StartMusic(Sound& sound);
    // The music as it should be once the channels are heard again.
    void Continue();
    int FadeMs() const;
    // Whether channels play: not while muted or in the background.
    bool Audible() const { return open && !muted && !paused; }

    std::filesystem::path folder;
    Settings settings;
    bool open = false;
    bool muted = false;
    bool paused = false;
    bool told = false;       // the missing device has been reported
    bool folderTold = false; // and a missing Sounds folder
    float effectsVolume = 1;
    float musicVolume = 0.7f;
    std::string music;         // the loop asked for
    int musicChannel = -1;     // the channel playing it, or -1
    bool musicWaiting = false; // asked for while it could not start
    std::vector<std::unique_ptr<Sound>> sounds;
    std::vector<std::string> problems;
    std::uint64_t played = 0;
};

} // namespace zindle
