// zindle-artgen OUTDIR [NAME...]
// Builds every art model and writes OUTDIR/<name>.gltf. The names, when given,
// are the ones the build expects; a name the generator does not know, or a
// model the build does not list, is an error, so the two lists cannot drift.
// --stats prints each model's triangle and vertex counts instead of writing.

#include "tools/artgen/Gltf.h"
#include "tools/artgen/Models.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

bool WriteFile(const std::filesystem::path& path, const std::string& text) {
    // Write beside the target and rename, so a reader never sees half a model.
    std::filesystem::path temp = path;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        if (!out) return false;
    }
    std::error_code error;
    std::filesystem::rename(temp, path, error);
    return !error;
}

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

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && args[0] == "--stats") return Stats();
    if (args.empty() || args[0].starts_with("-")) {
        std::fprintf(stderr, "usage: zindle-artgen OUTDIR [NAME...] | --stats\n");
        return 2;
    }
    std::filesystem::path outDir = args[0];
    std::set<std::string> expected(args.begin() + 1, args.end());
    std::set<std::string> known;
    for (const auto& recipe : zindle::art::Catalogue())
        known.insert(recipe.name);
    if (!expected.empty() && expected != known) {
        for (const auto& name : expected)
            if (!known.contains(name))
                std::fprintf(stderr, "zindle-artgen: no model named %s\n", name.c_str());
        for (const auto& name : known)
            if (!expected.contains(name))
                std::fprintf(stderr, "zindle-artgen: %s is not in the build's list\n", name.c_str());
        return 1;
    }
    std::error_code error;
    std::filesystem::create_directories(outDir, error);
    if (error) {
        std::fprintf(stderr, "zindle-artgen: cannot create %s: %s\n", outDir.string().c_str(),
                     error.message().c_str());
        return 1;
    }
    try {
        for (const auto& recipe : zindle::art::Catalogue()) {
            std::filesystem::path path = outDir / (recipe.name + ".gltf");
            if (!WriteFile(path, zindle::art::WriteGltf(recipe.build()))) {
                std::fprintf(stderr, "zindle-artgen: cannot write %s\n", path.string().c_str());
                return 1;
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zindle-artgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
