/*
 * Turns a level's rooms, doorways and multis into little-endian byte strings holding the room map,
 * the portal masks and the room descriptors. mapOfLevel and masksOfLevel work out plain data from
 * the layout; roomFile and descriptorFile only serialise what they are handed. Both helpers walk
 * the order given by sortedRoomNodes, so the room indices in the map and the sequence of the masks
 * agree, and a change to that order changes both outputs. No state is kept between calls.
 */
#include "tools/writers/RoomFileWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

namespace tarn {
namespace test {
namespace roomfile {
namespace {

void putInt(std::string& out, std::int32_t value)
{
    // Unsigned, so that shifting a negative value such as -1 moves plain bits and gives four 0xFF
    // bytes.
    const std::uint32_t v = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Keeps the low 16 bits only: a width or height must stay below 65536 to survive.
void putShort(std::string& out, int value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void putNode(std::string& out, const std::uint8_t* data, int stride, int width, int height, bool quad);

// 0 absent, 1 grid, 2 quad: an area without set cells is absent, one with fewer than 72 empty
// cells a plain grid.
int kindOf(const std::uint8_t* data, int stride, int width, int height)
{
    if (width <= 0 || height <= 0)
        return 0;
    // Ending the split depends on this count: an area of 72 cells or fewer with one set cell has
    // at most 71 empty ones, so it becomes a grid and is not divided again.
    int set = 0;
    int empty = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            (data[y * stride + x] != 255 ? set : empty) += 1;
    if (!set)
        return 0;
    return empty < 72 ? 1 : 2;
}

// Writes one area of the tile array and, for a quad, its four parts by recursion. The data pointer
// moves to the part's first cell while the stride stays that of the whole map, so no cells are
// copied.
void putNode(std::string& out, const std::uint8_t* data, int stride, int width, int height, bool quad)
{
    if (!quad)
    {
        putShort(out, width);
        putShort(out, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                out.push_back(static_cast<char>(data[y * stride + x]));
        return;
    }
    const int sx = width / 2;
    const int sy = height / 2;
    putShort(out, sx);
    putShort(out, sy);
    // The second half takes the odd cell: 5 wide splits into 2 and 3. An area 1 wide splits into 0
    // and 1, and kindOf reports the empty half as absent before reading any cell.
    const int widths[2] = {sx, width - sx};
    const int heights[2] = {sy, height - sy};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
        {
            const std::uint8_t* start = data + r * sy * stride + c * sx;
            const int kind = kindOf(start, stride, widths[c], heights[r]);
            // The kind byte comes before each part, in the order of rows, then columns. An absent
            // part is this byte alone.
            out.push_back(static_cast<char>(kind));
            if (kind)
                putNode(out, start, stride, widths[c], heights[r], kind == 2);
        }
}

struct Box
{
    float min[3], max[3];
};

Box boxOf(const LevelRoom& room)
{
    return Box{{room.box[0], room.box[1], room.box[2]}, {room.box[3], room.box[4], room.box[5]}};
}

} // namespace

std::string mapSection(const RoomMapLayout& map)
{
    std::string out;
    putInt(out, static_cast<std::int32_t>(map.lists.size()));
    for (const auto& list : map.lists)
    {
        // The entry count is a single byte, so a list can hold at most 255 pairs.
        out.push_back(static_cast<char>(list.size()));
        for (const auto& entry : list)
        {
            putInt(out, entry.first);
            putInt(out, entry.second);
        }
    }
    putInt(out, map.tilesX);
    putInt(out, map.tilesZ);
    putInt(out, map.tileSize);
    for (std::int32_t v : map.origin)
        putInt(out, v);
    std::vector<std::uint8_t> tiles = map.tiles;
    // Pads a short tile array with "no room", or cuts a long one, so that putNode reads exactly
    // tilesX × tilesZ cells. The copy leaves the caller's map as it was.
    tiles.resize(static_cast<std::size_t>(std::max(0, map.tilesX) * std::max(0, map.tilesZ)), 255);
    // The root is a quad whatever its size, and no kind byte precedes it.
    putNode(out, tiles.data(), map.tilesX, map.tilesX, map.tilesZ, true);
    return out;
}

std::string roomFile(const RoomMapLayout& map, const std::vector<std::int32_t>& masks)
{
    std::string out = mapSection(map);
    // No count precedes the masks: their number has to follow from the rooms' portals.
    for (std::int32_t mask : masks)
        putInt(out, mask);
    return out;
}

std::string descriptorFile(const std::vector<RoomDescriptorRecord>& records)
{
    std::string out;
    putInt(out, static_cast<std::int32_t>(records.size()));
    for (const RoomDescriptorRecord& record : records)
    {
        for (std::int32_t field : record.fields)
            putInt(out, field);
        putInt(out, static_cast<std::int32_t>(record.room.size()));
        out += record.room;
    }
    return out;
}

std::vector<std::string> sortedRoomNodes(const LevelLayout& layout)
{
    std::vector<std::string> rooms;
    for (const LevelRoom& room : layout.rooms)
        rooms.push_back("room_" + room.name);
    std::sort(rooms.begin(), rooms.end(), [](const std::string& a, const std::string& b) {
        return std::strcmp(a.c_str(), b.c_str()) < 0;
    });
    std::vector<std::string> multis;
    for (const auto& multi : layout.multis)
    {
        std::string name = "multi";
        for (const std::string& part : multi)
            name += "_" + part;
        multis.push_back(name);
    }
    std::sort(multis.begin(), multis.end());
    // Multis go behind the rooms although "multi" sorts before "room", which leaves the plain
    // rooms the indices from 0 up.
    rooms.insert(rooms.end(), multis.begin(), multis.end());
    return rooms;
}

RoomMapLayout mapOfLevel(const LevelLayout& layout, int tileSize)
{
    RoomMapLayout map;
    map.tileSize = tileSize;
    const std::vector<std::string> order = sortedRoomNodes(layout);
    std::vector<Box> boxes;
    // A box's place in this array is the room index written to the lists. That holds only while
    // room names are unique, since a repeated name would match several rooms and shift the
    // indices.
    for (const std::string& name : order)
        for (const LevelRoom& room : layout.rooms)
            if (name == "room_" + room.name)
                boxes.push_back(boxOf(room));
    if (boxes.empty() || tileSize <= 0)
        return map;
    Box all = boxes[0];
    for (const Box& b : boxes)
        for (int k = 0; k < 3; ++k)
        {
            all.min[k] = std::min(all.min[k], b.min[k]);
            all.max[k] = std::max(all.max[k], b.max[k]);
        }
    // The origin is tile (0, 0)'s centre: half a tile in from the union's corner, so the tiles
    // start at the union's edge and their borders fall on walls laid on the tile size, and
    // enough tiles to reach the far edge (a partly covered last tile included).
    const float half = static_cast<float>(tileSize / 2);
    // With tiles of 100 and x from -400 to 400, the origin is -350 and there are 8 tiles, the last
    // centred on 350.
    map.origin[0] = static_cast<std::int32_t>(all.min[0] + half);
    map.origin[1] = static_cast<std::int32_t>(all.min[1]);
    map.origin[2] = static_cast<std::int32_t>(all.min[2] + half);
    map.tilesX = static_cast<std::int32_t>(std::ceil((all.max[0] - all.min[0]) / static_cast<float>(tileSize)));
    map.tilesZ = static_cast<std::int32_t>(std::ceil((all.max[2] - all.min[2]) / static_cast<float>(tileSize)));
    map.tiles.assign(static_cast<std::size_t>(map.tilesX * map.tilesZ), 255);
    for (int z = 0; z < map.tilesZ; ++z)
        for (int x = 0; x < map.tilesX; ++x)
        {
            const float px = static_cast<float>(map.origin[0] + x * tileSize);
            const float pz = static_cast<float>(map.origin[2] + z * tileSize);
            std::vector<std::pair<std::int32_t, std::int32_t>> list;
            for (std::size_t i = 0; i < boxes.size(); ++i)
            {
                const Box& b = boxes[i];
                if (px < b.min[0] || px > b.max[0] || pz < b.min[2] || pz > b.max[2])
                    continue;
                const std::pair<std::int32_t, std::int32_t> candidate{static_cast<std::int32_t>(i),
                                                                      static_cast<std::int32_t>(b.min[1])};
                bool merged = false;
                // Floors at 0 and 100 leave only the room at 100, index and floor together; floors
                // at 0 and 250 both stay. On a tie the earlier room remains.
                for (auto& entry : list)
                    if (std::abs(entry.second - candidate.second) < 250)
                    {
                        if (candidate.second > entry.second)
                            entry = candidate;
                        merged = true;
                        break;
                    }
                if (!merged)
                    list.push_back(candidate);
            }
            if (list.empty())
                continue;
            // Sorting has to come before the search below, which finds a shared list only if its
            // pairs stand in the same order.
            std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
            // Share an identical list (the plain levels never need the game's merging of
            // lists of different lengths).
            std::size_t k = 0;
            while (k < map.lists.size() && map.lists[k] != list)
                ++k;
            if (k == map.lists.size())
                map.lists.push_back(list);
            // A tile is one byte and 255 means no room, which leaves 0 to 254 for list numbers.
            map.tiles[static_cast<std::size_t>(z * map.tilesX + x)] = static_cast<std::uint8_t>(k);
        }
    return map;
}

std::vector<std::int32_t> masksOfLevel(const LevelLayout& layout)
{
    // Each room's portal list: the bypass portals (one per multi naming the room), then one
    // portal per doorway, in doorway order. Each entry: destination, index of the partner
    // (−1 for a bypass).
    struct Portal
    {
        std::string destination;
        bool bypass;
        int doorway;
    };
    const std::vector<std::string> order = sortedRoomNodes(layout);
    std::map<std::string, std::vector<Portal>> portals;
    // Walking the sorted names puts a room's bypass portals in sorted order, ahead of its
    // doorways. The positions matter, because they become the bit numbers of the masks.
    for (const std::string& multi : order)
    {
        if (multi.compare(0, 6, "multi_") != 0)
            continue;
        for (const auto& m : layout.multis)
        {
            std::string name = "multi";
            for (const std::string& part : m)
                name += "_" + part;
            if (name != multi)
                continue;
            for (const std::string& part : m)
                portals["room_" + part].push_back(Portal{multi, true, -1});
        }
    }
    for (std::size_t d = 0; d < layout.doorways.size(); ++d)
    {
        const LevelDoorway& door = layout.doorways[d];
        // Both sides store the same doorway index, which is how a portal later recognises its
        // partner, even when two doorways join the same pair of rooms.
        portals["room_" + door.a].push_back(Portal{"room_" + door.b, false, static_cast<int>(d)});
        portals["room_" + door.b].push_back(Portal{"room_" + door.a, false, static_cast<int>(d)});
    }
    std::vector<std::int32_t> masks;
    for (const std::string& room : order)
    {
        if (room.compare(0, 5, "room_") != 0)
            continue;
        for (const Portal& p : portals[room])
        {
            std::uint32_t mask = 0;
            // This lookup may insert an empty list while portals[room] is being walked; std::map
            // keeps references to its other entries valid, which an unordered or flat container
            // might not.
            const std::vector<Portal>& next = portals[p.destination];
            for (std::size_t i = 0; i < next.size(); ++i)
            {
                const bool partner = !p.bypass && next[i].doorway == p.doorway;
                // Say the gallery lists a bypass, doorway 0 to the hall and doorway 1 to the
                // vault. From the hall through doorway 0, bit 0 is a bypass and bit 1 the partner,
                // so only bit 2 is set and the mask is 4. The shift needs i below 32, so a room
                // can have at most 32 portals.
                if (!partner && !next[i].bypass)
                    mask |= 1u << i;
            }
            masks.push_back(static_cast<std::int32_t>(mask));
        }
    }
    return masks;
}

} // namespace roomfile
} // namespace test
} // namespace tarn
