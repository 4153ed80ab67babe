#pragma once
// A place where players appear in a multiplayer match, registered with the world while the level
// loads; a point can be a team's flag base, whose target is that team's flag. Made from its
// record, which gives its team (−1 the default) and whether it is a flag base and which it keeps
// for the behaviour to come; until then it behaves as a plain level object.

#include "game/objects/GameObject.h"
#include "game/objects/Structs.h"

class SpawnPointMP : public GameObject
{
public:
    SpawnPointMP() = default;
    SpawnPointMP(int classId, GameObject* owner, World& world) : GameObject(classId, owner, world) {}

    using GameObject::Load;
    // The common fields go to the object; the class's own are kept (see GetRecord).
    virtual void Load(Structs::SpawnPointMP& record);
    const Structs::SpawnPointMP& GetRecord() const { return m_record; }

    // A team value of constants group 66; −1 after construction.
    int GetTeam() const { return m_team; }
    bool IsFlagBase() const { return m_isFlagBase; }
    // The point's target: the flag of a flag base.
    GameObject* GetFlag() const { return GetTarget(); }

    int m_team = -1;
    bool m_isFlagBase = false;

protected:
    Structs::SpawnPointMP m_record;
};
