#include "game/objects/WeaponRack.h"

#include "game/app/Constants.h"

void WeaponRack::Load(Structs::WeaponRackZone& record)
{
    GameObject::Load(record);
    Structs::TakeRecord(m_record, record);
}

int WeaponRack::GetWeaponIdFromButton(int button) const
{
    if (button < 0 || button >= GetNumButtons())
        return -1;
    // Values from the taken mark up are the same weapon types, already taken.
    const int value = m_record.buttonWeapons[static_cast<std::size_t>(button)];
    const int taken = GetConstant(71, 22);
    return taken > 0 && value >= taken ? value - taken : value;
}
