#pragma once
// Where the player swaps weapons: a level object that shows one HUD button per weapon it holds,
// keeps the ammunition that belongs to each weapon and exchanges the player's current weapon for
// the chosen one. Class 21/13 is a single-weapon rack, swapped as a whole (also the rack placed
// where a dropped weapon lies); class 21/18 a rack with several buttons. A rack may hand out an
// ammunition pick-up, which tells the rack each time it is entered.
//
// The buttons' weapon types and ammunition live in the kept record: a weapon value from constant
// 71/22 up is the type value − 71/22, marked as taken.

#include <vector>

#include "game/objects/GameObject.h"
#include "game/objects/Structs.h"

class WeaponRack : public GameObject
{
public:
    WeaponRack() = default;
    WeaponRack(int classId, GameObject* owner, World& world) : GameObject(classId, owner, world) {}

    int SA_CheckCondition(const StateAutomat::State& state, int condition) override;
    int SA_FieldConditions(StateAutomat::FieldCondition* out, int capacity) const override;
    void ProcessScriptInstruction(int id, int argument) override;
    void Respawn() override;

    using GameObject::Load;
    // The common fields go to the object; the buttons are kept with the record (see GetRecord),
    // their ammunition copied for respawns; a rack with a pick-up metatype makes one pooled
    // pick-up of it.
    virtual void Load(Structs::WeaponRackZone& record);
    // Unspawns the pick-up the rack handed out, then the rack.
    using GameObject::Unspawn;
    virtual void Unspawn();

    const Structs::WeaponRackZone& GetRecord() const { return m_record; }
    int GetNumButtons() const { return static_cast<int>(m_record.buttonWeapons.size()); }
    // A button's shown value (the taken mark included); −1 for a button the rack has not.
    int GetButtonValue(int button) const;
    // A button's weapon type without the taken mark; −1 for a button the rack has not.
    int GetWeaponIdFromButton(int button) const;
    // A button's stored ammunition; 0 for a button without an ammunition entry.
    int GetButtonAmmo(int button) const;
    int GetPickupMetatype() const { return m_record.pickupMetatype; }
    // The first button's ammunition becomes `ammo` (nothing without ammunition entries).
    void SetAmmoFromSwapWeapon(int ammo);
    // No button holds ammunition (also a rack without ammunition entries).
    bool IsEmpty() const;

    // Exchanges the weapon type the player gives up (`droppedType`, with `droppedAmmo`) for the
    // one he takes; the ammunition that comes with the taken weapon. `keepDropped`: the player
    // keeps the weapon he holds (a free slot takes the new one).
    virtual int SwitchButtonFromWeapons(int droppedType, int takenType, int droppedAmmo, bool keepDropped);
    // A free single-weapon rack for a weapon type and team, in the current world or in the world
    // given; the oldest one in use is unspawned when none is free; null when the type has none.
    static WeaponRack* GetSpawnableWeaponRack(int weaponType, int team);
    static WeaponRack* GetSpawnableWeaponRack(World& world, int weaponType, int team);

    // The HUD's rack buttons, centred on the screen: shown only while the rack is active;
    // updated in place whatever its state.
    void DisplayButtons();
    void UpdateButtons();

    // Respawns with the initial flags less a mask, which come back right after.
    void RespawnWithoutInitialFlags(std::uint32_t mask)
    {
        const std::uint32_t kept = m_initialFlags;
        m_initialFlags &= ~mask;
        Respawn();
        m_initialFlags = kept;
    }

protected:
    // Entries of buttonAmmo that belong to a button (at most the button count).
    int AmmoCount() const;
    void SetButtonAmmo(int button, int ammo);
    // The first button showing the type, taken or not; −1 when none.
    int FindButton(int type) const;
    void ShowButtons(bool update);

    Structs::WeaponRackZone m_record;
    // The buttons' ammunition as loaded, restored on respawn.
    std::vector<std::int32_t> m_initialAmmo;
};
