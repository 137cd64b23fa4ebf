#pragma once

// Fonts, materials and art models loaded by path relative to one resources
// folder. Every answer is cached by its path, "missing" included, and owned by
// the store for its whole life, so callers keep plain pointers. Nothing here
// ever throws or crashes on a bad file: it is reported (Problems(), and one
// line on standard error) and answered as missing.

#include "platform/resources/Font.h"
#include "platform/resources/ModelTemplate.h"
#include "platform/scene/Material.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zindle {

class ResourceStore {
public:
    // $ZINDLE_RESOURCES when set and not empty, else share/zindle beside the
    // binary's own folder (an installed game, wherever it was moved), else
    // the folder the build was made with.
    static std::filesystem::path DefaultRoot();
    // That choice for a given environment value (null when unset), binary
    // folder and build folder: the installed folder counts only if it exists.
    static std::filesystem::path ChooseRoot(const char* environment,
                                            const std::filesystem::path& executableFolder,
                                            const std::filesystem::path& built);

    explicit ResourceStore(std::filesystem::path root = DefaultRoot());
    ~ResourceStore();
    ResourceStore(const ResourceStore&) = delete;
    ResourceStore& operator=(const ResourceStore&) = delete;

    const std::filesystem::path& Root() const { return root; }

    // "Fonts/Fredoka-Medium" reads Fonts/Fredoka-Medium.ttf (or .otf).
    const Font* LoadFont(std::string_view path);
    // The file LoadFont reads for that path, in full; nullopt (and reported)
    // for a path outside the root.
    std::optional<std::filesystem::path> FontFile(std::string_view path);
    // "ZindleCartoon" reads Materials/ZindleCartoon.json.
    const Material* LoadMaterial(std::string_view path);
    // "Art/Kid_0" reads Art/Kid_0.gltf, or Art/Kid_0.glb.
    const ModelTemplate* LoadModel(std::string_view path);
    // Calls of LoadModel so far, cached answers included: lets a caller's tests
    // see that it asks once per name.
    std::size_t ModelLoadAttempts() const { return modelLoadAttempts; }
    // A text file as it stands ("Materials/Shaders/cartoon.vert"); not cached.
    std::optional<std::string> ReadText(std::string_view path);

    // "<path>: <reason>" for every file that could not be used, and for the
    // parts of a model that were skipped, in the order they were found.
    const std::vector<std::string>& Problems() const { return problems; }

    // Paths are relative to the root: no absolute path, no ".." anywhere.
    static bool IsAllowedPath(std::string_view path);

private:
    void Report(std::string_view path, std::string_view reason);
    std::optional<std::filesystem::path> Resolve(std::string_view path);
    bool ReadFile(const std::filesystem::path& file, std::string_view shown, std::vector<std::uint8_t>& out);

    std::filesystem::path root;
    std::map<std::string, std::unique_ptr<Font>, std::less<>> fonts;
    std::map<std::string, std::unique_ptr<Material>, std::less<>> materials;
    std::map<std::string, std::unique_ptr<ModelTemplate>, std::less<>> models;
    std::vector<std::string> problems;
    std::size_t modelLoadAttempts = 0;
};

} // namespace zindle
