#pragma once
// A soldier of the level: the player (the main character), allies, enemies and, in a match, the
// remote players. Made by the object manager from its level record, it keeps the whole state of
// the soldier: health and regeneration, weapons and ammunition, the movement goal and path,
// cover, awareness, actions and the links to the objects it spawned (arms, weapons, turret gun,
// side arm, knife, leg), which belong to the world.

#include <cstdint>
#include <memory>

#include "engine/core/aabbox3d.h"
#include "engine/core/vector2d.h"
#include "engine/core/vector3d.h"
#include "game/characters/PhysicalMap.h"
#include "game/objects/GameObject.h"
#include "game/objects/Structs.h"
#include "game/world/AnimScript.h"
#include "src/libs/tamber/src/Handle.h"

namespace korin {
namespace scene {
class ICameraSceneNode;
class ISceneNode;
} // namespace scene
} // namespace korin

class AwarenessInfo;
class CoverZone;
class FPArms;
class GameObjectPool;
class Grenade;
class InteractionZone;
class MoveState;
class SceneObject;
class Turret;
class Weapon;
struct Path;

class Character : public GameObject
{
public:
    // How a hit was dealt.
    enum DamageType
    {
        DAMAGE_NORMAL = 0,
        DAMAGE_HEADSHOT = 1,
        DAMAGE_MELEE = 2,
        DAMAGE_SCRIPT = 3,
    };

    // One set of leg animations of a remote match player: the four mixes of two forward/backward
    // animations with two sideways ones, and the distance one cycle covers.
    struct SlaveStance
    {
        std::int32_t forwardRight = -1;
        std::int32_t forwardLeft = -1;
        std::int32_t backwardRight = -1;
        std::int32_t backwardLeft = -1;
        std::int32_t cycleDistance = 0;
        // Looks the animations a, b, c, d up in the scene object and keeps their mixes.
        void Init(SceneObject* object, int a, int b, int c, int d, int cycleDistance);
    };

    static constexpr int k_maxLocalObstructors = 16;
    static constexpr int k_pathCostHistory = 10;
    static constexpr int k_maxCoverCandidates = 16;
    static constexpr int k_maxAttackers = 5;
    static constexpr int k_slaveStanceCount = 6;
    // Indices of m_movementInput.
    static constexpr int k_moveStep = 0;
    static constexpr int k_moveDirection = 1;

    // A character of no world, for the callers' doubles.
    Character();
    Character(int classId, GameObject* owner, World& world);
    ~Character() override;
    Character(const Character&) = delete;
    Character& operator=(const Character&) = delete;

    // ---- life cycle
    // The automat hooks (conditions, focus).
    int SA_CheckCondition(const StateAutomat::State& state, int condition) override;
    void SA_OnFocusGain(StateAutomat::State& state) override;
    void SA_OnUpdate(StateAutomat::State& state, int dt) override;
    void SA_OnFocusLost(StateAutomat::State& state) override;
    // Characters step and leave their states with or without a 3D object.
    const void* SA_QuietWhileNull() const override { return nullptr; }

    using GameObject::Load;
    // Takes the record over: the lists it owns are moved or freed.
    virtual void Load(Structs::Character& record);
    void Initialize() override;
    void CollectGameObjectPool(GameObjectPool& pool) override;
    void ResolveStateAnims() override;
    // Weapons in slot order, then the turret gun, then the arms.
    void GetDependencies(GameObject** out, int& count, int capacity) override;
    void OnObjectCreated(GameObject* object) override;
    // A spawned character whose name begins with the follow target's name becomes it.
    void OnCharacterSpawned(GameObject* character) override;
    void OnObjectDeleted(GameObject* object) override;
    // Pushes nothing out of its box: a human's obstruct box is its position.
    void GetObstructBox(korin::core::aabbox3d<float>& box) const override;
    // Only the yaw is taken.
    void SetRotation(const korin::core::vector3d<float>& rotation) override;
    // A spawn point owner's base animation wins over the object's own.
    const char* GetBaseAnim() const override;
    int GetBaseAnimId() const override;
    void Update(int dt) override;
    void Synchronize3dObject() override;
    void On3dObjectChanged() override;
    // Script instructions: the character's own, else the object's.
    void ProcessScriptInstruction(int id, int argument) override;
    // Forgets the activity, the cover spot and the awareness record; `flag` keeps the spawn count.
    void Unspawn(bool flag) override;
    void Respawn() override;
    // At once when `where` lies farther than constant 6/34, else a timed warp of ms (0: 6/78).
    void WarpToObject(GameObject* where, int ms) override;
    // The 10-byte match record: the object's 6 bytes, then health, last attacker and hit type
    // (the host's), action, weapon slot and stance bits (the driving machine's).
    SyncStateGameObject* MP_CreateSyncState(int& size) override;
    void MP_SyncStateTo(SyncStateGameObject& record) const override;
    void MP_SyncStateFrom(const SyncStateGameObject& record) override;

    bool IsCharacter() const override { return true; }
    // Character flag 7/8.
    bool IsMainCharacter() const override;
    // A model with a head node, or the main character.
    virtual bool IsHuman() const;
    // Character flags (constants group 7).
    std::uint32_t GetCharacterFlags() const { return m_characterFlags; }
    bool HasCharacterFlag(int flagConstant) const;
    // Empties both fire emitters.
    void InitFireEmitters();
    // Stores a copy of the text (null clears it).
    virtual void SetCharacterName(const char* name);
    // Null when the character has none.
    virtual const char* GetCharacterName() const { return m_displayName; }
    // Whether flash grenades affect the character.
    bool CanBeFlashed() const { return m_canBeFlashed; }
    // The weapon object of a slot; null outside the slots or for an empty slot.
    GameObject* GetSlotWeapon(int slot) const;
    // Spawns an object of the metatype owned by the character, placed at its position; null for
    // a negative metatype, without an object manager, or when characters spawning for
    // characters nest too deep (a record naming itself among its weapons).
    GameObject* SpawnOwnedObject(int metatype);

    // ---- frame update and health
    virtual void UpdateHealth(int dt);
    virtual void UpdateAim(int dt);
    virtual int GetMaxHealthPoints() const;
    // Health points per second.
    float GetHealthRegen() const;
    // Starts aiming at the shoot target; the current weapon (or the character when already aimed).
    GameObject* AimEnemy();
    void UnaimEnemy();
    bool HasEnemyInAim() const;
    virtual void SetShootTarget(Character* target);
    void ClearShootTarget();
    void AddLocalObstructor(GameObject* object);
    void RemoveLocalObstructor(GameObject* object);
    void ApplyLocalObstructors();
    void UnApplyLocalObstructors();
    // The arms' camera; null without arms.
    virtual korin::scene::ICameraSceneNode* GetFirstPersonCamera() const;
    // The push-away from the characters around.
    korin::core::vector3d<float> GetEnemiesPosModifier();
    korin::core::vector3d<float> GetEnemyPosModifier(Character* other) const;
    // Horizontal distance test, inclusive.
    bool IsPositionInRange(const korin::core::vector3d<float>& p, float radius) const;
    // The same against this frame's trajectory.
    bool IsPositionInTrajectory(const korin::core::vector3d<float>& p, float radius) const;
    // The current weapon's range, else the attack range.
    float GetAttackRange() const;

