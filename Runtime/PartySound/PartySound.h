#pragma once

// What the party sounds like, read from the state each device already shows,
// like the view: every frame the state is compared with the one of the frame
// before, and what changed becomes cues to play (a jump taking off, a
// checkpoint, a star found, the floor sinking, a friend arriving...). Host,
// members and solo play hear the same party because they all show the same
// state.
//
// Only the last frame's state is kept, in a copy that is reused, so once warm
// a frame allocates nothing. The state is never written. A state that does not
// continue the last one (another game or round, a clock that went back, a
// different seat for the local player, a record of another shape) only
// replaces the memory: it plays nothing, so a late snapshot or a new game
// never sounds like a burst of events.
//
// Standard library and the party's records only: no device, nothing played
// here. The app hands the cues to the audio device.

#include "Runtime/PartySimulation/PartyState.h"
#include "Runtime/PartySound/SoundNames.h"

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace zindle {

struct SoundCue {
    std::string_view name; // one of the names above
    float volume = 1;      // 0..1, for this play alone
    // The local player's own event, or the whole party's (a tick, the
    // results): played at the local volume. False for another seat's.
    bool local = false;

    bool operator==(const SoundCue&) const = default;
};

class PartySound {
public:
    // The local player's effects are louder than everyone else's.
    static constexpr float LocalVolume = 1.0f;
    static constexpr float RemoteVolume = 0.45f;
    // The local player's footsteps, one about every StepInterval seconds of
    // walking, sit under the other effects; other seats' steps are not played
    // (eight pattering seats are noise, not a party).
    static constexpr float StepVolume = 0.55f;
    static constexpr float StepInterval = 0.28f;
    // Another seat's jump or landing at full remote volume up to NearDistance
    // from the local player, fading out to nothing at FarDistance.
    static constexpr float NearDistance = 4;
    static constexpr float FarDistance = 14;
    // More than every name once: a frame never holds the same sound twice.
    static constexpr std::size_t MaxCues = 32;

    // The cues for what changed since the last call, at most one per name
    // (the loudest); valid until the next call. localId is the local
    // player's seat (anything outside the state's seats: none, as on a
    // member that has none yet).
    std::span<const SoundCue> Update(const PartyState& state, int localId);

    // The loop for the state last read: MusicPlaza on the plaza, MusicGame in
    // a game (its results included); empty before the first state.
    std::string_view Music() const;

    // Every sound name, the music included: what to load at start-up.
    static std::span<const std::string_view> Names();

private:
    void Add(std::string_view name, float volume, bool local);
    void Remember(const PartyState& state, int localId);
    void Seat(const PlayerState& was, const PlayerState& now, bool mine, float nearness);
    void Walk(const PlayerState& was, const PlayerState& now, float dt);
    // `me` (and `meBefore`, the frame before): the local player, null while not seated.
    void ColourFloor(const PartyState& state, const PlayerState* me);
    void Treasure(const PartyState& state, const PlayerState* me, const PlayerState* meBefore);

    PartyState last;
    bool known = false; // `last` holds the frame before this one
    int lastLocal = -1;
    bool walked = false; // the local player walked in the last frame
    float stepClock = 0; // seconds of walking since the last footstep
    std::array<SoundCue, MaxCues> cues{};
    std::size_t count = 0;
    // Set while the frame's cues are gathered: a finishing flourish this frame.
    bool flourish = false;
};

} // namespace zindle
