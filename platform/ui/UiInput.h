#pragma once

// Hands one frame of the device's input to the canvas and keeps the device's
// text input (the on-screen keyboard) on exactly while a field has focus.
// Typed text goes before the keys, so "x" then Enter in one frame submits "x".
// Returns true when the focused field used a key this frame (Enter, Escape,
// Backspace, ...), which the game should then not act on as well.

#include "platform/app/Device.h"
#include "platform/ui/Canvas.h"

namespace zindle {

inline bool FeedCanvas(Canvas& canvas, Device& device) {
    canvas.SetScreen(device.ScreenSize());
    canvas.Advance(device.DeltaTime());
    for (const PointerEvent& event : device.input.PointerEvents())
        canvas.Pointer(event);
    canvas.TypeText(device.input.TypedText());
    bool usedKeys = false;
    for (const KeyEvent& event : device.input.KeyEvents())
        usedKeys |= canvas.KeyPressed(event.key);
    if (canvas.WantsTextInput() && !device.TextInputActive()) device.StartTextInput();
    if (!canvas.WantsTextInput() && device.TextInputActive()) device.StopTextInput();
    return usedKeys;
}

} // namespace zindle
