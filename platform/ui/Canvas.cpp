/*
 * Turns pointer and key input into calls on a tree of UI nodes, and turns that tree into batches
 * of textured quads. A press is hit-tested, offered to behaviours from the hit node upwards, and
 * captured by the one that accepts it; later events of that pointer go to the capture.
 * BuildDrawList walks the tree, collects quads in scratch grouped into items, and Flush reorders
 * the items into few batches. Input entry points hold a Busy scope, so nodes destroyed by a
 * behaviour stay allocated until the outermost scope ends and Purge frees them.
 */
#include "platform/ui/Canvas.h"

#include "platform/resources/Font.h"
#include "platform/ui/TextField.h"
#include "platform/ui/UiText.h"
#include "platform/ui/UiTexture.h"

#include <algorithm>
#include <cmath>

namespace zindle {

namespace {

// A graphic's copies in drawing order: its shadow, the four of its outline,
// then the graphic itself; `emit` draws one copy at an offset in a colour.
template <class Emit>
void EmitWithEffects(const Graphic& graphic, float scale, glm::vec4 color, Emit&& emit) {
    // Only the graphic's alpha carries over to its effects: a half-transparent graphic with a
    // shadow of alpha 0.5 casts it at 0.25, in the shadow's own hue.
    const glm::vec4 fade(1, 1, 1, color.a);
    if (graphic.shadow.enabled) emit(graphic.shadow.offset * scale, graphic.shadow.color * fade);
    if (graphic.outline.enabled) {
        const glm::vec2 o = graphic.outline.offset * scale;
        const glm::vec4 shade = graphic.outline.color * fade;
        for (glm::vec2 offset :
             {glm::vec2(o.x, o.y), glm::vec2(o.x, -o.y), glm::vec2(-o.x, o.y), glm::vec2(-o.x, -o.y)})
            emit(offset, shade);
    }
    emit(glm::vec2(0), color);
}

UiPointerPhase MapPhase(PointerEvent::Phase phase) {
    switch (phase) {
    case PointerEvent::Phase::Pressed:
        return UiPointerPhase::Pressed;
    case PointerEvent::Phase::Dragged:
        return UiPointerPhase::Dragged;
    case PointerEvent::Phase::Released:
        return UiPointerPhase::Released;
    case PointerEvent::Phase::Cancelled:
        return UiPointerPhase::Cancelled;
    case PointerEvent::Phase::Moved:
        return UiPointerPhase::Moved;
    }
    return UiPointerPhase::Cancelled; // an unknown phase lets go rather than act
}

// Snaps to whole pixels and returns an enabled scissor even when outer is disabled. Where the two
// do not meet the size becomes 0, not negative: an outer range of 0 to 100 with pixels from 120 to
// 150 gives min 120, max 100, size 0, which Empty reports.
UiScissor Intersect(const UiScissor& outer, const UiRect& pixels) {
    const glm::vec2 low = glm::round(pixels.min);
    const glm::vec2 high = glm::round(pixels.max);
    glm::ivec2 min(static_cast<int>(low.x), static_cast<int>(low.y));
    glm::ivec2 max(static_cast<int>(high.x), static_cast<int>(high.y));
    if (outer.enabled) {
        min = glm::max(min, outer.min);
        max = glm::min(max, outer.min + outer.size);
    }
    UiScissor result;
    result.enabled = true;
    result.min = min;
    result.size = glm::max(max - min, glm::ivec2(0));
    return result;
}

// A disabled scissor means no limit, so it is never empty whatever its size holds.
bool Empty(const UiScissor& scissor) {
    return scissor.enabled && (scissor.size.x <= 0 || scissor.size.y <= 0);
}

// The comparisons are strict, so rectangles that merely share an edge, such as 0 to 10 and 10 to
// 20, do not overlap and need no drawing order between them.
bool Overlap(glm::vec2 aMin, glm::vec2 aMax, glm::vec2 bMin, glm::vec2 bMax) {
    return aMin.x < bMax.x && bMin.x < aMax.x && aMin.y < bMax.y && bMin.y < aMax.y;
}

bool Finite(glm::vec2 v) {
    return std::isfinite(v.x) && std::isfinite(v.y);
}

} // namespace

// Scopes nest when a behaviour calls back into the canvas; only the end of the outermost one frees
// nodes, when no caller up the stack still holds a pointer to them.
Canvas::Busy::~Busy() {
    if (--canvas.busy == 0) canvas.Purge();
}

// Returns 0 for a screen without area, and the other methods take a scale of 0 as a canvas that
// can be neither hit nor drawn.
float Canvas::ScaleFor(glm::ivec2 screenPixels) {
    if (screenPixels.x <= 0 || screenPixels.y <= 0) return 0;
    // 2^(0.5·log2(w / 1280) + 0.5·log2(h / 720)), which is the geometric mean.
    const float logWidth = std::log2(static_cast<float>(screenPixels.x) / ReferenceResolution.x);
    const float logHeight = std::log2(static_cast<float>(screenPixels.y) / ReferenceResolution.y);
    // For a screen of 2560 by 720 the logarithms are 1 and 0, their mean is 0.5, and the scale is
    // 2^0.5, about 1.41.
    return std::exp2((1 - MatchWidthOrHeight) * logWidth + MatchWidthOrHeight * logHeight);
}

Canvas::Canvas(std::string name)
    : root(std::make_unique<RectNode>(RectNode::Key{}, *this, nullptr, std::move(name))) {}

Canvas::~Canvas() = default;

void Canvas::SetScreen(glm::ivec2 drawablePixels) {
    screen = glm::max(drawablePixels, glm::ivec2(0));
    scale = ScaleFor(screen);
}

// The screen in canvas units. The negated test also catches a NaN scale, and keeps the division
// from meeting a zero.
glm::vec2 Canvas::Size() const {
    if (!(scale > 0)) return glm::vec2(0);
    return glm::vec2(screen) / scale;
}

// The clock never runs backwards: negative, infinite and NaN steps are ignored. The caret's
// blinking is measured against it.
void Canvas::Advance(float deltaTime) {
    if (std::isfinite(deltaTime) && deltaTime > 0) time += deltaTime;
}

// Just queues the node. It must have a parent, because Purge reads the parent to find the list
// that owns the node.
void Canvas::Destroyed(RectNode& node) {
    doomed.push_back(&node);
}

void Canvas::Hiding(RectNode& node) {
    // Ending a capture calls a behaviour, which may end others, so the index is checked again on
    // every round. Captures whose node is already gone are dropped along the way.
    for (std::size_t i = captures.size(); i-- > 0;) {
        if (i >= captures.size()) continue;
        RectNode* held = captures[i].node.Get();
        if (!held || node.IsAncestorOf(*held)) EndCapture(i, UiPointerPhase::Cancelled, captures[i].last);
    }
    if (RectNode* focused = focusNode.Get(); focused && node.IsAncestorOf(*focused)) ClearFocus();
    if (RectNode* hovered = hoverNode.Get(); hovered && node.IsAncestorOf(*hovered)) {
        // Forgotten before the behaviours are told, so a call that comes back here does not send
        // the same change twice.
        hoverNode = NodeRef();
        for (std::size_t i = 0; i < hovered->behaviours.size(); ++i)
            hovered->behaviours[i]->HoverChanged(false);
    }
}

void Canvas::Purge() {
    // Destructors may doom further nodes. Those land in the emptied doomed list and are taken by
    // the next round, not added to the batch being worked through.
    while (!doomed.empty() && busy == 0) {
        std::vector<RectNode*> batch;
        batch.swap(doomed);
        // A node inside another doomed subtree goes with that subtree; sort
        // those out while every pointer is still good.
        std::erase_if(batch, [](RectNode* node) { return node->parent->destroyed; });
        for (RectNode* node : batch) {
            auto& siblings = node->parent->children;
            auto found =
                std::find_if(siblings.begin(), siblings.end(),
                             [node](const std::unique_ptr<RectNode>& child) { return child.get() == node; });
            if (found == siblings.end()) continue;
            // Out of the tree first, then destroyed: a destructor sees a consistent tree.
            std::unique_ptr<RectNode> doomedNode = std::move(*found);
            siblings.erase(found);
            // Held up during the destructor, so that a Busy scope opened and closed inside it does
            // not reach zero and start a second Purge within this one.
            ++busy;
            doomedNode.reset();
            --busy;
        }
    }
}

// The pointer leads into the captures vector, so it is good only until a capture is added or
// removed.
Canvas::Capture* Canvas::FindCapture(int id) {
    for (Capture& capture : captures) {
        if (capture.id == id) return &capture;
    }
    return nullptr;
}

bool Canvas::Holds(int pointerId) const {
    for (const Capture& capture : captures) {
        if (capture.id == pointerId && capture.node) return true;
    }
    return false;
}

// Works on a copy and removes the capture before calling out, so a behaviour that calls back into
// the canvas no longer finds this pointer held. If the node is gone nobody is told; the taker
// belongs to the node and must not be touched then.
void Canvas::EndCapture(std::size_t index, UiPointerPhase phase, glm::vec2 position) {
    const Capture capture = captures[index];
    captures.erase(captures.begin() + static_cast<std::ptrdiff_t>(index));
    RectNode* node = capture.node.Get();
    if (!node) return;
    UiPointerEvent event;
    event.phase = phase;
    event.id = capture.id;
    event.position = position;
    event.pressed = capture.pressed;
    // Worked out for a release alone; a cancelled pointer reports over as false, wherever it is.
    event.over = phase == UiPointerPhase::Released && Over(*node, position);
    if (phase == UiPointerPhase::Released) {
        capture.taker->PointerReleased(event);
    } else {
        capture.taker->PointerCancelled(event);
    }
}

// Uses a full hit test instead of the node's rectangle, so a graphic from another branch lying on
// top makes the pointer count as not over the node.
bool Canvas::Over(const RectNode& node, glm::vec2 position) const {
    const RectNode* hit = HitTest(position);
    return hit && node.IsAncestorOf(*hit);
}

// Takes screen pixels and divides by scale, because the recursive search works in canvas units.
RectNode* Canvas::HitTest(glm::vec2 position) const {
    if (!(scale > 0) || !Finite(position)) return nullptr;
    return HitTest(*root, UiRect{glm::vec2(0), Size()}, position / scale);
}

RectNode* Canvas::HitTest(RectNode& node, const UiRect& rect, glm::vec2 point) const {
    if (!node.visible || node.destroyed) return nullptr;
    // A clipping node hides its children outside its rectangle, so they cannot be hit there.
    // Without clip, children are searched even where they stick out of the parent.
    if (!node.clip || rect.Contains(point)) {
        // Last child first, and children before the node's own graphic: the reverse of the order
        // in EmitNode, so the topmost graphic wins.
        for (std::size_t i = node.children.size(); i-- > 0;) {
            RectNode& child = *node.children[i];
            if (RectNode* hit = HitTest(
                    child, ResolveRect(rect, child.min, child.max, child.pivot, child.size, child.pos),
                    point)) {
                return hit;
            }
        }
    }
    const Graphic* graphic = node.graphic.get();
    // A graphic that is no raycast target lets the point through to whatever lies beneath it.
    if (graphic && graphic->raycastTarget && rect.Contains(point)) return &node;
    return nullptr;
}

void Canvas::UpdateHover(glm::vec2 position, bool present) {
    RectNode* target = nullptr;
    if (present) {
        // Hover belongs to the nearest node with behaviours, so moving from a button's background
        // to its label, when the label has none, changes nothing.
        for (target = HitTest(position); target && target->behaviours.empty();)
            target = target->parent;
    }
    RectNode* current = hoverNode.Get();
    if (target == current) return;
    // Stored before any behaviour is called, so a nested hover update compares against the new
    // target.
    hoverNode = target ? target->Ref() : NodeRef();
    if (current) {
        for (std::size_t i = 0; i < current->behaviours.size(); ++i)
            current->behaviours[i]->HoverChanged(false);
    }
    // A fresh Ref is tested because the HoverChanged(false) calls above may have destroyed the
    // target.
    if (target && target->Ref()) {
        for (std::size_t i = 0; i < target->behaviours.size(); ++i)
            target->behaviours[i]->HoverChanged(true);
    }
}

bool Canvas::Pointer(UiPointerPhase phase, int id, glm::vec2 position) {
    UiPointerEvent event;
    event.phase = phase;
    event.id = id;
    event.position = position;
    return Pointer(event);
}

bool Canvas::Pointer(const PointerEvent& event) {
    return Pointer(MapPhase(event.phase), event.id, event.position);
}

// The result says whether the interface claims the event. A press counts when it hits any raycast
// graphic, a release or cancel when the pointer was captured, a drag when its capture is still
// alive, and a move when it has a live capture or, having none, is over a graphic.
bool Canvas::Pointer(const UiPointerEvent& input) {
    if (!Finite(input.position)) return false;
    Busy scope(*this);
    UiPointerEvent event = input;
    const bool mouse = event.id == MousePointer;
    switch (event.phase) {
    case UiPointerPhase::Pressed: {
        // A press of a pointer still held means its release never came.
        for (std::size_t i = captures.size(); i-- > 0;) {
            // The bound is tested again because EndCapture runs a behaviour that may have
            // shortened the list.
            if (i < captures.size() && captures[i].id == event.id) {
                EndCapture(i, UiPointerPhase::Cancelled, captures[i].last);
            }
        }
        RectNode* hit = HitTest(event.position);
        event.pressed = event.position;
        event.over = true;
        UiBehaviour* taker = nullptr;
        NodeRef takerNode;
        // The press climbs from the hit node towards the root until a behaviour accepts it, so a
        // label inside a button passes it on to the button.
        for (RectNode* node = hit; node && !taker; node = node->parent) {
            // A behaviour may destroy its own node while handling the press. The reference then
            // goes empty, the node is not recorded as taker, and the climb stops.
            const NodeRef alive = node->Ref();
            for (std::size_t i = 0; i < node->behaviours.size() && alive; ++i) {
                if (node->behaviours[i]->PointerPressed(event) && alive) {
                    taker = node->behaviours[i].get();
                    takerNode = alive;
                    break;
                }
            }
            if (!alive) break;
        }
        if (taker) captures.push_back(Capture{event.id, takerNode, taker, event.position, event.position});
        // A press anywhere but on the focused field ends its editing.
        if (TextField* field = Focused(); field && static_cast<UiBehaviour*>(field) != taker) ClearFocus();
        if (mouse) UpdateHover(event.position, true);
        // True even when no behaviour took the press: a plain panel still keeps it from reaching
        // what is behind the interface.
        return hit != nullptr;
    }
    case UiPointerPhase::Moved:
    case UiPointerPhase::Dragged: {
        if (mouse) UpdateHover(event.position, true);
        // Looked up after UpdateHover, since behaviours called there may change the captures and
        // leave an earlier pointer stale.
        Capture* capture = FindCapture(event.id);
        // A drag without a capture is not claimed even over a graphic, as no behaviour took its
        // press.
        if (!capture) return event.phase == UiPointerPhase::Moved && HitTest(event.position) != nullptr;
        // Remembered so that a later cancel that brings no position of its own can report where
        // the pointer last was.
        capture->last = event.position;
        RectNode* node = capture->node.Get();
        if (!node) {
            captures.erase(captures.begin() + (capture - captures.data()));
            return false;
        }
        // A captured pointer's moves reach the taker as drags, so it has one phase to handle.
        event.phase = UiPointerPhase::Dragged;
        event.pressed = capture->pressed;
        event.over = Over(*node, event.position);
        capture->taker->PointerDragged(event);
        return true;
    }
    case UiPointerPhase::Released:
    case UiPointerPhase::Cancelled: {
        // A released mouse is still there and keeps its hover; a cancelled one loses it.
        if (mouse && event.phase == UiPointerPhase::Cancelled) UpdateHover(event.position, false);
        for (std::size_t i = 0; i < captures.size(); ++i) {
            if (captures[i].id == event.id) {
                EndCapture(i, event.phase, event.position);
                return true;
            }
        }
        return false;
    }
    }
    return false;
}

void Canvas::CancelPointers() {
    Busy scope(*this);
    // Each round removes the last capture before calling its behaviour. The position is passed by
    // value, so it outlives the entry it came from.
    while (!captures.empty())
        EndCapture(captures.size() - 1, UiPointerPhase::Cancelled, captures.back().last);
    UpdateHover(glm::vec2(0), false);
}

void Canvas::TypeText(std::string_view utf8) {
    if (utf8.empty()) return;
    Busy scope(*this);
    if (TextField* field = Focused()) field->Type(utf8);
}

bool Canvas::KeyPressed(Key key) {
    Busy scope(*this);
    TextField* field = Focused();
    return field && field->KeyPressed(key);
}

// The raw focus pointer is trusted only while focusNode still refers to a living node; after that
// this returns null, although focus keeps its old value.
TextField* Canvas::Focused() const {
    return focusNode ? focus : nullptr;
}

void Canvas::Focus(TextField& field) {
    if (Focused() == &field) return;
    if (!field.Node().VisibleInTree()) return;
    Busy scope(*this);
    // The old field hears FocusLost before the new one hears FocusGained. This must come before
    // the assignments, because ClearFocus resets both members.
    ClearFocus();
    focus = &field;
    focusNode = field.Node().Ref();
    field.FocusGained();
}

void Canvas::ClearFocus() {
    TextField* field = Focused();
    // Both members are reset before FocusLost runs, so a ClearFocus called from inside it finds no
    // field and stops.
    focus = nullptr;
    focusNode = NodeRef();
    if (!field) return;
    Busy scope(*this);
    field->FocusLost();
}

// The returned list is a member that the next call overwrites. Layout and caret scrolling happen
// on the way, so building it also updates the texts' caches and scroll positions.
const UiDrawList& Canvas::BuildDrawList() {
    Purge();
    list.Clear();
    scratch.clear();
    items.clear();
    list.drawableSize = screen;
    if (scale > 0) EmitNode(*root, UiRect{glm::vec2(0), Size()}, UiScissor{});
    Flush();
    return list;
}

void Canvas::EmitNode(const RectNode& node, const UiRect& rect, const UiScissor& scissor) {
    // An empty scissor ends the whole branch, as nested scissors can only get smaller.
    if (!node.visible || node.destroyed || Empty(scissor)) return;
    const UiRect pixels{rect.min * scale, rect.max * scale};
    if (Graphic* graphic = node.graphic.get()) {
        // The tints of all behaviours on the node multiply together and colour its own graphic;
        // children do not inherit them.
        glm::vec4 tint(1);
        for (const auto& behaviour : node.behaviours)
            tint *= behaviour->Tint();
        if (graphic->GetKind() == Graphic::Kind::Image) {
            EmitImage(static_cast<const Image&>(*graphic), pixels, tint, scissor);
        } else {
            Text& text = static_cast<Text&>(*graphic);
            const TextField* field = Focused();
            const bool caret = field && field->TextNode() == &node;
            // Scrolling comes first because it sets scrollX, which both the text and the caret are
            // then placed by. The caret follows the text so that it lies on top.
            if (caret) ScrollToCaret(*field, text, pixels);
            EmitText(text, pixels, tint, scissor);
            if (caret) EmitCaret(*field, text, pixels, scissor);
        }
    }
    if (node.children.empty()) return;
    // The clip applies to the children; the node's own graphic was drawn above with the scissor it
    // was given.
    const UiScissor inner = node.clip ? Intersect(scissor, pixels) : scissor;
    for (const auto& child : node.children) {
        EmitNode(*child, ResolveRect(rect, child->min, child->max, child->pivot, child->size, child->pos),
                 inner);
    }
}

void Canvas::AddQuad(const UiTextureRef& texture, const UiScissor& scissor, glm::vec2 min, glm::vec2 max,
                     glm::vec2 uvMin, glm::vec2 uvMax, glm::vec4 color) {
    // Drops what would not show. The negated comparisons also reject NaN coordinates and alpha.
    if (!(color.a > 0) || !(max.x > min.x) || !(max.y > min.y)) return;
    // What its scissor cuts away whole is not drawn, and counts for overlaps
    // only where it can show.
    glm::vec2 shownMin = min;
    glm::vec2 shownMax = max;
    if (scissor.enabled) {
        shownMin = glm::max(min, glm::vec2(scissor.min));
        shownMax = glm::min(max, glm::vec2(scissor.min + scissor.size));
        if (!(shownMax.x > shownMin.x) || !(shownMax.y > shownMin.y)) return;
    }
    // Each graphic opens an item of its own; one that changes texture midway
    // (a text over two atlas pages) continues in a new one.
    if (items.empty()) items.push_back(Item{});
    // An item holds one texture and one scissor. An item still without quads is taken over as it
    // is, whatever its texture.
    if (items.back().quadCount != 0 &&
        !(items.back().texture == texture && items.back().scissor == scissor)) {
        items.push_back(Item{});
    }
    Item& item = items.back();
    if (item.quadCount == 0) {
        item.texture = texture;
        item.scissor = scissor;
        // Counted in quads of four vertices: with 40 vertices already in scratch, this item starts
        // at quad 10.
        item.firstQuad = static_cast<std::uint32_t>(scratch.size() / 4);
        item.boundsMin = shownMin;
        item.boundsMax = shownMax;
    }
    item.boundsMin = glm::min(item.boundsMin, shownMin);
    item.boundsMax = glm::max(item.boundsMax, shownMax);
    ++item.quadCount;
    // The vertices keep the full rectangle, as the scissor does the cutting; only the bounds were
    // trimmed. Corners go from lower left to lower right, upper right and upper left.
    scratch.push_back(UiVertex{{min.x, min.y}, {uvMin.x, uvMin.y}, color});
    scratch.push_back(UiVertex{{max.x, min.y}, {uvMax.x, uvMin.y}, color});
    scratch.push_back(UiVertex{{max.x, max.y}, {uvMax.x, uvMax.y}, color});
    scratch.push_back(UiVertex{{min.x, max.y}, {uvMin.x, uvMax.y}, color});
}

void Canvas::EmitImage(const Image& image, const UiRect& pixels, glm::vec4 tint, const UiScissor& scissor) {
    const glm::vec4 color = image.color * tint;
    // Without a sprite this keeps its default value and the image is a plain coloured rectangle.
    UiTextureRef texture;
    const Sprite* sprite = image.sprite.get();
    if (sprite) {
        texture.kind = UiTextureKind::Image;
        texture.image = &sprite->Texture();
    }
    // Cuts of the rectangle (x0 < x1 < x2 < x3) and of the sprite's uv; a
    // simple image uses the outer two only.
    float xs[4] = {pixels.min.x, pixels.min.x, pixels.max.x, pixels.max.x};
    float ys[4] = {pixels.min.y, pixels.min.y, pixels.max.y, pixels.max.y};
    float us[4] = {0, 0, 1, 1};
    float vs[4] = {0, 0, 1, 1};
    bool sliced = false;
    if (sprite) {
        const SpriteFrame& frame = sprite->Frame();
        const glm::vec2 uvLow = sprite->Uv(glm::vec2(0));
        const glm::vec2 uvHigh = sprite->Uv(frame.size);
        us[0] = us[1] = uvLow.x;
        us[2] = us[3] = uvHigh.x;
        vs[0] = vs[1] = uvLow.y;
        vs[2] = vs[3] = uvHigh.y;
        if (image.type == Image::Type::Sliced && sprite->HasBorder()) {
            sliced = true;
            // Border in screen pixels: sprite pixels at 100 per canvas unit, then the canvas scale.
            glm::vec4 border = frame.border * (100.0f / frame.pixelsPerUnit) * scale;
            // The border runs left, bottom, right, top in x, y, z, w. A border of 20 sprite pixels
            // at 200 per unit and scale 2 comes to 20 * 100 / 200 * 2 = 20 screen pixels.
            const glm::vec2 size = pixels.Size();
            // A card smaller than its corners shrinks them evenly.
            if (border.x + border.z > size.x && border.x + border.z > 0) {
                // Borders of 30 and 10 in a width of 20 shrink by 0.5 to 15 and 5. The inner cuts
                // then meet, and AddQuad drops the middle column for having no width.
                const float shrink = std::max(size.x, 0.0f) / (border.x + border.z);
                border.x *= shrink;
                border.z *= shrink;
            }
            if (border.y + border.w > size.y && border.y + border.w > 0) {
                const float shrink = std::max(size.y, 0.0f) / (border.y + border.w);
                border.y *= shrink;
                border.w *= shrink;
            }
            xs[1] = pixels.min.x + border.x;
            xs[2] = pixels.max.x - border.z;
            ys[1] = pixels.min.y + border.y;
            ys[2] = pixels.max.y - border.w;
            // The uv cuts use the sprite's unshrunk border, so a shrunken corner shows its whole
            // picture smaller instead of being cropped.
            const glm::vec2 inner = sprite->Uv(glm::vec2(frame.border.x, frame.border.y));
            const glm::vec2 outer = sprite->Uv(frame.size - glm::vec2(frame.border.z, frame.border.w));
            us[1] = inner.x;
            us[2] = outer.x;
            vs[1] = inner.y;
            vs[2] = outer.y;
        }
    }

    auto emit = [&](glm::vec2 offset, glm::vec4 shade) {
        if (!sliced) {
            AddQuad(texture, scissor, glm::vec2(xs[0], ys[0]) + offset, glm::vec2(xs[3], ys[3]) + offset,
                    {us[0], vs[0]}, {us[3], vs[3]}, shade);
            return;
        }
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 3; ++column) {
                if (row == 1 && column == 1 && !image.fillCenter) continue;
                AddQuad(texture, scissor, glm::vec2(xs[column], ys[row]) + offset,
                        glm::vec2(xs[column + 1], ys[row + 1]) + offset, {us[column], vs[row]},
                        {us[column + 1], vs[row + 1]}, shade);
            }
        }
    };

    items.push_back(Item{}); // every graphic starts its own item
    EmitWithEffects(image, scale, color, emit);
    // An item that received no quads is taken back, as it would reach Flush with no content and
    // meaningless bounds.
    if (items.back().quadCount == 0) items.pop_back();
}

