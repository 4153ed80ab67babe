/*
 * Holds what placed objects have in common: flag, state and trigger bits, raw links to other
 * objects, and the path from spawn to deletion. Flags and states are named by an index into
 * constant groups 19 and 20, whose values are the masks. Requests such as NeedsSync or
 * NeedsUnspawn only set a state bit, which is acted on later. Unspawn clears the flags and links
 * and passes down to owned objects; Respawn restores the initial flags and looks the target up by
 * name again. ForgetObject must run before a link to a deleted object is followed.
 */
#include "game/objects/GameObject.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <strings.h>

#include "game/app/Constants.h"
#include "game/characters/Character.h"
#include "game/objects/GameObjectList.h"
#include "game/objects/GameObjectAnimOwner.h"
#include "game/objects/GameObjectManager.h"
#include "game/objects/GameObjectShadow.h"
#include "game/objects/Grenade.h"
#include "game/objects/IterationCondition.h"
#include "game/objects/SpawnPoint.h"
#include "game/objects/Weapon.h"
#include "engine/scene/ISceneNode.h"
#include "game/world/AnimScript.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/SceneRoom.h"
#include "game/world/ShadowManager.h"
#include "game/world/World.h"

using korin::core::aabbox3d;
using korin::core::vector3d;

// The low corner fills 0 to 2 and the high one 3 to 5. GetSize subtracts in that order, so swapped
// corners would give negative sizes.
void GameObject::Box::Set(const vector3d<float>& lo, const vector3d<float>& hi)
{
    v[0] = lo.X;
    v[1] = lo.Y;
    v[2] = lo.Z;
    v[3] = hi.X;
    v[4] = hi.Y;
    v[5] = hi.Z;
}

// ---- construction and destruction

GameObject::GameObject() {}

// The starting state is itself a constant, so the constants must be loaded before an object is
// made with a world.
GameObject::GameObject(int classId, GameObject* owner, World& world)
    : m_classId(classId), m_state(static_cast<std::uint32_t>(GetConstant(20, 3))), m_world(&world), m_owner(owner)
{
    // Unspawn and Respawn look for owned objects only when this mark is set; an owner without it
    // would leave its objects behind.
    if (owner)
        owner->m_namedOwner = true;
}

GameObject::~GameObject()
{
    // A doorway keeps pointers to the objects standing in it and tells them when it goes; it
    // must not outlive its knowledge of this one (the world deletes its objects before its
    // rooms and portals).
    if (m_portal)
        m_portal->RemoveObject(this);
    // State 7 decides whether the 3D object is deleted here or only let go. PreDelete clears the
    // flags but not the state bits, so the test still holds after it.
    if (HasState(7))
        delete m_sceneObject;
    m_sceneObject = nullptr;
    delete m_animScript;
    delete m_backgroundAnimScript;
    delete m_syncRecord;
    delete m_shadow;
    delete m_animOwner;
    delete[] m_name;
    delete[] m_initialTargetName;
    delete[] m_animPrefix;
    delete[] m_baseAnim;
    delete m_automat;
    delete[] m_targets;
    delete[] m_followNodeName;
    delete[] m_motionNodeName;
}

// ---- constants
// An object made without a world (the callers' doubles) may live where no constants were
// loaded: it has no flags, state bits or class to test, and setting them does nothing.

void GameObject::SetFlag(int index, bool on)
{
    if (!m_world)
        return;
    const std::uint32_t mask = static_cast<std::uint32_t>(GetConstant(19, index));
    // The constant is already a mask and not a bit number, so it is not shifted.
    m_flags = on ? (m_flags | mask) : (m_flags & ~mask);
}

void GameObject::SetState(int index, bool on)
{
    if (!m_world)
        return;
    const std::uint32_t mask = static_cast<std::uint32_t>(GetConstant(20, index));
    m_state = on ? (m_state | mask) : (m_state & ~mask);
}

// ---- the virtual operations

void GameObject::CollectGameObjectPool(GameObjectPool&) {}

// Only the count is written, so the caller must not read the array after a count of 0.
void GameObject::GetDependencies(GameObject**, int& count, int) { count = 0; }

