/*
 * Turns a relative path into a font, material, model or plain text. A path first passes the
 * textual check, is joined to the root, then read whole into memory and handed to a parser that
 * sees only bytes and a name. The three cached loaders look in their map first and store whatever
 * came out, a null included, so a failed path is neither read nor reported again. Failures along
 * the way are reported and end as a null or empty answer.
 */
#include "platform/resources/ResourceStore.h"

#include "platform/resources/Loaders.h"
#include "platform/text/Executable.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#ifndef ZINDLE_RESOURCE_DIR
#define ZINDLE_RESOURCE_DIR "resources"
#endif

namespace zindle {

namespace {

// The last part of a path, without its extension: the name a resource goes by.
std::string BaseName(std::string_view path) {
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is kept.
    std::string_view last = path.substr(path.find_last_of('/') + 1);
    // The dot > 0 test keeps a name that starts with its only dot from becoming empty.
    // "Art/Kid_0.glb" gives "Kid_0".
    if (auto dot = last.find_last_of('.'); dot != std::string_view::npos && dot > 0)
        last = last.substr(0, dot);
    return std::string(last);
}

bool EndsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

} // namespace

std::filesystem::path ResourceStore::DefaultRoot() {
    return ChooseRoot(std::getenv("ZINDLE_RESOURCES"), ExecutableFolder(), ZINDLE_RESOURCE_DIR);
}

std::filesystem::path ResourceStore::ChooseRoot(const char* environment,
                                                const std::filesystem::path& executableFolder,
                                                const std::filesystem::path& built) {
    // The variable is an explicit choice and wins, also over an installed copy.
    if (environment && *environment) return environment;
    // bin/zindle and games/zindle both sit one folder below the prefix.
    if (!executableFolder.empty()) {
        // Normalised as text: /opt/z/bin/../share/zindle becomes /opt/z/share/zindle.
        std::filesystem::path installed = (executableFolder / ".." / "share" / "zindle").lexically_normal();
        std::error_code ignored;
        // With an error code a failed lookup counts as "not installed" instead of throwing.
        if (std::filesystem::is_directory(installed, ignored)) return installed;
    }
    return built;
}

ResourceStore::ResourceStore(std::filesystem::path folder) {
    std::error_code ignored;
    // Made absolute once, so a later change of working directory does not move the root. On
    // failure absolute() gives an empty path, and the folder is kept as passed.
    std::filesystem::path absolute = std::filesystem::absolute(folder, ignored);
    root = (absolute.empty() ? folder : absolute).lexically_normal();
}

ResourceStore::~ResourceStore() = default;

// Judges the text alone and never asks the file system. Both slash kinds separate parts on every
// platform.
bool ResourceStore::IsAllowedPath(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.front() == '\\') return false;
    if (path.size() >= 2 && path[1] == ':') return false; // a drive letter
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(start, end - start);
        // Whole parts are compared, so "a/../b" is refused while "a..b" passes.
        if (part == "..") return false;
        start = end + 1;
    }
    return path.find('\0') == std::string_view::npos;
}

void ResourceStore::Report(std::string_view path, std::string_view reason) {
    std::string line = std::string(path) + ": " + std::string(reason);
    std::fprintf(stderr, "zindle: %s\n", line.c_str());
    problems.push_back(std::move(line));
}

std::optional<std::filesystem::path> ResourceStore::Resolve(std::string_view path) {
    if (!IsAllowedPath(path)) {
        Report(path, "not a path inside the resources folder");
        return std::nullopt;
    }
    // The check has to come first: joining an absolute path with / would replace the root.
    return root / std::filesystem::path(std::string(path));
}

bool ResourceStore::ReadFile(const std::filesystem::path& file, std::string_view shown,
                             std::vector<std::uint8_t>& out) {
    std::error_code failed;
    // False for folders and failed lookups too, which are all reported as missing.
    if (!std::filesystem::is_regular_file(file, failed)) {
        Report(shown, "no such file");
        return false;
    }
    const auto size = std::filesystem::file_size(file, failed);
    if (failed) {
        Report(shown, failed.message());
        return false;
    }
    // Tested before the buffer is sized, so the limit also bounds the allocation; exactly 64 MiB
    // still passes.
    if (size > MaxResourceBytes) {
        Report(shown, "file too large (" + std::to_string(size) + " bytes)");
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    out.resize(static_cast<std::size_t>(size));
    // A read that comes up short fails as a whole, and out must then be ignored. An empty file
    // succeeds with no bytes.
    if (!in || !in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(size))) {
        Report(shown, "cannot be read");
        return false;
    }
    return true;
}

