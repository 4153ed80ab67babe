#pragma once
// The navigation map of one floor: a rectangle of square tiles over the floor, one 32-bit word
// per tile. A word says whether one can stand on the tile, whether one may jump down from it,
// to which other floor it connects, how many obstacles cover it now, how high its ground is
// and how costly it is to cross. Grids are read from the level's "_pf" files or computed from a
// floor of the physical map.
//
// A scratch word stands in for tiles outside the grid and for obstructed tiles, so that every
// caller sees them as blocked without special cases; callers read it at once, since the next
// such lookup overwrites it.

#include <cstdint>
#include <memory>
#include <vector>

#include "game/characters/PhysicalMap.h"

class DataStream;
class PathDebugDraw;
class World;

class PathFindingGrid
{
public:
    typedef std::int32_t Tile;

    // Bits of a tile word.
    enum : std::uint32_t
    {
        k_walkable = 1u << 0,
        k_jumpable = 1u << 1,
        k_connectionShift = 2,
        k_connectionMask = 0xFu << 2,
        k_obstructionShift = 6,
        k_obstructionMask = 0x7u << 6,
        k_heightShift = 9,
        k_heightMask = 0xFFFu << 9,
        k_costShift = 21,
        k_costMask = 0xFFu << 21,
        // What a word read from a file keeps: everything but the cost.
        k_readMask = 0xE01FFFFFu
    };
    // A connection field of 15 in a file marks a connection point for the path finder.
    static constexpr int k_connectionPoint = 15;
    static constexpr int k_maxCost = 120;
    static constexpr int k_maxHeight = 2047;

