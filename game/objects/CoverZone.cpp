#include "game/objects/CoverZone.h"

CoverZone::~CoverZone() { delete m_record; }

void CoverZone::Load(Structs::CoverZone& record)
{
    GameObject::Load(record);
    if (!m_record)
        m_record = new Structs::CoverZone;
    m_zoneType = record.coverKind;
    m_yawDegrees = static_cast<float>(record.rotation.y);
    Structs::TakeRecord(*m_record, record);
}
