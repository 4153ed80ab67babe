// Writes starting inputs for the level-object automat fuzz target into the folder given: a door
// that opens when triggered, an exit zone that ends the level half a second after it is
// triggered, and states of every record kind with empty and long names.

#include <cstdio>
#include <string>
#include <vector>

#include "tools/writers/StateAutomatWriter.h"

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 1;
    }
    using namespace tarn::test;
    using namespace tarn::test::sa;
    auto state = [](int type, std::string tail, std::vector<AutomatTransition> transitions) {
        AutomatState s;
        s.type = type;
        s.name = "s" + std::to_string(type);
        s.transitions = std::move(transitions);
        s.extra = std::move(tail);
        return s;
    };
    ObjectStateFields closed;
    closed.animName = "door_idle";
    ObjectStateFields opening;
    opening.animName = "door_open";
    opening.blendTime = 200;
    opening.instructionId = 159;
    ObjectStateFields exit;
    exit.instructionId = 46;
    ObjectStateFields walk;
    walk.animName = "walk";
    walk.animSpeedPercent = 50;
    walk.blendTime = 400;
    walk.secondaryAnimName = std::string(300, 'w');
    walk.targetName = "player";

    const std::vector<std::vector<AutomatState>> seeds = {
        // The door: closed → triggered → opening → end of its animation → open.
        {state(1, objectStateTail(closed), {{{39}, 1}}), state(1, objectStateTail(opening), {{{18}, 2}}),
         state(1, objectStateTail({}), {})},
        // The exit zone: wait → triggered → done → 500 ms → the level's end.
        {state(1, objectStateTail({}), {{{39}, 1}}),
         state(1, objectStateTail({}), {{{Greater, TimeInState, Number(500)}, 2}}),
         state(1, objectStateTail(exit), {{{-1}, -1}})},
        // Every record kind in a loop.
        {state(2, moveStateTail(walk, "back", "left", "right", true), {{{Always}, 1}}),
         state(0, extraNameStateTail(walk, "reload"), {{{Or, 19, 38}, 2}}),
         state(3, extraNameStateTail({}, ""), {{{20}, 3}}),
         state(12, extraNameStateTail(walk, "idle_alt*"), {{{And, 24, 83}, 4}, {{Always}, 5}}),
         state(14, objectStateTail(walk), {{{Not, 326}, 5}}), state(5, objectStateTail(walk), {{{-1}, 0}})},
    };
    int index = 0;
    for (const std::vector<AutomatState>& seed : seeds)
    {
        const std::string path = std::string(argv[1]) + "/seed" + std::to_string(index++);
        if (!writeStateAutomat(path, seed))
        {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