// Lays the text out again only when something the layout depends on has changed, and returns true
// if it did. Colour and scrollX are not compared, so fading or scrolling a text reuses its quads.
// The atlas generation is, because cached quads refer to places in the atlas pages.
bool Canvas::EnsureLayout(Text& text, glm::vec2 pixelSize) {
    if (!text.cache) text.cache = std::make_unique<UiTextCache>();
    UiTextCache& cache = *text.cache;
    UiTextSettings& s = cache.settings;
    if (cache.valid && s.text == text.text && s.font == text.font && s.fontSize == text.fontSize &&
        s.alignment == text.alignment && s.wrap == text.wrap && s.cutOff == text.cutOff &&
        s.bestFit == text.bestFit && s.minSize == text.minSize && s.maxSize == text.maxSize &&
        s.lineSpacing == text.lineSpacing && s.scale == scale && s.rectPixels == pixelSize &&
        (!text.font || s.atlasGeneration == text.font->AtlasGeneration())) {
        return false;
    }
    s.text = text.text;
    s.font = text.font;
    s.fontSize = text.fontSize;
    s.alignment = text.alignment;
    s.wrap = text.wrap;
    s.cutOff = text.cutOff;
    s.bestFit = text.bestFit;
    s.minSize = text.minSize;
    s.maxSize = text.maxSize;
    s.lineSpacing = text.lineSpacing;
    s.scale = scale;
    s.rectPixels = pixelSize;
    s.atlasGeneration = text.font ? text.font->AtlasGeneration() : 0;
    LayoutUiText(cache);
    ++text.layouts;
    return true;
}

