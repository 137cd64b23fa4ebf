/*
 * Opens the SDL window with its OpenGL context and turns SDL's events into the Device's input,
 * screen size and window facts, one frame at a time. App is a thin shell over Impl, which holds
 * the SDL handles and the flags the events leave behind. Run starts the clock, calls the start
 * hook and hands RunFrame to the page's loop; RunFrame pumps events through Handle, dispatches the
 * scene's frame, draws, swaps and waits. Requests travel the other way: game code sets them on the
 * Device and ApplyRequests carries them out. Pausing has three causes (minimised, background,
 * held), which are tracked apart so that one ending need not resume a game another still stops.
 */
#include "platform/app/App.h"

#include "platform/app/FingerIds.h"
#include "platform/app/Page.h"
#include "platform/app/Screenshot.h"
#include "platform/scene/Scene.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <SDL_syswm.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <thread>
#include <vector>

namespace zindle {

namespace {

// Seconds on the steady clock, which a change of the system's time cannot move. Its zero point is
// arbitrary, so only the difference between two calls means anything.
double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// SDL's scancodes are the USB keyboard usage numbers: letters, digits and
// function keys each sit in one run.
Key KeyOf(SDL_Scancode code) {
    // The offsets work only while Key keeps A to Z, Digit1 to Digit9 and F1 to F12 in the same
    // order without gaps: SDL_SCANCODE_C is two past SDL_SCANCODE_A, so it becomes Key::A + 2.
    // Zero has its own case below because its scancode comes after 9, not before 1.
    if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z)
        return static_cast<Key>(static_cast<int>(Key::A) + (code - SDL_SCANCODE_A));
    if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9)
        return static_cast<Key>(static_cast<int>(Key::Digit1) + (code - SDL_SCANCODE_1));
    if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12)
        return static_cast<Key>(static_cast<int>(Key::F1) + (code - SDL_SCANCODE_F1));
    switch (code) {
    case SDL_SCANCODE_0:
        return Key::Digit0;
    case SDL_SCANCODE_SPACE:
        return Key::Space;
    case SDL_SCANCODE_ESCAPE:
        return Key::Escape;
    case SDL_SCANCODE_AC_BACK:
        return Key::Escape; // the phone's back button
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
        return Key::Return;
    case SDL_SCANCODE_BACKSPACE:
        return Key::Backspace;
    case SDL_SCANCODE_TAB:
        return Key::Tab;
    case SDL_SCANCODE_DELETE:
        return Key::Delete;
    case SDL_SCANCODE_HOME:
        return Key::Home;
    case SDL_SCANCODE_END:
        return Key::End;
    case SDL_SCANCODE_LEFT:
        return Key::Left;
    case SDL_SCANCODE_RIGHT:
        return Key::Right;
    case SDL_SCANCODE_UP:
        return Key::Up;
    case SDL_SCANCODE_DOWN:
        return Key::Down;
    default:
        return Key::Unknown;
    }
}

// Pad buttons are turned into keys, so they reach Input by the same calls as a keyboard's. A
// button without a case becomes Key::Unknown.
Key KeyOf(SDL_GameControllerButton button) {
    switch (button) {
    case SDL_CONTROLLER_BUTTON_A:
        return Key::Space; // the south button jumps
    case SDL_CONTROLLER_BUTTON_START:
        return Key::Escape;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        return Key::Left;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
        return Key::Right;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
        return Key::Up;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
        return Key::Down;
    default:
        return Key::Unknown;
    }
}

// Gives each tracked mouse button a pointer id of its own, counting down from MousePointer, so a
// left and a right drag can run at once. Zero means a button that is not tracked, and Handle drops
// its events.
int MousePointerOf(Uint8 button) {
    switch (button) {
    case SDL_BUTTON_LEFT:
        return MousePointer;
    case SDL_BUTTON_RIGHT:
        return MousePointer - 1;
    case SDL_BUTTON_MIDDLE:
        return MousePointer - 2;
    default:
        return 0;
    }
}

