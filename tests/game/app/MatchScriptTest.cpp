// The sample match played by scripts/match: a host and a client tarn driven through the menus
// by taps only, each printing the match as it saw it. The two lines must describe one match.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/support/MatchLog.h"
#include "tests/support/MatchScript.h"
#include "tests/support/ReadPng.h"

namespace {

// The fields of a match line ("match slot=0 players=2 ... end=running"), by name.
std::map<std::string, std::string> fields(const std::string& line) { return tarn::test::MatchLineFields(line); }

using tarn::test::lineAfter;
using tarn::test::MatchFolder;
using tarn::test::ScriptRun;

ScriptRun runScript(const std::string& environment, const std::string& arguments)
{
    return tarn::test::runMatchScript(environment, arguments);
}

TEST(MatchScript, PrintsItsUsageAndRefusesWhatIsNoFrameCount)
{
    const ScriptRun help = runScript("", "--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.output.rfind("usage: scripts/match [-h|--help] [--bomb] [frames]", 0), 0u) << help.output;
    // The option may follow the frame count ("10 --bomb" plays); each is given once.
    for (const char* wrong : {"0", "12x", "-5", "--fast", "10 20", "--bomb 0", "--bomb --bomb", "10 --bomb --bomb"})
    {
        const ScriptRun run = runScript("", wrong);
        EXPECT_EQ(run.status, 2) << wrong << ": " << run.output;
    }
    EXPECT_EQ(runScript("TARN_MATCH_SIDES=three", "10").status, 2);
}

// The host alone, by taps: PLAY, MULTIPLAYER, SETTINGS, HOST; with its link open it loads the
// match map and ends in the match, alone in slot 0. In the level it presses DEPLOY, pauses and
// commits suicide from the pause menu, which closes it: one death, and live again.
TEST(MatchScript, TheHostAloneOpensTheLinkAndPlaysTheMatchMap)
{
    const MatchFolder folder;
    ASSERT_FALSE(folder.path.empty());
    const ScriptRun run = runScript(folder.environment() + " TARN_MATCH_SIDES=host", "800");
    EXPECT_EQ(run.status, 0) << run.output;
    const auto host = fields(lineAfter(run.output, "host: "));
    ASSERT_EQ(host.count("slot"), 1u) << run.output;
    EXPECT_EQ(host.at("slot"), "0");
    EXPECT_EQ(host.at("players"), "1");
    EXPECT_EQ(host.at("settings"), "0");
    EXPECT_GT(std::atoi(host.at("time_ms").c_str()), 0);
    EXPECT_EQ(host.at("world_states"), "0");
    EXPECT_EQ(host.at("score0"), "0/1/live") << run.output;
    EXPECT_EQ(host.at("end"), "running");
    EXPECT_EQ(host.count("score1"), 0u);
}

// Pixels of the host's soldier in the client's picture: its olive outfit, dark in the yard's
// light (green above red, well above blue, and dim), which nothing else of the match map shows,
// counted above the HUD's buttons and the client's own arms at the bottom of the screen.
int soldierPixels(const std::string& path)
{
    std::uint32_t width = 0, height = 0;
    const std::vector<std::uint8_t> pixels = tarn::test::readPng(path, width, height);
    if (pixels.empty())
        return -1;
    int count = 0;
    for (std::uint32_t y = 0; y < height * 3 / 4; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
        {
            const std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
            count += p[1] > p[0] && p[1] > p[2] + 8 && p[1] < 90;
        }
    return count;
}

// The two-process match as the tests play it: 1,800 host frames (the client's 2,400), the
// client's picture in the match folder. The seconds allow for a loaded machine (the run takes
// about a minute and a half on two cores).
ScriptRun playMatch(const MatchFolder& folder)
{
    return runScript(folder.environment() + " TARN_MATCH_SECONDS=300 TARN_SCREENSHOT='" + folder.path + "/client.png'",
                     "1800");
}

// Host and client together. The client joins and follows, commits suicide and respawns; its
// picture, taken while both play, shows the host's soldier.
TEST(MatchScript, HostAndClientSeeOneMatchWithTheClientsSuicideAndRespawn)
{
    const MatchFolder folder;
    ASSERT_FALSE(folder.path.empty());
    const ScriptRun run = playMatch(folder);
    const std::string& output = run.output;
    EXPECT_EQ(run.status, 0) << output;

    const auto [host, client] = tarn::test::matchLines(output);
    ASSERT_EQ(host.count("slot"), 1u) << output;
    ASSERT_EQ(client.count("slot"), 1u) << output;
    EXPECT_EQ(host.at("slot"), "0");
    EXPECT_EQ(client.at("slot"), "1");
    EXPECT_EQ(host.at("players"), "2");
    EXPECT_EQ(client.at("players"), "2");
    EXPECT_EQ(host.at("settings"), client.at("settings"));
    EXPECT_NE(host.at("settings"), "-1");
    // One world state per 50 ms of the host's game time: the host sends one when 50 ms have
    // gathered (a frame's remainder is dropped, so slow frames send less often), and the
    // client counts them only while it is in the level.
    const double expected = std::atof(host.at("time_ms").c_str()) / 50.0;
    const double received = std::atof(client.at("world_states").c_str());
    EXPECT_GT(received, expected * 0.25) << output;
    EXPECT_LE(received, expected * 1.05) << output;
    // The client's suicide: one death of slot 1, and its respawn (request, respawn, confirmation)
    // made it live again on both.
    EXPECT_EQ(host.at("score1"), "0/1/live") << output;
    EXPECT_EQ(client.at("score1"), "0/1/live") << output;
    for (const char* name : {"score0", "score1", "end"})
        EXPECT_EQ(host.at(name), client.at(name)) << name;
    // The host's soldier in the client's view, across the yard (about 2,300 pixels of its outfit).
    EXPECT_GT(soldierPixels(folder.path + "/client.png"), 400) << folder.path + "/client.png";
}


} // namespace
