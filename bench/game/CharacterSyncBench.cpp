// The match record of 32 soldiers as the synchroniser handles it every 50 ms: the host fills
// each soldier's 10-byte record (MP_SyncStateTo) and a client applies each received record to
// its copy (MP_SyncStateFrom), against copying the same 32 × 10 bytes with memcpy. Items are
// soldiers.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/app/Constants.h"
#include "game/characters/Character.h"
#include "tests/game/objects/ObjectModelFixture.h"
#include "tests/support/RecordingSynchronizer.h"
#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/GameConstants.h"

namespace {

using korin::core::vector3d;
using namespace tarn::test;

constexpr int k_soldiers = 32;
// Serves both as the length of every copy and as the stride between soldiers in the packed buffer,
// so the two cannot drift apart.
constexpr int k_size = SyncStateGameObject::k_characterSize;

// State is derived from the index, so the 32 records are not all alike: health runs from 57.36 to
// 88.36, the yaw grows by 0.1 a soldier and every even index crouches. A hosted soldier and its
// copy with the same index differ only in the flag.
class Soldier : public Character
{
public:
    Soldier(World& world, bool copy, int index) : Character(game::ClassCharacter, nullptr, world)
    {
        m_flags = m_initialFlags = copy ? static_cast<std::uint32_t>(game::objectFlag(18)) : 0u;
        m_health = 57.36f + static_cast<float>(index);
        m_position = vector3d<float>(static_cast<float>(index * 100), 0.f, 250.f);
        m_rotation.Y = 0.1f * static_cast<float>(index);
        m_crouched = index % 2 == 0;
        int size = 0;
        // GetSyncRecord() is dereferenced unchecked from the Match constructor on, so the record
        // is set up here; the size it reports is not needed.
        MP_CreateSyncState(size);
    }
};

// The soldiers of both sides with their world, constants and match.
struct Match
{
    // The constants are loaded before the world and the soldiers are built, and the gameplay
    // instance is in place before the first soldier.
    Match()
    {
        ConstantsWriter constants;
        game::gameConstants([&constants](int group, int index, std::int32_t value) { constants.set(group, index, value); });
        const std::string bytes = constants.finish();
        LoadConstants(bytes.data(), static_cast<int>(bytes.size()));
        Level = std::make_unique<ModelWorld>();
        // Play points at a member of this same object and the global instance points at Play, so a
        // Match must stay where it was built.
        Play.Sync = &Sync;
        Gameplay::s_instance = &Play;
        for (int i = 0; i < k_soldiers; ++i)
        {
            Hosted.push_back(std::make_unique<Soldier>(*Level, false, i));
            Copies.push_back(std::make_unique<Soldier>(*Level, true, i));
            if (i < WorldSynchronizer::k_maxPlayers)
                Sync.AddPlayer(Hosted.back().get(), 1 + i % 2);
        }
        // Every copy has last received what the host now sends.
        Sync.Plays = RecordingSync::Host;
        for (int i = 0; i < k_soldiers; ++i)
        {
            Hosted[static_cast<std::size_t>(i)]->MP_SyncStateTo(*Hosted[static_cast<std::size_t>(i)]->GetSyncRecord());
            // Record i starts at byte i * k_size; with 10-byte records, soldier 3 occupies bytes
            // 30 to 39.
            std::memcpy(Wire + i * k_size, Hosted[static_cast<std::size_t>(i)]->GetSyncRecord()->bytes, k_size);
        }
    }
    // The explicit order matters: members would otherwise be destroyed after this body, leaving
    // soldiers and world alive past FreeConstants(). The soldiers also go before the world they
    // were built with.
    ~Match()
    {
        Gameplay::s_instance = nullptr;
        Hosted.clear();
        Copies.clear();
        Level.reset();
        FreeConstants();
    }

    std::unique_ptr<ModelWorld> Level;
    RecordingSync Sync;
    RecordingMatchPlay Play;
    std::vector<std::unique_ptr<Soldier>> Hosted;
    std::vector<std::unique_ptr<Soldier>> Copies;
    std::uint8_t Wire[k_soldiers * k_size] = {};
};

void BM_SyncStateTo(benchmark::State& state)
{
    Match match;
    match.Sync.Plays = RecordingSync::Host;
    for (auto _ : state)
        for (auto& soldier : match.Hosted)
        {
            soldier->MP_SyncStateTo(*soldier->GetSyncRecord());
            benchmark::DoNotOptimize(soldier->GetSyncRecord()->bytes);
        }
    state.SetItemsProcessed(state.iterations() * k_soldiers);
}
BENCHMARK(BM_SyncStateTo);

void BM_SyncStateFrom(benchmark::State& state)
{
    Match match;
    // Switched only now, because the constructor had to fill Wire in the host's role.
    match.Sync.Plays = RecordingSync::Client;
    for (auto _ : state)
        for (int i = 0; i < k_soldiers; ++i)
        {
            Soldier& copy = *match.Copies[static_cast<std::size_t>(i)];
            // Inside the timing on purpose: it stands for the arrival of a record, and gives every
            // pass the same input bytes.
            std::memcpy(copy.GetSyncRecord()->bytes, match.Wire + i * k_size, k_size);
            copy.MP_SyncStateFrom(*copy.GetSyncRecord());
            benchmark::ClobberMemory();
        }
    state.SetItemsProcessed(state.iterations() * k_soldiers);
}
BENCHMARK(BM_SyncStateFrom);

// The reference: the same records copied as bytes.
void BM_RecordCopy(benchmark::State& state)
{
    std::uint8_t from[k_soldiers][k_size] = {};
    std::uint8_t to[k_soldiers][k_size] = {};
    for (int i = 0; i < k_soldiers; ++i)
        from[i][0] = static_cast<std::uint8_t>(i);
    for (auto _ : state)
    {
        for (int i = 0; i < k_soldiers; ++i)
            std::memcpy(to[i], from[i], k_size);
        benchmark::DoNotOptimize(to);
        // Together with the line above, makes the compiler treat the copied bytes as read, so the
        // copies cannot be dropped as dead stores.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * k_soldiers);
}
BENCHMARK(BM_RecordCopy);

} // namespace

BENCHMARK_MAIN();
