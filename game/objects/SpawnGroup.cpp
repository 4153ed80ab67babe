#include "game/objects/SpawnGroup.h"

#include "game/app/Constants.h"

int SpawnGroup::SA_CheckCondition(const StateAutomat::State& state, int condition)
{
    if (condition == GetConstant(56, 82))
        return m_aware ? 1 : 0;
    return GameObject::SA_CheckCondition(state, condition);
}

int SpawnGroup::SA_FieldConditions(StateAutomat::FieldCondition* out, int capacity) const
{
    // The class's own condition is answered first.
    int count = GameObject::SA_FieldConditions(out, capacity);
    count = WithoutFieldCondition(out, count, GetConstant(56, 82));
    return count;
}

void SpawnGroup::Load(Structs::SpawnGroup& record)
{
    GameObject::Load(record);
    m_maxConcurrent = record.maxConcurrent;
    Structs::TakeRecord(m_record, record);
}

void SpawnGroup::Update(int dt)
{
    GameObject::Update(dt);
    // Every member point has stopped for good and its last character is gone.
    if (m_numPoints <= 0)
        m_active = false;
}

void SpawnGroup::Respawn()
{
    GameObject::Respawn();
    m_active = true;
}
