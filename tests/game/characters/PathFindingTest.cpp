// The path finder over writer-made grids: results of the search, its budget and tie order,
// routes across connected grids, straight lines, smoothing, zones, costs and the generations.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/game/characters/GridFixture.h"

using namespace tarn::test;

namespace {

// Tile (c, r) of grid 0 of `finder`, as a world point.
float cx(int c) { return static_cast<float>(c * 100); }
float cz(int r) { return static_cast<float>(r * 100); }

std::string routeOf(const Path& path)
{
    std::string text;
    for (int i = 0; i < path.count; ++i)
        text += "(" + std::to_string(path.items[i]->column) + "," + std::to_string(path.items[i]->row) + ")";
    return text;
}

} // namespace

TEST(PathSearch, SameTileGivesGoalReachedAndAnEmptyRoute)
{
    Finder finder(oneGrid(PathGridRecord::fromMap({"...", "..."}, 100)));
    Path path;
    EXPECT_EQ(finder->ComputePath(cx(1) + 10, cz(1), 0, cx(1) - 20, cz(1) + 30, 0, &path, false),
              PathFinding::k_goalReached);
    EXPECT_EQ(path.count, 0);
    EXPECT_EQ(finder->GetPathLength(&path), 0.f);
}

TEST(PathSearch, StraightAndDiagonalRoutesCountTenAndFourteen)
{
    Finder finder(oneGrid(PathGridRecord::fromMap({".....", ".....", "....."}, 100)));
    Path path;
    ASSERT_EQ(finder->ComputePath(cx(0), cz(0), 0, cx(4), cz(2), 0, &path, false), PathFinding::k_goalReached);
    ASSERT_EQ(path.count, 4);
    const PathNode* last = path.items[path.count - 1];
    EXPECT_EQ(last->column, 4);
    EXPECT_EQ(last->row, 2);
    EXPECT_EQ(last->cost, 14 + 14 + 10 + 10);
    EXPECT_EQ(last->state, PathNode::k_route);
    EXPECT_EQ(path.items[0]->parent->state, PathNode::k_routeStart);
    EXPECT_FLOAT_EQ(finder->GetPathLength(&path), 100.f * 48 / 10);
    float x = 0, z = 0;
    finder->GetNodePosition(last, x, z);
    EXPECT_EQ(x, 400.f);
    EXPECT_EQ(z, 200.f);
    EXPECT_EQ(PathFinding::GetNumPathRequests() > 0, true);
}

TEST(PathSearch, BlockedGoalHeadsForTheNearestWalkableTileOnTheLine)
{
    Finder finder(oneGrid(PathGridRecord::fromMap({"......##"}, 100)));
    Path path;
    EXPECT_EQ(finder->ComputePath(cx(0), 0, 0, cx(7), 0, 0, &path, false), PathFinding::k_substituteReached);
    ASSERT_GT(path.count, 0);
    EXPECT_EQ(path.items[path.count - 1]->column, 5);
    // A goal off the grid is handled the same way.
    EXPECT_EQ(finder->ComputePath(cx(0), 0, 0, cx(40), 0, 0, &path, false), PathFinding::k_substituteReached);
    EXPECT_EQ(path.items[path.count - 1]->column, 5);
    // A blocked start moves toward the goal first.
    EXPECT_EQ(finder->ComputePath(cx(7), 0, 0, cx(0), 0, 0, &path, false), PathFinding::k_goalReached);
    // Nothing walkable between a blocked start and the goal's direction.
    Finder walled(oneGrid(PathGridRecord::fromMap({"###...."}, 100)));
    EXPECT_EQ(walled->ComputePath(cx(1), 0, 0, cx(-5), 0, 0, &path, false), PathFinding::k_noPath);
    EXPECT_EQ(path.count, 0);
}