void GameObject::Activate(GameObject* user, bool on)
{
    // The comparison stands before SetFlag, since only a change asks for a sync and wakes the
    // room. The user is replaced on every call, even when nothing else changes.
    if (IsActive() != on)
    {
        NeedsSync();
        if (m_room)
            m_room->Activate(this);
    }
    SetFlag(0, on);
    SetUser(user);
}

void GameObject::OnObjectCreated(GameObject*) {}

void GameObject::OnCharacterSpawned(GameObject* character)
{
    if (!character)
        return;
    // A character that is this object's target is not made to walk round it.
    if (m_obstructsCharacters && character != m_target)
        if (Character* spawned = dynamic_cast<Character*>(character))
            spawned->AddLocalObstructor(this);
    if (!IsUnspawned() && !m_target && m_initialTargetName && m_initialTargetName[0])
    {
        const char* name = character->GetName();
        // Only the length of the stored name is compared, without regard to case, so a stored
        // "guard" accepts a character named "Guard_02". The first match wins, as a target already
        // set skips this step.
        if (name && strncasecmp(name, m_initialTargetName, std::strlen(m_initialTargetName)) == 0)
            SetTarget(character);
    }
}

void GameObject::OnObjectDeleted(GameObject* object)
{
    if (object && object == m_target)
        SetTarget(nullptr);
}

// Clears links that would otherwise dangle. One object may be target, user and triggerer at once,
// so the tests are independent of each other and not an else chain.
void GameObject::ForgetObject(GameObject* deleted)
{
    if (!deleted)
        return;
    if (m_target == deleted)
        SetTarget(nullptr);
    if (m_owner == deleted)
        m_owner = nullptr;
    if (m_user == deleted)
        m_user = nullptr;
    if (m_triggerer == deleted)
        m_triggerer = nullptr;
    if (m_followObject == deleted)
    {
        m_followObject = nullptr;
        m_followNode = nullptr;
    }
    if (m_attachedObject == deleted)
        Detach();
    // A character walks round its local obstructors every step: a deleted one must leave its table.
    if (Character* self = IsCharacter() ? dynamic_cast<Character*>(this) : nullptr)
        self->RemoveLocalObstructor(deleted);
}

void GameObject::SetTarget(GameObject* object) { m_target = object; }

// Each identifier is one bit, so sending the same one twice before Triggered reads it counts once.
void GameObject::Trigger(GameObject* user, int id, GameObject* triggerer)
{
    // Only 32 bits exist; an identifier outside them sets nothing but is a trigger all the same.
    if (id >= 0 && id < 32)
        m_triggers |= 1u << id;
    SetUser(user);
    if (m_room)
        m_room->Activate(this);
    if (IsClass(11))
        StartSpawnPointForceUpdate();
    // A null triggerer keeps the previous one, whereas the user above is replaced even by null.
    if (triggerer)
        m_triggerer = triggerer;
}

void GameObject::StartSpawnPointForceUpdate()
{
    // The class number alone does not prove the type, so the cast decides and another type is left
    // as it is.
    if (auto* point = dynamic_cast<SpawnPoint*>(this))
        point->StartForceUpdate();
}

void GameObject::SetPosition(const vector3d<float>& position) { m_position = position; }

void GameObject::SetRotation(const vector3d<float>& rotation) { m_rotation = rotation; }

void GameObject::SetScale(const vector3d<float>& scale) { m_scale = scale; }

// Tilts the object along a direction by splitting the elevation angle over the X and Z rotations;
// the Y rotation stays as it was. Direction (1, 1, 0) has yaw 0 and elevation 0.785, giving X 0
// and Z -0.785. A zero vector gives angles of 0, leaving only the extra pitch.
void GameObject::SetDirection(const vector3d<float>& direction, float extraPitch)
{
    const float yaw = std::atan2(direction.Z, direction.X);
    const float e = std::atan2(direction.Y, std::sqrt(direction.X * direction.X + direction.Z * direction.Z)) +
                    extraPitch;
    m_rotation.X = e * std::sin(yaw);
    m_rotation.Z = -e * std::cos(yaw);
}

void GameObject::On3dObjectChanged()
{
    Detach();
    if (m_sceneObject)
    {
        // The reset comes before Synchronize3dObject, since it could undo the placement; the
        // absolute position is brought up to date last.
        m_sceneObject->ResetToInitialState();
        Synchronize3dObject();
        if (korin::scene::ISceneNode* root = m_sceneObject->GetRootNode())
            root->updateAbsolutePosition(false);
    }
    // OnRegisteredForRendering set this for the old 3D object; the new one has yet to be
    // registered.
    SetState(10, false);
}

