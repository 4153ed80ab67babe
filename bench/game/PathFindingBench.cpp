// Route requests on 128 x 128 grids (open; 25 % random blocked tiles; a maze), the same 1,000
// start and goal pairs for both: PathFinding::ComputePath against a textbook A* search with a
// binary heap, the octile estimate, the same 10/14 step costs and step-height rule and no
// budget. Counters: nodes expanded per request, the mean ratio of route costs (ours over the
// optimum) where both reach the goal, and the share of requests the budget cut.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include "game/app/BufferStream.h"
#include "game/app/DataStream.h"
#include "game/characters/PathFinding.h"
#include "game/characters/PathFindingGrid.h"
#include "tools/writers/PathGridWriter.h"

using namespace tarn::test;

namespace {

constexpr int Size = 128;
constexpr int TileSize = 100;
constexpr int StepHeight = 40;
constexpr int Pairs = 1000;

std::vector<std::string> openMap() { return std::vector<std::string>(Size, std::string(Size, '.')); }

std::vector<std::string> scatteredMap()
{
    // The fixed seed makes the blocked tiles the same in every run.
    std::mt19937 random(7);
    std::vector<std::string> rows = openMap();
    for (std::string& row : rows)
        for (char& c : row)
            if (random() % 4 == 0)
                c = '#';
    return rows;
}

// A maze carved by a depth-first walk over 63 x 63 cells, one tile of wall between cells.
std::vector<std::string> mazeMap()
{
    std::vector<std::string> rows(Size, std::string(Size, '#'));
    // Gives (128 - 1) / 2 = 63 cells a side. Cell (cx, cz) lies on tile (1 + 2cx, 1 + 2cz), so the
    // last one is at 125 and the border tiles stay wall.
    const int cells = (Size - 1) / 2;
    std::vector<char> seen(static_cast<std::size_t>(cells * cells), 0);
    std::mt19937 random(11);
    std::vector<std::pair<int, int>> stack = {{0, 0}};
    seen[0] = 1;
    rows[1][1] = '.';
    while (!stack.empty())
    {
        const auto [cx, cz] = stack.back();
        std::vector<std::pair<int, int>> next;
        for (const auto& d : {std::pair<int, int>{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
        {
            const int nx = cx + d.first, nz = cz + d.second;
            if (nx >= 0 && nz >= 0 && nx < cells && nz < cells && !seen[static_cast<std::size_t>(nx + nz * cells)])
                next.push_back({nx, nz});
        }
        // No unvisited neighbour is left, so the walk goes back one cell. The carving ends once it
        // has gone back past the first cell.
        if (next.empty())
        {
            stack.pop_back();
            continue;
        }
        const auto [nx, nz] = next[random() % next.size()];
        // Marking a cell when it is entered means it is carved from one side only, so the passages
        // form a tree that reaches every cell.
        seen[static_cast<std::size_t>(nx + nz * cells)] = 1;
        rows[static_cast<std::size_t>(1 + 2 * nz)][static_cast<std::size_t>(1 + 2 * nx)] = '.';
        // Opens the wall tile halfway between the two cells. Cells 3 and 4 of a row lie in columns
        // 7 and 9, and 1 + 3 + 4 = 8 is the column between them.
        rows[static_cast<std::size_t>(1 + cz + nz)][static_cast<std::size_t>(1 + cx + nx)] = '.';
        stack.push_back({nx, nz});
    }
    return rows;
}

// The textbook search on the same tile words.
class AStar
{
public:
    explicit AStar(PathFindingGrid* grid) : Grid(grid), Cost(static_cast<std::size_t>(Size * Size)), Closed(Cost.size()) {}

    // The optimal cost, or -1 when the goal cannot be reached; `expanded` counts expansions.
    int search(int c0, int r0, int c1, int r1, int& expanded)
    {
        // The arrays are reused between requests, so each search first marks every tile as not
        // reached and not closed.
        std::fill(Cost.begin(), Cost.end(), INT32_MAX);
        std::fill(Closed.begin(), Closed.end(), 0);
        expanded = 0;
        typedef std::pair<int, int> Entry; // (cost + estimate, tile)
        // std::greater turns the queue into a min-heap, so the entry with the lowest cost plus
        // estimate comes out first. Equal sums are ordered by tile index.
        std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
        const int start = c0 + r0 * Size, goal = c1 + r1 * Size;
        Cost[static_cast<std::size_t>(start)] = 0;
        open.push({estimate(c0, r0, c1, r1), start});
        // Column offset, row offset and base cost: 10 for a straight step and 14 for a diagonal
        // one.
        static const int around[8][3] = {{-1, 1, 14}, {-1, 0, 10}, {-1, -1, 14}, {0, 1, 10},
                                         {0, -1, 10}, {1, 1, 14},  {1, 0, 10},   {1, -1, 14}};
        while (!open.empty())
        {
            const int tile = open.top().second;
            open.pop();
            // A tile is pushed again whenever a cheaper way to it is found, and its older entries
            // stay in the heap. They surface later and are dropped here.
            if (Closed[static_cast<std::size_t>(tile)])
                continue;
            Closed[static_cast<std::size_t>(tile)] = 1;
            // The estimate is never above the true cost, so the cost is final once the goal leaves
            // the heap. Stopping on the push instead could return a longer route. The goal itself
            // is not counted as expanded.
            if (tile == goal)
                return Cost[static_cast<std::size_t>(tile)];
            ++expanded;
            const int c = tile % Size, r = tile / Size;
            const PathFindingGrid::Tile from = *Grid->GetTile(c, r);
            for (const auto& a : around)
            {
                const int nc = c + a[0], nr = r + a[1];
                if (nc < 0 || nr < 0 || nc >= Size || nr >= Size)
                    continue;
                const PathFindingGrid::Tile to = *Grid->GetTile(nc, nr);
                if (!PathFindingGrid::Walkable(to))
                    continue;
                int step = a[2];
                const int hf = PathFindingGrid::Height(from), ht = PathFindingGrid::Height(to);
                // Stepping level or down from a jumpable tile has neither a height limit nor an
                // extra charge. Any other step is refused above a difference of 40.
                if (!(PathFindingGrid::IsJumpable(from) && ht <= hf))
                {
                    if (std::abs(ht - hf) > StepHeight)
                        continue;
                    // Height adds to the base cost in proportion to the tile size: a difference of
                    // 20 adds 20 * 10 / 100 = 2, so a straight step costs 12.
                    step += std::abs(ht - hf) * 10 / TileSize;
                }
                const int next = nc + nr * Size;
                const int cost = Cost[static_cast<std::size_t>(tile)] + step;
                // Only a strictly cheaper way is recorded, so equal routes do not add entries to
                // the heap.
                if (cost < Cost[static_cast<std::size_t>(next)])
                {
                    Cost[static_cast<std::size_t>(next)] = cost;
                    open.push({cost + estimate(nc, nr, c1, r1), next});
                }
            }
        }
        return -1;
    }

private:
    // The cost over open, level ground: diagonal steps for the shorter distance, straight ones for
    // the rest. Distances 5 and 2 give 50 + 8 = 58, the same as two diagonals (28) and three
    // straight steps (30). Obstacles and heights can only add to it, which keeps the search
    // optimal.
    static int estimate(int c, int r, int c1, int r1)
    {
        const int dx = std::abs(c - c1), dz = std::abs(r - r1);
        return 10 * std::max(dx, dz) + 4 * std::min(dx, dz);
    }

    PathFindingGrid* Grid;
    // Declared before Closed, whose size is taken from this vector in the constructor.
    std::vector<int> Cost;
    std::vector<char> Closed;
};

struct Scene
{
    std::unique_ptr<PathFindingGrid> Grid;
    std::unique_ptr<PathFinding> Finder;
    std::unique_ptr<AStar> Reference;
    std::vector<std::array<int, 4>> Requests;
    double ReferenceExpanded = 0;

    // Turns the text map into a grid file in memory and loads it with the game's own reader, so
    // the finder and the reference search work on the same tiles.
    explicit Scene(const std::vector<std::string>& rows)
    {
        PathGridRecord record = PathGridRecord::fromMap(rows, TileSize, 0, 0);
        // Gentle ground: heights within one step of each neighbour.
        for (int r = 0; r < Size; ++r)
            for (int c = 0; c < Size; ++c)
                record.setHeight(c, r, ((c / 8 + r / 8) % 2) * 20);
        PathGridFile file;
        file.grids.push_back(record);
        std::string bytes = file.finish();
        BufferStream buffer(0, static_cast<int>(bytes.size()), bytes.data());
        DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
        std::vector<std::unique_ptr<PathFindingGrid>> grids;
        PathFindingGrid::ReadFile(stream, nullptr, "bench_pf", grids);
        // Moving the pointer out of the local vector keeps the grid alive after the constructor,
        // and the raw pointer given to both searches stays valid.
        Grid = std::move(grids[0]);
        PathFindingGrid* raw = Grid.get();
        Finder = std::make_unique<PathFinding>(1, &raw, StepHeight, nullptr);
        // Every pass asks the same requests: each must search, not hand out a kept route.
        Finder->SetKeepRoutes(false);
        Reference = std::make_unique<AStar>(raw);

        std::mt19937 random(3);
        // Draws until 1,000 pairs have both ends on open tiles. Start and goal may coincide, and
        // the goal may be out of reach, so users of the costs have to expect 0 and -1.
        while (Requests.size() < Pairs)
        {
            const int c0 = static_cast<int>(random() % Size), r0 = static_cast<int>(random() % Size);
            const int c1 = static_cast<int>(random() % Size), r1 = static_cast<int>(random() % Size);
            if (rows[static_cast<std::size_t>(r0)][static_cast<std::size_t>(c0)] == '.' &&
                rows[static_cast<std::size_t>(r1)][static_cast<std::size_t>(c1)] == '.')
                Requests.push_back({c0, r0, c1, r1});
        }
    }

    // The optimal costs (-1: unreachable), from the reference; measured once.
    const std::vector<int>& optimum()
    {
        // Does nothing when the costs are already there, whether from an earlier call or from the
        // textbook benchmark, which fills the same vector.
        if (Optimum.empty())
            for (const auto& q : Requests)
            {
                int expanded = 0;
                Optimum.push_back(Reference->search(q[0], q[1], q[2], q[3], expanded));
                // Adding each count divided by 1,000 leaves the mean per request in the sum.
                ReferenceExpanded += static_cast<double>(expanded) / Pairs;
            }
        return Optimum;
    }

    // One cost per request, in the order of Requests, so the same index serves both.
    std::vector<int> Optimum;
};

// Each map is built when it is first asked for and kept, so repeated runs of a benchmark reuse the
// grid, the requests and the known costs.
Scene& scene(int kind)
{
    static std::unique_ptr<Scene> scenes[3];
    if (!scenes[kind])
        scenes[kind] = std::make_unique<Scene>(kind == 0 ? openMap() : kind == 1 ? scatteredMap() : mazeMap());
    return *scenes[kind];
}

void BM_ComputePath(benchmark::State& state)
{
    Scene& s = scene(static_cast<int>(state.range(0)));
    // Fetched before the timed loop, so a reference search that is still needed does not count
    // toward the finder's time.
    const std::vector<int>& optimum = s.optimum();
    // The figures of the first pass; reading them costs next to nothing beside a search.
    double expanded = 0, ratio = 0;
    int both = 0, cut = 0;
    bool first = true;
    for (auto _ : state)
    {
        for (std::size_t i = 0; i < s.Requests.size(); ++i)
        {
            const auto& q = s.Requests[i];
            Path path;
            // Tile numbers times the tile size give world positions at the tile centres, as the
            // grid is made with origin 0: tile 3 lies at 300.
            const int result = s.Finder->ComputePath(
                static_cast<float>(q[0] * TileSize), static_cast<float>(q[1] * TileSize), 0,
                static_cast<float>(q[2] * TileSize), static_cast<float>(q[3] * TileSize), 0, &path, false);
            benchmark::DoNotOptimize(result);
            // Later passes repeat the same requests, so only the first one gathers figures.
            if (!first)
                continue;
            // The finder keeps the count of its latest search, so it has to be read before the
            // next request.
            expanded += s.Finder->GetInvestigatedCount();
            cut += s.Finder->GetInvestigatedCount() > PathFinding::k_maxInvestigated;
            // Leaves out requests without a route (-1) and those that start on their goal (0),
            // which would divide by zero.
            if (result == PathFinding::k_goalReached && optimum[i] > 0)
            {
                // Costs add up along the route, so the last item holds the total. A ratio of 1
                // means the route is optimal, and 1.2 means it costs a fifth more.
                ratio += static_cast<double>(path.items[path.count - 1]->cost) / optimum[i];
                ++both;
            }
        }
        first = false;
    }
    state.SetItemsProcessed(state.iterations() * Pairs);
    // The rate of requests, inverted, gives the time for one request.
    state.counters["time_per_request"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * Pairs, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["expanded"] = expanded / Pairs;
    // Stays at 0 when no request qualified for the comparison.
    state.counters["cost_ratio"] = both ? ratio / both : 0;
    state.counters["budget_cut"] = static_cast<double>(cut) / Pairs;
}

void BM_TextbookAStar(benchmark::State& state)
{
    Scene& s = scene(static_cast<int>(state.range(0)));
    // The first pass keeps the optimal costs for the comparison.
    const bool record = s.Optimum.empty();
    for (auto _ : state)
        for (const auto& q : s.Requests)
        {
            int expanded = 0;
            const int cost = s.Reference->search(q[0], q[1], q[2], q[3], expanded);
            benchmark::DoNotOptimize(cost);
            // The size test ends the recording after one pass. Later passes would otherwise append
            // the same costs again and inflate the mean of expanded nodes.
            if (record && s.Optimum.size() < s.Requests.size())
            {
                s.Optimum.push_back(cost);
                s.ReferenceExpanded += static_cast<double>(expanded) / Pairs;
            }
        }
    state.SetItemsProcessed(state.iterations() * Pairs);
    state.counters["time_per_request"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * Pairs, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["expanded"] = s.ReferenceExpanded;
}

} // namespace

// 0 open, 1 scattered blocked tiles, 2 maze.
BENCHMARK(BM_TextbookAStar)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
// Benchmarks run in the order of registration, so in a full run the textbook search has already
// stored the optimal costs for each map. When this one runs alone, it computes them itself before
// timing.
BENCHMARK(BM_ComputePath)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
