// The sample level's objects: loading the level makes every object of its set from the record
// types of both files, the crates hold instances of the crate pool, and each tick the manager
// walks from the player's room; the level tool prints the files and lists the objects.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "game/characters/Character.h"
#include "game/objects/GameObject.h"
#include "game/objects/GameObjectManager.h"
#include "game/objects/TriggerZone.h"
#include "tests/game/world/LevelFixture.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ToolRun.h"
#include "tools/writers/GameConstants.h"
#include "tools/writers/LevelObjectWriter.h"
#include "tools/writers/SampleObjectsWriter.h"

namespace tarn {
namespace test {
namespace {

const char* const k_placed[] = {"player",     "crate_1",       "crate_2",      "crate_3",     "zone_door",
                                "rack_hall",  "rack_sniper", "truck_hall",    "truck_wp_0",   "group_hall",
                                "sp_hall",    "zone_spawn",    "door_hall",    "guard",       "cover_gallery",
                                "ammo_gallery", "marker_gallery", "jump_vault", "rail_vault",  "turret_vault",
                                "zone_exit",  "obj_exit",      "exit_mark",    "marker_vault", "airstrike_hall",
                                "zone_airstrike", "marker_ramp",  "zone_ramp",   "platform_edge"};

GameObject* byName(GameObjectManager& manager, const char* name)
{
    for (GameObject* o = manager.GetFirstObject(); o; o = o->GetNext())
        if (o->GetName() && std::strcmp(o->GetName(), name) == 0)
            return o;
    return nullptr;
}

TEST_F(LevelTest, TheSampleMakesEveryObjectOfItsSetAndWalksFromThePlayersRoom)
{
    start(levelFolder());
    load();
    World* w = world();
    GameObjectManager& manager = *w->GetGameObjectManager();
    // Besides the placed objects: what the soldiers spawn for themselves (owned by them while
    // spawned; the weapons not in hand are unspawned) and the pooled objects their grenades need.
    int count = 0;
    for (GameObject* o = manager.GetFirstObject(); o; o = o->GetNext())
        if (!o->GetOwner() && !o->IsUnspawned())
            ++count;
    // Two records of "zone_door" make one zone of two boxes.
    EXPECT_EQ(count, static_cast<int>(std::size(k_placed)));
    for (const char* name : k_placed)
        EXPECT_NE(byName(manager, name), nullptr) << name;
    auto* door = dynamic_cast<TriggerZone*>(byName(manager, "zone_door"));
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(door->GetNumZones(), 2);
    // The crates hold instances of the level's crate pool.
    const auto& crates = w->GetGraphicalPool().at(Level.crateId);
    for (const char* crate : {"crate_1", "crate_2", "crate_3"})
    {
        GameObject* o = byName(manager, crate);
        ASSERT_NE(o->GetSceneObject(), nullptr) << crate;
        EXPECT_TRUE(std::any_of(crates.begin(), crates.end(), [o](const GraphicalPoolInstance& i) {
            return i.holder == o && i.instance == o->GetSceneObject();
        })) << crate;
    }
    // The metatype file stays open: an object can still be made from it.
    EXPECT_TRUE(manager.HasMetatypeFile());
    EXPECT_EQ(manager.FindMetatypeFromName("soldier_2"), game::MetaSoldier);
    ASSERT_NE(w->GetMainCharacter(), nullptr);
    // World ticks: the manager walks from the player's room (the first tick runs at the clock
    // the objects were initialised at).
    w->Update(33);
    w->Update(33);
    EXPECT_GE(manager.GetRoomsVisited(), 1);
    EXPECT_GE(manager.GetObjectsUpdated(), 1);
    EXPECT_GT(w->GetMainCharacter()->GetLastUpdateTime(), 0);
}

// ---- the level tool ----------------------------------------------------------------------------

ToolRun runLevel(const std::string& arguments) { return runTool(TARN_LEVEL, arguments); }

TEST(LevelObjectsToolTest, DumpsEveryEntryOfTheSampleFilesWithAllSixteenRecordTypes)
{
    TempFolder folder("tarn_level_objects");
    ASSERT_TRUE(folder.valid());
    sample::ObjectMeshes meshes;
    const std::string objects = (std::filesystem::path(folder.path()) / "objects.bin").string();
    const std::string metatypes = (std::filesystem::path(folder.path()) / "metatypes.bin").string();
    writeBytes(objects, sample::objectSet(meshes));
    writeBytes(metatypes, sample::metatypeFile(meshes));
    std::set<std::string> types;
    for (const std::string& file : {objects, metatypes})
    {
        const ToolRun run = runLevel("dump objects " + file + " --metatypes " + metatypes);
        EXPECT_EQ(run.status, 0) << run.out;
        for (std::size_t at = run.out.find(", record "); at != std::string::npos; at = run.out.find(", record ", at + 1))
            types.insert(run.out.substr(at + 9, run.out.find(',', at + 9) - at - 9));
        if (file == objects)
        {
            EXPECT_NE(run.out.find("entry 0: Character \"player\" at (0, 10, 100), record Character"), std::string::npos)
                << run.out;
            EXPECT_NE(run.out.find("  weapons = [1 (rifle), 2 (pistol), 16 (shotgun), 17 (launcher), 23 (sniper)]"), std::string::npos) << run.out;
            EXPECT_NE(run.out.find("  scale (x, z, y) = (100, 100, 100)"), std::string::npos) << run.out;
        }
    }
    EXPECT_EQ(types.size(), 16u);
}

TEST(LevelObjectsToolTest, RefusesWhatTheGameWouldRefuseWithTheReason)
{
    TempFolder folder("tarn_level_objects");
    ASSERT_TRUE(folder.valid());
    const std::string path = (std::filesystem::path(folder.path()) / "objects.bin").string();
    const GameObjectBasicRecord prop(game::ClassGameObject, -1, "prop");
    struct Case
    {
        const char* what;
        LevelObjectFile file;
        const char* reason;
    };
    std::vector<Case> cases(4);
    cases[0] = {"negative size", LevelObjectFile(), "entry 1: its size 4294967295 runs past the file"};
    cases[0].file.add(prop).add(prop);
    cases[0].file.storedSizes[1] = -1;
    cases[1] = {"missing entry", LevelObjectFile(), "entry 1 of 2 is missing"};
    cases[1].file.add(prop);
    cases[1].file.storedCount = 2;
    cases[2] = {"record past its entry", LevelObjectFile(), "entry 0: its GameObject record runs past its 20 bytes"};
    cases[2].file.records.push_back(prop.finish().substr(0, 20));
    cases[3] = {"negative count", LevelObjectFile(), "an entry count of 4294967292, past the file"};
    cases[3].file.storedCount = -4;
    for (const Case& c : cases)
    {
        writeBytes(path, c.file.finish());
        const ToolRun run = runLevel("dump objects " + path);
        EXPECT_EQ(run.status, 1) << c.what << "\n" << run.out;
        EXPECT_NE(run.out.find(c.reason), std::string::npos) << c.what << "\n" << run.out;
    }
    // A damaged metatype file is reported and refused by the tool, not listed without its names.
    LevelObjectFile metatypes;
    metatypes.add(prop).add(prop);
    metatypes.storedSizes[1] = 1 << 30;
    const std::string metatypePath = (std::filesystem::path(folder.path()) / "metatypes.bin").string();
    writeBytes(metatypePath, metatypes.finish());
    writeBytes(path, LevelObjectFile().add(prop).finish());
    const ToolRun damaged = runLevel("dump objects " + path + " --metatypes " + metatypePath);
    EXPECT_EQ(damaged.status, 1) << damaged.out;
    EXPECT_NE(damaged.out.find("metatype 1 of 2 lies outside the file"), std::string::npos) << damaged.out;
    // A class without objects is skipped, not refused.
    LevelObjectFile skipped;
    skipped.add(GameObjectBasicRecord(game::ClassUnused, -1, "x"));
    writeBytes(path, skipped.finish());
    const ToolRun run = runLevel("dump objects " + path);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("class 4 makes no object"), std::string::npos) << run.out;
}

TEST(LevelObjectsToolTest, TheLevelCheckListsTheObjectsByClass)
{
    TempFolder folder("tarn_level_check");
    ASSERT_TRUE(folder.valid());
    LevelFolder level = levelFolder();
    ASSERT_TRUE(level.write(folder.path()));
    const ToolRun run = runLevel("check " + folder.path() + " " + std::to_string(level.worldId));
    // This level ships none of the textures its models name: the check says so, and nothing else.
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_GT(levelCheckMissesOnlyTextures(run, std::to_string(level.worldId)), 0) << run.out;
    // Each room's objects form one run of the list, so the order is the rooms'. The hall's
    // spawner has its two soldiers pooled, and the explosion objects are pooled eight (the
    // player's frags ask for more than the world's four). The vault has the ramp's marker and zone
    // and the platform's striped edge too.
    for (const char* line : {"Character (4): player guard soldier soldier", "GameObject (23):", "TriggerZone (6):", "Vehicle (1): truck_hall",
                             "Turret (2): turretgun turret_vault", "InteractionZoneJumpDown (1): jump_vault"})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
}

} // namespace
} // namespace test
} // namespace tarn
