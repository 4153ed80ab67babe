#pragma once
// An interaction zone from which characters jump down to a lower floor. It marks the
// path-finding tiles under it as jumpable, and offers itself only to a character whose goal
// lies on another floor height than its own.

#include "game/objects/InteractionZone.h"

class InteractionZoneJumpDown : public InteractionZone
{
public:
    InteractionZoneJumpDown() = default;
    InteractionZoneJumpDown(int classId, GameObject* owner, World& world) : InteractionZone(classId, owner, world) {}

    void Initialize() override;
    // A character with no target nor followed object, or whose target is this zone; else one
    // whose followed object, or failing that its target, stands at another floor height.
    bool CanInteract(GameObject* object) override;
};
