// The frame update every level object shares: the 3D object kept valid, the automat or the
// animation played, root motion, timed warps, following another object, hanging on a node,
// blending toward the network state, and the floor, obstruction and room kept current. The
// result reaches the 3D object's nodes when the world synchronises the object before drawing.

#include "game/objects/GameObject.h"

#include <cmath>
#include <cstdint>

#include "engine/core/matrix4.h"
#include "engine/core/quaternion.h"
#include "engine/scene/ISceneNode.h"
#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/characters/Character.h"
#include "game/characters/FPArms.h"
#include "game/characters/PathFinding.h"
#include "game/characters/PathFindingGrid.h"
#include "game/objects/GameObjectList.h"
#include "game/objects/IterationCondition.h"
#include "game/objects/TriggerZone.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/SceneRoom.h"
#include "game/world/World.h"

#include "engine/core/korinMath.h"
#include "engine/scene/ICameraSceneNode.h"

using korin::core::quaternion;
using korin::core::vector3d;
using korin::scene::ISceneNode;

namespace {

// The yaw of a node's absolute transformation: atan2 of the first row's third and first
// entries (the row-major matrix's m02 and m00).
float yawOfNode(const ISceneNode& node)
{
    const korin::core::CMatrix4<float>& m = node.getAbsoluteTransformation();
    return std::atan2(m[2], m[0]);
}

// Whether p and p + d lie in different tile columns: the truncated tile changes, or the sign.
bool crossesTile(float p, float d, int tile)
{
    if (tile <= 0)
        return false;
    const float e = p + d;
    const float t = static_cast<float>(tile);
    return std::trunc(p / t) != std::trunc(e / t) || std::signbit(p) != std::signbit(e);
}

// True when ground at height `groundY` rises more than a step above the floor the player stands
// on: a ledge, a platform's front, a ramp's side further up. He cannot climb it, so it is a
// wall to him as a closed tile is, and his floor must never lift him onto it.
bool aboveHisStep(const GameObject& player, float groundY)
{
    const PhysicalMap::CollisionResult& floor = player.GetFloor();
    return floor.IsHit() && groundY - floor.position.Y > static_cast<float>(GetConstant(6, 50));
}

} // namespace

// ---- the update

