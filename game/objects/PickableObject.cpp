#include "game/objects/PickableObject.h"

void PickableObject::Load(Structs::PickableObject& record)
{
    if (!m_record)
        m_record = new Structs::PickableObject;
    TriggerZone::Load(record);
}
