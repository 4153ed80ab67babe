// Path-finding grids read from "_pf" files: the reader's checks, tile words and lookups,
// obstruction, heights and costs, and straight-line walks.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>

#include "tests/game/characters/GridFixture.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ToolRun.h"
#include "tools/writers/SampleLevelWriter.h"

using namespace tarn::test;
typedef PathFindingGrid Grid;

TEST(PathGridFile, ReadsHeaderAndTilesClearingOnlyTheCost)
{
    PathGridRecord record = PathGridRecord::blank(3, 2, 50, -25, 75, -10);
    PathTileFields f;
    f.walkable = f.jumpable = true;
    f.connection = 3;
    f.obstruction = 2;
    f.height = -7;
    f.cost = 200;
    f.top = 5;
    record.set(2, 1, f);
    record.ignored = 12345;
    auto grid = readGrid(record);
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->GetWidth(), 3);
    EXPECT_EQ(grid->GetHeight(), 2);
    EXPECT_EQ(grid->GetTileSize(), 50);
    EXPECT_EQ(grid->GetOriginX(), -25.f);
    EXPECT_EQ(grid->GetBaseHeight(), -10.f);
    EXPECT_EQ(grid->GetOriginZ(), 75.f);
    const Grid::Tile word = *grid->GetRealTile(2, 1);
    f.cost = 0;
    EXPECT_EQ(static_cast<std::uint32_t>(word), pathTileWord(f));
    EXPECT_EQ(Grid::Height(word), -7);
    EXPECT_EQ(Grid::Cost(word), 0);
    EXPECT_EQ(static_cast<std::uint32_t>(word) >> 29, 5u);
}

TEST(PathGridFile, SeveralGridsAndAnEmptyFile)
{
    PathGridFile file;
    file.grids.push_back(PathGridRecord::fromMap({"..", ".#"}, 100));
    file.grids.push_back(PathGridRecord::fromMap({"...."}, 100, 0, 500));
    GridList grids = readGrids(file);
    ASSERT_EQ(grids.size(), 2u);
    EXPECT_EQ(grids[1]->GetWidth(), 4);
    EXPECT_EQ(grids[1]->GetOriginZ(), 500.f);
    EXPECT_FALSE(Grid::Walkable(*grids[0]->GetRealTile(1, 1)));

    GridList none;
    EXPECT_TRUE(readGrids(PathGridFile().finish(), none));
    EXPECT_TRUE(none.empty());
}