void GameObject::Update(int dt)
{
    Validate3DObject();
    m_lastRotation = m_rotation;
    // Spawn points respawn their own objects.
    if (HasState(4) && !(m_owner && m_owner->GetClassId() == GetConstant(21, 11)))
    {
        SetState(4, false);
        Respawn();
    }
    if (m_sceneObject)
    {
        m_sceneObject->UpdateTex(m_textureVariant);
        m_sceneObject->UpdateLOD();
    }
    if (m_warpElapsed >= 0)
        UpdateWarpTo(dt);

    const bool character = IsCharacter();
    if (!character)
    {
        m_positionDelta = m_position - m_previousPosition;
        m_previousPosition = m_position;
    }

    if (m_followObject)
    {
        SetPosition(m_followObject->GetAbsolutePosition(m_followOffset, m_followNode));
        m_rotation.Y += m_followObject->m_rotation.Y - m_followObject->m_lastRotation.Y;
        // The player's view rides up and down with what carries it (a lift).
        if (Character* self = IsMainCharacter() ? dynamic_cast<Character*>(this) : nullptr)
            if (FPArms* arms = self->GetFPArms())
                arms->UpdateFollowFloorY(m_followObject->m_positionDelta.Y);
    }

    if (m_automat)
    {
        const bool wasEntered = m_automat->IsEntered();
        if (!wasEntered)
            m_automat->Enter();
        m_insideAutomatUpdate = true;
        m_automat->Update(dt);
        m_insideAutomatUpdate = false;
        // An automat that reached its end is how a scripted object finishes.
        if (wasEntered && !m_automat->IsEntered())
            Unspawn(false);
        if (m_followObject)
            NeedsSync();
    }
    else if (m_sceneObject)
    {
        const int step = static_cast<int>(static_cast<float>(dt) * m_animSpeed);
        if (m_sceneObject->GetOwnAnimator())
        {
            m_sceneObject->Update(step);
            NeedsSync();
        }
        else if (m_stateAnimId >= 0)
        {
            const bool looped = m_sceneObject->Update(step);
            // The main character's own update moves it (see UpdateStateAnimation).
            if (m_sceneObject->GetMotionNode() && !IsMainCharacter())
                MoveFromAnimationMotion(dt);
            AdvanceAnimScript(looped);
            NeedsSync();
        }
        else if (m_sceneObject->GetBackgroundAnim() != -1)
        {
            m_sceneObject->UpdateBackgroundAnim(0);
            NeedsSync();
        }
    }
    if (character)
    {
        m_positionDelta = m_position - m_previousPosition;
        m_previousPosition = m_position;
    }

    // Blending toward the last received network position; the height stays this peer's own.
    if (m_syncRecord && HasFlag(18) && m_syncBlend < 1.f && !HasState(9))
    {
        const std::uint8_t* b = m_syncRecord->bytes;
        const float x = static_cast<float>(static_cast<std::int16_t>(b[0] | (b[1] << 8)));
        const float z = static_cast<float>(static_cast<std::int16_t>(b[2] | (b[3] << 8)));
        m_position.X += m_syncBlend * (x - m_position.X);
        m_position.Z += m_syncBlend * (z - m_position.Z);
    }

    if (m_attachedNode)
    {
        if (m_world && m_world->IsSkipping() && m_attachedObject)
        {
            m_attachedObject->Synchronize3dObject();
            if (SceneObject* other = m_attachedObject->GetSceneObject())
                if (ISceneNode* root = other->GetRootNode())
                    root->updateAbsolutePosition(true);
        }
        SetPosition(m_attachedNode->getAbsolutePosition());
        m_rotation.Y = yawOfNode(*m_attachedNode) - (m_sceneObject ? m_sceneObject->GetMotionAngleOffset() : 0.f);
    }

    if (m_world && HasFlag(10))
        if (CustomSceneManager* scene = m_world->GetSceneManager())
            if (korin::scene::ICameraSceneNode* camera = scene->getActiveCamera())
            {
                const vector3d<float> eye = camera->getAbsolutePosition();
                m_rotation.Y = std::atan2(eye.Z - m_position.Z, eye.X - m_position.X) - korin::core::PI / 2.f;
                NeedsSync();
            }

    UpdateFloor(KeepsPreviousFloor());
    UpdateObstruction();
    UpdateRoom(false);

    if (m_room && HasFlag(11))
    {
        m_room->Activate(this);
        if (m_followObject && m_followObject->GetRoom())
            m_followObject->GetRoom()->Activate(this);
        if (m_attachedObject && m_attachedObject->GetRoom())
            m_attachedObject->GetRoom()->Activate(this);
    }

    // A follower that moved by itself keeps its new place relative to the followed object.
    if (!character && m_followObject)
    {
        m_followWorldPosition = m_position;
        m_followOffset = m_followObject->GetLocalPosition(m_position, m_followNode);
    }
}

bool GameObject::KeepsPreviousFloor() const
{
    // A scripted scene or a jump down carries a character off its floor: it then looks for a
    // new one. The arms go with their owner, except while the kill cam shows the victim, and
    // only for the jump down that the arms themselves follow.
    if (IsClass(3))
    {
        const FPArms* arms = dynamic_cast<const FPArms*>(this);
        const Character* owner = arms ? arms->GetOwnerCharacter() : nullptr;
        if (!owner || arms->GetKillCamTimeLeft() > 0)
            return true;
        return !owner->IsInCutscene() && !(owner->IsJumpingDown() && owner->m_jumpType == GetConstant(34, 4));
    }
    const Character* self = IsCharacter() ? dynamic_cast<const Character*>(this) : nullptr;
    return !self || (!self->IsInCutscene() && !self->IsJumpingDown());
}

// ---- warps

void GameObject::StartWarp(const vector3d<float>& position, const vector3d<float>& rotation, int durationMs)
{
    m_warpFromPosition = m_position;
    m_warpFromRotation = m_rotation;
    m_warpToPosition = position;
    m_warpToRotation = rotation;
    m_warpDuration = durationMs;
    m_warpElapsed = 0;
    // A warp without length is a jump; it must not wait a tick nor divide by its length.
    if (durationMs <= 0)
        UpdateWarpTo(0);
}

