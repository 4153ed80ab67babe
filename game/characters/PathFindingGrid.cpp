/*
 * Builds navigation grids, from records in a stream or by casting rays at a floor, and answers
 * position, tile and straight-line walk queries on them. Both constructors fill the packed words
 * in bulk and then recount the content key; after that the setters pass their changes through
 * StoreBits, which adjusts the key by the difference. Lookups by GetRealTile and GetTile share one
 * scratch word, so a result has to be read before the next lookup. WalkTiles reads the grid
 * through GetTile, which makes obstructed and outside tiles look blocked to it.
 */
#include "game/characters/PathFindingGrid.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/io/LittleEndian.h"
#include "game/app/DataStream.h"
#include "game/app/Diagnostics.h"
#include "game/characters/PathDebugDraw.h"

namespace {

// The seven int32 values before a grid's tile words.
constexpr int k_headerBytes = 7 * 4;
// Coordinates beyond this lie outside every grid; it keeps every conversion to int in range.
constexpr float k_coordinateLimit = 1073741824.f;
// How far from the world's centre a grid read from a file may reach, tile borders and the base
// height included: tile centres, borders and heights stay whole numbers that float and int both
// hold exactly, and the tile arithmetic of every point within k_coordinateLimit stays inside int.
constexpr std::int64_t k_maxGridReach = std::int64_t(1) << 24;
// The largest grid computed from a floor (64 MB of tile words).
constexpr std::int64_t k_maxComputedTiles = std::int64_t(1) << 24;

// Truncates toward zero, so -5.9 becomes -5. NaN, infinities and values past the limit return
// false and leave out untouched, because converting them to int could be undefined.
bool ToInt(float value, int& out)
{
    if (!std::isfinite(value) || std::fabs(value) > k_coordinateLimit)
        return false;
    out = static_cast<int>(value);
    return true;
}

// Clamped at zero so that a position past the end counts as nothing left and the size checks need
// no case for negative numbers.
int BytesLeft(DataStream& stream)
{
    const int left = stream.Size() - stream.Tell();
    return left > 0 ? left : 0;
}

} // namespace

// ---- Construction -------------------------------------------------------------------------------

PathFindingGrid::PathFindingGrid(DataStream& stream, World* world, const char** error)
    : m_valid(false), m_originX(0), m_originZ(0), m_baseHeight(0), m_tileSize(1), m_width(0), m_height(0),
      m_contentKey(0), m_scratch(0), m_world(world), m_debugDraw(nullptr)
{
    const char* reason = nullptr;
    m_valid = ReadRecord(stream, &reason);
    if (!m_valid)
    {
        // ReadRecord may fail after it has stored the sizes, so they are undone here. With zero
        // width and height IsInside refuses every tile, and a tile size of 1 keeps the divisions
        // in WorldToTilePosition defined.
        m_width = m_height = 0;
        m_tileSize = 1;
        m_tiles.clear();
    }
    RecountContentKey();
    if (error)
        *error = reason;
}

