#pragma once
// Writes the path-finding grid files ("_pf"): little-endian int32 values, the grid count, then
// per grid an unused value, the width, the height, the tile size, origin x, base height, origin
// z and width × height tile words, row 0 first. A tile word is composed from named fields.
// Overrides write damaged files: stored counts and sizes that differ from the tiles given,
// and a file cut short.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarn {
namespace test {

struct PathTileFields
{
    bool walkable = false;
    bool jumpable = false;
    // 0 none, 1–14 the grid (index + 1), 15 a connection point.
    int connection = 0;
    // Obstacles on the tile, 0–7.
    int obstruction = 0;
    // Signed 12 bits.
    int height = 0;
    // 0–255 (the game keeps 0–120 and clears it on reading).
    int cost = 0;
    // Bits 29–31.
    int top = 0;
};

std::uint32_t pathTileWord(const PathTileFields& fields);
// The fields of a word, for dumps.
PathTileFields pathTileFields(std::uint32_t word);

struct PathGridRecord
{
    std::int32_t ignored = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t tileSize = 100;
    std::int32_t originX = 0;
    std::int32_t baseHeight = 0;
    std::int32_t originZ = 0;
    // width × height words, row by row.
    std::vector<std::uint32_t> tiles;

    // Damaged files: stored in place of the real values.
    std::optional<std::int32_t> storedWidth, storedHeight, storedTileSize;

    // A grid of blocked tiles.
    static PathGridRecord blank(int width, int height, int tileSize, int originX = 0, int originZ = 0,
                                int baseHeight = 0);
    // A grid from a map, one string a row (row 0 first), one character a column: '.' walkable,
    // '#' blocked, 'j' walkable and jumpable, 'c' walkable connection point, 'o' walkable with
    // one obstacle. Rows shorter than the longest are blocked at their end.
    static PathGridRecord fromMap(const std::vector<std::string>& rows, int tileSize, int originX = 0,
                                  int originZ = 0, int baseHeight = 0);

    std::uint32_t& at(int column, int row) { return tiles[static_cast<std::size_t>(column + row * width)]; }
    PathTileFields fields(int column, int row) const
    {
        return pathTileFields(tiles[static_cast<std::size_t>(column + row * width)]);
    }
    void set(int column, int row, const PathTileFields& fields) { at(column, row) = pathTileWord(fields); }
    // Changes one field of a tile.
    void setHeight(int column, int row, int height);
    void setJumpable(int column, int row, bool on);
    void setConnection(int column, int row, int connection);
    void setCost(int column, int row, int cost);
    // The world position of the tile's centre.
    float centreX(int column) const { return static_cast<float>(originX + column * tileSize); }
    float centreZ(int row) const { return static_cast<float>(originZ + row * tileSize); }
};

struct PathGridFile
{
    std::vector<PathGridRecord> grids;
    // Stored in place of the number of grids.
    std::optional<std::int32_t> storedCount;
    // Bytes cut from the end of the file.
    std::size_t cutBytes = 0;

    std::string finish() const;
};

} // namespace test
} // namespace tarn
