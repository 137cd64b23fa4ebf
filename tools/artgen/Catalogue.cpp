#include "tools/artgen/Models.h"

namespace zindle::art {

const std::array<Color, 8> Palette{Hex("36BFC2"), Hex("F78176"), Hex("FFD05D"), Hex("A894DD"),
                                   Hex("80C981"), Hex("6DC6DE"), Hex("EE9CC4"), Hex("EDA167")};

const std::vector<Recipe>& Catalogue() {
    static const std::vector<Recipe> recipes = [] {
        std::vector<Recipe> list;
        for (int seat = 0; seat < 8; ++seat)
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
