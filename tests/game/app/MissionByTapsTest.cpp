// The sample mission won by input alone: the program runs headless on the sample folder with the
// game clock stepping 16 ms a frame, and the touches of tests/fixtures/sample_mission.taps (a
// TARN_TAPS list, the same a user runs by hand) are all it gets. PLAY, NEW GAME, START; the
// stick walks the player just inside the gallery and lets go, and the guard takes cover behind
// the low wall; two drags of the camera pad turn the view onto him, the sights come up and FIRE
// is held until he falls. Then the sights go down and, leg by leg, the pad turns the player and
// the stick walks it past the wall's end over the ammunition box and on in one straight line
// through the vault's doorway, up the ramp straight ahead of it and into the exit zone on the
// platform, which ends the mission: the chapter's next section loads and plays. A death would
// leave the failure screen up, which no later touch of the list answers, and the section would
// never end. The guard's death shows in the checkpoint the game saves as the section ends: its
// statistics count one kill.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "game/app/BufferStream.h"
#include "game/app/Constants.h"
#include "game/app/DataStream.h"
#include "game/world/World.h"
#include "tests/support/TempFolder.h"

namespace {

using tarn::test::TempFolder;

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The section a "CheckPoint.bin" was saved for (after its version and chapter); -1 when the
// file is shorter.
int savedSection(std::string file)
{
    if (file.size() < 12)
        return -1;
    BufferStream stream(0, static_cast<int>(file.size()), file.data());
    DataStream in(stream, DataStream::LITTLE_ENDIAN_DATA);
    in.Skip(8);
    return in.ReadInt();
}

// The "enter X" and "leave X" of the program's state lines, in order.
std::vector<std::string> stateChanges(const std::string& output)
{
    std::vector<std::string> changes;
    static const std::regex line("iFPS: (enter|leave) state ([A-Za-z]+)");
    for (std::sregex_iterator it(output.begin(), output.end(), line), end; it != end; ++it)
        changes.push_back((*it)[1].str() + " " + (*it)[2].str());
    return changes;
}

TEST(MissionByTapsTest, TheListAloneWinsTheMissionWithTheClockSteppingByFrames)
{
    TempFolder folder{"tarn_mission_taps"};
    ASSERT_TRUE(folder.valid());
    ASSERT_EQ(std::system(("'" + std::string(TARN_MKAPP) + "' '" + folder.path() + "' >/dev/null").c_str()), 0);
    std::string taps = readFile(TARN_MISSION_TAPS);
    while (!taps.empty() && (taps.back() == '\n' || taps.back() == '\r'))
        taps.pop_back();
    ASSERT_FALSE(taps.empty());

    // The exit is reached some 2000 frames in; the next section plays well before the end.
    const std::string command = "cd '" + folder.path() +
                                "' && env -u DISPLAY EGL_PLATFORM=surfaceless TARN_FRAME_MS=16 TARN_EXIT_AFTER_FRAMES=2400 "
                                "TARN_PPS_ROOT='" + folder.path() + "/pps' TARN_TAPS='" + taps + "' timeout 900 '" +
                                TARN_PROGRAM + "' >output.txt 2>errors.txt";
    const int status = std::system(command.c_str());
    const std::string output = readFile(folder.path() + "/output.txt");
    const std::string errors = readFile(folder.path() + "/errors.txt");
    ASSERT_TRUE(WIFEXITED(status)) << errors;
    EXPECT_EQ(WEXITSTATUS(status), 0) << errors;
    EXPECT_EQ(errors.find("TARN_TAPS"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("TARN_FRAME_MS"), std::string::npos) << errors;

    // Front end, the level's load, the level; its end loads the next section, which plays: the
    // run never goes back to the menus.
    const std::vector<std::string> changes = stateChanges(output);
    std::vector<std::string> fromTheLevel;
    bool inLevel = false;
    for (const std::string& change : changes)
    {
        inLevel = inLevel || change == "enter Gameplay";
        if (inLevel)
            fromTheLevel.push_back(change);
    }
    const std::vector<std::string> expected = {"enter Gameplay", "leave Gameplay", "enter LoadingState",
                                               "leave LoadingState", "enter Gameplay", "leave Gameplay"};
    std::ostringstream seen;
    for (const std::string& change : changes)
        seen << change << "; ";
    EXPECT_EQ(fromTheLevel, expected) << seen.str() << "\n" << errors.substr(errors.size() > 3000 ? errors.size() - 3000 : 0);

    // The guard fell to the player's fire: the checkpoint saved as the section ends, with the
    // profile already on the chapter's next section, counts the kill among the level's
    // statistics (the list fires at nobody else).
    std::string checkPoint = readFile(folder.path() + "/data/CheckPoint.bin");
    EXPECT_EQ(savedSection(checkPoint), 1) << "the next section";
    // The game's own reader takes the equipment's size from the folder's constants.
    const std::string constants = readFile(folder.path() + "/app/native/data/Constants.bin");
    ASSERT_FALSE(constants.empty()) << "the folder's constants";
    LoadConstants(constants.data(), static_cast<int>(constants.size()));
    BufferStream stream(0, static_cast<int>(checkPoint.size()), checkPoint.data());
    World::CheckPointData saved;
    ASSERT_TRUE(World::ReadCheckPointData(stream, saved)) << checkPoint.size() << " bytes";
    FreeConstants();
    EXPECT_EQ(saved.stats[0], 1) << "kills";
    EXPECT_GE(saved.stats[4], 1) << "hits";
    EXPECT_GE(saved.stats[3], saved.stats[4]) << "shots fired";
}

} // namespace
