#pragma once
// A mounted gun the player can use: a weapon whose record adds its turning limits and lag,
// kept for the behaviour to come; until then it behaves as a plain level object and does not
// turn.

#include "engine/core/vector3d.h"
#include "game/objects/Weapon.h"

class Turret : public Weapon
{
public:
    Turret() = default;
    Turret(int classId, GameObject* owner, World& world) : Weapon(classId, owner, world) {}

    using Weapon::Load;
    virtual void Load(Structs::Turret& record);
    const Structs::Turret* GetTurretRecord() const { return static_cast<const Structs::Turret*>(m_record); }

    // Adds the step to the yaw (x) and pitch (y), each clamped to the turret's limits.
    virtual void RotateTurret(korin::core::vector3d<float> /*step*/) {}
};
