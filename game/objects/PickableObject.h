#pragma once
// An object the player picks up by walking into its zone: a trigger zone whose record adds the
// items and amounts it gives and the half size of its box, kept for the behaviour to come;
// until then it behaves as a plain level object.

#include "game/objects/TriggerZone.h"

class PickableObject : public TriggerZone
{
public:
    PickableObject() = default;
    PickableObject(int classId, GameObject* owner, World& world) : TriggerZone(classId, owner, world) {}

    using TriggerZone::Load;
    virtual void Load(Structs::PickableObject& record);
    const Structs::PickableObject* GetPickableRecord() const
    {
        return static_cast<const Structs::PickableObject*>(m_record);
    }
};
