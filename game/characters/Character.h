#pragma once
// A soldier of the level: the player (the main character), allies and enemies. Made from its
// level record, it keeps the record's own fields for the behaviour to come; until then it
// behaves as a plain level object. What the HUD asks of it answers "nothing" (no weapon, no
// grenades, no visible enemy, no arms, no turret, no projected body parts, no action running,
// nothing in reach) and every action does nothing; the record gives its health, health bar,
// character flags (the main character's among them), team bits and display name, and the fields
// hold what the HUD writes.

#include <cstdint>

#include "engine/core/vector2d.h"
#include "engine/core/vector3d.h"
#include "game/characters/PhysicalMap.h"
#include "game/objects/GameObject.h"
#include "game/objects/Structs.h"

namespace korin {
namespace scene {
class ICameraSceneNode;
} // namespace scene
} // namespace korin

class CoverZone;
class FPArms;
class Grenade;
class Turret;
class Weapon;

class Character : public GameObject
{
public:
    // A character of no world, for the callers' doubles.
    Character() = default;
    Character(int classId, GameObject* owner, World& world) : GameObject(classId, owner, world) {}
    ~Character() override;

    using GameObject::Load;
    // The common fields go to the object; the character's own are kept (see GetRecord).
    virtual void Load(Structs::Character& record);
    // The record's character fields as loaded; null before Load.
    const Structs::Character* GetRecord() const { return m_record; }
    // Character flags (constants group 7).
    std::uint32_t GetCharacterFlags() const { return m_characterFlags; }
    // Character flag 7/8.
    bool IsMainCharacter() const override;

    bool IsCharacter() const override { return true; }

    // ---- queries
    // The mounted turret gun or the weapon of the current slot; null without one.
    virtual Weapon* GetCurrentWeapon() const;
    // The turret the character uses; null when none.
    virtual Turret* GetTurret() const { return nullptr; }
    virtual FPArms* GetFPArms() const;
    // True when the character has weapon slots at all.
    virtual bool HasWeaponSlots() const;
    // Reserve ammunition of a type.
    virtual int GetAmmo(int type) const;
    virtual int GetNumGrenades(int type) const;
    virtual int GetCurrentGrenadeId() const;
    virtual int GetActiveCommand() const;
    virtual int GetNumVisibleEnemies() const { return 0; }
    virtual Character* GetVisibleEnemy(int /*index*/) const { return nullptr; }
    virtual bool IsInVisibles(const Character* /*other*/) const { return false; }
    // A model with a head bone, or the main character.
    virtual bool IsHuman() const { return false; }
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
    virtual bool IsFacingCoverZone() const { return false; }
    virtual bool IsNearFrontCoverZone() const { return false; }
    virtual bool CanExitCoverFront() const;
    virtual bool IsExitingCover() const;
    // True when the player has aimed a grenade at a point of the screen.
    virtual bool HasGrenadeAimPoint() const;
    // Looks for an enemy that can be meleed; null when none.
    virtual Character* CheckMelee(bool frontOnly, bool);
    virtual bool HasEnemyInMelee() const;
    virtual korin::core::vector3d<float> GetTorsoPosition() const { return m_position; }
    // The active camera's position for the player.
    virtual korin::core::vector3d<float> GetHeadPosition() const { return m_position; }
    // False when the model has no knees.
    virtual bool GetKneesPositions(korin::core::vector3d<float>& /*first*/, korin::core::vector3d<float>& /*second*/) const
    {
        return false;
    }
    // Percent.
    virtual int GetAutoLockZoneScale() const { return 100; }
    virtual float GetAutoLockDistanceMin() const { return 0.f; }
    // 0 or less: no maximum.
    virtual float GetAutoLockDistanceMax() const { return 0.f; }
    // The recoil still to come this frame (x horizontal, y vertical).
    virtual korin::core::vector2d<float> GetRecoilAttenuation(int /*dt*/) { return korin::core::vector2d<float>(); }
    // True when the viewport point lies in the target's projected head zone.
    virtual bool CheckHeadShotHit(Character* /*target*/, const korin::core::vector2d<float>& /*p*/) { return false; }
    // The projected chest and legs rectangles in viewport pixels; not valid when unknown.
    virtual void GetChestScreenRect(ScreenRect& out) const { out = ScreenRect(); }
    virtual void GetLegsScreenRect(ScreenRect& out) const { out = ScreenRect(); }

    // ---- actions
    // Ends running actions and clears targets, attackers and held items.
    virtual void ResetAll();
    virtual void ReceivedCloseBullet(Character* /*shooter*/) {}
    virtual void SetShootTarget(Character* /*target*/) {}
    void SetRotation(const korin::core::vector3d<float>& rotation) override { m_rotation = rotation; }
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
    // Milliseconds the player has pushed the stick forward far enough to run.
    int m_runTimer = 0;
    // The two movement input vectors; switching the joystick off zeroes them.
    korin::core::vector3d<float> m_movementInput[2];
    // 0 not in cover; 1, 2, 3 the character's cover states.
    int m_coverState = 0;
    const CoverZone* m_coverZone = nullptr;
    // 0 or more while a scripted camera holds the view; −1 none.
    int m_scriptedCameraIndex = -1;
    // The recoil accumulated since the HUD last applied it (x horizontal, y vertical).
    korin::core::vector2d<float> m_recoil;

