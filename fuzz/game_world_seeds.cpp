// Seeds of the chapter table and world descriptor readers: the sample level's table and both
// its descriptors, a record with every list filled, and hostile ones (counts -1 and 2^31 - 1,
// strings running past the end, records cut short).

#include <climits>
#include <string>
#include <vector>

#include "fuzz/seed_main.h"
#include "tools/writers/SampleLevelWriter.h"
#include "tools/writers/WorldWriter.h"

using namespace tarn::test;

namespace {

// The sample level's files at made-up ids.
std::vector<std::string> sampleFile(const std::string& suffix)
{
    // Paths and contents come from two calls and are matched by index below, so both must list the
    // files in the same order.
    const std::vector<sample::SampleFile> files = sample::levelFiles();
    int next = 100;
    // Each call of the callback hands out the next id, starting at 100.
    const std::vector<std::string> bytes = sample::levelFileBytes([&next](const std::string&) { return next++; });
    std::vector<std::string> found;
    for (std::size_t i = 0; i < files.size(); ++i)
        if (files[i].path.size() >= suffix.size() &&
            files[i].path.compare(files[i].path.size() - suffix.size(), suffix.size(), suffix) == 0)
            found.push_back(bytes[i]);
    return found;
}

} // namespace

// One source serves two seed programs: TARN_SEEDS_game_chapter_table selects the chapter table
// seeds, and without it the world descriptor seeds are built.
int main(int argc, char** argv)
{
    std::vector<std::string> seeds;
#if defined(TARN_SEEDS_game_chapter_table)
    // This assignment replaces the whole list, so it has to come before the first push_back.
    seeds = sampleFile("chapters.bin");
    ChapterTableRecord table;
    // Four chapters with 3, 0, 1 and 2 worlds; ids 10 is used by two of them.
    table.chapters = {{10, 11, 12}, {}, {20}, {10, 30}};
    seeds.push_back(table.finish());
    for (const std::int32_t count : {-1, INT_MAX})
    {
        // Each hostile record starts from the good table again, so it carries one wrong count and
        // the reader gets as far as that count.
        ChapterTableRecord hostile = table;
        hostile.storedChapterCount = count;
        seeds.push_back(hostile.finish());
        hostile = table;
        // Entry 2 is the chapter {20}, which really holds one world.
        hostile.storedWorldCounts[2] = count;
        seeds.push_back(hostile.finish());
    }
    ChapterTableRecord cut = table;
    cut.cutBytes = 3;
    seeds.push_back(cut.finish());
#else
    seeds = sampleFile(".array");
    WorldDescriptorRecord full;
    full.failReasons = {1, -1};
    full.missionObjectives = {2, 3};
    full.objectSets = {4, 5};
    full.poolRequirements = {{2, 6}, {1, 7}};
    full.checkpointSets = {4};
    full.objects3D = {8, 9};
    full.sharedPools = {{3, 1, 10}};
    full.floors = {11, 12};
    // The empty string sits between two others, so a reader must step over a zero length and still
    // find "three".
    full.extraStrings = {"one", "", "three"};
    seeds.push_back(full.finish());
    // Five lists with two bad counts each give ten seeds, every one wrong in a single place.
    for (const char* list : {"failReasons", "poolRequirements", "sharedPools", "floors", "extraStrings"})
        for (const std::int32_t count : {-1, INT_MAX})
        {
            WorldDescriptorRecord hostile = full;
            hostile.storedCounts[list] = count;
            seeds.push_back(hostile.finish());
        }
    // The last string, "three", has 5 characters, so a stored length of 64 already points beyond
    // the record.
    for (const std::int32_t length : {64, INT_MAX})
    {
        WorldDescriptorRecord hostile = full;
        hostile.lastStringStoredLength = length;
        seeds.push_back(hostile.finish());
    }
    // The counts stay right here; only the bytes behind them run out.
    WorldDescriptorRecord cut = full;
    cut.cutBytes = 7;
    seeds.push_back(cut.finish());
#endif
    return fuzz::writeSeeds(argc, argv, seeds);
}
