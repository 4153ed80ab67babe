// The sample mission won by input alone: the program runs headless on the sample folder with the
// game clock stepping 16 ms a frame, and the touches of tests/fixtures/sample_mission.taps (a
// TARN_TAPS list, the same a user runs by hand) are all it gets. PLAY, NEW GAME, START; the
// stick walks the player just inside the gallery and lets go, and the guard takes cover behind
// the low wall; two drags of the camera pad turn the view onto him, the sights come up and FIRE
// is held until he falls. Then the sights go down and, leg by leg, the pad turns the player and
// the stick walks it past the wall's end over the ammunition box, through the vault's doorway,
// across the vault, up its ramp and into the exit zone on the platform, which ends the mission:
// the chapter's next section loads and plays. A death would leave the failure screen up, which
// no later touch of the list answers, and the section would never end. The guard's death shows
// in the checkpoint the game saves as the section ends: its statistics count one kill.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdint>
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

// The level's statistics in a "CheckPoint.bin": kills, flash kills, head shots, shots fired, hits,
// ... (ten counters after the header and the player's equipment). Empty when the file is shorter
// than its own counts say or than a checkpoint's whole record.
// A little-endian int32 of the file; 0 past its end.
std::int32_t int32At(const std::string& file, std::size_t offset)
{
    std::uint32_t value = 0;
    if (offset + 4 <= file.size())
        for (int i = 3; i >= 0; --i)
            value = value << 8 | static_cast<unsigned char>(file[offset + static_cast<std::size_t>(i)]);
    return static_cast<std::int32_t>(value);
}

std::vector<std::int32_t> checkPointStats(const std::string& file)
{
    // The sample's constants give two ammunition types (one count each in the equipment).
    constexpr std::size_t kAmmoTypes = 2;
    const auto at = [&](std::size_t offset) { return int32At(file, offset); };
    // Version, chapter, section, difficulty, counter; weapons, slot, two grenade counts, slots.
    const std::int32_t slots = at(36);
    if (file.size() < 40 || slots < 0 || slots > 64)
        return {};
    const std::size_t stats = 40 + 8 * static_cast<std::size_t>(slots) + 4 * kAmmoTypes + 1;
    // Ten counters, the elapsed time, five flags; then a checkpoint's place, turn, objective,
    // ally health and maximum and nine HUD states.
    const bool sectionStart = at(16) == -1;
    if (file.size() != stats + 4 * 10 + 4 + 5 + (sectionStart ? 0 : 4 * (3 + 3 + 1 + 2 + 9)))
        return {};
    std::vector<std::int32_t> counters;
    for (std::size_t i = 0; i < 10; ++i)
        counters.push_back(at(stats + 4 * i));
    return counters;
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
    const std::string checkPoint = readFile(folder.path() + "/data/CheckPoint.bin");
    EXPECT_EQ(int32At(checkPoint, 8), 1) << "the next section";
    const std::vector<std::int32_t> stats = checkPointStats(checkPoint);
    ASSERT_EQ(stats.size(), 10u) << checkPoint.size() << " bytes";
    EXPECT_EQ(stats[0], 1) << "kills";
    EXPECT_GE(stats[4], 1) << "hits";
    EXPECT_GE(stats[3], stats[4]) << "shots fired";
}

} // namespace
