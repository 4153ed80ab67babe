// mkapp --stress as a user runs it: counts that make no stress level are refused with status 2
// and a line naming the count, and nothing is written; stress levels pass the level tool's check,
// which loads the chapter's world in the game's eighteen steps: every soldier pooled for the
// spawners that bring them all in (one spawner a soldier, past 32 soldiers two soldiers to some
// of the 32), and the zone that opens the spawners; past the game's own eight, a marker for every
// spawner and a box for every room in their models' shared pools. The two teams' spawners stand
// in pairs in neighbouring rooms, in line through the doorway between them and in sight of each
// other, never in a room with an enemy's nor in the player's.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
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
        {"4",
         "4",
         {"step  4: 4 rooms, 0 multi-room objects, 4 portals", "PickableObject (4):", " ammo_3",
          "Character (5): player soldier_t0 soldier_t0 soldier_t1 soldier_t1\n", "SpawnPoint (4):", " sp_3",
          "TriggerZone (1): zone_spawners", "step 17: load done"}},
        {"4",
         "48",
         {"Character (49): player", "SpawnPoint (32):", "sample_spawn_marker_bdae (32)", "step 17: load done"}},
        {"64",
         "16",
         {"step  4: 64 rooms, 0 multi-room objects, 112 portals", "PickableObject (64):", "Character (17): player",
          "SpawnPoint (16):", "sp_15", "sample_soldier_bdae (24)", "sample_spawn_marker_bdae (16)",
          "ammo_box_bdae (64)", "step 17: load done"}},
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

TEST(StressLevelTest, TheTeamsSpawnersStandInNeighbouringRoomsInSightOfEachOther)
{
    constexpr int kRoomSide = 800;
    // The soldiers' sight (their records' visibility distance).
    constexpr double kSight = 3000;
    struct Case
    {
        const char* rooms;
        const char* soldiers;
        int spawners;
    };
    // A lane a pair, a lane shared by sixteen pairs, and lanes shared by some.
    const Case cases[] = {{"64", "16", 16}, {"4", "48", 32}, {"9", "40", 32}};
    for (const Case& c : cases)
    {
        TempFolder folder{"tarn_stress"};
        ASSERT_TRUE(folder.valid());
        const std::string counts = std::string(c.rooms) + " " + c.soldiers;
        ASSERT_EQ(runTool(TARN_MKAPP, "--stress " + counts + " " + quoted(folder.path())).status, 0);
        const std::string level = folder / "app/native/data/level";
        const ToolRun dump = runTool(TARN_LEVEL, "dump objects " + quoted(level + "/sample_objects.bin") +
                                                     " --metatypes " + quoted(level + "/metatypes.bin"));
        ASSERT_EQ(dump.status, 0) << dump.out;
        // Spawner k's place, from lines "entry N: SpawnPoint "sp_k" at (x, y, z), ...".
        std::map<int, std::pair<int, int>> points;
        std::istringstream lines(dump.out);
        for (std::string line; std::getline(lines, line);)
        {
            int k = -1, x = 0, y = 0, z = 0;
            const std::size_t at = line.find("SpawnPoint \"sp_");
            if (at != std::string::npos &&
                std::sscanf(line.c_str() + at, "SpawnPoint \"sp_%d\" at (%d, %d, %d)", &k, &x, &y, &z) == 4)
                points[k] = {x, z};
        }
        ASSERT_EQ(static_cast<int>(points.size()), c.spawners) << counts;
        // The rooms that hold a spawner of each team (even points the first team, odd the other).
        std::set<std::pair<int, int>> rooms[2];
        const auto roomOf = [](std::pair<int, int> at)
        { return std::make_pair(at.first / kRoomSide, at.second / kRoomSide); };
        for (const auto& [k, at] : points)
            rooms[k % 2].insert(roomOf(at));
        for (const auto& room : rooms[0])
            EXPECT_EQ(rooms[1].count(room), 0u)
                << counts << ": both teams' spawners in room " << room.first << ", " << room.second;
        for (int team = 0; team < 2; ++team)
            EXPECT_EQ(rooms[team].count({0, 0}), 0u) << counts << ": a spawner in the player's room";
        // Each pair: the same line across the rooms, the next room along it, within sight.
        for (int k = 0; k + 1 < c.spawners; k += 2)
        {
            const auto a = points[k], b = points[k + 1];
            EXPECT_EQ(a.first, b.first) << counts << ": sp_" << k;
            EXPECT_EQ(roomOf(b).second - roomOf(a).second, 1) << counts << ": sp_" << k;
            EXPECT_LT(std::abs(b.second - a.second), kSight) << counts << ": sp_" << k;
        }
    }
}

} // namespace
} // namespace test
} // namespace tarn