TEST(PathSearch, WalledOffGoalGivesTheRouteToTheLowestEstimate)
{
    Finder finder(oneGrid(PathGridRecord::fromMap({"...#..", "...#..", "...#.."}, 100)));
    Path path;
    EXPECT_EQ(finder->ComputePath(cx(0), cz(1), 0, cx(5), cz(1), 0, &path, false), PathFinding::k_partialPath);
    ASSERT_GT(path.count, 0);
    const PathNode* best = path.items[path.count - 1];
    EXPECT_EQ(best->column, 2);
    // Of the three tiles of column 2, the one on the goal's row has the lowest estimate.
    EXPECT_EQ(best->row, 1);

    // The start itself is the best: no route.
    Finder boxed(oneGrid(PathGridRecord::fromMap({".#..", "##.."}, 100)));
    EXPECT_EQ(boxed->ComputePath(cx(0), cz(0), 0, cx(3), cz(1), 0, &path, false), PathFinding::k_noPath);
    EXPECT_EQ(path.count, 0);
}

TEST(PathSearch, TheBudgetStopsALongMazeWithTheBestPartialRoute)
{
    // A serpentine of 41 columns by 81 rows: far more than 1,500 tiles to expand.
    std::vector<std::string> rows;
    for (int r = 0; r < 81; ++r)
    {
        std::string row(41, '.');
        if (r % 2 == 1)
        {
            row.assign(41, '#');
            row[(r / 2) % 2 == 0 ? 40 : 0] = '.';
        }
        rows.push_back(row);
    }
    Finder finder(oneGrid(PathGridRecord::fromMap(rows, 100)));
    Path path;
    PathFinding::ResetDebugStats();
    EXPECT_EQ(finder->ComputePath(cx(0), cz(0), 0, cx(0), cz(80), 0, &path, false), PathFinding::k_partialPath);
    EXPECT_EQ(finder->GetInvestigatedCount(), PathFinding::k_maxInvestigated + 1);
    EXPECT_EQ(PathFinding::GetNumPathRequests(), 1);
    EXPECT_EQ(PathFinding::GetNumInvestigatedNodes(), 1501);
    EXPECT_EQ(PathFinding::GetHighestCost(), 1501);
    ASSERT_GT(path.count, 0);
    // The route is whole: each step a neighbour of the one before.
    const PathNode* previous = path.items[0]->parent;
    for (int i = 0; i < path.count; ++i)
    {
        EXPECT_LE(std::abs(path.items[i]->column - previous->column), 1);
        EXPECT_LE(std::abs(path.items[i]->row - previous->row), 1);
        previous = path.items[i];
    }
    EXPECT_GT(path.items[path.count - 1]->row, 10);
    EXPECT_EQ(finder->RenderDebug(0), 1501);
    EXPECT_EQ(finder->GetInvestigatedCount(), 0);
}

TEST(PathSearch, ARouteHandedOutAgainCountsAsTheSearchItRepeats)
{
    // Around a wall, so that the search looks at more tiles than the route holds; blocked rows
    // below make the node pool large enough for the route to be kept.
    std::vector<std::string> rows = {"......", ".####.", "......"};
    rows.resize(12, "######");
    Finder finder(oneGrid(PathGridRecord::fromMap(rows, 100)));
    Path path;
    PathFinding::ResetDebugStats();
    ASSERT_EQ(finder->ComputePath(cx(2), cz(0), 0, cx(2), cz(2), 0, &path, false), PathFinding::k_goalReached);
    const int searched = finder->GetInvestigatedCount();
    ASSERT_GT(searched, path.count);
    ASSERT_EQ(finder->ComputePath(cx(2), cz(0), 0, cx(2), cz(2), 0, &path, false), PathFinding::k_goalReached);
    EXPECT_EQ(finder->GetInvestigatedCount(), searched);
    EXPECT_EQ(PathFinding::GetNumPathRequests(), 2);
    EXPECT_EQ(PathFinding::GetNumInvestigatedNodes(), 2 * searched);
    EXPECT_EQ(PathFinding::GetHighestCost(), searched);
}

