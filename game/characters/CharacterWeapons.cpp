// The soldier's weapons: the row of weapon slots and which of them are unlocked, the current
// and secondary weapon, the weapon sets of a story level and of a match, the reserve of
// ammunition per type and the grenades, the weapon changes the actions end in (switch, swap,
// receive), spawning the held weapon, and the weapon rack dropped on death.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "engine/scene/ISceneNode.h"
#include "game/app/Constants.h"
#include "game/app/Diagnostics.h"
#include "game/app/GameSettings.h"
#include "game/characters/Character.h"
#include "game/characters/FPArms.h"
#include "game/multiplayer/RanksMP.h"
#include "game/objects/SpawnPoint.h"
#include "game/objects/Turret.h"
#include "game/objects/Weapon.h"
#include "game/objects/WeaponRack.h"
#include "game/ui/Hud.h"
#include "game/world/Gameplay.h"
#include "game/world/World.h"

using korin::core::vector3d;

namespace {

// Arithmetic done in 64 bits comes back to int through here, pinned at the ends of the int range
// rather than wrapped. A maximum of 2147483647 raised by 50 percent gives 3221225470 and returns
// as 2147483647.
int saturate(std::int64_t value)
{
    return static_cast<int>(
        std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Record lists may be shorter than the character's arrays. An index past the end reads as 0, so a
// type the list doesn't cover gets nothing.
int listEntry(const std::vector<std::int32_t>& list, int i)
{
    return i >= 0 && i < static_cast<int>(list.size()) ? list[static_cast<std::size_t>(i)] : 0;
}

// A reserve of −1 holds any amount.
constexpr int k_unlimited = -1;

} // namespace

// ---- slots

namespace {

Weapon* slotWeapon(GameObject* const* weapons, int count, int slot)
{
    // One null stands for a missing array, a slot out of range, an empty slot and an object that
    // isn't a Weapon. That is why callers can pass −1 as a slot and need a single test.
    return weapons && slot >= 0 && slot < count ? dynamic_cast<Weapon*>(weapons[slot]) : nullptr;
}

// The ammunition type as the weapon's record gives it (the weapon answers the same once loaded);
// a weapon made without a record answers itself.
int ammoTypeOf(const Weapon& weapon)
{
    return weapon.GetRecord() ? weapon.GetRecord()->ammoType : weapon.GetAmmoType();
}

} // namespace

bool Character::IsWeaponSlotUnlocked(int slot) const
{
    // Out-of-range slots count as locked, so the −1 of GetWeaponIndex or of "no current slot" can
    // be passed straight in.
    return m_weaponAvailable && slot >= 0 && slot < m_weaponSlotCount && m_weaponAvailable[slot] != 0;
}

Weapon* Character::GetCurrentWeapon() const
{
    // On a turret its gun stands in for the held weapon, ahead of the slots and their locks, so
    // the slot state stays as it was for the time after the turret.
    if (m_onTurret)
        return m_turretGun;
    if (m_availableWeaponCount == 0 || !IsWeaponSlotUnlocked(m_currentWeaponSlot))
        return nullptr;
    return slotWeapon(m_weapons, m_weaponSlotCount, m_currentWeaponSlot);
}

// Walks the ring of slots forward from the current one and returns the weapon of the first
// unlocked slot. With nothing else unlocked it falls back to the current slot's own weapon, or
// null when there is no current slot.
Weapon* Character::GetSecondaryWeapon() const
{
    if (m_availableWeaponCount == 0 || m_weaponSlotCount == 0)
        return nullptr;
    const int n = m_weaponSlotCount;
    const bool hasCurrent = m_currentWeaponSlot >= 0 && m_currentWeaponSlot < n;
    // Without a current slot every slot is an other one, from the first.
    const int from = hasCurrent ? m_currentWeaponSlot : n - 1;
    // With 4 slots and slot 2 current, the steps visit 3, 0 and 1 and leave out 2. Without a
    // current slot, `from` is 3 and one more step is taken, so the visits are 0, 1, 2 and 3.
    for (int step = 1; step < (hasCurrent ? n : n + 1); ++step)
    {
        const int slot = (from + step) % n;
        if (IsWeaponSlotUnlocked(slot))
            return slotWeapon(m_weapons, n, slot);
    }
    return slotWeapon(m_weapons, n, m_currentWeaponSlot);
}

int Character::GetWeaponIndex(int weaponType) const
{
    // A match's second team searches from the back, so that its own slot of a shared type wins.
    const bool fromBack = m_world && m_world->IsMultiplayerWorld() && GetTeam() == 1;
    for (int k = 0; k < m_weaponSlotCount; ++k)
    {
        // From the back with 6 slots, k = 0 looks at slot 5 and k = 5 at slot 0. The result is a
        // real slot index in either direction, whether or not that slot is unlocked.
        const int slot = fromBack ? m_weaponSlotCount - 1 - k : k;
        const Weapon* weapon = slotWeapon(m_weapons, m_weaponSlotCount, slot);
        if (weapon && weapon->GetType() == weaponType)
            return slot;
    }
    return -1;
}

bool Character::IsWeaponUnlocked(int weaponType) const { return IsWeaponSlotUnlocked(GetWeaponIndex(weaponType)); }

int Character::GetSlotRounds(int slot) const
{
    const Weapon* weapon = slotWeapon(m_weapons, m_weaponSlotCount, slot);
    return weapon ? weapon->GetAmmo() : 0;
}

void Character::SetSlotRounds(int slot, int rounds)
{
    if (Weapon* weapon = slotWeapon(m_weapons, m_weaponSlotCount, slot))
        weapon->SetAmmo(rounds);
}

bool Character::IsSlotRocketLauncher(int slot) const
{
    const Weapon* weapon = slotWeapon(m_weapons, m_weaponSlotCount, slot);
    return weapon && weapon->IsRocketLauncher();
}

int Character::GetSlotAmmoType(int slot) const
{
    const Weapon* weapon = slotWeapon(m_weapons, m_weaponSlotCount, slot);
    // An empty slot answers −1, which GetAmmo reads as 0 and AddAmmo ignores, so the result can be
    // handed on unchecked.
    return weapon ? ammoTypeOf(*weapon) : -1;
}

int Character::GetWeaponAmmo() const
{
    const Weapon* weapon = GetCurrentWeapon();
    if (!weapon)
        return 0;
    // A rocket launcher is counted by the rocket it holds, not by its clip, so the answer is 1 or
    // 0. For other weapons a negative clip reads as 0.
    if (weapon->IsRocketLauncher())
        return m_heldRocket ? 1 : 0;
    return std::max(weapon->GetAmmo(), 0);
}

// Locks or unlocks one slot and keeps m_availableWeaponCount in step. The current slot isn't moved
// and nothing is spawned, so UpdateWeaponSpawn has to follow if the held weapon should change.
void Character::SetUnlockedWeapons(int slot, bool unlocked)
{
    if (!m_weaponAvailable || slot < 0 || slot >= m_weaponSlotCount)
        return;
    const bool was = m_weaponAvailable[slot] != 0;
    m_weaponAvailable[slot] = unlocked ? 1 : 0;
    // The count moves only when the flag really changes; unlocking the same slot twice adds 1, not
    // 2.
    if (unlocked && !was)
        ++m_availableWeaponCount;
    else if (!unlocked && was)
        --m_availableWeaponCount;
}

void Character::SetUnlockedWeapon(int metatype)
{
    m_currentWeaponSlot = -1;
    for (int i = 0; i < m_weaponSlotCount; ++i)
    {
        // Should several slots hold the metatype, all of them are unlocked and the last one
        // becomes current. With no match the current slot stays −1.
        const bool match = m_weapons[i] && m_weapons[i]->GetMetatypeId() == metatype;
        m_weaponAvailable[i] = match ? 1 : 0;
        if (match)
            m_currentWeaponSlot = i;
    }
    // One weapon, whether or not a slot holds the metatype: the slot searches are bounded, so a
    // count of 1 with every slot locked finds nothing rather than searching for ever.
    m_availableWeaponCount = 1;
}

void Character::SetUnlockedAllWeapons(bool unlocked)
{
    // The current slot keeps its flag, so locking everything else leaves the held weapon usable.
    for (int i = 0; i < m_weaponSlotCount; ++i)
        if (i != m_currentWeaponSlot)
            m_weaponAvailable[i] = unlocked ? 1 : 0;
    m_availableWeaponCount = 1;
}

void Character::RemoveWeapons()
{
    for (int i = 0; i < m_weaponSlotCount; ++i)
        m_weaponAvailable[i] = 0;
    m_availableWeaponCount = 0;
    m_currentWeaponSlot = -1;
    // With the current slot at −1 no slot matches as the held one, so this call unspawns every
    // slot weapon still out.
    UpdateWeaponSpawn();
}

// ---- ammunition and grenades

int Character::GetAmmo(int type) const
{
    return m_ammo && type >= 0 && type < m_ammoTypeCount ? m_ammo[type] : 0;
}

// The upper bound that AddAmmo and IsFullOfAmmo work with, raised by a percentage while the
// max-ammo skill is the active one. It depends on m_mpSkill and m_mpSkillLevel, so the same type
// can give another answer after those change.
int Character::GetMaxAmmo(int type) const
{
    if (!m_maxAmmo || type < 0 || type >= m_ammoTypeCount)
        return 0;
    const int maximum = m_maxAmmo[type];
    if (m_mpSkill != SkillsMP::SKILL_MAX_AMMO)
        return maximum;
    const int percent = SkillsMP::GetSkill(SkillsMP::SKILL_MAX_AMMO, m_mpSkillLevel).value;
    // Multiplying before dividing keeps the precision, and the fraction is dropped: 25 with 10
    // percent is 2750 / 100, so 27. The 64-bit product can't overflow before saturate narrows it.
    return saturate(static_cast<std::int64_t>(maximum) * (100 + percent) / 100);
}

bool Character::IsFullOfAmmo(int type) const
{
    return m_ammo && type >= 0 && type < m_ammoTypeCount && GetAmmo(type) >= GetMaxAmmo(type);
}

void Character::SetAmmo(int type, int count)
{
    if (m_ammo && type >= 0 && type < m_ammoTypeCount)
        m_ammo[type] = count;
}

// Returns how many rounds the caller really gets, which may be fewer than asked for. An unlimited
// reserve hands out the full n and isn't reduced.
int Character::TakeAmmo(int type, int n)
{
    if (!m_ammo || type < 0 || type >= m_ammoTypeCount || n <= 0)
        return 0;
    int& reserve = m_ammo[type];
    if (reserve == k_unlimited)
        return n;
    // The early return on n <= 0 keeps the clamp bounds in order. A reserve of 12 asked for 30
    // gives 12 and drops to 0; one already empty gives 0.
    const int taken = std::clamp(reserve, 0, n);
    reserve -= taken;
    return taken;
}

void Character::AddAmmo(int type, int n)
{
    if (!m_ammo || type < 0 || type >= m_ammoTypeCount)
        return;
    int& reserve = m_ammo[type];
    // An unlimited reserve stays unlimited: adding to −1 would make it a small finite one.
    if (reserve == k_unlimited)
        return;
    // Summed in 64 bits so that a large n can't overflow, then held between 0 and the
    // skill-adjusted maximum. With 80 in reserve and a maximum of 90, adding 30 leaves 90 and the
    // other 20 are lost.
    const std::int64_t sum = static_cast<std::int64_t>(reserve) + n;
    reserve = saturate(std::clamp<std::int64_t>(sum, 0, GetMaxAmmo(type)));
}

int Character::GetNumGrenades(int type) const
{
    return m_grenades && type >= 0 && type < m_grenadeTypeCount ? m_grenades[type] : 0;
}

bool Character::IsFullOfGrenade(int type) const
{
    return m_grenades && m_maxGrenades && type >= 0 && type < m_grenadeTypeCount && m_grenades[type] >= m_maxGrenades[type];
}

void Character::SetNumGrenades(int count, int type)
{
    if (m_grenades && type >= 0 && type < m_grenadeTypeCount)
        m_grenades[type] = count;
}

void Character::AddGrenades(int type, int count)
{
    if (!m_grenades || !m_maxGrenades || type < 0 || type >= m_grenadeTypeCount)
        return;
    const std::int64_t sum = static_cast<std::int64_t>(m_grenades[type]) + count;
    // The maximum comes straight from m_maxGrenades, with no skill applied as there is for
    // ammunition. SetNumGrenades, by contrast, stores its count without looking at the maximum.
    m_grenades[type] = saturate(std::min<std::int64_t>(sum, m_maxGrenades[type]));
}

void Character::SwitchGrenade()
{
    int next = m_selectedGrenadeType + 1;
    // One type is stepped over and the end wraps to 0. With three types and 1 as the skipped
    // value, 0 goes to 2 and 2 goes back to 0. The number of grenades left isn't looked at, so an
    // empty type can be selected.
    if (next == GetConstant(25, 0))
        ++next;
    if (next >= m_grenadeTypeCount || next < 0)
        next = 0;
    m_selectedGrenadeType = next;
}

// ---- the weapon sets

void Character::SetAvailableWeapons(const Structs::Character& record)
{
    // The grenade maximums are loaded before the branch because both the match and the story set
    // need them.
    for (int t = 0; t < m_grenadeTypeCount; ++t)
        m_maxGrenades[t] = listEntry(record.maxGrenades, t);
    if (IsMainCharacter() && m_world && m_world->IsMultiplayerWorld())
    {
        // m_maxAmmo has to be filled before the call below, which sets each reserve from
        // GetMaxAmmo. The start amounts written here are overwritten by it.
        for (int t = 0; t < m_ammoTypeCount; ++t)
        {
            m_ammo[t] = listEntry(record.startAmmo, t);
            m_maxAmmo[t] = listEntry(record.maxAmmo, t);
        }
        SetMultiPlayerWeaponsAvailable(false);
        return;
    }
    // The story set: a locked slot's weapon has an empty clip.
    for (int i = 0; i < m_weaponSlotCount; ++i)
    {
        // −1 unlocks every slot; otherwise the first numAvailableWeapons are unlocked, so 2 opens
        // slots 0 and 1.
        m_weaponAvailable[i] = record.numAvailableWeapons == -1 || i < record.numAvailableWeapons ? 1 : 0;
        if (!m_weaponAvailable[i])
            SetSlotRounds(i, 0);
    }
    for (int t = 0; t < m_ammoTypeCount; ++t)
    {
        // Finds the first unlocked slot that fires type t. A type no unlocked weapon uses gets an
        // empty reserve, whatever the record's start amount is.
        int user = -1;
        for (int i = 0; i < m_weaponSlotCount && user < 0; ++i)
            if (m_weaponAvailable[i] && GetSlotAmmoType(i) == t)
                user = i;
        m_ammo[t] = user >= 0 ? listEntry(record.startAmmo, t) : 0;
        // A start amount of 0 also empties the clip of the weapon found, so it begins with no
        // rounds at all. An unlimited −1 isn't 0 and leaves the clip alone.
        if (user >= 0 && m_ammo[t] == 0)
            SetSlotRounds(user, 0);
        m_maxAmmo[t] = listEntry(record.maxAmmo, t);
    }
    for (int t = 0; t < m_grenadeTypeCount; ++t)
        m_grenades[t] = listEntry(record.startGrenades, t);
}

// Builds the match set from scratch: locks every slot, refills clips and reserves, clears the
// grenades, then unlocks the two weapons chosen in the settings and makes the primary current.
// With `spawn` false the weapons in the world stay as they are until a later UpdateWeaponSpawn.
void Character::SetMultiPlayerWeaponsAvailable(bool spawn)
{
    // 1.
    for (int i = 0; i < m_weaponSlotCount; ++i)
    {
        m_weaponAvailable[i] = 0;
        if (Weapon* weapon = slotWeapon(m_weapons, m_weaponSlotCount, i))
            weapon->SetAmmo(weapon->IsRocketLauncher() ? 0 : weapon->GetMaxAmmo());
    }
    m_availableWeaponCount = 0;

    // 2. The level of the chosen skill in what the player's experience unlocks.
    const GameSettings* settings = GameSettings::GetInstance();
    const int skill = settings ? settings->GetSkill() : -1;
    const RanksMP::Rank unlocked = RanksMP::GetUnlockedItemsForXp(settings ? settings->GetXP() : 0);
    // Without settings the skill is −1, and the range test keeps it from indexing skillLevels; the
    // level is then 0.
    const int level = skill >= 0 && skill < SkillsMP::SKILL_COUNT ? unlocked.skillLevels[skill] : 0;

    // 3. With the skill chosen before.
    for (int t = 0; t < m_ammoTypeCount; ++t)
        m_ammo[t] = GetMaxAmmo(t);
    for (int t = 0; t < m_grenadeTypeCount; ++t)
        m_grenades[t] = 0;

    // 4.
    const auto unlockChosen = [this](int chosenSlot) {
        const Weapon* chosen = slotWeapon(m_weapons, m_weaponSlotCount, chosenSlot);
        // The chosen slot is turned into its weapon type and looked up again, so that a player of
        // the second team gets that team's own slot of a shared type rather than the slot saved in
        // the settings.
        const int slot = chosen ? GetWeaponIndex(chosen->GetType()) : -1;
        // Choosing the same weapon as primary and secondary unlocks and counts it once.
        if (slot >= 0 && !m_weaponAvailable[slot])
        {
            m_weaponAvailable[slot] = 1;
            ++m_availableWeaponCount;
        }
        return slot;
    };
    const int primary = unlockChosen(settings ? settings->GetPrimaryWeapon() : -1);
    unlockChosen(settings ? settings->GetSecondaryWeapon() : -1);

    // 5.
    m_mpSkill = static_cast<std::int16_t>(skill);
    m_mpSkillLevel = static_cast<std::int8_t>(level);
    m_currentWeaponSlot = primary;

    // 6.
    SetNumGrenades(unlocked.fragGrenades, GetConstant(25, 2));
    SetNumGrenades(unlocked.flashGrenades, GetConstant(25, 1));

    // 7.
    if (spawn)
        UpdateWeaponSpawn();
}

// ---- spawning

void Character::UpdateWeaponSpawn()
{
    bool slotsCurrent = true;
    if (m_turretGun)
    {
        if (m_onTurret)
        {
            m_turretGun->SetOwner(this);
            if (m_turretGun->IsUnspawned())
                m_turretGun->Respawn();
            // While on the turret no slot counts as current, so the loop below puts the soldier's
            // own weapon away too.
            slotsCurrent = false;
        }
        else if (!m_turretGun->IsUnspawned())
            m_turretGun->Unspawn(false);
    }
    const bool main = IsMainCharacter();
    for (int i = 0; i < m_weaponSlotCount; ++i)
    {
        GameObject* object = m_weapons[i];
        if (!object)
            continue;
        if (slotsCurrent && i == m_currentWeaponSlot)
        {
            if (object->IsUnspawned())
            {
                // Owner and position are set before Respawn, so the weapon comes back already
                // belonging to this soldier and at his place.
                object->SetOwner(this);
                object->SetPosition(m_position);
                object->Respawn();
                // The weapon just taken out goes into the player's hand at the next update.
                if (main)
                    m_weaponAttachedToArms = false;
            }
        }
        else if (!object->IsUnspawned())
            object->Unspawn(false);
        // Other soldiers never run dry.
        if (!main)
            if (Weapon* weapon = dynamic_cast<Weapon*>(object))
                weapon->SetAmmo(weapon->GetMaxAmmo());
    }
    // A weapon just taken out (switched to, swapped for at a rack, received, or handed out by
    // a spawn point) plays and fires through the per-weapon animations of its type.
    ResolveWeaponAnims();
}

void Character::ResolveWeaponAnims()
{
    // The character and the first-person arms each resolve their own animations. The arms are
    // optional, so a soldier without them updates only himself.
    ResolveWeaponStateAnims();
    if (m_arms)
        m_arms->ResolveWeaponStateAnims();
}

// ---- weapon changes

void Character::PerformAction_SwitchWeapon(int slot)
{
    const int n = m_weaponSlotCount;
    if (n <= 0)
        return;
    // A negative slot asks for the one after the current. With no current slot, −1 + 1 starts the
    // search at 0.
    int next = slot < 0 ? (m_currentWeaponSlot + 1) % n : slot;
    if (next < 0 || next >= n)
        next = ((next % n) + n) % n;
    // One cycle at most: with every slot locked the search stops where it began.
    for (int step = 0; step < n && !IsWeaponSlotUnlocked(next); ++step)
        next = (next + 1) % n;
    m_currentWeaponSlot = next;
    UpdateWeaponSpawn();
}

namespace {

// The rack the swap came from: the player's triggerer.
WeaponRack* swapRack(const Character& character) { return dynamic_cast<WeaponRack*>(character.GetTriggerer()); }

} // namespace

// Returns true only when a swap action has begun, with m_swapSlot kept for
// PerformAction_SwapWeapon. False covers a busy soldier, an unknown type and a weapon already
// carried, though in that last case ammunition may still have been taken from the rack.
bool Character::StartAction_SwapWeapon(int weaponType)
{
    if (IsPerformingAction() || m_onTurret)
        return false;
    m_swapSlot = GetWeaponIndex(weaponType);
    if (m_swapSlot < 0)
    {
        appDebugLog("Character: no slot holds weapon type %d to swap for\n", weaponType);
        return false;
    }
    if (m_swapSlot == m_currentWeaponSlot || IsWeaponSlotUnlocked(m_swapSlot))
    {
        // Already carried: the weapon turns into its ammunition.
        WeaponRack* rack = swapRack(*this);
        // The same type is passed on both sides with an empty clip, as no weapon changes hands.
        // Without a rack the amount is 0, so nothing is added and the HUD stays quiet.
        const int amount = rack ? rack->SwitchButtonFromWeapons(weaponType, weaponType, 0, false) : 0;
        const int type = GetSlotAmmoType(m_swapSlot);
        AddAmmo(type, amount);
        if (amount > 0)
            if (Hud* hud = Gameplay::s_instance ? Gameplay::s_instance->GetHud() : nullptr)
                hud->ShowAmmos(type, amount);
        m_swapSlot = -1;
        return false;
    }
    ExitIronSight(250);
    m_actionId = 17;
    return true;
}

void Character::PerformAction_SwapWeapon()
{
    if (m_onTurret || m_swapSlot < 0 || m_swapSlot >= m_weaponSlotCount)
        return;
    int unlockedCount = 0;
    for (int i = 0; i < m_weaponSlotCount; ++i)
        unlockedCount += m_weaponAvailable[i] ? 1 : 0;
    // The flags themselves are counted here, not m_availableWeaponCount. With fewer than two
    // weapons unlocked the new one is added; with two or more it replaces the current one.
    const bool extraSlot = unlockedCount < 2;
    const Weapon* old = GetCurrentWeapon();
    const int oldType = old ? old->GetType() : -1;
    int oldClip = 0;
    if (extraSlot)
        ++m_availableWeaponCount;
    else
    {
        // The old clip must be read before it is emptied, because those rounds go to the rack
        // along with the old weapon.
        oldClip = GetSlotRounds(m_currentWeaponSlot);
        SetSlotRounds(m_currentWeaponSlot, 0);
        if (m_currentWeaponSlot >= 0 && m_currentWeaponSlot < m_weaponSlotCount)
            m_weaponAvailable[m_currentWeaponSlot] = 0;
    }
    m_currentWeaponSlot = m_swapSlot;
    m_weaponAvailable[m_swapSlot] = 1;
    Weapon* taken = slotWeapon(m_weapons, m_weaponSlotCount, m_swapSlot);
    WeaponRack* rack = swapRack(*this);
    const int ammo =
        rack && taken ? rack->SwitchButtonFromWeapons(extraSlot ? -1 : oldType, taken->GetType(), oldClip, extraSlot) : 0;
    if (taken)
    {
        // Rounds beyond one clip go to the reserve: 50 rounds for a clip of 30 leave 30 in the
        // weapon and pass 20 to AddAmmo, which may cut them at the maximum. For a rocket launcher
        // only the surplus is passed on and its clip isn't set here.
        if (ammo > taken->GetMaxAmmo())
        {
            if (!taken->IsRocketLauncher())
                taken->SetAmmo(taken->GetMaxAmmo());
            AddAmmo(ammoTypeOf(*taken), ammo - taken->GetMaxAmmo());
        }
        else
            taken->SetAmmo(ammo);
    }
    UpdateWeaponSpawn();
}

bool Character::StartAction_ReceiveWeapon(int weaponType, bool keepFirst)
{
    // 1.
    EndAction();
    m_swapSlot = -1;
    m_slotGivenUp = -1;

    // 2.
    const int slot = GetWeaponIndex(weaponType);
    // A match's second team starts no action here; the answer only tells whether the weapon is
    // already unlocked.
    if (m_world && m_world->IsMultiplayerWorld() && GetTeam() == 1 && slot >= 0)
        return IsWeaponSlotUnlocked(slot);
    if (slot < 0)
    {
        appDebugLog("Character: no slot holds weapon type %d to receive\n", weaponType);
        return false;
    }
    m_swapSlot = slot;

    // 3. Among the first slots, as many as weapons are available.
    const int considered = std::clamp(m_availableWeaponCount, 0, m_weaponSlotCount);
    int unlocked[2] = {-1, -1};
    int count = 0;
    for (int i = 0; i < considered; ++i)
        if (m_weaponAvailable[i])
        {
            if (count < 2)
                unlocked[count] = i;
            ++count;
        }
    // With slots 0 and 1 unlocked, keepFirst gives up 1, otherwise 0. When only one is found,
    // unlocked[1] is still −1, so nothing is given up.
    if (count >= 2)
        m_slotGivenUp = keepFirst ? unlocked[1] : unlocked[0];
    else if (count == 1)
        m_slotGivenUp = unlocked[1];

    // 4.
    ExitIronSight(250);
    m_actionId = 18;
    return true;
}

void Character::PerformAction_ReceiveWeapon()
{
    if (m_swapSlot < 0 || m_swapSlot >= m_weaponSlotCount)
        return;
    // Locking comes before unlocking, so if the slot given up is also the one received, it ends
    // unlocked.
    if (m_slotGivenUp >= 0 && m_slotGivenUp < m_weaponSlotCount)
        m_weaponAvailable[m_slotGivenUp] = 0;
    m_currentWeaponSlot = m_swapSlot;
    m_weaponAvailable[m_swapSlot] = 1;
    if (Weapon* weapon = slotWeapon(m_weapons, m_weaponSlotCount, m_swapSlot))
        weapon->SetAmmo(weapon->GetMaxAmmo());
    UpdateWeaponSpawn();
}

// ---- the weapon gift

bool Character::CanDropGift() const
{
    // For a soldier owned by a spawn point, that point's record decides and overrides his own
    // flag. The flag counts for all others.
    if (m_owner && m_owner->GetClassId() == GetConstant(21, 11))
        if (const SpawnPoint* point = dynamic_cast<const SpawnPoint*>(m_owner))
            return point->GetRecord().dropGift != 0;
    return m_canDropGift;
}

void Character::DropGift()
{
    // In a match only a soldier last attacked by this world's main character leaves a rack.
    if (m_world && m_world->IsMultiplayerWorld() && m_lastAttacker != m_world->GetMainCharacter())
        return;
    // The rack's type comes from the weapon still held, so this has to run before RemoveWeapons
    // clears the slots.
    const Weapon* weapon = GetCurrentWeapon();
    if (!weapon || !CanDropGift())
        return;
    WeaponRack* rack = WeaponRack::GetSpawnableWeaponRack(weapon->GetType(), GetTeam());
    if (!rack)
        return;
    vector3d<float> at = m_position;
    // The rack is placed midway between the feet when both nodes exist, otherwise at the soldier's
    // position.
    if (m_rightFootNode && m_leftFootNode)
        at = (m_rightFootNode->getAbsolutePosition() + m_leftFootNode->getAbsolutePosition()) * 0.5f;
    rack->SetPosition(at);
    const PhysicalMap::CollisionResult floor = rack->CollideSafeFloor(at, nullptr, -1, false);
    // The rack appears only if floor was found at a distance above 0 and below 100; otherwise it
    // has been moved but isn't respawned.
    if (floor.distance > 0.f && floor.distance < 100.f)
        rack->RespawnWithoutInitialFlags(static_cast<std::uint32_t>(GetConstant(19, 25)));
}
