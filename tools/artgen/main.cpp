// zindle-artgen OUTDIR [NAME...]
// Builds every art model and writes OUTDIR/<name>.gltf; the names, when given,
// must match the catalogue (see tools/GeneratorCommand.h).
// --stats prints each model's triangle and vertex counts instead of writing.
// --icon FILE writes the game's 256 × 256 launcher icon as a PNG instead.

#include "tools/artgen/Gltf.h"
#include "tools/artgen/Icon.h"
#include "tools/artgen/Models.h"
#include "tools/generator/GeneratorCommand.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

int Stats() {
    std::size_t total = 0;
    for (const auto& recipe : zindle::art::Catalogue()) {
        zindle::art::ArtModel model = recipe.build();
        std::size_t vertices = 0;
        for (const auto& node : model.nodes)
            vertices += node.mesh.positions.size();
        std::printf("%-12s %6zu triangles %6zu vertices\n", recipe.name.c_str(), model.TriangleCount(),
                    vertices);
        if (model.nodes.size() > 1)
            for (const auto& node : model.nodes)
                std::printf("  %-10s %6zu triangles\n", node.name.c_str(), node.mesh.TriangleCount());
        total += model.TriangleCount();
    }
    std::printf("%-12s %6zu triangles\n", "all", total);
    return 0;
}

int Icon(const std::string& path) {
    const std::string png = zindle::art::IconPng(256);
    if (png.empty() || !zindle::tools::WriteFileAtomically(path, png)) {
        std::fprintf(stderr, "zindle-artgen: cannot write the icon %s\n", path.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--icon") return Icon(argv[2]);
    return zindle::tools::RunGenerator(
        {"zindle-artgen", "model", ".gltf"}, argc, argv, zindle::art::Catalogue(),
        [](const auto& recipe) { return zindle::art::WriteGltf(recipe.build()); }, Stats);
}
