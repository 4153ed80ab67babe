#pragma once
// Runs the level tool (TARN_LEVEL, the built `level`) with arguments and keeps its status and
// its output, standard error included.

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace tarn {
namespace test {

struct LevelToolRun
{
    int status;
    std::string out;
};

inline LevelToolRun runLevelTool(const std::string& arguments)
{
    const std::string command = std::string("'") + TARN_LEVEL + "' " + arguments + " 2>&1";
    LevelToolRun run{-1, ""};
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.out.append(buffer, got);
    const int raw = pclose(pipe);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

} // namespace test
} // namespace tarn
