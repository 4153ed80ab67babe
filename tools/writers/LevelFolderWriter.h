#pragma once
// The sample level (SampleLevelWriter) as a whole application folder of its own, with the
// resource index that gives its files their ids, the engine's built-in materials and shaders
// and the constants the game's load reads, its first world descriptor written from a record
// the caller may change. Options leave parts out, add floors or change the floor's grids, so
// that tests see each construction step's cases.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/writers/ResArrayWriter.h"
#include "tools/writers/WorldWriter.h"

namespace tarn {
namespace test {

namespace sample {
struct LevelContent;
}

struct LevelFolderOptions
{
    // Another level in place of the sample's (SampleLevelWriter.h); it must outlive the call.
    const sample::LevelContent* content = nullptr;
    bool lod = true;
    bool sky = true;
    bool wmap = true;
    bool light = true;
    // The three crates of the shared pool.
    bool crates = true;
    // The gallery's turning fan ("sample_dynamic.bdae").
    bool dynamic = true;
    // Floors listed in the descriptor, each its own resource "sample_floor<i>.bdae".
    int floors = 1;
    // Grids in each floor's grid file (one per floor unless damaged); −1: no grid file.
    int gridsPerFile = 1;
    // Only the object set's records of these names (empty: every record), for a level that
    // restarts quickly with just the objects its caller needs.
    std::vector<std::string> keptObjects;
};

struct LevelFolder
{
    // (path in the application folder, bytes), the index "data/Res.array" and the constants
    // "data/Constants.bin" included.
    std::vector<std::pair<std::string, std::string>> files;
    WorldDescriptorRecord descriptor;
    int worldId = -1;
    int mainId = -1;
    int roomId = -1;
    int wmapId = -1;
    int lightId = -1;
    int lodId = -1;
    int skyId = -1;
    int crateId = -1;
    std::vector<int> floorIds;
    std::vector<int> gridIds;
    int objectSetId = -1;
    // The sample's mission; the descriptor names none unless the caller sets it.
    int objectivesId = -1;

    // The bytes of a file by its path; null when absent.
    std::string* file(const std::string& path);
    // Writes the descriptor again (after changing `descriptor`).
    void rewriteDescriptor();
    // Writes every file under `folder` (made as needed); false when one cannot be written.
    bool write(const std::string& folder) const;
};

// A level written into a folder of its own (in /dev/shm, in memory, where asked and there is
// one; else in the temporary folder), removed with the object. `path` is empty when the folder
// could not be made or written.
struct LevelFolderOnDisk
{
    explicit LevelFolderOnDisk(bool inMemory, const LevelFolderOptions& options = LevelFolderOptions());
    ~LevelFolderOnDisk();
    LevelFolderOnDisk(const LevelFolderOnDisk&) = delete;
    LevelFolderOnDisk& operator=(const LevelFolderOnDisk&) = delete;

    // Writes one file of the folder.
    void put(const std::string& relative, const char* bytes, std::size_t size) const;
    // Writes the level's own bytes of the file again.
    void restore(const std::string& relative);

    std::string path;
    LevelFolder level;
};

// The chapter table's, the objective pointer's and the metatype file's fixed ids.
constexpr int k_levelChapterTableId = 2;
constexpr int k_levelObjectivePointerId = 1466;
constexpr int k_levelMetatypeFileId = 5149;

LevelFolder levelFolder(const LevelFolderOptions& options = LevelFolderOptions());
// The path of a file of the level in the folder by its name ("sample.bdae", "sample.room", …):
// 3D files beside the engine's, the others with the levels.
std::string levelFilePath(const std::string& name);

} // namespace test
} // namespace tarn
