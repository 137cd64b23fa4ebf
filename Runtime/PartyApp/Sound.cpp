#include "Runtime/PartyApp/PartyApp.h"
#include "platform/audio/Audio.h"
#include "platform/resources/ResourceStore.h"

// The party's sound: one device for the app's life, fed each frame with what
// the shown state changed (PartySound), the music that fits it, and the
// interface's own taps and dialogs. Muted, the frame still reads the state,
// so turning the sound back on never replays what happened meanwhile.

namespace zindle {

void PartyApp::OpenSound() {
    if (sound == Sound::None || audio) return;
    audio = std::make_unique<Audio>(store.Root() / "Sounds");
    audio->SetMuted(!soundOn);
    // Loaded once, here: the first jump costs the frame nothing.
    if (audio->Open()) audio->Preload(PartySound::Names());
}

void PartyApp::PlaySounds() {
    const std::span<const SoundCue> cues = partySound.Update(State(), room->LocalId());
    if (!audio) return;
    for (const SoundCue& cue : cues)
        audio->Play(cue.name, cue.volume);
    audio->PlayMusic(partySound.Music());
}

void PartyApp::Cue(std::string_view name) {
    if (audio) audio->Play(name, InterfaceVolume);
}

void PartyApp::SetSoundOn(bool on) {
    if (on == soundOn) return;
    soundOn = on;
    if (audio) audio->SetMuted(!on);
    // Turned on, the tap that did it is heard; turned off, it was cut short.
    if (on) Cue(sounds::Tap);
    // The open menu shows the new setting on its button.
    if (modalKind == "menu") OpenMenu();
}

} // namespace zindle
