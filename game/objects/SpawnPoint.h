#pragma once
// A point that spawns characters and objects of its metatypes, made from its record, which it
// keeps for the spawning to come; until then it behaves as a plain level object.

#include "game/objects/GameObject.h"
#include "game/objects/Structs.h"

class SpawnPoint : public GameObject
{
public:
    SpawnPoint() = default;
    SpawnPoint(int classId, GameObject* owner, World& world) : GameObject(classId, owner, world) {}

    using GameObject::Load;
    // The common fields go to the object; the class's own are kept (see GetRecord).
    virtual void Load(Structs::SpawnPoint& record);
    const Structs::SpawnPoint& GetRecord() const { return m_record; }

protected:
    Structs::SpawnPoint m_record;
};