void GameObject::UpdateWarpTo(int dt)
{
    if (m_warpElapsed < 0)
        return;
    m_warpElapsed += dt;
    if (m_warpDuration <= 0 || m_warpElapsed >= m_warpDuration)
    {
        SetPosition(m_warpToPosition);
        SetRotation(m_warpToRotation);
        m_warpElapsed = -1;
        return;
    }
    const float t = static_cast<float>(m_warpElapsed) / static_cast<float>(m_warpDuration);
    SetPosition(m_warpFromPosition + (m_warpToPosition - m_warpFromPosition) * t);
    const vector3d<float>& a = m_warpFromRotation;
    const vector3d<float>& b = m_warpToRotation;
    SetRotation(vector3d<float>(a.X + t * GetAngleDeltaRad(a.X, b.X), a.Y + t * GetAngleDeltaRad(a.Y, b.Y),
                                a.Z + t * GetAngleDeltaRad(a.Z, b.Z)));
}

// ---- root motion

void GameObject::MoveFromAnimationMotion(int dt)
{
    const Character* self = IsCharacter() ? dynamic_cast<const Character*>(this) : nullptr;
    // A remote copy moves by what the network says, except off a ledge: its jump down plays here.
    if (m_syncRecord && HasFlag(18) && !(self && self->IsJumpingDown()))
        return;
    if (self && self->GetTurret())
        return;
    if (self && self->IsMainCharacter())
    {
        // The player walks where the stick points, at its speed class's pace.
        TryMotionStep(self->m_movementInput[Character::k_moveDirection] * (self->GetMovementSpeed() * static_cast<float>(dt)),
                      dt);
        if (m_sceneObject)
            m_rotation.Y += m_sceneObject->GetMotionYawDelta();
        return;
    }
    if (!m_sceneObject)
        return;

    const vector3d<float> d = m_sceneObject->GetMotionDelta() * m_motionScale;
    const float c = std::cos(m_rotation.Y);
    const float s = std::sin(m_rotation.Y);
    const vector3d<float> step(d.X * c - d.Z * s, d.Y, d.X * s + d.Z * c);

    TryMotionStep(step, dt);
    m_rotation.Y += m_sceneObject->GetMotionYawDelta();
}

void GameObject::TryMotionStep(const vector3d<float>& step, int dt)
{
    if (step.X == 0.f && step.Y == 0.f && step.Z == 0.f)
        return;
    if (MoveFromAnimationMotion(step, dt))
    {
        m_motionBlocked = false;
        return;
    }
    // Refused: slide along the tile borders, stopping short of the one crossed.
    const PathFinding* paths = m_world ? m_world->GetPathFinding() : nullptr;
    const int tile = paths ? paths->GetTileSize() : 0;
    const bool xCrosses = crossesTile(m_position.X, step.X, tile);
    const bool zCrosses = crossesTile(m_position.Z, step.Z, tile);
    // Only an axis that crosses a border is cut short of it: on one that crosses none the cut
    // would run to a border behind or ahead of the player, a carry of up to a whole tile in one
    // frame, and up or down whatever floor lies there.
    const float ex = xCrosses ? GetTileEdge(m_position.X, step.X) : step.X;
    const float ez = zCrosses ? GetTileEdge(m_position.Z, step.Z) : step.Z;
    // The first try that passes is taken. Walking into a wall at a slant, the try that stops
    // short of the wall's border keeps the part of the step along the wall: he slides along it.
    if (!xCrosses)
    {
        if (zCrosses)
            MoveFromAnimationMotion(vector3d<float>(step.X, step.Y, ez), dt);
    }
    else if (!MoveFromAnimationMotion(vector3d<float>(ex, step.Y, step.Z), dt) && zCrosses &&
             !MoveFromAnimationMotion(vector3d<float>(step.X, step.Y, ez), dt))
        MoveFromAnimationMotion(vector3d<float>(ex, step.Y, ez), dt);
    m_motionBlocked = true;

    // The player refused at a ledge jumps down when a grid's floor lies under the full step.
    Character* self = IsMainCharacter() && dt > 0 ? dynamic_cast<Character*>(this) : nullptr;
    if (!self)
        return;
    self->ApplyLocalObstructors();
    std::uint32_t word = 0;
    const PhysicalMap::CollisionResult below = CollideGridFloor(m_position + step, word, -1);
    self->UnApplyLocalObstructors();
    if (below.IsHit() && self->CanJumpDown())
    {
        self->StartJumpDown(step * (1000.f / static_cast<float>(dt)));
        SetPosition(m_position + step);
    }
}

