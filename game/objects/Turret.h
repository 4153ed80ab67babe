#pragma once
// A mounted gun the player can use. Turrets are not built yet: it does not turn.

#include "engine/core/vector3d.h"
#include "game/objects/GameObject.h"

class Turret : public GameObject
{
public:
    // Adds the step to the yaw (x) and pitch (y), each clamped to the turret's limits.
    virtual void RotateTurret(korin::core::vector3d<float> /*step*/) {}
};
