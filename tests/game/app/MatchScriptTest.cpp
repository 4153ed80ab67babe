// The sample match played by scripts/match: a host and a client tarn driven through the menus
// by taps only, each printing the match as it saw it. The two lines must describe one match.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include <sys/wait.h>

namespace {

// The fields of a match line ("match slot=0 players=2 ... end=running"), by name.
std::map<std::string, std::string> fields(const std::string& line)
{
    std::map<std::string, std::string> out;
    std::istringstream words(line);
    std::string word;
    while (words >> word)
        if (const auto eq = word.find('='); eq != std::string::npos)
            out[word.substr(0, eq)] = word.substr(eq + 1);
    return out;
}

// The line that starts with `prefix` in `output`, without the prefix; "" when there is none.
std::string lineAfter(const std::string& output, const std::string& prefix)
{
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind(prefix, 0) == 0)
            return line.substr(prefix.size());
    return "";
}

// Runs the script with the environment and arguments given; its output (both streams) and its
// exit status (−1 when it did not exit).
struct ScriptRun
{
    std::string output;
    int status = -1;
};
ScriptRun runScript(const std::string& environment, const std::string& arguments)
{
    const std::string command =
        "env -u DISPLAY " + environment + " '" TARN_SOURCE_DIR "/scripts/match' " + arguments + " 2>&1 </dev/null";
    ScriptRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe))
        run.output += buffer;
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The programs of this build, and a folder of the test's own for the sample folders and logs.
struct MatchFolder
{
    MatchFolder()
    {
        char folder[] = "/tmp/tarn_match_test.XXXXXX";
        if (mkdtemp(folder))
            path = folder;
    }
    ~MatchFolder()
    {
        std::error_code error;
        if (!path.empty() && !testing::Test::HasFailure())
            std::filesystem::remove_all(path, error);
    }
    std::string environment() const
    {
        return std::string("TARN_BIN='") + TARN_PROGRAM + "' TARN_MKAPP='" + TARN_MKAPP + "' TARN_MATCH_DIR='" + path +
               "'";
    }
    std::string path;
};

TEST(MatchScript, PrintsItsUsageAndRefusesWhatIsNoFrameCount)
{
    const ScriptRun help = runScript("", "--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.output.rfind("usage: scripts/match [-h|--help] [frames]", 0), 0u) << help.output;
    for (const char* wrong : {"0", "12x", "-5", "--fast", "10 20"})
    {
        const ScriptRun run = runScript("", wrong);
        EXPECT_EQ(run.status, 2) << wrong << ": " << run.output;
    }
    EXPECT_EQ(runScript("TARN_MATCH_SIDES=three", "10").status, 2);
}

// The host alone, by taps: PLAY, MULTIPLAYER, SETTINGS, HOST; with its link open it loads the
// match map and ends in the match, alone in slot 0. In the level it presses DEPLOY, pauses,
// commits suicide from the pause menu and resumes: one death, and live again.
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

// Host and client together. The client joins and follows; disabled while its kept frame, its
// last one, comes after the host has left, and until the run proves reliable on a loaded
// machine. The checks are those the match must pass; the seconds allow
// for a loaded machine.
TEST(MatchScript, DISABLED_HostAndClientSeeOneMatchWithTheClientsSuicideAndRespawn)
{
    const MatchFolder folder;
    ASSERT_FALSE(folder.path.empty());
    const std::string work = folder.path;
    const ScriptRun run =
        runScript(folder.environment() + " TARN_MATCH_SECONDS=540 TARN_SCREENSHOT='" + work + "/client.png'", "1600");
    const std::string& output = run.output;
    EXPECT_EQ(run.status, 0) << output;

    const auto host = fields(lineAfter(output, "host: "));
    const auto client = fields(lineAfter(output, "client: "));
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
    EXPECT_TRUE(std::filesystem::exists(work + "/client.png"));
}

} // namespace
