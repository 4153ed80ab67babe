#include "game/objects/InteractionZone.h"

void InteractionZone::Load(Structs::InteractionZone& record)
{
    if (!m_record)
        m_record = new Structs::InteractionZone;
    CoverZone::Load(record);
}
