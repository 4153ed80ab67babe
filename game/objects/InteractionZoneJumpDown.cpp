#include "game/objects/InteractionZoneJumpDown.h"

#include "game/characters/PathFinding.h"
#include "game/world/World.h"

void InteractionZoneJumpDown::Initialize()
{
    InteractionZone::Initialize();
    PathFinding* paths = m_world ? m_world->GetPathFinding() : nullptr;
    if (!paths)
        return;
    // The interaction area: the bounding volume taken at load (the cover zone's initialisation
    // has since made the object's own box a unit one).
    const korin::core::aabbox3d<float>& area = m_boundingBox;
    paths->SetZoneJumpable(area.MinEdge.X, area.MinEdge.Z, area.MaxEdge.X, area.MaxEdge.Z, GetFloorIndex(), true);
}

bool InteractionZoneJumpDown::CanInteract(GameObject* object)
{
    if (!object || !object->IsCharacter())
        return false;
    const GameObject* target = object->GetTarget();
    const GameObject* followed = object->GetFollowObject();
    if ((!target && !followed) || target == this)
        return true;
    const float own = object->GetFloor().position.Y;
    if (followed && followed->GetFloor().position.Y != own)
        return true;
    if (!target)
        return false;
    return target->GetFloor().position.Y != own;
}