void GameObject::PreDelete()
{
    if (m_portal)
        m_portal->RemoveObject(this);
    if (m_room)
        m_room->RemoveObject(this);
    // Cleared before UpdateObstruction, so that flag 21 (see SetObstruct) is already off when it
    // runs.
    m_flags = 0;
    m_owner = nullptr;
    UpdateObstruction();
    if (m_sceneObject && HasState(7))
        SwitchAnim(-1);
    Detach();
}

void GameObject::Unspawn(bool)
{
    SetState(6, false);
    // Flag 1 turns the unspawn into a respawn request: flags, owner and owned objects all stay as
    // they are.
    if (HasFlag(1))
    {
        SetState(4, true);
        return;
    }
    m_flags = 0;
    // The owner is dropped before the owned objects are walked, so two objects that own each other
    // do not unspawn one another without end.
    m_owner = nullptr;
    SetState(8, true);
    SetState(10, false);
    if (m_sceneObject && HasState(7))
        SwitchAnim(-1);
    Detach();
    UpdateObstruction();
    // The network record stays with the object until it is deleted: whoever was handed it
    // never holds a freed record.
    // Only an object that was ever named an owner can own one: a pooled object made by the
    // thousand would otherwise walk every object made before it.
    GameObjectList* list = m_namedOwner && m_world ? m_world->GetGameObjectList() : nullptr;
    if (list)
    {
        // The owned objects are taken first and each asked once: an object that keeps itself
        // spawned (flag 19/1) stays in the spawned walk and would be found again and again.
        const IterationConditionOwner owned(this);
        std::vector<GameObject*> objects;
        for (GameObject* object = list->GetFirst(&owned, false); object; object = list->GetNext(&owned, object, false))
            objects.push_back(object);
        // Tested again just before the call, because unspawning an earlier object may have taken
        // this one with it.
        for (GameObject* object : objects)
            if (!object->IsUnspawned())
                object->Unspawn(false);
    }
    // The array itself is kept and freed only by the destructor.
    for (int i = 0; i < m_targetCount; ++i)
        m_targets[i] = nullptr;
    m_targetCount = 0;
}

void GameObject::Respawn()
{
    const int now = m_world ? m_world->GetWorldClock() : 0;
    // Life time and time since the last update both count from here.
    m_spawnTime = m_lastUpdateTime = now;
    Validate3DObject();
    if (GameObjectList* list = m_namedOwner && m_world ? m_world->GetGameObjectList() : nullptr)
    {
        GameObject* owned[k_maxOwnedObjects];
        int count = 0;
        const IterationConditionOwner filter(this);
        list->FillList(&filter, k_maxOwnedObjects, owned, count, true);
        for (int i = 0; i < count; ++i)
        {
            // The position is set first because the owned object's Respawn records it as its
            // initial position. At most k_maxOwnedObjects are brought back, each passing the
            // respawn on to its own.
            owned[i]->SetPosition(m_position);
            owned[i]->Respawn();
        }
    }
    // Unspawn cleared the flags, so they must be back before flags 11 and 12 are tested below.
    m_flags = m_initialFlags;
    SetState(8, false);
    SetState(4, false);
    // The old target goes first, so a name that finds nobody cannot leave it in place.
    m_target = nullptr;
    SetTargetByName(m_initialTargetName);
    ClearTriggers();
    InitFloor();
    InitRoom();
    if (m_sceneObject)
        m_sceneObject->ResetToInitialState();
    NeedsSync();
    // The initial values are taken from where the object is now, so a caller that wants it
    // elsewhere must move it before Respawn.
    m_initialRotation = m_lastRotation = m_rotation;
    m_initialPosition = m_position;
    if (!(IsMainCharacter() && m_world && m_world->IsInRailMode()))
        m_followObject = nullptr;
    // A running automat is left. It is entered again here only when the respawn comes from inside
    // its own update, which would otherwise go on with an automat that has been exited.
    if (m_automat && m_automat->IsEntered())
    {
        m_automat->Exit();
        if (m_insideAutomatUpdate)
            m_automat->Enter();
    }
    if (m_world && HasFlag(11))
        m_world->CacheForceActivateRoomObjs();
    if (m_world && HasFlag(12))
        if (CustomSceneManager* scene = m_world->GetSceneManager())
            scene->CreateUnroomedObjectsList(m_world->GetGameObjectManager());
    SnapOnFloor(false);
}

