#pragma once
// Running scripts/match from a test: its output and exit status, the line a side printed, and a
// folder of the test's own for the sample folders and logs (kept when the test failed). The
// including test defines TARN_PROGRAM, TARN_MKAPP and TARN_SOURCE_DIR.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include <sys/wait.h>

#include "tests/support/MatchLog.h"

namespace tarn
{
namespace test
{

// The line that starts with `prefix` in `output`, without the prefix; "" when there is none.
inline std::string lineAfter(const std::string& output, const std::string& prefix)
{
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind(prefix, 0) == 0)
            return line.substr(prefix.size());
    return "";
}

// The fields of the lines the script printed for each side ("host: match ...", "client: ...").
struct MatchLines
{
    std::map<std::string, std::string> host;
    std::map<std::string, std::string> client;
};
inline MatchLines matchLines(const std::string& output)
{
    return {MatchLineFields(lineAfter(output, "host: ")), MatchLineFields(lineAfter(output, "client: "))};
}

// The script's output (both streams) and its exit status (−1 when it did not exit).
struct ScriptRun
{
    std::string output;
    int status = -1;
};

// Runs the script with the environment and arguments given, without a window.
inline ScriptRun runMatchScript(const std::string& environment, const std::string& arguments)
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
    MatchFolder(const MatchFolder&) = delete;
    MatchFolder& operator=(const MatchFolder&) = delete;
    std::string environment() const
    {
        return std::string("TARN_BIN='") + TARN_PROGRAM + "' TARN_MKAPP='" + TARN_MKAPP + "' TARN_MATCH_DIR='" + path +
               "'";
    }
    std::string path;
};

} // namespace test
} // namespace tarn
