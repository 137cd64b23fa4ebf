#include "Runtime/PartyApp/PartyFrame.h"

#include <algorithm>
#include <cmath>

namespace zindle {

namespace {

constexpr float BlendTime = 0.1f;
// m/s on top of the seat's own motion; a walk is 6 m/s.
constexpr float BlendSpeed = 6.0f;
// Between two snapshots no seat walks or falls this far; one that did was put
// there (a respawn, a knock, a new place): it jumps to where it is. So does
// the own seat when the prediction was as far off.
constexpr float TeleportDistance = 2.0f;
// No step walks, jumps or falls this far; one that moved the seat further put it there.
constexpr float StepReach = 1.0f;
// The most the render time may run fast or slow while it eases to its target.
constexpr double LagEase = 0.1;
constexpr double LagSnap = 0.25;
constexpr double MaxInterval = 0.5;

float Distance(float ax, float ay, float az, float bx, float by, float bz) {
    const float dx = ax - bx;
    const float dy = ay - by;
    const float dz = az - bz;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

} // namespace

float PartyFrame::Place::To(const Place& o) const {
    return Distance(x, y, z, o.x, o.y, o.z);
}

void PartyFrame::Blend::Start(const Place& from, const Place& to) {
    const float off = from.To(to);
    if (off > TeleportDistance) return Stop();
    offset = {from.x - to.x, from.y - to.y, from.z - to.z};
    length = std::max(BlendTime, off / BlendSpeed);
    left = length;
}

void PartyFrame::Blend::Advance(float delta) {
    left = std::max(0.0f, left - delta);
}

PartyFrame::Place PartyFrame::Blend::Add(const Place& p) const {
    if (left <= 0) return p;
    const float share = left / length;
    return {p.x + offset.x * share, p.y + offset.y * share, p.z + offset.z * share};
}

int PartyFrame::Steps(float delta) {
    // Written so that NaN lands on 0 as well: a clock that jumps back or a
    // broken reading must not stall the steps for good.
    if (!(delta > 0.0f)) delta = 0.0f;
    accumulator += std::min(delta, MaxFrame);
    int steps = 0;
    while (accumulator >= PartySimulation::Tick) {
        room.Input(input.x, input.z, input.jump);
        if (room.IsClient())
            Record(input.x, input.z, input.jump, true);
        else
            simulation.Step(PartySimulation::Tick);
        input.jump = false;
        accumulator -= PartySimulation::Tick;
        ++steps;
    }
    return steps;
}

void PartyFrame::Record(float x, float z, bool jump, bool step) {
    const std::int32_t seq = room.InputsSent();
    const Sent& s = sent[static_cast<std::size_t>(seq) % sent.size()] = {seq, x, z, jump, step};
    if (predicting) StepPredicted(s);
}

void PartyFrame::StepPredicted(const Sent& s) {
    predicted.Input(room.LocalId(), s.x, s.z, s.jump);
    if (!s.step) return;
    const PlayerState& p = predicted.State().players[static_cast<std::size_t>(room.LocalId())];
    stepFrom = {p.x, p.y, p.z};
    predicted.Step(PartySimulation::Tick);
    // A respawn, a knock or a dropped tile: shown where the rules put it at
    // once, never on the way between.
    const Place to{p.x, p.y, p.z};
    if (stepFrom.To(to) > StepReach) stepFrom = to;
}

void PartyFrame::Pause() {
    // Held movement is let go as well, for a caller that does not gather it afresh.
    input.x = 0;
    input.z = 0;
    room.Input(0, 0, false);
    if (room.IsClient()) Record(0, 0, false, false);
}

const PartyState& PartyFrame::State() const {
    // Until a frame has made the shown state of the latest snapshot, the snapshot itself.
    if (Shows()) return taken == room.Snapshots() && !shown.players.empty() ? shown : *room.RemoteState();
    return simulation.State();
}

void PartyFrame::Receive(double now) {
    if (!Shows()) {
        held = 0;
        predicting = false;
        ownBlend.Stop();
        taken = room.Snapshots();
        return;
    }
    if (room.Snapshots() == taken) return;
    taken = room.Snapshots();
    const PartyState& state = *room.RemoteState();
    // Where the other seats are shown now, before the snapshot moves their path.
    std::array<Place, party::Seats> was{};
    const bool had = held > 0;
    if (had)
        for (std::size_t i = 0; i < was.size(); ++i)
            was[i] = ShownOther(i, now);
    const bool carriesOn = Interpolate(state, now);
    for (std::size_t i = 0; i < blends.size(); ++i) {
        if (had && carriesOn)
            blends[i].Start(was[i], Sample(i, now - lag));
        else
            blends[i].Stop();
    }
    Predict(state, carriesOn);
}

bool PartyFrame::Interpolate(const PartyState& state, double now) {
    const double time = state.elapsed;
    const bool carriesOn =
        held > 0 && state.round == heldRound && state.game == heldGame && time >= snapshots[newest].time;
    heldRound = state.round;
    heldGame = state.game;
    if (!carriesOn) {
        held = 0;
        lateCount = 0;
    }
    // The results, or a party that did not step: nothing moved on in time.
    const bool sameTime = carriesOn && time == snapshots[newest].time;
    if (!sameTime) {
        if (held > 0) interval += (std::min(time - snapshots[newest].time, MaxInterval) - interval) * 0.1;
        newest = (newest + 1) % snapshots.size();
        held = std::min(held + 1, snapshots.size());
    }
    Snapshot& s = snapshots[newest];
    s.time = time;
    for (std::size_t i = 0; i < s.seats.size(); ++i)
        s.seats[i] = {state.players[i].x, state.players[i].y, state.players[i].z};
    if (sameTime) return true;

    // The render time trails the newest snapshot by an interval plus the
    // spread of the latest arrivals, so that one later than the rest still
    // comes before it is needed.
    lates[static_cast<std::size_t>(lateCount++) % lates.size()] = now - time;
    const auto window = lates.begin() + static_cast<std::ptrdiff_t>(std::min(lateCount, lates.size()));
    lagTarget = *std::max_element(lates.begin(), window) + interval;
    // A single snapshot has no motion to run on: the render time starts with
    // the second. One far off its target is put there; the seats ease over.
    if (held <= 2 || std::fabs(lagTarget - lag) > LagSnap) lag = lagTarget;
    return carriesOn;
}

void PartyFrame::Predict(const PartyState& state, bool carriesOn) {
    const auto seat = static_cast<std::size_t>(room.LocalId());
    const std::optional<std::int32_t> applied = room.RemoteApplied();
    const std::int32_t last = room.InputsSent();
    const bool had = predicting;
    // Where the own seat is shown now: predicted, or as the last snapshot had
    // it, so that the prediction setting in glides from there as well.
    const bool shownBefore = shown.players.size() > seat;
    const PlayerState& was = had           ? predicted.State().players[seat]
                             : shownBefore ? shown.players[seat]
                                           : state.players[seat];
    const Place from = had ? ownBlend.Add({was.x, was.y, was.z}) : Place{was.x, was.y, was.z};

    // Without the host's word on what it ran, or with more outstanding than
    // kept, the seat is shown as the host wrote it.
    predicting = applied && last - *applied <= static_cast<std::int32_t>(sent.size());
    ownBlend.Stop();
    if (!predicting) return;
    predicted.Load(state);
    const PlayerState& start = state.players[seat];
    stepFrom = {start.x, start.y, start.z};
    for (std::int32_t seq = *applied + 1; seq <= last; ++seq)
        StepPredicted(sent[static_cast<std::size_t>(seq) % sent.size()]);
    const PlayerState& now = predicted.State().players[seat];
    const Place to{now.x, now.y, now.z};
    if (had) {
        lastCorrection = from.To(to);
        ++corrections;
    }
    if (carriesOn) ownBlend.Start(from, to);
}

PartyFrame::Place PartyFrame::Sample(std::size_t seat, double time) const {
    auto at = [&](std::size_t i) -> const Snapshot& {
        return snapshots[(newest + snapshots.size() + 1 - held + i) % snapshots.size()];
    };
    auto far = [&](const Place& a, const Place& b) { return a.To(b) > TeleportDistance; };
    const Snapshot* a = &at(0);
    if (time <= a->time) return a->seats[seat];
    for (std::size_t i = 1; i < held; ++i) {
        const Snapshot& b = at(i);
        if (time <= b.time) {
            const Place& pa = a->seats[seat];
            const Place& pb = b.seats[seat];
            const auto f = static_cast<float>((time - a->time) / (b.time - a->time));
            if (far(pa, pb)) return f < 0.5f ? pa : pb;
            return {pa.x + (pb.x - pa.x) * f, pa.y + (pb.y - pa.y) * f, pa.z + (pb.z - pa.z) * f};
        }
        a = &b;
    }
    // Late: on along the last motion for at most an interval, then held.
    const Place& pb = a->seats[seat];
    if (held < 2) return pb;
    const Snapshot& before = at(held - 2);
    const Place& pa = before.seats[seat];
    if (far(pa, pb)) return pb;
    const auto f = static_cast<float>(std::min(time - a->time, interval) / (a->time - before.time));
    return {pb.x + (pb.x - pa.x) * f, std::max(0.0f, pb.y + (pb.y - pa.y) * f), pb.z + (pb.z - pa.z) * f};
}

PartyFrame::Place PartyFrame::ShownOther(std::size_t seat, double now) const {
    return blends[seat].Add(Sample(seat, now - lag));
}

void PartyFrame::Show(double now, float delta) {
    if (!Shows()) return;
    if (!(delta > 0.0f)) delta = 0.0f;
    delta = std::min(delta, MaxFrame);
    shown = *room.RemoteState();
    lag += std::clamp(lagTarget - lag, -LagEase * delta, LagEase * delta);

    const auto own = static_cast<std::size_t>(room.LocalId());
    if (held > 0) {
        for (std::size_t i = 0; i < shown.players.size(); ++i) {
            blends[i].Advance(delta);
            if (i == own) continue;
            const Place p = ShownOther(i, now);
            shown.players[i].x = p.x;
            shown.players[i].y = p.y;
            shown.players[i].z = p.z;
        }
    }
    if (!predicting) return;
    ownBlend.Advance(delta);
    const PlayerState& p = predicted.State().players[own];
    PlayerState& q = shown.players[own];
    const float f = std::clamp(accumulator / PartySimulation::Tick, 0.0f, 1.0f);
    const Place at = ownBlend.Add({stepFrom.x + (p.x - stepFrom.x) * f, stepFrom.y + (p.y - stepFrom.y) * f,
                                   stepFrom.z + (p.z - stepFrom.z) * f});
    q.x = at.x;
    q.y = at.y;
    q.z = at.z;
    q.vy = p.vy;
    q.ax = p.ax;
    q.az = p.az;
    q.jump = p.jump;
}

} // namespace zindle
