#include "game/objects/TriggerZone.h"

#include "game/app/Diagnostics.h"

TriggerZone::~TriggerZone() { delete m_record; }

void TriggerZone::Load(Structs::TriggerZone& record)
{
    GameObject::Load(record);
    if (!m_record)
        m_record = new Structs::TriggerZone;
    Structs::TakeRecord(*m_record, record);
}

bool TriggerZone::AddZone(const korin::core::aabbox3d<float>& box, bool)
{
    if (m_zoneCount >= k_maxZones)
    {
        appDebugLog("TriggerZone %s: already %d boxes; one more is left out\n", m_name ? m_name : "", k_maxZones);
        return false;
    }
    m_zones[m_zoneCount++] = box;
    return true;
}