bool PathFindingGrid::ReadRecord(DataStream& stream, const char** error)
{
    if (BytesLeft(stream) < k_headerBytes)
    {
        *error = "the grid header is cut short";
        return false;
    }
    // Read only to move the stream on to the width; the fields after it must be taken in exactly
    // this order, with the base height between the two origins.
    stream.ReadInt(); // not used
    const int width = stream.ReadInt();
    const int height = stream.ReadInt();
    const int tileSize = stream.ReadInt();
    const int originX = stream.ReadInt();
    const int baseHeight = stream.ReadInt();
    const int originZ = stream.ReadInt();
    if (width < 1 || height < 1)
    {
        *error = "the width or height is below 1";
        return false;
    }
    if (tileSize < 1)
    {
        *error = "the tile size is below 1";
        return false;
    }
    // Widened to 64 bits before adding and multiplying, so extreme header values cannot overflow.
    // An origin of -1000 with 50 tiles of size 20 reaches 1000 + 51 * 20 = 2020; the extra tile
    // covers the borders.
    const auto reach = [tileSize](int origin, int tiles) {
        return std::llabs(origin) + (std::int64_t(tiles) + 1) * tileSize;
    };
    // The 2048 covers the whole range of the signed 12-bit tile height, -2048 to 2047, on top of
    // the base height.
    if (reach(originX, width) > k_maxGridReach || reach(originZ, height) > k_maxGridReach ||
        std::llabs(baseHeight) + 2048 > k_maxGridReach)
    {
        *error = "the tiles reach too far from the origin of the world";
        return false;
    }
    // Both below 2^31: the tile count fits 64 bits, four bytes a tile might not.
    const std::int64_t tiles = std::int64_t(width) * std::int64_t(height);
    // Dividing the bytes left avoids the multiplication. Passing this check also bounds the
    // allocation by the stream's size and keeps tiles * 4 within int, which the casts in the Read
    // call below depend on.
    if (tiles > BytesLeft(stream) / 4)
    {
        *error = "the tiles run past the end of the file";
        return false;
    }
    m_width = width;
    m_height = height;
    m_tileSize = tileSize;
    m_originX = static_cast<float>(originX);
    m_baseHeight = static_cast<float>(baseHeight);
    m_originZ = static_cast<float>(originZ);
    m_scratch = 0;
    const std::int64_t bytes = tiles * 4;
    std::vector<unsigned char> raw(static_cast<std::size_t>(bytes));
    if (stream.Read(raw.data(), static_cast<int>(bytes)) != static_cast<int>(bytes))
    {
        *error = "the tiles could not be read";
        return false;
    }
    m_tiles.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    // Words are decoded byte by byte as little-endian, whatever the host's order. The mask clears
    // the cost field, so each tile read from a stream starts at cost 0, while its obstruction
    // counter is kept as stored.
    for (std::size_t i = 0; i < m_tiles.size(); ++i)
        m_tiles[i] = static_cast<Tile>(korin::io::le::getU32(raw.data() + 4 * i) & k_readMask);
    return true;
}

PathFindingGrid::PathFindingGrid(const PhysicalMap::Floor* floor, int tileSize, World* world)
    : m_valid(false), m_originX(0), m_originZ(0), m_baseHeight(0), m_tileSize(tileSize < 1 ? 1 : tileSize), m_width(0),
      m_height(0), m_contentKey(0), m_scratch(0), m_world(world), m_debugDraw(nullptr)
{
    // An early return leaves m_valid false and the sizes at zero, the same empty state a refused
    // record has.
    if (!floor || tileSize < 1)
    {
        appDebugLog("PathFindingGrid: no floor or a tile size below 1; the grid stays empty\n");
        return;
    }
    const korin::core::aabbox3d<float>& box = floor->GetBoundingBox();
    const int ts = tileSize;
    const int h = ts / 2;
    int minX = 0, minZ = 0, minY = 0, columns = 0, rows = 0;
    // ToInt also refuses NaN and infinite edges, and a box whose edges are inverted by a tile or
    // more gives a negative count. The product is taken in 64 bits because both counts may be as
    // large as 2^30.
    if (!ToInt(box.MinEdge.X, minX) || !ToInt(box.MinEdge.Z, minZ) || !ToInt(box.MinEdge.Y, minY) ||
        !ToInt((box.MaxEdge.X - box.MinEdge.X) / static_cast<float>(ts), columns) ||
        !ToInt((box.MaxEdge.Z - box.MinEdge.Z) / static_cast<float>(ts), rows) || columns < 0 || rows < 0 ||
        (std::int64_t(columns) + 2) * (std::int64_t(rows) + 2) > k_maxComputedTiles)
    {
        appLog("PathFindingGrid: the floor's box is too large for a grid; the grid stays empty\n");
        return;
    }
    // Tile edges fall on whole multiples of the tile size, which the floor casts rely on.
    m_originX = static_cast<float>(std::int64_t(ts) * (minX / ts) + h - ts);
    // The origin is the centre of tile 0, not its corner. With a tile size of 20 and minZ of 47 it
    // is 20 * 2 + 10 - 20 = 30: tile 0 spans 20 to 40 and is spare, and tile 1 spans 40 to 60 and
    // holds the floor's edge.
    m_originZ = static_cast<float>(std::int64_t(ts) * (minZ / ts) + h - ts);
    // Truncation can round a negative minimum up, and SetTileHeight ignores ground below the base.
    // Taking off 2 keeps the base under the floor: -5.9 becomes -5, then -7.
    m_baseHeight = static_cast<float>(minY - 2);
    m_width = columns + 2;
    m_height = rows + 2;
    m_tiles.assign(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height), 0);
    // The key has to match the zeroed words before ComputeGrid runs, since StoreBits only adds
    // differences to it.
    RecountContentKey();
    m_scratch = 0;
    m_valid = true;
    ComputeGrid(floor);
}