bool GameObject::MoveFromAnimationMotion(const vector3d<float>& step, int)
{
    if (step.X == 0.f && step.Y == 0.f && step.Z == 0.f)
        return true;
    const FPArms* arms = IsClass(3) ? dynamic_cast<const FPArms*>(this) : nullptr;
    if (const Character* owner = arms ? arms->GetOwnerCharacter() : nullptr)
        if (owner->GetActiveCommand() == GetConstant(8, 1))
        {
            SetPosition(m_position + CoverExitStep(step, owner->m_coverExitYawDifference));
            return true;
        }
    const Character* self = IsCharacter() ? dynamic_cast<const Character*>(this) : nullptr;
    if (!self || self->IsInCutscene() || !self->IsHuman() ||
        (self->GetCharacterFlags() & static_cast<std::uint32_t>(GetConstant(7, 6))) != 0)
    {
        SetPosition(m_position + step);
        return true;
    }

    const vector3d<float> destination = m_position + step;
    if (m_followObject && m_followObject->IsClass(14))
    {
        const TriggerZone* zone = dynamic_cast<const TriggerZone*>(m_followObject);
        bool inside = false;
        if (zone)
        {
            if (IsMainCharacter())
            {
                const korin::core::aabbox3d<float>& box = zone->GetZone(0);
                inside = destination.X >= box.MinEdge.X && destination.X <= box.MaxEdge.X &&
                         destination.Z >= box.MinEdge.Z && destination.Z <= box.MaxEdge.Z;
            }
            else
                inside = zone->TestInZone(destination);
        }
        if (inside)
        {
            SetPosition(destination);
            return true;
        }
        // While the zone's animation (a lift, a door) still plays the follower stays inside.
        const SceneObject* zoneObject = m_followObject->GetSceneObject();
        if (zoneObject && !zoneObject->IsAnimFinished())
            return false;
        if (!PassesGrid(destination))
            return false;
        SetPosition(destination);
        UpdateFloor(false);
        return true;
    }

    // A soldier jumping down is carried off the ledge by its animation: the floor below lies
    // farther under it than any step's, so only a walkable grid floor must be there.
    if (!IsMainCharacter() && self->IsJumpingDown())
    {
        std::uint32_t tile = 0;
        const PhysicalMap::CollisionResult floor = CollideGridFloor(destination, tile, -1);
        if (floor.type == PhysicalMap::k_hitNone || floor.index < 0 ||
            !PathFindingGrid::Walkable(static_cast<PathFindingGrid::Tile>(tile)))
            return false;
        SetPosition(destination);
        return true;
    }
    if (!PassesGrid(destination))
        return false;
    // The player pressed against the cover it stands in, on from a blocked step, pushes out of it:
    // over the cover when its front is clear, else against it. The push is read in the player's
    // own frame (z ahead, x to the side), so that it means the same whichever way the cover faces.
    if (IsMainCharacter() && self->IsInCoverSpot() && self->GetActiveCommand() != GetConstant(8, 7) &&
        m_motionBlocked && self->IsFacingCoverZone())
    {
        const float c = std::cos(m_rotation.Y);
        const float s = std::sin(m_rotation.Y);
        const float ahead = c * m_positionDelta.Z - s * m_positionDelta.X;
        const float side = -c * m_positionDelta.X - s * m_positionDelta.Z;
        if (ahead > 0.f && ahead > std::fabs(side))
        {
            Character* mutableSelf = const_cast<Character*>(self);
            mutableSelf->m_coverState = self->CanExitCoverFront() ? 1 : 3;
            return false;
        }
    }
    SetPosition(destination);
    return true;
}

