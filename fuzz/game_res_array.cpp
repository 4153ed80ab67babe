// The resource index read from any bytes, then asked every kind of question.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "game/app/FileManager.h"

// Each name and stored path the index returns is fed back into the reverse lookups, so these
// search for strings it holds.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static bool quiet = [] { return std::freopen("/dev/null", "w", stdout) != nullptr; }();
    (void)quiet;
    // The length is passed as an int, which a larger size would not fit.
    if (size > 0x7FFFFFFF)
        return 0;
    FileManager files(data, static_cast<int>(size));
    const int count = files._GetNumMappings();
    char folder[64];
    int ids[16];
    // Runs one id past either end: a count of 3 gives -1 to 3.
    for (int id = -1; id <= count && id < 256; ++id)
    {
        const char* name = files._GetName(id);
        const char* stored = files._GetDvdName(id);
        if (name)
        {
            files._GetId(name);
            files._GetShortestIdFromPrefix(name);
        }
        if (stored)
        {
            files._GetIdFromDvdName(stored);
            files._GetDvdFolder(id, folder, sizeof(folder));
            // Needs the folder written by the call above.
            files._GetResIdsFromDvdFolder(folder, ids, 16);
            files._GetResIdsFromDvdFolderAndPrefix(folder, name ? name : "", ids, 16);
        }
    }
    // A null array goes with a capacity of 0.
    files._GetResIdsFromDvdFolder("data/3d", nullptr, 0);
    files._GetShortestIdFromPrefix("");
    return 0;
}
