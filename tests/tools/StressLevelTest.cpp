// mkapp --stress as a user runs it: counts that make no stress level are refused with status 2
// and a line naming the count, and nothing is written; stress levels pass the level tool's check,
// which loads the chapter's world in the game's eighteen steps: every soldier pooled for the
// spawners that bring them all in (one spawner a soldier, past 32 soldiers two soldiers to some
// of the 32), and the zone that opens the spawners; past the game's own eight, a marker for every
// spawner and a box for every room in their models' shared pools.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TempFolder.h"
#include "tests/support/ToolRun.h"

namespace tarn {
namespace test {
namespace {

std::string quoted(const std::string& text) { return "'" + text + "'"; }

// The first world of the folder's only chapter, as the level tool prints the chapter table.
std::string firstWorld(const std::string& app)
{
    const ToolRun run = runTool(TARN_LEVEL, "dump chapters " + quoted(app + "/data/level/chapters.bin"));
    const std::size_t at = run.out.find("worlds):");
    std::istringstream ids(at == std::string::npos ? "" : run.out.substr(at + 8));
    long id = -1;
    ids >> id;
    return std::to_string(id);
}

TEST(StressLevelTest, CountsThatMakeNoLevelAreRefused)
{
    struct Case
    {
        std::vector<std::string> counts;
        const char* line;
    };
    const Case cases[] = {
        {{"5", "1"}, "mkapp: --stress 5 1: ROOMS takes a square from 4 to 1024"},
        {{"1", "0"}, "mkapp: --stress 1 0: ROOMS takes a square"},
        {{"2048", "0"}, "mkapp: --stress 2048 0: ROOMS takes a square"},
        {{"x", "1"}, "mkapp: --stress x 1: ROOMS takes a square"},
        {{"4", "49"}, "mkapp: --stress 4 49: SOLDIERS takes 0 to 48 for 4 rooms"},
        {{"1024", "257"}, "SOLDIERS takes 0 to 256 for 1024 rooms"},
        {{"16", "-1"}, "mkapp: --stress 16 -1: SOLDIERS takes 0 to 240"},
        {{"16", "2x"}, "mkapp: --stress 16 2x: SOLDIERS"},
        {{"16"}, "mkapp: --stress takes ROOMS and SOLDIERS"},
    };
    for (const Case& c : cases)
    {
        TempFolder folder{"tarn_stress"};
        ASSERT_TRUE(folder.valid());
        std::string arguments = "--stress";
        for (const std::string& count : c.counts)
            arguments += " " + quoted(count);
        // With one count only the root is taken for the second.
        const ToolRun run = runTool(TARN_MKAPP, arguments + (c.counts.size() == 2 ? " " + quoted(folder / "app") : ""));
        EXPECT_EQ(run.status, 2) << arguments;
        EXPECT_NE(run.out.find(c.line), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("usage: mkapp"), std::string::npos) << run.out;
        EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << arguments;
    }
}

TEST(StressLevelTest, StressLevelsPassTheLevelCheck)
{
    struct Case
    {
        const char* rooms;
        const char* soldiers;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"4", "4",
         {"step  4: 4 rooms, 0 multi-room objects, 4 portals", "PickableObject (4): ammo_0 ammo_1 ammo_2 ammo_3",
          "Character (5): player soldier_t0 soldier_t0 soldier_t1 soldier_t1\n", "SpawnPoint (4): sp_0 sp_1 sp_2 sp_3\n",
          "TriggerZone (1): zone_spawners", "step 17: load done"}},
        {"4", "48", {"Character (49): player", "SpawnPoint (32):", "sample_spawn_marker_bdae (32)", "step 17: load done"}},
        {"64", "16",
         {"step  4: 64 rooms, 0 multi-room objects, 112 portals", "PickableObject (64):", "Character (17): player",
          "SpawnPoint (16):", "sp_15", "sample_soldier_bdae (24)", "sample_spawn_marker_bdae (16)", "ammo_box_bdae (64)",
          "step 17: load done"}},
    };
    for (const Case& c : cases)
    {
        TempFolder folder{"tarn_stress"};
        ASSERT_TRUE(folder.valid());
        const ToolRun made =
            runTool(TARN_MKAPP, std::string("--stress ") + c.rooms + " " + c.soldiers + " " + quoted(folder.path()));
        ASSERT_EQ(made.status, 0) << made.out;
        const std::string app = folder / "app/native";
        const ToolRun check = runTool(TARN_LEVEL, "check " + quoted(app) + " " + firstWorld(app));
        EXPECT_EQ(check.status, 0) << check.out;
        for (const std::string& line : c.lines)
            EXPECT_NE(check.out.find(line), std::string::npos) << c.rooms << " rooms: " << line << "\n" << check.out;
        // The objective's marker, in the far corner room, and no object the load could not place.
        EXPECT_NE(check.out.find("marker_gallery"), std::string::npos);
        EXPECT_EQ(check.out.find("no room for"), std::string::npos) << check.out;
    }
}

} // namespace
} // namespace test
} // namespace tarn