vector3d<float> GameObject::CoverExitStep(const vector3d<float>& step, float yawDifference)
{
    // The arms leave cover square to the zone: the step is turned into the zone's frame and only
    // its larger horizontal part is kept.
    const float c = std::cos(yawDifference);
    const float s = std::sin(yawDifference);
    const float x = step.X * c - step.Z * s;
    const float z = step.X * s + step.Z * c;
    return std::fabs(x) > std::fabs(z) ? vector3d<float>(x, step.Y, 0.f) : vector3d<float>(0.f, step.Y, z);
}

bool GameObject::PassesGrid(const vector3d<float>& destination)
{
    // What stands in this character's way alone (a crate it must walk round) blocks its step
    // as any obstacle of the grid does.
    Character* self = IsCharacter() ? dynamic_cast<Character*>(this) : nullptr;
    if (self)
        self->ApplyLocalObstructors();
    const bool passes = PassesGridAsMarked(destination);
    if (self)
        self->UnApplyLocalObstructors();
    return passes;
}

bool GameObject::PassesGridAsMarked(const vector3d<float>& destination) const
{
    std::uint32_t tile = 0;
    const PhysicalMap::CollisionResult floor = CollideGridFloor(destination, tile, -1);
    // A grid floor found is a hit of kind floor, also at distance 0: a character snapped onto
    // its floor stands exactly at the tile's height.
    if (floor.type == PhysicalMap::k_hitNone || floor.index < 0 || std::fabs(floor.position.Y - m_position.Y) > 150.f)
        return false;
    // The player's height is his eyes', far above his feet: within the 150 above he would step
    // up onto any ledge his floor cast reaches.
    if (IsMainCharacter() && aboveHisStep(*this, floor.position.Y))
        return false;
    if (PathFindingGrid::Walkable(static_cast<PathFindingGrid::Tile>(tile)))
        return true;
    // The player standing on a closed tile may walk off it.
    if (!IsMainCharacter())
        return false;
    std::uint32_t here = 0;
    const PhysicalMap::CollisionResult under = CollideGridFloor(m_position, here, -1);
    return under.type != PhysicalMap::k_hitNone && !PathFindingGrid::Walkable(static_cast<PathFindingGrid::Tile>(here));
}

// ---- following and attachment

void GameObject::SetFollowObject(GameObject* object)
{
    if (!object)
    {
        m_followObject = nullptr;
        SetFlag(2, (m_initialFlags & static_cast<std::uint32_t>(GetConstant(19, 2))) != 0);
        return;
    }
    SceneObject* followed = object->GetSceneObject();
    ISceneNode* root = followed ? followed->GetRootNode() : nullptr;
    if (!root)
        return;
    m_followNode = nullptr;
    object->Synchronize3dObject();
    if (m_followNodeName && m_followNodeName[0])
        if (ISceneNode* node = followed->FindNodeByPrefix(m_followNodeName))
        {
            root->updateAbsolutePosition(true);
            m_followNode = node;
            SetPosition(node->getAbsolutePosition());
            m_rotation.Y = yawOfNode(*node);
        }
    if (!m_followNode)
        m_followNode = root;
    Character* self = IsMainCharacter() ? dynamic_cast<Character*>(this) : nullptr;
    FPArms* arms = self ? self->GetFPArms() : nullptr;
    // Crouched, the player rides as low as its view (the offset is zero or below).
    if (arms && self->IsCrouched())
        m_position.Y += static_cast<float>(arms->GetCrouchOffset());
    m_followObject = object;
    m_followWorldPosition = m_position;
    m_followOffset = object->GetLocalPosition(m_position, m_followNode);
    if (arms)
        arms->SetFollowFloorY();
    SetFlag(2, object->HasFlag(2));
}

bool GameObject::AttachToObject(GameObject* object, const char* dummyName)
{
    if (!object || !dummyName)
        return false;
    ISceneNode* dummy = object->FindDummy(dummyName);
    if (!dummy)
        return false;
    if (SceneRoom* room = m_room)
    {
        room->RemoveObject(this);
        room->AddObject(this);
    }
    m_attachedObject = object;
    AttachToNode(dummy);
    return true;
}

