#pragma once
// Runs one of the project's tools through the shell and keeps its exit status and everything it
// printed (standard output and error together).

#include <sys/wait.h>

#include <cstdio>
#include <sstream>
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

// The test levels of the level writer ship none of the textures their models name (the sample's
// folder does), and `level check` names each one, ending with 1. The number of such lines in a
// check of world `worldId`, or −1 when the check's verdict names anything else the level lost.
inline int levelCheckMissesOnlyTextures(const ToolRun& run, const std::string& worldId)
{
    std::istringstream verdict(run.out);
    int textures = 0;
    for (std::string line; std::getline(verdict, line);)
        if (line.find("world " + worldId + ": ") != std::string::npos)
        {
            if (line.find("a texture the game cannot find either: ") == std::string::npos)
                return -1;
            ++textures;
        }
    return textures;
}

} // namespace test
} // namespace tarn
