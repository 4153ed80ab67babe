#pragma once
// A firearm as the HUD reads it: its type, auto-aim flag, ranges, the slowdowns it puts on
// movement and aim, and its spread cone. Weapons are not built yet: the values are what the
// holder sets (all 0 at first), the cone never changes and the sway goes nowhere.

#include "engine/core/vector2d.h"
#include "game/objects/GameObject.h"

class Weapon : public GameObject
{
public:
    // The current spread-cone radius in viewport pixels.
    virtual float GetConeRadius() const { return m_coneRadius; }
    // Grows or shrinks the spread by stance and movement; weapons are not built: unchanged.
    virtual void UpdateConeRadius(int /*dt*/) {}
    // Sways a held weapon by a view change (yaw, pitch in radians); not built: nothing.
    virtual void Turn(const korin::core::vector2d<float>& /*step*/) {}

    int GetType() const { return m_type; }
    bool HasAutoAim() const { return m_autoAim; }
    float GetShootingRange() const { return m_shootingRange; }
    float GetHeadShotRangeHip() const { return m_headShotRangeHip; }
    float GetHeadShotRangeIronSight() const { return m_headShotRangeIronSight; }
    // Fractions 0..1 taken off the movement and the aim speed while the weapon is held.
    float GetMovementSlowdown() const { return m_movementSlowdown; }
    float GetAimSlowdown() const { return m_aimSlowdown; }

    int m_type = 0;
    bool m_autoAim = false;
    float m_coneRadius = 0.f;
    float m_shootingRange = 0.f;
    float m_headShotRangeHip = 0.f;
    float m_headShotRangeIronSight = 0.f;
    float m_movementSlowdown = 0.f;
    float m_aimSlowdown = 0.f;
};
