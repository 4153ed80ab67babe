// Writes starting inputs for the soldiers' automat fuzz target into the folder given: the
// sample's guard (its fight: cover, aim, bursts, reload, flinch and death) and player automats,
// and two automats whose states of the soldiers' types
// follow each other at every tick, each running one instruction of group 58's indices (0 to 359
// between them, with arguments of every sign) on entry, with a way out over a condition too
// (every owner condition from 10 to 330).

#include <cstdio>
#include <string>
#include <vector>

#include "tools/writers/GameConstants.h"
#include "tools/writers/SampleObjectsWriter.h"
#include "tools/writers/StateAutomatWriter.h"

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 1;
    }
    using namespace tarn::test;
    const auto write = [&argv](const std::string& name, const std::string& bytes) {
        const std::string path = std::string(argv[1]) + "/" + name;
        std::FILE* file = std::fopen(path.c_str(), "wb");
        const bool written = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        if (file)
            std::fclose(file);
        if (!written)
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return written;
    };
    if (!write("soldier", sample::soldierAutomat()) || !write("player", sample::playerAutomat()))
        return 1;

    // Types of the soldiers' states: weapon, plain, idle, move, interaction.
    const int types[] = {0, 1, 12, 19, 14};
    const int arguments[] = {0, 1, -1, 2, 250, 100000};
    for (int half = 0; half < 2; ++half)
    {
        std::vector<AutomatState> states;
        for (int n = half * 180; n < (half + 1) * 180; ++n)
        {
            const int type = types[n % 5];
            ObjectStateFields fields;
            fields.animName = "idle";
            fields.instructionId = game::instructionId(n);
            fields.instructionArgument = arguments[n % 6];
            AutomatState state;
            state.type = game::stateType(type);
            state.name = "i" + std::to_string(n);
            state.extra = type == 19 ? moveStateTail(fields, "walk_back", "", "", true)
                          : type == 1 || type == 14 ? objectStateTail(fields)
                                                    : extraNameStateTail(fields, "idle_alt");
            const int next = static_cast<int>(states.size()) + 1;
            state.transitions = {AutomatTransition({10 + n % 321}, (next + 7) % 180), AutomatTransition({sa::Always}, next % 180)};
            states.push_back(state);
        }
        if (!write("instructions" + std::to_string(half), buildStateAutomat(states)))
            return 1;
    }
    return 0;
}