void GameObject::SetUniformScale(float scale)
{
    // The same factor on every axis; the 3D object takes it at the next synchronisation.
    SetScale(korin::core::vector3d<float>(scale, scale, scale));
    NeedsSync();
}

// Floor and room are looked up again because both depend on the position just copied. The scale is
// not copied.
void GameObject::WarpToObject(GameObject* where, int)
{
    if (!where)
        return;
    SetPosition(where->GetPosition());
    SetRotation(where->GetRotation());
    UpdateFloor(false);
    UpdateRoom(false);
}

// ---- identity

bool GameObject::IsCharacter() const { return IsClass(1) || IsClass(16); }

bool GameObject::IsMainCharacter() const
{
    // The character flags belong to the characters, which answer for themselves.
    return false;
}

bool GameObject::IsAPlayerCharacter() const
{
    // The network record outlives Unspawn, so it does not prove that a player is present; flag 18,
    // which Unspawn clears, is needed as well.
    return IsMainCharacter() || (IsCharacter() && m_syncRecord && HasFlag(18));
}

bool GameObject::IsOrIsOwnedByMainCharacter() const
{
    // A chain of owners that loops back is walked once around.
    int steps = 0;
    // The object itself is asked first, then up to 63 owners above it.
    for (const GameObject* object = this; object && steps < 64; object = object->GetOwner(), ++steps)
        if (object->IsMainCharacter())
            return true;
    return false;
}

static bool isHumanOfFaction(const GameObject& object, int faction)
{
    if (!object.IsCharacter())
        return false;
    const Character* character = dynamic_cast<const Character*>(&object);
    // The whole mask must equal the faction: mask 3 does not match faction 1, although sharing a
    // bit is enough in CoverZone::ServesMainCharacter.
    return character && character->GetTeamMask() == static_cast<std::uint32_t>(faction) && character->IsHuman();
}

bool GameObject::IsAllyCharacter() const { return m_world && isHumanOfFaction(*this, GetConstant(13, 1)); }

bool GameObject::IsEnemyCharacter() const { return m_world && isHumanOfFaction(*this, GetConstant(13, 0)); }

bool GameObject::IsTriggerZone() const { return IsClass(14) || IsClass(8) || IsClass(18); }

bool GameObject::IsInitialized() const { return HasState(0); }

bool GameObject::IsInNeedOfSync() const { return HasState(5); }

bool GameObject::IsInNeedOfUnspawn() const { return HasState(6); }

bool GameObject::IsUnspawned() const { return HasState(8); }

bool GameObject::IsVisible() const { return HasFlag(27); }

bool GameObject::IsShootable() const { return HasFlag(23); }

bool GameObject::IsMeleeable() const { return HasFlag(19); }

bool GameObject::CanSnapOnFloor() const { return HasFlag(25); }

// ---- setters and accessors

void GameObject::NeedsSync() { SetState(5, true); }

void GameObject::NeedsRespawn() { SetState(4, true); }

void GameObject::NeedsUnspawn() { SetState(6, true); }

void GameObject::SetVisible(bool visible)
{
    SetFlag(27, visible);
    NeedsSync();
}

void GameObject::SetObstruct(bool obstructs)
{
    // The grid follows at the next update.
    SetFlag(21, obstructs);
}

// Reading clears all 32 bits, so a Triggered call after this finds nothing.
bool GameObject::TriggeredAny()
{
    const bool any = m_triggers != 0;
    m_triggers = 0;
    return any;
}

// Reports a trigger once and clears its bit: with bits 1 and 2 set, asking for 1 returns true and
// leaves only bit 2. Identifiers outside 0 to 31 were not stored, and shifting by them would be
// undefined.
bool GameObject::Triggered(int id)
{
    if (id < 0 || id >= 32)
        return false;
    const std::uint32_t bit = 1u << id;
    const bool set = (m_triggers & bit) != 0;
    m_triggers &= ~bit;
    return set;
}

