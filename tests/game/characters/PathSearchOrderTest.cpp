// The path finder takes its open nodes in the order of a plain scan of the open list: searches
// over seeded random floors (blocked and obstructed tiles, slopes, jumpable edges, tile costs,
// overlapping floors linked where they meet, the node budget and the node pool running out)
// give the same result, route and count of investigated nodes as a search written here step
// for step with the open list scanned in full on every step. A route the finder hands out
// again from those it keeps reads, through every reader of routes, as a fresh search's.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "tests/game/characters/GridFixture.h"

using namespace tarn::test;

namespace
{

constexpr int kTileSize = 100;
constexpr int kStepHeight = 40;

// The search over the finder's grids with the open list an array scanned in full for the
// lowest cost + estimate (the earlier entry on a tie), whose emptied slot takes the last
// entry; nodes handed out one a tile up to the finder's capacity, as the finder does.
class ScanSearch
{
public:
    struct Step
    {
        int column, row, grid, cost;
        bool operator==(const Step&) const = default;
    };
    // What the runs came across, so that the test can tell every branch was taken.
    int lowered = 0, poolRanOut = 0, budgetCut = 0;

    explicit ScanSearch(PathFinding& finder) : m_finder(finder) {}

    int run(int c0, int r0, int g0, int c1, int r1, int g1, bool useCost, std::vector<Step>& route, int& investigated)
    {
        m_nodes.clear();
        m_index.clear();
        m_open.clear();
        route.clear();
        investigated = 0;
        const int start = node(c0, r0, g0);
        if (start < 0 || !PathFindingGrid::Walkable(*m_nodes[static_cast<std::size_t>(start)].tile))
            return -1; // the test asks only from walkable tiles
        int goal = node(c1, r1, g1);
        if (goal < 0)
            return -1;
        const int requested = goal;
        if (!PathFindingGrid::Walkable(*at(goal).tile))
        {
            int c = c1, r = r1;
            if (!m_finder.GetGrid(g1)->FindClosestValidTile(at(start).column, at(start).row, c, r))
                return PathFinding::k_noPath;
            goal = node(c, r, g1);
            if (goal < 0)
                return PathFinding::k_noPath;
        }
        at(start).estimate = estimate(start, goal);
        add(start);
        int best = start, out = -1, result = 0;
        while (!m_open.empty())
        {
            std::size_t pick = 0;
            for (std::size_t i = 1; i < m_open.size(); ++i)
                if (score(m_open[i]) < score(m_open[pick]))
                    pick = i;
            const int n = m_open[pick];
            m_open[pick] = m_open.back();
            m_open.pop_back();
            at(n).state = PathNode::k_closed;
            if (n == goal)
            {
                out = goal;
                result = goal == requested ? PathFinding::k_goalReached : PathFinding::k_substituteReached;
                break;
            }
            if (at(n).estimate < at(best).estimate ||
                (at(n).estimate == at(best).estimate && at(n).cost < at(best).cost))
                best = n;
            investigate(n, goal, useCost);
            if (++investigated > PathFinding::k_maxInvestigated)
            {
                ++budgetCut;
                break;
            }
        }
        if (out < 0)
        {
            out = best;
            result = best != start ? PathFinding::k_partialPath : PathFinding::k_noPath;
        }
        for (int k = out; at(k).parent >= 0; k = at(k).parent)
            route.push_back({at(k).column, at(k).row, at(k).grid, at(k).cost});
        std::reverse(route.begin(), route.end());
        return result;
    }

private:
    struct Node
    {
        int column, row, grid;
        const PathFindingGrid::Tile* tile;
        int cost = 0, estimate = 0, parent = -1, state = PathNode::k_fresh;
    };

    Node& at(int n) { return m_nodes[static_cast<std::size_t>(n)]; }
    int score(int n) { return at(n).cost + at(n).estimate; }
    static int height(const Node& n) { return PathFindingGrid::Height(*n.tile); }

    int node(int column, int row, int grid)
    {
        PathFindingGrid* g = m_finder.GetGrid(grid);
        if (!g || !g->IsInside(column, row))
            return -1;
        const auto key = std::make_tuple(grid, column, row);
        if (const auto found = m_index.find(key); found != m_index.end())
            return found->second;
        if (static_cast<int>(m_nodes.size()) >= m_finder.GetNodeCapacity())
        {
            ++poolRanOut;
            return -1;
        }
        m_nodes.push_back({column, row, grid, g->GetTile(column, row)});
        return m_index[key] = static_cast<int>(m_nodes.size()) - 1;
    }

