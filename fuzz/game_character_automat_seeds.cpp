// Writes starting inputs for the soldiers' automat fuzz target into the folder given: the
// sample's guard (its fight: cover, aim, bursts, reload, flinch and death) and player automats,
// and twenty automats whose states of the soldiers' types
// follow each other at every tick, each running one instruction of group 58's indices (0 to 359
// between them, with arguments of every sign) on entry, with a way out over a condition too
// (every owner condition from 10 to 330), one that throws and puts away grenades of each
// type, and one of the melee and turret instructions in the order a soldier meets them.

#include <cstdio>
#include <iterator>
#include <utility>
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
    // Eighteen states an automat: the target runs 20 ticks, one state a tick.
    constexpr int chunk = 18;
    for (int first = 0; first < 360; first += chunk)
    {
        std::vector<AutomatState> states;
        for (int n = first; n < first + chunk; ++n)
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
            state.transitions = {AutomatTransition({10 + n % 321}, (next + 7) % chunk), AutomatTransition({sa::Always}, next % chunk)};
            states.push_back(state);
        }
        if (!write("instructions" + std::to_string(first / chunk), buildStateAutomat(states)))
            return 1;
    }

    // Grenades: the scripted throw of each type and of none (58/273 with the type), its end
    // (58/95) and putting the grenade away (58/165), one a tick, round and round.
    const std::pair<int, int> grenadeSteps[] = {{273, 2}, {95, 0}, {273, 1}, {165, 0}, {273, -1}, {95, 0}, {273, 100000}, {165, 0}};
    std::vector<AutomatState> grenades;
    for (const auto& [instruction, argument] : grenadeSteps)
    {
        ObjectStateFields fields;
        fields.instructionId = game::instructionId(instruction);
        fields.instructionArgument = argument;
        AutomatState state;
        state.type = game::stateType(1);
        state.name = "g" + std::to_string(grenades.size());
        state.extra = objectStateTail(fields);
        const int next = static_cast<int>(grenades.size() + 1) % static_cast<int>(std::size(grenadeSteps));
        state.transitions = {AutomatTransition({sa::Always}, next)};
        grenades.push_back(state);
    }
    if (!write("grenades", buildStateAutomat(grenades)))
        return 1;
    // Melee and turrets in the order a soldier meets them: the assigned turret targeted (308),
    // got on (123) and its gun taken (161), the player put on it (86), its base turned (149),
    // the turret forgotten (197), the gun put away (166) and the release ended (90), off the
    // assigned turret (189); a kick and a blow (162, 163) and their ends (87, 88). The way on
    // leaves over the turret conditions (169, 170, 172, 173) and the grab and release actions
    // (242, 243).
    const int sequence[] = {308, 123, 161, 86, 149, 197, 166, 90, 189, 162, 163, 87, 88};
    const int ways[] = {169, 170, 172, 173, 242, 243};
    std::vector<AutomatState> turretStates;
    const int count = static_cast<int>(sizeof sequence / sizeof sequence[0]);
    for (int i = 0; i < count; ++i)
    {
        ObjectStateFields fields;
        fields.animName = "idle";
        fields.instructionId = game::instructionId(sequence[i]);
        fields.instructionArgument = i % 2 == 0 ? 0 : 250;
        AutomatState state;
        state.type = game::stateType(1);
        state.name = "t" + std::to_string(sequence[i]);
        state.extra = objectStateTail(fields);
        state.transitions = {AutomatTransition({ways[i % 6]}, (i + 3) % count), AutomatTransition({sa::Always}, (i + 1) % count)};
        turretStates.push_back(state);
    }
    if (!write("melee_turret", buildStateAutomat(turretStates)))
        return 1;
    return 0;
}