TEST(PathSearch, EqualScoresExpandInOrderOfEntry)
{
    // Around a blocked tile: the routes left and right of it cost the same, and the left
    // neighbour (0, 1) enters the open list before the right one (2, 1), so it is expanded
    // first and reaches the goal first.
    Finder finder(oneGrid(PathGridRecord::fromMap({"...", ".#.", "..."}, 100)));
    Path path;
    ASSERT_EQ(finder->ComputePath(cx(1), cz(0), 0, cx(1), cz(2), 0, &path, false), PathFinding::k_goalReached);
    EXPECT_EQ(routeOf(path), "(0,1)(1,2)");
    // The search is not optimal, but where the estimate is exact it takes the straight line.
    Finder field(oneGrid(PathGridRecord::fromMap({"..", "..", ".."}, 100)));
    ASSERT_EQ(field->ComputePath(cx(0), cz(0), 0, cx(0), cz(2), 0, &path, false), PathFinding::k_goalReached);
    EXPECT_EQ(routeOf(path), "(0,1)(0,2)");
}

TEST(PathSearch, StepHeightsAndJumpDowns)
{
    PathGridRecord record = PathGridRecord::fromMap({"....."}, 100);
    const int heights[] = {0, 30, 60, 200, 200};
    for (int c = 0; c < 5; ++c)
        record.setHeight(c, 0, heights[c]);
    Path path;
    {
        Finder finder(oneGrid(record));
        // The cliff of 140 stops the climb.
        EXPECT_EQ(finder->ComputePath(cx(0), 0, 0, cx(4), 0, 0, &path, false), PathFinding::k_partialPath);
        EXPECT_EQ(path.items[path.count - 1]->column, 2);
        // Climbing 30 over a tile of 100 costs 10 + 3 per step.
        EXPECT_EQ(path.items[0]->cost, 13);
        // Down the cliff needs a jumpable edge.
        EXPECT_EQ(finder->ComputePath(cx(4), 0, 0, cx(0), 0, 0, &path, false), PathFinding::k_partialPath);
    }
    record.setJumpable(3, 0, true);
    Finder finder(oneGrid(record));
    EXPECT_EQ(finder->ComputePath(cx(4), 0, 0, cx(0), 0, 0, &path, false), PathFinding::k_goalReached);
}

TEST(PathSearch, UseCostSteersAroundExpensiveTilesAndCostsSaturate)
{
    Finder finder(oneGrid(PathGridRecord::fromMap({".....", ".....", "....."}, 100)));
    Path path;
    finder->UpdateTileCost(0, cx(2), cz(1), 100, 0, 0);
    ASSERT_EQ(finder->ComputePath(cx(0), cz(1), 0, cx(4), cz(1), 0, &path, true), PathFinding::k_goalReached);
    for (int i = 0; i < path.count; ++i)
        EXPECT_FALSE(path.items[i]->column == 2 && path.items[i]->row == 1) << routeOf(path);
    ASSERT_EQ(finder->ComputePath(cx(0), cz(1), 0, cx(4), cz(1), 0, &path, false), PathFinding::k_goalReached);
    EXPECT_EQ(routeOf(path), "(1,1)(2,1)(3,1)(4,1)");

    // A long corridor of the dearest tiles: the cost stops at 32,767 instead of wrapping.
    PathGridRecord corridor = PathGridRecord::fromMap({std::string(40, '.')}, 100);
    Finder dear(oneGrid(corridor));
    for (int c = 0; c < 40; ++c)
        dear->UpdateTileCost(0, cx(c), 0, 120, 0, 0);
    ASSERT_EQ(dear->ComputePath(cx(0), 0, 0, cx(39), 0, 0, &path, true), PathFinding::k_goalReached);
    EXPECT_EQ(path.items[path.count - 1]->cost, PathFinding::k_maxCost);
    for (int i = 1; i < path.count; ++i)
        EXPECT_GE(path.items[i]->cost, path.items[i - 1]->cost);
}

