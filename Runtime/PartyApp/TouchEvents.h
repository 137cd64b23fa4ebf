#pragma once

// Routes the device's pointers, typed text and keys to the interface's canvas,
// once per frame however often it is asked: the app asks first thing in its
// frame, before it reads a key, so a focused field swallows the keys it uses
// and a button tapped this frame acts before this frame's input goes out.

#include "platform/scene/Component.h"

#include <cstdint>
#include <limits>

namespace zindle {

class Canvas;
class Device;

class TouchEvents : public Component {
public:
    static constexpr const char* NodeName = "Touch events";

    explicit TouchEvents(Device& device) : device(device) {}

    // Null stops the routing; the canvas must outlive the link.
    void SetCanvas(Canvas* value) { canvas = value; }
    Canvas* GetCanvas() const { return canvas; }

    // This frame's input into the canvas, the first time it is asked in a
    // frame; true when a focused field used a key this frame.
    bool Dispatch();

    void Frame() override { Dispatch(); }

private:
    Device& device;
    Canvas* canvas = nullptr;
    std::uint64_t dispatched = std::numeric_limits<std::uint64_t>::max();
    bool usedKeys = false;
};

} // namespace zindle
