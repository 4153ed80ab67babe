// The soldier's actions: at most one runs at a time, named by its id (0 none). A start records
// the id when the character is free (some starts overwrite whatever runs), the automat plays the
// action while its query holds, the perform operations do the work at the animation's events,
// and an end clears the id only while it still names its own action.

#include <algorithm>

#include "game/app/Constants.h"
#include "game/app/Diagnostics.h"
#include "game/characters/Character.h"
#include "game/characters/FPArms.h"
#include "game/objects/Turret.h"
#include "game/objects/Weapon.h"
#include "game/ui/Hud.h"
#include "game/world/Gameplay.h"
#include "game/world/World.h"

namespace {

// CharacterAutomat.cpp compares the same m_actionId with its own copy of these values, so a
// changed id has to change in both. Two ids are bases to which an index is added: generic actions
// take 5 to 8 and weapon picks 9 to 11, which is why the list has gaps.
enum ActionId
{
    k_none = 0,
    k_shoot = 1,
    k_melee = 2,
    k_kick = 3,
    k_reload = 4,
    k_generic = 5,
    k_pickWeapon = 9,
    k_swapCurrentWeapon = 12,
    k_grabGrenade = 13,
    k_releaseGrenade = 14,
    k_throwGrenade = 15,
    k_switchWeapon = 16,
    k_swapWeapon = 17,
    k_receiveWeapon = 18,
    k_switchHand = 19,
    k_dropCurrentWeapon = 20,
    k_grabTurret = 21,
    k_releaseTurret = 22,
};
// A fifth generic action would need new ids first: 5 + 4 is 9, already the first weapon pick.
constexpr int k_genericCount = 4;
constexpr int k_pickWeaponCount = 3;
// Leaving the sights before a reload, a grenade or a weapon change.
constexpr int k_sightsExitMs = 250;

// Null while no gameplay runs, so callers test the result before using it.
Hud* gameHud() { return Gameplay::s_instance ? Gameplay::s_instance->GetHud() : nullptr; }

} // namespace

// ---- queries

bool Character::IsPerformingAction() const { return m_actionId != k_none; }
bool Character::IsPerformingAction_Shoot() const { return m_actionId == k_shoot; }
bool Character::IsPerformingAction_Melee() const { return m_actionId == k_melee; }
bool Character::IsPerformingAction_Kick() const { return m_actionId == k_kick; }
bool Character::IsPerformingAction_Reload() const { return m_actionId == k_reload; }
bool Character::IsPerformingAction_Generic() const
{
    // Half-open range: ids 5 to 8 pass, while 9 is a weapon pick.
    return m_actionId >= k_generic && m_actionId < k_generic + k_genericCount;
}
bool Character::IsPerformingAction_Generic(int index) const { return m_actionId == k_generic + index; }
bool Character::IsPerformingAction_PickWeapon(int index) const { return m_actionId == k_pickWeapon + index; }
bool Character::IsPerformingAction_SwapCurrentWeapon() const { return m_actionId == k_swapCurrentWeapon; }
bool Character::IsPerformingAction_GrabGrenade() const { return m_actionId == k_grabGrenade; }
bool Character::IsPerformingAction_ReleaseGrenade() const { return m_actionId == k_releaseGrenade; }
bool Character::IsPerformingAction_ThrowGrenade() const { return m_actionId == k_throwGrenade; }
bool Character::IsPerformingAction_SwitchWeapon() const { return m_actionId == k_switchWeapon; }
bool Character::IsPerformingAction_SwapWeapon() const { return m_actionId == k_swapWeapon; }
bool Character::IsPerformingAction_ReceiveWeapon() const { return m_actionId == k_receiveWeapon; }
bool Character::IsPerformingAction_SwitchHand() const { return m_actionId == k_switchHand; }
bool Character::IsPerformingAction_DropCurrentWeapon() const { return m_actionId == k_dropCurrentWeapon; }
bool Character::IsPerformingAction_GrabTurret() const { return m_actionId == k_grabTurret; }
bool Character::IsPerformingAction_ReleaseTurret() const { return m_actionId == k_releaseTurret; }
int Character::GetAction() const { return m_actionId; }