// Folds the touch device into the finger's number, so the same finger number on two devices gives
// two keys: finger 2 on device 5 becomes 2 * 1000003 + 5 = 2000011.
std::int64_t FingerKey(SDL_TouchID touch, SDL_FingerID finger) {
    return static_cast<std::int64_t>(finger) * 1000003 + static_cast<std::int64_t>(touch);
}

#if defined(__linux__) && !defined(__ANDROID__)
// Whether a Wayland compositor listens where libwayland would look for it;
// asking SDL to try one that does not would print the library's complaint.
bool WaylandReachable(const char* display) {
    // A bare name such as wayland-0 is looked up under XDG_RUNTIME_DIR, while an absolute path is
    // taken as it is. Without that directory a bare name cannot be resolved, so the answer is no.
    std::filesystem::path socket = display;
    if (!socket.is_absolute()) {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (!runtime || !*runtime) return false;
        socket = std::filesystem::path(runtime) / socket;
    }
    // The overload with an error code does not throw: a path that cannot be examined counts as
    // absent. Nothing connects to the socket here; its presence is the whole test.
    std::error_code ignored;
    return std::filesystem::exists(socket, ignored);
}
#endif

// Every window this process made and showed: a window opened again after a
// probe is a new one, and a test can tell.
int windowsCreated = 0;
// Trails windowsCreated while a window is still hidden, and catches up on it only when Show puts
// that window on the screen.
int windowsShown = 0;

// SDL reads info.version to learn which layout of the struct the caller was built with, so it must
// be filled in before the call. Window systems other than X11 give 0.
unsigned long long NativeId(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info)) return 0;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11) return static_cast<unsigned long long>(info.info.x11.window);
#endif
    return 0;
}

} // namespace

// The state Open builds and RunFrame works on. An Impl whose Open failed halfway is still valid to
// destroy, since the handles start null and sdlStarted starts false.
struct App::Impl {
    AppOptions options;
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    bool sdlStarted = false;
    // What the framebuffer turned out to have, read back after the context exists; options.samples
    // keeps what was asked.
    int samples = 0;

    Device device;
    FrameLimiter limiter;
    StatsMeter meter;
    FingerIds fingers;
    std::vector<SDL_GameController*> controllers;
    // The buttons whose press was passed on to Input, as SDL_BUTTON bits. Handle uses it to match
    // releases to presses and to tell a drag from a plain move.
    Uint32 mouseButtons = 0;

    bool quit = false;
    int exitCode = 0;
    bool minimised = false;
    bool background = false; // a phone may not draw while the app is in the background
    bool held = false;       // the page waits for the phone to be turned (drawn, not played)
    bool fullscreen = false;
    // This and the next two hold what was last applied, not what is wanted: ApplyRequests compares
    // them with the Device and acts on a difference. They start out different from the Device's
    // defaults for neverSleep (true) and the frame rate (60), so the first call applies both.
    bool textInput = false;
    bool neverSleep = false;
    int appliedFrameRate = 0;
    bool captureRequested = false;
    bool screenshotTaken = false;
    // Negative until the first frame has started, so that frame reports a length of 0 instead of
    // the time since the clock's zero point.
    double lastFrameStart = -1;

    // Takes things down in the reverse order of their making: pads and the context go before the
    // window, and SDL_Quit comes last because the calls above it need SDL running.
    ~Impl() {
        for (SDL_GameController* pad : controllers)
            SDL_GameControllerClose(pad);
        if (context) SDL_GL_DeleteContext(context);
        if (window) SDL_DestroyWindow(window);
        if (sdlStarted) SDL_Quit();
    }