void GameObject::SetUser(GameObject* user)
{
    m_user = user;
    // A stored name of exactly "user" ties the target to the user, so it is resolved again once
    // m_user has changed.
    if (m_initialTargetName && std::strcmp(m_initialTargetName, "user") == 0)
        SetTargetByName(m_initialTargetName);
}

int GameObject::GetFloorIndex() const
{
    // Both no hit and a hit on something other than a floor give -1.
    return m_floor.type == PhysicalMap::k_hitFloor && m_floor.IsHit() ? m_floor.index : -1;
}

vector3d<float> GameObject::GetDirection() const
{
    // A unit vector on the ground: yaw 0 faces +Z and a quarter turn faces -X.
    return vector3d<float>(-std::sin(m_rotation.Y), 0.f, std::cos(m_rotation.Y));
}

vector3d<float> GameObject::GetSize() const
{
    // The scaled extents of the local box, not turned by the rotation: a box from -50 to 50 with
    // scale 2.5 measures 250.
    return vector3d<float>((m_localBox.v[3] - m_localBox.v[0]) * m_scale.X,
                           (m_localBox.v[4] - m_localBox.v[1]) * m_scale.Y,
                           (m_localBox.v[5] - m_localBox.v[2]) * m_scale.Z);
}

int GameObject::GetLifeTime() const { return m_world ? m_world->GetWorldClock() - m_spawnTime : 0; }

int GameObject::GetTimeSinceLastUpdate() const { return m_world ? m_world->GetWorldClock() - m_lastUpdateTime : 0; }

bool GameObject::WasUpdatedLastFrame() const
{
    // An update during the previous frame or the current one counts. Without a world there is no
    // clock to compare, and the answer is true.
    return !m_world || m_lastUpdateTime >= m_world->GetPreviousWorldClock();
}

GameObject* GameObject::GetRandomTarget() const
{
    // The table comes before the single target; testing the count also keeps the remainder from
    // dividing by zero.
    if (m_targets && m_targetCount > 0)
        return m_targets[std::rand() % m_targetCount];
    return m_target;
}

GameObject* GameObject::GetTargetEntry(int index) const
{
    return m_targets && index >= 0 && index < m_targetCount ? m_targets[index] : nullptr;
}

StateAutomat::State* GameObject::GetCurrentState() const { return m_automat ? m_automat->GetCurrentState() : nullptr; }

bool GameObject::ShouldRender() const
{
    if (!m_sceneObject)
        return false;
    // An attached object whose 3D object hangs under another one is drawn with it.
    if (m_attachedNode && m_sceneObject->GetRootNode() && m_sceneObject->GetRootNode()->getParent() == m_attachedNode)
        return false;
    // While a sync is pending the 3D object may still have its old placement, so it is not drawn.
    return !HasState(5);
}

SceneObject* GameObject::Validate3DObject()
{
    if (m_world && HasState(2))
    {
        // The resource number is read from the present 3D object before the pointer is replaced.
        // With -1 there is nothing to ask the world for, and the present object stays.
        const int resource = m_sceneObject ? m_sceneObject->GetResourceId() : -1;
        if (resource != -1)
        {
            m_sceneObject = m_world->GetShared3DObject(resource, this);
            On3dObjectChanged();
        }
    }
    return m_sceneObject;
}

void GameObject::OnRegisteredForRendering()
{
    SetState(10, true);
    if (m_world && HasFlag(16))
        if (ShadowManager* shadows = m_world->GetShadowManager())
        {
            // Made at the first registration, reused by later ones and freed by the destructor.
            if (!m_shadow)
                m_shadow = new GameObjectShadow(*this);
            shadows->RegisterShadow(m_shadow);
        }
}

korin::core::vector3d<float> GameObjectShadow::GetPosition() const { return m_object.GetPosition(); }

// On false the height is left untouched, so the caller must test the result before using it.
bool GameObjectShadow::GetFloorHeight(float& height) const
{
    if (!m_object.GetFloor().IsHit())
        return false;
    height = m_object.GetFloor().position.Y;
    return true;
}

void GameObjectShadow::GetBoundingVolume(korin::core::aabbox3d<float>& box) const { m_object.GetBoundingVolume(box); }