PathFindingGrid::~PathFindingGrid() {}

bool PathFindingGrid::ReadFile(DataStream& stream, World* world, const char* resourceName,
                               std::vector<std::unique_ptr<PathFindingGrid>>& grids)
{
    const char* name = resourceName ? resourceName : "?";
    if (BytesLeft(stream) < 4)
    {
        appLog("PathFindingGrid: %s holds no grid count; no grids read\n", name);
        return false;
    }
    const int count = stream.ReadInt();
    if (count < 0)
    {
        appLog("PathFindingGrid: %s gives %d grids; no grids read\n", name, count);
        return false;
    }
    for (int i = 0; i < count; ++i)
    {
        // Each grid checks its own sizes against what the file holds before it allocates.
        const char* error = nullptr;
        auto grid = std::make_unique<PathFindingGrid>(stream, world, &error);
        // A refused record may leave the stream anywhere inside it, so the start of the next
        // record is unknown and reading cannot go on.
        if (!grid->IsValid())
        {
            appLog("PathFindingGrid: grid %d of %s is refused (%s); the %d grids before it are kept\n", i, name,
                   error ? error : "damaged", i);
            return false;
        }
        grids.push_back(std::move(grid));
    }
    if (BytesLeft(stream) > 0)
        appDebugLog("PathFindingGrid: %s holds %d bytes after its %d grids; they are not read\n", name,
                    BytesLeft(stream), count);
    return true;
}

// ---- Positions ----------------------------------------------------------------------------------

void PathFindingGrid::TileToWorldPosition(int column, int row, float& x, float& z) const
{
    // Gives the tile's centre, because the origin is the centre of tile 0. Indexes outside the
    // grid are extrapolated, which ConvertTo relies on.
    x = m_originX + static_cast<float>(column) * static_cast<float>(m_tileSize);
    z = m_originZ + static_cast<float>(row) * static_cast<float>(m_tileSize);
}

void PathFindingGrid::TileToVisualPosition(int column, int row, float& x, float& y, float& z) const
{
    TileToWorldPosition(column, row, x, z);
    // Outside the grid the height is the one the last GetTile copy left in the scratch word.
    // Unlike GetTileY, this takes the stored height of unwalkable tiles too.
    const Tile tile = IsInside(column, row) ? m_tiles[static_cast<std::size_t>(column + row * m_width)] : m_scratch;
    y = m_baseHeight + static_cast<float>(Height(tile));
}

