#pragma once

// What the game's windows share: a window with its renderer, and a frame
// drawer over that renderer. The island's light and air come from the world
// view (WorldView::SetUpAtmosphere).

#include "apps/zindle/CommandLine.h"
#include "platform/app/App.h"
#include "platform/render/Renderer.h"

#include <glm/glm.hpp>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zindle {

class ResourceStore;
class Scene;

// A window with its renderer, for the modes that draw. Without the game's
// font it refuses before opening anything, saying which file it looked for
// (every window mode draws text). The renderer follows the command line
// (--gles) and the environment (ZINDLE_GL_CHECK, ZINDLE_RENDER_PROFILE), and
// checkErrors counts GL errors whatever the environment says. On failure the reason
// is on standard error and the result is empty; on success the renderer's
// description is on standard output. Without multisampleInSoftware a window
// on a software rasteriser is opened again without multisampling (there each
// sample costs about as much as a pixel, where a phone's GPU resolves it
// nearly for free); both stay hidden until that is settled, so only the
// window that stays is ever shown.
struct GameWindow {
    std::unique_ptr<App> app;
    std::unique_ptr<Renderer> renderer;
};
std::optional<GameWindow> OpenGameWindow(const AppOptions& appOptions, const CommandLine& options,
                                         ResourceStore& store, bool checkErrors = false,
                                         bool multisampleInSoftware = true);

// "zindle: window up id=N created=C shown=S" once the window is on the screen
// with a frame on it, so X input sent to window N (the X window id, as
// xdotool prints it) now reaches the mode; empty before. Created counts every
// window the process made, a hidden probe included; shown, those put up.
std::string WindowUpLine(const WindowFacts& window);

class SceneDrawer : public FrameDrawer {
public:
    // finish: every frame waits for the GPU to finish drawing it (--uncapped).
    explicit SceneDrawer(Renderer& renderer, bool finish = false) : renderer(renderer), finish(finish) {}
    DrawStats DrawFrame(Scene& scene, const Device& device) override;
    bool Capture(const std::string& path, std::string& error) override;

private:
    Renderer& renderer;
    bool finish;
};

} // namespace zindle
