#pragma once

// The application frame: one window with an OpenGL 3.3 core (or OpenGL ES
// 3.0) context, the event pump, the clock, input, lifecycle calls and the
// frame loop. Game code sees only the Device; the renderer is reached through
// FrameDrawer, so this folder draws nothing itself and makes no GL call.
//
// A frame: pump events -> components' Frame -> draw (3D, then the 2D layer)
// -> swap -> Scene::EndFrame -> sleep to the target frame rate if the swap
// did not wait for the display.

#include "platform/app/Device.h"
#include "platform/app/FrameStats.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zindle {

class Scene;

struct AppOptions {
    std::string title = "Zindle Party World";
    int width = 1280;
    int height = 720;
    bool gles = false; // OpenGL ES 3.0 (the phone's path) instead of OpenGL 3.3 core
    int samples = 4;   // multisample anti-aliasing asked for; none where the display offers none
    bool vsync = true;
    // Frames as fast as they can be made: no vsync and no frame limiter, so
    // frame figures show what a frame really costs.
    bool uncapped = false;
    std::optional<std::string> screenshot; // write this PNG after screenshotAfter seconds, then stop
    double screenshotAfter = 1;
    bool stats = false; // a line of frame figures on standard output once a second
    // Opened off the screen, so the caller can settle what it needs of the
    // context (and open again) before anyone sees a window: Show puts it up.
    bool hidden = false;
    // Where the page must settle the samples before the context exists (a
    // browser's canvas keeps its first), false drops them on a CPU
    // rasteriser; elsewhere the caller asks the renderer and opens again.
    bool multisampleInSoftware = true;
};

// llvmpipe, softpipe or SwiftShader: a renderer description of a CPU rasteriser.
bool SoftwareRasteriser(std::string_view description);

// The address of the page the game runs in, where there is one (a browser):
// the host that served it, its port, and the text after "#". A page reaches
// no other host, so its room joins this one.
struct PageAddress {
    std::string host;
    std::uint16_t port = 0;
    std::string fragment;
};
std::optional<PageAddress> ThisPage();

// What the frame loop asks of the renderer.
class FrameDrawer {
public:
    virtual ~FrameDrawer() = default;
    // Draws the frame into the back buffer: the 3D scene, then the 2D layer.
    virtual DrawStats DrawFrame(Scene& scene, const Device& device) = 0;
    // Writes the frame just drawn (before the swap) as a PNG; false with a one-line reason.
    virtual bool Capture(const std::string& path, std::string& error) = 0;
};

class App {
public:
    using StartHook = std::function<void(Scene&, Device&)>;

    // Opens the window and makes its context current. On failure returns null
    // and a one-line reason in error (no display, no suitable context, ...);
    // noDisplay, when given, tells whether the reason was that there is no
    // display to open a window on at all.
    static std::unique_ptr<App> Open(const AppOptions& options, std::string& error,
                                     bool* noDisplay = nullptr);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Puts a window opened hidden on the screen; a shown one stays as it is.
    void Show();

    Device& GetDevice();
    bool Gles() const;
    // Samples per pixel of the window's framebuffer; 0 when not multisampled.
    int Samples() const;

    // Runs start once, then frames until the window closes, the game asks to
    // quit, or a --screenshot has been written. Returns the process exit code:
    // 0, or 1 when the requested screenshot could not be written.
    int Run(Scene& scene, FrameDrawer& drawer, const StartHook& start = {});
    // One frame of Run; false once the loop should stop.
    bool RunFrame(Scene& scene, FrameDrawer& drawer);
    int ExitCode() const;

private:
    struct Impl;
    explicit App(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl;
};

} // namespace zindle
