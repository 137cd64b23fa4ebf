/*
 * Pairs each sound's name with the function that renders it, in one list shared by the file
 * generator and its stats listing. Building the list renders nothing; samples are computed only
 * when a caller invokes an entry's render.
 */
#include "Runtime/PartySound/SoundNames.h"
#include "tools/soundgen/Sounds.h"

#include <string>

namespace zindle::sound {

const std::vector<Recipe>& Catalogue() {
    // Built once, on the first call, so the returned reference stays valid for later callers.
    static const std::vector<Recipe> recipes = [] {
        std::vector<Recipe> list = {
            {std::string(sounds::Jump), Jump},
            {std::string(sounds::Land), Land},
            {std::string(sounds::Step), Step},
            {std::string(sounds::Tap), Tap},
            {std::string(sounds::DialogOpen), DialogOpen},
            {std::string(sounds::Checkpoint), Checkpoint},
            {std::string(sounds::Bonk), Bonk},
            {std::string(sounds::Splash), Splash},
            {std::string(sounds::Fanfare), Fanfare},
            {std::string(sounds::Tick), Tick},
            {std::string(sounds::Rumble), Rumble},
            {std::string(sounds::Safe), Safe},
            {std::string(sounds::Fall), Fall},
        };
        // Capturing step by value gives each entry its own number, so the third name renders
        // Sparkle(2); a reference would dangle once the loop ends.
        for (int step = 0; step < static_cast<int>(sounds::Sparkle.size()); ++step)
            list.push_back({std::string(sounds::Sparkle[static_cast<std::size_t>(step)]),
                            [step] { return Sparkle(step); }});
        // Appended after the loop because list order is output order.
        list.push_back({std::string(sounds::Chest), Chest});
        list.push_back({std::string(sounds::Jingle), Jingle});
        list.push_back({std::string(sounds::FriendJoin), FriendJoin});
        list.push_back({std::string(sounds::FriendLeave), FriendLeave});
        list.push_back({std::string(sounds::MusicPlaza), MusicPlaza});
        list.push_back({std::string(sounds::MusicGame), MusicGame});
        return list;
    }();
    return recipes;
}

} // namespace zindle::sound
