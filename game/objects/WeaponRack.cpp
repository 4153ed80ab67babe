#include "game/objects/WeaponRack.h"

#include <algorithm>

#include "engine/video/IVideoDriver.h"
#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/characters/Character.h"
#include "game/objects/GameObjectManager.h"
#include "game/objects/IterationCondition.h"
#include "game/objects/TriggerZone.h"
#include "game/objects/Weapon.h"
#include "game/ui/Hud.h"
#include "game/world/Gameplay.h"
#include "game/world/World.h"

namespace {

Hud* CurrentHud() { return Gameplay::s_instance ? Gameplay::s_instance->GetHud() : nullptr; }

// The weapon types (group-71 indices) the single-weapon rack table covers.
constexpr int k_rackTypeCount = 26;

// A free object of the metatype, else the oldest spawned one, unspawned first; null when the
// world has none.
GameObject* FreeOrOldest(World& world, int metatype)
{
    if (GameObject* object = world.GetAvailableObject(metatype))
        return object;
    GameObject* oldest = world.GetOldestObject(IterationConditionMetatype(metatype), false);
    if (oldest)
        oldest->Unspawn(false);
    return oldest;
}

} // namespace

// ---- loading and respawn

void WeaponRack::Load(Structs::WeaponRackZone& record)
{
    GameObject::Load(record);
    Structs::TakeRecord(m_record, record);
    const int count = AmmoCount();
    m_initialAmmo.assign(m_record.buttonAmmo.begin(), m_record.buttonAmmo.begin() + count);
    // One pick-up exists from the start, so that the rack always has one to hand out.
    if (m_record.pickupMetatype != -1 && m_world)
        if (GameObjectManager* manager = m_world->GetGameObjectManager())
            if (GameObject* pickup = manager->SpawnGameObject(m_record.pickupMetatype, nullptr))
                pickup->Unspawn(false);
}

void WeaponRack::Respawn()
{
    GameObject::Respawn();
    std::copy(m_initialAmmo.begin(), m_initialAmmo.end(), m_record.buttonAmmo.begin());
    SetUser(nullptr);
}

void WeaponRack::Unspawn()
{
    if (m_user && m_world && m_user->GetClassId() == GetConstant(21, 8))
        m_user->Unspawn(false);
    SetUser(nullptr);
    GameObject::Unspawn(false);
}

// ---- the automat and the scripts

int WeaponRack::SA_CheckCondition(const StateAutomat::State& state, int condition)
{
    if (m_world && condition == GetConstant(56, 84))
    {
        const Character* player = m_world->GetMainCharacter();
        return player && player->IsWeaponUnlocked(GetWeaponIdFromButton(0)) ? 1 : 0;
    }
    return GameObject::SA_CheckCondition(state, condition);
}

int WeaponRack::SA_FieldConditions(StateAutomat::FieldCondition* out, int capacity) const
{
    // The class's own condition is answered first.
    int count = GameObject::SA_FieldConditions(out, capacity);
    count = WithoutFieldCondition(out, count, GetConstant(56, 84));
    return count;
}

void WeaponRack::ProcessScriptInstruction(int id, int argument)
{
    if (!m_world)
    {
        GameObject::ProcessScriptInstruction(id, argument);
        return;
    }
    if (id == GetConstant(58, 78))
    {
        SetFlag(17, true);
        DisplayButtons();
    }
    else if (id == GetConstant(58, 131))
    {
        SetFlag(17, false);
        if (Hud* hud = CurrentHud())
            hud->DeactivateWeaponRackButtons();
    }
    else if (id == GetConstant(58, 261))
    {
        if (m_record.pickupMetatype == -1)
            return;
        GameObject* pickup = FreeOrOldest(*m_world, m_record.pickupMetatype);
        if (!pickup)
            return;
        pickup->SetPosition(m_position);
        pickup->Respawn();
        pickup->SetOwner(this);
        SetUser(pickup);
    }
    else
        GameObject::ProcessScriptInstruction(id, argument);
}

// ---- the buttons

int WeaponRack::AmmoCount() const
{
    return static_cast<int>(std::min(m_record.buttonAmmo.size(), m_record.buttonWeapons.size()));
}

int WeaponRack::GetButtonValue(int button) const
{
    return button >= 0 && button < GetNumButtons() ? m_record.buttonWeapons[static_cast<std::size_t>(button)] : -1;
}

int WeaponRack::GetWeaponIdFromButton(int button) const
{
    const int value = GetButtonValue(button);
    if (value < 0)
        return -1;
    // Values from the taken mark up are the same weapon types, already taken.
    const int taken = GetConstant(71, 22);
    return taken > 0 && value >= taken ? value - taken : value;
}

int WeaponRack::GetButtonAmmo(int button) const
{
    return button >= 0 && button < AmmoCount() ? m_record.buttonAmmo[static_cast<std::size_t>(button)] : 0;
}

void WeaponRack::SetButtonAmmo(int button, int ammo)
{
    // A button without an ammunition entry keeps none: nothing is written past the entries.
    if (button >= 0 && button < AmmoCount())
        m_record.buttonAmmo[static_cast<std::size_t>(button)] = ammo;
}

void WeaponRack::SetAmmoFromSwapWeapon(int ammo) { SetButtonAmmo(0, ammo); }