void PathFindingGrid::WorldToTilePosition(float x, float z, int& column, int& row) const
{
    const int half = m_tileSize / 2;
    int c = 0, r = 0;
    // The first two calls only test the raw coordinates; their results are overwritten by the
    // offsets from the grid's left and upper edges. Half a tile is added because the origin is a
    // centre: with origin 30 and size 20, x = 47 gives 27, which is column 1.
    if (!ToInt(x, c) || !ToInt(z, r) || !ToInt(x - m_originX + static_cast<float>(half), c) ||
        !ToInt(z - m_originZ + static_cast<float>(half), r))
    {
        column = row = -1;
        return;
    }
    // Subtracting a tile before dividing makes points left of or above the grid negative.
    if (c < 0)
        c -= m_tileSize;
    // Integer division truncates toward zero, so an offset of -5 with size 20 would land on row 0,
    // inside the grid. Moved to -25 it gives row -1.
    if (r < 0)
        r -= m_tileSize;
    column = c / m_tileSize;
    row = r / m_tileSize;
}

// Goes through the world position of this grid's tile centre, so the grids may differ in origin
// and tile size. The result is written in place and may lie outside the other grid; with no other
// grid the tile is left unchanged.
void PathFindingGrid::ConvertTo(const PathFindingGrid* other, int& column, int& row) const
{
    if (!other)
        return;
    float x = 0, z = 0;
    TileToWorldPosition(column, row, x, z);
    other->WorldToTilePosition(x, z, column, row);
}

void PathFindingGrid::ConvertFrom(const PathFindingGrid* other, int& column, int& row) const
{
    if (!other)
        return;
    other->ConvertTo(this, column, row);
}

// ---- Tiles --------------------------------------------------------------------------------------