// A damaged grid ends the reading before anything of it is allocated; the grids before it are
// kept. Bytes after the declared grids are not read.
TEST(PathGridFile, DamagedGridsEndTheReadingAndTheGridsBeforeThemAreKept)
{
    struct Case
    {
        const char* name;
        PathGridFile file;
        bool whole = false;
        std::size_t kept = 1;
    };
    const PathGridRecord good = PathGridRecord::fromMap({"...", "..."}, 100);
    auto withBad = [&](auto change) {
        PathGridFile file;
        file.grids.push_back(good);
        PathGridRecord bad = good;
        change(bad, file);
        file.grids.push_back(bad);
        return file;
    };
    std::vector<Case> cases;
    cases.push_back({"count -1", withBad([](PathGridRecord&, PathGridFile& f) { f.storedCount = -1; }), false, 0});
    cases.push_back(
        {"count past the file", withBad([](PathGridRecord&, PathGridFile& f) { f.storedCount = 1 << 28; }), false, 2});
    cases.push_back({"width 0", withBad([](PathGridRecord& g, PathGridFile&) { g.storedWidth = 0; })});
    cases.push_back({"width 2^31", withBad([](PathGridRecord& g, PathGridFile&) { g.storedWidth = std::numeric_limits<std::int32_t>::min(); })});
    cases.push_back({"width 2^31 - 1", withBad([](PathGridRecord& g, PathGridFile&) { g.storedWidth = std::numeric_limits<std::int32_t>::max(); })});
    cases.push_back({"height x width past 32 bits", withBad([](PathGridRecord& g, PathGridFile&) {
                         g.storedWidth = 65536;
                         g.storedHeight = 65536;
                     })});
    cases.push_back({"height x width x 4 past 64 bits", withBad([](PathGridRecord& g, PathGridFile&) {
                         g.storedWidth = std::numeric_limits<std::int32_t>::max();
                         g.storedHeight = std::numeric_limits<std::int32_t>::max();
                     })});
    cases.push_back({"height -3", withBad([](PathGridRecord& g, PathGridFile&) { g.storedHeight = -3; })});
    cases.push_back({"tile size 0", withBad([](PathGridRecord& g, PathGridFile&) { g.storedTileSize = 0; })});
    cases.push_back({"last grid cut short", withBad([](PathGridRecord&, PathGridFile& f) { f.cutBytes = 1; })});
    cases.push_back({"header cut short", withBad([](PathGridRecord& g, PathGridFile& f) { f.cutBytes = 4 * g.tiles.size() + 8; })});
    // What a changed count or size leaves behind: bytes after the grids the file declares.
    cases.push_back({"count 1 of 2 grids", withBad([](PathGridRecord&, PathGridFile& f) { f.storedCount = 1; }), true, 1});
    cases.push_back(
        {"height a row short", withBad([](PathGridRecord& g, PathGridFile&) { g.storedHeight = g.height - 1; }), true, 2});
    // Tiles so large or so far out that the tile arithmetic of a point would leave int.
    cases.push_back({"tile size 2^31 - 1", withBad([](PathGridRecord& g, PathGridFile&) { g.storedTileSize = std::numeric_limits<std::int32_t>::max(); })});
    cases.push_back({"origin x -2^31", withBad([](PathGridRecord& g, PathGridFile&) { g.originX = std::numeric_limits<std::int32_t>::min(); })});
    cases.push_back({"far edge past 2^24", withBad([](PathGridRecord& g, PathGridFile&) {
                         g.originZ = (1 << 24) - 250; // three rows of 100 reach 50 past it
                     })});
    cases.push_back({"base height 2^31 - 1", withBad([](PathGridRecord& g, PathGridFile&) { g.baseHeight = std::numeric_limits<std::int32_t>::max(); })});
    cases.push_back({"no count", [] {
                         PathGridFile f;
                         f.cutBytes = 4;
                         return f;
                     }(), false, 0});
    for (const Case& c : cases)
    {
        GridList grids;
        grids.push_back(nullptr); // what the caller held stays
        testing::internal::CaptureStdout();
        EXPECT_EQ(readGrids(c.file.finish(), grids, "hall_pf"), c.whole) << c.name;
        const std::string log = testing::internal::GetCapturedStdout();
        if (!c.whole)
            EXPECT_NE(log.find("hall_pf"), std::string::npos) << c.name << ": " << log;
        ASSERT_EQ(grids.size(), 1u + c.kept) << c.name;
        for (std::size_t i = 1; i < grids.size(); ++i)
            EXPECT_EQ(grids[i]->GetWidth(), good.width) << c.name;
    }
}

TEST(PathGrid, WorldToTileRoundsToTheNearestCentreAndStaysNegativeOutside)
{
    auto grid = readGrid(PathGridRecord::blank(4, 4, 100, 50, 50));
    struct Case
    {
        float x, z;
        int column, row;
    };
    const Case cases[] = {
        {50, 50, 0, 0},   {99, 50, 0, 0},    {100, 149, 1, 1},  {0, 50, 0, 0},
        {-0.5f, 50, 0, 0}, {-50, 50, -1, 0}, {50, -51, 0, -1}, {-151, -250, -2, -3},
        // Not finite or far away: outside every grid.
        {std::numeric_limits<float>::quiet_NaN(), 50, -1, -1},
        {std::numeric_limits<float>::infinity(), 50, -1, -1},
        {3e9f, 50, -1, -1},
        {50, -3e9f, -1, -1},
    };
    for (const Case& c : cases)
    {
        int column = 99, row = 99;
        grid->WorldToTilePosition(c.x, c.z, column, row);
        EXPECT_EQ(column, c.column) << c.x << ", " << c.z;
        EXPECT_EQ(row, c.row) << c.x << ", " << c.z;
    }
    // A grid that far out is refused when read; a point that far out is outside every grid.
    EXPECT_FALSE(readGrid(PathGridRecord::blank(4, 4, 100, 2000000000, 0)));
    int farColumn = 0, farRow = 0;
    grid->WorldToTilePosition(2000000000.f, 50, farColumn, farRow);
    EXPECT_EQ(farColumn, -1);
    EXPECT_EQ(farRow, -1);
    float x = 0, z = 0;
    grid->TileToWorldPosition(2, 3, x, z);
    EXPECT_EQ(x, 250.f);
    EXPECT_EQ(z, 350.f);
    int x0, z0, x1, z1;
    grid->GetTileRect(2, 3, x0, z0, x1, z1);
    EXPECT_EQ(x0, 200);
    EXPECT_EQ(z0, 300);
    EXPECT_EQ(x1, 300);
    EXPECT_EQ(z1, 400);
    // Half a tile left of the grid's left edge: column -1, not the 0 that truncation alone gives.
    grid->WorldToTilePosition(grid->GetOriginX() - 100.f, 50, x0, z0);
    EXPECT_EQ(x0, -1);
}

