#pragma once
// The level's invisible box zone: up to ten boxes that watch a filtered set of level objects.
// Made from its record, which it keeps for the behaviour to come; until then it behaves as a
// plain level object. Box 0 is the zone's own (placed with the zone's behaviour); the object
// manager adds further boxes from later records of the same name.

#include "engine/core/aabbox3d.h"
#include "game/objects/GameObject.h"
#include "game/objects/Structs.h"

class TriggerZone : public GameObject
{
public:
    static constexpr int k_maxZones = 10;

    TriggerZone() = default;
    TriggerZone(int classId, GameObject* owner, World& world) : GameObject(classId, owner, world) {}
    ~TriggerZone() override;

    using GameObject::Load;
    // The common fields go to the object; the zone's own are kept (see GetRecord).
    virtual void Load(Structs::TriggerZone& record);
    // The record's zone fields as loaded; null before Load.
    const Structs::TriggerZone* GetRecord() const { return m_record; }

    // Adds a box; false when ten exist already. The flag asks for the box widened to whole
    // tiles, which comes with the zone's behaviour.
    bool AddZone(const korin::core::aabbox3d<float>& box, bool fillTiles);
    int GetNumZones() const { return m_zoneCount; }
    const korin::core::aabbox3d<float>& GetZone(int index) const { return m_zones[index]; }

    // ---- the match synchroniser's hook: whether the object stands inside the zone. The zone's
    // behaviour is not built yet: never.
    virtual bool TestInZone(GameObject* /*object*/) const { return false; }

protected:
    // Set before Load by a derived class whose record extends the zone's.
    Structs::TriggerZone* m_record = nullptr;
    int m_zoneCount = 1;
    korin::core::aabbox3d<float> m_zones[k_maxZones];
};
