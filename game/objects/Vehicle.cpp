#include "game/objects/Vehicle.h"

void Vehicle::Load(Structs::Vehicle& record)
{
    if (!m_record)
        m_record = new Structs::Vehicle;
    Character::Load(record);
}