    // ---- automat
    // Constants group 8; −1 none.
    virtual int GetActiveCommand() const;

    // ---- movement and navigation
    // The player's movement input (a zero vector stops); false when it stops.
    virtual bool Move(const korin::core::vector3d<float>& input);
    // Yaw toward the object; the arms follow.
    void FaceObject(GameObject* object);
    void SelectGoToPosition(const korin::core::vector3d<float>& p, int unused, GameObject* object);
    void StopGoTo();
    void StopMove();
    void RefreshObjectivePosition();
    bool RefreshPathFinding();
    bool RefreshObjectivePositionAndPathfinding(bool force);
    int ComputePathTo(float x, float z, int grid, Path* path, bool flag);
    bool TestReachability(GameObject* object);
    bool IsObjectiveReachable() const;
    virtual bool IsObjectiveReached();
    // True when nothing blocks the segment from `from` to from + v; otherwise the result holds the
    // kind of the blocking hit and, for a game object, that object.
    virtual bool TestLineOfSight(GameObject* target, const korin::core::vector3d<float>& v,
                                 const korin::core::vector3d<float>& from, PhysicalMap::CollisionResult& result);
    // The number of visible points of n offsets (n − first visible index), 0 when none.
    int TestLineOfSight(GameObject* target, korin::core::vector3d<float>* v, int n, const korin::core::vector3d<float>& from,
                        PhysicalMap::CollisionResult* results);
    void UpdateMove(MoveState& state);
    void UpdateMoveAutoShoot();
    bool IsWalking() const;
    bool IsRunning() const;
    bool IsSprinting() const;
    bool IsMoving() const;
    bool ShouldWalk() const;
    bool ShouldRun() const;
    bool ShouldSprint() const;
    // Units per millisecond.
    float GetMovementSpeed() const;
    void SetMovementType(int type);
    void SetWPReached();
    // No common team bit.
    bool IsEnemyWith(const Character* other) const;
    void SnapToFPArm(korin::core::vector3d<float> offset);
    virtual void GoToSpawnPoint();

    // ---- awareness: the record lent by the world's awareness manager; the queries answer null,
    // 0 or false without one
    void SetAwarenessLevel(int level) { m_awarenessLevel = level; }
    // The main character's timer is always 100.
    void SetAwarenessTimer(int ms);
    int GetAwarenessTimer() const { return m_awarenessTimer; }
    // The half-angle (radians), doubled above level 2.
    float GetVisibilityAngle() const;
    // The alert distance above level 2 when it is set; negative: unlimited.
    float GetVisibilityDistSQ() const;
    virtual int GetNumVisibleEnemies() const;
    // The enemy of a record slot when it is visible.
    virtual Character* GetVisibleEnemy(int slot) const;
    virtual bool IsInVisibles(const Character* other) const;
    Character* GetRandomVisibleEnemy(float range) const;
    Character* GetClosestVisibleEnemy(float range, bool preferPlayer) const;
    int GetNumVisiblePoints(Character* other) const;
    // Type 1 running steps, 2 and 3 other sounds (ranges scaled by constants), any other type
    // at the full hearing range. Only the first sound is kept until script clears it.
    void AddDetectedSound(const korin::core::vector3d<float>& position, float squaredDistance, int type);
    virtual void ReceivedCloseBullet(Character* shooter);
    // The character was hurt by `other`: it and the record owners that could hear or see it
    // take `other` as detected. True when the character itself took it.
    bool TestDetectEnemy(Character* other);
    void AddDetectedEnemy(Character* other);
    bool IsThereCharacterInRange(int range) const;
    // Not the main character, and the HUD aims at this character.
    bool IsAimedByMC() const;

    // ---- weapons and ammunition
    // On a turret the turret gun; otherwise the weapon of the current slot when that slot is
    // unlocked and weapons are available; else null.
    virtual Weapon* GetCurrentWeapon() const;
    // The turret the character uses; null when none.
    virtual Turret* GetTurret() const;
    // The arms; null for a character without.
    virtual FPArms* GetFPArms() const { return m_arms; }
    // True when the character has weapon slots at all.
    virtual bool HasWeaponSlots() const { return m_weaponSlotCount > 0; }
    // The weapon of the first unlocked slot after the current one, cyclically (the current
    // one's own when no other is unlocked); null without slots or available weapons.
    Weapon* GetSecondaryWeapon() const;
    // Whether the slot holding a weapon type is unlocked; false when no slot holds it.
    virtual bool IsWeaponUnlocked(int weaponType) const;
    // The slot holding a weapon type (a match's team 1 searches from the last slot down); −1
    // when none.
    int GetWeaponIndex(int weaponType) const;
    // The weapon set at load: the story set, or the player's match set.
    void SetAvailableWeapons(const Structs::Character& record);
    // The player's match weapon set, from the settings and the ranks; spawns it when asked.
    void SetMultiPlayerWeaponsAvailable(bool spawn);
    // Reserve ammunition of a type (−1 unlimited); 0 for a type outside the table.
    virtual int GetAmmo(int type) const;
    // The maximum reserve, raised by the match skill 3; 0 outside the table.
    virtual int GetMaxAmmo(int type) const;
    // Takes up to n from the reserve and returns what was taken (n from an unlimited one).
    int TakeAmmo(int type, int n);
    // Adds to the reserve, capped at GetMaxAmmo.
    void AddAmmo(int type, int n);
    // 0 outside the grenade types.
    virtual int GetNumGrenades(int type) const;
    // The grenade type selected on the HUD.
    virtual int GetCurrentGrenadeId() const { return m_selectedGrenadeType; }
    // Rounds of the current weapon (a launcher: 1 while a rocket is held); 0 without one.
    virtual int GetWeaponAmmo() const;
    // Equipment as the checkpoint and the match see it.
    virtual int GetWeaponSlotCount() const { return m_weaponSlotCount; }
    virtual int GetAvailableWeaponCount() const { return m_availableWeaponCount; }
    virtual void SetAvailableWeaponCount(int count) { m_availableWeaponCount = count; }
    virtual int GetCurrentWeaponSlot() const { return m_currentWeaponSlot; }
    virtual void SetCurrentWeaponSlot(int slot) { m_currentWeaponSlot = slot; }
    // Spawns the current slot's weapon (or the turret gun while on a turret) and unspawns the
    // others; other characters than the player get full clips.
    virtual void UpdateWeaponSpawn();
    // The per-weapon animations of the character's and its arms' states, for the weapons it
    // holds now.
    void ResolveWeaponAnims();
    // Whether a slot is available (unlocked).
    virtual bool IsWeaponSlotUnlocked(int slot) const;
    // Changing a slot's flag moves the available weapon count.
    virtual void SetUnlockedWeapons(int slot, bool unlocked);
    // Unlocks the slots of a metatype and locks the others; the last such slot becomes current.
    void SetUnlockedWeapon(int metatype);
    // Every slot but the current one gets the flag; one weapon counts as available.
    void SetUnlockedAllWeapons(bool unlocked);
    // Locks every slot and puts the weapon away.
    void RemoveWeapons();
    // The rounds in the clip of a slot's weapon, whether it is a rocket launcher, and its
    // ammunition type (0, false, −1 for a slot outside the row or without a weapon).
    virtual int GetSlotRounds(int slot) const;
    virtual void SetSlotRounds(int slot, int rounds);
    virtual bool IsSlotRocketLauncher(int slot) const;
    virtual int GetSlotAmmoType(int slot) const;
    // Sets a reserve; nothing outside the table.
    virtual void SetAmmo(int type, int count);
    // Nothing outside the grenade types.
    virtual void SetNumGrenades(int count, int type);
    // Capped at the type's maximum.
    virtual void AddGrenades(int type, int count);
    // The next grenade type, skipping type 25/0 and wrapping to 0.
    virtual void SwitchGrenade();
    virtual bool IsFullOfAmmo(int type) const;
    virtual bool IsFullOfGrenade(int type) const;
    // A weapon rack at the feet on death, when the character may drop one.
    void DropGift();
    bool CanDropGift() const;
    virtual bool IsMeleeEnabled() const { return m_meleeEnabled; }
    virtual void SetMeleeEnabled(bool enabled) { m_meleeEnabled = enabled; }

