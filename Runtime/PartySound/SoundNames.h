#pragma once

// Every sound the game has, one WAV file each under the resources' Sounds
// folder, said once: the sound rules cue them by these names, the generator
// keys its recipes by them, and the build reads this file for the list of
// files to generate (every quoted name in it, so nothing else here may be in
// quotes). A name the generator has no recipe for, or a recipe not named
// here, stops the build. Standard library only.

#include <array>
#include <string_view>

namespace zindle::sounds {

inline constexpr std::string_view Jump = "Jump";
inline constexpr std::string_view Land = "Land";
inline constexpr std::string_view Step = "Step";
inline constexpr std::string_view Tap = "Tap";
inline constexpr std::string_view DialogOpen = "DialogOpen";
inline constexpr std::string_view Checkpoint = "Checkpoint";
inline constexpr std::string_view Bonk = "Bonk";
inline constexpr std::string_view Splash = "Splash";
inline constexpr std::string_view Fanfare = "Fanfare";
inline constexpr std::string_view Tick = "Tick";
inline constexpr std::string_view Rumble = "Rumble";
inline constexpr std::string_view Safe = "Safe";
inline constexpr std::string_view Fall = "Fall";
// Sparkle[n]: a star found, higher in pitch as the team's score grows.
inline constexpr std::array<std::string_view, 8> Sparkle{"Sparkle_0", "Sparkle_1", "Sparkle_2", "Sparkle_3",
                                                         "Sparkle_4", "Sparkle_5", "Sparkle_6", "Sparkle_7"};
inline constexpr std::string_view Chest = "Chest";
inline constexpr std::string_view Jingle = "Jingle";
inline constexpr std::string_view FriendJoin = "FriendJoin";
inline constexpr std::string_view FriendLeave = "FriendLeave";
inline constexpr std::string_view MusicPlaza = "MusicPlaza";
inline constexpr std::string_view MusicGame = "MusicGame";

} // namespace zindle::sounds
