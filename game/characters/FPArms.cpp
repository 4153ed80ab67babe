#include "game/characters/FPArms.h"

FPArms::~FPArms() {}

void FPArms::Load(Structs::FPArms& record)
{
    GameObject::Load(record);
    Structs::TakeRecord(m_record, record);
}
