#include "game/objects/WeaponRack.h"

void WeaponRack::Load(Structs::WeaponRackZone& record)
{
    GameObject::Load(record);
    Structs::TakeRecord(m_record, record);
}