    // ---- actions: at most one runs, named by its id (0 none). A start returns whether the
    // action started; an end clears the id only while it still names its own action.
    virtual bool IsPerformingAction() const;
    virtual bool IsPerformingAction_Shoot() const;
    bool IsPerformingAction_Melee() const;
    bool IsPerformingAction_Kick() const;
    virtual bool IsPerformingAction_Reload() const;
    bool IsPerformingAction_Generic() const;
    bool IsPerformingAction_Generic(int index) const;
    bool IsPerformingAction_PickWeapon(int index) const;
    bool IsPerformingAction_SwapCurrentWeapon() const;
    virtual bool IsPerformingAction_GrabGrenade() const;
    bool IsPerformingAction_ReleaseGrenade() const;
    bool IsPerformingAction_ThrowGrenade() const;
    virtual bool IsPerformingAction_SwitchWeapon() const;
    virtual bool IsPerformingAction_SwapWeapon() const;
    bool IsPerformingAction_ReceiveWeapon() const;
    bool IsPerformingAction_SwitchHand() const;
    bool IsPerformingAction_DropCurrentWeapon() const;
    bool IsPerformingAction_GrabTurret() const;
    bool IsPerformingAction_ReleaseTurret() const;
    // The running action, 0 none.
    int GetAction() const;
    void EndAction();
    // Ends running actions and clears targets, attackers and held items.
    virtual void ResetAll();
    // The fire input held.
    virtual void PressTrigger();
    virtual void ReleaseTrigger();
    bool IsPressingTrigger() const;
    bool StartAction_Shoot();
    virtual bool StartAction_Melee();
    bool StartAction_Kick();
    virtual bool StartAction_Reload();
    virtual bool StartAction_Generic(int index);
    virtual bool StartAction_PickWeapon(int index);
    // Type −1: the selected grenade type.
    virtual bool StartAction_GrabGrenade(int type);
    virtual bool StartAction_ReleaseGrenade();
    virtual bool StartAction_ThrowGrenadeFromScreenPos();
    // A grenade object handed to the character, or none.
    virtual bool StartAction_ThrowGrenade(Grenade* grenade, int type);
    // Needs two weapons carried, no running action and no attachment.
    virtual bool StartAction_SwitchWeapon();
    bool StartAction_SwapWeapon(int weaponType);
    bool StartAction_ReceiveWeapon(int weaponType, bool keepFirst);
    bool StartAction_GrabTurret(Turret* turret);
    // Without a turret in use nothing happens and true is returned.
    bool StartAction_ReleaseTurret(GameObject* turret, bool moveBack, bool keep);
    // One shot; soundId −1 plays no shot sound.
    void PerformAction_Shoot(int soundId);
    // Count below 1: what the clip lacks.
    void PerformAction_Reload(int count);
    void PerformAction_ReleaseGrenade();
    // Slot below 0: the next one.
    void PerformAction_SwitchWeapon(int slot);
    void PerformAction_SwapWeapon();
    void PerformAction_ReceiveWeapon();
    // These four end whatever action runs.
    void PerformAction_SwitchHand(bool left);
    void PerformAction_DropCurrentWeapon();
    void PerformAction_GrabCurrentWeapon();
    void CancelAction_Reload();
    void EndAction_Shoot();
    void EndAction_Melee();
    void EndAction_Kick();
    virtual void EndAction_Reload();
    void EndAction_ThrowGrenade();
    void EndAction_SwitchWeapon();
    void EndAction_SwapWeapon();
    void EndAction_ReceiveWeapon();
    void EndAction_GrabTurret();
    void EndAction_ReleaseTurret();
    virtual void FireTankRocket();
    // True when the player has aimed a grenade at a point of the screen.
    virtual bool HasGrenadeAimPoint() const;

    // ---- shooting and hit tests (more in the block "shooting and damage" at the end)
    // The recoil taken back this frame (x always 0, y pitch).
    virtual korin::core::vector2d<float> GetRecoilAttenuation(int dt);
    // True when the screen point lies in the target's projected head zone.
    virtual bool CheckHeadShotHit(Character* target, const korin::core::vector2d<float>& p);
    // The projected chest and legs rectangles in screen pixels; not valid without the bones.
    virtual void GetChestScreenRect(ScreenRect& out) const;
    virtual void GetLegsScreenRect(ScreenRect& out) const;
    // The HUD's auto-lock zone scale (percent) and distances (0 or less: no maximum), from the
    // record.
    virtual int GetAutoLockZoneScale() const { return m_autoLockZoneScale; }
    virtual float GetAutoLockDistanceMin() const { return static_cast<float>(m_autoLockDistanceMin); }
    virtual float GetAutoLockDistanceMax() const { return static_cast<float>(m_autoLockDistanceMax); }

    // ---- grenades, rockets, melee and turrets
    // Chooses the melee target among the visible enemies; null when none.
    virtual Character* CheckMelee(bool frontOnly, bool back);
    virtual bool HasEnemyInMelee() const;
    void ShowKnife(bool show);
    bool ShouldFindTurret() const;
    // A hit from behind makes the character forget its assigned turret.
    bool ShouldReleaseTurret();
    bool CanGrabTurret() const;
    // Whether the character's turret gun hangs on a node (a rail ride).
    virtual bool IsTurretGunAttached() const;
    Turret* GetTurretGun() const { return m_turretGun; }

