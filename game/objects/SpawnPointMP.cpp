#include "game/objects/SpawnPointMP.h"

#include "game/world/World.h"

void SpawnPointMP::Load(Structs::SpawnPointMP& record)
{
    GameObject::Load(record);
    m_team = record.team;
    m_isFlagBase = record.isFlagBase != 0;
    Structs::TakeRecord(m_record, record);
    if (m_world)
        m_world->MP_AddSpawnPoint(this);
}

void SpawnPointMP::Initialize()
{
    GameObject::Initialize();
    if (!m_isFlagBase)
        return;
    // The flag starts at its base, which holds it until a character takes it.
    if (GameObject* flag = GetFlag())
    {
        flag->SetOwner(this);
        flag->SetPosition(m_position);
    }
}

void SpawnPointMP::Update(int dt) { GameObject::Update(dt); }
