/*
 * Edits a UTF-8 string through a caret that counts characters, so each edit first turns caret
 * positions into byte offsets by walking the string. Typing, deleting and SetValue all end in
 * Changed, which copies the value to the text node, restarts the caret's blink and then tells the
 * listener. Focus belongs to the canvas: this code asks it to focus or clear, and the canvas
 * answers through FocusGained and FocusLost. Taps are matched to characters with the caret stops
 * left by the text node's last layout.
 */
#include "platform/ui/TextField.h"

#include "platform/resources/Utf8.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UiText.h"

#include <cmath>

namespace zindle {

std::size_t TextField::Length() const {
    std::size_t count = 0;
    for (std::size_t i = 0; i < value.size(); i += DecodeUtf8At(value, i).size)
        ++count;
    return count;
}

// Walks whole characters, so the result never lands inside a multi-byte sequence: in "é1" index 1
// gives byte 2. An index past the end gives value.size().
std::size_t TextField::ByteOffset(std::size_t characterIndex) const {
    std::size_t i = 0;
    for (std::size_t seen = 0; seen < characterIndex && i < value.size(); ++seen)
        i += DecodeUtf8At(value, i).size;
    return i;
}

bool TextField::Accepts(char32_t c) const {
    // Control characters and the stand-in for undecodable bytes never enter a field.
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c == ReplacementCharacter) return false;
    // Signs and separators are refused as well, so "-1,200" becomes "1200".
    if (contentType == ContentType::IntegerNumber) return c >= U'0' && c <= U'9';
    return true;
}

void TextField::SetValue(std::string_view text) {
    std::string filtered;
    std::size_t count = 0;
    for (char32_t c : DecodeUtf8(text)) {
        if (!Accepts(c)) continue;
        // Refused characters don't use up the limit: with a limit of 3 and digits only, "1a2b34"
        // gives "123".
        if (characterLimit > 0 && count >= static_cast<std::size_t>(characterLimit)) break;
        AppendUtf8(c, filtered);
        ++count;
    }
    if (caret > count) caret = count;
    // An unchanged value is shown again but not announced, so a handler that sets the same text
    // again does not call itself forever.
    if (filtered == value) {
        Refresh();
        return;
    }
    value = std::move(filtered);
    Changed();
}

void TextField::SetCaret(std::size_t index) {
    caret = std::min(index, Length());
    if (Node().GetCanvas().Focused() == this) caretShownAt = Node().GetCanvas().Time();
}

bool TextField::Focused() const {
    return Node().GetCanvas().Focused() == this;
}

void TextField::SetTextNode(RectNode& node) {
    textNode = node.Ref();
    if (Text* text = node.GetText()) {
        // One line that scrolls to keep the caret in view, cut at the field's edges.
        text->wrap = false;
        text->cutOff = true;
    }
    Refresh();
}

void TextField::SetPlaceholder(RectNode& node) {
    placeholder = node.Ref();
    Refresh();
}

void TextField::Type(std::string_view utf8) {
    if (utf8.empty()) return;
    std::size_t length = Length();
    std::string inserted;
    std::size_t added = 0;
    for (char32_t c : DecodeUtf8(utf8)) {
        if (!Accepts(c)) continue;
        if (characterLimit > 0 && length >= static_cast<std::size_t>(characterLimit)) break;
        AppendUtf8(c, inserted);
        ++added;
        ++length;
    }
    if (!added) return;
    // The offset must be taken while caret and value still agree, before the caret moves past the
    // inserted characters.
    value.insert(ByteOffset(caret), inserted);
    caret += added;
    Changed();
}