void GameObject::AttachToNode(ISceneNode* node)
{
    if (node == m_attachedNode)
        return;
    m_attachedNode = node;
    ISceneNode* root = m_sceneObject ? m_sceneObject->GetRootNode() : nullptr;
    if (!root || !node)
        return;
    root->setPosition(vector3d<float>(0.f, 0.f, 0.f));
    root->setRotation(quaternion());
    SceneObject::AttachNodeTo(root, node);
    if (m_sceneObject->GetSegmentGroup())
        SceneObject::ForceStopIteration(root, true);
}

void GameObject::Detach()
{
    if (!m_attachedNode)
        return;
    if (ISceneNode* root = m_sceneObject ? m_sceneObject->GetRootNode() : nullptr)
    {
        SceneObject::DetachNodeFrom(root, m_attachedNode);
        root->setPosition(vector3d<float>(0.f, 0.f, 0.f));
        root->setRotation(quaternion());
        if (m_sceneObject->GetSegmentGroup())
            SceneObject::ForceStopIteration(root, false);
    }
    m_attachedObject = nullptr;
    m_attachedNode = nullptr;
}

void GameObject::DetachOwnedObjects()
{
    GameObjectList* list = m_namedOwner && m_world ? m_world->GetGameObjectList() : nullptr;
    if (!list)
        return;
    const IterationConditionOwner owned(this);
    for (GameObject* object = list->GetFirst(&owned, false); object; object = list->GetNext(&owned, object, false))
        object->Detach();
}

ISceneNode* GameObject::FindDummy(const char* name) const
{
    ISceneNode* root = m_sceneObject ? m_sceneObject->GetRootNode() : nullptr;
    return root && name ? root->getSceneNodeFromName(name) : nullptr;
}

vector3d<float> GameObject::GetLocalPosition(const vector3d<float>& point, ISceneNode* node) const
{
    if (!node)
        node = m_sceneObject ? m_sceneObject->GetRootNode() : nullptr;
    if (!node)
        return point;
    korin::core::CMatrix4<float> inverse;
    if (!node->getAbsoluteTransformation().getInverse(inverse))
        return point;
    vector3d<float> out;
    inverse.transformVect(out, point);
    return out;
}

vector3d<float> GameObject::GetAbsolutePosition(const vector3d<float>& point, ISceneNode* node) const
{
    if (!node)
        node = m_sceneObject ? m_sceneObject->GetRootNode() : nullptr;
    if (!node)
        return point;
    vector3d<float> out;
    node->getAbsoluteTransformation().transformVect(out, point);
    return out;
}

// ---- the 3D object

void GameObject::Synchronize3dObject()
{
    if (m_sceneObject)
    {
        Validate3DObject();
        SyncRootNode();
    }
    SetState(5, false);
}

void GameObject::SyncRootNode()
{
    ISceneNode* root = m_sceneObject ? m_sceneObject->GetRootNode() : nullptr;
    if (!root)
        return;
    root->setVisible(HasFlag(27));
    if (m_attachedNode)
    {
        // The node it hangs on places it: its own transform stays the identity.
        root->setPosition(vector3d<float>(0.f, 0.f, 0.f));
        root->setRotation(quaternion());
        if (ISceneNode* motion = m_sceneObject->GetMotionNode())
        {
            motion->setPosition(vector3d<float>(0.f, 0.f, 0.f));
            motion->setRotation(quaternion());
        }
        if (m_attachedObject && m_attachedObject->GetSceneObject() &&
            m_attachedObject->GetSceneObject()->IsSkinnigDirty())
            m_sceneObject->SetSkinningDirty(true);
        return;
    }
    root->setPosition(m_position);
    quaternion yaw, roll, pitch;
    yaw.set(0.f, m_rotation.Y, 0.f);
    roll.set(0.f, 0.f, m_rotation.Z);
    pitch.set(m_rotation.X, 0.f, 0.f);
    root->setRotation(yaw * roll * pitch);
    if (m_useMeshBox)
        root->setScale(m_scale);
    root->updateAbsolutePosition(false);
}
