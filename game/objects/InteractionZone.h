#pragma once
// A cover zone in which a character performs a scripted interaction: the zone plays its
// animations on the character that enters it. Zones are not built yet: a zone belongs to no
// particular character and has no animations to preload.

#include "game/objects/CoverZone.h"

class InteractionZone : public CoverZone
{
public:
    // Resolves the interaction animations for that user.
    virtual void PreloadAnimations(GameObject* user) { (void)user; }
    // Only the main character performs the interaction.
    virtual bool IsMainCharacterOnly() const { return false; }
    // The name of the character the zone's animations are made for; null when none.
    virtual const char* GetCharacterName() const { return nullptr; }
};
