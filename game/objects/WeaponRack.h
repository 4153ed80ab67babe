#pragma once
// A rack of weapons the player takes from through its HUD buttons, made from its record (the
// pick-up metatype and each button's weapon type and ammunition), which it keeps for the
// behaviour to come; until then it behaves as a plain level object.

#include "game/objects/GameObject.h"
#include "game/objects/Structs.h"

class WeaponRack : public GameObject
{
public:
    WeaponRack() = default;
    WeaponRack(int classId, GameObject* owner, World& world) : GameObject(classId, owner, world) {}

    using GameObject::Load;
    // The common fields go to the object; the class's own are kept (see GetRecord).
    virtual void Load(Structs::WeaponRackZone& record);
    const Structs::WeaponRackZone& GetRecord() const { return m_record; }
    // A button's weapon type without the taken mark; −1 for a button the rack has not.
    int GetWeaponIdFromButton(int button) const;
    int GetNumButtons() const { return static_cast<int>(m_record.buttonWeapons.size()); }

    // ---- what a holder swapping weapons asks of the rack; the exchange itself is not built
    // yet: no ammunition comes with a weapon and no rack is free for a dropped weapon.
    // Exchanges the given-up weapon type for the taken one; the ammunition of the taken one.
    virtual int SwitchButtonFromWeapons(int /*droppedType*/, int /*takenType*/, int /*droppedAmmo*/,
                                        bool /*keepDropped*/)
    {
        return 0;
    }
    // A free single-weapon rack for a weapon type and team; null when none.
    static WeaponRack* GetSpawnableWeaponRack(int /*weaponType*/, int /*team*/) { return nullptr; }
    // Respawns with the initial flags less a mask, which come back right after.
    void RespawnWithoutInitialFlags(std::uint32_t mask)
    {
        const std::uint32_t kept = m_initialFlags;
        m_initialFlags &= ~mask;
        Respawn();
        m_initialFlags = kept;
    }

protected:
    Structs::WeaponRackZone m_record;
};