bool WeaponRack::IsEmpty() const
{
    for (int i = 0; i < AmmoCount(); ++i)
        if (GetButtonAmmo(i) != 0)
            return false;
    return true;
}

int WeaponRack::FindButton(int type) const
{
    for (int i = 0; i < GetNumButtons(); ++i)
        if (GetWeaponIdFromButton(i) == type)
            return i;
    return -1;
}

// ---- the exchange

int WeaponRack::SwitchButtonFromWeapons(int droppedType, int takenType, int droppedAmmo, bool keepDropped)
{
    if (!m_world)
        return 0;
    const int d = droppedType;
    const int t = takenType;
    const int takenMark = GetConstant(71, 22);

    if (GetClassId() == GetConstant(21, 13))
    {
        if (Hud* hud = CurrentHud())
            hud->DeactivateWeaponRackButtons();
        Unspawn();
        // The ammunition is taken before a rack for the dropped weapon is looked for: that rack
        // may be this one, now free, and must not hand the dropped rounds back as the taken ones.
        const int result = GetButtonAmmo(0);
        SetButtonAmmo(0, 0);
        if (d != t && !keepDropped)
            if (WeaponRack* rack = GetSpawnableWeaponRack(*m_world, d, -1))
            {
                rack->SetPosition(m_position);
                rack->Respawn();
                rack->SetUser(m_world->GetMainCharacter());
                rack->SetAmmoFromSwapWeapon(droppedAmmo);
            }
        return result;
    }

    // The callers never ask for a weapon the rack does not show; if one did, the rack keeps
    // everything as it is rather than take the dropped weapon for nothing.
    if (FindButton(t) < 0)
        return 0;
    if (d != t)
    {
        // 1. The button that takes the dropped weapon back.
        for (int i = 0; i < GetNumButtons(); ++i)
        {
            const int value = GetButtonValue(i);
            const bool shows = GetWeaponIdFromButton(i) == d || (keepDropped && (value == t || value == t + 1));
            if (!shows)
                continue;
            if (!keepDropped)
            {
                const bool empty = droppedAmmo <= 0 && GetButtonAmmo(i) == 0;
                m_record.buttonWeapons[static_cast<std::size_t>(i)] = empty ? d + 1 : d;
                SetButtonAmmo(i, droppedAmmo);
            }
            break;
        }
        // 2. The taken weapon's button is marked and hands over its ammunition.
        const int taken = FindButton(t);
        m_record.buttonWeapons[static_cast<std::size_t>(taken)] = t + takenMark;
        const int result = GetButtonAmmo(taken);
        SetButtonAmmo(taken, 0);
        return result;
    }

    // 3. The same type given and taken: the button shows it marked and trades ammunition.
    const int button = FindButton(t);
    m_record.buttonWeapons[static_cast<std::size_t>(button)] = d + takenMark;
    const int result = GetButtonAmmo(button);
    SetButtonAmmo(button, droppedAmmo);
    return result;
}

WeaponRack* WeaponRack::GetSpawnableWeaponRack(int weaponType, int team)
{
    World* world = Gameplay::s_instance ? Gameplay::s_instance->GetWorld() : nullptr;
    return world ? GetSpawnableWeaponRack(*world, weaponType, team) : nullptr;
}

WeaponRack* WeaponRack::GetSpawnableWeaponRack(World& world, int weaponType, int team)
{
    // Only the types of the rack table have racks: the search stops there (types past it need
    // not even be in the constants).
    int index = -1;
    for (int i = 0; i < k_rackTypeCount && index < 0; ++i)
        if (weaponType >= 0 && GetConstant(71, i) == weaponType)
            index = i;
    if (index < 0)
        return nullptr;
    int metatypeIndex = Weapon::RackMetatypeIndex(index);
    if (team == 1)
        metatypeIndex = index == 15   ? 1354
                        : index == 16 ? 1355
                        : index == 3  ? 1361
                        : index == 14 ? 1358
                                      : metatypeIndex;
    if (metatypeIndex < 0)
        return nullptr;
    const int metatype = GetConstant(38, metatypeIndex);
    if (metatype < 0)
        return nullptr;
    return dynamic_cast<WeaponRack*>(FreeOrOldest(world, metatype));
}

void WeaponRack::ShowButtons(bool update)
{
    Hud* hud = CurrentHud();
    const Application* app = Application::s_instance;
    korin::video::IVideoDriver* driver = app ? app->GetVideoDriver() : nullptr;
    if (!hud || !driver || !m_world)
        return;
    const int n = GetNumButtons();
    const int spacing = GetConstant(27, 0);
    int x = 0;
    if (!TriggerZone::GetActionButtonStart(n, spacing, static_cast<float>(driver->getCurrentViewport().getWidth()),
                                           static_cast<float>(app->GetScreenWidth()), update, x))
        return;
    for (int i = 0; i < n; ++i, x += spacing)
    {
        if (update)
            hud->UpdateWeaponRackButton(GetButtonValue(i), i, x);
        else
            hud->ActivateWeaponRackButton(GetButtonValue(i), i, x);
    }
}

void WeaponRack::DisplayButtons()
{
    if (IsActive())
        ShowButtons(false);
}

void WeaponRack::UpdateButtons() { ShowButtons(true); }
