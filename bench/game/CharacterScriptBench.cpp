// A million character instructions, a mix over the table (indices from the start, the middle
// and the end of the compare order, and identifiers that are the level object's), run through
// ProcessScriptInstruction, against the same instructions routed by a plain switch on indices
// found beforehand. Both run the same effects on the same soldier; the ratio is the cost of
// finding which instruction an identifier stands for. Items are instructions.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/app/Constants.h"
#include "game/characters/Character.h"
#include "tests/game/objects/ObjectModelFixture.h"
#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/GameConstants.h"

namespace {

using namespace tarn::test;

constexpr int k_instructions = 1000000;

// Instructions whose effects are the character's own fields, so that repeating them in any
// order keeps the soldier as it is; 226 and 125 are no character instructions.
constexpr int k_mix[] = {222, 342, 99, 52, 50, 49, 354, 140, 51, 115, 283, 196, 348, 100,
                         193, 228, 230, 42,  289, 278, 138, 226, 125};

struct Instruction
{
    int id;
    int arg;
    // The index of the character instruction, −1 for the level object's.
    int index;
};

class Soldier : public Character
{
public:
    explicit Soldier(World& world) : Character(game::ClassCharacter, nullptr, world) { m_health = 100.f; }
};

struct Setup
{
    std::unique_ptr<ModelWorld> Level;
    std::unique_ptr<Soldier> Guard;
    std::vector<Instruction> Instructions;

    Setup()
    {
        ConstantsWriter constants;
        game::gameConstants([&constants](int group, int index, std::int32_t value) { constants.set(group, index, value); });
        const std::string bytes = constants.finish();
        LoadConstants(bytes.data(), static_cast<int>(bytes.size()));
        Level = std::make_unique<ModelWorld>();
        Guard = std::make_unique<Soldier>(*Level);
        constexpr int mixCount = static_cast<int>(sizeof(k_mix) / sizeof(k_mix[0]));
        std::uint32_t random = 12345;
        Instructions.reserve(k_instructions);
        for (int i = 0; i < k_instructions; ++i)
        {
            random = random * 1664525u + 1013904223u;
            const int n = k_mix[(random >> 8) % mixCount];
            const int id = GetConstant(58, n);
            Instructions.push_back({id, static_cast<int>((random >> 20) & 3), Character::FindCharacterInstruction(id)});
        }
    }

    static Setup& get()
    {
        static Setup* setup = new Setup();
        return *setup;
    }
};

void BM_ProcessScriptInstructions(benchmark::State& state)
{
    Setup& s = Setup::get();
    for (auto _ : state)
        for (const Instruction& instruction : s.Instructions)
            s.Guard->ProcessScriptInstruction(instruction.id, instruction.arg);
    state.SetItemsProcessed(state.iterations() * k_instructions);
}

void BM_PlainSwitchInstructions(benchmark::State& state)
{
    Setup& s = Setup::get();
    for (auto _ : state)
        for (const Instruction& instruction : s.Instructions)
        {
            if (instruction.index >= 0)
                s.Guard->RunCharacterInstruction(instruction.index, instruction.arg);
            else
                s.Guard->GameObject::ProcessScriptInstruction(instruction.id, instruction.arg);
        }
    state.SetItemsProcessed(state.iterations() * k_instructions);
}

} // namespace

BENCHMARK(BM_ProcessScriptInstructions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSwitchInstructions)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