std::uint64_t PathFindingGrid::KeyShare(std::size_t index, Tile word)
{
    // splitmix64's finaliser over the place and the word: every bit of either moves about
    // half the bits of the share.
    std::uint64_t x = (std::uint64_t(index) << 32 | static_cast<std::uint32_t>(word)) + 0x9E3779B97F4A7C15ull;
    // Each of these steps is reversible, so two different pairs of place and word never give the
    // same share.
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// The key is a sum modulo 2^64, so the order of changes does not matter and one tile's share can
// be swapped without visiting the others.
void PathFindingGrid::RecountContentKey()
{
    m_contentKey = 0;
    for (std::size_t i = 0; i < m_tiles.size(); ++i)
        m_contentKey += KeyShare(i, m_tiles[i]);
}

// The caller must have checked IsInside and shifted the value into its field. Value bits outside
// the mask are dropped, so an oversized value cannot spill into neighbouring fields.
void PathFindingGrid::StoreBits(int column, int row, std::uint32_t mask, std::uint32_t value)
{
    const std::size_t index =
        static_cast<std::size_t>(column) + static_cast<std::size_t>(row) * static_cast<std::size_t>(m_width);
    Tile& tile = m_tiles[index];
    const Tile changed = static_cast<Tile>((static_cast<std::uint32_t>(tile) & ~mask) | (value & mask));
    // Must run before the word is overwritten, as it takes out the old word's share. Unsigned
    // wraparound makes the subtraction exact, and an unchanged word adds nothing.
    m_contentKey += KeyShare(index, changed) - KeyShare(index, tile);
    tile = changed;
}

const PathFindingGrid::Tile* PathFindingGrid::GetRealTile(int column, int row)
{
    if (!IsInside(column, row))
    {
        // Only the counter is cleared; a height copied by an earlier GetTile stays. The walkable
        // bit needs no clearing, because the word starts at 0 and GetTile copies just height and
        // counter into it.
        m_scratch = static_cast<Tile>(static_cast<std::uint32_t>(m_scratch) & ~k_obstructionMask);
        return &m_scratch;
    }
    return &m_tiles[static_cast<std::size_t>(column + row * m_width)];
}

const PathFindingGrid::Tile* PathFindingGrid::GetTile(int column, int row)
{
    const Tile* tile = GetRealTile(column, row);
    // An outside tile already has the scratch word, and an unobstructed one is returned as it
    // stands in the grid.
    if (tile == &m_scratch || Obstruction(*tile) == 0)
        return tile;
    // The scratch word is never walkable, so the copy reads as blocked at the right height.
    const std::uint32_t keep = k_heightMask | k_obstructionMask;
    m_scratch = static_cast<Tile>((static_cast<std::uint32_t>(m_scratch) & ~keep) |
                                  (static_cast<std::uint32_t>(*tile) & keep));
    return &m_scratch;
}

float PathFindingGrid::GetTileY(int column, int row) const
{
    if (!IsInside(column, row))
        return m_baseHeight;
    const Tile tile = m_tiles[static_cast<std::size_t>(column + row * m_width)];
    return Walkable(tile) ? m_baseHeight + static_cast<float>(Height(tile)) : m_baseHeight;
}

void PathFindingGrid::GetTileRect(int column, int row, int& x0, int& z0, int& x1, int& z1) const
{
    float x = 0, z = 0;
    TileToWorldPosition(column, row, x, z);
    // The rectangle is half-open, matching WorldToTilePosition: a centre of 30 with size 20 gives
    // 20 to 40, and 40 belongs to the next tile. Odd sizes stay whole: size 5 gives 28 to 33.
    x0 = static_cast<int>(x) - m_tileSize / 2;
    z0 = static_cast<int>(z) - m_tileSize / 2;
    x1 = x0 + m_tileSize;
    z1 = z0 + m_tileSize;
}

void PathFindingGrid::SetTileWalkable(int column, int row, bool on)
{
    if (IsInside(column, row))
        StoreBits(column, row, k_walkable, on ? k_walkable : 0u);
}

void PathFindingGrid::SetTileJumpable(int column, int row, bool on)
{
    if (IsInside(column, row))
        StoreBits(column, row, k_jumpable, on ? k_jumpable : 0u);
}

// Stores the grid's index plus one, so that 0 can mean no connection: grid 2 is stored as 3.
// Indexes have to stay within 0 to 13, since 14 would give 15, the connection point mark.
void PathFindingGrid::SetTileConnection(int column, int row, int grid)
{
    if (IsInside(column, row))
        StoreBits(column, row, k_connectionMask, static_cast<std::uint32_t>(grid + 1) << k_connectionShift);
}

void PathFindingGrid::ClearTileConnection(int column, int row)
{
    if (IsInside(column, row))
        StoreBits(column, row, k_connectionMask, 0);
}

void PathFindingGrid::SetTileHeight(int column, int row, float y)
{
    // The comparison is negated so that a NaN height is refused as well as one below the base.
    if (!IsInside(column, row) || !(y >= m_baseHeight))
        return;
    const float above = y - m_baseHeight;
    // A height past the 12-bit field would wrap to a negative one.
    const int height = above >= static_cast<float>(k_maxHeight) ? k_maxHeight : static_cast<int>(above);
    // The fraction is dropped: ground 12.9 above the base is stored as 12.
    StoreBits(column, row, k_heightMask, static_cast<std::uint32_t>(height) << k_heightShift);
}

void PathFindingGrid::SetTileObstructed(int column, int row, bool on)
{
    if (!IsInside(column, row))
        return;
    // Reads the real word on purpose. GetTile would show an obstructed tile as unwalkable, and its
    // counter could then never be lowered again.
    const Tile tile = *GetRealTile(column, row);
    if (!Walkable(tile))
        return;
    // The counter has three bits and wraps: 7 + 1 becomes 0 and 0 - 1 becomes 7. Every call that
    // puts an obstacle on must therefore be matched by one that takes it off, with at most seven
    // on a tile at once.
    const int counter = (Obstruction(tile) + (on ? 1 : -1)) & 7;
    StoreBits(column, row, k_obstructionMask, static_cast<std::uint32_t>(counter) << k_obstructionShift);
}

bool PathFindingGrid::IsTileObstructed(int column, int row) const
{
    return IsInside(column, row) && Obstruction(m_tiles[static_cast<std::size_t>(column + row * m_width)]) != 0;
}

void PathFindingGrid::UpdateTileCost(int column, int row, int change)
{
    if (!IsInside(column, row))
        return;
    // The scratch word carries no cost, so an obstructed tile's cost has to come from its real
    // word.
    const Tile tile = *GetRealTile(column, row);
    // Summed in 64 bits so that no change can overflow. A result out of range is refused, not
    // clamped: at cost 100 a change of 30 leaves 100.
    const std::int64_t cost = std::int64_t(Cost(tile)) + change;
    if (cost < 0 || cost > k_maxCost)
        return;
    StoreBits(column, row, k_costMask, static_cast<std::uint32_t>(cost) << k_costShift);
}

// ---- Computing from a floor ---------------------------------------------------------------------

void PathFindingGrid::ComputeGrid(const PhysicalMap::Floor* floor)
{
    // The rectangle is inclusive, hence the last column and row; an empty grid gives -1 for both
    // and the loops do nothing.
    ComputeZone(floor, 0, 0, m_width - 1, m_height - 1, false);
}

void PathFindingGrid::ComputeZone(const PhysicalMap::Floor* floor, int c0, int r0, int c1, int r1, bool flag)
{
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c)
            if (IsInside(c, r))
                ComputeTileCollision(floor, c, r, flag);
}

