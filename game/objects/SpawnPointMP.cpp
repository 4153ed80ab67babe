#include "game/objects/SpawnPointMP.h"

void SpawnPointMP::Load(Structs::SpawnPointMP& record)
{
    GameObject::Load(record);
    m_team = record.team;
    m_isFlagBase = record.isFlagBase != 0;
    Structs::TakeRecord(m_record, record);
}
