#include "platform/audio/Audio.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#if defined(__linux__)
#include <dlfcn.h>
#endif

namespace zindle {

namespace {

// Channels 0 and 1 hold the music, so a new loop can fade in while the old
// one fades out; the effects share the group of channels after them.
constexpr int MusicChannels = 2;
constexpr int EffectGroup = 1;

#if defined(__linux__)
void Silent(const char*, int, const char*, int, const char*, ...) {}
#endif

// Without a sound card ALSA writes its own lines of complaint to standard
// error before SDL gives up; the game's one line says all of it, so ALSA's
// error handler is replaced by a silent one. SDL loads the same library
// later, which keeps the handler.
void QuietAlsa() {
#if defined(__linux__)
    static const bool quiet = [] {
        void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
        if (!alsa) return false;
        using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
        auto set = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler"));
        return set && set(&Silent) == 0; // the library stays loaded for the handler's sake
    }();
    static_cast<void>(quiet);
#endif
}

int MixVolume(float volume) {
    if (!(volume > 0)) return 0;
    return static_cast<int>(std::lround(std::min(volume, 1.0f) * MIX_MAX_VOLUME));
}

} // namespace

struct Audio::Sound {
    std::string name;
    Mix_Chunk* chunk = nullptr; // null: missing, and silent from then on
};

Audio::Audio(std::filesystem::path folder) : Audio(std::move(folder), Settings{}) {}

Audio::Audio(std::filesystem::path folder, Settings settings)
    : folder(std::move(folder)), settings(settings) {}

Audio::~Audio() {
    Close();
}

bool Audio::Open() {
    if (open) return true;
    QuietAlsa();
    std::string reason;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        reason = SDL_GetError();
    } else if (Mix_OpenAudio(settings.frequency, AUDIO_S16SYS, 2, settings.bufferFrames) != 0) {
        reason = Mix_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    if (!reason.empty()) {
        if (!told) {
            std::fprintf(stderr, "zindle: no sound device (%s): the game plays without sound\n",
                         reason.c_str());
            std::fflush(stderr);
            told = true;
        }
        return false;
    }
    open = true;
    const int effects = std::max(settings.effectChannels, 1);
    Mix_AllocateChannels(MusicChannels + effects);
    Mix_ReserveChannels(MusicChannels);
    Mix_GroupChannels(MusicChannels, MusicChannels + effects - 1, EffectGroup);
    musicChannel = -1;
    musicWaiting = !music.empty();
    Continue();
    return true;
}

void Audio::Close() {
    if (!open) return;
    Mix_HaltChannel(-1);
    for (const auto& sound : sounds)
        if (sound->chunk) Mix_FreeChunk(sound->chunk);
    sounds.clear();
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    open = false;
    musicChannel = -1;
}

Audio::Sound* Audio::Find(std::string_view name) {
    if (!open || name.empty()) return nullptr;
    for (const auto& sound : sounds)
        if (sound->name == name) return sound.get();
    auto sound = std::make_unique<Sound>();
    sound->name.assign(name);
    const std::filesystem::path file = folder / (sound->name + ".wav");
    std::error_code error;
    std::string problem;
    if (!std::filesystem::is_directory(folder, error)) {
        // One line for the whole folder, not one for every sound in it.
        if (!folderTold) problem = folder.string() + ": no such folder (the game plays without sounds)";
        folderTold = true;
    } else if (!std::filesystem::is_regular_file(file, error)) {
        problem = file.string() + ": no such file (that sound stays silent)";
    } else if (!(sound->chunk = Mix_LoadWAV(file.c_str()))) {
        problem = file.string() + ": " + Mix_GetError() + " (that sound stays silent)";
    }
    if (!problem.empty()) {
        std::fprintf(stderr, "zindle: %s\n", problem.c_str());
        std::fflush(stderr);
        problems.push_back(std::move(problem));
    }
    sounds.push_back(std::move(sound));
    return sounds.back().get();
}

void Audio::Preload(std::span<const std::string_view> names) {
    for (std::string_view name : names)
        Find(name);
}

void Audio::Play(std::string_view name, float volume) {
    if (!Audible()) return;
    Sound* sound = Find(name);
    if (!sound || !sound->chunk) return;
    int channel = Mix_GroupAvailable(EffectGroup);
    if (channel < 0) {
        channel = Mix_GroupOldest(EffectGroup);
        if (channel < 0) return;
        Mix_HaltChannel(channel);
    }
    // The volume is set before the channel starts, so no buffer of it is mixed louder.
    Mix_Volume(channel, MixVolume(volume * effectsVolume));
    if (Mix_PlayChannel(channel, sound->chunk, 0) >= 0) ++played;
}

int Audio::FadeMs() const {
    return static_cast<int>(std::lround(std::clamp(settings.musicFade, 0.0f, 10.0f) * 1000));
}

void Audio::StartMusic(Sound& sound) {
    // The channel the last loop is not fading out on; one still fading from
    // the change before is cut short.
    const int channel = musicChannel == 0 ? 1 : 0;
    Mix_HaltChannel(channel);
    Mix_Volume(channel, MixVolume(musicVolume));
    if (Mix_FadeInChannelTimed(channel, sound.chunk, -1, FadeMs(), -1) >= 0) {
        musicChannel = channel;
        ++played;
    }
}

void Audio::PlayMusic(std::string_view name) {
    if (name == music) return;
    music.assign(name);
    musicWaiting = false;
    if (!open) return;
    if (musicChannel >= 0) {
        if (Audible())
            Mix_FadeOutChannel(musicChannel, FadeMs());
        else
            Mix_HaltChannel(musicChannel);
    }
    if (music.empty()) {
        musicChannel = -1;
        return;
    }
    if (!Audible()) {
        musicChannel = -1;
        musicWaiting = true;
        return;
    }
    Sound* sound = Find(music);
    if (sound && sound->chunk)
        StartMusic(*sound);
    else
        musicChannel = -1;
}

void Audio::Continue() {
    if (!Audible()) return;
    if (musicWaiting) {
        musicWaiting = false;
        Sound* sound = Find(music);
        if (sound && sound->chunk) StartMusic(*sound);
    } else if (musicChannel >= 0) {
        Mix_Resume(musicChannel);
    }
}

void Audio::SetEffectsVolume(float volume) {
    effectsVolume = std::clamp(std::isfinite(volume) ? volume : 0.0f, 0.0f, 1.0f);
}

void Audio::SetMusicVolume(float volume) {
    musicVolume = std::clamp(std::isfinite(volume) ? volume : 0.0f, 0.0f, 1.0f);
    if (open && musicChannel >= 0) Mix_Volume(musicChannel, MixVolume(musicVolume));
}

void Audio::SetMuted(bool value) {
    if (value == muted) return;
    muted = value;
    if (!open) return;
    if (muted) {
        Mix_HaltGroup(EffectGroup);
        // The loop fading out is over; the one playing waits where it is.
        for (int channel = 0; channel < MusicChannels; ++channel) {
            if (channel == musicChannel)
                Mix_Pause(channel);
            else
                Mix_HaltChannel(channel);
        }
    } else {
        Continue();
    }
}

void Audio::Pause() {
    if (paused) return;
    paused = true;
    if (open) Mix_Pause(-1);
}

void Audio::Resume() {
    if (!paused) return;
    paused = false;
    if (!open) return;
    if (!muted) Mix_Resume(-1);
    Continue();
}

} // namespace zindle
