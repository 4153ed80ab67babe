#pragma once
// Grids and path finders over "_pf" files written by PathGridWriter, read as the world reads
// them.

#include <memory>
#include <string>
#include <vector>

#include "game/app/BufferStream.h"
#include "game/app/DataStream.h"
#include "game/characters/PathFinding.h"
#include "game/characters/PathFindingGrid.h"
#include "tools/writers/PathGridWriter.h"

namespace tarn {
namespace test {

typedef std::vector<std::unique_ptr<PathFindingGrid>> GridList;

inline bool readGrids(const std::string& bytes, GridList& grids, const char* name = "level_pf")
{
    std::string copy = bytes;
    BufferStream buffer(0, static_cast<int>(copy.size()), copy.data());
    DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
    return PathFindingGrid::ReadFile(stream, nullptr, name, grids);
}

inline GridList readGrids(const PathGridFile& file)
{
    GridList grids;
    readGrids(file.finish(), grids);
    return grids;
}

inline std::unique_ptr<PathFindingGrid> readGrid(const PathGridRecord& record)
{
    PathGridFile file;
    file.grids.push_back(record);
    GridList grids = readGrids(file);
    return grids.empty() ? nullptr : std::move(grids[0]);
}

// A path finder over the grids of a file, which it keeps alive.
struct Finder
{
    explicit Finder(const PathGridFile& file, int stepHeight = 40) : Grids(readGrids(file))
    {
        std::vector<PathFindingGrid*> raw;
        for (auto& grid : Grids)
            raw.push_back(grid.get());
        Search = std::make_unique<PathFinding>(static_cast<int>(raw.size()), raw.data(), stepHeight, nullptr);
    }
    PathFinding* operator->() const { return Search.get(); }

    GridList Grids;
    std::unique_ptr<PathFinding> Search;
};

inline PathGridFile oneGrid(const PathGridRecord& record)
{
    PathGridFile file;
    file.grids.push_back(record);
    return file;
}

} // namespace test
} // namespace tarn