TEST(PathZones, UpdateTileCostFallsOffByRing)
{
    Finder finder(oneGrid(PathGridRecord::fromMap(std::vector<std::string>(7, "......."), 100)));
    PathFindingGrid* grid = finder->GetGrid(0);
    auto costAt = [&](int c, int r) { return PathFindingGrid::Cost(*grid->GetRealTile(c, r)); };
    finder->UpdateTileCost(0, cx(3), cz(3), 50, 2, 20);
    EXPECT_EQ(costAt(3, 3), 50);
    EXPECT_EQ(costAt(2, 4), 30);
    EXPECT_EQ(costAt(5, 1), 10);
    EXPECT_EQ(costAt(6, 3), 0);
    finder->UpdateTileCost(0, cx(3), cz(3), 100, 0, 0); // 150 would pass 120: unchanged
    EXPECT_EQ(costAt(3, 3), 50);
    finder->UpdateTileCost(0, cx(3), cz(3), -50, 2, 20);
    EXPECT_EQ(costAt(3, 3), 0);
    EXPECT_EQ(costAt(2, 4), 0);
    EXPECT_EQ(costAt(5, 1), 0);
    finder->UpdateTileCost(0, cx(3), cz(3), -10, 0, 0); // below 0: unchanged
    EXPECT_EQ(costAt(3, 3), 0);
    // A negative radius, a huge radius near the edge, and a grid that does not exist.
    finder->UpdateTileCost(0, cx(3), cz(3), 50, -1, 0);
    EXPECT_EQ(costAt(3, 3), 0);
    finder->UpdateTileCost(0, cx(0), cz(0), 5, 2000000000, 0);
    EXPECT_EQ(costAt(6, 6), 5);
    finder->UpdateTileCost(3, cx(0), cz(0), 5, 1, 0);
}

TEST(PathZones, ObstructedAndJumpableRectangles)
{
    Finder finder(oneGrid(PathGridRecord::fromMap({"....", "....", "...."}, 100)));
    finder->SetZoneObstructed(cx(1), cz(0), cx(2), cz(1), 0, true);
    finder->SetZoneObstructed(cx(2), cz(1), cx(9), cz(9), 0, true); // clamped into the grid
    EXPECT_TRUE(finder->IsZoneObstructed(cx(1), cz(1), cx(1), cz(1), 0));
    EXPECT_FALSE(finder->IsZoneObstructed(cx(0), cz(2), cx(1), cz(2), 0));
    finder->SetZoneObstructed(cx(1), cz(0), cx(2), cz(1), 0, false);
    EXPECT_FALSE(finder->IsZoneObstructed(cx(1), cz(0), cx(1), cz(1), 0));
    EXPECT_TRUE(finder->IsZoneObstructed(cx(2), cz(1), cx(2), cz(1), 0)); // still under the second obstacle
    // An obstructed tile reads as blocked to the search.
    Path path;
    finder->SetZoneObstructed(cx(0), cz(1), cx(3), cz(1), 0, true);
    EXPECT_EQ(finder->ComputePath(cx(0), cz(0), 0, cx(0), cz(2), 0, &path, false), PathFinding::k_noPath);
    // Rows reversed: nothing.
    finder->SetZoneJumpable(cx(0), cz(2), cx(3), cz(0), 0, true);
    EXPECT_FALSE(PathFindingGrid::IsJumpable(*finder->GetRealTile(0, cx(1), cz(1))));
    finder->SetZoneJumpable(cx(0), cz(0), cx(3), cz(2), 0, true);
    EXPECT_TRUE(PathFindingGrid::IsJumpable(*finder->GetRealTile(0, cx(1), cz(1))));
    finder->SetTileJumpable(cx(1), cz(1), 0, false);
    EXPECT_FALSE(PathFindingGrid::IsJumpable(*finder->GetRealTile(0, cx(1), cz(1))));
    float x = 130, z = 270;
    finder->SnapOnTile(0, x, z);
    EXPECT_EQ(x, 100.f);
    EXPECT_EQ(z, 300.f);
    EXPECT_TRUE(finder->IsInBounds(0, 349, 249));
    EXPECT_FALSE(finder->IsInBounds(0, 351, 0));
}

