// The soldier's close combat and its turrets: the melee blow and the kick at the chosen melee
// target, the automat's turret decisions, and getting on and off a turret gun with the exit
// point the player is put back at.

#include "game/characters/Character.h"

#include <cmath>

#include "game/app/Constants.h"
#include "game/characters/CharacterYaw.h"
#include "game/characters/FPArms.h"
#include "game/objects/Turret.h"
#include "game/ui/Hud.h"
#include "game/world/Gameplay.h"
#include "game/world/World.h"

using korin::core::vector3d;

namespace {

constexpr float k_pi = 3.14159265358979f;
constexpr float k_degToRad = k_pi / 180.f;
constexpr int k_actionGrabTurret = 21;
constexpr int k_actionReleaseTurret = 22;
constexpr int k_sightsExitMs = 250;
// Another character sits this far behind the turret it gets on.
constexpr float k_turretSeatDistance = 105.f;
// A character with object flag 19/25 gets on a free turret only this close.
constexpr float k_turretGrabDistance = 300.f;
// The player leaves a turret at the middle of its 100-unit cell, a cell's height above it.
constexpr float k_exitCell = 100.f;
constexpr float k_exitRise = 100.f;

Hud* hud() { return Gameplay::s_instance ? Gameplay::s_instance->GetHud() : nullptr; }

// The index picks a mask from constant group 19; it is not the bit number itself. A null object
// has no flags.
bool hasObjectFlag(const GameObject* object, int index)
{
    return object && (object->GetFlags() & GetConstant(19, index)) != 0;
}

// The cell's multiple of 100 toward zero, then half a cell outward from it (inward below 1).
float exitCoordinate(float v)
{
    // 250 truncates to 200 and gives 250; -130 truncates to -100 and gives -150.
    const float cell = std::trunc(v / k_exitCell) * k_exitCell;
    return cell + (cell > 0.f ? k_exitCell * 0.5f : -k_exitCell * 0.5f);
}

} // namespace

// ---- melee

bool Character::HasEnemyInMelee() const { return m_meleeTarget != nullptr; }

void Character::PerformAction_Melee() { StrikeMeleeTarget(false); }

void Character::PerformAction_Kick() { StrikeMeleeTarget(true); }

// Shared by blow and kick. The cooldown starts before the facing test, so a blow that misses costs
// it too; a kick skips that test and lands at any angle.
void Character::StrikeMeleeTarget(bool kick)
{
    Character* target = m_meleeTarget;
    if (!target)
        return;
    m_meleeCooldown = GetConstant(6, 41);
    if (!kick && !IsObjInFront(target, static_cast<float>(GetConstant(6, 33)) * k_degToRad))
        return;
    if (target->IsMainCharacter())
    {
        if (FPArms* arms = target->GetFPArms())
            arms->Shake(GetConstant(61, 14));
        if (Hud* h = hud())
            h->DamageOverlay_Hit();
        // A kick throws the player out of the sights even on a turret; a blow does so only off
        // one.
        if (target->IsInIronSight() && (kick || !target->m_onTurret))
            target->ExitIronSight(k_sightsExitMs);
    }
    else if (target->IsHuman())
        target->StartBlood(true);
    const bool killed = target->DamageHealth(this, static_cast<float>(m_meleeDamage), DAMAGE_MELEE);
    if (killed && IsMainCharacter() && m_world)
    {
        LevelStats& stats = m_world->GetLevelStats();
        // A melee blow that kills ends the one-magazine kill count, while a kick leaves it
        // running. Both count as melee kills.
        if (!kick)
            stats.ClearKillsWithOneMagazine();
        stats.IncMeleeKills();
    }
}

// ---- turret decisions

Turret* Character::GetTurret() const { return m_onTurret ? m_turretGun : nullptr; }

bool Character::IsTurretGunAttached() const { return m_turretGun && m_turretGun->IsAttached(); }

bool Character::ShouldFindTurret() const
{
    // StartAction_GrabTurret clears flag 19/17 on the turret it takes, so a turret just taken
    // fails this test.
    return m_assignedTurret && m_turretGun && hasObjectFlag(m_assignedTurret, 17);
}

bool Character::CanGrabTurret() const
{
    if (!m_assignedTurret || IsInIronSight())
        return false;
    // Without flag 25 the assigned turret will do at any distance, free or not.
    if (!HasFlag(25))
        return true;
    return hasObjectFlag(m_assignedTurret, 17) &&
           m_position.getDistanceFrom(m_assignedTurret->GetPosition()) <= k_turretGrabDistance;
}

// Asks and acts: when the last hit came from outside the front half circle, 90 degrees to each
// side, the assigned turret is dropped as well, so CanGrabTurret fails until another is assigned.
bool Character::ShouldReleaseTurret()
{
    if (!m_wasHit || !m_lastAttacker || IsObjInFront(m_lastAttacker, k_pi * 0.5f))
        return false;
    m_assignedTurret = nullptr;
    return true;
}

