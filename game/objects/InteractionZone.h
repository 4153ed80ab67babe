#pragma once
// A cover zone in which a character performs a scripted interaction: the zone offers itself to
// every character of its side standing inside (and facing its way, when it asks), and when the
// character's automat enters its interaction state the zone's animations play and the zone is
// marked as executed. Its area is the object's bounding volume, not snapped to tiles.

#include "game/objects/CoverZone.h"
#include "game/objects/ObjectStates.h"

class InteractionZone : public CoverZone
{
public:
    // The text fields' sizes, with their terminating zero.
    static constexpr int k_prefixSize = 32;
    static constexpr int k_animNameSize = 256;

    InteractionZone() = default;
    InteractionZone(int classId, GameObject* owner, World& world) : CoverZone(classId, owner, world) {}
    ~InteractionZone() override;

    using CoverZone::Load;
    // A name longer than its field is refused whole (logged): a cut name could resolve another
    // animation. The zone is then without it.
    virtual void Load(Structs::InteractionZone& record);
    const Structs::InteractionZone* GetInteractionRecord() const
    {
        return static_cast<const Structs::InteractionZone*>(m_record);
    }

    void Update(int dt) override;
    // A character that used this zone loses it, then the cover zone's handling.
    void OnObjectDeleted(GameObject* object) override;
    // Condition 56/149: executed, once per started interaction.
    int SA_CheckCondition(const StateAutomat::State& state, int condition) override;
    int SA_FieldConditions(StateAutomat::FieldCondition* out, int capacity) const override;
    // Whether the object may use the zone: always, for a plain interaction zone.
    virtual bool CanInteract(GameObject* object);

    // Resolves the interaction animations for that user (the arms, for the main character).
    virtual void PreloadAnimations(GameObject* user);
    virtual bool IsMainCharacterOnly() const { return m_mainCharacterOnly; }
    // The animation prefix of the characters the interaction animations are made for; null
    // when none.
    virtual const char* GetUserAnimPrefix() const { return m_userAnimPrefix[0] ? m_userAnimPrefix : nullptr; }
    const char* GetAnimName() const { return m_animName; }

    // Spawned, over the interaction box, facing the zone's way when it asks, on its floor.
    bool TestInZone(GameObject* object) const override;
    bool TestInZone(const korin::core::vector3d<float>& point) const;
    bool TestFacing(GameObject* object) const;

    // ---- the interaction a character's interaction state runs
    const GameObjectStateAnimId& GetInteractionAnims() const { return m_interactionAnims; }
    // Marks the zone as executed.
    void ExecuteInteraction() { m_executed = true; }
    bool IsExecuted() const { return m_executed; }
    bool KeepsFlag() const { return m_keepFlag; }
    bool AlignsRotation() const { return m_alignRotation; }

protected:
    bool m_testFacing = false;
    bool m_alignRotation = false;
    GameObjectStateAnimId m_interactionAnims;
    char m_userAnimPrefix[k_prefixSize] = {};
    char m_animName[k_animNameSize] = {};
    bool m_executed = false;
    bool m_keepFlag = false;
    bool m_mainCharacterOnly = false;
};
