#pragma once
// The way a player walks the sample level, for the play tests that walk it by the movement
// stick: down the hall and through its door, past the right end of the gallery's low wall
// (x −200…200, z 1190…1210) through the vault's doorway (x 220…380 at z 1600), straight on
// across the floor before the ramp and up the ramp straight ahead of the doorway (x 200…400,
// rising 120 from z 1800 to 2100) onto the platform at z 2100…2390, and aside on it, short of
// the exit zone (x 200…400 from z 2150). The player's position is its hips, the soldier's motion
// node, so each step up the ramp finds its tile below that point.

#include <cstddef>

namespace tarn {
namespace test {
namespace route {

struct Waypoint
{
    float x, z;
};

inline constexpr Waypoint kToPlatform[] = {{0, 700},    {0, 900},    {300, 1000}, {300, 1560}, {300, 1750},
                                           {300, 1850}, {300, 1950}, {300, 2120}, {0, 2150}};
// Close enough to a point to go on to the next.
inline constexpr float kReached = 40.f;

} // namespace route
} // namespace test
} // namespace tarn