// ---- starts

bool Character::StartAction_Shoot()
{
    // A refused start leaves the running action as it was; the caller learns of it only from the
    // result.
    if (IsPerformingAction())
        return false;
    m_actionId = k_shoot;
    // The HUD lifts the reticle by how far the view rises from here.
    if (IsMainCharacter() && m_arms)
        m_arms->StartCameraRecoil();
    return true;
}

bool Character::StartAction_Melee()
{
    // The enabled flag holds back the main character alone; other soldiers only need to be free.
    if (IsPerformingAction() || (IsMainCharacter() && !m_meleeEnabled))
        return false;
    // Comes after the test, so that a refused strike leaves the sights up.
    ExitIronSight(0);
    m_actionId = k_melee;
    return true;
}

bool Character::StartAction_Kick()
{
    if (IsPerformingAction())
        return false;
    ExitIronSight(0);
    m_actionId = k_kick;
    return true;
}

bool Character::StartAction_Reload()
{
    if (IsPerformingAction())
        return false;
    ExitIronSight(k_sightsExitMs);
    // A ricochet belongs to the clip that made it, not to the next.
    if (IsMainCharacter())
        m_sceneryHit = false;
    m_actionId = k_reload;
    return true;
}

bool Character::StartAction_Generic(int index)
{
    if (IsPerformingAction())
        return false;
    // Keeps the sum within the generic ids. Index 3 gives 8; index 4 would give 9 and start a
    // weapon pick instead.
    if (index < 0 || index >= k_genericCount)
    {
        appDebugLog("Character: generic action %d does not exist\n", index);
        return false;
    }
    m_actionId = k_generic + index;
    return true;
}

bool Character::StartAction_PickWeapon(int index)
{
    if (IsPerformingAction())
        return false;
    // Indices 0 to 2 give 9 to 11; index 3 would reach 12, the swap of the current weapon.
    if (index < 0 || index >= k_pickWeaponCount)
    {
        appDebugLog("Character: weapon pick %d does not exist\n", index);
        return false;
    }
    m_actionId = k_pickWeapon + index;
    return true;
}

bool Character::StartAction_GrabGrenade(int type)
{
    // There is no test for a running action here: the grab replaces it, and the replaced action's
    // own end later finds a foreign id and leaves the grab alone.
    ExitIronSight(k_sightsExitMs);
    // A type of -1 means the grenade currently selected; any other value is taken unchecked.
    m_actionGrenadeType = type == -1 ? m_selectedGrenadeType : type;
    m_actionId = k_grabGrenade;
    return true;
}

bool Character::StartAction_ReleaseGrenade()
{
    m_actionId = k_releaseGrenade;
    if (m_world)
        m_world->ActivateGrenadeDest(false);
    return true;
}

bool Character::StartAction_ThrowGrenadeFromScreenPos()
{
    m_givenGrenade = false;
    m_actionId = k_throwGrenade;
    return true;
}

bool Character::StartAction_SwitchWeapon()
{
    // A count of −1 stands for every slot: the unlocked ones are counted.
    int carried = m_availableWeaponCount;
    if (carried < 0)
    {
        carried = 0;
        for (int i = 0; i < m_weaponSlotCount; ++i)
            carried += IsWeaponSlotUnlocked(i) ? 1 : 0;
    }
    // With fewer than two weapons there is nothing to switch to, and an attached soldier keeps the
    // weapon it has.
    if (carried < 2 || IsPerformingAction() || IsAttached())
        return false;
    ExitIronSight(k_sightsExitMs);
    m_actionId = k_switchWeapon;
    return true;
}

// ---- performs

