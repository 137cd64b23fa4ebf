#include "Runtime/PartyApp/PartyFrame.h"

#include <algorithm>

namespace zindle {

int PartyFrame::Steps(float delta) {
    // Written so that NaN lands on 0 as well: a clock that jumps back or a
    // broken reading must not stall the steps for good.
    if (!(delta > 0.0f)) delta = 0.0f;
    accumulator += std::min(delta, MaxFrame);
    int steps = 0;
    while (accumulator >= PartySimulation::Tick) {
        room.Input(input.x, input.z, input.jump);
        input.jump = false;
        if (!room.IsClient()) simulation.Step(PartySimulation::Tick);
        accumulator -= PartySimulation::Tick;
        ++steps;
    }
    return steps;
}

void PartyFrame::Pause() {
    // Held movement is let go as well, for a caller that does not gather it afresh.
    input.x = 0;
    input.z = 0;
    room.Input(0, 0, false);
}

const PartyState& PartyFrame::State() const {
    if (room.IsClient() && room.RemoteState()) return *room.RemoteState();
    return simulation.State();
}

} // namespace zindle
