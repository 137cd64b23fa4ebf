#pragma once

// A tap target: acts when a pointer that pressed on it is lifted over it, so
// a finger that slides off before lifting changes its mind. Its graphic is
// tinted while hovered or held, and greyed when not interactable.

#include "platform/ui/RectNode.h"

#include <functional>

namespace zindle {

class Button : public UiBehaviour {
public:
    std::function<void()> onClick;
    bool interactable = true;

    glm::vec4 normalTint{1};
    glm::vec4 highlightedTint{0.96f, 0.96f, 0.96f, 1};
    glm::vec4 pressedTint{0.78f, 0.78f, 0.78f, 1};
    glm::vec4 disabledTint{0.78f, 0.78f, 0.78f, 0.5f};

    // Held by a pointer that is over it now.
    bool Pressed() const { return holder != NoPointer && over; }
    bool Hovered() const { return hovered; }

    bool PointerPressed(const UiPointerEvent& event) override;
    void PointerDragged(const UiPointerEvent& event) override;
    void PointerReleased(const UiPointerEvent& event) override;
    void PointerCancelled(const UiPointerEvent& event) override;
    void HoverChanged(bool value) override { hovered = value; }
    void Hidden() override;
    glm::vec4 Tint() const override;

private:
    static constexpr int NoPointer = -2147483647 - 1;
    int holder = NoPointer;
    bool over = false;
    bool hovered = false;
};

} // namespace zindle