// Samples the floor at nine points, three by three, and calls the tile walkable when at most three
// of them miss. The height becomes the mean of the points that hit.
void PathFindingGrid::ComputeTileCollision(const PhysicalMap::Floor* floor, int column, int row, bool /*flag*/)
{
    if (!floor || !IsInside(column, row))
        return;
    float cx = 0, cz = 0;
    TileToWorldPosition(column, row, cx, cz);
    const int h = m_tileSize / 2;
    const int q = m_tileSize / 4;
    // The casts start 100 above the floor's highest point, so that no part of the floor lies over
    // their start.
    const float y = floor->GetBoundingBox().MaxEdge.Y + 100.f;
    int hits = 0, misses = 0;
    float sum = 0.f;
    // Both loops stop at the fourth miss, as the outcome is settled by then.
    for (int j = 1; j <= 3 && misses < 4; ++j)
        for (int k = 1; k <= 3 && misses < 4; ++k)
        {
            // The points lie a quarter tile apart around the centre: for size 20, h is 10 and q is
            // 5, so the offsets are -5, 0 and 5.
            const korin::core::vector3d<float> start(cx - static_cast<float>(h - k * q), y,
                                                      cz - static_cast<float>(h - j * q));
            float distance = 0.f;
            korin::core::triangle3d<float> triangle;
            if (floor->Collide(start, distance, triangle))
            {
                ++hits;
                sum += distance;
            }
            else
                ++misses;
        }
    if (misses >= 4)
    {
        // Only the walkable bit changes; a height, connection or cost already in the word stays.
        SetTileWalkable(column, row, false);
        return;
    }
    SetTileWalkable(column, row, true);
    // With fewer than four misses there were at least six hits, so the divisor is never zero.
    // Distances count down from y: a start at 300 and a mean distance of 180 give ground at 120.
    SetTileHeight(column, row, y - sum / static_cast<float>(hits));
}

// ---- Walking ------------------------------------------------------------------------------------