    void add(int n)
    {
        if (static_cast<int>(m_open.size()) >= m_finder.GetNodeCapacity())
            return;
        at(n).state = PathNode::k_open;
        m_open.push_back(n);
    }

    int estimate(int n, int goal)
    {
        int c = at(n).column, r = at(n).row;
        const PathFindingGrid* from = m_finder.GetGrid(at(n).grid);
        const PathFindingGrid* to = m_finder.GetGrid(at(goal).grid);
        if (from != to)
            from->ConvertTo(to, c, r);
        const int dh = std::abs(height(at(n)) - height(at(goal))) / m_finder.GetTileSize();
        return std::min(10 * (std::abs(c - at(goal).column) + std::abs(r - at(goal).row) + dh), PathFinding::k_maxCost);
    }

    void adjacent(int from, int to, int stepCost, int goal, bool useCost)
    {
        if (to < 0 || at(to).state == PathNode::k_closed)
            return;
        if (!PathFindingGrid::Walkable(*at(to).tile))
        {
            at(to).state = PathNode::k_closed;
            return;
        }
        const bool jumpDown = PathFindingGrid::IsJumpable(*at(from).tile) && height(at(to)) <= height(at(from));
        int cost = stepCost;
        if (at(to).grid == at(from).grid)
        {
            if (!jumpDown)
            {
                const int d = std::abs(height(at(to)) - height(at(from)));
                if (d > kStepHeight)
                    return;
                cost += d * 10 / m_finder.GetTileSize();
            }
        }
        else if (!jumpDown && PathFindingGrid::Connection(*at(to).tile) != at(from).grid + 1)
            return;
        if (useCost)
            cost += 10 * PathFindingGrid::Cost(*at(to).tile);
        const int total = std::clamp(at(from).cost + cost, -PathFinding::k_maxCost, PathFinding::k_maxCost);
        if (at(to).state == PathNode::k_open)
        {
            if (total < at(to).cost)
            {
                ++lowered;
                at(to).cost = total;
                at(to).estimate = estimate(to, goal);
                at(to).parent = from;
            }
        }
        else if (at(to).state == PathNode::k_fresh)
        {
            at(to).cost = total;
            at(to).estimate = estimate(to, goal);
            at(to).parent = from;
            add(to);
        }
    }

    void investigate(int n, int goal, bool useCost)
    {
        static const int around[8][3] = {{-1, 1, 14}, {-1, 0, 10}, {-1, -1, 14}, {0, 1, 10},
                                         {0, -1, 10}, {1, 1, 14},  {1, 0, 10},   {1, -1, 14}};
        const int c = at(n).column, r = at(n).row, g = at(n).grid;
        for (const auto& a : around)
            adjacent(n, node(c + a[0], r + a[1], g), a[2], goal, useCost);
        const int connection = PathFindingGrid::Connection(*at(n).tile);
        PathFindingGrid* other = connection > 0 ? m_finder.GetGrid(connection - 1) : nullptr;
        if (!other)
            return;
        int cc = c, rc = r;
        m_finder.GetGrid(g)->ConvertTo(other, cc, rc);
        static const int sides[4][2] = {{-1, 0}, {0, 1}, {0, -1}, {1, 0}};
        for (const auto& side : sides)
            adjacent(n, node(cc + side[0], rc + side[1], connection - 1), 10, goal, useCost);
    }

