// A small writer-made level in a folder in memory (/dev/shm where there is one) with one of its
// files — the world descriptor, the room file, the room descriptor file, the chapter table,
// the floor's grid file or the main 3D object, chosen by the first input byte — replaced by
// the rest of the input, loaded in the eighteen load steps on the null driver, updated three
// times and unloaded as a restart unloads it. The chapter table chooses the world when it names
// one.
//
// The application, its device, the resource index and the constants are made once and kept, as
// the game keeps them from one level to the next; so are the gameplay state and its HUD, which
// the game keeps from a level to the next one or to its restart: the level is loaded once before
// the first input and unloaded as a restart, so that every input loads into the same kind of
// state (a single-player HUD whose layout is read) whatever came before it. The unload lets go of
// everything the level made; any 3D file still parsed is let go too, so that the next input reads
// its own. The HUD, its sprite renderer and the engine's shader and material caches outlive a
// level, so an input ends with blocks more than it freed, which would make libFuzzer run every
// input twice and scan the heap: the target runs without that scan (a `-detect_leaks=` on its
// command line still decides); leaks still show when the process ends.

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/IDevice.h"
#include "engine/collada/CResFileManager.h"
#include "engine/video/IVideoDriver.h"
#include "fuzz/game_level_fuzz_common.h"
#include "fuzz/io_fuzz_common.h"
#include "fuzz/world_fuzz_common.h"
#include "game/world/LevelLoadHarness.h"
#include "game/world/WorldDescriptor.h"

namespace {

struct Level
{
    tarn::test::LevelFolderOnDisk folder{true, fuzz::baseLevelOptions()};
    LevelLoadHarness harness{folder.path.empty() ? nullptr : folder.path.c_str()};

    Level()
    {
        if (!harness.IsReady())
            return;
        harness.Load(folder.level.worldId);
        harness.UnloadForNextLevel();
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::AbsolutePaths(argc, argv);
    fuzz::WithoutLeakScan(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The load saves the settings and the checkpoint into "data" of the working folder: a folder
    // of the target's own.
    static const std::string saves = fuzz::enterScratchFolder();
    static Level level;
    if (!level.harness.IsReady() || size < 1)
        return 0;
    const std::string replaced = fuzz::levelFileOfKind(data[0]);
    level.folder.put(replaced, reinterpret_cast<const char*>(data + 1), size - 1);
    ChapterTable chapters;
    chapters.Load();
    const int named = chapters.GetWorldId(0, 0);
    level.harness.Load(named >= 0 ? named : level.folder.level.worldId);
    level.harness.Update(33, 3);
    level.harness.UnloadForNextLevel();
    if (korin::collada::CResFileManager* files = level.harness.GetDevice()->getResFileManager())
        files->unloadAll();
    // The textures and shaders only the parsed files held go with them.
    if (korin::video::IVideoDriver* driver = level.harness.GetDevice()->getVideoDriver())
        driver->removeUnused();
    // The next input starts from the whole level again.
    level.folder.restore(replaced);
    return 0;
}
