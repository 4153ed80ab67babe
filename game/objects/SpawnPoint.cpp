#include "game/objects/SpawnPoint.h"

void SpawnPoint::Load(Structs::SpawnPoint& record)
{
    GameObject::Load(record);
    Structs::TakeRecord(m_record, record);
}
