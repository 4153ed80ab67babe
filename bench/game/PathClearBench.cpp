// Path following's straight-line checks on the sample level's grid: PathFinding::IsPathClear
// over the same 10,000 segments between random points of the grid's area, against a plain
// supercover line walk over a bool array of the same tiles (walkable or not, no step heights).
// Counters: the share of segments each side finds clear, and the share on which they agree.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "game/app/BufferStream.h"
#include "game/app/DataStream.h"
#include "game/characters/PathFinding.h"
#include "game/characters/PathFindingGrid.h"
#include "tools/writers/SampleLevelWriter.h"

namespace {

constexpr int Segments = 10000;
constexpr int StepHeight = 40;

struct Segment
{
    float x0, z0, x1, z1;
};

// Holds both sides of the comparison: the game's finder over the loaded grid, and a plain copy of
// the same tiles with one byte each. Both are asked about the same segments.
struct SampleGrid
{
    // Declared before the finder, which is built over a raw pointer to the first grid, so the
    // grids are destroyed after it.
    std::vector<std::unique_ptr<PathFindingGrid>> grids;
    std::unique_ptr<PathFinding> finder;
    std::vector<Segment> segments;
    // The reference's copy: walkable tiles, row by row.
    std::vector<std::uint8_t> walkable;
    int width = 0;
    int height = 0;
    int tileSize = 1;
    float originX = 0.f;
    float originZ = 0.f;

    SampleGrid()
    {
        const std::vector<tarn::test::sample::SampleFile> files = tarn::test::sample::levelFiles();
        const std::vector<std::string> bytes =
            tarn::test::sample::levelFileBytes([](const std::string&) { return 100; });
        std::string data;
        const std::string suffix = "sample_floor0.pf";
        // The two lists run in parallel, so the index of the matching path also picks its bytes.
        // The length test comes first because the subtraction would wrap around for a path shorter
        // than the suffix.
        for (std::size_t i = 0; i < files.size(); ++i)
            if (files[i].path.size() >= suffix.size() &&
                files[i].path.compare(files[i].path.size() - suffix.size(), suffix.size(), suffix) == 0)
                data = bytes[i];
        BufferStream buffer(0, static_cast<int>(data.size()), data.data());
        DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
        PathFindingGrid::ReadFile(stream, nullptr, "bench_pf", grids);
        // Leaves the finder null, and both benchmarks test for that before they use the fixture.
        if (grids.empty())
            return;
        PathFindingGrid* grid = grids[0].get();
        finder = std::make_unique<PathFinding>(1, &grid, StepHeight, nullptr);
        width = grid->GetWidth();
        height = grid->GetHeight();
        tileSize = grid->GetTileSize();
        originX = grid->GetOriginX();
        originZ = grid->GetOriginZ();
        // Columns run in the inner loop, so tile (c, r) ends up at c + r * width, the index that
        // Walkable computes.
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < width; ++c)
                walkable.push_back(PathFindingGrid::Walkable(*grid->GetRealTile(c, r)) ? 1 : 0);
        // A fixed seed gives the same segments in every run.
        std::mt19937 random(5);
        // The origin is the centre of the first tile, so the area begins half a tile before it.
        // Ten tiles of 100 with origin 0 cover -50 to 950.
        const float half = static_cast<float>(tileSize) * 0.5f;
        std::uniform_real_distribution<float> x(originX - half, originX + static_cast<float>(width * tileSize) - half);
        std::uniform_real_distribution<float> z(originZ - half, originZ + static_cast<float>(height * tileSize) - half);
        // Values in a braced list are evaluated from left to right, which fixes the order of the
        // draws.
        for (int i = 0; i < Segments; ++i)
            segments.push_back({x(random), z(random), x(random), z(random)});
    }

    // The tile under a world point, as the grid places tile centres.
    void Tile(float x, float z, int& column, int& row) const
    {
        // Adding half a tile moves the tile borders onto multiples of the tile size. With size 100
        // and origin 0, x = 149 gives 199 / 100 = 1, and x = 151 gives 201 / 100 = 2.
        const int half = tileSize / 2;
        int c = static_cast<int>(x - originX + static_cast<float>(half));
        int r = static_cast<int>(z - originZ + static_cast<float>(half));
        // Integer division rounds toward zero, which would put points just outside the grid into
        // tile 0. With the same numbers x = -60 gives -10, then -110, and so column -1.
        if (c < 0)
            c -= tileSize;
        if (r < 0)
            r -= tileSize;
        column = c / tileSize;
        row = r / tileSize;
    }

