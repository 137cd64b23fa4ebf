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
// allocates once warm.
//
// On a member of another device's room the frame also makes what it shows out
// of the host's snapshots. The own seat is predicted: the latest snapshot,
// loaded into a simulation of its own that is only ever drawn, stepped
// through the inputs the host had not yet run when it wrote it, and then one
// step per input as they go out; a new snapshot re-derives it, and what the
// shown seat was off by is blended away over 0.1 s (longer when larger), or
// snapped when it went somewhere else altogether.
// It is drawn between the copy's last two steps, by the time into the next,
// so that it glides at any frame rate as the host's own seats do.
// Every other seat is shown between the two snapshots around a render time a
// little behind the newest (an interval plus the arrival jitter as measured),
// at most one interval past the newest when one is late, then held; where a
// new snapshot moves one of them off that path it eases onto it. All else
// (scores, stars, tiles, rounds, results, who holds a seat) is the latest
// snapshot's, as the host wrote it.

#include "Runtime/PartySimulation/PartySimulation.h"
#include "Runtime/PrivateRoom/PrivateRoom.h"

#include <array>
#include <cstdint>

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
        Receive(now);
        gather(input);
        const int steps = Steps(delta);
        Show(now, delta);
        return steps;
    }

    // The app went to the background: one zero input without a jump, so the
    // local player stops at once (sent to the host on a client). The held
    // movement becomes zero; a jump asked for stays asked for.
    void Pause();

    // What to show: on a member of another device's room that has a snapshot,
    // that snapshot with its seats' places made as above; else the local
    // simulation's state.
    const PartyState& State() const;

    // Whether the own seat is predicted: the host says which inputs it ran.
    bool Predicting() const { return predicting; }
    // How far the shown own seat was from the re-derived one when the latest
    // snapshot landed (m), and how many snapshots have re-derived it.
    float LastCorrection() const { return lastCorrection; }
    std::int64_t Corrections() const { return corrections; }
    // How far behind the room clock the other seats are shown (s).
    double RenderLag() const { return lag; }

    const PartyInput& Input() const { return input; }
    // A jump for the next step (the jump button, the space key); it waits
    // through frames without a step.
    void RequestJump() { input.jump = true; }
    float Accumulator() const { return accumulator; }

private:
    struct Sent {
        std::int32_t seq = 0;
        float x = 0;
        float z = 0;
        bool jump = false;
        bool step = false; // it went with a step (a pause's does not)
    };
    struct Place {
        float x = 0;
        float y = 0;
        float z = 0;
        float To(const Place& other) const; // the distance
    };
    // What a seat's shown place was off by when new word from the host moved
    // it, eased away: over BlendTime, or longer for a larger one, so that the
    // easing adds at most BlendSpeed to the seat's own motion.
    struct Blend {
        Place offset{};
        float left = 0;
        float length = 0;

        // `from` was shown; `to` is where the seat is now to be.
        void Start(const Place& from, const Place& to);
        void Stop() { left = 0; }
        void Advance(float delta);
        Place Add(const Place& p) const;
    };
    // A snapshot's places on the host's own time line (its `elapsed`).
    struct Snapshot {
        double time = 0;
        std::array<Place, party::Seats> seats{};
    };

    int Steps(float delta);
    void Record(float x, float z, bool jump, bool step);
    void Receive(double now);
    // False when the snapshot starts a new time line (a new round or game).
    bool Interpolate(const PartyState& state, double now);
    void Predict(const PartyState& state, bool carriesOn);
    void Show(double now, float delta);
    Place Sample(std::size_t seat, double time) const;
    // The other seats as shown now: between snapshots, then eased.
    Place ShownOther(std::size_t seat, double now) const;
    void StepPredicted(const Sent& s);
    bool Shows() const { return room.IsClient() && room.RemoteState(); }

    PartySimulation& simulation;
    PrivateRoom& room;
    PartyInput input;
    float accumulator = 0;

    // A member's: what it shows, the copy it predicts on, and what it sent.
    PartyState shown;
    PartySimulation predicted;
    bool predicting = false;
    std::array<Sent, 64> sent{}; // by seq modulo its size
    std::int64_t taken = 0;      // room.Snapshots() when last looked
    Place stepFrom{};            // the own seat before the copy's latest step
    Blend ownBlend;
    std::array<Blend, party::Seats> blends{}; // of the other seats
    float lastCorrection = 0;
    std::int64_t corrections = 0;

    std::array<Snapshot, 8> snapshots{}; // a ring, newest at `newest`
    std::size_t held = 0;
    std::size_t newest = 0;
    std::int32_t heldRound = -1;
    std::int32_t heldGame = -1;
    std::array<double, 16> lates{}; // room clock minus host time, of the latest snapshots
    std::size_t lateCount = 0;
    double interval = 0.1; // between snapshots on the host's time line, as measured
    double lagTarget = 0;
    double lag = 0; // room clock minus the render time, eased toward lagTarget
};

} // namespace zindle
