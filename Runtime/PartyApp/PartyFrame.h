#pragma once

// The fixed-step heart of every frame, shared by the window and the headless
// loop so the two cannot drift apart. A frame is always, in this order:
//   1. Room.Poll(now): connections, remote input applied (host), snapshots in and out;
//   2. the caller's input for this frame (gather);
//   3. the frame's time, at most MaxFrame, into the accumulator, and one step of
//      Tick per whole Tick in it: Room.Input with the frame's input, then the
//      simulation's step unless this device is a member of another's room.
// Frame() runs all three, so no caller can gather before the poll or step
// before it gathered. Time beyond MaxFrame is dropped: after a stall the party
// slows down for a moment instead of running a burst of steps. Nothing here
// allocates.

#include "Runtime/PartySimulation/PartySimulation.h"
#include "Runtime/PrivateRoom/PrivateRoom.h"

namespace zindle {

// The local player's input as the fixed steps pass it on.
struct PartyInput {
    float x = 0; // sideways
    float z = 0; // forward
    // Asked for and not yet passed on: it stays set through frames without a
    // step, and goes with the first step of the frame that has one.
    bool jump = false;
};

class PartyFrame {
public:
    // At most this much of one frame's time is simulated.
    static constexpr float MaxFrame = 0.1f;

    // Both must outlive the frame.
    PartyFrame(PartySimulation& simulation, PrivateRoom& room) : simulation(simulation), room(room) {}

    // One frame of `delta` seconds (unscaled; anything but a positive number
    // counts 0) at `now` on the room clock. gather(PartyInput&) is called
    // between the poll and the steps and sets this frame's input; what it
    // leaves untouched carries over from the last frame. Returns how many
    // steps ran.
    template <class Gather>
    int Frame(double now, float delta, Gather&& gather) {
        room.Poll(now);
        gather(input);
        return Steps(delta);
    }

    // The app went to the background: one zero input without a jump, so the
    // local player stops at once (sent to the host on a client). The held
    // movement becomes zero; a jump asked for stays asked for.
    void Pause();

    // What to show: the host's latest snapshot on a member of another
    // device's room that has one, else the local simulation's state.
    const PartyState& State() const;

    const PartyInput& Input() const { return input; }
    // A jump for the next step (the jump button, the space key); it waits
    // through frames without a step.
    void RequestJump() { input.jump = true; }
    float Accumulator() const { return accumulator; }

private:
    int Steps(float delta);

    PartySimulation& simulation;
    PrivateRoom& room;
    PartyInput input;
    float accumulator = 0;
};

} // namespace zindle