    // ---- cover, jump-down and zones (more in the block "cover and zones" at the end)
    // One step of the cover search.
    void FindCover();
    bool CoverPositionValid(CoverZone* zone, bool inFront);
    // Whether the character landed (at floor height + offset).
    bool Land(int offset, bool force);
    bool ShouldJumpDown() const { return m_shouldJumpDown; }
    bool ShouldRingAlarm() const;
    bool IsInInteractionZone() const;
    bool ShouldInteractWithZone() const;
    virtual bool IsFacingCoverZone() const;
    virtual bool IsNearFrontCoverZone() const;
    virtual bool CanExitCoverFront() const;
    virtual bool IsExitingCover() const;
    virtual void StartExitCoverFront();

    // ---- stance, sights, upper body and flinch
    // Whether stance changes are allowed (scripts forbid them).
    virtual bool CanChangeStance() const;
    virtual bool IsCrouched() const { return m_crouched; }
    virtual void Crouch();
    virtual void Stand();
    virtual bool IsInIronSight() const;
    virtual void EnterIronSight(int ms);
    virtual void ExitIronSight(int ms);
    void RestoreUpperBodyBeforeSwitchAnim();
    void UpdateUpperBody(int dt);
    bool ShouldFlinch() const;
    bool ShouldFlinchSmall() const;
    bool ShouldFlinchMedium() const;
    bool ShouldFlinchBig() const;
    bool ShouldFlinchMelee() const;
    virtual korin::core::vector3d<float> GetTorsoPosition() const;
    // The active camera's position for a character with arms, else 10 units along the head bone.
    virtual korin::core::vector3d<float> GetHeadPosition() const;
    // The calves (right, left); false when the model has no knees.
    virtual bool GetKneesPositions(korin::core::vector3d<float>& first, korin::core::vector3d<float>& second) const;

    // ---- damage, death, match sync and objectives (more in the block "match sync and
    // objectives" at the end)
    // True when the character is dead after the call; in a match it asks the synchroniser first.
    virtual bool DamageHealth(GameObject* source, float damage, int damageType);
    // Alive: health above 0.
    virtual bool IsAlive() const { return m_health > 0.f; }
    virtual int GetNumAttackers() const;
    // Null outside the count or for an attacker that is no character.
    virtual Character* GetAttacker(int index) const;
    // The match team (constants group 66) from the synchroniser; −1 without one.
    virtual int GetTeam() const;
    // Whether the network-driven animation record of a remote player's character exists.
    virtual bool HasNetworkAnimation() const { return m_syncRecord != nullptr; }
    // Legs of a network-driven copy: the mixed leg animation of the way it travelled.
    void UpdateSlaveLegAnim();
    virtual void MPFirstSpawn();
    // Flag and bomb objectives: true when done or requested; false when refused.
    virtual bool CaptureFlag();
    virtual bool RescueFlag();
    virtual bool ReturnFlag();
    virtual bool CancelReturnFlag();
    virtual bool ReturnFlagCompleted();
    virtual bool StartDefuseBomb();
    virtual bool CancelDefuseBomb();
    // Whether a scripted cut-scene drives the character.
    virtual bool IsInCutscene() const { return m_inCutscene; }
    std::uint32_t GetTeamMask() const { return m_teamMask; }
    int GetDeathTime() const { return m_deathTime; }
    // Found again after a move (the checkpoint's doubles count it).
    virtual void InitFloor() { GameObject::InitFloor(); }

