#pragma once
// A place where players appear in a multiplayer match. It adds itself to the world's list while
// the level loads, and the world chooses among the points when a player enters or respawns. A
// point can be a team's flag base: its target is that team's flag, which the base owns and puts
// at its own position.

#include "game/objects/GameObject.h"
#include "game/objects/Structs.h"

class SpawnPointMP : public GameObject
{
public:
    SpawnPointMP() = default;
    SpawnPointMP(int classId, GameObject* owner, World& world) : GameObject(classId, owner, world) {}

    using GameObject::Load;
    // The common fields, the team and the flag-base option; then the point joins the world's
    // list of multiplayer spawn points. The record is kept (see GetRecord); its team value is
    // read and never used.
    virtual void Load(Structs::SpawnPointMP& record);
    const Structs::SpawnPointMP& GetRecord() const { return m_record; }

    void Initialize() override;
    void Update(int dt) override;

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