    static int Walkable(Tile t) { return static_cast<int>(static_cast<std::uint32_t>(t) & k_walkable); }
    static bool IsJumpable(Tile t) { return (static_cast<std::uint32_t>(t) & k_jumpable) != 0; }
    static int Connection(Tile t) { return static_cast<int>((static_cast<std::uint32_t>(t) >> k_connectionShift) & 0xF); }
    static int Obstruction(Tile t) { return static_cast<int>((static_cast<std::uint32_t>(t) >> k_obstructionShift) & 7); }
    // Signed 12 bits.
    static int Height(Tile t) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(t) << 11) >> 20; }
    static int Cost(Tile t) { return static_cast<int>((static_cast<std::uint32_t>(t) >> k_costShift) & 0xFF); }

    // Reads one grid record of a "_pf" file. The counts and sizes are checked against what the
    // stream holds before anything is allocated; a record that fails leaves an empty grid
    // whose IsValid() is false, and `error` (when given) says why.
    PathFindingGrid(DataStream& stream, World* world, const char** error = nullptr);
    // Lays a grid of `tileSize` over the floor, one spare tile around it, and computes every
    // tile. A floor too large for a grid, or a tile size below 1, gives an empty grid.
    PathFindingGrid(const PhysicalMap::Floor* floor, int tileSize, World* world);
    virtual ~PathFindingGrid();
    PathFindingGrid(const PathFindingGrid&) = delete;
    PathFindingGrid& operator=(const PathFindingGrid&) = delete;

    // Reads a "_pf" file: the grid count, then that many grids, appended to `grids` in file
    // order. A grid that fails its checks (or is cut short) ends the reading with a log line
    // naming `resourceName`: the grids before it are kept and the result is false. Bytes after
    // the declared grids are not read.
    static bool ReadFile(DataStream& stream, World* world, const char* resourceName,
                         std::vector<std::unique_ptr<PathFindingGrid>>& grids);

    bool IsValid() const { return m_valid; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetTileSize() const { return m_tileSize; }
    float GetOriginX() const { return m_originX; }
    float GetOriginZ() const { return m_originZ; }
    float GetBaseHeight() const { return m_baseHeight; }
    bool IsInside(int column, int row) const { return column >= 0 && row >= 0 && column < m_width && row < m_height; }

    void TileToWorldPosition(int column, int row, float& x, float& z) const;
    void TileToVisualPosition(int column, int row, float& x, float& y, float& z) const;
    // Points left of or above the grid give negative tiles. A coordinate that is not finite or
    // lies beyond ±2^30 gives the tile (−1, −1), outside every grid.
    void WorldToTilePosition(float x, float z, int& column, int& row) const;
    // The tile of `other` under this grid's tile centre, and the reverse.
    void ConvertTo(const PathFindingGrid* other, int& column, int& row) const;
    void ConvertFrom(const PathFindingGrid* other, int& column, int& row) const;

    // The tile word; outside the grid the scratch word with its obstruction cleared. Words
    // change only through the setters below, which keep the content key.
    const Tile* GetRealTile(int column, int row);
    // The words by rows (width × height), for callers that have checked their bounds.
    const Tile* GetTileWords() const { return m_tiles.data(); }
    // As GetRealTile, but an obstructed tile gives the scratch word holding its height and
    // counter, which reads as blocked.
    const Tile* GetTile(int column, int row);
    // A 64-bit digest of every tile word: the same words give the same key whatever changed
    // in between (an obstacle put on and taken off again leaves it as it was), and different
    // words give different keys but for a chance of about 2^-64. The path finder keeps a
    // route while the keys of the grids it searched are unchanged.
    std::uint64_t GetContentKey() const { return m_contentKey; }
    // Base height + the tile's height for a walkable tile inside the grid; the base otherwise.
    float GetTileY(int column, int row) const;
    void GetTileRect(int column, int row, int& x0, int& z0, int& x1, int& z1) const;

    // Tile setters; a tile outside the grid is left alone.
    void SetTileWalkable(int column, int row, bool on);
    void SetTileJumpable(int column, int row, bool on);
    void SetTileConnection(int column, int row, int grid);
    void ClearTileConnection(int column, int row);
    // Heights below the base are ignored; heights above base + 2047 are stored as 2047.
    void SetTileHeight(int column, int row, float y);
    // On a walkable tile only: counts obstacles up or down, modulo 8.
    void SetTileObstructed(int column, int row, bool on);
    bool IsTileObstructed(int column, int row) const;
    // Stored only when the new cost stays within 0–120.
    void UpdateTileCost(int column, int row, int change);

    void ComputeGrid(const PhysicalMap::Floor* floor);
    // The inclusive rectangle, as given; tiles outside the grid are skipped.
    void ComputeZone(const PhysicalMap::Floor* floor, int c0, int r0, int c1, int r1, bool flag);
    void ComputeTileCollision(const PhysicalMap::Floor* floor, int column, int row, bool flag);

    // Walks the tiles of the straight line from (column, row) to (endColumn, endRow), which
    // hold the tile where the walk stopped. In walkable mode every tile must be walkable and
    // within maxStep of the one before (or below a jumpable one); in the other mode the walk
    // runs until it meets a walkable tile, so false means one was found.
    bool WalkTiles(int& column, int& row, int endColumn, int endRow, int maxStep, bool checkStart,
                   bool walkableMode);
    // The first walkable tile on the line from (column, row), not itself tested, toward
    // (endColumn, endRow), the end included; it lands in (column, row).
    bool FindClosestValidTile(int endColumn, int endRow, int& column, int& row);

    // Draws every walkable tile as a flat rectangle 5 above its ground: obstructed tiles in blue
    // and 2 higher, jumpable ones in magenta, the rest in the colour given.
    void RenderDebug(int alpha, int red, int green, int blue);
    void SetDebugDraw(PathDebugDraw* target) { m_debugDraw = target; }
    // The world whose scene the debug drawing goes to (not owned).
    World* GetWorld() const { return m_world; }

private:
    bool ReadRecord(DataStream& stream, const char** error);
    // A tile word's share of the content key: a mix of its place and its bits.
    static std::uint64_t KeyShare(std::size_t index, Tile word);
    void RecountContentKey();
    // Writes the bits of `mask` of an inside tile, keeping the content key.
    void StoreBits(int column, int row, std::uint32_t mask, std::uint32_t value);

    bool m_valid;
    float m_originX;
    float m_originZ;
    float m_baseHeight;
    int m_tileSize;
    int m_width;
    int m_height;
    std::vector<Tile> m_tiles;
    // The sum of every word's KeyShare, kept as words change.
    std::uint64_t m_contentKey;
    Tile m_scratch;
    World* m_world;
    PathDebugDraw* m_debugDraw;
};