void Character::TargetTurret() { SetTarget(m_assignedTurret); }

void Character::ReturnTurret()
{
    if (m_turretGun)
        m_turretGun->Return();
}

// A turret at (250, 30, -130) gives (250, 130, -150). The added height lets the release snap the
// player down onto the floor.
vector3d<float> Character::ComputeTurretExitPosition(const vector3d<float>& turret)
{
    return {exitCoordinate(turret.X), turret.Y + k_exitRise, exitCoordinate(turret.Z)};
}

// ---- getting on

bool Character::StartAction_GrabTurret(Turret* turret)
{
    if (IsInIronSight() || (IsPerformingAction() && !IsPerformingAction_Generic()))
        return false;
    // Two objects take part: the turret placed in the level, and m_turretGun, the character's own
    // gun, which is moved onto it. Without a turret the action starts but nothing is placed.
    if (turret)
    {
        m_turretInUse = turret;
        turret->SetUser(this);
        turret->SetFlags(turret->GetFlags() & ~GetConstant(19, 17));
        if (m_turretGun)
        {
            m_turretGun->SetPosition(turret->GetPosition());
            m_turretGun->SetRotation(turret->GetRotation());
            // Getting back on the turret left last keeps the gun's heat, so stepping off and on
            // does not cool it; another turret starts with the heat reset.
            if (turret != m_releasedTurret)
            {
                m_turretGun->ResetHeat();
                m_releasedTurret = nullptr;
            }
            m_turretGun->InitRoom();
            m_turretGun->Synchronize3dObject();
        }
        if (IsMainCharacter())
        {
            ExitIronSight(k_sightsExitMs);
            if (Hud* h = hud())
                h->ActivateTurretDisplay();
            // Worked out while getting on and kept until StartAction_ReleaseTurret moves the
            // player back.
            m_turretExitPosition = ComputeTurretExitPosition(turret->GetPosition());
        }
        else
        {
            // The player, by contrast, is moved only in EndAction_GrabTurret.
            SetPosition(turret->GetPosition() +
                        TurnByYaw(vector3d<float>(0.f, 0.f, -k_turretSeatDistance), turret->GetRotation().Y));
            SetRotation(turret->GetRotation());
            SnapOnFloor(true);
        }
    }
    m_actionId = k_actionGrabTurret;
    return true;
}

void Character::PerformAction_GrabTurret(int ms)
{
    if (!m_turretGun)
        return;
    m_onTurret = true;
    UpdateWeaponSpawn();
    if (IsMainCharacter())
    {
        bool unlocked = false;
        // One unlocked weapon slot is enough to raise the sights over the given time; with none
        // they go up in 0 ms.
        for (int i = 0; i < m_weaponSlotCount && !unlocked; ++i)
            unlocked = IsWeaponSlotUnlocked(i);
        EnterIronSight(unlocked ? ms : 0);
    }
    EndAction();
}

void Character::EndAction_GrabTurret()
{
    // The id is cleared only while it still names this action, so one started since is not wiped.
    if (m_actionId == k_actionGrabTurret)
        m_actionId = 0;
    if (!IsMainCharacter() || !m_turretInUse)
        return;
    SetPosition(m_turretInUse->GetPosition());
    SetRotation(m_turretInUse->GetRotation());
    if (m_arms)
    {
        m_arms->SetRotation(m_turretInUse->GetRotation());
        m_arms->SnapThisToOwner();
    }
}

// ---- getting off

bool Character::StartAction_ReleaseTurret(GameObject* /*turret*/, bool moveBack, bool keep)
{
    // Nothing to leave counts as success, and no release action is started.
    if (!m_turretInUse)
        return true;
    const bool main = IsMainCharacter();
    if (main)
    {
        if (moveBack)
        {
            // The floor is looked up at the new position before the snap uses it, and the arms
            // follow once the body stands.
            SetPosition(m_turretExitPosition);
            InitFloor();
            SnapOnFloor(true);
            if (m_arms)
                m_arms->SnapThisToOwner();
        }
        if (Hud* h = hud())
        {
            h->ActivateNormalDisplay();
            h->SetCrouchAnim(IsCrouched());
        }
    }
    if (m_turretGun)
        m_turretGun->ResetTurretRotation();
    // With keep set, turret and character stay linked. Otherwise the player's turret is remembered
    // for the heat test before the pointer is cleared.
    if (!keep)
    {
        m_turretInUse->SetUser(nullptr);
        if (main)
            m_releasedTurret = m_turretInUse;
        m_turretInUse = nullptr;
    }
    m_actionId = k_actionReleaseTurret;
    m_leaveTurretRequest = false;
    return true;
}

void Character::PerformAction_ReleaseTurret(int ms)
{
    if (IsMainCharacter())
        ExitIronSight(ms);
    // Cleared before the weapon spawn is updated, as PerformAction_GrabTurret sets it before the
    // same call.
    m_onTurret = false;
    UpdateWeaponSpawn();
    EndAction();
}