void Canvas::EmitText(Text& text, const UiRect& pixels, glm::vec4 tint, const UiScissor& scissor) {
    if (!text.font) return;
    EnsureLayout(text, pixels.Size());
    const UiTextCache& cache = *text.cache;
    if (cache.quads.empty()) return;
    const glm::vec4 color = text.color * tint;
    // Both the corner and the scroll are rounded, so the text moves by whole pixels.
    const glm::vec2 origin = glm::round(pixels.min) - glm::vec2(std::round(text.scrollX * scale), 0);
    const bool scrolled = std::round(text.scrollX * scale) != 0;
    // Text that is neither clipped nor scrolled keeps the outer scissor, which lets it share a
    // batch with other texts under that same scissor.
    const UiScissor cut = cache.clipped || scrolled ? Intersect(scissor, pixels) : scissor;
    if (Empty(cut)) return;
    const Font& font = *text.font;

    // Drawing from a page keeps it from being emptied for other glyphs this frame.
    int marked = -1;
    // Runs of quads on the same page mark it once; quads with a page number outside the font's
    // pages are passed over here and when drawing.
    for (const GlyphQuad& quad : cache.quads) {
        if (quad.page == marked || quad.page < 0 || static_cast<std::size_t>(quad.page) >= font.PageCount())
            continue;
        font.Page(static_cast<std::size_t>(quad.page)).MarkUsed();
        marked = quad.page;
    }

    auto emit = [&](glm::vec2 offset, glm::vec4 shade) {
        const glm::vec2 at = origin + glm::round(offset);
        for (const GlyphQuad& quad : cache.quads) {
            if (quad.page < 0 || static_cast<std::size_t>(quad.page) >= font.PageCount()) continue;
            UiTextureRef texture;
            texture.kind = UiTextureKind::Glyphs;
            texture.glyphs = &font.Page(static_cast<std::size_t>(quad.page));
            // Glyph pages store their top row first, so a glyph's bottom edge samples its larger v.
            AddQuad(texture, cut, at + quad.min, at + quad.max, {quad.uvMin.x, quad.uvMax.y},
                    {quad.uvMax.x, quad.uvMin.y}, shade);
        }
    };

    items.push_back(Item{});
    EmitWithEffects(text, scale, color, emit);
    if (items.back().quadCount == 0) items.pop_back();
}

