#pragma once
// A zone a character takes cover behind, made from its record, which it keeps for the
// behaviour to come; until then it behaves as a plain level object. The record gives its zone
// type (the kind of cover) and its facing (the yaw, degrees).

#include "game/objects/GameObject.h"
#include "game/objects/Structs.h"

class Character;

class CoverZone : public GameObject
{
public:
    CoverZone() = default;
    CoverZone(int classId, GameObject* owner, World& world) : GameObject(classId, owner, world) {}
    ~CoverZone() override;

    using GameObject::Load;
    // The common fields go to the object; the zone's own are kept (see GetRecord).
    virtual void Load(Structs::CoverZone& record);
    // The record's zone fields as loaded; null before Load.
    const Structs::CoverZone* GetRecord() const { return m_record; }

    int GetZoneType() const { return m_zoneType; }
    float GetYawDegrees() const { return m_yawDegrees; }

    int m_zoneType = 0;
    float m_yawDegrees = 0.f;

    // ---- what the characters ask of the zone they use. The spots, the zone box and its height
    // come with the zone's behaviour: until then nobody stands in it, it is no low cover and
    // freeing a spot changes nothing.
    virtual bool TestInZone(GameObject* /*object*/) const { return false; }
    virtual bool IsLowCover() const { return false; }
    virtual void FreeCoverSpot(Character* /*character*/) {}

protected:
    // Set before Load by a derived class whose record extends the zone's.
    Structs::CoverZone* m_record = nullptr;
};
