#pragma once

// What the game's windows share until the world view takes over: the island's
// light and air (sky, ambient gradient, fog, sun, camera) and a frame drawer
// over the renderer.

#include "apps/zindle/CommandLine.h"
#include "platform/app/App.h"
#include "platform/render/Renderer.h"

#include <glm/glm.hpp>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zindle {

class Material;
class Node;
class ResourceStore;
class Scene;

// "36BFC2" -> (0.21, 0.75, 0.76, 1). Six hexadecimal digits, no "#".
glm::vec4 Hex(std::string_view hex);

struct IslandLight {
    Node* sun = nullptr;
    Node* camera = nullptr; // the main camera, placed by the caller
};

// The island's sky, ambient gradient, fog, warm sun with soft shadows and
// camera, with the values the world view uses.
IslandLight SetUpIslandLight(Scene& scene, const Material& sky);

// A window with its renderer, for the modes that draw: the renderer follows
// the command line (--gles) and the environment (ZINDLE_GL_CHECK,
// ZINDLE_RENDER_PROFILE), and checkErrors counts GL errors whatever the
// environment says. On failure the reason
// is on standard error and the result is empty; on success the renderer's
// description is on standard output.
struct GameWindow {
    std::unique_ptr<App> app;
    std::unique_ptr<Renderer> renderer;
};
std::optional<GameWindow> OpenGameWindow(const AppOptions& appOptions, const CommandLine& options,
                                         ResourceStore& store, bool checkErrors = false);

class SceneDrawer : public FrameDrawer {
public:
    explicit SceneDrawer(Renderer& renderer) : renderer(renderer) {}
    DrawStats DrawFrame(Scene& scene, const Device& device) override;
    bool Capture(const std::string& path, std::string& error) override;

private:
    Renderer& renderer;
};

} // namespace zindle
