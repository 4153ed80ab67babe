#include "tools/writers/LevelFloorWriter.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace tarn {
namespace test {

namespace {

constexpr float k_eps = 0.01f;
constexpr float k_slopeLift = 0.5f;

// The level's tiles over the rooms' box, tile (i, j) covering x [i × size, (i + 1) × size) and
// z [j × size, (j + 1) × size) for i from firstX, j from firstZ.
struct TileMap
{
    int size = 0;
    int firstX = 0, firstZ = 0, columns = 0, rows = 0;
    // The surface of each walkable tile.
    std::vector<std::optional<FloorPiece>> tiles;

    const std::optional<FloorPiece>& at(int i, int j) const
    {
        static const std::optional<FloorPiece> none;
        if (i < firstX || j < firstZ || i >= firstX + columns || j >= firstZ + rows)
            return none;
        return tiles[static_cast<std::size_t>((i - firstX) + (j - firstZ) * columns)];
    }
};

bool inside(const float box[6], float x, float z)
{
    return x > box[0] && x < box[3] && z > box[2] && z < box[5];
}

int roomAt(const LevelLayout& layout, float x, float z)
{
    for (std::size_t r = 0; r < layout.rooms.size(); ++r)
        if (inside(layout.rooms[r].box, x, z))
            return static_cast<int>(r);
    return -1;
}

// True when the tile of room `r` is the one the game maps a wall shared with another room to,
// away from the doorways between the two. The walls have no thickness, and the game puts a point
// on a tile edge into the tile whose low edge it is: a wall's row (or column) is the one on the
// side of the room whose box starts at the wall, so that whatever the game marks on the wall (a
// door in its doorway) lands on the tiles that close the wall.
bool alongSharedWall(const LevelLayout& layout, std::size_t r, const float tile[4], float cx, float cz)
{
    const LevelRoom& room = layout.rooms[r];
    const float centre[3] = {cx, 0, cz};
    for (std::size_t o = 0; o < layout.rooms.size(); ++o)
    {
        const LevelRoom& other = layout.rooms[o];
        if (o == r)
            continue;
        for (int axis : {0, 2})
        {
            float face;
            if (std::fabs(room.box[3 + axis] - other.box[axis]) < k_eps)
                face = room.box[3 + axis];
            else if (std::fabs(other.box[3 + axis] - room.box[axis]) < k_eps)
                face = room.box[axis];
            else
                continue;
            const int along = axis == 0 ? 2 : 0;
            const float lo = std::max(room.box[along], other.box[along]);
            const float hi = std::min(room.box[3 + along], other.box[3 + along]);
            // The tile's extent across the wall: x0, x1 or z0, z1 of the tile; the wall lies on
            // its low edge or inside it.
            const float across0 = tile[axis == 0 ? 0 : 1], across1 = tile[axis == 0 ? 2 : 3];
            if (centre[along] <= lo || centre[along] >= hi || face < across0 - k_eps || face >= across1 - k_eps)
                continue;
            bool open = false;
            for (const LevelDoorway& door : layout.doorways)
            {
                if (!((door.a == room.name && door.b == other.name) || (door.a == other.name && door.b == room.name)))
                    continue;
                const float middle = door.centred ? (lo + hi) * 0.5f : door.centre;
                open = open || std::fabs(centre[along] - middle) < door.width * 0.5f;
            }
            if (!open)
                return true;
        }
    }
    return false;
}

TileMap tileMap(const LevelLayout& layout, int size)
{
    TileMap map;
    map.size = size;
    if (layout.rooms.empty() || size < 1)
        return map;
    float box[4] = {layout.rooms[0].box[0], layout.rooms[0].box[2], layout.rooms[0].box[3], layout.rooms[0].box[5]};
    for (const LevelRoom& room : layout.rooms)
    {
        box[0] = std::min(box[0], room.box[0]);
        box[1] = std::min(box[1], room.box[2]);
        box[2] = std::max(box[2], room.box[3]);
        box[3] = std::max(box[3], room.box[5]);
    }
    const float s = static_cast<float>(size);
    map.firstX = static_cast<int>(std::floor(box[0] / s));
    map.firstZ = static_cast<int>(std::floor(box[1] / s));
    map.columns = static_cast<int>(std::ceil(box[2] / s)) - map.firstX;
    map.rows = static_cast<int>(std::ceil(box[3] / s)) - map.firstZ;
    map.tiles.resize(static_cast<std::size_t>(map.columns) * static_cast<std::size_t>(map.rows));
    for (int j = 0; j < map.rows; ++j)
        for (int i = 0; i < map.columns; ++i)
        {
            const float tile[4] = {static_cast<float>(map.firstX + i) * s, static_cast<float>(map.firstZ + j) * s,
                                   static_cast<float>(map.firstX + i + 1) * s, static_cast<float>(map.firstZ + j + 1) * s};
            const float cx = (tile[0] + tile[2]) * 0.5f, cz = (tile[1] + tile[3]) * 0.5f;
            const int r = roomAt(layout, cx, cz);
            if (r < 0)
                continue;
            const LevelRoom& room = layout.rooms[static_cast<std::size_t>(r)];
            bool blocked = alongSharedWall(layout, static_cast<std::size_t>(r), tile, cx, cz);
            const auto overlaps = [&tile](float x0, float z0, float x1, float z1)
            { return x0 < tile[2] - k_eps && x1 > tile[0] + k_eps && z0 < tile[3] - k_eps && z1 > tile[1] + k_eps; };
            for (const LevelBlock& block : layout.blocks)
                blocked = blocked || overlaps(block.x0, block.z0, block.x1, block.z1);
            for (const LevelRaise& raise : layout.raises)
                blocked = blocked || (raise.closes && raise.room == room.name && overlaps(raise.x0, raise.z0, raise.x1, raise.z1));
            if (blocked)
                continue;
            FloorPiece surface = FloorPiece::flat(tile[0], tile[1], tile[2], tile[3], room.floorHeight);
            float top = room.floorHeight;
            for (const LevelRaise& raise : layout.raises)
            {
                const float under[6] = {raise.x0, 0, raise.z0, raise.x1, 0, raise.z1};
                if (raise.room != room.name || !inside(under, cx, cz))
                    continue;
                const float y = room.floorHeight + raise.riseAt(cx, cz);
                if (y <= top)
                    continue;
                top = y;
                // The part of the raise over the tile.
                const float low = room.floorHeight + raise.riseAt(tile[0], tile[1]);
                const float high = room.floorHeight + raise.riseAt(tile[2], tile[3]);
                // A sloped tile lies half a unit above the ramp: the game averages its casts onto a
                // slope to a hair off the exact height, which would truncate to the whole number
                // below when the exact height is whole.
                surface = low == high ? FloorPiece::flat(tile[0], tile[1], tile[2], tile[3], low)
                                      : FloorPiece::ramp(tile[0], tile[1], tile[2], tile[3], low + k_slopeLift,
                                                         high + k_slopeLift, raise.alongX);
            }
            map.tiles[static_cast<std::size_t>(i + j * map.columns)] = surface;
        }
    return map;
}

} // namespace

FloorDesc levelFloor(const LevelLayout& layout, int tileSize, const std::string& name)
{
    FloorDesc floor;
    floor.name = name;
    const TileMap map = tileMap(layout, tileSize);
    for (const std::optional<FloorPiece>& tile : map.tiles)
    {
        if (!tile)
            continue;
        // Two rectangles split 40 % along x: a square's diagonal would run through the tile's
        // quarter points, where the game casts onto the floor, and a cast on an edge may miss
        // both triangles.
        const float split = tile->x0 + (tile->x1 - tile->x0) * 0.4f;
        FloorPiece left = *tile, right = *tile;
        left.x1 = right.x0 = split;
        if (tile->rampAlongX)
            left.y1 = right.y0 = tile->heightAt(split, tile->z0);
        floor.pieces.push_back(left);
        floor.pieces.push_back(right);
    }
    return floor;
}

PathGridRecord levelGrid(const LevelLayout& layout, int tileSize)
{
    const TileMap map = tileMap(layout, tileSize);
    if (tileSize < 1)
        return PathGridRecord::blank(0, 0, 1);
    // The floor's box: that of its walkable tiles.
    int i0 = 0, j0 = 0, i1 = -1, j1 = -1;
    float lowest = 0;
    bool any = false;
    for (int j = 0; j < map.rows; ++j)
        for (int i = 0; i < map.columns; ++i)
            if (const std::optional<FloorPiece>& tile = map.tiles[static_cast<std::size_t>(i + j * map.columns)])
            {
                const float low = std::min(tile->y0, tile->y1);
                i0 = any ? std::min(i0, i) : i;
                j0 = any ? std::min(j0, j) : j;
                i1 = any ? std::max(i1, i) : i;
                j1 = any ? std::max(j1, j) : j;
                lowest = any ? std::min(lowest, low) : low;
                any = true;
            }
    if (!any)
        return PathGridRecord::blank(0, 0, tileSize);
    // As a grid computed from the floor: one spare tile around it, tile centres half a tile in.
    const int firstI = map.firstX + i0 - 1, firstJ = map.firstZ + j0 - 1;
    const int base = static_cast<int>(lowest) - 2;
    PathGridRecord grid = PathGridRecord::blank(i1 - i0 + 3, j1 - j0 + 3, tileSize, firstI * tileSize + tileSize / 2,
                                                firstJ * tileSize + tileSize / 2, base);
    for (int r = 0; r < grid.height; ++r)
        for (int c = 0; c < grid.width; ++c)
            if (const std::optional<FloorPiece>& tile = map.at(firstI + c, firstJ + r))
            {
                const float cx = (tile->x0 + tile->x1) * 0.5f, cz = (tile->z0 + tile->z1) * 0.5f;
                PathTileFields fields;
                fields.walkable = true;
                fields.height = std::min(2047, std::max(0, static_cast<int>(tile->heightAt(cx, cz) - static_cast<float>(base))));
                grid.set(c, r, fields);
            }
    return grid;
}

} // namespace test
} // namespace tarn
