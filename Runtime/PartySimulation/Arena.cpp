// The arenas have no level files: their shapes are the numbers in
// ArenaLayout.h, which the view builds its scenery on too; what is here is
// only how the rules collide with them.

#include "Runtime/PartySimulation/ArenaLayout.h"
#include "Runtime/PartySimulation/PartySimulation.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zindle {

namespace {

constexpr float FallDepth = -3.0f;
constexpr float BumperReachZ = 0.9f;
constexpr float BumperReachX = 1.5f;
constexpr float BumperHeight = 1.1f;
constexpr float BumperStun = 0.7f;

// Tiles are 4 wide and the floor starts at -12: coordinate 3 gives floor(15 * 0.25) = 3, the tile
// centred on 2.
int TileIndex(float coordinate) {
    const float index = std::floor((coordinate + 12.0f) * 0.25f);
    // Off the floor counts as the nearest edge tile; NaN, which no state of the
    // simulation holds, as the first.
    if (!(index >= 0.0f)) return 0;
    // Clamped while still a float, since casting a float beyond int's range is undefined.
    if (index >= static_cast<float>(layout::TilesPerSide - 1)) return layout::TilesPerSide - 1;
    return static_cast<int>(index);
}

} // namespace

int PartySimulation::TileColor(int x, int z, int round) {
    return layout::TileColor(x, z, round);
}

bool PartySimulation::IsGap(float z) {
    return layout::InGap(z);
}

bool PartySimulation::IsSafe(float x, float z, int target, int round) {
    return TileColor(TileIndex(x), TileIndex(z), round) == target;
}

// Height plays no part, so a jump does not clear a circle.
void PartySimulation::PushCircle(PlayerState& p, float x, float z, float radius) {
    const float dx = p.x - x;
    const float dz = p.z - z;
    const float d2 = dx * dx + dz * dz;
    if (d2 >= radius * radius) return;
    if (d2 < 0.00001f) {
        // On the centre there is no direction to push in; -z is as good as any.
        p.x = x;
        p.z = z - radius;
        return;
    }
    // Stretches the offset to exactly the radius, keeping its direction: offset (0.6, 0.8) with
    // radius 2 gives k = 2 and lands at (1.2, 1.6) from the centre.
    const float k = radius / std::sqrt(d2);
    p.x = x + dx * k;
    p.z = z + dz * k;
}

void PartySimulation::PlazaObstacles(PlayerState& p) {
    for (const layout::Circle& c : layout::PlazaCircles)
        PushCircle(p, c.x, c.z, c.radius);
}

// Leaves checkpoint and stun as they are; the checkpoint picks the respawn line.
void PartySimulation::ResetRunner(PlayerState& p) {
    p.vy = 0;
    p.y = 0;
    p.z = p.checkpoint >= 2   ? layout::SecondRespawnZ
          : p.checkpoint == 1 ? layout::FirstRespawnZ
                              : layout::StartRespawnZ;
    // Ids 0 to 3 spread over x = -2.7, -0.9, 0.9 and 2.7, so four neighbouring ids do not respawn
    // inside each other.
    p.x = (static_cast<float>(p.id % 4) - 1.5f) * 1.8f;
}

void PartySimulation::Obstacle(PlayerState& p) const {
    p.x = std::clamp(p.x, -layout::CourseHalfWidth, layout::CourseHalfWidth);
    if (p.z < layout::BackWall) {
        p.z = layout::BackWall;
    } else {
        p.z = std::min(p.z, layout::EndWall);
        // Checkpoints only rise here, and in this order a runner already past both lines goes from
        // 0 to 2 in one call.
        if (p.z > layout::FirstCheckpoint && p.checkpoint <= 0) p.checkpoint = 1;
        if (p.z > layout::SecondCheckpoint && p.checkpoint <= 1) p.checkpoint = 2;
    }

    if (p.y < FallDepth) ResetRunner(p);

    for (int b = 0; b < layout::BumperCount; ++b) {
        // Reads the position after any fall reset; the respawn lines lie at least 3 from each
        // bumper's line, so a runner just put back is not hit.
        if (p.stun <= 0.0f && std::fabs(p.z - layout::BumperZ(b)) < BumperReachZ &&
            std::fabs(p.x - layout::BumperX(b, state.elapsed)) < BumperReachX && p.y < BumperHeight) {
            ResetRunner(p);
            // Set after the reset, and being above zero it also keeps the remaining bumpers of
            // this loop from hitting.
            p.stun = BumperStun;
        }
    }

    if (p.z >= layout::FinishLine) {
        p.finished = true;
        // Finishing at 40 s scores 1000 - 320 = 680; from 125 s on the floor of 1 applies.
        const auto points = static_cast<std::int32_t>(1000.0f - 8.0f * state.elapsed);
        p.score = std::max(1, points);
    }
}

// x and z are copies, so a caller may pass the same variables as tx and tz. With no tile of the
// target colour the result is (0, 0).
void PartySimulation::NearestTile(float x, float z, int target, int round, float& tx, float& tz) {
    tx = 0;
    tz = 0;
    float best = std::numeric_limits<float>::infinity();
    float bestSquared = best;
    for (int i = 0; i < layout::TilesPerSide; ++i) {
        for (int j = 0; j < layout::TilesPerSide; ++j) {
            if (layout::TileColor(i, j, round) != target) continue;
            const float cx = layout::TileCentre(i);
            const float cz = layout::TileCentre(j);
            const float squared = SquaredDistance(cx, cz, x, z);
            if (!(squared < bestSquared)) continue;
            const float d = std::sqrt(squared);
            // Different squares can round to the same root; the strict test then keeps the earlier
            // tile, lower i first, then lower j.
            if (d < best) {
                best = d;
                bestSquared = squared;
                tx = cx;
                tz = cz;
            }
        }
    }
}

void PartySimulation::SafeTile(PlayerState& p) const {
    NearestTile(p.x, p.z, state.targetColor, state.round, p.x, p.z);
}

} // namespace zindle