std::optional<std::filesystem::path> ResourceStore::FontFile(std::string_view path) {
    auto base = Resolve(path);
    if (!base || EndsWith(path, ".ttf") || EndsWith(path, ".otf")) return base;
    std::error_code ignored;
    // The ending is appended, not swapped in, so a dot inside the name survives. If neither file
    // exists the .ttf path is returned, and that is the name a report shows.
    std::filesystem::path file = base->string() + ".ttf";
    if (!std::filesystem::exists(file, ignored) && std::filesystem::exists(base->string() + ".otf", ignored))
        file = base->string() + ".otf";
    return file;
}

const Font* ResourceStore::LoadFont(std::string_view path) {
    // A null entry is a remembered failure. Keys are paths as written, so "A" and "A.ttf" are
    // cached separately.
    if (auto cached = fonts.find(path); cached != fonts.end()) return cached->second.get();
    std::unique_ptr<Font> font;
    if (auto file = FontFile(path)) {
        std::string shown(path);
        if (!EndsWith(path, ".ttf") && !EndsWith(path, ".otf")) shown += file->extension().string();
        std::vector<std::uint8_t> bytes;
        if (ReadFile(*file, shown, bytes)) {
            std::string error;
            font = Font::FromMemory(BaseName(path), std::move(bytes), error);
            if (!font) Report(shown, error);
        }
    }
    // The map owns the font through a unique_ptr, so later insertions leave the returned pointer
    // valid.
    return fonts.emplace(std::string(path), std::move(font)).first->second.get();
}

const Material* ResourceStore::LoadMaterial(std::string_view path) {
    if (auto cached = materials.find(path); cached != materials.end()) return cached->second.get();
    std::unique_ptr<Material> material;
    std::string relative = "Materials/" + std::string(path) + (EndsWith(path, ".json") ? "" : ".json");
    if (auto file = Resolve(relative)) {
        std::vector<std::uint8_t> bytes;
        if (ReadFile(*file, relative, bytes)) {
            std::string error;
            // The view borrows bytes, which live only until the end of this block.
            material = ParseMaterial({reinterpret_cast<const char*>(bytes.data()), bytes.size()},
                                     BaseName(path), error);
            if (!material) Report(relative, error);
        }
    }
    return materials.emplace(std::string(path), std::move(material)).first->second.get();
}

const ModelTemplate* ResourceStore::LoadModel(std::string_view path) {
    ++modelLoadAttempts;
    if (auto cached = models.find(path); cached != models.end()) return cached->second.get();
    std::unique_ptr<ModelTemplate> model;
    if (auto base = Resolve(path)) {
        std::string shown(path);
        std::filesystem::path file = *base;
        bool binary = EndsWith(path, ".glb");
        if (!binary && !EndsWith(path, ".gltf")) {
            std::error_code ignored;
            // .gltf wins when both exist and also when neither does; .glb is taken only when it
            // stands alone.
            if (std::filesystem::exists(base->string() + ".gltf", ignored) ||
                !std::filesystem::exists(base->string() + ".glb", ignored)) {
                file = base->string() + ".gltf";
                shown += ".gltf";
            } else {
                file = base->string() + ".glb";
                shown += ".glb";
                binary = true;
            }
        }
        std::vector<std::uint8_t> bytes;
        if (ReadFile(file, shown, bytes)) {
            std::string error;
            std::vector<std::string> notes;
            model = ParseGltf(bytes, binary, file, root, BaseName(path), error, notes);
            if (!model) {
                Report(shown, error); // what was skipped on the way no longer matters
            } else {
                // The model is cached after this, so its notes are reported once per path.
                for (const auto& note : notes)
                    Report(shown, note);
            }
        }
    }
    return models.emplace(std::string(path), std::move(model)).first->second.get();
}

// With no cache, every failing call adds another entry to the problems.
std::optional<std::string> ResourceStore::ReadText(std::string_view path) {
    auto file = Resolve(path);
    if (!file) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    if (!ReadFile(*file, path, bytes)) return std::nullopt;
    return std::string(bytes.begin(), bytes.end());
}

} // namespace zindle
