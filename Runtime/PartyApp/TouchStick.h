#pragma once

// The on-screen thumb stick: one finger's place on the round pad it sits on,
// as a steering value of length at most 1 (x to the right, y up). It follows
// one pointer at a time and ignores every other, so a second finger can press
// "SPRING" while the first steers; the finger may leave the pad and is still
// followed until it lifts. Hiding the pad (a dialog opens) lets go.

#include "platform/ui/RectNode.h"

#include <cstdint>
#include <glm/glm.hpp>
#include <limits>

namespace zindle {

class TouchStick : public UiBehaviour {
public:
    // No pointer holds the stick.
    static constexpr std::int32_t None = std::numeric_limits<std::int32_t>::min();
    // Canvas units of finger travel from the pad's centre for full deflection.
    static constexpr float Travel = 62;
    // Canvas units the knob's centre moves per unit of Value.
    static constexpr float KnobTravel = 48;

    // Drawn at the deflection, relative to the pad's centre; may be unset.
    NodeRef knob;

    glm::vec2 Value() const { return value; }
    std::int32_t Pointer() const { return pointer; }
    bool Held() const { return pointer != None; }

    // Free: no pointer, no deflection, the knob back at the centre.
    void Reset();

    bool PointerPressed(const UiPointerEvent& event) override;
    void PointerDragged(const UiPointerEvent& event) override;
    void PointerReleased(const UiPointerEvent& event) override;
    void PointerCancelled(const UiPointerEvent& event) override;
    void Hidden() override { Reset(); }

private:
    void Follow(glm::vec2 screen);

    glm::vec2 value{0};
    std::int32_t pointer = None;
};

} // namespace zindle
