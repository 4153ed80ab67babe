#pragma once
// A cover zone in which a character performs a scripted interaction: the zone plays its
// animations on the character that enters it. Its record adds the interaction's animation and
// options, kept for the behaviour to come; until then it behaves as a plain level object,
// belongs to no particular character and has no animations to preload. The record tells
// whether only the main character performs the interaction.

#include "game/objects/CoverZone.h"
#include "game/objects/ObjectStates.h"

class InteractionZone : public CoverZone
{
public:
    InteractionZone() = default;
    InteractionZone(int classId, GameObject* owner, World& world) : CoverZone(classId, owner, world) {}

    using CoverZone::Load;
    virtual void Load(Structs::InteractionZone& record);
    const Structs::InteractionZone* GetInteractionRecord() const
    {
        return static_cast<const Structs::InteractionZone*>(m_record);
    }

    // Resolves the interaction animations for that user.
    virtual void PreloadAnimations(GameObject* user) { (void)user; }
    virtual bool IsMainCharacterOnly() const { return m_record && m_record->mainCharacterOnly != 0; }
    // The name of the character the zone's animations are made for; null when none.
    virtual const char* GetCharacterName() const { return nullptr; }

    // ---- the interaction a character's interaction state runs. The animations are resolved
    // when the zone preloads them for its user (with the zone's behaviour: until then none).
    const GameObjectStateAnimId& GetInteractionAnims() const { return m_interactionAnims; }
    // Marks the zone as executed.
    void ExecuteInteraction() { m_executed = true; }
    bool IsExecuted() const { return m_executed; }

protected:
    GameObjectStateAnimId m_interactionAnims;
    bool m_executed = false;
};
