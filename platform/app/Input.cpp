/*
 * Turns key, stick, pointer and text reports into state the frame can query. BeginFrame empties
 * the per-frame lists and the down bits, so it has to run before a frame's reports are fed in.
 * Held keys, the stick, pressed pointers and the tally carry over from frame to frame. ReleaseAll
 * uses the pressed pointers to know which ones still need a Cancelled event.
 */
#include "platform/app/Input.h"

#include <algorithm>
#include <cmath>

namespace zindle {

void Input::BeginFrame() {
    down.reset();
    keyEvents.clear();
    pointerEvents.clear();
    typed.clear();
}

void Input::KeyPressed(Key key, bool repeat) {
    // Count sizes the bitsets, so its index would lie one past their end.
    if (key == Key::Unknown || key >= Key::Count) return;
    keyEvents.push_back({key, repeat});
    if (!repeat) ++tally.keyDowns;
    // Tested before held is set below. A key pressed and released within one frame still reads as
    // down, though no longer held.
    if (!repeat && !held[Index(key)]) down[Index(key)] = true;
    held[Index(key)] = true;
}

void Input::KeyReleased(Key key) {
    if (key == Key::Unknown || key >= Key::Count) return;
    ++tally.keyUps;
    held[Index(key)] = false;
}

void Input::ReleaseAll() {
    held.reset();
    stick = glm::vec2(0);
    for (PointerEvent pointer : pressedPointers) {
        pointer.phase = PointerEvent::Phase::Cancelled;
        pointerEvents.push_back(pointer);
    }
    pressedPointers.clear();
}

glm::vec2 Input::ApplyDeadZone(glm::vec2 raw) {
    if (!std::isfinite(raw.x) || !std::isfinite(raw.y)) return glm::vec2(0);
    raw = glm::clamp(raw, glm::vec2(-1), glm::vec2(1));
    float length = glm::length(raw);
    // This also keeps a zero length out of the division below.
    if (length <= StickDeadZone) return glm::vec2(0);
    // A length of 0.6 gives (0.6 - 0.2) / 0.8 = 0.5. A corner such as (1, 1) is 1.41 long, hence
    // the cap at 1.
    float scaled = std::min(1.0f, (length - StickDeadZone) / (1 - StickDeadZone));
    return raw * (scaled / length);
}

void Input::SetStick(glm::vec2 raw) {
    stick = ApplyDeadZone(raw);
}

void Input::AddPointer(const PointerEvent& event) {
    using Phase = PointerEvent::Phase;
    if (event.phase == Phase::Moved) {
        // Only the newest event is overwritten, so a move never jumps across a press or release.
        if (!pointerEvents.empty() && pointerEvents.back().phase == Phase::Moved &&
            pointerEvents.back().id == event.id)
            pointerEvents.back().position = event.position;
        else
            pointerEvents.push_back(event);
        return;
    }
    if (event.phase == Phase::Pressed) ++tally.presses;
    if (event.phase == Phase::Released) ++tally.releases;
    pointerEvents.push_back(event);
    auto same = std::find_if(pressedPointers.begin(), pressedPointers.end(),
                             [&](const PointerEvent& p) { return p.id == event.id; });
    if (event.phase == Phase::Released || event.phase == Phase::Cancelled) {
        if (same != pressedPointers.end()) pressedPointers.erase(same);
    } else if (same != pressedPointers.end()) {
        // A repeated press of the same id lands here too, so each id has one entry at most.
        same->position = event.position;
    } else if (event.phase == Phase::Pressed) {
        pressedPointers.push_back(event);
    }
}

void Input::AddText(std::string_view utf8) {
    typed.append(utf8);
    // Continuation bytes (10xxxxxx) carry no character of their own.
    tally.typed += std::count_if(utf8.begin(), utf8.end(),
                                 [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
}

bool Input::KeyDown(Key key) const {
    return key < Key::Count && down[Index(key)];
}

bool Input::KeyHeld(Key key) const {
    return key < Key::Count && held[Index(key)];
}

float Input::KeyAxis(Key negative1, Key negative2, Key positive1, Key positive2) const {
    float value = 0;
    if (KeyHeld(negative1) || KeyHeld(negative2)) value -= 1;
    if (KeyHeld(positive1) || KeyHeld(positive2)) value += 1;
    return value;
}

float Input::Axis(std::string_view name) const {
    float value;
    if (name == "Horizontal")
        value = KeyAxis(Key::Left, Key::A, Key::Right, Key::D) + stick.x;
    else if (name == "Vertical")
        value = KeyAxis(Key::Down, Key::S, Key::Up, Key::W) + stick.y;
    else
        return 0;
    // Right held with the stick at 0.5 sums to 1.5 and returns 1.
    return std::clamp(value, -1.0f, 1.0f);
}

} // namespace zindle