TEST(PathGrid, ConvertBetweenGridsThroughTileCentres)
{
    auto coarse = readGrid(PathGridRecord::blank(4, 4, 100, 50, 50));
    auto shifted = readGrid(PathGridRecord::blank(8, 8, 100, 250, -50));
    int c = 3, r = 1;
    coarse->ConvertTo(shifted.get(), c, r);
    EXPECT_EQ(c, 1);
    EXPECT_EQ(r, 2);
    shifted->ConvertTo(coarse.get(), c, r);
    EXPECT_EQ(c, 3);
    EXPECT_EQ(r, 1);
    coarse->ConvertFrom(shifted.get(), c, r);
    EXPECT_EQ(c, 5);
    EXPECT_EQ(r, 0);
}

TEST(PathGrid, ObstructionCountsOnWalkableTilesAndReadsBlockedThroughGetTile)
{
    PathGridRecord record = PathGridRecord::fromMap({".#"}, 100);
    record.setHeight(0, 0, 33);
    auto grid = readGrid(record);
    grid->SetTileObstructed(0, 0, true);
    grid->SetTileObstructed(0, 0, true);
    grid->SetTileObstructed(0, 0, false);
    EXPECT_TRUE(grid->IsTileObstructed(0, 0));
    const Grid::Tile seen = *grid->GetTile(0, 0);
    EXPECT_FALSE(Grid::Walkable(seen));
    EXPECT_EQ(Grid::Height(seen), 33);
    EXPECT_EQ(Grid::Obstruction(seen), 1);
    EXPECT_TRUE(Grid::Walkable(*grid->GetRealTile(0, 0)));
    grid->SetTileObstructed(0, 0, false);
    EXPECT_FALSE(grid->IsTileObstructed(0, 0));
    EXPECT_EQ(grid->GetTile(0, 0), grid->GetRealTile(0, 0));

    // The run-time counter wraps at eight.
    for (int i = 0; i < 8; ++i)
        grid->SetTileObstructed(0, 0, true);
    EXPECT_FALSE(grid->IsTileObstructed(0, 0));

    const Grid::Tile blocked = *grid->GetRealTile(1, 0);
    grid->SetTileObstructed(1, 0, true);
    EXPECT_EQ(*grid->GetRealTile(1, 0), blocked);

    // Off the grid: the scratch word, never walkable, its counter cleared.
    EXPECT_FALSE(Grid::Walkable(*grid->GetTile(-1, 0)));
    EXPECT_EQ(Grid::Obstruction(*grid->GetRealTile(5, 5)), 0);
}