    bool Open(std::string& error, bool& noDisplay);
    void UpdateScreen();
    glm::vec2 FromWindow(float x, float y) const;
    void Handle(const SDL_Event& event, Scene& scene);
    void LetGo(); // everything held goes up: focus lost, app paused
    void TakeTyped();
    void Pause(Scene& scene);
    void Resume(Scene& scene);
    void ApplyRequests();
    void ToggleFullscreen();
    void Capture(FrameDrawer& drawer, const std::string& path, bool exitAfter);
};

// Sets the hints, starts SDL, then makes the window and context, and last reads back what was
// really granted. A false return may leave SDL started or a window open; the destructor cleans
// those up. noDisplay is set only on the paths where no display was found, and is otherwise left
// as the caller had it.
bool App::Impl::Open(std::string& error, bool& noDisplay) {
    // SDL_MAIN_HANDLED keeps SDL from wrapping main, so SDL must be told here that the program did
    // its own start-up before SDL_Init runs.
    SDL_SetMainReady();
    // Fingers arrive as touch events only, the mouse as mouse events only, so
    // nothing reaches the game twice.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_ORIENTATIONS, "LandscapeLeft LandscapeRight");
    // A full-screen window stays up when the focus moves to another window, instead of minimising
    // and so pausing the game.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // A tap that brings the window forward is a tap on what it lands on, as on
    // a phone; without this the X11 backend drops a press within a few
    // milliseconds of the window taking focus.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // Without a display SDL would settle for its invisible offscreen driver: a
    // game nobody can see. Only someone who asks for that by name gets it.
    const char* askedDriver = std::getenv("SDL_VIDEODRIVER");
    bool asked = askedDriver && *askedDriver;
#if defined(__linux__) && !defined(__ANDROID__)
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    bool hasX11 = x11 && *x11;
    bool hasWayland = wayland && *wayland && WaylandReachable(wayland);
    // Decided before SDL_Init, so SDL never gets to try drivers when there is plainly no display.
    // A driver named in SDL_VIDEODRIVER skips this test.
    if (!asked && !hasX11 && !hasWayland) {
        error = wayland && *wayland
                    ? "cannot open a window: no display (DISPLAY is not set, and no Wayland compositor runs)"
                    : "cannot open a window: no display (DISPLAY is not set)";
        noDisplay = true;
        return false;
    }
    // Without a compositor, an X server that is not there must not send SDL
    // on to Wayland, whose library complains on standard error.
    bool onlyX11 = !asked && hasX11 && !hasWayland;
    // The driver is chosen inside SDL_Init, so the hint has to be set before it.
    if (onlyX11) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
#else
    bool onlyX11 = false;
#endif
    // If starting video and controllers together fails, video alone is tried, so a machine whose
    // controller support does not start can still play. The error is reported only when both tries
    // fail.
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0 && SDL_Init(SDL_INIT_VIDEO) != 0) {
        // onlyX11 implies that DISPLAY is set and not empty, so the getenv below cannot return
        // null here.
        if (onlyX11) {
            error = std::string("cannot open a window: no display (cannot reach the X server at ") +
                    std::getenv("DISPLAY") + ")";
            noDisplay = true;
        } else {
            error = std::string("cannot open a window: ") + SDL_GetError();
        }
        return false;
    }
    sdlStarted = true;
    std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    // Catches the case where SDL_Init succeeded but settled on a driver that shows nothing.
    // sdlStarted is already true, so the destructor shuts SDL down.
    if (!asked && (driver == "offscreen" || driver == "dummy")) {
        error = "cannot open a window: no display to show it on";
        noDisplay = true;
        return false;
    }

    const char* profile = options.gles ? "OpenGL ES 3.0" : "OpenGL 3.3 core";
    const int samplesAsked = page::Samples(options.samples, options.multisampleInSoftware);
    // The first try asks for the samples wanted, the second for none. With samplesAsked at 4 the
    // tries are 4 and then 0; with 1 or less the first already asks for a plain framebuffer, so a
    // second would be the same and the loop stops.
    for (int attempt = 0; attempt < 2 && !context; ++attempt) {
        int wantSamples = attempt == 0 ? samplesAsked : 0;
        if (attempt == 1 && samplesAsked <= 1) break;
        // Attributes are read when the window and context are created, so they are set afresh
        // before each try. The window is made again too, since its pixel format is fixed at
        // creation.
        SDL_GL_ResetAttributes();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                            options.gles ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, options.gles ? 0 : 3);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, wantSamples > 1 ? 1 : 0);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, wantSamples > 1 ? wantSamples : 0);

        window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  options.width, options.height,
                                  SDL_WINDOW_OPENGL | page::WindowFlags() |
                                      (options.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN));
        if (!window) {
            error = std::string("cannot open a window: ") + SDL_GetError();
            continue;
        }
        ++windowsCreated;
        context = SDL_GL_CreateContext(window);
        // A window without a context is of no use to the second try, so it goes; the null pointer
        // also keeps the destructor from destroying it twice. The error text stays in case this
        // was the last try.
        if (!context) {
            error = std::string("cannot create an ") + profile + " context: " + SDL_GetError();
            SDL_DestroyWindow(window);
            window = nullptr;
        }
    }
    if (!context) return false;
    if (!options.hidden) ++windowsShown;
    device.window.id = NativeId(window);
    device.window.created = windowsCreated;
    device.window.shown = windowsShown;
    device.window.exposed = page::ExposedAtOnce();
    if (SDL_GL_MakeCurrent(window, context) != 0) {
        error = std::string("cannot use the ") + profile + " context: " + SDL_GetError();
        return false;
    }
    // A failed first try leaves its message in error even when the second succeeds.
    error.clear();
    int buffers = 0;
    // The driver may grant another count than the one asked for, so the real one is read from the
    // current context. Without a multisample buffer the count is reported as 0.
    SDL_GL_GetAttribute(SDL_GL_MULTISAMPLEBUFFERS, &buffers);
    SDL_GL_GetAttribute(SDL_GL_MULTISAMPLESAMPLES, &samples);
    if (buffers == 0) samples = 0;

    // The swap interval belongs to the current context, so this must follow SDL_GL_MakeCurrent. If
    // the driver refuses to wait for the display, the interval is set to 0 and pacing is left to
    // the frame limiter.
    if (options.vsync && !options.uncapped) {
        if (SDL_GL_SetSwapInterval(1) != 0) SDL_GL_SetSwapInterval(0);
    } else {
        SDL_GL_SetSwapInterval(0);
    }
    // SDL turns text input on by default on desktop; the game asks for it when a field has focus.
    SDL_StopTextInput();
    // SDL_GameControllerOpen takes a device index here, not the instance id that later events
    // carry. A pad that fails to open is skipped.
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_IsGameController(i))
            if (SDL_GameController* pad = SDL_GameControllerOpen(i)) controllers.push_back(pad);
    // Gives the Device its sizes before the first frame, so the start hook can already read them.
    UpdateScreen();
    return true;
}