bool PathFindingGrid::WalkTiles(int& column, int& row, int endColumn, int endRow, int maxStep, bool checkStart,
                                bool walkableMode)
{
    // The differences are taken in 64 bits, since the ends may be any two ints.
    const std::int64_t dc = std::int64_t(endColumn) - column;
    const std::int64_t dr = std::int64_t(endRow) - row;
    // The driving axis is d, the minor m; columns drive when they differ more.
    const bool columnsDrive = std::llabs(dc) > std::llabs(dr);
    const std::int64_t d0 = columnsDrive ? column : row;
    const std::int64_t m0 = columnsDrive ? row : column;
    const std::int64_t d1 = columnsDrive ? endColumn : endRow;
    const std::int64_t m1 = columnsDrive ? endRow : endColumn;
    const std::int64_t drivingSize = columnsDrive ? m_width : m_height;
    // Zero only when start and end are the same tile, because the driving axis has the larger
    // difference.
    const std::int64_t step = d1 > d0 ? 1 : (d1 < d0 ? -1 : 0);
    // The minor coordinate at a driving coordinate: the line's exact place in float, truncated
    // as a whole (a falling line drops on the tile where it crosses below the row).
    const float slope = d1 != d0 ? static_cast<float>(m1 - m0) / static_cast<float>(d1 - d0) : 0.f;
    // From row 2 down to row 0 over four columns the slope is -0.5, so the rows at columns 0 to 4
    // are 2, 1, 1, 0 and 0. Computing each from the start, not adding up slopes, keeps rounding
    // errors from building up.
    const auto minorAt = [&](std::int64_t d) {
        return static_cast<std::int64_t>(static_cast<float>(m0) + static_cast<float>(d - d0) * slope);
    };

    // Turns driving and minor back into column and row, the caller's variables. They are written
    // only when the walk ends; until then d0 and m0 stand for the start.
    auto place = [&](std::int64_t d, std::int64_t m) {
        column = static_cast<int>(columnsDrive ? d : m);
        row = static_cast<int>(columnsDrive ? m : d);
    };
    // Returns a copy, not the pointer, since two lookups may both give the scratch word and the
    // second would change the first.
    auto tileAt = [&](std::int64_t d, std::int64_t m) -> Tile {
        return columnsDrive ? *GetTile(static_cast<int>(d), static_cast<int>(m))
                            : *GetTile(static_cast<int>(m), static_cast<int>(d));
    };
    // In search mode the test is inverted: obstructed and outside tiles let the walk go on, and a
    // walkable tile stops it.
    auto passable = [&](Tile t) { return walkableMode ? Walkable(t) != 0 : Walkable(t) == 0; };
    bool hasPrevious = false;
    Tile previous = 0;
    std::int64_t previousD = d0, previousM = m0;
    // A negative maxStep turns the height rule off. With maxStep 10, going from height 100 to 60
    // needs a jumpable tile to leave from, and climbing from 60 to 100 is refused even then.
    auto stepAllowed = [&](Tile from, Tile to) {
        if (!walkableMode || maxStep < 0)
            return true;
        const int a = Height(from), b = Height(to);
        return std::abs(b - a) <= maxStep || (IsJumpable(from) && b <= a);
    };
    // Tests one tile and makes it the previous one; on failure the walk stops on it.
    auto enter = [&](std::int64_t d, std::int64_t m) {
        const Tile t = tileAt(d, m);
        if (!passable(t) || (hasPrevious && !stepAllowed(previous, t)))
        {
            place(d, m);
            return false;
        }
        previous = t;
        hasPrevious = true;
        previousD = d;
        previousM = m;
        return true;
    };

    std::int64_t d = d0;
    std::int64_t minor = m0;
    if (!checkStart)
    {
        // The start is not tested for passing, but its height still counts for the first step.
        previous = tileAt(d0, m0);
        hasPrevious = true;
        // When start and end are the same tile there is no step to take, and the test of the end
        // tile below covers it even though checkStart is false.
        if (d0 != d1)
        {
            d += step;
            const Tile next = tileAt(d, m0);
            if (maxStep >= 0 && std::abs(Height(next) - Height(previous)) > maxStep)
            {
                place(d, m0);
                return false;
            }
        }
    }
    while (d != d1)
    {
        // In the search mode every tile off the grid passes; a run of driving coordinates
        // whose tiles and corners all lie off the grid is skipped at once, which keeps a walk
        // from far outside bounded by the grid's size.
        const auto outside = [&](std::int64_t v) { return v < 0 || v >= drivingSize; };
        // The tile behind has to be outside too, because a diagonal move also tests a side tile at
        // d - step.
        if (!walkableMode && outside(d) && outside(d - step))
        {
            // The default covers a walk already past the far edge and moving away, where no more
            // of the grid can follow. A walk still approaching jumps to the first driving
            // coordinate on the grid, or to the end if that comes sooner.
            std::int64_t next = d1;
            if (step > 0 && d < 0)
                next = d1 < 0 ? d1 : 0;
            else if (step < 0 && d >= drivingSize)
                next = d1 > drivingSize - 1 ? d1 : drivingSize - 1;
            if (next != d)
            {
                d = next;
                // Restores the minor coordinate the skipped steps would have left, so the next
                // pass still notices a diagonal move.
                minor = minorAt(d - step);
                if (d == d1)
                    break;
            }
        }
        const std::int64_t m = minorAt(d);
        // Going from column 3, row 1 to column 4, row 2 tests column 4, row 1 and column 3, row 2
        // before the target tile.
        if (m != minor)
        {
            // A diagonal move never cuts a corner whose side tiles are blocked.
            if (!enter(d, minor) || !enter(d - step, m))
                return false;
            minor = m;
        }
        if (!enter(d, m))
            return false;
        d += step;
    }
    // The loop stops short of d1, so a diagonal move onto the end tile needs its side tiles tested
    // here.
    if (minor != m1)
    {
        // Saved beforehand because a first enter that succeeds moves previousD and previousM. When
        // a side tile fails, the result is the last tile accepted before the corner, replacing the
        // one enter has just placed.
        const std::int64_t stopD = previousD, stopM = previousM;
        if (!enter(d1, minor) || !enter(d1 - step, m1))
        {
            place(stopD, stopM);
            return false;
        }
    }
    // The end tile is tested whatever checkStart says.
    if (!enter(d1, m1))
        return false;
    place(d1, m1);
    return true;
}