namespace {

// The caret's place on the focused field's one line, in pixels from the
// text rectangle's lower-left corner, before scrolling.
struct CaretPlace {
    float x = 0;
    float bottom = 0;
    float top = 0;
    // Right end of the text, which limits how far ScrollToCaret may scroll.
    float lineEnd = 0;
};

CaretPlace PlaceCaret(const TextField& field, const Text& text, const UiTextCache& cache, glm::vec2 size) {
    CaretPlace place;
    const FontMetrics& m = cache.metrics;
    // Used when there is no line yet: the caret stands at the top of the rectangle, so a height of
    // 40 and an ascent of 18 put the baseline at 22. A laid-out line replaces it with its own.
    float baseline = std::round(size.y - static_cast<float>(m.ascent));
    if (!cache.lines.empty()) {
        const UiTextLine& line = cache.lines.front();
        baseline = line.baseline;
        place.x = line.x + CaretOffset(cache, field.Caret());
        place.lineEnd = line.x + line.width;
    } else {
        // An empty field has no line to measure, so the caret goes where the horizontal alignment
        // puts an empty text.
        switch (text.alignment) {
        case TextAnchor::UpperCenter:
        case TextAnchor::MiddleCenter:
        case TextAnchor::LowerCenter:
            place.x = std::round(size.x / 2);
            break;
        case TextAnchor::UpperRight:
        case TextAnchor::MiddleRight:
        case TextAnchor::LowerRight:
            place.x = std::round(size.x);
            break;
        default:
            break;
        }
        place.lineEnd = place.x;
    }
    place.bottom = baseline + static_cast<float>(m.descent);
    place.top = baseline + static_cast<float>(m.ascent);
    return place;
}

} // namespace

