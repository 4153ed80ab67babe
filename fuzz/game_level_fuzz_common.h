#pragma once
// The level load's fuzzing: the level the inputs change, and which of its files an input
// replaces (chosen by the input's first byte).

#include <string>

#include "tools/writers/LevelFolderWriter.h"
#include "tools/writers/LevelObjectWriter.h"
#include "tools/writers/SampleLevelWriter.h"

namespace fuzz {

constexpr int k_levelFileKinds = 6;

// The path in the level folder of the file kind (byte modulo the kinds): the world descriptor,
// the room file, the room descriptor file, the chapter table, the floor's grid file, the main
// 3D object.
inline std::string levelFileOfKind(unsigned kind)
{
    static const char* const names[k_levelFileKinds] = {"sample.array",       "sample.room",        "sample.wmap",
                                                        "chapters.bin",       "sample_floor0.pf", "sample.bdae"};
    return tarn::test::levelFilePath(names[kind % k_levelFileKinds]);
}

// The level the inputs change: the sample's hall and gallery with their doorway, the pipe through
// both, the hall's crate and the gallery's low wall, and the player alone in the hall; every file
// an input replaces, and every optional part of the descriptor (the low-detail object, the sky,
// the crate pool, the gallery's fan, the room descriptors), is there as in the sample. A load's
// time goes on the rooms' collision trees and the objects with their pools and models, not on
// what the replaced files' readers see: the vault and the sample's other objects (each load
// made them the same way, whatever the input) are left out.
inline tarn::test::LevelFolderOptions baseLevelOptions()
{
    static const tarn::test::sample::LevelContent content = [] {
        tarn::test::sample::LevelContent level;
        level.layout = tarn::test::sample::levelLayout();
        level.layout.rooms.resize(2);
        level.layout.doorways.resize(1);
        // The vault's platform and ramp go with the vault.
        level.layout.raises.clear();
        level.objects = [](const tarn::test::sample::ObjectMeshes& meshes) {
            tarn::test::LevelObjectFile file;
            file.add(tarn::test::sample::playerRecord(0, 100, meshes, 0));
            return file.finish();
        };
        return level;
    }();
    tarn::test::LevelFolderOptions options;
    options.content = &content;
    return options;
}

} // namespace fuzz
