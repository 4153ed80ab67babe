#pragma once
// A firearm as the HUD sees it: its type, clip and reserve, ammunition type and reload state,
// auto-aim flag, ranges, the slowdowns it puts on movement and aim, and its spread cone.
// Weapons are not built yet: the base is type 0 with an empty clip whose reload is complete;
// the other values are what the holder sets (all 0 at first), the cone never changes and the
// sway goes nowhere.

#include "engine/core/vector2d.h"
#include "game/objects/GameObject.h"

class Weapon : public GameObject
{
public:
    // The weapon's type (the HUD selector frame).
    int GetType() const { return m_type; }
    // Rounds in the clip and the clip's size.
    virtual int GetAmmo() const;
    virtual int GetMaxAmmo() const;
    virtual int GetAmmoType() const;
    virtual bool IsReloadComplete() const;
    // True when iron sight zooms through the arms' weapon camera instead of moving the view.
    virtual bool IsUsingFPArmWeaponCamera() const;
    // The current spread-cone radius in viewport pixels.
    virtual float GetConeRadius() const { return m_coneRadius; }
    // Grows or shrinks the spread by stance and movement; weapons are not built: unchanged.
    virtual void UpdateConeRadius(int /*dt*/) {}
    // Sways a held weapon by a view change (yaw, pitch in radians); not built: nothing.
    virtual void Turn(const korin::core::vector2d<float>& /*step*/) {}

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

    // Used by the world once the camera is placed: the held weapon follows it; not built:
    // nothing.
    virtual void UpdateAfterProcessedCamera() {}
};
