#include "Runtime/PrivateRoom/RemoteStatePolicy.h"

#include <algorithm>
#include <cmath>

namespace zindle {

namespace {

constexpr int Seats = 8;
constexpr int Games = 4;
constexpr int Colors = 4;
constexpr int LastCheckpoint = 2;

bool InRange(int value, int count) {
    return value >= 0 && value < count;
}

} // namespace

bool SanitizeRemoteState(PartyState& s) {
    if (s.players.size() != Seats || s.treasure.size() != PartyState::TreasureCount) return false;
    if (!InRange(s.game, Games) || !InRange(s.targetColor, Colors) || s.round < 0) return false;
    if (!std::isfinite(s.elapsed) || !std::isfinite(s.duration) || !std::isfinite(s.phaseTime)) return false;
    for (int i = 0; i < Seats; ++i) {
        const PlayerState& p = s.players[i];
        if (p.id != i || p.color != i) return false;
        for (float f : {p.x, p.y, p.z, p.vy, p.stun, p.lastInput, p.ax, p.az})
            if (!std::isfinite(f)) return false;
    }

    auto time = [](float& t) { t = std::clamp(t, 0.0f, RemoteTimeBound); };
    auto place = [](float& f) { f = std::clamp(f, -RemotePositionBound, RemotePositionBound); };
    time(s.elapsed);
    time(s.duration);
    time(s.phaseTime);
    s.teamScore = std::clamp(s.teamScore, 0, PartyState::TreasureCount);
    for (PlayerState& p : s.players) {
        place(p.x);
        place(p.y);
        place(p.z);
        place(p.vy);
        time(p.stun);
        time(p.lastInput);
        p.ax = std::clamp(p.ax, -1.0f, 1.0f);
        p.az = std::clamp(p.az, -1.0f, 1.0f);
        p.score = std::max(p.score, 0);
        p.checkpoint = std::clamp(p.checkpoint, 0, LastCheckpoint);
    }
    return true;
}

} // namespace zindle
