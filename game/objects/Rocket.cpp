#include "game/objects/Rocket.h"

void Rocket::Load(Structs::Rocket& record)
{
    GameObject::Load(record);
    Structs::TakeRecord(m_record, record);
}
