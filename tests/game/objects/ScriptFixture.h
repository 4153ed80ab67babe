#pragma once
// Objects that run script instructions and trigger zones in a world without a scene: the
// object-model world with the instruction constants (58/n = 1000 + n, so that a literal index
// is never mistaken for its constant) and the few values the instructions read.

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/objects/TriggerZone.h"
#include "tests/game/objects/ObjectModelFixture.h"

namespace tarn {
namespace test {

namespace script {
constexpr int k_instructionBase = 1000;
constexpr int k_warpNear = 500;
constexpr int k_warpMs = 78;
constexpr int k_facingDegrees = 45;
constexpr int k_buttonSpacing = 90;
} // namespace script

inline int instruction(int n) { return script::k_instructionBase + n; }

inline std::string scriptConstants(const std::vector<std::pair<int, int>>& overrides = {})
{
    ConstantsWriter constants;
    game::gameConstants([&constants](int group, int index, std::int32_t value) { constants.set(group, index, value); });
    constants.set(6, 34, script::k_warpNear);
    constants.set(6, 78, script::k_warpMs);
    constants.set(6, 79, script::k_facingDegrees);
    constants.set(27, 0, script::k_buttonSpacing);
    constants.set(67, 0, 7777);
    constants.set(62, 1, 500);
    // Children a HUD control holds.
    constants.set(29, 5, 8);
    for (int n = 0; n < 400; ++n)
        constants.set(58, n, instruction(n));
    for (const auto& [index, value] : overrides)
        constants.set(58, index, value);
    return constants.finish();
}

// An object that keeps every trigger it receives.
class Listener : public Thing
{
public:
    using Thing::Thing;
    void Trigger(GameObject* user, int id, GameObject* triggerer) override
    {
        received.push_back(id);
        GameObject::Trigger(user, id, triggerer);
    }
    void SetFollow(GameObject* leader) { m_followObject = leader; }
    std::vector<int> received;
    int WarpDuration() const { return m_warpDuration; }
    const korin::core::vector3d<float>& WarpTo() const { return m_warpToPosition; }
};

// A zone whose floor and first box the test places.
class Zone : public TriggerZone
{
public:
    Zone(World& world, int classId = game::ClassTriggerZone) : TriggerZone(classId, nullptr, world) {}
    void SetFloor(const PhysicalMap::CollisionResult& floor) { m_floor = floor; }
    void SetBox(const korin::core::aabbox3d<float>& box) { m_zones[0] = box; }
    void SetFollow(GameObject* leader) { m_followObject = leader; }
};

inline char* ownedName(const char* name)
{
    char* copy = new char[std::strlen(name) + 1];
    std::strcpy(copy, name);
    return copy;
}

struct ZoneSetup
{
    std::vector<const char*> filters;
    std::vector<const char*> triggers;
    int triggerId = -1;
    bool allInside = false;
    bool notifyTargets = true;
};

class ScriptTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        const std::string constants = scriptConstants(Overrides);
        LoadConstants(constants.data(), static_cast<int>(constants.size()));
        Level = std::make_unique<ModelWorld>();
    }

    Listener* listener(const char* name, const korin::core::vector3d<float>& at = {})
    {
        auto* object = new Listener(*Level, name);
        object->SetInitialFlags(flag(0));
        object->SetPosition(at);
        list().Add(object);
        return object;
    }

    // An active zone of one box (−100..100 in x and z, 0..200 in y) at the origin.
    Zone* zone(const ZoneSetup& setup, const char* name = "zone_a")
    {
        auto* made = new Zone(*Level);
        Structs::TriggerZone record;
        record.name = ownedName(name);
        record.flags = static_cast<std::int32_t>(flag(0));
        for (const char* filter : setup.filters)
            record.filterNames.push_back(filter[0] ? ownedName(filter) : nullptr);
        for (const char* trigger : setup.triggers)
            record.triggerNames.push_back(trigger[0] ? ownedName(trigger) : nullptr);
        record.triggerId = setup.triggerId;
        record.allInside = setup.allInside ? 1 : 0;
        record.notifyTargets = setup.notifyTargets ? 1 : 0;
        made->Load(record);
        list().Add(made);
        made->SetBox({-100.f, 0.f, -100.f, 100.f, 200.f, 100.f});
        made->CacheObjectsToTest();
        made->CacheTriggers();
        return made;
    }

    std::vector<std::pair<int, int>> Overrides;
};

} // namespace test
} // namespace tarn
