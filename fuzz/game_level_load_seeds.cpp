// Seeds of the level load: each replaceable file of the target's level as it is (kind byte,
// then the file), the descriptor of that level without its optional parts, and a grid file with
// two grids for the one floor.

#include "fuzz/game_level_fuzz_common.h"
#include "fuzz/seed_main.h"
#include "tools/writers/PathGridWriter.h"

int main(int argc, char** argv)
{
    std::vector<std::string> seeds;
    tarn::test::LevelFolder level = tarn::test::levelFolder(fuzz::baseLevelOptions());
    for (int kind = 0; kind < fuzz::k_levelFileKinds; ++kind)
        if (const std::string* file = level.file(fuzz::levelFileOfKind(kind)))
            seeds.push_back(std::string(1, static_cast<char>(kind)) + *file);
    tarn::test::LevelFolderOptions bare = fuzz::baseLevelOptions();
    bare.lod = bare.sky = bare.crates = false;
    tarn::test::LevelFolder plain = tarn::test::levelFolder(bare);
    if (const std::string* file = plain.file(fuzz::levelFileOfKind(0)))
        seeds.push_back(std::string(1, '\0') + *file);
    tarn::test::PathGridFile grids;
    for (int i = 0; i < 2; ++i)
        grids.grids.push_back(
            tarn::test::PathGridRecord::fromMap(std::vector<std::string>(24, std::string(8, '.')), 100, -350, 50, 10));
    seeds.push_back(std::string(1, '\4') + grids.finish());
    return fuzz::writeSeeds(argc, argv, seeds);
}
