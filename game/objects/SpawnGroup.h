#pragma once
// A group of spawn points that share one limit of objects alive at once. The member points count
// themselves in while they work; the group stays active until the last of them has stopped for
// good. The group awareness marks it aware when one of its characters became aware of the player
// (any level) and alerted when one reached combat (level 3); condition 56/82 reads the first.

#include "game/objects/GameObject.h"
#include "game/objects/Structs.h"

class SpawnGroup : public GameObject
{
public:
    SpawnGroup() = default;
    SpawnGroup(int classId, GameObject* owner, World& world) : GameObject(classId, owner, world) {}

    int SA_CheckCondition(const StateAutomat::State& state, int condition) override;
    int SA_FieldConditions(StateAutomat::FieldCondition* out, int capacity) const override;
    void Update(int dt) override;
    void Respawn() override;

    using GameObject::Load;
    // The common fields go to the object, then the group's limit; the record is kept.
    virtual void Load(Structs::SpawnGroup& record);
    const Structs::SpawnGroup& GetRecord() const { return m_record; }

    // Set by the group awareness: a character of the group became aware (any level), or
    // reached combat (level 3).
    void SetAware() { m_aware = true; }
    void SetAlerted() { m_alerted = true; }
    bool IsAware() const { return m_aware; }
    bool IsAlerted() const { return m_alerted; }

    // Member points count themselves in at their initialisation and out when they stop for good.
    void AddPoint() { ++m_numPoints; }
    void RemovePoint() { --m_numPoints; }
    int GetNumPoints() const { return m_numPoints; }
    int GetMaxConcurrent() const { return m_maxConcurrent; }
    bool IsGroupActive() const { return m_active; }

protected:
    bool m_active = true;
    int m_maxConcurrent = 0;
    int m_numPoints = 0;
    bool m_alerted = false;
    bool m_aware = false;
    Structs::SpawnGroup m_record;
};
