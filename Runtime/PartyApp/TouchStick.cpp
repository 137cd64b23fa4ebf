#include "Runtime/PartyApp/TouchStick.h"

namespace zindle {

void TouchStick::Reset() {
    pointer = None;
    value = glm::vec2(0);
    if (RectNode* k = knob.Get()) k->pos = glm::vec2(0);
}

bool TouchStick::PointerPressed(const UiPointerEvent& event) {
    if (pointer != None) return false;
    pointer = event.id;
    // Deflects on the first touch, without waiting for the finger to move.
    Follow(event.position);
    return true;
}

void TouchStick::PointerDragged(const UiPointerEvent& event) {
    if (event.id == pointer) Follow(event.position);
}

void TouchStick::PointerReleased(const UiPointerEvent& event) {
    if (event.id == pointer) Reset();
}

void TouchStick::PointerCancelled(const UiPointerEvent& event) {
    if (event.id == pointer) Reset();
}

void TouchStick::Follow(glm::vec2 screen) {
    // Relative to the pad's pivot, which is its centre.
    glm::vec2 local(0);
    if (!Node().ScreenToLocal(screen, local)) local = glm::vec2(0);
    glm::vec2 v = local / Travel;
    const float lengthSquared = glm::dot(v, v);
    if (lengthSquared > 1) v /= glm::sqrt(lengthSquared);
    value = v;
    if (RectNode* k = knob.Get()) k->pos = v * KnobTravel;
}

} // namespace zindle
