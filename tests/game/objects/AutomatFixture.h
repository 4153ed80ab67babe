#pragma once
// Level objects as owners of their automats, without a scene: the object model's world with a
// main character and the flags it holds, state records written with the automat writer's object
// helpers and read back by the object, character and weapon doubles that answer what the
// conditions ask, and a sound manager that lists the sounds it was asked to load.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/app/BufferStream.h"
#include "game/app/DataStream.h"
#include "game/objects/ObjectStates.h"
#include "game/objects/Weapon.h"
#include "game/sound/SoundManager.h"
#include "tests/game/objects/ObjectModelFixture.h"
#include "tools/writers/StateAutomatWriter.h"

namespace tarn {
namespace test {

namespace automat {
// The constants the conditions read beyond the sample's.
constexpr int k_grenadeType = 2;
constexpr int k_nearMain = 100;
} // namespace automat

class AutomatWorld : public ModelWorld
{
public:
    Character* GetMainCharacter() const override { return Main; }
    GameObject* MP_GetFlag(int team) const override
    {
        return team == game::TeamFirst ? FlagOne : (team == game::TeamSecond ? FlagTwo : nullptr);
    }

    Character* Main = nullptr;
    GameObject* FlagOne = nullptr;
    GameObject* FlagTwo = nullptr;
};

class GunDouble : public Weapon
{
public:
    GunDouble(World& world, int type) : Weapon(game::ClassWeapon, nullptr, world) { m_type = type; }
    int GetAmmo() const override { return 12; }
};

// A soldier that is doing everything a condition can ask about.
class BusySoldier : public Character
{
public:
    explicit BusySoldier(World& world) : Character(game::ClassCharacter, nullptr, world)
    {
        m_health = 40.f;
        m_exposedValue = 9;
        SetFlag(0, true);
    }
    Weapon* GetCurrentWeapon() const override { return Gun; }
    bool IsPerformingAction_Reload() const override { return true; }
    bool IsInIronSight() const override { return true; }
    bool IsPerformingAction_SwitchWeapon() const override { return true; }
    bool IsPerformingAction_Shoot() const override { return true; }
    bool IsCrouched() const override { return true; }
    int GetNumGrenades(int type) const override { return type == automat::k_grenadeType ? 3 : 0; }
    int GetCurrentGrenadeId() const override { return 5; }

    Weapon* Gun = nullptr;
};

// A plain object that lists the instructions it runs.
class Prop : public Thing
{
public:
    using Thing::Thing;
    void ProcessScriptInstruction(int id, int argument) override { Instructions.push_back({id, argument}); }
    void SetDefaultScriptArgument(int value) { m_defaultScriptArgument = value; }
    void SetConditionValue(int value) { m_conditionValue = value; }
    void SetWarpElapsed(int value) { m_warpElapsed = value; }
    void SetTriggerer(GameObject* object) { m_triggerer = object; }

    std::vector<std::pair<int, int>> Instructions;
};

class LoadListingSound : public SoundManager
{
public:
    void LoadSound(int id) override { Loaded.push_back(id); }
    std::vector<int> Loaded;
};

class AutomatTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ConstantsWriter constants;
        game::gameConstants([&constants](int group, int index, std::int32_t value) { constants.set(group, index, value); });
        constants.set(25, 2, automat::k_grenadeType);
        for (int n = 0; n <= 28; ++n)
            constants.set(71, n, n);
        constants.set(6, 39, automat::k_nearMain);
        const std::string bytes = constants.finish();
        LoadConstants(bytes.data(), static_cast<int>(bytes.size()));
        Level = std::make_unique<AutomatWorld>();
        SoundManager::s_instance = &Sounds;
    }
    void TearDown() override
    {
        SoundManager::s_instance = nullptr;
        Level.reset();
        FreeConstants();
    }

    // A record as the object reads it from an automat resource.
    std::unique_ptr<Structs::SA_State> read(GameObject& object, int type, const std::string& tail,
                                            std::vector<AutomatTransition> transitions = {})
    {
        AutomatState state;
        state.type = type;
        state.name = "state";
        state.transitions = std::move(transitions);
        state.extra = tail;
        // The resource's state count is not part of a record.
        std::string bytes = buildStateAutomat({state}).substr(4);
        BufferStream buffer(0, static_cast<int>(bytes.size()), bytes.data());
        DataStream stream(buffer, DataStream::LITTLE_ENDIAN_DATA);
        return std::unique_ptr<Structs::SA_State>(object.SA_CreateStateData(type, stream));
    }

    std::unique_ptr<AutomatWorld> Level;
    LoadListingSound Sounds;
};

} // namespace test
} // namespace tarn
