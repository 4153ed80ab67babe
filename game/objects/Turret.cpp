#include "game/objects/Turret.h"

void Turret::Load(Structs::Turret& record)
{
    if (!m_record)
        m_record = new Structs::Turret;
    Weapon::Load(record);
}
