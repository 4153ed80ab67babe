#pragma once
// A firearm as the HUD sees it: its type, clip and reserve, ammunition type and reload state.
// Weapons are not built yet: the base is type 0 with an empty clip whose reload is complete.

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

    int m_type = 0;
};