TEST(PathGrid, TileHeightsCostsAndConnections)
{
    PathGridRecord record = PathGridRecord::fromMap({".#"}, 100, 0, 0, 20);
    record.setHeight(1, 0, 70);
    auto grid = readGrid(record);
    // A blocked tile stands at the base height, whatever its field.
    EXPECT_EQ(grid->GetTileY(1, 0), 20.f);
    EXPECT_EQ(grid->GetTileY(7, 0), 20.f);
    grid->SetTileHeight(0, 0, 65.7f);
    EXPECT_EQ(grid->GetTileY(0, 0), 65.f);
    grid->SetTileHeight(0, 0, 10.f); // below the base: ignored
    EXPECT_EQ(grid->GetTileY(0, 0), 65.f);
    grid->SetTileHeight(0, 0, 20.f + 5000.f); // past the field: the largest height, not a wrap
    EXPECT_EQ(grid->GetTileY(0, 0), 20.f + 2047.f);
    grid->SetTileHeight(0, 0, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(grid->GetTileY(0, 0), 20.f + 2047.f);

    grid->UpdateTileCost(0, 0, 100);
    grid->UpdateTileCost(0, 0, 30); // would pass 120
    EXPECT_EQ(Grid::Cost(*grid->GetRealTile(0, 0)), 100);
    grid->UpdateTileCost(0, 0, -101); // would go below 0
    EXPECT_EQ(Grid::Cost(*grid->GetRealTile(0, 0)), 100);
    grid->UpdateTileCost(0, 0, -100);
    EXPECT_EQ(Grid::Cost(*grid->GetRealTile(0, 0)), 0);

    grid->SetTileConnection(0, 0, 4);
    EXPECT_EQ(Grid::Connection(*grid->GetRealTile(0, 0)), 5);
    grid->ClearTileConnection(0, 0);
    EXPECT_EQ(Grid::Connection(*grid->GetRealTile(0, 0)), 0);
    grid->SetTileJumpable(0, 0, true);
    EXPECT_TRUE(Grid::IsJumpable(*grid->GetRealTile(0, 0)));
}

namespace {

// A row of walkable tiles with the given heights; jumpable where `jumpable` has a 'j'.
std::unique_ptr<Grid> rowGrid(const std::vector<int>& heights, const std::string& jumpable = "")
{
    PathGridRecord record = PathGridRecord::blank(static_cast<int>(heights.size()), 1, 100);
    for (std::size_t i = 0; i < heights.size(); ++i)
    {
        PathTileFields f;
        f.walkable = true;
        f.height = heights[i];
        f.jumpable = i < jumpable.size() && jumpable[i] == 'j';
        record.set(static_cast<int>(i), 0, f);
    }
    return readGrid(record);
}

} // namespace

TEST(PathGridWalk, StepRuleWithJumpDowns)
{
    struct Case
    {
        std::vector<int> heights;
        std::string jumpable;
        bool checkStart;
        bool clear;
        int stop;
    };
    const Case cases[] = {
        // A rise of 25 fails at the third tile, jumpable or not.
        {{0, 15, 40}, "", true, false, 2},
        {{0, 15, 40}, "jjj", true, false, 2},
        // Down 40 needs a jumpable tile to jump from.
        {{40, 0}, "", true, false, 1},
        {{40, 0}, "j", true, true, 1},
        {{0, 20, 40, 60}, "", true, true, 3},
        // Without testing the start, the first step is a plain height test, no jump-down.
        {{40, 0, 0}, "j", false, false, 1},
        {{40, 20, 0}, "j", false, true, 2},
    };
    for (const Case& c : cases)
    {
        auto grid = rowGrid(c.heights, c.jumpable);
        int column = 0, row = 0;
        EXPECT_EQ(grid->WalkTiles(column, row, static_cast<int>(c.heights.size()) - 1, 0, 20, c.checkStart, true),
                  c.clear)
            << ::testing::PrintToString(c.heights) << " " << c.jumpable;
        EXPECT_EQ(column, c.stop) << ::testing::PrintToString(c.heights);
    }
}

TEST(PathGridWalk, ObliqueWalksNeverCutABlockedCorner)
{
    // From (0,0) to (2,1): the corner between (1,0) and (0,1)... is tested on the way.
    auto open = readGrid(PathGridRecord::fromMap({"...", "..."}, 100));
    int c = 0, r = 0;
    EXPECT_TRUE(open->WalkTiles(c, r, 2, 1, 20, true, true));
    EXPECT_EQ(c, 2);
    EXPECT_EQ(r, 1);

    // Both diagonal tiles walkable, both side tiles blocked.
    auto corner = readGrid(PathGridRecord::fromMap({".#", "#."}, 100));
    c = r = 0;
    EXPECT_FALSE(corner->WalkTiles(c, r, 1, 1, 20, true, true));
    // Only one side blocked fails too: both must be passable.
    auto half = readGrid(PathGridRecord::fromMap({"..", "#."}, 100));
    c = r = 0;
    EXPECT_FALSE(half->WalkTiles(c, r, 1, 1, 20, true, true));

    // A longer oblique line whose corner on the way is blocked.
    auto longer = readGrid(PathGridRecord::fromMap({"....", "..#.", "....", "...."}, 100));
    c = r = 0;
    EXPECT_FALSE(longer->WalkTiles(c, r, 3, 3, 20, false, true));
    EXPECT_EQ(c, 2);
    EXPECT_EQ(r, 1);
    c = r = 0;
    EXPECT_TRUE(longer->WalkTiles(c, r, 3, 0, 20, false, true));
}

TEST(PathGridWalk, AFallingLineTruncatesItsMinorCoordinateAsAWhole)
{
    // The minor coordinate is trunc(m0 + (d − d0) × slope): on a falling line it drops on the
    // tile where the line crosses below the row, not one tile later. Both walks (the grid's and
    // the path finder's walkable one) go the same tiles; columns drive on the 5 × 4 grid, rows
    // on the 4 × 5 one.
    struct Case
    {
        std::vector<std::string> map;
        int c0, r0, c1, r1;
        bool clear;
        int stopC, stopR;
    };
    const Case cases[] = {
        {{".....", ".....", ".....", "....."}, 0, 3, 4, 0, true, 4, 0},
        // (0,2) is a side tile of the line's first corner.
        {{".....", ".....", "#....", "....."}, 0, 3, 4, 0, false, 0, 2},
        // (4,1) is on no corner of the line.
        {{".....", "....#", ".....", "....."}, 0, 3, 4, 0, true, 4, 0},
        {{"....", "....", "....", "....", "...."}, 3, 0, 0, 4, true, 0, 4},
        {{"..#.", "....", "....", "....", "...."}, 3, 0, 0, 4, false, 2, 0},
        {{"....", "....", "....", "....", ".#.."}, 3, 0, 0, 4, true, 0, 4},
    };
    for (const Case& k : cases)
    {
        const std::string name = ::testing::PrintToString(k.map);
        auto grid = readGrid(PathGridRecord::fromMap(k.map, 100));
        ASSERT_TRUE(grid) << name;
        int c = k.c0, r = k.r0;
        EXPECT_EQ(grid->WalkTiles(c, r, k.c1, k.r1, 20, true, true), k.clear) << name;
        EXPECT_EQ(c, k.stopC) << name;
        EXPECT_EQ(r, k.stopR) << name;

        Finder finder(oneGrid(PathGridRecord::fromMap(k.map, 100)));
        float x = static_cast<float>(k.c0 * 100), z = static_cast<float>(k.r0 * 100);
        EXPECT_EQ(finder->WalkTiles(0, x, z, static_cast<float>(k.c1 * 100), static_cast<float>(k.r1 * 100), true, true),
                  k.clear)
            << name;
        EXPECT_EQ(x, static_cast<float>(k.stopC * 100)) << name;
        EXPECT_EQ(z, static_cast<float>(k.stopR * 100)) << name;
        EXPECT_EQ(finder->IsPathClear(static_cast<float>(k.c0 * 100), static_cast<float>(k.r0 * 100), 0,
                                      static_cast<float>(k.c1 * 100), static_cast<float>(k.r1 * 100), 0),
                  k.clear)
            << name;
    }
}

TEST(PathGridWalk, FindClosestValidTileSearchesTowardTheEnd)
{
    auto grid = readGrid(PathGridRecord::fromMap({"#####.", "......"}, 100));
    int c = 0, r = 0;
    EXPECT_TRUE(grid->FindClosestValidTile(5, 0, c, r));
    EXPECT_EQ(c, 5);
    EXPECT_EQ(r, 0);
    // Nothing walkable on the line.
    auto blocked = readGrid(PathGridRecord::fromMap({"######"}, 100));
    c = r = 0;
    EXPECT_FALSE(blocked->FindClosestValidTile(5, 0, c, r));
    // From far outside the grid, the walk crosses the empty space at once.
    c = -1000000000;
    r = 1;
    EXPECT_TRUE(grid->FindClosestValidTile(3, 1, c, r));
    EXPECT_EQ(c, 0);
    EXPECT_EQ(r, 1);
    c = 2000000000;
    r = 0;
    EXPECT_TRUE(grid->FindClosestValidTile(-2000000000, 0, c, r));
    EXPECT_EQ(c, 5);
    // Walking away from the grid finds nothing, quickly.
    c = 100;
    r = 0;
    EXPECT_FALSE(grid->FindClosestValidTile(1000000000, 1000000000, c, r));
}

// The level tool prints the grids as the game reads them and reports the damage the game stops at.
TEST(LevelDumpGrid, PrintsHeadersMapsAndHeightsAndStopsAtADamagedGrid)
{
    TempFolder folder("tarn_grid_dump");
    ASSERT_TRUE(folder.valid());
    const auto write = [&](const std::string& name, const PathGridFile& file) {
        const std::string bytes = file.finish();
        std::ofstream(folder / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return folder / name;
    };
    PathGridFile file;
    file.grids.push_back(PathGridRecord::fromMap({".#j", "c.."}, 100, -50, 50, 10));
    file.grids[0].setHeight(2, 1, -30);
    file.grids[0].setConnection(1, 1, 2);
    file.grids.push_back(PathGridRecord::fromMap({"."}, 50, 0, 0, 300));
    const ToolRun run = runTool(TARN_LEVEL, "dump grid --heights " + write("two_pf", file));
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("grids 2\ngrid 0: 3 x 2 tiles of 100, origin x -50, origin z 50, base height 10\n"
                           "  row    0: .#j\n  row    1: f2.\n  heights    0: 0 0 0\n  heights    1: 0 0 -30\n"
                           "grid 1: 1 x 1 tiles of 50, origin x 0, origin z 0, base height 300\n  row    0: .\n"),
              std::string::npos)
        << run.out;

    // The sample level's grid: the hall, the gallery with its low wall and the vault with its
    // ramp and platform; walls between rooms blocked in the row the game maps them to (the one
    // whose low edge they are, on the farther room's side) but at the doors, and under the
    // platform's front drawn over them the row before the platform blocked west of the ramp's
    // top; east of the ramp is the vault's wall.
    const std::string sampleGrid = sampleLevelFile(".pf");
    ASSERT_FALSE(sampleGrid.empty());
    std::ofstream(folder / "sample_pf", std::ios::binary).write(sampleGrid.data(), static_cast<std::streamsize>(sampleGrid.size()));
    const ToolRun sampleRun = runTool(TARN_LEVEL, "dump grid --heights " + folder / "sample_pf");
    EXPECT_EQ(sampleRun.status, 0) << sampleRun.out;
    const char* const map[26] = {"##########", "#........#", "#........#", "#........#", "#........#",
                                 "#........#", "#........#", "#........#", "#........#", "####..####",
                                 "#........#", "#........#", "#..####..#", "#..####..#", "#........#",
                                 "#........#", "#........#", "#######..#", "#........#", "#........#",
                                 "#........#", "#######..#", "#........#", "#........#", "#........#",
                                 "##########"};
    std::string expected = "grids 1\ngrid 0: 10 x 26 tiles of 100, origin x -450, origin z -50, base height 8\n";
    for (int r = 0; r < 26; ++r)
    {
        char line[32];
        std::snprintf(line, sizeof line, "  row %4d: %s\n", r, map[r]);
        expected += line;
    }
    EXPECT_NE(sampleRun.out.find(expected), std::string::npos) << sampleRun.out;
    // The ramp straight ahead of the vault's doorway, along its east wall, rises 40 a tile from
    // the floor (2 above the base), a row of floor between the doorway and its foot, to the
    // platform (122); floor beside its first two tiles on its west side.
    for (const char* heights : {"  heights   17: 0 0 0 0 0 0 0 2 2 0\n", "  heights   18: 0 2 2 2 2 2 2 2 2 0\n",
                                "  heights   19: 0 2 2 2 2 2 2 22 22 0\n", "  heights   20: 0 2 2 2 2 2 2 62 62 0\n",
                                "  heights   21: 0 0 0 0 0 0 0 102 102 0\n",
                                "  heights   22: 0 122 122 122 122 122 122 122 122 0\n"})
        EXPECT_NE(sampleRun.out.find(heights), std::string::npos) << heights << sampleRun.out;

    file.grids[1].storedWidth = 0;
    const ToolRun refused = runTool(TARN_LEVEL, "dump grid " + write("damaged_pf", file));
    EXPECT_EQ(refused.status, 1) << refused.out;
    EXPECT_NE(refused.out.find("grid 1 is refused"), std::string::npos) << refused.out;
    // The grid before the damaged one is printed, as the game keeps it.
    EXPECT_NE(refused.out.find("grids 1\ngrid 0: 3 x 2 tiles of 100"), std::string::npos) << refused.out;
    EXPECT_EQ(refused.out.find("grid 1:"), std::string::npos) << refused.out;
}
