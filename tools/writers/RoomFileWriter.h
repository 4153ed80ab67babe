#pragma once
// Writes a level's room file ("_room": the room map section, then one int32 visibility mask
// per portal of every plain room in sorted order) and its room descriptor file ("_wmap": an
// int32 count, then per record 12 int32 fields and the room name as an int32 length and the
// bytes), little-endian. The map is given plainly (lists and a tile array); the writer stores
// the tiles in the same quad/grid tree the game reads. Helpers compute the map and the masks
// of a level layout from its own plain geometry (room boxes and floors, doorways), not from
// the game's collision, so the two can check each other.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/writers/LevelSceneWriter.h"

namespace tarn {
namespace test {

struct RoomMapLayout
{
    // Each list: (room index, floor height) pairs, highest floor first.
    std::vector<std::vector<std::pair<std::int32_t, std::int32_t>>> lists;
    std::int32_t tilesX = 0;
    std::int32_t tilesZ = 0;
    std::int32_t tileSize = 0;
    std::int32_t origin[3] = {0, 0, 0};
    // tilesZ rows of tilesX list numbers; 255 = no room.
    std::vector<std::uint8_t> tiles;
};

struct RoomDescriptorRecord
{
    std::int32_t fields[12] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    std::string room;
};

namespace roomfile {

// The map section alone.
std::string mapSection(const RoomMapLayout& map);
// The whole "_room" resource.
std::string roomFile(const RoomMapLayout& map, const std::vector<std::int32_t>& masks);
std::string descriptorFile(const std::vector<RoomDescriptorRecord>& records);

// The room names of a layout in the game's sorted order: "room_<name>" of every room, then
// the "multi_…" objects.
std::vector<std::string> sortedRoomNodes(const LevelLayout& layout);
// The map of a layout: the tiles cover the rooms' union from its minimum corner to past its
// far edge, and tile (x, z) samples its centre (min x + tile / 2 + x × tile, likewise in z);
// each plain room whose box holds it (borders included) adds its floor (its box's bottom);
// floors of two rooms closer than 250 keep the higher (the first on a tie); lists are shared
// the way the game shares them.
RoomMapLayout mapOfLevel(const LevelLayout& layout, int tileSize);
// The masks of a layout: the rooms are convex boxes, so through a doorway every other
// doorway of the next room is seen (the way back and bypass portals never set a bit); a
// bypass portal sees every doorway of its room.
std::vector<std::int32_t> masksOfLevel(const LevelLayout& layout);

} // namespace roomfile
} // namespace test
} // namespace tarn