void App::Impl::UpdateScreen() {
    page::Screen screen = page::Measure(window);
    device.SetScreen(screen.drawable, screen.window, screen.safe);
}

// Turns window coordinates (y down) into drawable pixels (y up). With a 1280x720 window drawn at
// 2560x1440 the scale is 2, so (100, 50) becomes (200, 1440 - 100) = (200, 1340). The floor of 1
// prevents a division by zero when the window reports no size.
glm::vec2 App::Impl::FromWindow(float x, float y) const {
    glm::vec2 drawable = device.ScreenSize();
    glm::vec2 windowSize = glm::max(glm::vec2(device.WindowSize()), glm::vec2(1));
    glm::vec2 scale = drawable / windowSize;
    return {x * scale.x, drawable.y - y * scale.y};
}

void App::Impl::LetGo() {
    // Pointers still down are cancelled here; their later ups are strays.
    device.input.ReleaseAll();
    // With the bits cleared, Handle finds no press to match a later mouse release and drops it,
    // and motion counts as a plain move again.
    mouseButtons = 0;
    fingers.Clear();
}

// An on-screen keyboard's typing, as a physical keyboard's would arrive: the
// text, and Backspace for each character taken back.
void App::Impl::TakeTyped() {
    const std::string typed = page::TakeTyped();
    std::size_t start = 0;
    // Runs one step past the end so the last stretch of text is flushed like the others. For
    // "ab\bc", i = 2 sends "ab" and a Backspace, and i = 4 sends "c". Neighbouring backspaces
    // leave an empty stretch between them, which is not sent.
    for (std::size_t i = 0; i <= typed.size(); ++i) {
        if (i < typed.size() && typed[i] != '\b') continue;
        if (i > start) device.input.AddText(std::string_view(typed).substr(start, i - start));
        if (i < typed.size()) {
            device.input.KeyPressed(Key::Backspace);
            device.input.KeyReleased(Key::Backspace);
        }
        start = i + 1;
    }
}

