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
#include "tools/writers/SampleLevelWriter.h"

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
    explicit Finder(const PathGridFile& file, int stepHeight = 40) : Finder(readGrids(file), stepHeight) {}
    Finder(GridList grids, int stepHeight) : Grids(std::move(grids))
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

// The bytes of the sample level's file whose path ends in `suffix` ("" when none does).
inline std::string sampleLevelFile(const std::string& suffix)
{
    const std::vector<sample::SampleFile> files = sample::levelFiles();
    const std::vector<std::string> bytes = sample::levelFileBytes([](const std::string&) { return 100; });
    for (std::size_t i = 0; i < files.size(); ++i)
        if (files[i].path.size() >= suffix.size() &&
            files[i].path.compare(files[i].path.size() - suffix.size(), suffix.size(), suffix) == 0)
            return bytes[i];
    return "";
}

} // namespace test
} // namespace tarn