bool TextField::KeyPressed(Key key) {
    if (!Focused()) return false;
    Canvas& canvas = Node().GetCanvas();
    switch (key) {
    case Key::Backspace:
        if (caret > 0) {
            const std::size_t from = ByteOffset(caret - 1);
            // Both offsets are read before the erase, so an accented letter loses all its bytes at
            // once.
            value.erase(from, ByteOffset(caret) - from);
            --caret;
            Changed();
        }
        return true;
    case Key::Delete:
        if (caret < Length()) {
            const std::size_t from = ByteOffset(caret);
            value.erase(from, ByteOffset(caret + 1) - from);
            Changed();
        }
        return true;
    case Key::Left:
        SetCaret(caret > 0 ? caret - 1 : 0);
        return true;
    case Key::Right:
        // SetCaret clamps to the length, so Right at the end stays there.
        SetCaret(caret + 1);
        return true;
    case Key::Home:
        SetCaret(0);
        return true;
    case Key::End:
        SetCaret(Length());
        return true;
    case Key::Return:
        if (onSubmit) {
            // The handler and the value are copied first, since the call may replace onSubmit or
            // change the field while it runs. The copies keep both alive until it returns.
            const std::function<void(const std::string&)> submit = onSubmit;
            const std::string submitted = value;
            submit(submitted);
        }
        // Asked again because the submit handler may already have moved the focus, which must not
        // then be cleared from another element.
        if (Focused()) canvas.ClearFocus();
        return true;
    case Key::Escape:
        canvas.ClearFocus();
        return true;
    default:
        return false;
    }
}

bool TextField::PointerPressed(const UiPointerEvent&) {
    return interactable;
}

void TextField::PointerReleased(const UiPointerEvent& event) {
    if (!event.over || !interactable) return;
    Canvas& canvas = Node().GetCanvas();
    if (!Focused()) canvas.Focus(*this);
    // FocusGained puts the caret at the end, so the tapped position has to be set after focusing.
    if (Focused()) SetCaret(CaretAt(event.position));
}

void TextField::Hidden() {
    if (Focused()) Node().GetCanvas().ClearFocus();
}

void TextField::FocusGained() {
    caret = Length();
    caretShownAt = Node().GetCanvas().Time();
    Refresh();
}

void TextField::FocusLost() {
    if (RectNode* node = textNode.Get()) {
        // Undoes the scrolling that followed the caret, so the idle field shows the start of its
        // text.
        if (Text* text = node->GetText()) text->scrollX = 0;
    }
    if (onEndEdit) {
        const std::function<void(const std::string&)> endEdit = onEndEdit;
        const std::string edited = value;
        endEdit(edited);
    }
}

void TextField::Changed() {
    Refresh();
    caretShownAt = Node().GetCanvas().Time();
    if (onValueChanged) {
        const std::function<void(const std::string&)> changed = onValueChanged;
        const std::string current = value;
        changed(current);
    }
}

void TextField::Refresh() {
    if (RectNode* node = textNode.Get()) {
        if (Text* text = node->GetText()) text->text = value;
    }
    if (RectNode* node = placeholder.Get()) node->SetVisible(value.empty());
}

std::size_t TextField::CaretAt(glm::vec2 screen) const {
    const std::size_t length = Length();
    RectNode* node = textNode.Get();
    Text* text = node ? node->GetText() : nullptr;
    // Without a usable layout there are no stops to compare with, so the caret goes to the end.
    if (!text || !text->cache || !text->cache->valid || text->cache->lines.empty()) return length;
    const Canvas& canvas = Node().GetCanvas();
    const UiTextCache& cache = *text->cache;
    const UiTextLine& line = cache.lines.front();
    // Brings the tap into the line's own pixels: screen x 150, node edge 100, scroll 20 at scale 2
    // and line.x 0 give 50 + 40 = 90.
    const float x =
        screen.x - std::round(node->PixelRect().min.x) + std::round(text->scrollX * canvas.Scale()) - line.x;
    // The stop nearest to the tap.
    std::size_t best = 0;
    float bestDistance = std::abs(x);
    for (std::size_t i = 1; i < cache.caretStops.size(); ++i) {
        const float distance = std::abs(x - CaretOffset(cache, i));
        // With stops 0, 10 and 22, x = 17 picks index 2 (5 away against 7). A tie keeps the
        // earlier stop.
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    // Refresh sets only the text, so the stops may still belong to an older, longer value.
    return std::min(best, length);
}

} // namespace zindle
