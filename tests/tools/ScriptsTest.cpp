// scripts/run as a user calls it: --help and -h print the usage, unknown options and frame
// counts that are not positive whole numbers are refused with status 2. All of these answer
// before the script installs or builds anything.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Outcome
{
    int status;
    std::string output;
};

// `environment` is put before the command (for example "TARN_EXIT_AFTER_FRAMES=0").
Outcome runScript(const std::string& arguments, const std::string& environment = "", const char* script = "run")
{
    // A refusal must come at once: the time limit keeps a broken check from building for long.
    const std::string command = "env -u DISPLAY " + environment + " timeout 20 '" + TARN_SOURCE_DIR +
                                "/scripts/" + script + "' " + arguments + " 2>&1 </dev/null";
    Outcome outcome{-1, ""};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return outcome;
    char buffer[512];
    while (std::fgets(buffer, sizeof(buffer), pipe))
        outcome.output += buffer;
    const int status = pclose(pipe);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

TEST(ScriptsTest, RunPrintsItsUsageForHelp)
{
    for (const char* help : {"--help", "-h", "5 --help"})
    {
        const Outcome outcome = runScript(help);
        EXPECT_EQ(outcome.status, 0) << help << "\n" << outcome.output;
        EXPECT_NE(outcome.output.find("usage: scripts/run"), std::string::npos) << outcome.output;
        // tarn takes no arguments: none are offered.
        EXPECT_EQ(outcome.output.find("program arguments"), std::string::npos) << outcome.output;
        EXPECT_EQ(outcome.output.find("run: headless"), std::string::npos) << "the game started: " << help;
    }
}

TEST(ScriptsTest, RunRefusesUnknownOptionsAndFrameCountsThatAreNone)
{
    struct Case
    {
        const char* arguments;
        const char* environment;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"--bogus", "", "run: unknown option --bogus"},
        {"-x", "", "run: unknown option -x"},
        {"-- x", "", "run: unknown option --"},
        {"0", "", "run: \"0\" (the argument) is not a positive frame count"},
        {"000", "", "run: \"000\" (the argument) is not a positive frame count"},
        {"abc", "", "run: \"abc\" (the argument) is not a positive frame count"},
        {"1.5", "", "run: \"1.5\" (the argument) is not a positive frame count"},
        {"5 6", "", "run: one frame count only"},
        {"", "TARN_EXIT_AFTER_FRAMES=0", "run: \"0\" (TARN_EXIT_AFTER_FRAMES) is not a positive frame count"},
        {"", "TARN_EXIT_AFTER_FRAMES=-5", "run: \"-5\" (TARN_EXIT_AFTER_FRAMES) is not a positive frame count"},
    };
    for (const Case& c : cases)
    {
        const Outcome outcome = runScript(c.arguments, c.environment);
        EXPECT_EQ(outcome.status, 2) << c.arguments << " " << c.environment << "\n" << outcome.output;
        EXPECT_NE(outcome.output.find(c.message), std::string::npos) << outcome.output;
        EXPECT_EQ(outcome.output.find("run: headless"), std::string::npos) << "the game started";
    }
}

// scripts/match takes its option and its frame count in either order; what it refuses it
// refuses before building anything.
TEST(ScriptsTest, MatchReadsItsOptionsAfterTheFrameCountToo)
{
    struct Case
    {
        const char* arguments;
        int status;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"700 --help", 0, "--bomb"},
        {"700 --bomb --bogus", 2, "match: unknown option --bogus"},
        {"--bomb 700 800", 2, "match: one frame count only"},
        {"700 --bomb 0", 2, "match: \"0\" is not a positive frame count"},
    };
    for (const Case& c : cases)
    {
        const Outcome outcome = runScript(c.arguments, "", "match");
        EXPECT_EQ(outcome.status, c.status) << c.arguments << "\n" << outcome.output;
        EXPECT_NE(outcome.output.find(c.message), std::string::npos) << c.arguments << "\n" << outcome.output;
    }
}

} // namespace