TEST(PathLines, IsPathClearOnOneGridAndAcrossTwo)
{
    // Grid 0 a ground floor; grid 1 a landing beside it, on the same tiles' row, higher.
    PathGridFile file;
    file.grids.push_back(PathGridRecord::fromMap({"....##"}, 100));
    file.grids.push_back(PathGridRecord::fromMap({"......"}, 100));
    for (int c = 0; c < 6; ++c)
        file.grids[1].setHeight(c, 0, c < 4 ? 0 : 100);
    {
        Finder finder(file);
        EXPECT_TRUE(finder->IsPathClear(cx(0), 0, 0, cx(3), 0, 0));
        EXPECT_FALSE(finder->IsPathClear(cx(0), 0, 0, cx(5), 0, 0));
        EXPECT_FALSE(finder->IsPathClear(cx(0), 0, -1, cx(3), 0, 0));
        EXPECT_FALSE(finder->IsPathClear(cx(0), 0, 0, cx(9), 0, 0)); // end outside the grid
        // The end's floor is 100 above the start's: more than one step.
        EXPECT_FALSE(finder->IsPathClear(cx(0), 0, 0, cx(5), 0, 1));
        int grid = -1;
        EXPECT_TRUE(finder->IsPathClearNextFloor(cx(0), 0, 0, cx(3), 0, grid));
        EXPECT_EQ(grid, 0);
    }
    for (int c = 0; c < 6; ++c)
        file.grids[1].setHeight(c, 0, 20);
    Finder finder(file);
    EXPECT_TRUE(finder->IsPathClear(cx(0), 0, 0, cx(5), 0, 1));
    int grid = -1;
    EXPECT_TRUE(finder->IsPathClearNextFloor(cx(0), 0, 0, cx(5), 0, grid));
    EXPECT_EQ(grid, 1);
    // The grid walk moves the point to the centre of the tile where it stopped.
    float x = cx(0) + 20, z = 10;
    EXPECT_FALSE(finder->WalkTiles(0, x, z, cx(5), 0, false, true));
    EXPECT_EQ(x, cx(4));
    EXPECT_EQ(z, 0.f);
}

TEST(PathGrids, ConnectionPointsLinkBothWaysAndRoutesCrossThem)
{
    // Grid 0: a yard whose right end is a connection point; grid 1: a deck to the right, 300
    // higher, starting with a connection point beside it. (The node pool holds as many nodes
    // as the largest grid has tiles, so the deck is the larger.)
    PathGridFile file;
    file.grids.push_back(PathGridRecord::fromMap({"....c"}, 100));
    file.grids.push_back(PathGridRecord::fromMap({"c....", ".....", "....."}, 100, 500, 0, 300));
    // A lone connection point that meets nothing loses its mark.
    file.grids[0].tiles[0] = pathTileWord({true, false, 15, 0, 0, 0, 0});
    Finder finder(file);
    const PathFindingGrid::Tile yard = *finder->GetRealTile(0, cx(4), 0);
    const PathFindingGrid::Tile deck = *finder->GetRealTile(1, 500, 0);
    EXPECT_EQ(PathFindingGrid::Connection(yard), 2);
    EXPECT_EQ(PathFindingGrid::Connection(deck), 1);
    EXPECT_EQ(PathFindingGrid::Connection(*finder->GetRealTile(0, 0, 0)), 0);

    Path path;
    ASSERT_EQ(finder->ComputePath(cx(0), 0, 0, 900, 0, 1, &path, false), PathFinding::k_goalReached);
    EXPECT_EQ(routeOf(path), "(1,0)(2,0)(3,0)(4,0)(0,0)(1,0)(2,0)(3,0)(4,0)");
    EXPECT_EQ(path.items[4]->grid, 1);
    ASSERT_EQ(finder->ComputePath(900, 0, 1, cx(0), 0, 0, &path, false), PathFinding::k_goalReached);
    EXPECT_EQ(path.items[path.count - 1]->grid, 0);

    // Overlapping floors at the same height link without marks; a floor two steps higher
    // does not.
    PathGridFile overlap;
    overlap.grids.push_back(PathGridRecord::fromMap({"....", "...."}, 100));
    overlap.grids.push_back(PathGridRecord::fromMap(std::vector<std::string>(4, "........"), 100, 300, 0, 30));
    overlap.grids.push_back(PathGridRecord::fromMap({"....", "...."}, 100, 300, 0, 200));
    Finder joined(overlap);
    EXPECT_EQ(PathFindingGrid::Connection(*joined->GetRealTile(0, 300, 0)), 2);
    EXPECT_EQ(PathFindingGrid::Connection(*joined->GetRealTile(1, 300, 100)), 1);
    ASSERT_EQ(joined->ComputePath(0, 0, 0, 600, 100, 1, &path, false), PathFinding::k_goalReached);
    EXPECT_NE(joined->ComputePath(0, 0, 0, 600, 100, 2, &path, false), PathFinding::k_goalReached);
}

