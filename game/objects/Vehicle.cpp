#include "game/objects/Vehicle.h"

Vehicle::~Vehicle() { delete m_vehicleRecord; }

void Vehicle::Load(Structs::Vehicle& record)
{
    Character::Load(record);
    if (!m_vehicleRecord)
        m_vehicleRecord = new Structs::Vehicle;
    Structs::TakeRecord(*m_vehicleRecord, record);
}
