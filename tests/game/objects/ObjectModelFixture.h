#pragma once
// A world for level objects without a scene: the sample's game constants and the few more the
// objects read, an object manager as the world's list, a settable clock, and a path finder and
// physical map the test may give it.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "game/app/Constants.h"
#include "game/characters/Character.h"
#include "game/objects/GameObject.h"
#include "game/objects/GameObjectManager.h"
#include "game/world/World.h"
#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/GameConstants.h"

namespace tarn {
namespace test {

namespace model {
// The constants the objects read beyond the sample's classes, flags and states.
constexpr int k_stepHeight = 40;
constexpr int k_liftTolerance = 20;
constexpr int k_bombMetatype = 206;
constexpr int k_weaponLikeMetatype = 855;
constexpr int k_muzzleMetatype = 899;
} // namespace model

inline std::string objectModelConstants()
{
    ConstantsWriter constants;
    game::gameConstants([&constants](int group, int index, std::int32_t value) { constants.set(group, index, value); });
    constants.set(6, 49, model::k_liftTolerance);
    constants.set(6, 50, model::k_stepHeight);
    constants.set(18, 6, 3000);
    constants.set(38, 206, model::k_bombMetatype);
    constants.set(38, 855, model::k_weaponLikeMetatype);
    constants.set(38, 899, model::k_muzzleMetatype);
    constants.set(72, 2, 1 << 2);
    // The texts' ids (a match player's respawn reads the ranks' item names).
    for (int n = 0; n < 256; ++n)
        constants.set(81, n, n);
    return constants.finish();
}

class ModelWorld : public World
{
public:
    ModelWorld() { m_objectManager = new GameObjectManager(*this); }
    using World::m_mainCharacter;
    // The scene stays the test's: the world does not clear it.
    ~ModelWorld() override { m_sceneManager = nullptr; }
    void SetSceneManager(CustomSceneManager* scene) { m_sceneManager = scene; }
    PathFinding* GetPathFinding() const override { return Paths; }
    PhysicalMap* GetPhysicalMap() const override { return Floors; }
    void SetClock(int now, int previous)
    {
        m_worldClock = now;
        m_previousWorldClock = previous;
    }

    PathFinding* Paths = nullptr;
    PhysicalMap* Floors = nullptr;
};

// A plain object whose protected fields the tests may set.
class Thing : public GameObject
{
public:
    Thing(World& world, const char* name = nullptr, int classId = game::ClassGameObject, GameObject* owner = nullptr)
        : GameObject(classId, owner, world)
    {
        if (name)
        {
            m_name = new char[std::strlen(name) + 1];
            std::strcpy(m_name, name);
        }
    }
    void SetInitialFlags(std::uint32_t flags) { m_flags = m_initialFlags = flags; }
    void SetFloor(const PhysicalMap::CollisionResult& floor) { m_floor = floor; }
    void SetLocalBox(const korin::core::vector3d<float>& lo, const korin::core::vector3d<float>& hi)
    {
        m_localBox.Set(lo, hi);
    }
    void SetInitialTargetName(const char* name)
    {
        delete[] m_initialTargetName;
        m_initialTargetName = new char[std::strlen(name) + 1];
        std::strcpy(m_initialTargetName, name);
    }
    void SetLoopTargets(bool on) { m_loopTargets = on; }
    void SetObstructsCharacters(bool on) { m_obstructsCharacters = on; }
    using GameObject::GetTargetByName;
};

// The player's character.
class Player : public Character
{
public:
    explicit Player(World& world, const char* name = "player") : Character(game::ClassCharacter, nullptr, world)
    {
        m_characterFlags = static_cast<std::uint32_t>(game::MainCharacterFlag);
        m_name = new char[std::strlen(name) + 1];
        std::strcpy(m_name, name);
    }
};

class ObjectModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string constants = objectModelConstants();
        LoadConstants(constants.data(), static_cast<int>(constants.size()));
        Level = std::make_unique<ModelWorld>();
    }
    void TearDown() override
    {
        Level.reset();
        FreeConstants();
    }

    GameObjectManager& list() const { return *Level->GetGameObjectManager(); }
    // A plain object appended to the world's list.
    Thing* add(const char* name, int classId = game::ClassGameObject, GameObject* owner = nullptr)
    {
        auto* thing = new Thing(*Level, name, classId, owner);
        list().Add(thing);
        return thing;
    }
    static std::uint32_t flag(int n) { return static_cast<std::uint32_t>(game::objectFlag(n)); }
    static std::uint32_t state(int n) { return static_cast<std::uint32_t>(game::stateBit(n)); }

    std::unique_ptr<ModelWorld> Level;
};

} // namespace test
} // namespace tarn
