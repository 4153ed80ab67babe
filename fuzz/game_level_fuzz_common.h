#pragma once
// The level load's fuzzing: the writer-made level, and which of its files an input replaces
// (chosen by the input's first byte).

#include <string>

#include "tools/writers/LevelFolderWriter.h"

namespace fuzz {

constexpr int k_levelFileKinds = 6;

// The path in the level folder of the file kind (byte modulo the kinds): the world descriptor,
// the room file, the room descriptor file, the chapter table, the floor's grid file, the main
// 3D object.
inline std::string levelFileOfKind(unsigned kind)
{
    static const char* const names[k_levelFileKinds] = {"sample_world.array", "sample.room",        "sample.wmap",
                                                        "chapters.bin",       "sample_floor0.pf", "sample.bdae"};
    return tarn::test::levelFilePath(names[kind % k_levelFileKinds]);
}

} // namespace fuzz
