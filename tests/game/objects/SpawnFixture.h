#pragma once
// A world for spawn points and the character manager: the object model's world with a character
// manager, a main character and a rail-mode switch, a camera in a scene of the game's own (so
// that "behind the camera" means something), pooled props and soldiers of two metatypes, and
// spawn points and groups made from their records as the object manager makes them.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "game/app/BufferStream.h"
#include "game/app/Constants.h"
#include "game/app/DataStream.h"
#include "game/characters/Character.h"
#include "game/characters/CharacterManager.h"
#include "game/objects/SpawnGroup.h"
#include "game/objects/SpawnPoint.h"
#include "game/objects/Structs.h"
#include "tests/game/objects/ObjectModelFixture.h"
#include "tests/game/world/RoomFixture.h"
#include "tools/writers/LevelObjectWriter.h"

namespace tarn
{
namespace test
{
namespace spawn
{

typedef korin::core::vector3d<float> V3;

// Two metatypes of pooled objects, and the waypoint metatype.
constexpr int k_metaA = 11;
constexpr int k_metaB = 12;
constexpr int k_waypoint = 1470;
constexpr int k_grenadeTypes = 3;

inline std::string spawnConstants()
{
    ConstantsWriter constants;
    game::gameConstants([&constants](int group, int index, std::int32_t value) { constants.set(group, index, value); });
    constants.set(4, 0, 70);
    constants.set(6, 49, model::k_liftTolerance);
    constants.set(6, 50, model::k_stepHeight);
    constants.set(25, 3, k_grenadeTypes);
    constants.set(38, 899, model::k_muzzleMetatype);
    constants.set(38, 1470, k_waypoint);
    constants.set(38, 1472, k_waypoint + 2);
    constants.set(56, 82, 82);
    return constants.finish();
}

class SpawnWorld : public ModelWorld
{
public:
    explicit SpawnWorld(bool multiplayer = false)
    {
        m_multiplayer = multiplayer;
        m_characterManager = new CharacterManager(*this, multiplayer);
    }
    Character* GetMainCharacter() const override { return Main; }
    bool IsInRailMode() const override { return Rail; }
    CharacterManager& Manager() const { return *m_characterManager; }

    Character* Main = nullptr;
    bool Rail = false;
};

// A prop of a metatype in the world's pool: unspawned and free.
class PooledProp : public GameObject
{
public:
    PooledProp(World& world, int metatype) : GameObject(game::ClassGameObject, nullptr, world)
    {
        m_metatype = metatype;
        m_state |= static_cast<std::uint32_t>(game::stateBit(8));
    }
};

// A human soldier of the enemy side, pooled (unspawned and free) unless placed.
class PooledSoldier : public Character
{
public:
    PooledSoldier(World& world, int metatype) : Character(game::ClassCharacter, nullptr, world)
    {
        m_metatype = metatype;
        m_teamMask = static_cast<std::uint32_t>(game::SideEnemy);
        m_maxHealth = 100;
        m_health = 100.f;
        m_state |= static_cast<std::uint32_t>(game::stateBit(8));
        m_grenades = new int[k_grenadeTypes]{1, 1, 1};
        m_grenadeTypeCount = k_grenadeTypes;
    }
    bool IsHuman() const override { return true; }
    // Respawnable (flag 19/1): an unspawn only marks it for a respawn.
    void KeepSpawned() { m_flags |= static_cast<std::uint32_t>(game::objectFlag(1)); }
    // Standing spawned at a place, alive, updated now.
    void Place(const V3& at, int now)
    {
        m_state &= ~static_cast<std::uint32_t>(game::stateBit(8));
        m_position = at;
        m_health = 100.f;
        m_deathTime = -1;
        SetLastUpdateTime(now);
    }
};

class SpawnTest : public RoomFixture
{
protected:
    void SetUp() override
    {
        RoomFixture::SetUp();
        const std::string constants = spawnConstants();
        LoadConstants(constants.data(), static_cast<int>(constants.size()));
        startRooms();
        Map = std::make_unique<SpawnWorld>(Multiplayer);
        Map->SetSceneManager(Scene);
        Map->SetClock(k_start, k_start - k_frame);
        Hero = new Player(*Map);
        list().Add(Hero);
        Map->Main = Hero;
        // The camera at the origin looks along +z.
        rigCamera(V3(0.f, 170.f, 0.f), V3(0.f, 170.f, 1000.f));
    }
    void TearDown() override
    {
        Map.reset();
        RoomFixture::TearDown();
    }

    GameObjectManager& list() const { return *Map->GetGameObjectManager(); }
    CharacterManager& manager() const { return Map->Manager(); }

    template <class Record> static void read(const GameObjectBasicRecord& written, Record& record)
    {
        std::string bytes = written.finish();
        BufferStream buffer(0, static_cast<int>(bytes.size()), bytes.data());
        DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
        ASSERT_TRUE(record.ReadRecord(stream));
    }
    // A point loaded from its record, in the world's list and initialised, at (x, 10, z).
    SpawnPoint* point(SpawnPointRecord record, float x = 0.f, float z = 1000.f)
    {
        record.position[0] = static_cast<std::int32_t>(x);
        record.position[1] = 10;
        record.position[2] = static_cast<std::int32_t>(z);
        Structs::SpawnPoint loaded;
        read(record, loaded);
        auto* made = new SpawnPoint(game::ClassSpawnPoint, nullptr, *Map);
        made->Load(loaded);
        list().Add(made);
        made->Initialize();
        made->SetLastUpdateTime(Map->GetWorldClock());
        return made;
    }
    static SpawnPointRecord record(const char* name = "sp", int maxAlive = 2, int batch = 1)
    {
        SpawnPointRecord r(game::ClassSpawnPoint, -1, name);
        r.metatypes = {k_metaA};
        r.maxAlive = maxAlive;
        r.batchSize = batch;
        r.maxConcurrent = 4;
        r.characterFlags = -1;
        r.objectFlags = -1;
        return r;
    }
    SpawnGroup* group(const char* name, int maxConcurrent)
    {
        SpawnGroupRecord written(game::ClassSpawnGroup, -1, name);
        written.maxConcurrent = maxConcurrent;
        Structs::SpawnGroup loaded;
        read(written, loaded);
        auto* made = new SpawnGroup(game::ClassSpawnGroup, nullptr, *Map);
        made->Load(loaded);
        list().Add(made);
        made->Initialize();
        return made;
    }
    PooledSoldier* soldier(int metatype = k_metaA)
    {
        auto* made = new PooledSoldier(*Map, metatype);
        list().Add(made);
        return made;
    }
    PooledProp* prop(int metatype = k_metaA)
    {
        auto* made = new PooledProp(*Map, metatype);
        list().Add(made);
        return made;
    }
    // One world tick of `ms` for the point (as the object manager runs it), then the manager's.
    void tick(SpawnPoint* p, int ms = k_frame, bool managerToo = false)
    {
        Map->SetClock(Map->GetWorldClock() + ms, Map->GetWorldClock());
        p->SetLastUpdateTime(Map->GetWorldClock());
        p->Update(ms);
        if (managerToo)
            manager().Update(ms);
    }
    // Opens a point as a player's trigger does.
    void open(SpawnPoint* p)
    {
        p->Trigger(Hero, 1, nullptr);
        tick(p, 0);
    }

    static constexpr int k_start = 10000;
    static constexpr int k_frame = 33;
    bool Multiplayer = false;
    std::unique_ptr<SpawnWorld> Map;
    Character* Hero = nullptr;
};

} // namespace spawn
} // namespace test
} // namespace tarn
