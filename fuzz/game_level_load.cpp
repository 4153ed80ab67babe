// The writer-made level in a folder in memory (/dev/shm where there is one) with one of its
// files — the world descriptor, the room file, the room descriptor file, the chapter table,
// the floor's grid file or the main 3D object, chosen by the first input byte — replaced by
// the rest of the input, loaded in the eighteen load steps on the null driver and updated
// three times. The chapter table chooses the world when it names one.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/game_level_fuzz_common.h"
#include "game/world/LevelLoadHarness.h"
#include "game/world/WorldDescriptor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static tarn::test::LevelFolderOnDisk folder(true);
    if (folder.path.empty() || size < 1)
        return 0;
    const std::string replaced = fuzz::levelFileOfKind(data[0]);
    folder.put(replaced, reinterpret_cast<const char*>(data + 1), size - 1);
    {
        LevelLoadHarness harness(folder.path.c_str());
        if (harness.IsReady())
        {
            ChapterTable chapters;
            chapters.Load();
            const int named = chapters.GetWorldId(0, 0);
            harness.Load(named >= 0 ? named : folder.level.worldId);
            harness.Update(33, 3);
        }
    }
    // The next input starts from the whole level again.
    folder.restore(replaced);
    return 0;
}