    // ==== the data model (HUD-facing names kept where the HUD already reads the value)
    // Recoil of the player's last shot, as the weapon gives it (x horizontal, y vertical).
    korin::core::vector2d<float> m_recoil;
    // Radians, 0 or below; decays back to 0.
    float m_recoilPitch = 0.f;
    // Smoothed yaw drawn with character flag 7/9.
    float m_displayYaw = 0.f;
    // Bend of the upper body toward the shoot target, radians, positive upward.
    float m_upperBodyPitch = 0.f;
    // "Bip01_Spine1" rotation (x, y, z, w) saved before the pitch is applied.
    float m_upperBodyRotation[4] = {0.f, 0.f, 0.f, 1.f};
    // Cover or movement command, constants group 8; −1 none.
    int m_activeCommand = -1;
    korin::core::vector3d<float> m_objectivePosition;
    // −1 none, 3 following an object, else a position.
    int m_objectiveKind = -1;
    // The followed object (kind 3), or the goal's grid.
    GameObject* m_objectiveObject = nullptr;
    int m_objectiveGrid = -1;
    korin::core::vector3d<float> m_pathPoint;
    // Its y is the wanted yaw.
    korin::core::vector3d<float> m_objectiveRotation;
    GameObject* m_pathTarget = nullptr;
    // 0 unreachable, 2 straight line, else the path finder's result (bit 0: partial).
    int m_pathResult = 0;
    float m_pathLength = 0.f;
    bool m_pathPointValid = false;
    // Team bits: two characters are enemies when their masks share no bit.
    std::uint32_t m_teamMask = 0;
    int m_objectiveReachRange = 0;
    // Without a weapon, and melee reach.
    int m_attackRange = 0;
    int m_defaultShootRange = 0;
    int m_shootRange = 0;
    // Percent chance of an automatic shot per decision.
    int m_autoShootDelay = 0;
    // World time of the last auto-shoot decision.
    int m_autoShootTime = 0;
    float m_health = 0.f;
    bool m_canRegenerate = true;
    // Milliseconds after a hit before regeneration starts, and their count-down.
    float m_regenDelay = 0.f;
    float m_regenTimer = 0.f;
    // Health points per second.
    float m_regenRate = 0.f;
    // Health the character starts and respawns with.
    int m_maxHealth = 0;
    // 0 alive, 1 normal, 2 weak hit, 3 strong hit, 4 head shot, 5 fall, 6 high fall, 7 over a railing.
    int m_deathType = 0;
    // 0 none, 1 small, 2 medium, 3 big, 4 melee.
    int m_flinchType = 0;
    // The record's, restored on respawn.
    std::uint32_t m_initialCharacterFlags = 0;
    // Constants group 7.
    std::uint32_t m_characterFlags = 0;
    // Percent.
    int m_flinchChance = 0;
    // Owned; may be null.
    char* m_displayName = nullptr;
    bool m_showHealthBar = false;
    int m_jumpStartFloorHeight = 0;
    int m_jumpStartHeight = 0;
    // Constants group 34; −1 none.
    int m_jumpType = -1;
    Character* m_shootTarget = nullptr;
    // The last shoot target that left the visible set alive.
    GameObject* m_lostTarget = nullptr;
    // Set by damage, cleared every frame.
    bool m_wasHit = false;
    GameObject* m_lastAttacker = nullptr;
    GameObject* m_lastAttackerWeapon = nullptr;
    // 0 head, 1 chest, 2 legs; −1 none.
    int m_lastHitPart = -1;
    // The dead player turns toward the killer.
    bool m_faceKiller = false;
    GameObject* m_killer = nullptr;
    korin::core::vector3d<float> m_killerPosition;
    // Network hit type: 0 normal, 1 head shot, 2 grenade, 3 rocket, 4 melee.
    int m_lastHitType = 0;
    // Running action 0–22.
    int m_actionId = 0;
    // Milliseconds before a new aim is settled.
    int m_aimTimer = 0;
    float m_aimTimeFactor = 0.f;
    bool m_mustAim = true;
    bool m_crouched = false;
    bool m_wasCrouched = false;
    // True for the frame in which the stance changed.
    bool m_stanceChanged = false;
    bool m_canChangeStance = true;
    bool m_triggerPressed = false;
    korin::core::vector3d<float> m_fallEdgePosition;
    korin::core::vector3d<float> m_fallTargetPosition;
    // Own position minus the attacker's.
    korin::core::vector3d<float> m_dieDirection;
    korin::core::vector3d<float> m_dieRotation;
    // Milliseconds in the move automat state.
    int m_moveStateTime = 0;
    // [k_moveStep] the last movement input (character frame, z forward), [k_moveDirection] that
    // input in world axes; switching the joystick off zeroes both.
    korin::core::vector3d<float> m_movementInput[2];
    float m_speedFactor = 1.f;
    // Objects that obstruct path finding for this character; the count is one past the highest
    // used slot.
    GameObject* m_localObstructors[k_maxLocalObstructors] = {};
    int m_localObstructorCount = 0;
    // While applied: how deep (a path search looks at a walk), and the slots whose objects the
    // first application turned on (those obstructing by themselves are left to themselves).
    int m_localObstructorsApplied = 0;
    std::uint32_t m_localObstructorsTurnedOn = 0;
    // Flipped when an animation-motion step is refused.
    bool m_motionToggle = false;
    // First-person arms and camera rig; null for other characters.
    FPArms* m_arms = nullptr;
    // Owned arrays: one weapon object and one availability flag per slot.
    GameObject** m_weapons = nullptr;
    int* m_weaponAvailable = nullptr;
    int m_availableWeaponCount = 0;
    int m_weaponSlotCount = 0;
    // Owned arrays of constant 1/1 entries: reserve and maximum per ammunition type.
    int* m_ammo = nullptr;
    int* m_maxAmmo = nullptr;
    int m_ammoTypeCount = 0;
    // −1 none.
    int m_currentWeaponSlot = -1;
    int m_grenadeCooldown = 0;
    // Percent.
    int m_grenadeThrowChance = 0;
    // Owned arrays of constant 25/3 entries.
    int* m_grenades = nullptr;
    int* m_maxGrenades = nullptr;
    int m_grenadeTypeCount = 0;
    // Owned: percent per body part (0 head, 1 chest, 2 legs).
    float* m_bodyPartResistance = nullptr;
    int m_bodyPartResistanceCount = 0;
    GameObject* m_heldGrenade = nullptr;
    // The running throw uses a grenade object handed to the character.
    bool m_givenGrenade = false;
    GameObject* m_incomingGrenade = nullptr;
    // Spawned with the character; the current weapon while on a turret.
    Turret* m_turretGun = nullptr;
    // The turret release flag: the player asked to leave the turret it drives.
    bool m_leaveTurretRequest = false;
    korin::core::vector3d<float> m_turretExitPosition;
    // The turret's yaw is within π/16 of the wanted yaw.
    bool m_turretAimed = true;
    // Hand-held object on "HandGunHold".
    GameObject* m_sideArm = nullptr;
    // The player's knife, or a remote player's flag model.
    GameObject* m_knife = nullptr;
    bool m_meleeEnabled = true;
    GameObject* m_leg = nullptr;
    // −1 none.
    int m_swapSlot = -1;
    int m_slotGivenUp = -1;
    GameObject* m_heldRocket = nullptr;
    bool m_canDropGift = false;
    GameObject* m_alarm = nullptr;
    CoverZone* m_coverZone = nullptr;
    CoverZone* m_bestCoverZone = nullptr;
    CoverZone* m_initialCoverZone = nullptr;
    CoverZone* m_coverZonesInFront[k_maxCoverCandidates] = {};
    CoverZone* m_coverZonesBehind[k_maxCoverCandidates] = {};
    bool m_coverShootingRoll = false;
    bool m_faceCover = false;
    bool m_snappedToCover = false;
    // Rolled at respawn.
    bool m_takeCoverOnce = false;
    InteractionZone* m_interactionZone = nullptr;
    int m_coverCandidatesInFrontCount = 0;
    int m_coverCandidatesBehindCount = 0;
    bool m_useBestCover = false;
    // The cover zone's update put the player into the zone.
    bool m_enteredCover = false;
    // Percent.
    int m_coverChance = 0;
    int m_coverFireChance = 0;
    bool m_coverFire = true;
    // Largest squared distance to an acceptable cover zone; smallest squared distance between
    // such a zone and the closest visible enemy.
    float m_coverReachDistanceSquared = 0.f;
    float m_coverEnemyDistanceSquared = 0.f;
    bool m_coverDecided = true;
    // Milliseconds.
    int m_coverTimer = 0;
    int m_coverTimeMin = -1;
    int m_coverTimeMax = -1;
    // Percent.
    int m_advanceChance = 0;
    int m_advanceDistanceSquared = 0;
    int m_advanceLimit = 0;
    // Milliseconds counting up; −1 stopped.
    int m_advanceTimer = -1;
    // −1 none.
    int m_bestCoverPathLength = -1;
    bool m_inCoverSpot = false;
    bool m_coverSpotFlag = false;
    // Next cover zone to test; non-zero while a search runs.
    int m_coverSearchIndex = 0;
    // The cover move state: the player's movement along the cover, shared with the HUD controls
    // (0 not in cover).
    int m_coverState = 0;
    // Yaw of the arms minus the cover zone's when leaving cover forward.
    float m_coverExitYawDifference = 0.f;
    // The last tiles that carry this character's path cost: x and z, their grid (−1 free) and
    // the ring position (−1 none yet).
    float m_pathCostPositions[k_pathCostHistory][2] = {};
    int m_pathCostGrids[k_pathCostHistory] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int m_pathCostIndex = -1;
    // Owned.
    char* m_groupName = nullptr;
    GameObject* m_group = nullptr;
    // The turret this character is to use, the one it is or was on last, and the one the player
    // got off (its gun cools down).
    GameObject* m_assignedTurret = nullptr;
    GameObject* m_turretInUse = nullptr;
    GameObject* m_releasedTurret = nullptr;
    // Milliseconds until the next awareness evaluation.
    int m_awarenessTimer = 0;
    bool m_interactionDone = false;
    // 0–3.
    int m_awarenessLevel = 0;
    bool m_alerted = false;
    bool m_canBeFlashed = false;
    // Slot of the awareness manager; null without.
    AwarenessInfo* m_awarenessInfo = nullptr;
    // Milliseconds counted while an enemy is close.
    int m_closeEnemyTime = 0;
    int m_fleeTimeout = 0;
    // Run only near the main character.
    bool m_forceRun = false;
    Character* m_meleeTarget = nullptr;
    // Enemy known through a hit, a sound, a close bullet or sight.
    Character* m_detectedEnemy = nullptr;
    korin::core::vector3d<float> m_heardSoundPosition;
    bool m_heardSound = false;
    float m_hearingRangeSquared = 0.f;
    // Milliseconds.
    int m_meleeCooldown = 0;
    int m_roomActivationDepth = 0;
    // Percent.
    int m_playerTargetChance = 0;
    bool m_inCutscene = false;
    // Snaps to the floor.
    bool m_onFloor = true;
    bool m_onTurret = false;
    // The weapon hangs on "HandGunHold" (true) or "HandLeftGunHold" (false).
    bool m_weaponAttachedToArms = false;
    int m_attackerCount = 0;
    GameObject* m_attackers[k_maxAttackers] = {};
    // "Bip01_Head", or the arms' "FPSCamCutscene" node for the player.
    korin::scene::ISceneNode* m_headNode = nullptr;
    korin::scene::ISceneNode* m_rightUpperArmNode = nullptr;
    korin::scene::ISceneNode* m_leftUpperArmNode = nullptr;
    korin::scene::ISceneNode* m_rightCalfNode = nullptr;
    korin::scene::ISceneNode* m_leftCalfNode = nullptr;
    korin::scene::ISceneNode* m_rightFootNode = nullptr;
    korin::scene::ISceneNode* m_leftFootNode = nullptr;
    korin::scene::ISceneNode* m_spineNode = nullptr;
    korin::scene::ISceneNode* m_upperSpineNode = nullptr;
    // Set by the 3D synchronisation (it is being drawn), read and cleared by the update.
    bool m_3dObjectSynchronized = false;
    // The flash timer: milliseconds of flash blindness left (the HUD's blindness counter).
    int m_blindnessCounter = 0;
    int m_selectedGrenadeType = 0;
    // −1 none.
    int m_actionGrenadeType = -1;
    // World time at which the dead character was counted; −1 alive.
    int m_deathTime = -1;
    // Read by the HUD.
    int m_autoLockZoneScale = 0;
    int m_autoLockDistanceMin = 0;
    int m_autoLockDistanceMax = 0;
    // Radians.
    float m_visibilityHalfAngle = 0.f;
    // Negative: unlimited.
    float m_visibilityDistanceSquared = 0.f;
    // At awareness above 2; negative: unlimited.
    float m_alertVisibilityDistanceSquared = 0.f;
    // The movement type (constants group 39) is the object's own, open to the soldier's users.
    using GameObject::m_movementType;
    bool m_movementTypeChanged = false;
    int m_sprintValue = 0;
    // Milliseconds until the world's speed factor returns to 1.
    int m_slowMotionTimer = 0;
    // Owned: the character's sound ids.
    int* m_sounds = nullptr;
    int m_soundCount = 0;
    // Percent; −1 none.
    int m_fleeChance = -1;
    // Moved this frame.
    bool m_moved = false;
    bool m_autoShoot = false;
    // Player only: 0 fine, 1 low, 2 critical.
    int m_lowHealthLevel = 0;
    // Owned: k_slaveStanceCount remote player leg animation sets.
    SlaveStance* m_slaveStances = nullptr;
    korin::core::vector3d<float> m_slaveLastPosition;
    // Owned.
    char* m_followTargetName = nullptr;
    Character* m_followTarget = nullptr;
    bool m_shouldJumpDown = false;
    int m_antiJumpZoneCount = 0;
    int m_antiJumpRailingZoneCount = 0;
    bool m_jumpingDown = false;
    korin::core::vector3d<float> m_jumpVelocity;
    // Milliseconds; −1 none.
    int m_pathRefreshTimer = -1;
    // The periodically re-rolled chance: last roll 0–99, its threshold, timer and interval; −1 none.
    int m_rolledChance = -1;
    int m_rolledChanceThreshold = -1;
    int m_rerollTimer = -1;
    int m_rerollInterval = -1;
    // Percent; −1 none.
    int m_grenadeChance = -1;
    // Radians per millisecond of scripted turning.
    float m_turnSpeed = 0.f;
    GameObject* m_turnTarget = nullptr;
    // The chosen multiplayer skill (−1 none) and its level.
    std::int16_t m_mpSkill = -1;
    std::int8_t m_mpSkillLevel = 0;
    bool m_bleeds = false;
    // The match refused a respawn request.
    bool m_respawnRefused = false;
    // Sound handles of shots: the player uses both, others the first.
    tamber::EmitterHandle m_fireEmitters[2];
    int m_nextFireEmitter = 0;
    // Owned: the player's damage bonus per weapon; null without.
    int* m_playerDamageBonus = nullptr;

