#include "platform/ui/Button.h"

namespace zindle {

bool Button::PointerPressed(const UiPointerEvent& event) {
    // One finger at a time: a second one on a held button does nothing.
    if (!interactable || holder != NoPointer) return false;
    holder = event.id;
    over = true;
    return true;
}

void Button::PointerDragged(const UiPointerEvent& event) {
    if (event.id == holder) over = event.over;
}

void Button::PointerReleased(const UiPointerEvent& event) {
    if (event.id != holder) return;
    holder = NoPointer;
    over = false;
    if (!event.over || !interactable || !onClick) return;
    // A copy, so an action that rebinds or destroys this button runs to its end.
    const std::function<void()> action = onClick;
    action();
}

void Button::PointerCancelled(const UiPointerEvent& event) {
    if (event.id != holder) return;
    holder = NoPointer;
    over = false;
}

void Button::Hidden() {
    holder = NoPointer;
    over = false;
    hovered = false;
}

glm::vec4 Button::Tint() const {
    if (!interactable) return disabledTint;
    if (Pressed()) return pressedTint;
    if (hovered) return highlightedTint;
    return normalTint;
}

} // namespace zindle