bool PathFindingGrid::FindClosestValidTile(int endColumn, int endRow, int& column, int& row)
{
    // WalkTiles returns false when it meets a walkable tile, hence the negation; -1 switches off
    // the height rule. If nothing is found the result is false and column and row hold the end
    // tile.
    return !WalkTiles(column, row, endColumn, endRow, -1, false, false);
}

// ---- Debug drawing ------------------------------------------------------------------------------

void PathFindingGrid::RenderDebug(int alpha, int red, int green, int blue)
{
    if (!m_debugDraw)
        return;
    // Only the low eight bits of each component are used, so 256 turns into 0.
    const korin::video::SColor given(static_cast<std::uint32_t>(alpha) & 0xFF, static_cast<std::uint32_t>(red) & 0xFF,
                                     static_cast<std::uint32_t>(green) & 0xFF, static_cast<std::uint32_t>(blue) & 0xFF);
    for (int r = 0; r < m_height; ++r)
        for (int c = 0; c < m_width; ++c)
        {
            // Read directly from the grid: through GetTile an obstructed tile would look
            // unwalkable and be skipped instead of drawn in blue.
            const Tile tile = m_tiles[static_cast<std::size_t>(c + r * m_width)];
            if (!Walkable(tile))
                continue;
            float x = 0, y = 0, z = 0;
            TileToVisualPosition(c, r, x, y, z);
            korin::video::SColor colour = given;
            y += 5.f;
            // Tested before the jumpable bit, so a tile that is both shows as obstructed.
            if (Obstruction(tile) != 0)
            {
                colour = korin::video::SColor(255, 0, 0, 255);
                y += 2.f;
            }
            else if (IsJumpable(tile))
                colour = korin::video::SColor(255, 255, 0, 255);
            const float half = static_cast<float>(m_tileSize) * 0.5f;
            m_debugDraw->Rectangle(korin::core::aabbox3d<float>(x - half, y, z - half, x + half, y, z + half), colour);
        }
}