// A second cause of pausing changes nothing, so the scene hears of one pause however many causes
// overlap. Input is let go before the scene is told, so its handlers do not see keys still held.
void App::Impl::Pause(Scene& scene) {
    if (device.Paused()) return;
    device.SetPaused(true);
    LetGo();
    scene.DispatchPaused();
}

// Does nothing unless paused. It does not check why the game was paused: callers test the other
// causes they must respect first. The clock is told before the scene, so the handlers run with it
// already resumed.
void App::Impl::Resume(Scene& scene) {
    if (!device.Paused()) return;
    device.SetPaused(false);
    device.clock.Resumed();
    limiter.SetTargetFrameRate(device.TargetFrameRate());
    scene.DispatchResumed();
}

void App::Impl::Handle(const SDL_Event& event, Scene& scene) {
    Input& input = device.input;
    if (page::CompatibilityMouse(event)) return;
    switch (event.type) {
    case SDL_QUIT:
    case SDL_APP_TERMINATING:
        quit = true;
        break;
    case SDL_APP_WILLENTERBACKGROUND:
        background = true;
        Pause(scene);
        break;
    case SDL_APP_DIDENTERFOREGROUND:
        background = false;
        // If the page is still held, the game stays paused here, and RunFrame resumes it once the
        // hold ends.
        if (!held) Resume(scene);
        break;
    case SDL_KEYDOWN: {
        Key key = KeyOf(event.key.keysym.scancode);
        // Repeats are passed on to Input marked as such, but they stop short of the shortcuts
        // below: holding F11 would otherwise flip full screen at every repeat.
        input.KeyPressed(key, event.key.repeat != 0);
        if (event.key.repeat) break;
        if (key == Key::F11) ToggleFullscreen();
        // Only noted here, because a picture can be taken only between drawing and swapping;
        // RunFrame does it there.
        if (key == Key::F12) captureRequested = true;
        break;
    }
    case SDL_KEYUP:
        input.KeyReleased(KeyOf(event.key.keysym.scancode));
        break;
    case SDL_TEXTINPUT:
        input.AddText(event.text.text);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        if (event.button.which == SDL_TOUCH_MOUSEID) break;
        int id = MousePointerOf(event.button.button);
        if (id == 0) break;
        // SDL_BUTTON(n) is 1 << (n - 1): left is 1, middle 2 and right 4.
        Uint32 bit = SDL_BUTTON(event.button.button);
        bool press = event.type == SDL_MOUSEBUTTONDOWN;
        // A release whose press we never saw (pressed before the window had focus) is dropped.
        if (!press && !(mouseButtons & bit)) break;
        if (press)
            mouseButtons |= bit;
        else
            mouseButtons &= ~bit;
        input.AddPointer(
            {press ? PointerEvent::Phase::Pressed : PointerEvent::Phase::Released, id,
             FromWindow(static_cast<float>(event.button.x), static_cast<float>(event.button.y))});
        break;
    }
    case SDL_MOUSEMOTION: {
        if (event.motion.which == SDL_TOUCH_MOUSEID) break;
        glm::vec2 at = FromWindow(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y));
        // Without a button down this is a hover, reported under MousePointer. Otherwise each held
        // button gets its own drag at the same spot, so left and right together send two events,
        // under MousePointer and MousePointer - 1.
        if (mouseButtons == 0) {
            input.AddPointer({PointerEvent::Phase::Moved, MousePointer, at});
            break;
        }
        for (Uint8 button : {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE})
            if (mouseButtons & SDL_BUTTON(button))
                input.AddPointer({PointerEvent::Phase::Dragged, MousePointerOf(button), at});
        break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        std::int64_t finger = FingerKey(event.tfinger.touchId, event.tfinger.fingerId);
        glm::vec2 size = device.ScreenSize();
        // Touch positions run from 0 to 1 from the top left, so they are scaled by the drawable
        // size directly and do not go through FromWindow. On a 2000x1000 screen, (0.25, 0.1)
        // becomes (500, 900).
        glm::vec2 at{event.tfinger.x * size.x, (1 - event.tfinger.y) * size.y};
        if (event.type == SDL_FINGERDOWN) {
            input.AddPointer({PointerEvent::Phase::Pressed, fingers.Press(finger), at});
        } else if (event.type == SDL_FINGERMOTION) {
            // A finger with no id gets no event, so a move or lift without a known press goes no
            // further.
            if (auto id = fingers.Find(finger)) input.AddPointer({PointerEvent::Phase::Dragged, *id, at});
        } else if (auto id = fingers.Release(finger)) {
            input.AddPointer({PointerEvent::Phase::Released, *id, at});
        }
        break;
    }
    case SDL_CONTROLLERDEVICEADDED:
        // SDL also announces the controllers that were plugged in at start,
        // which are open already: opening one again gives the same handle.
        if (SDL_GameController* pad = SDL_GameControllerOpen(event.cdevice.which)) {
            if (std::find(controllers.begin(), controllers.end(), pad) == controllers.end())
                controllers.push_back(pad);
            else
                SDL_GameControllerClose(pad); // balances this open; the first stays
        }
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        // On removal, which is an instance id, whereas the added event above carries a device
        // index. Erasing invalidates the iterator, so the loop must stop right after it.
        for (auto it = controllers.begin(); it != controllers.end(); ++it)
            if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(*it)) == event.cdevice.which) {
                SDL_GameControllerClose(*it);
                controllers.erase(it);
                // An unplugged pad sends no axis event to bring its stick back to the centre, so
                // the last push would otherwise go on.
                input.SetStick(glm::vec2(0));
                break;
            }
        break;
    case SDL_CONTROLLERAXISMOTION:
        if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX || event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) {
            SDL_GameController* pad = SDL_GameControllerFromInstanceID(event.caxis.which);
            if (!pad) break;
            // An event tells of one axis, but SetStick takes both, so both are read from the pad.
            // Full deflection, 32767, becomes 1.
            float x = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX) / 32767.0f;
            float y = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY) / 32767.0f;
            input.SetStick({x, -y}); // the controller's y grows downwards
        }
        break;
    case SDL_CONTROLLERBUTTONDOWN:
        input.KeyPressed(KeyOf(static_cast<SDL_GameControllerButton>(event.cbutton.button)));
        break;
    case SDL_CONTROLLERBUTTONUP:
        input.KeyReleased(KeyOf(static_cast<SDL_GameControllerButton>(event.cbutton.button)));
        break;
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_MINIMIZED:
            minimised = true;
            Pause(scene);
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_SHOWN:
            // These events also come when the window was not minimised, such as when it is first
            // shown or maximised; the flag keeps those from resuming anything.
            if (minimised) {
                minimised = false;
                if (!held) Resume(scene);
            }
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            device.window.exposed = true;
            break;
        case SDL_WINDOWEVENT_HIDDEN:
            device.window.exposed = false;
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            device.window.focused = true;
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            device.window.focused = false;
            // Keys released while another window has the focus are not reported here, so they
            // would seem held for good.
            LetGo();
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            UpdateScreen();
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
}

