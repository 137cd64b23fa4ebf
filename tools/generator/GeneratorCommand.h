#pragma once

// The command line both asset generators share:
//   TOOL OUTDIR [NAME...] | --stats
// The names, when given, are the ones the build expects; a name the generator
// does not know, or an asset the build does not list, is an error, so the two
// lists cannot drift. Exit codes: 0 done, 1 refused or failed, 2 usage.

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace zindle::tools {

struct GeneratorCommand {
    const char* tool;      // "zindle-soundgen", the prefix of every message
    const char* asset;     // "sound", as in "no sound named ..."
    const char* extension; // ".wav"
};

// Writes beside the target and renames, so a reader never sees half a file.
inline bool WriteFileAtomically(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::path temp = path;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) return false;
    }
    std::error_code error;
    std::filesystem::rename(temp, path, error);
    return !error;
}

// catalogue: recipes with a `name`; make(recipe) gives the file's bytes;
// stats() serves --stats.
template <typename Catalogue, typename Make, typename Stats>
int RunGenerator(const GeneratorCommand& command, int argc, char** argv, const Catalogue& catalogue,
                 Make make, Stats stats) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && args[0] == "--stats") return stats();
    if (args.empty() || args[0].starts_with("-")) {
        std::fprintf(stderr, "usage: %s OUTDIR [NAME...] | --stats\n", command.tool);
        return 2;
    }
    std::filesystem::path outDir = args[0];
    std::set<std::string> expected(args.begin() + 1, args.end());
    std::set<std::string> known;
    for (const auto& recipe : catalogue)
        known.insert(recipe.name);
    if (!expected.empty() && expected != known) {
        for (const auto& name : expected)
            if (!known.contains(name))
                std::fprintf(stderr, "%s: no %s named %s\n", command.tool, command.asset, name.c_str());
        for (const auto& name : known)
            if (!expected.contains(name))
                std::fprintf(stderr, "%s: %s is not in the build's list\n", command.tool, name.c_str());
        return 1;
    }
    std::error_code error;
    std::filesystem::create_directories(outDir, error);
    if (error) {
        std::fprintf(stderr, "%s: cannot create %s: %s\n", command.tool, outDir.string().c_str(),
                     error.message().c_str());
        return 1;
    }
    try {
        for (const auto& recipe : catalogue) {
            std::filesystem::path path = outDir / (recipe.name + command.extension);
            if (!WriteFileAtomically(path, make(recipe))) {
                std::fprintf(stderr, "%s: cannot write %s\n", command.tool, path.string().c_str());
                return 1;
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", command.tool, e.what());
        return 1;
    }
    return 0;
}

} // namespace zindle::tools
