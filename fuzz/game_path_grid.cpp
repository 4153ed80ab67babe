// A "_pf" file read as the world reads it; the path finder is then built over the grids that
// loaded (connections resolved) and a few requests run between points drawn from the input.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "game/app/BufferStream.h"
#include "game/app/DataStream.h"
#include "game/characters/PathFinding.h"
#include "game/characters/PathFindingGrid.h"

namespace {

// Points spread over the first grid and a margin around it, from a hash of the input.
struct Points
{
    std::uint64_t state;
    float originX, originZ, spanX, spanZ;

    std::uint64_t next()
    {
        state += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    float x() { return originX - spanX * 0.25f + spanX * 1.5f * static_cast<float>(next() % 1024) / 1024.f; }
    float z() { return originZ - spanZ * 0.25f + spanZ * 1.5f * static_cast<float>(next() % 1024) / 1024.f; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Resolving connections visits every tile once per later grid; larger inputs only slow
    // the search down.
    if (size > 65536)
        return 0;
    std::vector<std::uint8_t> bytes(data, data + size);
    BufferStream buffer(0, static_cast<int>(bytes.size()), bytes.data());
    DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
    std::vector<std::unique_ptr<PathFindingGrid>> grids;
    // The grids read before any damage are used, as the world uses them.
    PathFindingGrid::ReadFile(stream, nullptr, "fuzz_pf", grids);
    if (grids.empty())
        return 0;
    std::vector<PathFindingGrid*> raw;
    for (auto& grid : grids)
        raw.push_back(grid.get());
    PathFinding finder(static_cast<int>(raw.size()), raw.data(), 40, nullptr);

    std::uint64_t seed = 0;
    for (std::size_t i = 0; i < size; ++i)
        seed = seed * 131 + data[i];
    const PathFindingGrid* first = raw[0];
    Points points{seed, first->GetOriginX(), first->GetOriginZ(),
                  static_cast<float>(first->GetWidth()) * static_cast<float>(first->GetTileSize()),
                  static_cast<float>(first->GetHeight()) * static_cast<float>(first->GetTileSize())};
    const int count = static_cast<int>(raw.size());
    for (int i = 0; i < 4; ++i)
    {
        const int g0 = static_cast<int>(points.next() % static_cast<std::uint64_t>(count + 1)) - 1;
        const int g1 = static_cast<int>(points.next() % static_cast<std::uint64_t>(count));
        const float x0 = points.x(), z0 = points.z(), x1 = points.x(), z1 = points.z();
        Path path;
        finder.ComputePath(x0, z0, g0, x1, z1, g1, &path, (i & 1) != 0);
        finder.RoundPathCorners(x0, z0, g0, &path);
        finder.FindFarthestClearNode(x0, z0, g0, &path);
        finder.GetPathLength(&path);
        finder.IsPathClear(x0, z0, g0, x1, z1, g1);
        float x = x0, z = z0;
        finder.WalkTiles(g1, x, z, x1, z1, (i & 2) != 0, (i & 1) != 0);
        finder.IsHole(x1, z1, g1, 1 + static_cast<int>(points.next() % 8));
        finder.UpdateTileCost(g1, x1, z1, 50, 2, 20);
        finder.SetZoneObstructed(x0, z0, x1, z1, g1, true);
    }
    return 0;
}
