/*
 * Lists the sounds that can be generated, each a name paired with a function that renders its
 * track. The list is built on the first call and later calls return the same vector.
 */
#include "tools/soundgen/Sounds.h"

#include <string>

namespace zindle::sound {

const std::vector<Recipe>& Catalogue() {
    static const std::vector<Recipe> recipes = [] {
        std::vector<Recipe> list = {
            {"Jump", Jump},
            {"Land", Land},
            {"Step", Step},
            {"Tap", Tap},
            {"DialogOpen", DialogOpen},
            {"Checkpoint", Checkpoint},
            {"Bonk", Bonk},
            {"Splash", Splash},
            {"Fanfare", Fanfare},
            {"Tick", Tick},
            {"Rumble", Rumble},
            {"Safe", Safe},
            {"Fall", Fall},
        };
        // The lambda copies step because the loop is over when a recipe runs. The range 0 to 7
        // matches the clamp in Sparkle.
        for (int step = 0; step < 8; ++step)
            list.push_back({"Sparkle_" + std::to_string(step), [step] { return Sparkle(step); }});
        list.push_back({"Chest", Chest});
        list.push_back({"Jingle", Jingle});
        list.push_back({"FriendJoin", FriendJoin});
        list.push_back({"FriendLeave", FriendLeave});
        list.push_back({"MusicPlaza", MusicPlaza});
        list.push_back({"MusicGame", MusicGame});
        return list;
    }();
    return recipes;
}

} // namespace zindle::sound