    PathFinding& m_finder;
    std::vector<Node> m_nodes;
    std::map<std::tuple<int, int, int>, int> m_index;
    std::vector<int> m_open;
};

// One to three floors over one another: blocked tiles, gentle slopes with some steps too high,
// jumpable edges, tile costs, connection points; the floors above the first lie at the same
// height or a step up and link where their walkable tiles meet.
PathGridFile randomFloors(std::mt19937& random)
{
    const auto pick = [&random](int lo, int hi)
    { return lo + static_cast<int>(random() % static_cast<unsigned>(hi - lo + 1)); };
    PathGridFile file;
    const int floors = pick(1, 3);
    const int blocked = pick(0, 35);
    for (int f = 0; f < floors; ++f)
    {
        const int width = pick(4, 64), height = pick(4, 64);
        std::vector<std::string> rows(static_cast<std::size_t>(height),
                                      std::string(static_cast<std::size_t>(width), '.'));
        for (std::string& row : rows)
            for (char& c : row)
                c = pick(0, 99) < blocked ? '#' : pick(0, 99) < 2 ? 'c' : pick(0, 99) < 3 ? 'j' : '.';
        const int originX = f == 0 ? 0 : pick(-10, 30) * kTileSize, originZ = f == 0 ? 0 : pick(-10, 30) * kTileSize;
        PathGridRecord record =
            PathGridRecord::fromMap(rows, kTileSize, originX, originZ, f == 0 ? 0 : pick(0, 1) * 30);
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < width; ++c)
            {
                // Heights by blocks of 4 tiles: most neighbours within a step, some a cliff.
                record.setHeight(c, r, ((c / 4) * 7 + (r / 4) * 13) % 5 * (pick(0, 9) == 0 ? 30 : 12));
                if (pick(0, 9) == 0)
                    record.setCost(c, r, pick(1, 8));
            }
        file.grids.push_back(record);
    }
    return file;
}

} // namespace

TEST(PathSearchOrder, RoutesAndCountsMatchAScanOfTheOpenList)
{
    std::mt19937 random(20261215);
    int searches = 0, results[4] = {0, 0, 0, 0}, multiFloorRoutes = 0;
    int lowered = 0, poolRanOut = 0, budgetCut = 0;
    for (int level = 0; level < 40; ++level)
    {
        PathGridFile file = randomFloors(random);
        Finder finder(file, kStepHeight);
        // Obstacles on some walkable tiles (their own random source, so that the floors and
        // requests stay those above): an obstructed tile reads as blocked through the grid's
        // scratch word, the lookups of both searches included.
        std::mt19937 obstacles(static_cast<unsigned>(level));
        for (std::size_t g = 0; g < file.grids.size(); ++g)
        {
            PathFindingGrid* grid = finder->GetGrid(static_cast<int>(g));
            for (int r = 0; r < grid->GetHeight(); ++r)
                for (int c = 0; c < grid->GetWidth(); ++c)
                    if (obstacles() % 16 == 0)
                        grid->SetTileObstructed(c, r, true);
        }
        ScanSearch scan(*finder.Search);
        for (int q = 0; q < 25; ++q)
        {
            const int g0 = static_cast<int>(random() % file.grids.size()),
                      g1 = static_cast<int>(random() % file.grids.size());
            const PathGridRecord& from = file.grids[static_cast<std::size_t>(g0)];
            const PathGridRecord& to = file.grids[static_cast<std::size_t>(g1)];
            const int c0 = static_cast<int>(random() % static_cast<unsigned>(from.width));
            const int r0 = static_cast<int>(random() % static_cast<unsigned>(from.height));
            const int c1 = static_cast<int>(random() % static_cast<unsigned>(to.width));
            const int r1 = static_cast<int>(random() % static_cast<unsigned>(to.height));
            if (!PathFindingGrid::Walkable(*finder->GetGrid(g0)->GetTile(c0, r0)))
                continue;
            const bool useCost = random() % 2 == 0;
            Path path;
            const int result = finder->ComputePath(from.centreX(c0), from.centreZ(r0), g0, to.centreX(c1),
                                                   to.centreZ(r1), g1, &path, useCost);
            const int investigated = finder->GetInvestigatedCount();
            std::vector<ScanSearch::Step> route, expected;
            int expectedInvestigated = 0;
            const int expectedResult = scan.run(c0, r0, g0, c1, r1, g1, useCost, expected, expectedInvestigated);
            for (int i = 0; i < path.count; ++i)
                route.push_back({path.items[i]->column, path.items[i]->row, path.items[i]->grid, path.items[i]->cost});
            const std::string request = "level " + std::to_string(level) + " request " + std::to_string(q);
            ASSERT_EQ(result, expectedResult) << request;
            ASSERT_EQ(investigated, expectedInvestigated) << request;
            ASSERT_EQ(route.size(), expected.size()) << request;
            for (std::size_t i = 0; i < route.size(); ++i)
                ASSERT_EQ(route[i], expected[i]) << request << " step " << i;
            ++searches;
            ++results[result];
            multiFloorRoutes +=
                std::any_of(route.begin(), route.end(), [&](const ScanSearch::Step& s) { return s.grid != g0; });
        }
        lowered += scan.lowered;
        poolRanOut += scan.poolRanOut;
        budgetCut += scan.budgetCut;
    }
    // Every way a search ends, and every turn of the open list, was taken.
    EXPECT_GT(searches, 500);
    for (int result = 0; result < 4; ++result)
        EXPECT_GT(results[result], 0) << "result " << result;
    EXPECT_GT(multiFloorRoutes, 0);
    EXPECT_GT(lowered, 0) << "no open node was reached more cheaply";
    EXPECT_GT(poolRanOut, 0) << "the node pool never ran out";
    EXPECT_GT(budgetCut, 0) << "the node budget never cut a search";
}