    // ---- fields of the HUD and the match that are no part of the soldier's own model
    // Milliseconds the player has pushed the stick forward far enough to run.
    int m_runTimer = 0;
    // 0 or more while a scripted camera holds the view; −1 none.
    int m_scriptedCameraIndex = -1;
    // The match player slot; −1 when the character is no match player.
    int m_mpPlayerSlot = -1;
    // The multiplayer spawn point the character last spawned at; null before its first.
    GameObject* m_lastSpawnPoint = nullptr;
    // Set for a team-mate of the local player (with the friend faction in m_teamMask).
    bool m_isFriend = false;
    // Set at spawn and respawn: the next update is the character's first.
    bool m_firstUpdate = true;

    // ---- frame update
    // The path cost on the tiles where the character stands (other characters than the player).
    void UpdatePathCost();
    // The update's part for characters other than the player: cover search, scripted turning,
    // facing, close enemies, the turret in use.
    void UpdateOtherCharacter(int dt);
    // The update's part for the player's weapon and turret gun.
    void UpdateMainCharacterWeapon();
    // ---- sights
    // A two-handed weapon rides in the left hand while the view zooms in or out of the sights;
    // the HUD's hold flags tell the arms so.
    void HoldWeaponForSights(Weapon& weapon, int ms);
    // The player's low-health level: 0 fine (or dead), 1 low, 2 critical.
    int GetLowHealthLevel() const;

