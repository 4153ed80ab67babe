// The weapon's side of a 30-round burst of the sample's rifle (Weapon::Shoot: clip, cone, the
// muzzle node's roll and scale; then UpdateConeRadius) against a plain loop of the same
// arithmetic without the scene node: the node updates' cost per shot. And the rifle's tuning
// stream encoded and decoded into a second rifle, against a memcpy of the same bytes.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/quaternion.h"
#include "engine/scene/CEmptySceneNode.h"
#include "fuzz/game_weapon_settings_common.h"

namespace
{

constexpr int k_burst = 30;

fuzz::Armoury& armoury()
{
    static fuzz::Armoury* shared = []
    {
        fuzz::loadWeaponConstants();
        return new fuzz::Armoury;
    }();
    return *shared;
}

// Gives a weapon a muzzle node, as its model would.
class Rifle : public Weapon
{
public:
    static void Give(Weapon& weapon, korin::scene::ISceneNode* node)
    {
        korin::scene::ISceneNode* Weapon::*muzzle = &Rifle::m_muzzle;
        weapon.*muzzle = node;
    }
};

void BM_WeaponBurst(benchmark::State& state)
{
    Weapon& rifle = *armoury().weapons[tarn::test::weapon::Rifle];
    auto* muzzle = new korin::scene::CEmptySceneNode;
    Rifle::Give(rifle, muzzle);
    for (auto _ : state)
    {
        rifle.SetAmmo(k_burst);
        for (int shot = 0; shot < k_burst; ++shot)
        {
            rifle.Shoot();
            rifle.UpdateConeRadius(100);
        }
        benchmark::DoNotOptimize(rifle.GetConeRadius());
    }
    Rifle::Give(rifle, nullptr);
    muzzle->drop();
    state.SetItemsProcessed(state.iterations() * k_burst);
}

// The same numbers held in plain variables: clip, counter, cone widening and recovery, the
// flash quarter, the roll quaternion and the scale factor.
void BM_PlainBurstArithmetic(benchmark::State& state)
{
    const Weapon& rifle = *armoury().weapons[tarn::test::weapon::Rifle];
    const int* cone = rifle.GetConeTable(1);
    const korin::core::quaternion rest;
    float radius = static_cast<float>(cone[Weapon::CONE_REST]);
    int counter = -1, quarter = 0;
    korin::core::quaternion rotation;
    float scale = 1.f;
    for (auto _ : state)
    {
        int ammo = k_burst;
        for (int shot = 0; shot < k_burst; ++shot)
        {
            --ammo;
            ++counter;
            radius = std::min(radius + static_cast<float>(cone[Weapon::CONE_PER_SHOT]),
                              static_cast<float>(cone[Weapon::CONE_MAX]));
            quarter = (quarter + 1 + std::rand() % 3) % 4;
            korin::core::quaternion roll;
            roll.set(static_cast<float>(quarter) * 1.5707964f +
                         (static_cast<float>(std::rand() % 32768) * 0.1f / 32767.f - 0.05f),
                     0.f, 0.f);
            rotation = roll * rest;
            scale = 0.95f + static_cast<float>(std::rand() % 32768) * 0.25f / 32767.f;
            const float target = static_cast<float>(cone[Weapon::CONE_REST]);
            const float step = 100.f / 33.333332f * static_cast<float>(cone[Weapon::CONE_RATE]) * 0.01f;
            radius = radius > target ? std::max(target, radius - step) : std::min(target, radius + step);
        }
        benchmark::DoNotOptimize(ammo);
        benchmark::DoNotOptimize(radius);
        benchmark::DoNotOptimize(rotation);
        benchmark::DoNotOptimize(scale);
        benchmark::DoNotOptimize(counter);
    }
    state.SetItemsProcessed(state.iterations() * k_burst);
}

void BM_WeaponSettingsRoundTrip(benchmark::State& state)
{
    Weapon& host = *armoury().weapons[tarn::test::weapon::Rifle];
    // A second set of weapons, the receiver; made once and kept like the first.
    static fuzz::Armoury* other = new fuzz::Armoury;
    Weapon& client = *other->weapons[tarn::test::weapon::Rifle];
    std::vector<char> buffer(1024);
    for (auto _ : state)
    {
        BufferStream out(0, static_cast<int>(buffer.size()), buffer.data());
        DataStream writer(out, DataStream::LITTLE_ENDIAN_DATA);
        host.EncodeWeaponSettings(writer);
        const int size = out.Tell();
        BufferStream in(0, size, buffer.data());
        DataStream reader(in, DataStream::LITTLE_ENDIAN_DATA);
        reader.ReadInt();
        benchmark::DoNotOptimize(client.DecodeWeaponSettings(reader));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fuzz::Armoury::Message(host).size() - 1));
}

void BM_MemcpySettingsBytes(benchmark::State& state)
{
    const std::string bytes = fuzz::Armoury::Message(*armoury().weapons[tarn::test::weapon::Rifle]).substr(1);
    std::vector<char> out(bytes.size()), back(bytes.size());
    for (auto _ : state)
    {
        std::memcpy(out.data(), bytes.data(), bytes.size());
        benchmark::ClobberMemory();
        std::memcpy(back.data(), out.data(), bytes.size());
        benchmark::DoNotOptimize(back.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

} // namespace

BENCHMARK(BM_WeaponBurst);
BENCHMARK(BM_PlainBurstArithmetic);
BENCHMARK(BM_WeaponSettingsRoundTrip);
BENCHMARK(BM_MemcpySettingsBytes);
BENCHMARK_MAIN();