    bool Walkable(int column, int row) const
    {
        // The bounds are tested before the lookup, so a tile outside the grid counts as blocked
        // and does not index the array.
        return column >= 0 && row >= 0 && column < width && row < height &&
               walkable[static_cast<std::size_t>(column + row * width)] != 0;
    }

    // Every tile the line between the two tiles' centres touches, both tiles at a corner.
    bool SupercoverClear(const Segment& s) const
    {
        int x = 0, y = 0, xe = 0, ye = 0;
        Tile(s.x0, s.z0, x, y);
        Tile(s.x1, s.z1, xe, ye);
        const int nx = std::abs(xe - x), ny = std::abs(ye - y);
        // When both ends share a column or row the sign comes out as -1, but it is not used: with
        // nx = 0 the decision is always positive, so only y moves, and with ny = 0 only x moves.
        const int sx = xe > x ? 1 : -1, sy = ye > y ? 1 : -1;
        // The loop tests a tile after stepping onto it, so the first one needs its own test.
        if (!Walkable(x, y))
            return false;
        for (int ix = 0, iy = 0; ix < nx || iy < ny;)
        {
            // Tells which tile border the line meets first: negative for the next column, positive
            // for the next row, zero for a corner. For nx = 2 and ny = 1 the values are -1, 1 and
            // -3, so the walk goes x, y, x. The products are taken in 64 bits to keep them from
            // overflowing.
            const long long decision = static_cast<long long>(1 + 2 * ix) * ny - static_cast<long long>(1 + 2 * iy) * nx;
            if (decision == 0)
            {
                // The line passes exactly through a corner, so both tiles beside it must be
                // walkable as well as the diagonal one tested below.
                if (!Walkable(x + sx, y) || !Walkable(x, y + sy))
                    return false;
                x += sx;
                y += sy;
                ++ix;
                ++iy;
            }
            else if (decision < 0)
            {
                x += sx;
                ++ix;
            }
            else
            {
                y += sy;
                ++iy;
            }
            if (!Walkable(x, y))
                return false;
        }
        return true;
    }
};

SampleGrid& Sample()
{
    // Built on the first call, which both benchmarks make before their timed loops, and then
    // shared by them.
    static SampleGrid sample;
    return sample;
}

void BM_IsPathClearSample(benchmark::State& state)
{
    SampleGrid& sample = Sample();
    if (!sample.finder)
    {
        state.SkipWithError("the sample level has no grid");
        return;
    }
    int clear = 0, agree = 0;
    for (auto _ : state)
    {
        // Cleared in each pass, so the share below is that of a single pass over the segments.
        clear = agree = 0;
        for (const Segment& s : sample.segments)
        {
            const bool ours = sample.finder->IsPathClear(s.x0, s.z0, 0, s.x1, s.z1, 0);
            clear += ours ? 1 : 0;
            benchmark::DoNotOptimize(ours);
        }
    }
    // Agreement is counted in a separate pass after the timing, so the reference walk does not add
    // to the finder's figure.
    for (const Segment& s : sample.segments)
        agree += sample.finder->IsPathClear(s.x0, s.z0, 0, s.x1, s.z1, 0) == sample.SupercoverClear(s) ? 1 : 0;
    state.counters["clear_share"] = static_cast<double>(clear) / Segments;
    state.counters["agree_share"] = static_cast<double>(agree) / Segments;
    // Makes the reported rate one of segments per second instead of passes.
    state.SetItemsProcessed(state.iterations() * Segments);
}
BENCHMARK(BM_IsPathClearSample)->Unit(benchmark::kMicrosecond);

void BM_SupercoverBoolArray(benchmark::State& state)
{
    SampleGrid& sample = Sample();
    if (!sample.finder)
    {
        state.SkipWithError("the sample level has no grid");
        return;
    }
    int clear = 0;
    for (auto _ : state)
    {
        clear = 0;
        for (const Segment& s : sample.segments)
        {
            // Uses the byte array alone, without looking at the grid or the finder.
            const bool plain = sample.SupercoverClear(s);
            clear += plain ? 1 : 0;
            benchmark::DoNotOptimize(plain);
        }
    }
    state.counters["clear_share"] = static_cast<double>(clear) / Segments;
    state.SetItemsProcessed(state.iterations() * Segments);
}
BENCHMARK(BM_SupercoverBoolArray)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
