// Any ten bytes as a character's network record, applied to a network-driven copy on a client
// and on the host (a recording synchroniser plays both), then written back by the copy driven
// locally. The client takes the host's health (a tenth of the field, kept within a second of a
// respawn), never holds a weapon slot it does not have, and sends back the slot it holds (31 for
// none) and the crouch bit it took; the host keeps its own health and sends it back capped at
// the field's highest value.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "game/app/Constants.h"
#include "game/characters/Character.h"
#include "game/world/World.h"
#include "tests/support/RecordingSynchronizer.h"
#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/GameConstants.h"

namespace {

using tarn::test::RecordingSync;

class SyncWorld : public World
{
public:
    void SetClock(int now) { m_worldClock = now; }
};

class Copy : public Character
{
public:
    static constexpr int k_slots = 3;
    Copy(World& world, int spawnTime) : Character(tarn::test::game::ClassCharacter, nullptr, world)
    {
        m_characterFlags = m_initialCharacterFlags = static_cast<std::uint32_t>(tarn::test::game::characterFlag(2));
        m_flags = m_initialFlags = static_cast<std::uint32_t>(tarn::test::game::objectFlag(18));
        m_health = 100.f;
        m_maxHealth = 100;
        m_weapons = m_slotObjects;
        m_weaponAvailable = m_available;
        m_weaponSlotCount = k_slots;
        m_currentWeaponSlot = 1;
        m_available[1] = 1;
        m_availableWeaponCount = 1;
        m_spawnTime = spawnTime;
        int size = 0;
        MP_CreateSyncState(size);
    }
    ~Copy() override
    {
        m_weapons = nullptr;
        m_weaponAvailable = nullptr;
    }
    void DriveLocally() { m_flags = m_initialFlags = 0; }
    int AvailableEntries() const { return m_available[0] + m_available[1] + m_available[2]; }

private:
    GameObject* m_slotObjects[k_slots] = {};
    int m_available[k_slots] = {};
};

bool SetUp()
{
    if (!std::freopen("/dev/null", "w", stdout))
        return false;
    tarn::test::ConstantsWriter constants;
    tarn::test::game::gameConstants(
        [&constants](int group, int index, std::int32_t value) { constants.set(group, index, value); });
    const std::string bytes = constants.finish();
    LoadConstants(bytes.data(), static_cast<int>(bytes.size()));
    return true;
}

int wireHealth(const SyncStateGameObject& r) { return r.bytes[6] | ((r.bytes[7] & 3) << 8); }
int wireSlot(const SyncStateGameObject& r) { return (r.bytes[8] >> 4) | ((r.bytes[9] & 1) << 4); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = SetUp();
    if (!ready || size < static_cast<std::size_t>(SyncStateGameObject::k_characterSize))
        return 0;
    SyncStateGameObject received;
    for (int i = 0; i < SyncStateGameObject::k_characterSize; ++i)
        received.bytes[i] = data[i];
    // The eleventh byte, when there is one, says how old the copy's life is.
    const int age = size > 10 ? data[10] * 10 : 5000;

    SyncWorld world;
    world.SetClock(10000);
    tarn::test::RecordingMatchPlay play;
    Gameplay* const previous = Gameplay::s_instance;
    Gameplay::s_instance = &play;
    for (const RecordingSync::Role role : {RecordingSync::Client, RecordingSync::Host})
    {
        RecordingSync sync;
        play.Sync = &sync;
        Copy copy(world, 10000 - age);
        Copy attacker(world, 0);
        sync.AddPlayer(&copy, 1);
        sync.AddPlayer(&attacker, 2);
        sync.Plays = role;
        *copy.GetSyncRecord() = received;
        copy.MP_SyncStateFrom(*copy.GetSyncRecord());

        const float h = static_cast<float>(wireHealth(received) * 0.1);
        if (role == RecordingSync::Client)
        {
            const bool kept = static_cast<int>(h) <= 0 && age < Character::k_respawnGraceMs;
            if (std::fabs(copy.m_health - (kept ? 100.f : h)) > 1e-3f)
                std::abort();
        }
        else if (copy.m_health != 100.f)
            std::abort();
        const int slot = copy.GetCurrentWeaponSlot();
        if (slot < -1 || slot >= Copy::k_slots || copy.AvailableEntries() != (slot >= 0 ? 1 : 0) ||
            copy.GetAvailableWeaponCount() != (slot >= 0 ? 1 : 0))
            std::abort();
        const int sentSlot = wireSlot(received);
        if (slot != (sentSlot < Copy::k_slots ? sentSlot : -1))
            std::abort();
        if (copy.IsCrouched() != ((received.bytes[9] & 4) != 0))
            std::abort();

        copy.DriveLocally();
        SyncStateGameObject back = received;
        copy.MP_SyncStateTo(back);
        if (wireSlot(back) != (slot & 0x1F) || ((back.bytes[9] & 4) != 0) != copy.IsCrouched())
            std::abort();
        if (role == RecordingSync::Host)
        {
            const int expected = copy.m_health >= 102.3f ? 1023 : static_cast<int>(copy.m_health * 10.0);
            if (wireHealth(back) != (copy.m_health > 0.f ? expected : 0))
                std::abort();
        }
        play.Sync = nullptr;
    }
    Gameplay::s_instance = previous;
    return 0;
}