    // ---- automat
    // What the conditions ask of the awareness record (a visible enemy within the shoot range,
    // an enemy seen since it became active, the last rays toward it), the arms' kill cam and the
    // received network record.
    bool HasCloseShootEnemy() const;
    bool WasVisible(const Character* enemy) const;
    PhysicalMap::CollisionResult GetLasCollisionResult(const Character* enemy, int which) const;
    bool IsArmsInKillCam() const;
    // Death: the killer's mark on the player's HUD in a match, and the tanks an air strike
    // destroys on the levels that count them.
    void ShowKillSignature(GameObject* source);
    void CountAirStrikeKill(const GameObject& source);
    static constexpr int k_airStrikeLevels[2] = {1868, 1920};
    // The action code (1 weapon change … 6 jump-down) of the network record received for a
    // character that the network drives; −1 for any other character.
    virtual int GetReceivedActionCode() const;

private:
    // Rows of the condition table with more than one step.
    // Condition 82: the value by the distance to the detected enemy.
    int DetectedEnemyDistanceValue() const;
    // Condition 115.
    bool LandAfterJump();
    // Condition 136.
    bool AdvanceLimitReached() const;
    // Condition 149: 1 front, 0 back, 2 and 3 the sides; 0 without a last attacker.
    int LastAttackerSide() const;
    // Condition 171.
    bool WaitsForMainCharacter(const Character* main) const;
    // Conditions 263–269; a hit that matches is consumed.
    bool HitByWeaponKind(int condition);
    // Condition 271.
    bool FriendInLineOfFire() const;

    // ---- stance and sights
public:
    // 0 forbids, 2 toggles, any other value allows stance changes.
    void SetCanChangeStance(int mode);
    // Raises the flinch type (0 none, 1 small, 2 medium, 3 big, 4 melee) of a shootable
    // character; a melee flinch is ignored on a turret.
    void SetFlinchType(int type);
    void StopFlinch();
    int GetFlinchType() const { return m_flinchType; }
    // Only raises the death type; StopDeath sets 0.
    void SetDeathType(int type);
    void StopDeath();
    // The first-person leg; the current weapon is hidden while it shows.
    void ShowLeg(bool show);

private:
    // The upper-body pitch aimed at: a remote player's received arms pitch, else the slope to
    // the shoot target (0 without one).
    float GetWantedUpperBodyPitch() const;
public:
    // ---- script instructions
    // The index n of the character instruction 58/n an identifier stands for, the first in the
    // fixed order when several indices hold the same value; −1 when it is none of them.
    static int FindCharacterInstruction(int id);
    // Runs the character instruction of index n (one of those FindCharacterInstruction answers).
    void RunCharacterInstruction(int index, int arg);
    // Operations the instructions reach. The damage is the current weapon's
    // (GetWeaponDamage(Weapon*)).
    void EndExitCover();
    void ExitCover();
    void PerformAction_GrabTurret(int arg);
    void PerformAction_Kick();
    void PerformAction_Melee();
    void PerformAction_ReleaseTurret(int arg);
    void TakeCover();
    void TargetTurret();
    int GetWeaponDamage() const;
    korin::core::vector3d<float> GetBellyPosition() const;

private:
    // Instructions with more than one step.
    void ScriptLeaveCutscene();
    void ScriptDamageTarget(int arg);
    void ScriptShowSideArm();
    void ScriptStepAside();
    void ScriptMoveTowardEnemy();
    void ScriptRetreat();
    void ScriptChooseShootTarget();
    void ScriptSpawn(int metatype);
    void ScriptSnapToCover();
    // The floor under a goal point and its grid (−1 off the grids), then the goal search.
    void ScriptGoTo(korin::core::vector3d<float> point, GameObject* reference);

    // ---- cover and zones
public:
    // Stores the zone (null forgets it) and clears the cover spot flag.
    void SetCoverZone(CoverZone* zone);
    CoverZone* GetCoverZone() const { return m_coverZone; }
    // The old value moves to the cover spot flag.
    void SetIsInCoverSpot(bool in);
    bool IsInCoverSpot() const { return m_inCoverSpot; }
    // Puts the character 15 units inside its path-finding tile; nothing without a path finder.
    void MoveAwayFromEdge();
    bool CanJumpDown();
    void StartJumpDown(korin::core::vector3d<float> velocity);
    bool IsJumpingDown() const;
    // The fall class of a direction at death: 0 none, 1 within the first fall limit, 2 within
    // the second.
    int CanFallInDirection(korin::core::vector3d<float> from, korin::core::vector3d<float> direction, float nearDistance,
                           float farDistance);
    // The fall class of a random direction that allows one, with its edge point and the point
    // beyond; 0 when none (or without a path finder).
    int CanDieHeight(korin::core::vector3d<float>& edge, korin::core::vector3d<float>& target);
    void EnterAntiJumpZone(bool railing);
    void ExitAntiJumpZone(bool railing);
    void ResetAntiJumpZone(bool railing);
    int GetAntiJumpZoneCount(bool railing) const { return railing ? m_antiJumpRailingZoneCount : m_antiJumpZoneCount; }
    bool TestIsInAntiJumpZone() const;
    bool TestIsInAntiJumpRailingZone() const;
    // Inside a spawned trigger zone of that metatype.
    bool TestIsInZone(int metatype) const;
    void SetInteractionZone(InteractionZone* zone);
    InteractionZone* GetInteractionZone() const { return m_interactionZone; }
    bool IsInInteractionState() const;

protected:
    // The path to a cover candidate: the path finder's result and the path's length. Doubles
    // give their own.
    virtual int ComputeCoverPath(CoverZone* zone, float& length);
    // Restarts the cover timer from its range (kept when the range is not above 0).
    void RestartCoverTimer();
    // The candidate the search settled on, or null.
    CoverZone* ChooseCover() const;

    // ---- awareness
public:
    // Within the visibility distance (unlimited when negative) and in front within the
    // visibility angle.
    bool IsInFieldOfView(const GameObject* object) const;

