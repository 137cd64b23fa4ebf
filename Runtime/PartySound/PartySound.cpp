#include "Runtime/PartySound/PartySound.h"

#include "Runtime/PartySimulation/ArenaLayout.h"
#include "Runtime/PartySimulation/PartySimulation.h"

#include <algorithm>
#include <cmath>

namespace zindle {

namespace {

// Only the rules raise a stun (a bumper 0.7 s, a fall 1.8 s); it otherwise
// only counts down, so a rise of more than this is a hit or a fall.
constexpr float StunRise = 0.1f;
// A runner moved back further than walking can take it in one frame (a
// client's frame may span a few steps) was put back at its checkpoint.
constexpr float PutBack = 2.5f;
// The simulation gives a jump 8 units a second upwards; gravity, the floor
// and a respawn only ever lower the vertical speed or zero it.
constexpr float JumpRise = 2;
// Feet above this are off the floor; a standing player's height is exactly 0.
constexpr float Airborne = 0.02f;
constexpr float Ground = 0.01f;
// Walking is moving faster than this over the floor; more than Teleport in
// one frame is being put somewhere else.
constexpr float WalkSpeed = 1.5f;
constexpr float Teleport = 2;

constexpr std::array<std::string_view, 27> AllNames{
    sounds::Jump,       sounds::Land,       sounds::Step,       sounds::Tap,        sounds::DialogOpen,
    sounds::Checkpoint, sounds::Bonk,       sounds::Splash,     sounds::Fanfare,    sounds::Tick,
    sounds::Rumble,     sounds::Safe,       sounds::Fall,       sounds::Sparkle[0], sounds::Sparkle[1],
    sounds::Sparkle[2], sounds::Sparkle[3], sounds::Sparkle[4], sounds::Sparkle[5], sounds::Sparkle[6],
    sounds::Sparkle[7], sounds::Chest,      sounds::Jingle,     sounds::FriendJoin, sounds::FriendLeave,
    sounds::MusicPlaza, sounds::MusicGame};

int PhaseOf(float elapsed) {
    return static_cast<int>(std::floor(std::fmin(std::fmax(elapsed, 0.0f), 1e7f) / layout::PhaseLength));
}

bool OnFloor(const PlayerState& p) {
    return p.y <= Ground && p.y >= -Ground;
}

} // namespace

std::span<const std::string_view> PartySound::Names() {
    return AllNames;
}

std::string_view PartySound::Music() const {
    if (!known) return {};
    return last.game == static_cast<int>(PartyGame::Plaza) ? sounds::MusicPlaza : sounds::MusicGame;
}

void PartySound::Add(std::string_view name, float volume, bool local) {
    for (std::size_t i = 0; i < count; ++i) {
        if (cues[i].name != name) continue;
        cues[i].volume = std::max(cues[i].volume, volume);
        cues[i].local = cues[i].local || local;
        return;
    }
    if (count < cues.size()) cues[count++] = {name, volume, local};
}

void PartySound::Remember(const PartyState& state, int localId) {
    last = state; // same sizes as last time: the vectors keep their storage
    known = true;
    lastLocal = localId;
}

std::span<const SoundCue> PartySound::Update(const PartyState& state, int localId) {
    count = 0;
    flourish = false;
    const bool continues = known && state.game == last.game && state.round == last.round &&
                           !(state.elapsed < last.elapsed) && localId == lastLocal &&
                           state.players.size() == last.players.size() &&
                           state.treasure.size() == last.treasure.size();
    if (!continues) {
        walked = false;
        Remember(state, localId);
        return {};
    }

    const float dt = state.elapsed - last.elapsed;
    const std::size_t seats = state.players.size();
    const bool seated = localId >= 0 && static_cast<std::size_t>(localId) < seats;
    // The local player now and in the frame before; none while not seated.
    const PlayerState* me = seated ? &state.players[static_cast<std::size_t>(localId)] : nullptr;
    const PlayerState* meBefore = seated ? &last.players[static_cast<std::size_t>(localId)] : nullptr;
    for (std::size_t i = 0; i < seats; ++i) {
        const PlayerState& was = last.players[i];
        const PlayerState& now = state.players[i];
        const bool mine = &now == me;
        float nearness = 1;
        if (me && !mine) {
            const float distance = std::hypot(now.x - me->x, now.z - me->z);
            nearness = std::clamp((FarDistance - distance) / (FarDistance - NearDistance), 0.0f, 1.0f);
        }
        Seat(was, now, mine, nearness);
        if (mine) Walk(was, now, dt);
    }
    if (state.game == static_cast<int>(PartyGame::Color)) ColourFloor(state, me);
    if (state.game == static_cast<int>(PartyGame::Treasure)) Treasure(state, me, meBefore);
    // A fanfare or the chest already ends the game in music; the jingle on top would only clash.
    if (state.results && !last.results && !flourish) Add(sounds::Jingle, LocalVolume, true);

    Remember(state, localId);
    return {cues.data(), count};
}

void PartySound::Seat(const PlayerState& was, const PlayerState& now, bool mine, float nearness) {
    const float volume = mine ? LocalVolume : RemoteVolume;
    // The room's people arriving and going concern everyone alike.
    if (!mine && was.bot && !now.bot) Add(sounds::FriendJoin, LocalVolume, false);
    if (!mine && !was.bot && now.bot) Add(sounds::FriendLeave, LocalVolume, false);

    const bool struck = now.stun > was.stun + StunRise;
    bool putBack = false;
    if (last.game == static_cast<int>(PartyGame::Obstacle)) {
        putBack = now.z < was.z - PutBack;
        if (now.checkpoint > was.checkpoint) Add(sounds::Checkpoint, volume, mine);
        if (now.finished && !was.finished) {
            // Eight fanfares would drown the race: another runner's finish is a chime.
            if (mine) {
                Add(sounds::Fanfare, LocalVolume, true);
                flourish = true;
            } else {
                Add(sounds::Checkpoint, RemoteVolume, false);
            }
        }
        if (struck)
            Add(sounds::Bonk, volume, mine); // a bumper: it puts the runner back too
        else if (putBack)
            Add(sounds::Splash, volume, mine); // out of a gap, back at the checkpoint
    } else if (last.game == static_cast<int>(PartyGame::Color)) {
        if (struck) Add(sounds::Fall, volume, mine);
    }
    // A runner put back lands nowhere; the floor's snap back to 0 is not a landing.
    if (struck || putBack) return;
    const float body = volume * nearness;
    if (!(body > 0)) return;
    if (now.vy > JumpRise && now.vy > was.vy + JumpRise)
        Add(sounds::Jump, body, mine);
    else if (was.y > Airborne && now.y == 0 && now.vy == 0)
        Add(sounds::Land, body, mine);
}

void PartySound::Walk(const PlayerState& was, const PlayerState& now, float dt) {
    if (!(dt > 0)) return;
    const float moved = std::hypot(now.x - was.x, now.z - was.z);
    const bool walking = OnFloor(was) && OnFloor(now) && !(now.stun > 0) && !now.finished &&
                         moved > WalkSpeed * dt && moved < Teleport;
    if (!walking) {
        walked = false;
        return;
    }
    // The first footfall comes half a stride after setting off (or landing).
    if (!walked) {
        walked = true;
        stepClock = StepInterval * 0.5f;
    }
    stepClock += dt;
    if (stepClock >= StepInterval) {
        Add(sounds::Step, StepVolume, true);
        stepClock = std::fmod(stepClock, StepInterval);
    }
}

void PartySound::ColourFloor(const PartyState& state, const PlayerState* me) {
    if (state.results) return;
    const long shown = layout::ColorSecondsLeft(state.phaseTime);
    if (shown < layout::ColorSecondsLeft(last.phaseTime) && shown >= 1 && shown <= 3)
        Add(sounds::Tick, LocalVolume, true);

    const bool sinking = PhaseOf(state.elapsed) == PhaseOf(last.elapsed) &&
                         !(last.phaseTime > layout::ColorSearchTime) &&
                         state.phaseTime > layout::ColorSearchTime;
    if (!sinking) return;
    Add(sounds::Rumble, LocalVolume, true);
    // Only the local player's "safe": seven chimes for the others would say nothing.
    if (me && !(me->stun > 0) && PartySimulation::IsSafe(me->x, me->z, state.targetColor, state.round))
        Add(sounds::Safe, LocalVolume, true);
}

void PartySound::Treasure(const PartyState& state, const PlayerState* me, const PlayerState* meBefore) {
    bool found = false;
    for (std::size_t t = 0; t < state.treasure.size(); ++t)
        found = found || (state.treasure[t] && !last.treasure[t]);
    if (found) {
        const bool mine = me && me->score > meBefore->score;
        const int score = std::clamp(state.teamScore, 0, party::Treasures);
        const int pitches = static_cast<int>(sounds::Sparkle.size());
        const int pitch = std::min(score * pitches / party::Treasures, pitches - 1);
        Add(sounds::Sparkle[static_cast<std::size_t>(pitch)], mine ? LocalVolume : RemoteVolume, mine);
    }
    if (state.teamScore >= party::Treasures && last.teamScore < party::Treasures) {
        Add(sounds::Chest, LocalVolume, true);
        flourish = true;
    }
}

} // namespace zindle
