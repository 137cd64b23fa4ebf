/*
 * Remembers the clock's frame count at the last feed, so further calls in that frame return the
 * stored answer.
 */
#include "Runtime/PartyApp/TouchEvents.h"

#include "platform/ui/UiInput.h"

namespace zindle {

bool TouchEvents::Dispatch() {
    if (!canvas) return false;
    const std::uint64_t frame = device.clock.FrameCount();
    if (frame == dispatched) return usedKeys;
    dispatched = frame;
    usedKeys = FeedCanvas(*canvas, device);
    return usedKeys;
}

} // namespace zindle
