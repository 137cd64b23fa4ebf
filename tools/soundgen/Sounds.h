#pragma once

// Every sound of the game. Effects start and end at silence and peak a few
// dB below full scale; the music tracks are loops that peak lower still.

#include "tools/soundgen/Synth.h"

#include <functional>
#include <string>
#include <vector>

namespace zindle::sound {

Track Jump();
Track Land();
Track Step();
Track Tap();
Track DialogOpen();
Track Checkpoint();
Track Bonk();
Track Splash();
Track Fanfare();
Track Tick();
Track Rumble();
Track Safe();
Track Fall();
Track Sparkle(int step); // 0..7, each a scale step above the one before
Track Chest();
Track Jingle();
Track FriendJoin();
Track FriendLeave();
Track MusicPlaza();
Track MusicGame();

struct Recipe {
    std::string name;
    std::function<Track()> render;
};

// Every sound in the order the generator writes them.
const std::vector<Recipe>& Catalogue();

} // namespace zindle::sound