TEST(PathGrids, AFloorWithoutAGridIsOutsideEverywhere)
{
    Finder finder(oneGrid(PathGridRecord::fromMap({"...."}, 100)));
    Path path;
    EXPECT_EQ(finder->ComputePath(0, 0, 1, cx(3), 0, 1, &path, false), PathFinding::k_noPath);
    EXPECT_EQ(finder->ComputePath(0, 0, 0, cx(3), 0, 1, &path, false), PathFinding::k_noPath);
    EXPECT_EQ(finder->ComputePath(0, 0, -1, cx(3), 0, 0, &path, false), PathFinding::k_noPath);
    EXPECT_FALSE(finder->IsPathClear(0, 0, 1, cx(3), 0, 1));
    float x = 0, z = 0;
    EXPECT_FALSE(finder->WalkTiles(5, x, z, 300, 0, true, true));
    EXPECT_FALSE(PathFindingGrid::Walkable(*finder->GetTile(7, 0, 0)));
    finder->SetZoneObstructed(0, 0, 300, 0, 4, true);
    EXPECT_FALSE(finder->IsZoneObstructed(0, 0, 300, 0, 4));
    EXPECT_FALSE(finder->IsHole(0, 0, 4, 3));

    // No grids at all.
    Finder empty((PathGridFile()));
    EXPECT_EQ(empty->GetNodeCapacity(), 0);
    EXPECT_EQ(empty->ComputePath(0, 0, 0, 100, 0, 0, &path, false), PathFinding::k_noPath);
}

TEST(PathSearch, The64000thRequestStartsAFreshPool)
{
    Finder finder(oneGrid(PathGridRecord::fromMap({"...."}, 100)));
    EXPECT_EQ(finder->GetGeneration(), 1);
    Path path;
    finder->ComputePath(0, 0, 0, cx(3), 0, 0, &path, false);
    EXPECT_EQ(finder->GetGeneration(), 2);
    finder->SetGeneration(PathFinding::k_generationCycle - 1);
    EXPECT_EQ(finder->ComputePath(0, 0, 0, cx(3), 0, 0, &path, false), PathFinding::k_goalReached);
    EXPECT_EQ(finder->GetGeneration(), 1);
    EXPECT_EQ(path.count, 3);
    // Nodes stamped with generation 1 long ago are gone with the pool, so the search runs
    // on fresh nodes.
    EXPECT_EQ(finder->ComputePath(0, 0, 0, cx(3), 0, 0, &path, false), PathFinding::k_goalReached);
    EXPECT_EQ(finder->GetGeneration(), 2);
}

