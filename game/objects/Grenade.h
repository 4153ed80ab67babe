#pragma once
// A thrown grenade as the HUD sees it. Grenades are not built yet: the base is never within
// a character's range.

#include "game/objects/GameObject.h"

class Character;

class Grenade : public GameObject
{
public:
    // True while the grenade lies near enough to the character to be thrown back.
    virtual bool IsInCharacterRange(Character* character) const;
};
