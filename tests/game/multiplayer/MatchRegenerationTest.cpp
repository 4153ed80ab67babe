// Health coming back in the sample's match, on the host and on a client: the players' soldiers
// take their regeneration from the sample's records (the local player's and the ten outfits'),
// the host regenerates every soldier, and each device shows the health the host's world states
// carry.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/app/Constants.h"
#include "game/app/MemoryReader.h"
#include "game/objects/Structs.h"
#include "tests/game/multiplayer/MatchTestSupport.h"
#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/GameConstants.h"
#include "tools/writers/SampleMatchWriter.h"

namespace tarn
{
namespace test
{
namespace
{

struct Regeneration
{
    int rate = -1;
    int delay = -1;
};

Regeneration regenerationOf(const std::string& record)
{
    Structs::Character character;
    MemoryReader in(record.data(), static_cast<int>(record.size()));
    Regeneration r;
    if (character.ReadRecord(in))
        r = {character.regenRate, character.regenDelay};
    return r;
}

// The sample match's player record ("player" of the map's object set).
Regeneration samplePlayer()
{
    const sample::ObjectMeshes meshes;
    const std::vector<sample::SampleFile> files = sample::matchFiles();
    const std::vector<std::string> bytes = sample::matchFileBytes([](const std::string&) { return 1; }, meshes);
    for (std::size_t f = 0; f < files.size(); ++f)
    {
        if (std::string(files[f].path) != "data/level/match_objects.bin")
            continue;
        // A count, then each record after its size.
        MemoryReader in(bytes[f].data(), static_cast<int>(bytes[f].size()));
        const int count = in.ReadInt();
        for (int i = 0; i < count && in.Left() >= 4; ++i)
        {
            const int size = in.ReadInt();
            if (size < 0 || size > in.Left())
                break;
            const std::string record(reinterpret_cast<const char*>(in.Here()), static_cast<std::size_t>(size));
            in.PassTo(in.Here() + size);
            Structs::GameObjectHeader header;
            MemoryReader head(record.data(), size);
            if (header.ReadRecord(head) && header.name && std::strcmp(header.name, "player") == 0)
                return regenerationOf(record);
        }
    }
    return {};
}

// The constants loaded now, with the sample's character constants (group 6: what the health
// update reads besides, the regeneration kept while the player moves and the low-health
// thresholds) added.
void addSampleCharacterConstants()
{
    ConstantsWriter w;
    using namespace constants_detail;
    for (std::uint32_t group = 0; group < g_groupViewCount; ++group)
        for (std::uint32_t index = 0; index < g_groupViews[group].count; ++index)
            w.set(static_cast<int>(group), static_cast<int>(index), g_groupViews[group].values[index]);
    game::gameConstants(
        [&w](int group, int index, std::int32_t value)
        {
            if (group == 6)
                w.set(group, index, value);
        });
    const std::string bytes = w.finish();
    FreeConstants();
    LoadConstants(bytes.data(), static_cast<int>(bytes.size()));
}

// A harness soldier with the game's own world-state record (only the host's health counts), the
// regeneration of a sample record, and a hit that holds regeneration back for its delay, as the
// game's characters' hits do.
class SampleSoldier : public MatchCharacter
{
public:
    SampleSoldier(int metatype, bool main, const Regeneration& r) : MatchCharacter(metatype, main)
    {
        m_regenRate = static_cast<float>(r.rate);
        m_regenDelay = static_cast<float>(r.delay);
    }
    SyncStateGameObject* MP_CreateSyncState(int& size) override { return Character::MP_CreateSyncState(size); }
    void MP_SyncStateTo(SyncStateGameObject& record) const override { Character::MP_SyncStateTo(record); }
    void MP_SyncStateFrom(const SyncStateGameObject& record) override { Character::MP_SyncStateFrom(record); }
    bool DamageHealth(GameObject* source, float damage, int damageType) override
    {
        const float before = m_health;
        const bool dead = MatchCharacter::DamageHealth(source, damage, damageType);
        if (m_health < before)
            m_regenTimer = m_regenDelay;
        return dead;
    }
};

TEST(MatchRegeneration, AHitPlayersHealthComesBackOnTheHostAndOnTheClient)
{
    const Regeneration player = samplePlayer();
    const sample::ObjectMeshes meshes;
    const std::vector<std::string> outfits = sample::outfitMetatypes(meshes);
    ASSERT_EQ(outfits.size(), static_cast<std::size_t>(WS::k_outfitCount));
    // Made before the harness: they outlive the worlds' lists.
    std::vector<std::unique_ptr<SampleSoldier>> soldiers;
    MatchOptions options = matchOptions(1);
    options.pooledPerOutfit = 0;
    MatchHarness h(options);
    addSampleCharacterConstants();
    std::vector<std::vector<SampleSoldier*>> onDevice(2);
    for (int d = 0; d < 2; ++d)
    {
        MatchDevice& device = h.Device(d);
        soldiers.push_back(std::make_unique<SampleSoldier>(match::MODEL_BASE + 1, true, player));
        device.world.Player = soldiers.back().get();
        onDevice[d].push_back(soldiers.back().get());
        for (int outfit = 0; outfit < WS::k_outfitCount; ++outfit)
        {
            soldiers.push_back(std::make_unique<SampleSoldier>(match::MODEL_BASE + outfit, false,
                                                               regenerationOf(outfits[static_cast<std::size_t>(outfit)])));
            device.world.AddObject(soldiers.back().get());
            onDevice[d].push_back(soldiers.back().get());
        }
    }
    // The sample's match settings allow regeneration.
    h.Device(0).settings.SetRegeneration(true);
    ASSERT_TRUE(h.StartMatch());

    // Every soldier's frame on every device, then the link's.
    const auto frames = [&](int ms)
    {
        for (int t = 0; t < ms; t += 16)
        {
            for (int d = 0; d < 2; ++d)
                h.With(d,
                       [&]
                       {
                           for (SampleSoldier* soldier : onDevice[d])
                               soldier->UpdateHealth(16);
                       });
            h.Frame(16);
        }
    };
    // Slot 0 (the host's player) and slot 1 (the client's), as each device sees them.
    const auto health = [&](int device, int slot) { return playerOf(h, device, slot)->m_health; };

    // Both players deploy: each comes into the match through the host.
    h.With(1, [&] { h.Device(1).world.Player->Respawn(); });
    h.With(0, [&] { h.Device(0).world.Player->Respawn(); });
    frames(200);

    // The client hits the host's soldier, the host the client's: 30 each.
    h.With(1, [&] { playerOf(h, 1, 0)->DamageHealth(playerOf(h, 1, 1), 30.f, WS::DAMAGE_NORMAL); });
    h.With(0, [&] { playerOf(h, 0, 1)->DamageHealth(playerOf(h, 0, 0), 30.f, WS::DAMAGE_NORMAL); });
    frames(500);
    for (int device = 0; device < 2; ++device)
        for (int slot = 0; slot < 2; ++slot)
            EXPECT_NEAR(health(device, slot), 70.f, 0.5f) << "device " << device << ", slot " << slot;

    // Still hurt before the regeneration delay has passed since the hits...
    frames(2000);
    for (int device = 0; device < 2; ++device)
        for (int slot = 0; slot < 2; ++slot)
            EXPECT_NEAR(health(device, slot), 70.f, 0.5f) << "device " << device << ", slot " << slot;
    // ... then back, at 10 points a second: 30 points in 3 s more.
    frames(2000);
    for (int device = 0; device < 2; ++device)
        for (int slot = 0; slot < 2; ++slot)
        {
            EXPECT_GT(health(device, slot), 80.f) << "device " << device << ", slot " << slot;
            EXPECT_LT(health(device, slot), 95.f) << "device " << device << ", slot " << slot;
        }
    frames(2500);
    for (int device = 0; device < 2; ++device)
        for (int slot = 0; slot < 2; ++slot)
            EXPECT_FLOAT_EQ(health(device, slot), 100.f) << "device " << device << ", slot " << slot;
}

} // namespace
} // namespace test
} // namespace tarn
