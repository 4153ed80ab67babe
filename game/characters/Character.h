#pragma once
// A soldier as the HUD sees it: what the player's touch controls ask of it and tell it.
// Characters are not built yet: the base answers nothing (no weapon, no grenades, no arms,
// no action running, nothing in reach) and its actions do nothing.

#include "game/objects/GameObject.h"

class FPArms;
class Grenade;
class Weapon;

class Character : public GameObject
{
public:
    bool IsCharacter() const override { return true; }

    // ---- queries
    virtual Weapon* GetCurrentWeapon() const;
    virtual FPArms* GetFPArms() const;
    // True when the character has weapon slots at all.
    virtual bool HasWeaponSlots() const;
    // Reserve ammunition of a type.
    virtual int GetAmmo(int type) const;
    virtual int GetNumGrenades(int type) const;
    virtual int GetCurrentGrenadeId() const;
    virtual int GetActiveCommand() const;
    // Whether the stance may change now (not blocked by an animation or a cover).
    virtual bool CanChangeStance() const;
    virtual bool IsCrouched() const;
    virtual bool IsInIronSight() const;
    virtual bool IsPerformingAction() const;
    virtual bool IsPerformingAction_Shoot() const;
    virtual bool IsPerformingAction_Reload() const;
    virtual bool IsPerformingAction_GrabGrenade() const;
    virtual bool IsPerformingAction_SwitchWeapon() const;
    virtual bool IsPerformingAction_SwapWeapon() const;
    virtual bool CanExitCoverFront() const;
    virtual bool IsExitingCover() const;
    // True when the player has aimed a grenade at a point of the screen.
    virtual bool HasGrenadeAimPoint() const;
    // Looks for an enemy that can be meleed; null when none.
    virtual Character* CheckMelee(bool frontOnly, bool);
    virtual bool HasEnemyInMelee() const;

    // ---- actions
    virtual void Move(const korin::core::vector3d<float>& input);
    virtual void PressTrigger();
    virtual void ReleaseTrigger();
    virtual void Crouch();
    virtual void Stand();
    virtual void EnterIronSight(int ms);
    virtual void ExitIronSight(int ms);
    virtual void StartAction_Reload();
    virtual void EndAction_Reload();
    virtual void StartAction_Melee();
    virtual void StartAction_Generic(int index);
    virtual void StartAction_PickWeapon(int index);
    virtual void StartAction_SwitchWeapon();
    virtual void StartAction_GrabGrenade(int type);
    virtual void StartAction_ReleaseGrenade();
    virtual void StartAction_ThrowGrenade(Grenade* grenade, int type);
    virtual void StartAction_ThrowGrenadeFromScreenPos();
    virtual void SwitchGrenade();
    virtual void FireTankRocket();
    virtual void StartExitCoverFront();
    virtual void AddGrenades(int type, int count);

    // ---- fields the HUD reads and writes
    float m_health = 0.f;
    // Set by scripts and while leaving cover to the front: the touch controls are limited.
    bool m_restrictedControl = false;
    // The player asked to leave the turret it drives.
    bool m_leaveTurretRequest = false;
};
