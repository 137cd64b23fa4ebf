#pragma once

// The interface as a tree of layout rectangles, in canvas units with y up.
// Each node owns its children; siblings draw in the order they were added, a
// later one over an earlier one, and children over their parent. A node may
// carry one graphic (an image or a text) and any number of behaviours (a
// button, a text field, the game's own pointer handlers).
//
// Destroying a node hides it at once and frees it when no event is being
// handled, so a button may close the dialog it sits on from its own action.
// Anything that must outlive a node without owning it holds a NodeRef, which
// reads as empty from the moment the node is destroyed.

#include "platform/scene/Attachments.h"

#include <cstdint>
#include <functional>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace zindle {

class Canvas;
class Font;
class RectNode;
class Sprite;
struct GlyphQuad;
struct UiTextCache; // platform/ui/UiText.h

// A rectangle by its lower-left and upper-right corners.
struct UiRect {
    glm::vec2 min{0};
    glm::vec2 max{0};

    glm::vec2 Size() const { return max - min; }
    bool Contains(glm::vec2 point) const {
        return point.x >= min.x && point.x <= max.x && point.y >= min.y && point.y <= max.y;
    }
};

// Where a node lies inside its parent's rectangle. The anchor box spans
// anchorMin..anchorMax as fractions of the parent; the node is the anchor
// box's extent plus size, and its pivot (a fraction of its own size) sits at
// the anchor box's point under the same fractions, moved by pos.
UiRect ResolveRect(const UiRect& parent, glm::vec2 anchorMin, glm::vec2 anchorMax, glm::vec2 pivot,
                   glm::vec2 size, glm::vec2 pos);

class NodeRef {
public:
    NodeRef() = default;
    explicit NodeRef(const RectNode& node);

    // Null once the node is destroyed (even before its memory goes).
    RectNode* Get() const { return target ? *target : nullptr; }
    explicit operator bool() const { return Get() != nullptr; }
    bool operator==(const NodeRef& other) const { return Get() == other.Get(); }

private:
    std::shared_ptr<RectNode*> target;
};

enum class UiPointerPhase : std::uint8_t {
    Pressed,
    Moved, // the mouse moving with no button down (hover)
    Dragged,
    Released,
    Cancelled // taken away (focus lost, pause, its node hidden): let go without acting
};

struct UiPointerEvent {
    UiPointerPhase phase = UiPointerPhase::Pressed;
    int id = -1;           // the mouse is -1, fingers 0, 1, ...
    glm::vec2 position{0}; // drawable pixels, origin lower left, y up
    glm::vec2 pressed{0};  // where this pointer went down
    bool over = false;     // the pointer is over the receiving node (its topmost hit lies in it)
};

// Drawing settings shared by images and texts. Shadow: one copy drawn behind,
// moved by offset; outline: four copies at (±x, ±y) of offset. Both in canvas
// units, their alpha multiplied by the graphic's own.
struct UiEffect {
    bool enabled = false;
    glm::vec4 color{0, 0, 0, 0.5f};
    glm::vec2 offset{1, -1};
};

class Graphic {
public:
    enum class Kind : std::uint8_t { Image, Text };

    virtual ~Graphic() = default;
    Kind GetKind() const { return kind; }
    RectNode& Node() const { return *node; }

    glm::vec4 color{1};
    bool raycastTarget = true; // catches pointer presses; otherwise they pass to what lies under it
    UiEffect shadow;
    UiEffect outline;

protected:
    explicit Graphic(Kind kind) : kind(kind) {}

private:
    friend class RectNode;
    Kind kind;
    RectNode* node = nullptr;
};

// A sprite drawn over the node's rectangle, multiplied by the colour: stretched
// whole (Simple), or nine-sliced (Sliced) so its border keeps its size in
// canvas units (sprite pixels / pixelsPerUnit * 100) while the edges stretch
// along one axis and the centre along both. No sprite: a plain colour fill.
class Image : public Graphic {
public:
    enum class Type : std::uint8_t { Simple, Sliced };
    Image() : Graphic(Kind::Image) {}

    std::shared_ptr<const Sprite> sprite;
    Type type = Type::Simple;
    bool fillCenter = true;
};

// A text over the node's rectangle. It is laid out at the screen's own pixel
// size (canvas scale × font size, rounded), so it stays crisp at any
// resolution, and only when what it depends on changes: its string, font,
// sizes, alignment, wrapping or the rectangle's size. Moving the rectangle or
// recolouring the text reuses the layout.
//
// Texts let presses through to what lies under them unless raycastTarget is set.
class Text : public Graphic {
public:
    Text();
    ~Text() override;

    std::string text;
    const Font* font = nullptr;
    int fontSize = 14;
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool wrap = true;   // at the rectangle's width, between words (a word too long for a line is broken)
    bool cutOff = true; // lines that do not fit whole above the rectangle's bottom are not drawn
    // Best fit: the largest size from minSize to maxSize at which every line
    // fits without breaking a word; fontSize is then unused.
    bool bestFit = false;
    int minSize = 10;
    int maxSize = 40;
    float lineSpacing = 1;
    float scrollX = 0; // canvas units the lines are shifted left by (set by a one-line field)

