// Writes starting inputs for the automat resource fuzz target into the folder given.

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
    // The name comes from the type, so type 0 gives "s0". Transition targets are positions in the
    // seed's state list, not types; in the seeds below the two agree.
    auto make = [](int type, std::vector<AutomatTransition> transitions, int sub) {
        AutomatState s;
        s.type = type;
        s.subAutomat = sub;
        s.name = "s" + std::to_string(type);
        s.transitions = std::move(transitions);
        return s;
    };
    // Operators stand before their operands: And, 21, Greater, TimeInState, Number(500) joins
    // token 21 with a time above 500. The number after an expression is the next state, and -1
    // leaves the automat. Sub-automats 0 and 1 are the target's two index entries for the input
    // file; 3 and 4 are the values it gives constants 1 and 2 of group 64, so these numbers must
    // change together with the target's setup.
    const std::vector<std::vector<AutomatState>> seeds = {
        // Ping-pong.
        {make(0, {{{Always}, 1}}, -1), make(1, {{{Always}, 0}}, -1)},
        // Conditions, times and leaving.
        {make(0, {{{And, 21, Greater, TimeInState, Number(500)}, 1}, {{Or, 20, Equal, Random, Number(3)}, -1}}, -1),
         make(1, {{{GreaterEqual, SecondsInState, Number(1)}, 0}, {{Xor, 23, Not, 25}, 2}}, -1),
         make(2, {{{LessEqual, RandomTimesTen, Number(500)}, -1}}, -1)},
        // Sub-automats: the copy, the rest of the path (restarted and resumed), itself.
        {make(0, {{{SubAutomatDone}, 1}}, 1), make(1, {{{-1}, 2}}, 3), make(2, {{{NotEqual, Zero, 31}, 0}}, 4),
         make(3, {{{Always}, -1}}, 0)},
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