TEST(PathSearchOrder, KeptRoutesReadAsAFreshSearch)
{
    // Two finders over the same floors take the same requests and the same changes to the
    // tiles; the other keeps none. Requests come back often, with the
    // grids changed in between or not, or changed and changed back.
    std::mt19937 random(20261216);
    const auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    int replayed = 0, searchedAfterChange = 0, compared = 0;
    for (int level = 0; level < 30; ++level)
    {
        PathGridFile file = randomFloors(random);
        // Heights differ tile by tile (within a step), so that smoothing weighs them.
        for (PathGridRecord& record : file.grids)
            for (int r = 0; r < record.height; ++r)
                for (int c = 0; c < record.width; ++c)
                    record.setHeight(c, r, pick(4) * 10);
        Finder kept(file, kStepHeight), fresh(file, kStepHeight);
        fresh->SetKeepRoutes(false);
        const int floors = static_cast<int>(file.grids.size());
        // Obstacles on a tile in eight.
        for (int g = 0; g < floors; ++g)
            for (Finder* finder : {&kept, &fresh})
            {
                std::mt19937 obstacles(static_cast<unsigned>(level * 4 + g));
                PathFindingGrid* grid = (*finder)->GetGrid(g);
                for (int r = 0; r < grid->GetHeight(); ++r)
                    for (int c = 0; c < grid->GetWidth(); ++c)
                        if (obstacles() % 8 == 0)
                            grid->SetTileObstructed(c, r, true);
            }
        const auto tileOn = [&](int g)
        {
            const PathGridRecord& record = file.grids[static_cast<std::size_t>(g)];
            return std::make_tuple(g, pick(record.width), pick(record.height));
        };
        // Changes go to both finders' grids alike.
        const auto change = [&](int kind, int g, int c, int r, bool on)
        {
            for (Finder* finder : {&kept, &fresh})
            {
                PathFindingGrid* grid = (*finder)->GetGrid(g);
                if (kind == 0)
                    grid->SetTileObstructed(c, r, on);
                else if (kind == 1)
                    grid->UpdateTileCost(c, r, on ? 3 : -3);
                else
                    grid->SetTileJumpable(c, r, on);
            }
        };
        std::vector<std::array<int, 6>> requests;
        for (int i = 0; i < 5; ++i)
        {
            const auto [g0, c0, r0] = tileOn(pick(floors));
            const auto [g1, c1, r1] = tileOn(pick(floors));
            requests.push_back({c0, r0, g0, c1, r1, g1});
        }
        bool changed = false;
        for (int step = 0; step < 80; ++step)
        {
            const int what = pick(8);
            if (what <= 2)
            {
                const auto [g, c, r] = tileOn(pick(floors));
                const int kind = pick(3);
                change(kind, g, c, r, true);
                if (what == 0)
                    change(kind, g, c, r, false); // on and off again: the same tiles
                else
                    changed = true;
            }
            const std::array<int, 6>& q = requests[static_cast<std::size_t>(pick(5))];
            const PathGridRecord& from = file.grids[static_cast<std::size_t>(q[2])];
            const PathGridRecord& to = file.grids[static_cast<std::size_t>(q[5])];
            const float x0 = from.centreX(q[0]), z0 = from.centreZ(q[1]);
            const bool useCost = q[0] % 2 == 0;
            struct Read
            {
                int result = 0, investigated = 0, handedOut = 0, farthest[3] = {-1, -1, -1};
                float length = 0.f;
                std::vector<std::array<int, 3>> route;
            } read[2];
            for (int k = 0; k < 2; ++k)
            {
                PathFinding& finder = *(k == 0 ? kept : fresh).Search;
                Path path;
                read[k].result =
                    finder.ComputePath(x0, z0, q[2], to.centreX(q[3]), to.centreZ(q[4]), q[5], &path, useCost);
                read[k].investigated = finder.GetInvestigatedCount();
                read[k].handedOut = finder.GetNodesHandedOut();
                finder.RoundPathCorners(x0, z0, q[2], &path);
                for (int i = 0; i < path.count; ++i)
                    read[k].route.push_back({path.items[i]->column, path.items[i]->row, path.items[i]->grid});
                if (const PathNode* node = finder.FindFarthestClearNode(x0, z0, q[2], &path))
                    std::copy_n(std::array<int, 3>{node->column, node->row, node->grid}.begin(), 3, read[k].farthest);
                read[k].length = finder.GetPathLength(&path);
            }
            const std::string request = "level " + std::to_string(level) + " step " + std::to_string(step);
            ASSERT_EQ(read[0].result, read[1].result) << request;
            ASSERT_EQ(read[0].route, read[1].route) << request;
            ASSERT_TRUE(std::equal(read[0].farthest, read[0].farthest + 3, read[1].farthest)) << request;
            ASSERT_EQ(read[0].length, read[1].length) << request;
            // A kept route counts as the search it repeats.
            ASSERT_EQ(read[0].investigated, read[1].investigated) << request;
            ++compared;
            // Handed out again, a route gives out only its own nodes and those beside its end.
            if (read[0].handedOut < read[1].handedOut)
                ++replayed;
            else if (changed && read[0].investigated > 0)
                ++searchedAfterChange;
            changed = false;
        }
    }
    EXPECT_EQ(compared, 30 * 80);
    EXPECT_GT(replayed, 600) << "kept routes were seldom handed out";
    EXPECT_GT(searchedAfterChange, 100) << "changed tiles seldom led to a new search";
}

