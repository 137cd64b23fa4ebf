#include "platform/app/App.h"
#include "platform/app/Page.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <emscripten.h>
#include <emscripten/html5.h>
#include <emscripten/stack.h>

// The browser: the page owns the canvas. The canvas fills the viewport (the
// page's style says so) and is drawn at the device's pixel ratio, capped where
// a phone would pay for pixels nobody sees; the safe area is the browser's
// env(safe-area-inset-*); frames are the page's animation frames.

namespace zindle {

namespace {

constexpr const char* Canvas = "#canvas";
constexpr double MaxPixelRatio = 2;
// A tablet at twice its CSS size would draw more than five million pixels.
constexpr double MaxPixels = 2.4e6;

// The JavaScript below is the page's, not C++: clang-format keeps out of it.
// clang-format off
// The safe area's insets in CSS pixels (top, right, bottom, left), measured
// on a hidden probe padded by the browser's env() values. A developer can try
// a notch by setting --zindle-safe-top (and -right, -bottom, -left) on the
// page's root element.
EM_JS(void, zindle_safe_insets, (float* out), {
    var probe = document.getElementById("zindle-safe-probe");
    if (!probe) {
        probe = document.createElement("div");
        probe.id = "zindle-safe-probe";
        probe.style.cssText =
            "position:fixed;left:0;top:0;width:0;height:0;visibility:hidden;" +
            "pointer-events:none;padding:" + "var(--zindle-safe-top, env(safe-area-inset-top, 0px)) " +
            "var(--zindle-safe-right, env(safe-area-inset-right, 0px)) " +
            "var(--zindle-safe-bottom, env(safe-area-inset-bottom, 0px)) " +
            "var(--zindle-safe-left, env(safe-area-inset-left, 0px))";
        document.body.appendChild(probe);
    }
    var style = getComputedStyle(probe);
    var sides = [ style.paddingTop, style.paddingRight, style.paddingBottom, style.paddingLeft ];
    for (var i = 0; i < 4; ++i)
        HEAPF32[(out >> 2) + i] = parseFloat(sides[i]) || 0;
});

// The browser's own name for what draws WebGL (the context's GL_RENDERER
// says only "WebKit WebGL"), from a canvas of its own.
EM_JS(char*, zindle_webgl_renderer, (), {
    var gl = document.createElement("canvas").getContext("webgl2");
    var info = gl && gl.getExtension("WEBGL_debug_renderer_info");
    var name = info ? gl.getParameter(info.UNMASKED_RENDERER_WEBGL) : "";
    var lose = gl && gl.getExtension("WEBGL_lose_context");
    if (lose) lose.loseContext();
    var size = lengthBytesUTF8(name) + 1;
    var text = _malloc(size);
    stringToUTF8(name, text, size);
    return text;
});

// A phone shows its on-screen keyboard only for a focused text field: a
// hidden one takes the focus while the game's field does. What that keyboard
// types arrives as input events on it; a physical keyboard's keys go to SDL,
// which keeps their characters out of the field.
EM_JS(void, zindle_keyboard, (int on), {
    var field = document.getElementById("zindle-keyboard");
    if (!field) {
        field = document.createElement("input");
        field.id = "zindle-keyboard";
        field.type = "text";
        field.autocomplete = "off";
        field.setAttribute("autocapitalize", "off");
        field.setAttribute("autocorrect", "off");
        field.spellcheck = false;
        field.setAttribute("aria-hidden", "true");
        // Large enough text that a phone does not zoom in on it, and out of sight.
        field.style.cssText =
            "position:fixed;left:0;top:0;width:1px;height:1px;opacity:0;border:0;padding:0;" +
            "font-size:16px;pointer-events:none;";
        Module.zindleTyped = "";
        field.addEventListener(
            "input", function(e) {
                if (e.inputType && e.inputType.indexOf("delete") == 0)
                    Module.zindleTyped += String.fromCharCode(8);
                else if (e.data)
                    Module.zindleTyped += e.data;
                field.value = "";
            });
        document.body.appendChild(field);
    }
    if (on)
        field.focus({preventScroll : true});
    else
        field.blur();
});

EM_JS(char*, zindle_take_typed, (), {
    var typed = Module.zindleTyped || "";
    if (!typed) return 0;
    Module.zindleTyped = "";
    var size = lengthBytesUTF8(typed) + 1;
    var text = _malloc(size);
    stringToUTF8(typed, text, size);
    return text;
});

// See RunFrames.
EM_JS(void, zindle_keep_stack, (uintptr_t pointer),
      { queueMicrotask(function() { stackRestore(pointer); }); });

// The page's own address: host, port (the scheme's own when the address
// names none) and fragment, one per line.
EM_JS(char*, zindle_page_address, (), {
    var port = location.port || (location.protocol === "https:" ? "443" : "80");
    var fragment = location.hash.substring(1);
    try {
        fragment = decodeURIComponent(fragment);
    } catch (e) {
    }
    // A line feed apart, spelled without a backslash, which the metadata of
    // this code would not keep.
    var feed = String.fromCharCode(10);
    var text = location.hostname + feed + port + feed + fragment.split(feed).join(" ");
    var size = lengthBytesUTF8(text) + 1;
    var out = _malloc(size);
    stringToUTF8(text, out, size);
    return out;
});

// clang-format on

double lastTouch = -1e9;
double cssWidth = 0, cssHeight = 0;
float insets[4] = {0, 0, 0, 0};

} // namespace

namespace page {

int Samples(int asked, bool inSoftware) {
    if (inSoftware || asked <= 1) return asked;
    char* name = zindle_webgl_renderer();
    bool software = name && SoftwareRasteriser(name);
    std::free(name);
    return software ? 0 : asked;
}

// The page decides the canvas's size, not SDL.
Uint32 WindowFlags() {
    return 0;
}

Screen Measure(SDL_Window* window) {
    double width = 0, height = 0;
    emscripten_get_element_css_size(Canvas, &width, &height);
    width = std::max(width, 1.0);
    height = std::max(height, 1.0);
    double ratio = std::min(emscripten_get_device_pixel_ratio(), MaxPixelRatio);
    ratio = std::min(ratio, std::sqrt(MaxPixels / (width * height)));
    ratio = std::max(ratio, 0.25);
    int pixelsW = std::max(1, static_cast<int>(std::lround(width * ratio)));
    int pixelsH = std::max(1, static_cast<int>(std::lround(height * ratio)));
    int shownW = 0, shownH = 0;
    emscripten_get_canvas_element_size(Canvas, &shownW, &shownH);
    if (shownW != pixelsW || shownH != pixelsH) emscripten_set_canvas_element_size(Canvas, pixelsW, pixelsH);
    // A turned phone moves the notch: the insets are read again when the page changes size.
    if (width != cssWidth || height != cssHeight) {
        cssWidth = width;
        cssHeight = height;
        zindle_safe_insets(insets);
    }
    Screen screen;
    screen.drawable = {pixelsW, pixelsH};
    // SDL reports the mouse in its window's units, scaled from the canvas's CSS size.
    SDL_GetWindowSize(window, &screen.window.x, &screen.window.y);
    float scale = static_cast<float>(ratio);
    screen.safe.min = {insets[3] * scale, insets[2] * scale};
    screen.safe.max = glm::vec2(screen.drawable) - glm::vec2(insets[1] * scale, insets[0] * scale);
    screen.safe.max = glm::max(screen.safe.max, screen.safe.min);
    return screen;
}

void OnScreenKeyboard(bool on) {
    zindle_keyboard(on ? 1 : 0);
}

std::string TakeTyped() {
    char* typed = zindle_take_typed();
    if (!typed) return {};
    std::string text = typed;
    std::free(typed);
    return text;
}

bool Held(glm::ivec2 drawable) {
    return drawable.y > drawable.x;
}

bool CompatibilityMouse(const SDL_Event& event) {
    double now = emscripten_get_now();
    switch (event.type) {
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
        lastTouch = now;
        return false;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEMOTION:
        // The browser follows a tap with a made-up click a moment later.
        return now - lastTouch < 1000;
    default:
        return false;
    }
}

bool ExposedAtOnce() {
    return true;
}

// The browser's frames start after main has returned to the page, which it
// does by an exception that C++ does not see: the locals of every caller stay
// where they are, but the exception's way out resets the stack pointer to the
// outermost caller, so the next call from the page (a frame, an input event)
// would write over them. The stack pointer is put back below this frame before
// anything else of the page runs (a microtask runs before the next event).
void RunFrames(const std::function<bool()>& frame) {
    static const std::function<bool()>* running = nullptr;
    running = &frame;
    zindle_keep_stack(emscripten_stack_get_current());
    emscripten_set_main_loop(
        [] {
            if (!(*running)()) emscripten_cancel_main_loop();
        },
        0, 1);
}

bool PacesItself() {
    return true;
}

} // namespace page

std::optional<PageAddress> ThisPage() {
    char* text = zindle_page_address();
    if (!text) return std::nullopt;
    const std::string whole(text);
    std::free(text);
    const std::size_t first = whole.find('\n');
    const std::size_t second = first == std::string::npos ? first : whole.find('\n', first + 1);
    if (second == std::string::npos) return std::nullopt;
    PageAddress page;
    page.host = whole.substr(0, first);
    const std::string port = whole.substr(first + 1, second - first - 1);
    unsigned number = 0;
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
    if (ec != std::errc() || end != port.data() + port.size() || number < 1 || number > 65535)
        return std::nullopt;
    page.port = static_cast<std::uint16_t>(number);
    page.fragment = whole.substr(second + 1);
    return page;
}

} // namespace zindle
