#pragma once
// The floor and the path-finding grid of a level layout, both made from one map of the level's
// tiles, so that they agree with each other and with the rooms' geometry:
// - a tile is floor when its centre lies in a room and it is not blocked;
// - a block, and a raised floor that closes its tiles, blocks every tile its footprint overlaps;
// - where two rooms share a wall, the tiles the game maps the wall to are blocked (those whose
//   low edge lies on it: the side of the room whose box starts at the wall), all but those whose
//   centres lie in a doorway between the two, so that the grid crosses the wall only through its
//   doorways and whatever the game marks on a doorway's flat portal closes it;
// - a tile stands on the raised floor under its centre (the highest), or on the room's floor;
//   a sloped tile lies half a unit above its ramp, so that the height the game computes from
//   its casts truncates to the height written.
// Tile edges lie on multiples of the tile size, as they do in grids the game computes from a
// floor; the grid has the same frame as one computed from the written floor (one spare blocked
// tile around the floor's box, the base height 2 below its lowest point).

#include <string>

#include "tools/writers/FloorWriter.h"
#include "tools/writers/LevelSceneWriter.h"
#include "tools/writers/PathGridWriter.h"

namespace tarn {
namespace test {

// One floor of the level's walkable tiles, named `name`.
FloorDesc levelFloor(const LevelLayout& layout, int tileSize, const std::string& name = "floor0");
// The grid of the level's tiles: walkable tiles at the height of their centre above the base.
PathGridRecord levelGrid(const LevelLayout& layout, int tileSize);

} // namespace test
} // namespace tarn