TEST(PathSmoothing, RoundPathCornersTakesOnlyAWalkableSide)
{
    Path path;
    {
        // The search takes the diagonal past the blocked corner (it does not test corners).
        Finder finder(oneGrid(PathGridRecord::fromMap({".#", ".."}, 100)));
        ASSERT_EQ(finder->ComputePath(cx(0), cz(0), 0, cx(1), cz(1), 0, &path, false), PathFinding::k_goalReached);
        ASSERT_EQ(routeOf(path), "(1,1)");
        PathNode* diagonal = path.items[0];
        finder->RoundPathCorners(cx(0), cz(0), 0, &path);
        EXPECT_EQ(routeOf(path), "(0,1)");
        EXPECT_EQ(diagonal->state, PathNode::k_rounded);
        EXPECT_EQ(path.items[0]->state, PathNode::k_route);
    }
    {
        // Both sides blocked: the diagonal stays.
        Finder finder(oneGrid(PathGridRecord::fromMap({".#", "#."}, 100)));
        ASSERT_EQ(finder->ComputePath(cx(0), cz(0), 0, cx(1), cz(1), 0, &path, false), PathFinding::k_goalReached);
        finder->RoundPathCorners(cx(0), cz(0), 0, &path);
        EXPECT_EQ(routeOf(path), "(1,1)");
    }
    {
        // Both sides walkable: the side whose height lies between the two ends.
        PathGridRecord record = PathGridRecord::fromMap({"..", ".."}, 100);
        record.setHeight(1, 1, 20);
        record.setHeight(1, 0, 10);
        record.setHeight(0, 1, 30);
        Finder finder(oneGrid(record));
        ASSERT_EQ(finder->ComputePath(cx(0), cz(0), 0, cx(1), cz(1), 0, &path, false), PathFinding::k_goalReached);
        finder->RoundPathCorners(cx(0), cz(0), 0, &path);
        EXPECT_EQ(routeOf(path), "(1,0)");
    }
}

TEST(PathSmoothing, FindFarthestClearNodeFollowsTheRouteWhileTheLineIsClear)
{
    Path path;
    {
        Finder finder(oneGrid(PathGridRecord::fromMap({".......", ".......", "......."}, 100)));
        ASSERT_EQ(finder->ComputePath(cx(0), cz(1), 0, cx(6), cz(1), 0, &path, false), PathFinding::k_goalReached);
        PathNode* farthest = finder->FindFarthestClearNode(cx(0), cz(1), 0, &path);
        EXPECT_EQ(farthest, path.items[path.count - 1]);
        EXPECT_EQ(farthest->state, PathNode::k_farthest);
    }
    {
        // Around a pillar: the answer is a route node that the start sees in a straight line.
        Finder finder(oneGrid(PathGridRecord::fromMap({".....", "..#..", "....."}, 100)));
        ASSERT_EQ(finder->ComputePath(cx(0), cz(1), 0, cx(4), cz(1), 0, &path, false), PathFinding::k_goalReached);
        PathNode* farthest = finder->FindFarthestClearNode(cx(0), cz(1), 0, &path);
        ASSERT_NE(farthest, nullptr);
        EXPECT_NE(farthest, path.items[path.count - 1]);
        float x = 0, z = 0;
        finder->GetNodePosition(farthest, x, z);
        EXPECT_TRUE(farthest == path.items[0] || finder->IsPathClear(cx(0), cz(1), 0, x, z, 0));
    }
    Path empty;
    Finder finder(oneGrid(PathGridRecord::fromMap({".."}, 100)));
    EXPECT_EQ(finder->FindFarthestClearNode(0, 0, 0, &empty), nullptr);
}