// Flips the flag first and flips it back if SDL refuses, so it agrees with the window either way.
// The desktop flavour of full screen keeps the display's own resolution.
void App::Impl::ToggleFullscreen() {
    fullscreen = !fullscreen;
    if (SDL_SetWindowFullscreen(window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        std::fprintf(stderr, "zindle: cannot switch to %s: %s\n", fullscreen ? "full screen" : "a window",
                     SDL_GetError());
        fullscreen = !fullscreen;
    }
    UpdateScreen();
}

// Called twice a frame: before the components run, for requests made by event handlers and the
// start hook, and after them, so what they ask for takes effect in the same frame.
void App::Impl::ApplyRequests() {
    if (device.TextInputActive() != textInput) {
        textInput = device.TextInputActive();
        if (textInput)
            SDL_StartTextInput();
        else
            SDL_StopTextInput();
        page::OnScreenKeyboard(textInput);
    }
    if (device.NeverSleep() != neverSleep) {
        neverSleep = device.NeverSleep();
        if (neverSleep)
            SDL_DisableScreenSaver();
        else
            SDL_EnableScreenSaver();
    }
    if (device.TargetFrameRate() != appliedFrameRate) {
        appliedFrameRate = device.TargetFrameRate();
        // The clock and the limiter both work from the target rate, so they are changed together.
        device.clock.SetTargetFrameRate(appliedFrameRate);
        limiter.SetTargetFrameRate(appliedFrameRate);
    }
    if (device.QuitRequested()) quit = true;
}

// Must run after DrawFrame and before the swap, while the frame is still in the back buffer. With
// exitAfter the outcome becomes the exit code and the loop ends; a picture taken with F12 changes
// neither.
void App::Impl::Capture(FrameDrawer& drawer, const std::string& path, bool exitAfter) {
    std::string error;
    bool written = drawer.Capture(path, error);
    if (written)
        std::printf("zindle: wrote %s\n", path.c_str());
    else
        std::fprintf(stderr, "zindle: cannot write the screenshot %s: %s\n", path.c_str(), error.c_str());
    // Standard output is buffered when it goes to a pipe or file; flushing lets whoever waits for
    // this line see it at once.
    std::fflush(stdout);
    if (exitAfter) {
        exitCode = written ? 0 : 1;
        quit = true;
    }
}

App::App(std::unique_ptr<Impl> owned) : impl(std::move(owned)) {}
App::~App() = default;

bool SoftwareRasteriser(std::string_view description) {
    // Matches the name anywhere in the text, with case counting, since renderers add details
    // around it: "llvmpipe (LLVM, 256 bits)" is a match.
    for (std::string_view name : {"llvmpipe", "softpipe", "SwiftShader"})
        if (description.find(name) != std::string_view::npos) return true;
    return false;
}

std::unique_ptr<App> App::Open(const AppOptions& options, std::string& error, bool* noDisplay) {
    auto impl = std::make_unique<Impl>();
    impl->options = options;
    bool missing = false;
    bool opened = impl->Open(error, missing);
    // Written on success too, so the caller's flag holds an answer whatever the outcome.
    if (noDisplay) *noDisplay = missing;
    if (!opened) return nullptr;
    // The constructor is private, which std::make_unique cannot reach, so new is used here.
    return std::unique_ptr<App>(new App(std::move(impl)));
}

void App::Show() {
    // Returning early for a visible window keeps repeated calls from raising the count of shown
    // windows.
    if (!(SDL_GetWindowFlags(impl->window) & SDL_WINDOW_HIDDEN)) return;
    SDL_ShowWindow(impl->window);
    impl->device.window.shown = ++windowsShown;
}

Device& App::GetDevice() {
    return impl->device;
}
bool App::Gles() const {
    return impl->options.gles;
}
int App::Samples() const {
    return impl->samples;
}
int App::ExitCode() const {
    return impl->exitCode;
}

bool App::RunFrame(Scene& scene, FrameDrawer& drawer) {
    Impl& s = *impl;
    double start = Now();
    // Measured from start to start, so it includes the previous frame's sleep, unlike end - start
    // further down.
    double frameSeconds = s.lastFrameStart < 0 ? 0 : start - s.lastFrameStart;
    s.lastFrameStart = start;
    // The clock and the input open the new frame before events are pumped, so what the events add
    // belongs to this frame.
    s.device.clock.BeginFrame(start);
    s.device.input.BeginFrame();

    SDL_Event event;
    while (SDL_PollEvent(&event))
        s.Handle(event, scene);
    s.TakeTyped();
    s.UpdateScreen();
    s.ApplyRequests();
    if (s.quit) return false;
    // Whether the page is held depends on the screen's size, so this follows UpdateScreen. When
    // the hold ends, the game resumes only if it is neither minimised nor in the background.
    bool held = page::Held(s.device.ScreenSize());
    if (held != s.held) {
        s.held = held;
        if (held)
            s.Pause(scene);
        else if (!s.minimised && !s.background)
            s.Resume(scene);
    }

    // While held, the components get no frame, but the scene below is still drawn.
    if (!s.held) scene.DispatchFrame();
    s.ApplyRequests();

    bool screenshotDue =
        s.options.screenshot && !s.screenshotTaken && s.device.RealTime() >= s.options.screenshotAfter;
    DrawStats drawn;
    // A requested screenshot is drawn even when the window is minimised, since a run that waits
    // for it would otherwise not end.
    if ((!s.minimised && !s.background) || screenshotDue) {
        drawn = drawer.DrawFrame(scene, s.device);
        if (screenshotDue) {
            s.screenshotTaken = true;
            s.Capture(drawer, *s.options.screenshot, true);
        }
        if (s.captureRequested) {
            std::time_t now = std::time(nullptr);
            std::tm local{};
            localtime_r(&now, &local);
            std::error_code ignored;
            // If the current folder cannot be found the path is empty, and the picture's name is
            // then taken relative to it.
            std::filesystem::path folder = std::filesystem::current_path(ignored);
            s.Capture(drawer, (folder / ScreenshotFileName(local, folder)).string(), false);
        }
        SDL_GL_SwapWindow(s.window);
        ++s.device.window.presented;
    }
    // Cleared even when nothing was drawn, so an F12 pressed while minimised does not take a
    // picture later on.
    s.captureRequested = false;
    scene.EndFrame();

    // Taken after the swap, so the busy time includes any wait for the display, and the limiter
    // counts that wait as part of the frame.
    double end = Now();
    if (s.options.stats && s.meter.Add(end, frameSeconds, end - start, drawn)) {
        std::printf("%s\n", s.meter.Line().c_str());
        std::fflush(stdout);
    }
    // The limiter hears of every frame that gets this far, even where its wait is then ignored
    // because frames are uncapped or the page paces itself.
    double wait = s.limiter.EndFrame(start, end);
    if (wait > 0 && !s.options.uncapped && !page::PacesItself())
        std::this_thread::sleep_for(std::chrono::duration<double>(wait));
    // Quit may have been set since the check above, by a component's request or by the screenshot.
    return !s.quit;
}

int App::Run(Scene& scene, FrameDrawer& drawer, const StartHook& start) {
    // The clock runs and the Device's default requests are applied before the start hook; what the
    // hook itself asks for is picked up by the first RunFrame.
    impl->device.clock.Start(Now());
    impl->ApplyRequests();
    if (start) start(scene, impl->device);
    page::RunFrames([&] { return RunFrame(scene, drawer); });
    return impl->exitCode;
}

} // namespace zindle
