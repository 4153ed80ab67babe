#pragma once
// The level load's fuzzing: the level the inputs change, and which of its files an input
// replaces (chosen by the input's first byte).

#include <algorithm>
#include <string>

#include "tools/writers/LevelFolderWriter.h"
#include "tools/writers/LevelObjectWriter.h"
#include "tools/writers/LevelSceneWriter.h"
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
// both, the hall's crate and the gallery's low wall, each room 400 units square (the sample's are
// 800: half the floor's and walls' cells in the rooms' collision trees and the main object), and
// the player alone in the hall; every file an input replaces, and every optional part of the
// descriptor (the low-detail object, the sky, the crate pool, the gallery's fan, the room
// descriptors), is there as in the sample. The floor, its grid, the room map and the low-detail
// object follow the rooms.
//
// What each load made the same way whatever the input is left out: the vault and the sample's
// other objects, and the player's equipment and figure. The player is a main character with no
// arms, weapons, grenades or turret gun and a crate for a body, without automat or animations:
// it still stands in a room and on the floor and is updated every frame, asking the room map and
// the floor where it is (with arms it would take the camera's room, which a load without drawing
// has none of). The soldier's skinned, animated figure with its automat and the equipment took
// most of a load's time; the 3D file reader's skin and animation records they reached are
// fuzzed by collada_res_file and game_scene_object.
inline tarn::test::LevelFolderOptions baseLevelOptions()
{
    static const tarn::test::sample::LevelContent content = [] {
        tarn::test::sample::LevelContent level;
        level.layout = tarn::test::sample::levelLayout();
        level.layout.rooms.resize(2);
        level.layout.doorways.resize(1);
        // The vault's platform and ramp go with the vault.
        level.layout.raises.clear();
        const float hall[6] = {-200, 0, 0, 200, 400, 400};
        const float gallery[6] = {-200, 0, 400, 200, 400, 800};
        std::copy(hall, hall + 6, level.layout.rooms[0].box);
        std::copy(gallery, gallery + 6, level.layout.rooms[1].box);
        // The gallery's low wall across its middle, the hall's crate in its far right quarter.
        for (tarn::test::LevelBlock& block : level.layout.blocks)
        {
            block.x0 = -100;
            block.x1 = 100;
            block.z0 = 590;
            block.z1 = 610;
        }
        for (tarn::test::LevelDetail& detail : level.layout.details)
        {
            detail.centre[0] = 100;
            detail.centre[2] = 250;
        }
        level.objects = [](const tarn::test::sample::ObjectMeshes& meshes)
        {
            tarn::test::CharacterRecord player = tarn::test::sample::playerRecord(0, 100, meshes, 0);
            player.mesh = meshes.crate;
            player.automat.clear();
            player.animPrefix.clear();
            player.motionNode.clear();
            player.armsMetatype = -1;
            player.weapons.clear();
            player.numAvailableWeapons = 0;
            player.turretGunMetatype = -1;
            player.startAmmo.clear();
            player.maxAmmo.clear();
            player.startGrenades.clear();
            player.maxGrenades.clear();
            tarn::test::LevelObjectFile file;
            file.add(player);
            return file.finish();
        };
        return level;
    }();
    tarn::test::LevelFolderOptions options;
    options.content = &content;
    return options;
}

} // namespace fuzz