void Character::PerformAction_Reload(int count)
{
    Weapon* weapon = GetCurrentWeapon();
    if (!weapon)
        return;
    const int rounds = weapon->GetAmmo();
    // A count below 1 asks for a full magazine: with 12 rounds of 30 it wants 18. A positive count
    // is asked for as given, without comparing it with the maximum.
    const int wanted = count < 1 ? weapon->GetMaxAmmo() - rounds : count;
    weapon->SetAmmo(rounds + TakeAmmo(weapon->GetAmmoType(), wanted));
    if (IsMainCharacter() && m_world)
    {
        LevelStats& stats = m_world->GetLevelStats();
        // The streak counts kills made with one magazine, so reloading that type of weapon ends
        // it; reloading another type leaves it standing.
        if (stats.m_streakWeaponType == weapon->GetType())
            stats.ClearKillsWithOneMagazine();
    }
}

void Character::CancelAction_Reload()
{
    const Weapon* weapon = GetCurrentWeapon();
    // The rocket is detached before it is unspawned, and the pointer is cleared so that condition
    // 279 reports the launcher as empty again.
    if (weapon && weapon->IsRocketLauncher() && m_heldRocket)
    {
        m_heldRocket->Detach();
        m_heldRocket->Unspawn(false);
        m_heldRocket = nullptr;
    }
    // Clears whatever id is set, unlike EndAction_Reload, which clears only a reload.
    EndAction();
}

void Character::PerformAction_ReleaseGrenade()
{
    ReleaseGrenade();
    EndAction();
}

void Character::PerformAction_SwitchHand(bool left)
{
    GameObject* weapon = GetCurrentWeapon();
    // Attaching is skipped when the weapon is already on the wanted side, but the action still
    // ends, as it does without a weapon.
    if (weapon && m_weaponAttachedToArms != left)
    {
        GameObject* holder = m_arms ? static_cast<GameObject*>(m_arms) : this;
        weapon->AttachToObject(holder, left ? "HandGunHold" : "HandLeftGunHold");
        m_weaponAttachedToArms = left;
    }
    EndAction();
}

void Character::PerformAction_DropCurrentWeapon()
{
    // The slot held before is not remembered: PerformAction_GrabCurrentWeapon goes to slot 0,
    // whichever was dropped.
    m_currentWeaponSlot = -1;
    UpdateWeaponSpawn();
    EndAction();
}

void Character::PerformAction_GrabCurrentWeapon()
{
    m_currentWeaponSlot = 0;
    UpdateWeaponSpawn();
    EndAction();
}

// ---- ends

namespace {

// Clears the id when it still names the action; whether it did.
bool endOwn(int& actionId, int own)
{
    // If a grenade grab (13) replaced a reload (4), the late end of the reload compares 13 with 4
    // and leaves the grab running.
    if (actionId != own)
        return false;
    actionId = k_none;
    return true;
}

} // namespace

void Character::EndAction_Shoot()
{
    // Stands outside the id test, so the mark goes even when another action has replaced the shot.
    if (IsMainCharacter())
        if (Hud* hud = gameHud())
            hud->HideHitMark();
    if (endOwn(m_actionId, k_shoot))
        m_sprintValue = 0;
}

void Character::EndAction_Melee()
{
    if (endOwn(m_actionId, k_melee))
        m_sprintValue = 0;
}

void Character::EndAction_Kick()
{
    if (endOwn(m_actionId, k_kick))
        m_sprintValue = 0;
}

void Character::EndAction_Reload() { endOwn(m_actionId, k_reload); }

void Character::EndAction_ThrowGrenade()
{
    if (endOwn(m_actionId, k_throwGrenade))
        m_sprintValue = 0;
    // Restarts even when the throw no longer owns the id. Condition 140 waits for this counter to
    // fall below 1.
    m_grenadeCooldown = GetConstant(6, 69);
}

void Character::EndAction_SwitchWeapon()
{
    if (endOwn(m_actionId, k_switchWeapon))
        m_sprintValue = 0;
}

void Character::EndAction_SwapWeapon()
{
    // The slot is cleared only along with the id, so a late end cannot wipe the slot that a newer
    // action works with.
    if (endOwn(m_actionId, k_swapWeapon))
        m_swapSlot = -1;
}

void Character::EndAction_ReceiveWeapon()
{
    if (endOwn(m_actionId, k_receiveWeapon))
        m_swapSlot = -1;
}

void Character::EndAction_ReleaseTurret() { endOwn(m_actionId, k_releaseTurret); }
