/*
 * Packs path-finding tiles into 32-bit words and serializes whole grids into a byte string. A grid
 * comes from blank or fromMap, is then adjusted tile by tile through the setters, and finish walks
 * the grids in order to emit them. Both word functions and the setters share one bit layout, so a
 * change of shift or width in one place has to be repeated in the others.
 */
#include "tools/writers/PathGridWriter.h"

#include <algorithm>

namespace tarn {
namespace test {

namespace {

void put32(std::string& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Both helpers need bits below 32, since shifting 1u by 32 is undefined.
std::uint32_t field(std::uint32_t word, int shift, int bits) { return (word >> shift) & ((1u << bits) - 1); }

std::uint32_t withField(std::uint32_t word, int shift, int bits, std::uint32_t value)
{
    const std::uint32_t mask = ((1u << bits) - 1) << shift;
    // Masking the shifted value keeps an oversized or negative one out of neighbouring fields: 300
    // in the 8-bit cost is stored as 44.
    return (word & ~mask) | ((value << shift) & mask);
}

} // namespace

std::uint32_t pathTileWord(const PathTileFields& f)
{
    std::uint32_t word = 0;
    word = withField(word, 0, 1, f.walkable ? 1 : 0);
    word = withField(word, 1, 1, f.jumpable ? 1 : 0);
    word = withField(word, 2, 4, static_cast<std::uint32_t>(f.connection));
    word = withField(word, 6, 3, static_cast<std::uint32_t>(f.obstruction));
    word = withField(word, 9, 12, static_cast<std::uint32_t>(f.height));
    word = withField(word, 21, 8, static_cast<std::uint32_t>(f.cost));
    word = withField(word, 29, 3, static_cast<std::uint32_t>(f.top));
    return word;
}

PathTileFields pathTileFields(std::uint32_t word)
{
    PathTileFields f;
    f.walkable = field(word, 0, 1) != 0;
    f.jumpable = field(word, 1, 1) != 0;
    f.connection = static_cast<int>(field(word, 2, 4));
    f.obstruction = static_cast<int>(field(word, 6, 3));
    // Height is the signed field, so it can't go through field(). Shifting left by 11 puts its top
    // bit, 20, in the sign bit, and the arithmetic shift right by 20 extends it: -5 is stored as
    // 0xFFB and comes back as -5, not 4091.
    f.height = static_cast<std::int32_t>(word << 11) >> 20;
    f.cost = static_cast<int>(field(word, 21, 8));
    f.top = static_cast<int>(field(word, 29, 3));
    return f;
}

PathGridRecord PathGridRecord::blank(int width, int height, int tileSize, int originX, int originZ, int baseHeight)
{
    PathGridRecord grid;
    grid.width = width;
    grid.height = height;
    grid.tileSize = tileSize;
    grid.originX = originX;
    grid.originZ = originZ;
    grid.baseHeight = baseHeight;
    // A zero word decodes as not walkable, which makes the new tiles blocked. Negative sizes give
    // no tiles, though width and height keep the values passed in.
    grid.tiles.assign(static_cast<std::size_t>(std::max(0, width) * std::max(0, height)), 0);
    return grid;
}

PathGridRecord PathGridRecord::fromMap(const std::vector<std::string>& rows, int tileSize, int originX, int originZ,
                                       int baseHeight)
{
    // The longest row sets the width; shorter ones leave their missing tiles at blank's zero.
    std::size_t width = 0;
    for (const std::string& row : rows)
        width = std::max(width, row.size());
    PathGridRecord grid = blank(static_cast<int>(width), static_cast<int>(rows.size()), tileSize, originX, originZ,
                                baseHeight);
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c)
        {
            PathTileFields f;
            const char ch = rows[r][c];
            // Only '#' blocks, so an unlisted character, even a space, becomes a plain walkable
            // tile.
            f.walkable = ch != '#';
            f.jumpable = ch == 'j';
            f.connection = ch == 'c' ? 15 : 0;
            f.obstruction = ch == 'o' ? 1 : 0;
            grid.set(static_cast<int>(c), static_cast<int>(r), f);
        }
    return grid;
}

void PathGridRecord::setHeight(int column, int row, int value)
{
    at(column, row) = withField(at(column, row), 9, 12, static_cast<std::uint32_t>(value));
}

void PathGridRecord::setJumpable(int column, int row, bool on)
{
    at(column, row) = withField(at(column, row), 1, 1, on ? 1 : 0);
}

void PathGridRecord::setConnection(int column, int row, int connection)
{
    at(column, row) = withField(at(column, row), 2, 4, static_cast<std::uint32_t>(connection));
}

void PathGridRecord::setCost(int column, int row, int cost)
{
    at(column, row) = withField(at(column, row), 21, 8, static_cast<std::uint32_t>(cost));
}

std::string PathGridFile::finish() const
{
    std::string out;
    // The override changes just the number written; every grid still follows.
    put32(out, static_cast<std::uint32_t>(storedCount.value_or(static_cast<std::int32_t>(grids.size()))));
    for (const PathGridRecord& grid : grids)
    {
        put32(out, static_cast<std::uint32_t>(grid.ignored));
        put32(out, static_cast<std::uint32_t>(grid.storedWidth.value_or(grid.width)));
        put32(out, static_cast<std::uint32_t>(grid.storedHeight.value_or(grid.height)));
        put32(out, static_cast<std::uint32_t>(grid.storedTileSize.value_or(grid.tileSize)));
        put32(out, static_cast<std::uint32_t>(grid.originX));
        put32(out, static_cast<std::uint32_t>(grid.baseHeight));
        put32(out, static_cast<std::uint32_t>(grid.originZ));
        for (std::uint32_t word : grid.tiles)
            put32(out, word);
    }
    // The min keeps the subtraction from wrapping below zero: cutting 10 bytes from a 4-byte file
    // leaves it empty.
    out.resize(out.size() - std::min(cutBytes, out.size()));
    return out;
}

} // namespace test
} // namespace tarn
