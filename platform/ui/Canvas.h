#pragma once

// The one screen-space canvas the interface lives on. It is scaled from a
// reference resolution of 1280 × 720 with width and height weighted equally,
// so one canvas unit is sqrt((w / 1280) · (h / 720)) drawable pixels, and its
// root covers the whole screen in canvas units.
//
// The canvas routes pointers (press, drag, release, cancel; the mouse and
// each finger by their own id) to the tree's behaviours, feeds typed text and
// keys to the focused field, and turns the tree into a UiDrawList for the
// renderer. Everything happens on the frame thread; user code called from an
// event may change the tree freely, and nodes it destroys are freed once the
// outermost event has returned.

#include "platform/app/Input.h"
#include "platform/ui/RectNode.h"
#include "platform/ui/UiDrawList.h"

#include <cstdint>
#include <glm/glm.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace zindle {

class TextField;

class Canvas {
public:
    static constexpr glm::vec2 ReferenceResolution{1280, 720};
    static constexpr float MatchWidthOrHeight = 0.5f;
    static constexpr float CaretWidth = 2;        // canvas units
    static constexpr double CaretBlinkPeriod = 1; // seconds: shown for the first half

    // Zero for an empty or degenerate screen.
    static float ScaleFor(glm::ivec2 screenPixels);

    explicit Canvas(std::string name = "Android UI");
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    RectNode& Root() { return *root; }
    const RectNode& Root() const { return *root; }

    void SetScreen(glm::ivec2 drawablePixels);
    glm::ivec2 ScreenSize() const { return screen; }
    float Scale() const { return scale; }
    glm::vec2 Size() const; // canvas units

    // Seconds of real time, for the caret's blink.
    void Advance(float deltaTime);
    double Time() const { return time; }

    // True when the event landed on the interface: a press on a graphic that
    // catches presses, or any event of a pointer the interface has taken.
    bool Pointer(const UiPointerEvent& event);
    bool Pointer(UiPointerPhase phase, int id, glm::vec2 position);
    bool Pointer(const PointerEvent& event);
    // Lets go of every pointer the interface holds without acting (pause).
    void CancelPointers();
    bool Holds(int pointerId) const;

    // Typed text and key-downs (repeats included) go to the focused field.
    void TypeText(std::string_view utf8);
    bool KeyPressed(Key key); // true when the focused field used it

    TextField* Focused() const;
    void Focus(TextField& field);
    void ClearFocus();
    // Whether the device's text input (the on-screen keyboard) should be on.
    bool WantsTextInput() const { return Focused() != nullptr; }

    // The topmost shown node whose graphic catches presses at a screen point.
    RectNode* HitTest(glm::vec2 screen) const;

    // Lays out what changed and rebuilds the draw list, reusing its storage.
    const UiDrawList& BuildDrawList();
    const UiDrawList& DrawList() const { return list; }

private:
    friend class RectNode;
    friend class TextField;
    struct Capture {
        int id = 0;
        NodeRef node;
        UiBehaviour* taker = nullptr;
        glm::vec2 pressed{0};
        glm::vec2 last{0};
    };
    struct Item {
        UiTextureRef texture;
        UiScissor scissor;
        std::uint32_t firstQuad = 0;
        std::uint32_t quadCount = 0;
        glm::vec2 boundsMin{0};
        glm::vec2 boundsMax{0};
        int depth = 0;
        int key = 0;
    };

    // Calls into user code happen inside a Busy scope; nodes destroyed there
    // are freed when the outermost scope ends.
    class Busy {
    public:
        explicit Busy(Canvas& canvas) : canvas(canvas) { ++canvas.busy; }
        ~Busy();

    private:
        Canvas& canvas;
    };

    void Destroyed(RectNode& node);
    void Hiding(RectNode& node);
    void Purge();
    Capture* FindCapture(int id);
    void EndCapture(std::size_t index, UiPointerPhase phase, glm::vec2 position);
    void UpdateHover(glm::vec2 position, bool present);
    bool Over(const RectNode& node, glm::vec2 position) const;
    RectNode* HitTest(RectNode& node, const UiRect& rect, glm::vec2 point) const;

    void EmitNode(const RectNode& node, const UiRect& rect, const UiScissor& scissor);
    void EmitImage(const Image& image, const UiRect& pixels, glm::vec4 tint, const UiScissor& scissor);
    void EmitText(Text& text, const UiRect& pixels, glm::vec4 tint, const UiScissor& scissor);
    void ScrollToCaret(const TextField& field, Text& text, const UiRect& pixels);
    void EmitCaret(const TextField& field, const Text& text, const UiRect& pixels, const UiScissor& scissor);
    void AddQuad(const UiTextureRef& texture, const UiScissor& scissor, glm::vec2 min, glm::vec2 max,
                 glm::vec2 uvMin, glm::vec2 uvMax, glm::vec4 color);
    void Flush();
    bool EnsureLayout(Text& text, glm::vec2 pixelSize);

    std::unique_ptr<RectNode> root;
    glm::ivec2 screen{0};
    float scale = 0;
    double time = 0;
    int busy = 0;
    std::vector<RectNode*> doomed;
    std::vector<Capture> captures;
    NodeRef focusNode;
    TextField* focus = nullptr;
    NodeRef hoverNode;

    UiDrawList list;
    std::vector<UiVertex> scratch;
    std::vector<Item> items;
    std::vector<std::uint32_t> order;
    std::vector<UiTextureRef> keyTextures;
    std::vector<UiScissor> keyScissors;
};

} // namespace zindle
