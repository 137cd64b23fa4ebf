#pragma once

// The input of one frame as plain data: keys, the two raw movement axes,
// pointer events and typed text. The app frame fills it from SDL; tests fill
// it by hand, so nothing here knows a window.

#include <bitset>
#include <cstdint>
#include <glm/glm.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace zindle {

enum class Key : std::uint8_t {
    Unknown,
    A,
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    R,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Z,
    Digit0,
    Digit1,
    Digit2,
    Digit3,
    Digit4,
    Digit5,
    Digit6,
    Digit7,
    Digit8,
    Digit9,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Space,
    Escape,
    Return,
    Backspace,
    Tab,
    Delete,
    Home,
    End,
    Left,
    Right,
    Up,
    Down,
    Count
};

struct KeyEvent {
    Key key = Key::Unknown;
    bool repeat = false; // held down long enough to repeat; text fields want these, games do not
};

// The mouse is one pointer; each finger on a touch screen is its own, numbered
// from 0 in the order they touch (a lifted finger's number is reused).
inline constexpr int MousePointer = -1;

// Pressed, then Dragged while down, then Released where it went up; or
// Cancelled instead of Released when the app took the pointer away (focus
// lost, paused): whatever was pressed lets go without acting. Moved is the
// mouse going over the window with no button down (hover); it never follows
// a press and changes nothing of what is held.
struct PointerEvent {
    enum class Phase : std::uint8_t { Pressed, Dragged, Released, Cancelled, Moved };
    Phase phase = Phase::Pressed;
    int id = MousePointer;
    // Drawable pixels, origin at the lower-left corner, y up: the 2D layer's orientation.
    glm::vec2 position{0};
};

// Counted since start-up and never reset: a test that drives the window from
// outside reads these to see each of its steps arrive before the next.
struct InputTally {
    long long presses = 0;  // pointers pressed
    long long releases = 0; // pointers released (a cancelled one does not count)
    long long keyDowns = 0; // known keys going down, repeats not counted
    long long keyUps = 0;
    long long typed = 0; // characters of typed text
};

class Input {
public:
    // Radius of the controller stick's dead zone, as a fraction of full travel.
    static constexpr float StickDeadZone = 0.2f;

    // Forgets the previous frame's events; held keys stay held.
    void BeginFrame();

    void KeyPressed(Key key, bool repeat = false);
    void KeyReleased(Key key);
    // Everything held lets go at once (focus lost, app paused): keys and the
    // stick without events, and every pointer still down with a Cancelled
    // event where it last was, so a drag never stays pressed behind the
    // player's back and no button under a finger fires.
    void ReleaseAll();
    // The raw controller stick, each component -1..1, y up (pushed forward is +y).
    void SetStick(glm::vec2 raw);
    // Released and Cancelled both end a pointer that is down. Moves in a row
    // of one pointer are kept as the last one: hover wants where, not how.
    void AddPointer(const PointerEvent& event);
    void AddText(std::string_view utf8);

    // Went down this frame (repeats do not count).
    bool KeyDown(Key key) const;
    bool KeyHeld(Key key) const;
    // Every key-down of this frame in order, repeats included.
    const std::vector<KeyEvent>& KeyEvents() const { return keyEvents; }

    // "Horizontal" (left -1, right +1) and "Vertical" (back -1, forward +1):
    // -1, 0 or +1 from the arrow keys and WASD (opposite keys cancel), plus the
    // stick outside its dead zone, the sum clamped to -1..1. Any other name is 0.
    float Axis(std::string_view name) const;
    // The stick after the dead zone: 0 inside it, rescaled so travel just past
    // the dead zone starts near 0 and full travel still gives length 1.
    glm::vec2 Stick() const { return stick; }
    static glm::vec2 ApplyDeadZone(glm::vec2 raw);

    const std::vector<PointerEvent>& PointerEvents() const { return pointerEvents; }
    // UTF-8 typed this frame while text input is on.
    const std::string& TypedText() const { return typed; }
    const InputTally& Tally() const { return tally; }

private:
    static std::size_t Index(Key key) { return static_cast<std::size_t>(key); }
    float KeyAxis(Key negative1, Key negative2, Key positive1, Key positive2) const;

    std::bitset<static_cast<std::size_t>(Key::Count)> held;
    std::bitset<static_cast<std::size_t>(Key::Count)> down;
    std::vector<KeyEvent> keyEvents;
    std::vector<PointerEvent> pointerEvents;
    std::vector<PointerEvent> pressedPointers; // down now, where they last were
    std::string typed;
    glm::vec2 stick{0};
    InputTally tally;
};

} // namespace zindle
