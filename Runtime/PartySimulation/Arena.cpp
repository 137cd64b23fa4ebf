// The arenas have no level files: their shapes are these numbers, and the view
// builds its scenery on the same ones.

#include "Runtime/PartySimulation/PartySimulation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace zindle {

namespace {

struct Circle {
    float x;
    float z;
    float radius;
};

constexpr float HouseRadius = 4.35f;
constexpr float BenchRadius = 1.25f;
constexpr float PillarRadius = 0.89f;
constexpr float PillarOffset = 2.62f;

// Pushed out of in this order: each push starts from where the one before left the player.
constexpr std::array<Circle, 19> PlazaCircles{{
    {0.0f, 10.0f, 3.22f}, // fountain
    {-24.0f, -15.0f, HouseRadius},
    {-24.0f, 1.0f, HouseRadius},
    {-24.0f, 17.0f, HouseRadius},
    {-10.0f, -7.0f, BenchRadius},
    {-10.0f, 1.0f, BenchRadius},
    {-10.0f, 9.0f, BenchRadius},
    {24.0f, -15.0f, HouseRadius},
    {24.0f, 1.0f, HouseRadius},
    {24.0f, 17.0f, HouseRadius},
    {10.0f, -7.0f, BenchRadius},
    {10.0f, 1.0f, BenchRadius},
    {10.0f, 9.0f, BenchRadius},
    {-16.0f - PillarOffset, 17.0f, PillarRadius}, // obstacle-race portal
    {-16.0f + PillarOffset, 17.0f, PillarRadius},
    {0.0f - PillarOffset, 24.0f, PillarRadius}, // colour-game portal
    {0.0f + PillarOffset, 24.0f, PillarRadius},
    {16.0f - PillarOffset, 17.0f, PillarRadius}, // treasure-hunt portal
    {16.0f + PillarOffset, 17.0f, PillarRadius},
}};

constexpr float CourseHalfWidth = 5.4f;
constexpr float BackWall = -6.0f;
constexpr float EndWall = 56.0f;
constexpr float FinishLine = 53.0f;
constexpr float FirstCheckpoint = 18.0f;
constexpr float SecondCheckpoint = 34.0f;
constexpr float FallDepth = -3.0f;
constexpr float BumperReachZ = 0.9f;
constexpr float BumperReachX = 1.5f;
constexpr float BumperHeight = 1.1f;
constexpr float BumperStun = 0.7f;

constexpr int TilesPerSide = 6;

int TileIndex(float coordinate) {
    const float index = std::floor((coordinate + 12.0f) * 0.25f);
    // Off the floor counts as the nearest edge tile; NaN, which no state of the
    // simulation holds, as the first.
    if (!(index >= 0.0f)) return 0;
    if (index >= static_cast<float>(TilesPerSide - 1)) return TilesPerSide - 1;
    return static_cast<int>(index);
}

} // namespace

int PartySimulation::TileColor(int x, int z, int round) {
    // Widened so that no argument can overflow; % keeps the sign of the dividend.
    return static_cast<int>((3 * std::int64_t{x} + 5 * std::int64_t{z} + round) % 4);
}

bool PartySimulation::IsGap(float z) {
    return (z > 12.0f && z < 14.0f) || (z > 27.0f && z < 29.0f) || (z > 42.0f && z < 44.0f);
}

bool PartySimulation::IsSafe(float x, float z, int target, int round) {
    return TileColor(TileIndex(x), TileIndex(z), round) == target;
}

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
    const float k = radius / std::sqrt(d2);
    p.x = x + dx * k;
    p.z = z + dz * k;
}

void PartySimulation::PlazaObstacles(PlayerState& p) {
    for (const Circle& c : PlazaCircles)
        PushCircle(p, c.x, c.z, c.radius);
}

void PartySimulation::ResetRunner(PlayerState& p) {
    p.vy = 0;
    p.y = 0;
    p.z = p.checkpoint >= 2 ? 35.0f : p.checkpoint == 1 ? 19.0f : -3.0f;
    p.x = (static_cast<float>(p.id % 4) - 1.5f) * 1.8f;
}

void PartySimulation::Obstacle(PlayerState& p) const {
    p.x = std::clamp(p.x, -CourseHalfWidth, CourseHalfWidth);
    if (p.z < BackWall) {
        p.z = BackWall;
    } else {
        p.z = std::min(p.z, EndWall);
        if (p.z > FirstCheckpoint && p.checkpoint <= 0) p.checkpoint = 1;
        if (p.z > SecondCheckpoint && p.checkpoint <= 1) p.checkpoint = 2;
    }

    if (p.y < FallDepth) ResetRunner(p);

    for (int b = 0; b < 3; ++b) {
        const float bumperZ = 8.0f + 15.0f * static_cast<float>(b);
        const float angle = 1.6f * state.elapsed + static_cast<float>(b);
        const float bumperX = 4.0f * static_cast<float>(std::sin(static_cast<double>(angle)));
        if (p.stun <= 0.0f && std::fabs(p.z - bumperZ) < BumperReachZ &&
            std::fabs(p.x - bumperX) < BumperReachX && p.y < BumperHeight) {
            ResetRunner(p);
            p.stun = BumperStun;
        }
    }

    if (p.z >= FinishLine) {
        p.finished = true;
        const auto points = static_cast<std::int32_t>(1000.0f - 8.0f * state.elapsed);
        p.score = std::max(1, points);
    }
}

void PartySimulation::NearestTile(float x, float z, int target, int round, float& tx, float& tz) {
    tx = 0;
    tz = 0;
    float best = std::numeric_limits<float>::infinity();
    float bestSquared = best;
    for (int i = 0; i < TilesPerSide; ++i) {
        for (int j = 0; j < TilesPerSide; ++j) {
            if (TileColor(i, j, round) != target) continue;
            const auto cx = static_cast<float>(4 * i - 10);
            const auto cz = static_cast<float>(4 * j - 10);
            const float squared = SquaredDistance(cx, cz, x, z);
            if (!(squared < bestSquared)) continue;
            const float d = std::sqrt(squared);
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
