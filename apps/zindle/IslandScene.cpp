/*
 * Opens the game's window together with its renderer, then runs the app's loop with a drawer that
 * lays the interface over the world. RunWindowLoop turns the command line into app options, gets a
 * window from OpenGameWindow and hands the app a LayeredDrawer, which passes each scene on to a
 * SceneDrawer. The drawers borrow the renderer that the window owns, so the window must outlive
 * them. A failed open yields an empty result, and RunWindowLoop then returns 1 without starting
 * the loop.
 */
#include "apps/zindle/IslandScene.h"

#include "Runtime/WorldView/WorldView.h"
#include "apps/zindle/WindowLoop.h"
#include "platform/render/UiPass.h"
#include "platform/resources/ResourceStore.h"
#include "platform/scene/Scene.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>

namespace zindle {

namespace {
bool Flag(const char* name) {
    const char* value = std::getenv(name);
    // Unset, empty and exactly "0" mean off; any other text means on, so "false" and "00" both
    // switch the flag on.
    return value && *value && std::string_view(value) != "0";
}
} // namespace

namespace {

std::unique_ptr<Renderer> OpenRenderer(const CommandLine& options, ResourceStore& store, std::string& error,
                                       bool checkErrors) {
    RendererOptions renderOptions;
    renderOptions.gles = options.gles;
    // Either source can switch the checks on and neither can switch them off: with checkErrors
    // true, ZINDLE_GL_CHECK=0 changes nothing.
    renderOptions.checkErrors = checkErrors || Flag("ZINDLE_GL_CHECK");
    renderOptions.profile = Flag("ZINDLE_RENDER_PROFILE");
    return Renderer::Create([&store](std::string_view path) { return store.ReadText(path); }, renderOptions,
                            error);
}

} // namespace

namespace {

bool HasFont(ResourceStore& store) {
    const std::optional<std::filesystem::path> file = store.FontFile(WorldView::FontPath);
    if (!file) return false;
    std::error_code ignored;
    // The error_code overload does not throw: a path that cannot be examined counts as no regular
    // file and gets the same message as a missing one.
    if (!std::filesystem::is_regular_file(*file, ignored)) {
        std::cerr << "zindle: the font " << file->string()
                  << " is missing: the game cannot show text without it (scripts/fetch-font fetches it)\n";
        return false;
    }
    // A font that is there but will not load has been reported by the store.
    return store.LoadFont(WorldView::FontPath) != nullptr;
}

} // namespace

std::optional<GameWindow> OpenGameWindow(const AppOptions& appOptions, const CommandLine& options,
                                         ResourceStore& store, bool checkErrors, bool multisampleInSoftware) {
    // Every window mode draws text; blank labels would only hide what is wrong.
    if (!HasFont(store)) return std::nullopt;
    std::string error;
    GameWindow window;
    bool noDisplay = false;
    // Hidden until the renderer has said what it runs on, so the window that
    // is seen is the one that stays.
    AppOptions hidden = appOptions;
    hidden.hidden = true;
    hidden.multisampleInSoftware = multisampleInSoftware;
    window.app = App::Open(hidden, error, &noDisplay);
    if (window.app) window.renderer = OpenRenderer(options, store, error, checkErrors);
    // The renderer is tested first because a failed open leaves app null, and Samples() must not
    // be called on it. With 4 samples on a software rasteriser the window is reopened; with 1
    // there is nothing to save and it stays.
    if (window.renderer && !multisampleInSoftware && window.app->Samples() > 1 &&
        SoftwareRasteriser(window.renderer->Description())) {
        // The context goes with its window: the renderer first, then the window.
        window.renderer.reset();
        window.app.reset();
        // Only the sample count changes, so the second window starts hidden too. It is not
        // examined again, which limits this to one reopening.
        hidden.samples = 0;
        window.app = App::Open(hidden, error, &noDisplay);
        if (window.app) window.renderer = OpenRenderer(options, store, error, checkErrors);
    }
    // One test covers both attempts: if either App::Open or OpenRenderer failed, renderer is null
    // here.
    if (!window.renderer) {
        std::cerr << "zindle: " << error;
        if (noDisplay) std::cerr << "; without a display, zindle --headless and zindle --autoplay run";
        std::cerr << "\n";
        return std::nullopt;
    }
    window.app->Show();
    std::cout << "zindle: " << window.renderer->Description() << "\n";
    return window;
}

std::string WindowUpLine(const WindowFacts& w) {
    // A probe that was replaced shows in the counts: id=7, created=2, shown=1 gives "zindle:
    // window up id=7 created=2 shown=1".
    if (!w.exposed || w.presented == 0) return {};
    return "zindle: window up id=" + std::to_string(w.id) + " created=" + std::to_string(w.created) +
           " shown=" + std::to_string(w.shown);
}

DrawStats SceneDrawer::DrawFrame(Scene& scene, const Device& device) {
    renderer.Draw(scene, device.ScreenSize(), device.RealTime());
    if (finish) renderer.Finish();
    const RenderStats& s = renderer.Stats();
    return {s.drawCalls, s.triangles, s.shadowDrawCalls, s.shadowTriangles};
}

bool SceneDrawer::Capture(const std::string& path, std::string& error) {
    return renderer.Capture(path, error);
}

namespace {

// The world, then the interface over it as the renderer's overlay.
class LayeredDrawer : public FrameDrawer {
public:
    // The interface source is kept by reference, so the caller's object must live as long as the
    // drawer. If the overlay cannot be created, the error is printed and the world is still drawn,
    // without an interface.
    LayeredDrawer(Renderer& renderer, bool finish, const InterfaceSource& interface)
        : renderer(renderer), world(renderer, finish), interface(interface) {
        std::string error;
        overlay = renderer.CreateUiPass(error);
        if (overlay)
            renderer.SetOverlay(overlay.get());
        else
            std::cerr << "zindle: the interface cannot be drawn: " << error << "\n";
    }
    ~LayeredDrawer() override {
        // This body runs before the members are destroyed, so the renderer lets go of the overlay
        // while it still exists.
        if (overlay) renderer.SetOverlay(nullptr);
    }
    LayeredDrawer(const LayeredDrawer&) = delete;
    LayeredDrawer& operator=(const LayeredDrawer&) = delete;

    DrawStats DrawFrame(Scene& scene, const Device& device) override {
        // The list is set anew before each world draw, since the overlay is drawn as part of it.
        // An empty source gives a null list.
        if (overlay) overlay->SetDrawList(interface ? interface(device) : nullptr);
        return world.DrawFrame(scene, device);
    }
    bool Capture(const std::string& path, std::string& error) override { return world.Capture(path, error); }

private:
    Renderer& renderer;
    SceneDrawer world;
    const InterfaceSource& interface;
    std::unique_ptr<UiPass> overlay;
};

} // namespace

int RunWindowLoop(const CommandLine& options, ResourceStore& store, const InterfaceSource& interface,
                  const App::StartHook& start) {
    AppOptions appOptions;
    appOptions.gles = options.gles;
    appOptions.stats = options.stats;
    appOptions.screenshot = options.screenshot;
    appOptions.screenshotAfter = options.after;
    appOptions.uncapped = options.uncapped;
    std::optional<GameWindow> window = OpenGameWindow(appOptions, options, store, false, false);
    if (!window) return 1;
    // Declared after window, so it is destroyed first: its destructor still calls the renderer.
    LayeredDrawer drawer(*window->renderer, options.uncapped, interface);
    Scene scene;
    return window->app->Run(scene, drawer, start);
}

} // namespace zindle
