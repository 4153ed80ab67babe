#pragma once
// A place where players appear in a multiplayer match, registered with the world while the level
// loads; a point can be a team's flag base, whose target is that team's flag. Spawn points are
// not built yet: a point holds its construction values (no team, not a flag base) until the
// level record is read, and its flag is its target (none yet).

#include "game/objects/GameObject.h"

class SpawnPointMP : public GameObject
{
public:
    // A team value of constants group 66; −1 after construction.
    int GetTeam() const { return m_team; }
    bool IsFlagBase() const { return m_isFlagBase; }
    // The point's target: the flag of a flag base.
    GameObject* GetFlag() const { return GetTarget(); }

    int m_team = -1;
    bool m_isFlagBase = false;
};
