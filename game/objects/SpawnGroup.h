#pragma once
// A group of spawn points that share one limit of objects alive at once, made from its record
// (the common one and that limit), which it keeps for the spawning to come; until then it
// behaves as a plain level object.

#include "game/objects/GameObject.h"
#include "game/objects/Structs.h"

class SpawnGroup : public GameObject
{
public:
    SpawnGroup() = default;
    SpawnGroup(int classId, GameObject* owner, World& world) : GameObject(classId, owner, world) {}

    using GameObject::Load;
    // The common fields go to the object; the class's own are kept (see GetRecord).
    virtual void Load(Structs::SpawnGroup& record);
    const Structs::SpawnGroup& GetRecord() const { return m_record; }
    // Set by the group awareness: a character of the group became aware (any level), or
    // reached combat (level 3).
    void SetAware() { m_aware = true; }
    void SetAlerted() { m_alerted = true; }
    bool IsAware() const { return m_aware; }
    bool IsAlerted() const { return m_alerted; }

protected:
    Structs::SpawnGroup m_record;
    bool m_alerted = false;
    bool m_aware = false;
};
