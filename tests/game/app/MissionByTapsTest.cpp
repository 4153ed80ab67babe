// The sample mission won by input alone: the program runs headless on the sample folder with the
// game clock stepping 16 ms a frame, and the touches of tests/fixtures/sample_mission.taps (a
// TARN_TAPS list, the same a user runs by hand) are all it gets. PLAY, NEW GAME, START; the
// stick walks the player into the gallery, the sights come up, a drag of the camera pad puts the
// guard behind the low wall under them and FIRE is held until he falls; then the pad turns the
// player and the stick walks it past the wall, through the vault and up its ramp into the exit
// zone on the platform, which ends the mission: the chapter's next section loads and plays. A
// death would leave the failure screen up, which no later touch of the list answers, and the
// section would never end.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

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
}

} // namespace
