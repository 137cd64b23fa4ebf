/*
 * Builds and queries the tree of layout rectangles, and carries visibility changes and destruction
 * through it. Rectangles are not cached: a query climbs to the root, which takes the canvas's
 * size, and resolves each level on the way back. Showing, hiding and destroying work inside the
 * canvas's Busy scope, because they call behaviours that may change the tree. Each node shares one
 * pointer cell with its NodeRefs, so clearing that cell empties all of them at once.
 */
#include "platform/ui/RectNode.h"

#include "platform/ui/Canvas.h"
#include "platform/ui/UiText.h"

namespace zindle {

UiRect ResolveRect(const UiRect& parent, glm::vec2 anchorMin, glm::vec2 anchorMax, glm::vec2 pivot,
                   glm::vec2 size, glm::vec2 pos) {
    const glm::vec2 extent = parent.Size();
    const glm::vec2 boxMin = parent.min + anchorMin * extent;
    const glm::vec2 boxMax = parent.min + anchorMax * extent;
    // Size is added to the anchor box, so a negative one insets. On one axis, a parent of 0..200
    // with anchors 0.25..0.75, size -20, pivot 0.5 and pos 0 gives a box of 50..150, dimensions
    // 80, reference 100 and a result of 60..140.
    const glm::vec2 dimensions = (boxMax - boxMin) + size;
    const glm::vec2 reference = boxMin + pivot * (boxMax - boxMin);
    UiRect rect;
    rect.min = reference + pos - pivot * dimensions;
    rect.max = rect.min + dimensions;
    return rect;
}

NodeRef::NodeRef(const RectNode& node) : target(node.self) {}

RectNode::RectNode(Key, Canvas& canvas, RectNode* parent, std::string name)
    : canvas(&canvas), parent(parent), name(std::move(name)), self(std::make_shared<RectNode*>(this)) {}

RectNode::~RectNode() {
    *self = nullptr;
}

RectNode* RectNode::FindChild(std::string_view childName) const {
    for (const auto& child : children) {
        if (!child->destroyed && child->name == childName) return child.get();
    }
    return nullptr;
}

RectNode* RectNode::FindDescendant(std::string_view descendantName) const {
    for (const auto& child : children) {
        if (child->destroyed) continue;
        if (child->name == descendantName) return child.get();
        if (RectNode* found = child->FindDescendant(descendantName)) return found;
    }
    return nullptr;
}

bool RectNode::IsAncestorOf(const RectNode& other) const {
    for (const RectNode* node = &other; node; node = node->parent) {
        if (node == this) return true;
    }
    return false;
}

RectNode& RectNode::AddChild(std::string childName) {
    children.push_back(std::make_unique<RectNode>(Key{}, *canvas, this, std::move(childName)));
    // The child lives in its own allocation, so this reference survives later growth of the
    // vector.
    RectNode& child = *children.back();
    // A child of a destroyed node goes with it.
    if (destroyed) child.MarkDestroyed();
    return child;
}

void RectNode::Destroy() {
    if (!parent || destroyed) return;
    // Keeps this node's memory alive through the Hidden() handlers and the lines after them.
    Canvas::Busy busy(*canvas);
    SetVisible(false);
    if (destroyed) return; // a Hidden() handler destroyed it already
    MarkDestroyed();
    canvas->Destroyed(*this);
}

// Flags the whole subtree, so references to descendants empty too, while Destroy() hands only the
// top node to the canvas.
void RectNode::MarkDestroyed() {
    destroyed = true;
    *self = nullptr;
    for (const auto& child : children)
        child->MarkDestroyed();
}

bool RectNode::VisibleInTree() const {
    for (const RectNode* node = this; node; node = node->parent) {
        if (!node->visible || node->destroyed) return false;
    }
    return true;
}

void RectNode::SetVisible(bool value) {
    if (visible == value) return;
    const bool wasShown = VisibleInTree();
    visible = value;
    const bool nowShown = VisibleInTree();
    // Under a hidden ancestor only the flag changes, and no behaviour is told.
    if (wasShown == nowShown) return;
    Canvas::Busy busy(*canvas);
    // The canvas hears of the hiding before the behaviours' Hidden() handlers run.
    if (!nowShown) canvas->Hiding(*this);
    NotifyVisibility(nowShown);
}

void RectNode::NotifyVisibility(bool shown) {
    // Stops both loops once a handler destroys this node. The loop conditions still read its
    // vectors, which relies on the caller's Busy scope.
    const NodeRef alive = Ref();
    // Indices, not iterators: a handler may add behaviours or children.
    for (std::size_t i = 0; i < behaviours.size() && alive; ++i) {
        if (shown) {
            behaviours[i]->Shown();
        } else {
            behaviours[i]->Hidden();
        }
    }
    for (std::size_t i = 0; i < children.size() && alive; ++i) {
        RectNode& child = *children[i];
        // A child hidden by its own flag was not shown before and is not now, so its subtree is
        // skipped.
        if (child.visible && !child.destroyed) child.NotifyVisibility(shown);
    }
}

UiRect RectNode::Rect() const {
    if (!parent) return UiRect{glm::vec2(0), canvas->Size()};
    return ResolveRect(parent->Rect(), min, max, pivot, size, pos);
}

UiRect RectNode::PixelRect() const {
    const UiRect rect = Rect();
    return UiRect{rect.min * canvas->Scale(), rect.max * canvas->Scale()};
}

bool RectNode::ScreenToLocal(glm::vec2 screen, glm::vec2& local) const {
    const float scale = canvas->Scale();
    if (destroyed || !(scale > 0)) return false;
    const UiRect rect = Rect();
    // With scale 2, screen x 300 is 150 units; a rectangle of 100..180 with pivot 0.5 has its
    // pivot at 140, so local x is 10.
    local = screen / scale - (rect.min + pivot * rect.Size());
    return true;
}

Image& RectNode::AddImage(std::shared_ptr<const Sprite> sprite, glm::vec4 color) {
    auto image = std::make_unique<Image>();
    image->sprite = std::move(sprite);
    image->color = color;
    Image& result = *image;
    SetGraphic(std::move(image));
    return result;
}

Text& RectNode::AddText() {
    auto text = std::make_unique<Text>();
    Text& result = *text;
    SetGraphic(std::move(text));
    return result;
}

Image* RectNode::GetImage() const {
    return graphic && graphic->GetKind() == Graphic::Kind::Image ? static_cast<Image*>(graphic.get())
                                                                 : nullptr;
}

Text* RectNode::GetText() const {
    return graphic && graphic->GetKind() == Graphic::Kind::Text ? static_cast<Text*>(graphic.get()) : nullptr;
}

void RectNode::SetGraphic(std::unique_ptr<Graphic> value) {
    value->node = this;
    // Frees the previous graphic, so references to it from an earlier AddImage() or AddText() end
    // here.
    graphic = std::move(value);
}

void RectNode::Attach(std::unique_ptr<UiBehaviour> behaviour) {
    // The node is set only after construction, so a behaviour's constructor cannot use Node().
    behaviour->node = this;
    behaviours.push_back(std::move(behaviour));
}

} // namespace zindle