    // ---- shooting and damage
public:
    // The table of one shot's victims.
    static constexpr int k_maxShotVictims = 6;
    struct ShotVictim
    {
        Character* character = nullptr;
        float damage = 0.f;
        bool headShot = false;
    };
    // The weapon's damage raised by the multiplayer weapon skill; the melee damage without one.
    int GetWeaponDamage(const Weapon* weapon) const;
    // A non-player shooter's accuracy roll against its shoot target.
    bool IsTargetHit();
    // The ricochet after a shot that hit scenery.
    void PlayRicochet(bool released);
    void StartBlood(bool head);
    void DamageAllHealth(GameObject* source);
    // Stores the direction of the fatal hit (the int is unused).
    void SelectDieDir(GameObject* attacker, int unused);
    // False when five are stored.
    bool AddAttacker(GameObject* attacker);
    void ClearAttackers();
    // Flash blindness; always true.
    bool Flash(GameObject* source, int ms);
    // Full health, no last attacker.
    void ResetHP();
    // Whether someone attacks the character: nobody asks it a true answer.
    bool IsAttacked() const { return false; }
    // The character leaves the turret it uses (the gun goes back through ReturnTurret).
    void ResetTurret() { m_turretInUse = nullptr; }
    // The player's last shot hit scenery; a ricochet consumes it.
    bool m_sceneryHit = false;

protected:
    // Screen positions of the active camera, as the scene manager gives them ((−1, −1) behind
    // it or without a camera), with its view-projection and the screen size taken once for
    // all the points. Doubles give their own.
    virtual void ProjectToScreen(const korin::core::vector3d<float>* points, korin::core::vector2d<float>* out,
                                 int count) const;
    // The chest rectangle's forward offset: the direction scaled to (constant 6/4) × 0.05, kept
    // with the heading's bits and the constant it was made from, as the heading changes far
    // less often than the HUD asks (sine, cosine and a square root on every ask otherwise).
    const korin::core::vector3d<float>& ChestForwardOffset() const;
    [[gnu::noinline, gnu::cold]] void RemakeChestForward(std::uint32_t yawBits, int constant) const;
    struct SChestForward
    {
        std::uint32_t yawBits = 0;
        int constant = 0;
        bool made = false;
        korin::core::vector3d<float> offset;
    };
    mutable SChestForward m_chestForward;
    // The HUD's roll of one bullet: the characters hit and their body parts (0 head, 1 chest,
    // 2 legs), at most k_maxRollHits; their number.
    static constexpr int k_maxRollHits = 5;
    virtual int RollScreenShot(Character** targets, int* parts);

private:
    // Health 0, the kind of death, what the death ends; the kills are counted by the blow's kind
    // (a DamageType).
    void Die(GameObject* source, float damage, int damageType);
    void ApplyShotRecoil(Weapon& weapon);
    bool RollShot(Weapon* weapon, ShotVictim* victims, int& victimCount, Character*& lastVictim);
    void DrawShotTrace(Weapon* weapon, Character* lastVictim);
    void PlaceImpact(const PhysicalMap::CollisionResult& hit, const korin::core::vector3d<float>& point);
    korin::core::vector3d<float> GetBodyCentre() const;
    int MultiplayerSkillValue() const;
    // Takes the path cost off every tile that carries it.
    void RemovePathCosts();
    // Gives the awareness record back to the manager, reset, so that a character spawned again
    // at once asks for one afresh instead of holding a second slot.
    void ReleaseAwarenessInfo();

    // ---- match sync and objectives
public:
    // The character fields of the record (bytes 6 to 9).
    static constexpr int k_syncSize = SyncStateGameObject::k_characterSize;
    // What a received health of 0 waits for after a spawn before it kills (ms).
    static constexpr int k_respawnGraceMs = 1000;
    // How long a received flashed bit blinds a copy (ms).
    static constexpr int k_syncFlashMs = 1000;
    // The highest health × 10 the record carries.
    static constexpr int k_maxSyncHealth = 1023;
    // The action code of the record: 1 changing weapon, 2 reloading, 3 throwing a grenade,
    // 4 shooting, 5 melee, 6 jumping down; 0 none.
    int GetSyncActionCode() const;
    // The leg animation of a copy's stance for a direction relative to its facing (x right,
    // z forward), its two mix weights and the distance of one cycle; −1 without one.
    int GetSlaveMoveAnim(const korin::core::vector3d<float>& dir, float& w0, float& w1, int& cycle) const;
    // The way a copy travelled from `from` to `to` relative to its facing `yaw`, as a unit
    // vector (x right, z forward) for GetSlaveMoveAnim.
    static korin::core::vector3d<float> SlaveMoveDirection(float yaw, const korin::core::vector3d<float>& from,
                                                         const korin::core::vector3d<float>& to);
    // The stance set GetSlaveMoveAnim reads: 0 standing, 1 in the sights, 2 crouched, plus 3
    // with a one-handed weapon.
    int GetSlaveStanceIndex() const;
    // Drops the carried flag on the nearest free tile around the character.
    void DropFlag();
    // A dying or leaving character with a team drops its flag in a capture-the-flag match.
    void DropCarriedFlag();
    // The team whose flag this character goes for: 66/2 for team 66/1, otherwise 66/1.
    int GetFlagTarget() const;

private:
    // The flag of a team and whether a character holds it.
    GameObject* TeamFlag(int team) const;
    // Shows an objective text of constants group 83 formatted with the player's name.
    void ShowObjectiveText(int text) const;
    // The drop point of DropFlag.
    korin::core::vector3d<float> FlagDropPoint() const;
    // ---- grenades and rockets in hand
public:
    // Takes a grenade of that class from the world's pool unless one is held already.
    void TakeGrenade(int metatype);
    // Puts the given grenade into the hand.
    void TakeGrenade(Grenade& grenade);
    // Puts the held grenade away (unspawned).
    void ReleaseGrenade();
    // Takes a grenade of the class of the action's grenade type.
    void PerformAction_GrabGrenade();
    // Throws the held grenade toward the aim point, or along the view; speed −1: constant 24/18.
    void PerformAction_ThrowGrenade(int speed);
    // A rocket from the world's pool into the left hand; onto the launcher.
    void TakeRocket();
    void LoadRocket();
    // Fires the held rocket (nothing without one).
    void ShootRocket();
    bool HasRocketInHand() const { return m_heldRocket != nullptr; }
    GameObject* GetHeldGrenade() const { return m_heldGrenade; }
    GameObject* GetHeldRocket() const { return m_heldRocket; }
    int GetActionGrenadeType() const { return m_actionGrenadeType; }
    bool IsGivenGrenade() const { return m_givenGrenade; }
    GameObject* GetIncomingGrenade() const { return m_incomingGrenade; }

private:
    // The grenade class that belongs to a grenade type.
    static int GrenadeMetatypeOfType(int type);
    // The launch velocity along the view (no aim point).
    korin::core::vector3d<float> ThrowAlongView(float speed) const;
    // The character's own velocity of the last world frame (none for a frame of no time).
    korin::core::vector3d<float> GetFrameVelocity() const;
    // The node the held item hangs on: the arms' left hand when they have the camera focus,
    // else the character's node of that name.
    bool AttachHeld(GameObject& item, const char* ownNode);
    // ---- melee and turrets
public:
    // The turret gun's base turns half a turn more (instruction 58/149).
    void ReturnTurret();
    // Where the player is put back when it leaves a turret standing at `turret`.
    static korin::core::vector3d<float> ComputeTurretExitPosition(const korin::core::vector3d<float>& turret);

private:
    // The blow of a melee (front test) or of a kick at the melee target.
    void StrikeMeleeTarget(bool kick);
    // ---- the dope sheets' events: the shot, melee and kick of the soldier's own animations
public:
    // What the animation scripts of the character's animations act through (made on first use).
    AnimScript::Character* GetAnimEvents();

private:
    std::unique_ptr<AnimScript::Character> m_animEvents;
};
