// Writes starting inputs for the top-level automat target with the automat writer: one state
// of every top-level type (menus, movies and Flash menus with their shown resource), the
// game's flow through the top-level conditions, a type that is no top-level state, a shown
// resource missing at the end of the file and a state count past the states written.

#include "fuzz/seed_main.h"

#include <cstdint>
#include <string>
#include <vector>

#include "tools/writers/StateAutomatWriter.h"

using namespace tarn::test;

namespace {

// Condition n of the target's constants.
std::int32_t Q(int n) { return 17 + n; }

std::string int32(std::int32_t value)
{
    std::string out;
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>(static_cast<std::uint32_t>(value) >> (8 * i)));
    return out;
}

AutomatState state(int type, std::vector<AutomatTransition> transitions, std::string extra = {})
{
    AutomatState s;
    s.type = type;
    s.name = "s" + std::to_string(type);
    s.transitions = std::move(transitions);
    s.extra = std::move(extra);
    return s;
}

std::vector<std::string> seeds()
{
    std::vector<std::string> out;
    // Every top-level type in turn, and one that is none of them.
    out.push_back(buildStateAutomat({state(9, {{{Q(231)}, 1}, {{Q(8)}, 2}, {{Q(235)}, 0}}),
                                     state(18, {{{Q(217)}, 2}}, int32(12)), state(16, {{{Q(26)}, 0}}),
                                     state(21, {{{Q(26)}, 4}}), state(25, {{{Q(26)}, 5}}),
                                     state(20, {{{Q(26)}, 6}}, int32(13)), state(7, {{{Q(242)}, 7}}),
                                     state(4, {{{sa::Or, Q(229), Q(121)}, 8}}, int32(14)),
                                     state(3, {{{Q(97)}, 0}})}));
    // The game's flow: preloading, the front end, loading and gameplay.
    out.push_back(buildStateAutomat({state(21, {{{Q(26)}, 1}}), state(4, {{{Q(26)}, 2}}, int32(5147)),
                                     state(16, {{{Q(26)}, 3}}), state(9, {{{Q(231)}, 1}, {{Q(8)}, 2}})}));
    // A menu whose shown resource is cut off by the end of the file, and a negative one.
    out.push_back(buildStateAutomat({state(20, {}, int32(-1)), state(18, {})}));
    // More states announced than written.
    out.push_back(buildStateAutomat({state(9, {}), state(18, {}, int32(7))}, 40));
    return out;
}

} // namespace

int main(int argc, char** argv) { return fuzz::writeSeeds(argc, argv, seeds()); }