// Changes scrollX just enough to bring the caret into the rectangle. The sums are in whole pixels,
// while scrollX itself is kept in canvas units.
void Canvas::ScrollToCaret(const TextField& field, Text& text, const UiRect& pixels) {
    if (!text.font) return;
    // PlaceCaret reads the cache, so the layout must be current first; EmitText then finds it up
    // to date.
    EnsureLayout(text, pixels.Size());
    const CaretPlace place = PlaceCaret(field, text, *text.cache, pixels.Size());
    const float width = std::max(1.0f, std::round(CaretWidth * scale));
    const float room = std::floor(pixels.Size().x);
    float scroll = std::round(text.scrollX * scale);
    const float caretX = place.x - scroll;
    // With room for 100 pixels, a caret 2 wide at 130 and no scroll, 132 - 100 gives a scroll of
    // 32. If the caret then jumps to 10, caretX is -22 and the scroll falls back to 10.
    if (caretX + width > room) scroll += caretX + width - room;
    if (caretX < 0) scroll += caretX;
    // Never past the end of the text (no blank run on the right), never before its start.
    scroll = std::min(scroll, std::max(0.0f, place.lineEnd + width - room));
    scroll = std::max(scroll, 0.0f);
    text.scrollX = scale > 0 ? scroll / scale : 0;
}

