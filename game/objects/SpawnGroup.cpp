#include "game/objects/SpawnGroup.h"

void SpawnGroup::Load(Structs::SpawnGroup& record)
{
    GameObject::Load(record);
    Structs::TakeRecord(m_record, record);
}
