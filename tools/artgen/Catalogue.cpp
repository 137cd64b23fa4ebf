/*
 * Lists the models the generator can make, each as a name paired with a function that builds it.
 * Filling the list models nothing; geometry is made only when a recipe's function is called.
 * Palette holds the seat colours already parsed, filled during static initialisation, and Kid
 * reads it when it runs.
 */
#include "Runtime/PartySimulation/PartyNames.h"
#include "tools/artgen/Models.h"

namespace zindle::art {

// The kids' shirts are the seat colours the game shows everywhere else.
const std::array<Color, party::Seats> Palette = [] {
    std::array<Color, party::Seats> colors{};
    for (std::size_t i = 0; i < colors.size(); ++i)
        colors[i] = Hex(PaletteHex[i]);
    return colors;
}();

const std::vector<Recipe>& Catalogue() {
    static const std::vector<Recipe> recipes = [] {
        std::vector<Recipe> list;
        // The lambda copies its loop variable because it is called after the loop has ended. The
        // same number ends the name, so Kid_3 runs Kid(3).
        for (int seat = 0; seat < party::Seats; ++seat)
            list.push_back({"Kid_" + std::to_string(seat), [seat] { return Kid(seat); }});
        list.push_back({"SoftBlock", SoftBlock});
        list.push_back({"Cloud", Cloud});
        list.push_back({"Lighthouse", Lighthouse});
        for (int v = 0; v < 2; ++v)
            list.push_back({"Tree_" + std::to_string(v), [v] { return Tree(v); }});
        list.push_back({"Flowerbed", Flowerbed});
        list.push_back({"Fountain", Fountain});
        for (int g = 0; g < 3; ++g)
            list.push_back({"Portal_" + std::to_string(g), [g] { return Portal(g); }});
        list.push_back({"Lamp", Lamp});
        for (int v = 0; v < 3; ++v)
            list.push_back({"House_" + std::to_string(v), [v] { return House(v); }});
        list.push_back({"Bench", Bench});
        list.push_back({"Bumper", Bumper});
        list.push_back({"Star", Star});
        list.push_back({"Palm", Palm});
        list.push_back({"Chest", Chest});
        return list;
    }();
    return recipes;
}

} // namespace zindle::art
