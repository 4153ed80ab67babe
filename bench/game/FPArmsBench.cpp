// The arms' frame: Update, Synchronize3dObject and UpdateAfterProcessedCamera of arms that
// follow a walking, turning player, against the bare GameObject::Update of the same arms: what
// the rig adds per frame (crouch height, placement, visibility, sway, shakes, the turn
// measurement, the kill-cam clock and footsteps).

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "game/app/Constants.h"
#include "game/characters/Character.h"
#include "game/characters/FPArms.h"
#include "game/world/World.h"
#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/GameConstants.h"

namespace {

using namespace tarn::test::game;

bool loadGameConstants()
{
    tarn::test::ConstantsWriter constants;
    gameConstants([&constants](int group, int index, std::int32_t value) { constants.set(group, index, value); });
    const std::string bytes = constants.finish();
    LoadConstants(bytes.data(), static_cast<int>(bytes.size()));
    return true;
}

struct Rig
{
    bool Loaded = loadGameConstants();
    World TheWorld;
    Character Owner{ClassCharacter, nullptr, TheWorld};
    FPArms Arms{ClassFPArms, &Owner, TheWorld};
    int Frame = 0;

    // The player walks a circle and looks around, as a frame of play moves it.
    void MoveOwner()
    {
        const float t = static_cast<float>(++Frame % 3600) * 0.01f;
        Owner.SetPosition({std::sin(t) * 500.f, 10.f, std::cos(t) * 500.f});
        Owner.SetRotation({0.f, t, 0.f});
        Arms.m_pitch = 0.3f * std::sin(t * 3.f);
    }
};

constexpr int kFrameMs = 33;

void BM_FPArmsFrame(benchmark::State& state)
{
    Rig rig;
    rig.Arms.RotationCheck(true);
    for (auto _ : state)
    {
        rig.MoveOwner();
        rig.Arms.Update(kFrameMs);
        rig.Arms.Synchronize3dObject();
        rig.Arms.UpdateAfterProcessedCamera();
        benchmark::DoNotOptimize(rig.Arms.GetPosition());
    }
}
BENCHMARK(BM_FPArmsFrame);

void BM_GameObjectUpdate(benchmark::State& state)
{
    Rig rig;
    for (auto _ : state)
    {
        rig.MoveOwner();
        rig.Arms.GameObject::Update(kFrameMs);
        benchmark::DoNotOptimize(rig.Arms.GetPosition());
    }
}
BENCHMARK(BM_GameObjectUpdate);

} // namespace

BENCHMARK_MAIN();
