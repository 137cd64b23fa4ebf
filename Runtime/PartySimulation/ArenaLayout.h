#pragma once

// Where the arenas' solid parts stand, said once. The rules collide with these
// numbers, the bots steer by them and the view builds its scenery on them, so
// the picture can never disagree with the game. Standard library only.

#include <array>
#include <cmath>
#include <cstdint>

namespace zindle::layout {

// ---- Plaza ---------------------------------------------------------------

struct Circle {
    float x;
    float z;
    float radius;
};

struct Place {
    float x;
    float z;
};

inline constexpr Place Fountain{0.0f, 10.0f};
inline constexpr float FountainRadius = 3.22f;

// The portal of game g (1..3) stands at Portals[g - 1]; x = 16i - 16, z = 24 for
// the colour game and 17 for the other two.
inline constexpr std::array<Place, 3> Portals{{{-16.0f, 17.0f}, {0.0f, 24.0f}, {16.0f, 17.0f}}};
inline constexpr float PortalPostOffset = 2.62f; // each post this far to either side of the centre
inline constexpr float PortalPostRadius = 0.89f;

// Side houses i = 0..5: x = -24 for even i and 24 for odd i, z = 16 (i div 2) - 15.
inline constexpr float SideHouseX = 24.0f;
constexpr Place SideHouse(int i) {
    return {i % 2 == 0 ? -SideHouseX : SideHouseX, 16.0f * static_cast<float>(i / 2) - 15.0f};
}
inline constexpr float HouseRadius = 4.35f;

// Benches on both sides of the portal promenade, at x = ±10 and these z.
inline constexpr float BenchX = 10.0f;
inline constexpr std::array<float, 3> BenchZ{-7.0f, 1.0f, 9.0f};
inline constexpr float BenchRadius = 1.25f;

// The plaza's solid circles, pushed out of in this order: each push starts from
// where the one before left the player.
inline constexpr std::array<Circle, 19> PlazaCircles{{
    {Fountain.x, Fountain.z, FountainRadius},
    {SideHouse(0).x, SideHouse(0).z, HouseRadius},
    {SideHouse(2).x, SideHouse(2).z, HouseRadius},
    {SideHouse(4).x, SideHouse(4).z, HouseRadius},
    {-BenchX, BenchZ[0], BenchRadius},
    {-BenchX, BenchZ[1], BenchRadius},
    {-BenchX, BenchZ[2], BenchRadius},
    {SideHouse(1).x, SideHouse(1).z, HouseRadius},
    {SideHouse(3).x, SideHouse(3).z, HouseRadius},
    {SideHouse(5).x, SideHouse(5).z, HouseRadius},
    {BenchX, BenchZ[0], BenchRadius},
    {BenchX, BenchZ[1], BenchRadius},
    {BenchX, BenchZ[2], BenchRadius},
    {Portals[0].x - PortalPostOffset, Portals[0].z, PortalPostRadius},
    {Portals[0].x + PortalPostOffset, Portals[0].z, PortalPostRadius},
    {Portals[1].x - PortalPostOffset, Portals[1].z, PortalPostRadius},
    {Portals[1].x + PortalPostOffset, Portals[1].z, PortalPostRadius},
    {Portals[2].x - PortalPostOffset, Portals[2].z, PortalPostRadius},
    {Portals[2].x + PortalPostOffset, Portals[2].z, PortalPostRadius},
}};

// The bots' walk around the fountain.
inline constexpr float OrbitRadius = 13.0f;

// ---- Obstacle course -----------------------------------------------------

// Deck d runs from DeckStarts[d] to DeckEnds[d]; between them lie the gaps.
inline constexpr std::array<float, 4> DeckStarts{-7.0f, 14.0f, 29.0f, 44.0f};
inline constexpr std::array<float, 4> DeckEnds{12.0f, 27.0f, 42.0f, 58.0f};

// Strictly inside the space between two decks.
constexpr bool InGap(float z) {
    for (std::size_t d = 0; d + 1 < DeckStarts.size(); ++d)
        if (z > DeckEnds[d] && z < DeckStarts[d + 1]) return true;
    return false;
}

inline constexpr float CourseHalfWidth = 5.4f; // the side walls
inline constexpr float BackWall = -6.0f;
inline constexpr float EndWall = 56.0f;
inline constexpr float FinishLine = 53.0f;
// Passing these z earns checkpoint 1 and 2; a runner who falls is put back at the respawn z.
inline constexpr float FirstCheckpoint = 18.0f;
inline constexpr float SecondCheckpoint = 34.0f;
inline constexpr float StartRespawnZ = -3.0f;
inline constexpr float FirstRespawnZ = 19.0f;
inline constexpr float SecondRespawnZ = 35.0f;

inline constexpr int BumperCount = 3;
// Bumper b swings along x on its line z = 15b + 8, on the simulation's clock.
constexpr float BumperZ(int b) {
    return 8.0f + 15.0f * static_cast<float>(b);
}
// sin in double, narrowed straight back: the rules' bits depend on it.
inline float BumperX(int b, float elapsed) {
    const float angle = 1.6f * elapsed + static_cast<float>(b);
    return 4.0f * static_cast<float>(std::sin(static_cast<double>(angle)));
}

// ---- Colour floor ---------------------------------------------------------

inline constexpr int TilesPerSide = 6;
// Each colour phase lasts PhaseLength; past the search time the wrong tiles
// drop, and whoever stands on one falls.
inline constexpr float PhaseLength = 6.0f;
inline constexpr float ColorSearchTime = 4.3f;
// The whole seconds of search left at `phaseTime` into a phase, as the
// heads-up display counts them down and the ticks sound them; 0 once it is over.
inline long ColorSecondsLeft(float phaseTime) {
    const float left = ColorSearchTime - phaseTime;
    if (!(left > 0)) return 0;
    return static_cast<long>(std::ceil(std::fmin(left, ColorSearchTime)));
}
// The centre of tile index i along x or z.
constexpr float TileCentre(int i) {
    return static_cast<float>(4 * i - 10);
}
// The colour index (0..3) of tile (x, z) in a round; widened so that no
// argument can overflow, and % keeps the sign of the dividend.
constexpr int TileColor(int x, int z, int round) {
    return static_cast<int>((3 * std::int64_t{x} + 5 * std::int64_t{z} + round) % 4);
}

} // namespace zindle::layout