    // Used by the HUD menus
    // Characters are not built yet: no health, no name, no remote player, nothing in sight.
    virtual int GetMaxHealthPoints() const { return 0; }
    // The display name; null when the character has none.
    virtual const char* GetCharacterName() const { return m_record ? m_record->displayName : nullptr; }
    // Whether the network-driven animation record of a remote player's character exists.
    virtual bool HasNetworkAnimation() const { return false; }
    // True when nothing blocks the line from `from` to `to`; otherwise the result holds the
    // kind of the blocking hit and, for a game object, that object.
    virtual bool TestLineOfSight(GameObject* /*target*/, const korin::core::vector3d<float>& /*from*/,
                                 const korin::core::vector3d<float>& /*to*/, PhysicalMap::CollisionResult& result)
    {
        result = PhysicalMap::CollisionResult();
        return false;
    }
    // From the level record, or set by a script.
    bool m_showHealthBar = false;
    // Set when its 3D object was synchronised since its last update (it is being drawn).
    bool m_3dObjectSynchronized = false;

    // Used by the HUD's damage feedback
    // The characters that shot at this one lately; none until characters are built.
    virtual int GetNumAttackers() const { return 0; }
    virtual Character* GetAttacker(int /*index*/) const { return nullptr; }
    // Whether the character can carry no more ammunition of a type, or grenades of a type.
    virtual bool IsFullOfAmmo(int /*type*/) const { return false; }
    virtual bool IsFullOfGrenade(int /*type*/) const { return false; }
    // Above 0 while a flash grenade blinds the character.
    int m_blindnessCounter = 0;
    // Used by the multiplayer HUD. Characters are not built yet: team 0.
    virtual int GetTeam() const { return 0; }
    // The match player slot; −1 when the character is no match player.
    int m_mpPlayerSlot = -1;
    // How the character died (2 and 4 have their own kill icons); 0 while alive.
    int m_deathType = 0;

    // ---- used by the checkpoint file and the multiplayer services
    // Equipment. Characters are not built yet: no weapon slots, no available weapon, no
    // current slot, no melee; setting any of it does nothing.
    virtual int GetWeaponSlotCount() const { return 0; }
    virtual int GetAvailableWeaponCount() const { return 0; }
    virtual void SetAvailableWeaponCount(int /*count*/) {}
    virtual int GetCurrentWeaponSlot() const { return -1; }
    virtual void SetCurrentWeaponSlot(int /*slot*/) {}
    // Spawns the current slot's weapon and unspawns the others.
    virtual void UpdateWeaponSpawn() {}
    // Whether a slot is available (unlocked); changing it moves the available weapon count.
    virtual bool IsWeaponSlotUnlocked(int /*slot*/) const { return false; }
    virtual void SetUnlockedWeapons(int /*slot*/, bool /*unlocked*/) {}
    // The rounds in the clip of a slot's weapon, whether it is a rocket launcher, and its
    // ammunition type (−1 for a slot outside the row).
    virtual int GetSlotRounds(int /*slot*/) const { return 0; }
    virtual void SetSlotRounds(int /*slot*/, int /*rounds*/) {}
    virtual bool IsSlotRocketLauncher(int /*slot*/) const { return false; }
    virtual int GetSlotAmmoType(int /*slot*/) const { return -1; }
    virtual void SetAmmo(int /*type*/, int /*count*/) {}
    virtual void SetNumGrenades(int /*count*/, int /*type*/) {}
    virtual bool IsMeleeEnabled() const { return false; }
    virtual void SetMeleeEnabled(bool /*enabled*/) {}
    // Floor and room after a move: not built, nothing to find.
    virtual void InitFloor() {}
    virtual bool SnapOnFloor(bool /*force*/) { return false; }
    virtual void InitRoom() {}
    // Alive: health above 0.
    virtual bool IsAlive() const { return m_health > 0.f; }
    // A match player's name and first spawn; not built: nothing happens.
    virtual void SetCharacterName(const char* /*name*/) {}
    virtual void MPFirstSpawn() {}
    // The multiplayer spawn point the character last spawned at; null before its first.
    GameObject* m_lastSpawnPoint = nullptr;
    // Used by the world's frame update and queries
    // The arms' camera; null without arms (not built yet: always).
    virtual korin::scene::ICameraSceneNode* GetFirstPersonCamera() const { return nullptr; }
    // Whether a scripted cut-scene drives the character; not built: never.
    virtual bool IsInCutscene() const { return false; }
    // Whether the gun of the turret it is on is attached to it; not built: never.
    virtual bool IsTurretGunAttached() const { return false; }
    std::uint32_t GetTeamMask() const { return m_teamMask; }
    int GetDeathTime() const { return m_deathTime; }
    // Team bits: the faction (a value of constants group 13) compared for equality.
    std::uint32_t m_teamMask = 0;
    // The world time at which the dead character was counted; −1 while it lives.
    int m_deathTime = -1;

    // ---- the match synchroniser's hooks. Characters are not built yet: damage, spawn points
    // and the objective actions do nothing; the fields hold what the synchroniser writes.
    // The chosen multiplayer skill and its level.
    std::int16_t m_mpSkill = 0;
    std::int8_t m_mpSkillLevel = 0;
    // Set for a team-mate of the local player (with the friend faction in m_teamMask).
    bool m_isFriend = false;
    // Damage type 0 normal, 1 head shot, 2 melee; in a match it asks the synchroniser first.
    virtual void DamageHealth(GameObject* /*source*/, float /*damage*/, int /*damageType*/) {}
    virtual void GoToSpawnPoint() {}
    virtual void CaptureFlag() {}
    virtual void RescueFlag() {}
    virtual void ReturnFlag() {}
    virtual void CancelReturnFlag() {}
    virtual void ReturnFlagCompleted() {}
    virtual void StartDefuseBomb() {}
    virtual void CancelDefuseBomb() {}

protected:
    // Set before Load by a derived class whose record extends the character's.
    Structs::Character* m_record = nullptr;
    std::uint32_t m_characterFlags = 0;
};
