#pragma once
// Runs one of the project's tools through the shell and keeps its exit status and everything it
// printed (standard output and error together).

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace tarn {
namespace test {

struct ToolRun
{
    // −1 when the tool could not be started or did not end by itself.
    int status = -1;
    std::string out;
};

// `tool` is quoted; `arguments` go to the shell as they are.
inline ToolRun runTool(const std::string& tool, const std::string& arguments)
{
    const std::string command = "'" + tool + "' " + arguments + " 2>&1";
    ToolRun run;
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