TEST(PathSearchOrder, ARouteAskedFromAnObstructedTileIsSearchedAgain)
{
    // The requester stands on a tile an obstacle covers (R), so the search starts from the
    // first free tile toward the goal (S) and walks down to I. Smoothing weighs the corner
    // from R to I by R's height, which it reads from the grid's scratch word: after a search
    // that word holds the height of the last obstructed tile the search looked at (O, 40),
    // not R's own (0), and the corner taken follows from it. A kept route could not give
    // the same: such a route is searched every time.
    // Open floor around, so that the node pool has room to spare.
    std::vector<std::string> rows = {".......", ".RS#...", "..I#...", ".......", "....O.."};
    rows.resize(12);
    for (std::string& row : rows)
        row.resize(20, '.');
    PathGridRecord record = PathGridRecord::fromMap(rows, 100);
    record.setHeight(2, 1, 30); // S
    record.setHeight(1, 2, 10);
    record.setHeight(2, 2, 20); // I
    record.setHeight(4, 4, 40); // O
    const auto route = [&record](Finder& finder)
    {
        for (const auto [c, r] : {std::pair{1, 1}, std::pair{4, 4}})
            if (!finder->GetGrid(0)->IsTileObstructed(c, r))
                finder->GetGrid(0)->SetTileObstructed(c, r, true);
        Path path;
        const float x = record.centreX(1), z = record.centreZ(1);
        EXPECT_EQ(finder->ComputePath(x, z, 0, record.centreX(5), record.centreZ(2), 0, &path, false),
                  PathFinding::k_goalReached);
        finder->RoundPathCorners(x, z, 0, &path);
        std::string text;
        for (int i = 0; i < path.count; ++i)
            text += "(" + std::to_string(path.items[i]->column) + "," + std::to_string(path.items[i]->row) + ")";
        return text;
    };
    Finder finder(oneGrid(record));
    const std::string first = route(finder);
    EXPECT_EQ(first.substr(0, 5), "(2,1)") << first;
    EXPECT_EQ(route(finder), first);
    EXPECT_GT(finder->GetInvestigatedCount(), 0);
}