    // From the latest layout (made when the canvas last drew it or asked for it).
    int FittedSize() const;
    int PixelSize() const;
    int LineCount() const; // lines drawn
    std::uint64_t LayoutCount() const { return layouts; }

private:
    friend class Canvas;
    friend class TextField;
    std::unique_ptr<UiTextCache> cache;
    std::uint64_t layouts = 0;
};

// Something that acts on its node: pointer presses that land on it, hover,
// being shown and hidden. A press goes to the topmost graphic that catches
// presses, then to the first behaviour on that node or its ancestors that
// takes it; the taker then gets that pointer's drags and its release (or
// cancellation) wherever the pointer goes.
class UiBehaviour {
public:
    virtual ~UiBehaviour() = default;
    RectNode& Node() const { return *node; }

    // Return true to take the pointer.
    virtual bool PointerPressed(const UiPointerEvent&) { return false; }
    virtual void PointerDragged(const UiPointerEvent&) {}
    virtual void PointerReleased(const UiPointerEvent&) {}
    virtual void PointerCancelled(const UiPointerEvent&) {}
    // The mouse entered or left the node (only the mouse hovers).
    virtual void HoverChanged(bool /*hovered*/) {}
    // The node became shown or hidden in the tree (its own flag or an ancestor's).
    virtual void Shown() {}
    virtual void Hidden() {}
    // Multiplies the node's graphic colour when it is drawn (press feedback).
    virtual glm::vec4 Tint() const { return glm::vec4(1); }

private:
    friend class RectNode;
    RectNode* node = nullptr;
};

class RectNode {
public:
    // Layout in canvas units; see ResolveRect. A new node fills its parent.
    glm::vec2 min{0};
    glm::vec2 max{1};
    glm::vec2 pivot{0.5f};
    glm::vec2 size{0};
    glm::vec2 pos{0};
    // Cuts the children's drawing (not the node's own graphic) and their
    // presses to this rectangle.
    bool clip = false;

    ~RectNode();
    RectNode(const RectNode&) = delete;
    RectNode& operator=(const RectNode&) = delete;

    const std::string& Name() const { return name; }
    void SetName(std::string value) { name = std::move(value); }
    RectNode* Parent() const { return parent; }
    Canvas& GetCanvas() const { return *canvas; }
    NodeRef Ref() const { return NodeRef(*this); }

    std::size_t ChildCount() const { return children.size(); }
    RectNode& Child(std::size_t index) const { return *children[index]; }
    // The first child with that name, or the first descendant depth first.
    RectNode* FindChild(std::string_view childName) const;
    RectNode* FindDescendant(std::string_view descendantName) const;
    bool IsAncestorOf(const RectNode& other) const; // or the node itself

    RectNode& AddChild(std::string childName);
    // Hides the node and removes it with its subtree: now, or when the event
    // being handled has finished. Destroying the canvas's root is refused.
    void Destroy();
    bool Destroyed() const { return destroyed; }

    bool Visible() const { return visible; }
    bool VisibleInTree() const;
    void SetVisible(bool value);

    // In canvas units; and in drawable pixels (the canvas scale applied).
    UiRect Rect() const;
    UiRect PixelRect() const;
    // A screen point (drawable pixels, y up) in this node's own canvas units,
    // relative to its pivot. False (and local untouched) when it cannot be
    // converted: a destroyed node or a canvas with no screen yet.
    bool ScreenToLocal(glm::vec2 screen, glm::vec2& local) const;

    // A node draws one graphic: adding one replaces the graphic it had.
    Image& AddImage(std::shared_ptr<const Sprite> sprite = nullptr, glm::vec4 color = glm::vec4(1));
    Text& AddText();
    Graphic* GetGraphic() const { return graphic.get(); }
    Image* GetImage() const;
    Text* GetText() const;

    template <class T, class... Args>
    T& Add(Args&&... args) {
        static_assert(std::is_base_of_v<UiBehaviour, T>);
        auto behaviour = std::make_unique<T>(std::forward<Args>(args)...);
        T& result = *behaviour;
        Attach(std::move(behaviour));
        return result;
    }
    template <class T>
    T* Get() const {
        for (const auto& behaviour : behaviours) {
            if (T* found = dynamic_cast<T*>(behaviour.get())) return found;
        }
        return nullptr;
    }
    std::size_t BehaviourCount() const { return behaviours.size(); }
    UiBehaviour& Behaviour(std::size_t index) const { return *behaviours[index]; }

    struct Key {
        explicit Key() = default;
    };
    RectNode(Key, Canvas& canvas, RectNode* parent, std::string name);

private:
    friend class Canvas;
    friend class NodeRef;
    void Attach(std::unique_ptr<UiBehaviour> behaviour);
    void SetGraphic(std::unique_ptr<Graphic> value);
    void NotifyVisibility(bool shown);
    void MarkDestroyed();

    Canvas* canvas;
    RectNode* parent;
    std::string name;
    std::vector<std::unique_ptr<RectNode>> children;
    std::unique_ptr<Graphic> graphic;
    std::vector<std::unique_ptr<UiBehaviour>> behaviours;
    std::shared_ptr<RectNode*> self;
    bool visible = true;
    bool destroyed = false;
};

} // namespace zindle
