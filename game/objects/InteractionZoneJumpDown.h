#pragma once
// An interaction zone from which a character jumps down to a lower floor. Made from an
// interaction-zone record; until its behaviour comes it is an interaction zone.

#include "game/objects/InteractionZone.h"

class InteractionZoneJumpDown : public InteractionZone
{
public:
    InteractionZoneJumpDown() = default;
    InteractionZoneJumpDown(int classId, GameObject* owner, World& world) : InteractionZone(classId, owner, world) {}
};
