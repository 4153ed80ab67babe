#include "game/objects/Grenade.h"

void Grenade::Load(Structs::Grenade& record)
{
    GameObject::Load(record);
    Structs::TakeRecord(m_record, record);
}