void Canvas::EmitCaret(const TextField& field, const Text& text, const UiRect& pixels,
                       const UiScissor& scissor) {
    if (!text.font || !text.cache || !text.cache->valid) return;
    // The period is counted from caretShownAt, and the caret shows during its first half, so
    // setting caretShownAt to the current time makes it visible at once.
    const double shown = std::fmod(time - field.caretShownAt, CaretBlinkPeriod);
    if (shown >= CaretBlinkPeriod / 2) return;
    const CaretPlace place = PlaceCaret(field, text, *text.cache, pixels.Size());
    const float width = std::max(1.0f, std::round(CaretWidth * scale));
    const glm::vec2 origin = glm::round(pixels.min) - glm::vec2(std::round(text.scrollX * scale), 0);
    // The caret gets its own untextured item, in the text's colour without the behaviours' tints.
    items.push_back(Item{});
    AddQuad(UiTextureRef{}, scissor, origin + glm::vec2(place.x, place.bottom),
            origin + glm::vec2(place.x + width, place.top), glm::vec2(0), glm::vec2(0), text.color);
    if (items.back().quadCount == 0) items.pop_back();
}

// Groups items that share texture and scissor into batches without changing what covers what. Each
// item gets a key and a depth, the items are sorted by both, and their vertices are copied from
// scratch into the list in that order.
void Canvas::Flush() {
    // Key ids in order of first appearance keep the result stable.
    keyTextures.clear();
    keyScissors.clear();
    for (Item& item : items) {
        std::size_t key = 0;
        while (key < keyTextures.size() &&
               !(keyTextures[key] == item.texture && keyScissors[key] == item.scissor)) {
            ++key;
        }
        if (key == keyTextures.size()) {
            keyTextures.push_back(item.texture);
            keyScissors.push_back(item.scissor);
        }
        item.key = static_cast<int>(key);
    }
    // An item must come after every earlier item it overlaps. Overlapping an
    // item of the same texture and scissor it can share that item's batch;
    // otherwise it needs a later one.
    for (std::size_t i = 0; i < items.size(); ++i) {
        Item& item = items[i];
        // Take two separate buttons, each an image with a label, where the images share one key
        // and the labels another. The images get depth 0 and the labels depth 1, so four items
        // become two batches. Each item is compared with all earlier ones, so the work grows with
        // the square of their number.
        item.depth = 0;
        for (std::size_t j = 0; j < i; ++j) {
            const Item& below = items[j];
            if (!Overlap(item.boundsMin, item.boundsMax, below.boundsMin, below.boundsMax)) continue;
            item.depth = std::max(item.depth, below.depth + (below.key == item.key ? 0 : 1));
        }
    }
    order.clear();
    for (std::uint32_t i = 0; i < items.size(); ++i)
        order.push_back(i);
    // Overlapping items with different keys never share a depth, so sorting by key within a depth
    // cannot swap them. Items with the same key keep their original order through the index.
    std::sort(order.begin(), order.end(), [this](std::uint32_t a, std::uint32_t b) {
        const Item& x = items[a];
        const Item& y = items[b];
        if (x.depth != y.depth) return x.depth < y.depth;
        if (x.key != y.key) return x.key < y.key;
        return a < b;
    });
    for (std::uint32_t index : order) {
        const Item& item = items[index];
        // Compares with the last batch regardless of depth, so a batch can run on from one depth
        // into the next.
        if (list.batches.empty() || !(list.batches.back().texture == item.texture) ||
            !(list.batches.back().scissor == item.scissor)) {
            list.batches.push_back(
                UiBatch{item.texture, item.scissor, static_cast<std::uint32_t>(list.QuadCount()), 0});
        }
        const auto first = scratch.begin() + static_cast<std::ptrdiff_t>(item.firstQuad) * 4;
        list.vertices.insert(list.vertices.end(), first,
                             first + static_cast<std::ptrdiff_t>(item.quadCount) * 4);
        list.batches.back().quadCount += item.quadCount;
    }
}

} // namespace zindle