TEST(PathZones, IsHoleCountsLevelGroundBothWays)
{
    // A level floor of 5 x 3 tiles, ringed by tiles 300 higher.
    std::vector<std::string> rows(5, ".......");
    PathGridRecord record = PathGridRecord::fromMap(rows, 100);
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 7; ++c)
            if (r == 0 || r == 4 || c == 0 || c == 6)
                record.setHeight(c, r, 300);
    Finder finder(oneGrid(record));
    // From the middle: 3 level tiles right (offset 0 included) and 3 left again; 2 down, 2 up.
    EXPECT_FALSE(finder->IsHole(cx(3), cz(2), 0, 4));
    EXPECT_TRUE(finder->IsHole(cx(3), cz(2), 0, 5));
    EXPECT_FALSE(finder->IsHole(cx(3), cz(2), 0, 0));
    // A huge n counts no further than the grid.
    EXPECT_TRUE(finder->IsHole(cx(3), cz(2), 0, 2000000000));
}

// The sample level: the route from the middle of the hall onto the vault's platform goes
// through both doorways, around the gallery's low wall and up the ramp, one tile at a time,
// every step walkable and within the step height. Neither the low wall nor the ledge is a
// straight line; the ramp is.
TEST(PathSample, TheRouteOntoThePlatformTakesBothDoorsAndTheRamp)
{
    GridList grids;
    ASSERT_TRUE(readGrids(sampleLevelFile("sample_floor0.pf"), grids));
    ASSERT_EQ(grids.size(), 1u);
    Finder finder(std::move(grids), 40);
    PathFindingGrid* grid = finder->GetGrid(0);
    Path path;
    ASSERT_EQ(finder->ComputePath(0, 400, 0, 0, 2200, 0, &path, false), PathFinding::k_goalReached);
    ASSERT_GT(path.count, 0);

    int column = 0, row = 0;
    grid->WorldToTilePosition(0, 400, column, row);
    int height = PathFindingGrid::Height(*grid->GetRealTile(column, row));
    int hallDoor = 0, vaultDoor = 0;
    std::vector<int> ramp;
    for (int i = 0; i < path.count; ++i)
    {
        const PathNode* node = path.items[i];
        const PathFindingGrid::Tile tile = *grid->GetRealTile(node->column, node->row);
        float x = 0, z = 0;
        finder->GetNodePosition(node, x, z);
        const std::string at = "step " + std::to_string(i) + " at " + std::to_string(x) + ", " + std::to_string(z);
        EXPECT_TRUE(PathFindingGrid::Walkable(tile)) << at;
        EXPECT_LE(std::abs(node->column - column), 1) << at;
        EXPECT_LE(std::abs(node->row - row), 1) << at;
        EXPECT_LE(std::abs(PathFindingGrid::Height(tile) - height), finder->GetStepHeight()) << at;
        // The rows along the walls between rooms, open only at the doors.
        if (z == 850)
        {
            ++hallDoor;
            EXPECT_LT(std::fabs(x), 100) << at;
        }
        if (z == 1650)
        {
            ++vaultDoor;
            EXPECT_TRUE(x > 220 && x < 380) << at;
        }
        // The low wall: x −200 to 200 across z 1190–1210, in rows 1150 and 1250.
        EXPECT_FALSE((z == 1150 || z == 1250) && std::fabs(x) < 200) << at;
        if (x > 200 && x < 400 && z > 1800 && z < 2100 && (ramp.empty() || ramp.back() != PathFindingGrid::Height(tile)))
            ramp.push_back(PathFindingGrid::Height(tile));
        column = node->column;
        row = node->row;
        height = PathFindingGrid::Height(tile);
    }
    EXPECT_GE(hallDoor, 1);
    EXPECT_GE(vaultDoor, 1);
    EXPECT_EQ(ramp, (std::vector<int>{22, 62, 102}));
    EXPECT_EQ(height, 122);

    EXPECT_FALSE(finder->IsPathClear(0, 1050, 0, 0, 1350, 0));
    EXPECT_TRUE(finder->IsPathClear(-250, 1050, 0, -250, 1350, 0));
    EXPECT_FALSE(finder->IsPathClear(150, 2050, 0, 150, 2150, 0));
    EXPECT_TRUE(finder->IsPathClear(350, 1750, 0, 350, 2150, 0));
    EXPECT_FALSE(finder->IsPathClear(-250, 1750, 0, -250, 2150, 0));
}
