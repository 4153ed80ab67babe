#pragma once
// A zone a character takes cover behind: its zone type and its facing (yaw, degrees). Zones are
// not built yet: the values are what the holder sets.

#include "game/objects/GameObject.h"

class CoverZone : public GameObject
{
public:
    int GetZoneType() const { return m_zoneType; }
    float GetYawDegrees() const { return m_yawDegrees; }

    int m_zoneType = 0;
    float m_yawDegrees = 0.f;
};
