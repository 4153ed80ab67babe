#pragma once
// The base of every object placed in a level: characters, the first-person arms, weapons,
// grenades, rockets, turrets, vehicles, zones, pick-ups, weapon racks, spawn points and plain
// props. It holds what all of them share: identity (class, metatype, name), flag and state bit
// sets, the transform, the local box, the room and portal it is registered in, the floor under
// it, its 3D object, its own state automat, its target and target list, its owner, an
// attachment to a scene node or a followed object, a timed warp and its network record.
//
// Class identifiers are values of constants group 21, object flags masks of group 19 and state
// bits masks of group 20, always read through GetConstant: the code never compares with a
// literal value. In the comments, flag 19/n means the mask GetConstant(19, n) tested against
// the flags, state 20/n the same against the state bits, class 21/n the class GetConstant(21, n).
//
// Loading and initialisation are in GameObjectLoad.cpp, rooms, floors and obstruction in
// GameObjectRooms.cpp, the target names in GameObjectTargets.cpp, the frame update and motion in
// GameObjectUpdate.cpp, the automat hooks in GameObjectAutomat.cpp, the script instructions in
// GameObjectScript.cpp, and the effects and the network record in GameObjectEffects.cpp.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

#include "engine/core/aabbox3d.h"
#include "engine/core/rect.h"
#include "engine/core/vector2d.h"
#include "engine/core/vector3d.h"
#include "game/app/Constants.h"
#include "game/app/StateAutomat.h"
#include "game/characters/PhysicalMap.h"
#include "game/world/SceneObject.h"

namespace korin {
namespace scene {
class ISceneNode;
} // namespace scene
} // namespace korin

namespace Structs {
struct GameObjectBasic;
struct GameObjectState;
} // namespace Structs

class AnimScript;
class GameObjectState;
class GameObjectAnimOwner;
class GameObjectShadow;
class DataStream;
class GameObjectList;
class GameObjectPool;
class ScenePortal;
class SceneRoom;
class Weapon;
class World;

// The network record of a level object: x and z (int16 each), the yaw (int8), and a byte of
// two signed nibbles (the arms' pitch, the floor index). Characters append their own fields
// (4 bytes); every record has room for them, so that a character never reads or writes past
// a record that a caller made for a plain object.
struct SyncStateGameObject
{
    static constexpr int k_size = 6;
    static constexpr int k_characterSize = 10;
    std::uint8_t bytes[k_characterSize] = {};
};

class GameObject : public StateAutomat::Interface, public StateAutomat::FieldShortcuts
{
public:
    // A rectangle projected to viewport pixels; not valid when the projection failed.
    struct ScreenRect
    {
        float x0 = 0.f;
        float y0 = 0.f;
        float x1 = 0.f;
        float y1 = 0.f;
        bool valid = false;

        bool Contains(float x, float y) const { return valid && x >= x0 && x <= x1 && y >= y0 && y <= y1; }
    };

    // A box as six floats: minimum x, y, z, maximum x, y, z.
    struct Box
    {
        float v[6] = {};

        korin::core::vector3d<float> Min() const { return {v[0], v[1], v[2]}; }
        korin::core::vector3d<float> Max() const { return {v[3], v[4], v[5]}; }
        void Set(const korin::core::vector3d<float>& lo, const korin::core::vector3d<float>& hi);
    };

    // What was last marked as obstacle in the path-finding grid.
    struct ObstructionRecord
    {
        bool marked = false;
        Box box;
        // The grid of the marking; −1 when none.
        int grid = -1;
    };

    // The most entries a wildcard target name gathers.
    static constexpr int k_maxWildcardTargets = 128;
    // The most owned objects moved and respawned with their owner.
    static constexpr int k_maxOwnedObjects = 32;
    // Formatted pattern names are built in a buffer of this size.
    static constexpr int k_maxPatternName = 256;

    // An object of a class (constants group 21), with an owner (may be null), in a world.
    GameObject(int classId, GameObject* owner, World& world);
    // An object without world, for the callers' doubles: class 0, no owner, state 0. Nothing
    // that needs the world or the constants runs on it unless the double provides it.
    GameObject();
    virtual ~GameObject();

    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    // ---- the automat's interface: the state records and classes, the condition leaves, and
    // the entry and update of a state (GameObjectAutomat.cpp)
    Structs::SA_State* SA_CreateStateData(int type, DataStream& stream) override;
    StateAutomat::State* SA_CreateState(StateAutomat& automat, const Structs::SA_State& record) override;
    void SA_RecycleState(StateAutomat& automat, StateAutomat::State& state) override;
    // The object's value (11), activity (24) and target (83) are answered from its fields: a
    // class that answers one of them before this one leaves it out of SA_FieldConditions.
    int SA_CheckCondition(const StateAutomat::State& state, int condition) override;
    void SA_OnFocusGain(StateAutomat::State& state) override;
    // Both do nothing without a 3D object, which SA_QuietWhileNull tells the automat: a
    // class that overrides either gives no such field.
    void SA_OnUpdate(StateAutomat::State& state, int dt) override;
    void SA_OnFocusLost(StateAutomat::State& state) override;

    // ---- the virtual operations, in the model's order
    virtual bool IsRocketLauncher() const { return false; }
    virtual bool IsWeaponTurret() const { return false; }
    // Fills the object from its level record; takes over the record's strings and lists.
    virtual void Load(Structs::GameObjectBasic& record);
    virtual void PreloadBaseAnimations();
    // Loads into `scene` every animation the base animation name `base` stands for on `object`
    // (a wildcard name stands for up to 32). When the name's own resource exists,
    // `baseAnimId` becomes its id in the scene and the answer is true; otherwise it is left.
    static bool PreloadBaseAnimationsOf(const char* base, GameObject& object, SceneObject& scene, bool skipIfResolved,
                                        std::int32_t& baseAnimId);
    virtual void Initialize();
    // Adds what pooled objects this object will spawn; the base needs none.
    virtual void CollectGameObjectPool(GameObjectPool& pool);
    // Resolves the animations of every automat state (with a 3D object).
    virtual void ResolveStateAnims();
    // Resolves again the states that play by the holder's weapons, once the weapons held have
    // changed hands.
    void ResolveWeaponStateAnims();
    // The objects to initialise before this one; `capacity` is the array's size. Base: none.
    virtual void GetDependencies(GameObject** out, int& count, int capacity);
    virtual void Activate(GameObject* user, bool on);
    virtual void OnObjectCreated(GameObject* object);
    virtual void OnCharacterSpawned(GameObject* character);
    virtual void OnObjectDeleted(GameObject* object);
    virtual void SetTarget(GameObject* object);
    virtual void Trigger(GameObject* user, int id, GameObject* triggerer);
    virtual void GetBoundingVolume(korin::core::aabbox3d<float>& box) const;
    virtual void GetObstructBox(korin::core::aabbox3d<float>& box) const;
    virtual void SetPosition(const korin::core::vector3d<float>& position);
    virtual void SetRotation(const korin::core::vector3d<float>& rotation);
    virtual void SetScale(const korin::core::vector3d<float>& scale);
    // Yaw from the direction's x and z; pitch and roll from its slope plus the extra pitch.
    virtual void SetDirection(const korin::core::vector3d<float>& direction, float extraPitch);
    virtual const char* GetBaseAnim() const { return m_baseAnim; }
    virtual int GetBaseAnimId() const { return m_baseAnimId; }
    // The frame update shared by every object; derived classes call it from their own.
    virtual void Update(int dt);
    // Copies the transform into the 3D object.
    virtual void Synchronize3dObject();
    virtual void On3dObjectChanged();
    virtual void UpdateWarpTo(int dt);
    virtual void ProcessScriptInstruction(int id, int argument);
    virtual void PreDelete();
    // The argument is not used by the base.
    virtual void Unspawn(bool flag);
    virtual void Respawn();
    virtual void AttachToNode(korin::scene::ISceneNode* node);
    // The screen rectangle of the bounding volume; not valid with fewer than two corners on screen.
    virtual ScreenRect CalculateScreenBoundingBox() const;
    // Takes the position and rotation of `where`, then its floor and room; the int is unused.
    virtual void WarpToObject(GameObject* where, int unused);
    virtual SyncStateGameObject* MP_CreateSyncState(int& size);
    virtual void MP_SyncStateTo(SyncStateGameObject& record) const;
    virtual void MP_SyncStateFrom(const SyncStateGameObject& record);

    // ---- behind the model's operations, which the classes of level objects extend
    // Drops every link to an object about to be deleted. The manager calls it on each object
    // that stays once all deletion notices have run, since a notice itself may leave a link
    // (a zone's exit triggers its targets with the leaving object).
    virtual void ForgetObject(GameObject* deleted);
    // The screen rectangle as the HUD reads it (x0, y0, x1, y1); false when not valid.
    virtual bool CalculateScreenBoundingBox(korin::core::rect<float>& box);
    // The automat's shortcuts (GameObjectAutomat.cpp). Declared here, behind the model's
    // operations, since overriding them gives them entries in this table too.
    int SA_FieldConditions(StateAutomat::FieldCondition* out, int capacity) const override;
    const void* SA_QuietWhileNull() const override { return &m_sceneObject; }

    // ---- identity
    virtual int GetClassId() const { return m_classId; }
    virtual int GetMetatypeId() const { return m_metatype; }
    virtual const char* GetName() const { return m_name; }
    // Class 21/1 or 21/16 (vehicles are characters).
    virtual bool IsCharacter() const;
    virtual bool IsMainCharacter() const;
    virtual bool IsAPlayerCharacter() const;
    bool IsOrIsOwnedByMainCharacter() const;
    virtual bool IsAllyCharacter() const;
    virtual bool IsEnemyCharacter() const;
    bool IsTriggerZone() const;
    bool IsInitialized() const;
    bool IsInNeedOfSync() const;
    bool IsInNeedOfUnspawn() const;
    virtual bool IsUnspawned() const;
    virtual bool IsVisible() const;
    // Final: the automat's conditions ask it for every object every tick, without a call.
    virtual bool IsActive() const final { return HasFlag(0); }
    bool IsShootable() const;
    bool IsMeleeable() const;
    bool CanSnapOnFloor() const;
    bool IsAttached() const { return m_attachedNode != nullptr; }

    // ---- setters and accessors
    void NeedsSync();
    void NeedsRespawn();
    void NeedsUnspawn();
    virtual void SetVisible(bool visible);
    virtual void SetObstruct(bool obstructs);
    // Whether any trigger bit was set; clears them all.
    virtual bool TriggeredAny();
    // Whether trigger bit `id` was set; clears it.
    bool Triggered(int id);
    void ClearTriggers() { m_triggers = 0; }
    void SetUser(GameObject* user);
    GameObject* GetUser() const { return m_user; }
    GameObject* GetTriggerer() const { return m_triggerer; }

    const korin::core::vector3d<float>& GetPosition() const { return m_position; }
    const korin::core::vector3d<float>& GetInitialPosition() const { return m_initialPosition; }
    // Radians: x pitch, y yaw, z roll.
    const korin::core::vector3d<float>& GetRotation() const { return m_rotation; }
    const korin::core::vector3d<float>& GetInitialRotation() const { return m_initialRotation; }
    const korin::core::vector3d<float>& GetLastRotation() const { return m_lastRotation; }
    const korin::core::vector3d<float>& GetScale() const { return m_scale; }
    const PhysicalMap::CollisionResult& GetFloor() const { return m_floor; }
    // The path-finding index of the floor under it; −1 when the floor is not a floor hit.
    virtual int GetFloorIndex() const;
    virtual SceneRoom* GetRoom() const { return m_room; }
    ScenePortal* GetPortal() const { return m_portal; }
    World* GetWorld() const { return m_world; }
    virtual GameObject* GetTarget() const { return m_target; }
    virtual GameObject* GetOwner() const { return m_owner; }
    korin::core::vector3d<float> GetPositionDelta() const { return m_positionDelta; }
    virtual float GetDegreesPerSeconds() const { return 0.f; }
    korin::core::vector3d<float> GetDirection() const;
    korin::core::vector3d<float> GetSize() const;
    virtual int GetLifeTime() const;
    virtual int GetTimeSinceLastUpdate() const;
    virtual bool WasUpdatedLastFrame() const;
    virtual int GetSpawnTime() const { return m_spawnTime; }
    int GetLastUpdateTime() const { return m_lastUpdateTime; }
    void SetLastUpdateTime(int time) { m_lastUpdateTime = time; }
    GameObject* GetRandomTarget() const;
    StateAutomat::State* GetCurrentState() const;
    StateAutomat* GetAutomat() const { return m_automat; }
    virtual bool ShouldRender() const;
    SceneObject* Validate3DObject();
    virtual SceneObject* GetSceneObject() const { return m_sceneObject; }
    virtual void OnRegisteredForRendering();

    int GetFlags() const { return static_cast<int>(m_flags); }
    void SetFlags(int flags) { m_flags = static_cast<std::uint32_t>(flags); }
    std::uint32_t GetInitialFlags() const { return m_initialFlags; }
    std::uint32_t GetState() const { return m_state; }
    void SetStateBits(int bits) { m_state |= static_cast<std::uint32_t>(bits); }
    void ClearStateBits(int bits) { m_state &= ~static_cast<std::uint32_t>(bits); }
    std::uint32_t GetTriggers() const { return m_triggers; }
    const char* GetInitialTargetName() const { return m_initialTargetName; }
    const char* GetAnimPrefix() const { return m_animPrefix; }
    int GetTextureVariant() const { return m_textureVariant; }
    const Box& GetLocalBox() const { return m_localBox; }
    bool UsesMeshBox() const { return m_useMeshBox; }
    int GetTargetCount() const { return m_targetCount; }
    GameObject* GetTargetEntry(int index) const;
    int GetTargetCursor() const { return m_targetCursor; }
    const ObstructionRecord& GetObstruction() const { return m_obstruction; }
    SyncStateGameObject* GetSyncRecord() const { return m_syncRecord; }

    // ---- loading and initialisation
    // The object's 3D object of a resource, from the world's shared pools or its own; null
    // without one, or when the instance was taken from a previous user.
    SceneObject* CreateAndAddMesh(int resourceId);
    virtual void InitAnimationUsage();
    void InitAnimScripts();
    // The resource id of the dope file of the object's animations; −1 when none.
    int GetDopeFileId() const;
    void SwitchAnim(int id, int blendMs = 0, SceneObject::TimeBehavior behaviour = SceneObject::TimeBehavior(0));
    void AdvanceAnimScript(bool looped);
    void SetTargetByName(const char* name);
    GameObject* GetTargetByName(const char* name);
    // The target list becomes a copy of the array; 0 entries empty it.
    void CopyTargetList(GameObject* const* objects, int count);
    AnimScript* GetAnimScript() const { return m_animScript; }
    AnimScript* GetBackgroundAnimScript() const { return m_backgroundAnimScript; }
    // The object as its animation scripts see it.
    GameObjectAnimOwner& GetAnimOwner();
    // The name of the dope file of the animations at `path`: the folder that holds
    // "/animations/", lower-cased, + "_animations_" (+ "fp_" for a path with "/fp/") + "dope".
    // False when the path has no "/animations/" or the name does not fit.
    static bool GetDopeFileName(const char* path, char* out, int size);

    // ---- rooms, floors and obstruction
    void InitRoom();
    void UpdateRoom(bool force);
    void ChangeRoom(SceneRoom* room);
    void InitFloor();
    void UpdateFloor(bool keepPrevious);
    bool SnapOnFloor(bool force);
    PhysicalMap::CollisionResult CollideSafeFloor(const korin::core::vector3d<float>& start,
                                                  const PhysicalMap::CollisionResult* previous, int index,
                                                  bool edge) const;
    PhysicalMap::CollisionResult CollideGridFloor(const korin::core::vector3d<float>& point, std::uint32_t& tile,
                                                  int index) const;
    // The segment start → start + segment against the bounding volume: kind 3 and this object
    // on a hit, distance −1 and kind −1 otherwise.
    virtual PhysicalMap::CollisionResult CollideSelf(const korin::core::vector3d<float>& start,
                                                     const korin::core::vector3d<float>& segment);
    void UpdateObstruction();
    // The step from p by d that stops 2 units short of the tile border it crosses.
    float GetTileEdge(float p, float d) const;
    // The same rule for a given tile size.
    static float GetTileEdge(float p, float d, int tileSize);

    // ---- attachment and the rest of the frame update (with the frame update work)
    // Hangs the 3D object under a named dummy of another object; false without one.
    virtual bool AttachToObject(GameObject* object, const char* dummyName);
    virtual void Detach();
    virtual void DetachOwnedObjects();
    virtual void SetUniformScale(float scale);
    // Builds the object's own zone box again around where it now stands (a match's flag
    // dropped by its carrier). Trigger zones and pick-ups have one; other objects have none,
    // and this does nothing for them.
    virtual void UpdateZoneBoxFromBoundingVolume() {}

    // ---- used by the rooms and the lists
    void SetRoom(SceneRoom* room)
    {
        m_room = room;
        BumpLinkGeneration();
    }
    // Counts every change of any object's room or list links, in every world: a copy of a
    // room's run of objects is current while the count has not moved.
    static std::uint64_t GetLinkGeneration() { return s_linkGeneration.load(std::memory_order_relaxed); }
    static void BumpLinkGeneration() { s_linkGeneration.fetch_add(1, std::memory_order_relaxed); }
    // The room the object is recorded in, without the virtual call the walks cannot afford.
    SceneRoom* GetRecordedRoom() const { return m_room; }
    void SetPortal(ScenePortal* portal) { m_portal = portal; }
    GameObject* GetPrev() const { return m_prev; }
    GameObject* GetNext() const { return m_next; }

    // ---- the match synchroniser: a flag's owner is its carrier or its base.
    void SetOwner(GameObject* owner)
    {
        m_owner = owner;
        if (owner)
            owner->m_namedOwner = true;
    }
    // Whether any object was ever given this one as its owner: one that never was owns nothing,
    // and its unspawning, respawning and detaching need no walk of the list for owned objects.
    bool WasNamedOwner() const { return m_namedOwner; }

protected:
    friend class GameObjectList;

    static inline std::atomic<std::uint64_t> s_linkGeneration{0};

    // Flag 19/n, state 20/n, class 21/n as read from the constants (inline: every walk and
    // condition asks them).
    bool HasFlag(int index) const
    {
        return m_world && (m_flags & static_cast<std::uint32_t>(GetConstant(19, index))) != 0;
    }
    bool HasState(int index) const
    {
        return m_world && (m_state & static_cast<std::uint32_t>(GetConstant(20, index))) != 0;
    }
    bool IsClass(int index) const { return m_world && m_classId == GetConstant(21, index); }
    void SetFlag(int index, bool on);
    void SetState(int index, bool on);
    // The wildcard and pattern target lists.
    GameObject* GetTargetByWildcard(const char* name);
    GameObject* GetTargetByPattern(const char* name);
    // Re-adds the object it is attached to when that object is in `room` (it stays next to
    // the room's first object).
    void ReAddAttachedObject(SceneRoom* room);
    // Makes the target array hold at least `capacity` entries (the old one is reused when it
    // has exactly that many).
    void ReplaceTargets(int capacity);
    // The level of detail and rendering flags of a 3D object made at load.
    void SetUp3DObject(SceneObject& object, Structs::GameObjectBasic& record, bool ownedByPlayer);
    // The box of 100 units scaled and turned by the yaw, for objects without a mesh box.
    void SetDefaultLocalBox();
    // A spawn point's forced update after a trigger.
    void StartSpawnPointForceUpdate();

    // ---- the data model
    std::int32_t m_classId = 0;
    char* m_name = nullptr;
    std::uint32_t m_initialFlags = 0;
    std::uint32_t m_flags = 0;
    std::uint32_t m_state = 0;
    std::uint32_t m_triggers = 0;
    char* m_initialTargetName = nullptr;
    char* m_motionNodeName = nullptr;
    Box m_localBox;
    GameObject* m_prev = nullptr;
    GameObject* m_next = nullptr;
    World* m_world = nullptr;
    SceneRoom* m_room = nullptr;
    ScenePortal* m_portal = nullptr;
    std::int32_t m_metatype = -1;
    SceneObject* m_sceneObject = nullptr;
    char* m_animPrefix = nullptr;
    char* m_baseAnim = nullptr;
    std::int32_t m_baseAnimId = -1;
    std::int32_t m_textureVariant = 0;
    bool m_useMeshBox = true;
    korin::scene::ISceneNode* m_attachedNode = nullptr;
    GameObject* m_attachedObject = nullptr;
    StateAutomat* m_automat = nullptr;
    std::int32_t m_conditionValue = 0;
    GameObject* m_owner = nullptr;
    bool m_namedOwner = false;
    GameObject* m_target = nullptr;
    GameObject** m_targets = nullptr;
    std::int32_t m_targetCount = 0;
    std::int32_t m_targetCursor = 0;
    bool m_loopTargets = false;
    GameObject* m_user = nullptr;
    GameObject* m_triggerer = nullptr;
    std::int32_t m_defaultScriptArgument = 0;
    korin::core::vector3d<float> m_position;
    korin::core::vector3d<float> m_initialPosition;
    korin::core::vector3d<float> m_previousPosition;
    korin::core::vector3d<float> m_positionDelta;
    korin::core::vector3d<float> m_followOffset;
    korin::core::vector3d<float> m_followWorldPosition;
    korin::core::vector3d<float> m_rotation;
    korin::core::vector3d<float> m_initialRotation;
    korin::core::vector3d<float> m_lastRotation;
    korin::core::vector3d<float> m_scale;
    PhysicalMap::CollisionResult m_floor;
    std::int32_t m_spawnTime = 0;
    std::int32_t m_lastUpdateTime = 0;
    korin::core::vector3d<float> m_warpFromPosition;
    korin::core::vector3d<float> m_warpFromRotation;
    korin::core::vector3d<float> m_warpToPosition;
    korin::core::vector3d<float> m_warpToRotation;
    std::int32_t m_warpElapsed = -1;
    std::int32_t m_warpDuration = 0;
    ObstructionRecord m_obstruction;
    AnimScript* m_animScript = nullptr;
    AnimScript* m_backgroundAnimScript = nullptr;
    float m_animSpeed = 1.f;
    float m_motionScale = 1.f;
    bool m_motionBlocked = false;
    std::int32_t m_meleeDamage = 0;
    std::int32_t m_exposedValue = 0;
    std::int32_t m_stateAnimId = -1;
    char* m_followNodeName = nullptr;
    GameObject* m_followObject = nullptr;
    korin::scene::ISceneNode* m_followNode = nullptr;
    std::int32_t m_zoneSizeX = -1;
    std::int32_t m_zoneSizeZ = -1;
    std::int32_t m_zoneSizeY = -1;
    std::int32_t m_movementType = 0;
    std::int32_t m_loopingSound = -1;
    bool m_insideAutomatUpdate = false;
    bool m_obstructsCharacters = false;
    SyncStateGameObject* m_syncRecord = nullptr;
    float m_syncBlend = 1.f;
    // Our own additions come after the model's fields.
    // Entries the target array has room for.
    std::int32_t m_targetCapacity = 0;
    // What the blob shadows read of the object; made when it first casts one.
    GameObjectShadow* m_shadow = nullptr;
    // What the animation scripts ask of the object; made with the first script.
    GameObjectAnimOwner* m_animOwner = nullptr;

public:
    // Read access for the managers and tests.
    std::int32_t GetConditionValue() const { return m_conditionValue; }
    std::int32_t GetDefaultScriptArgument() const { return m_defaultScriptArgument; }
    std::int32_t GetExposedValue() const { return m_exposedValue; }
    std::int32_t GetMeleeDamage() const { return m_meleeDamage; }
    std::int32_t GetMovementType() const { return m_movementType; }
    std::int32_t GetWarpElapsed() const { return m_warpElapsed; }
    std::int32_t GetStateAnimId() const { return m_stateAnimId; }
    std::int32_t GetZoneSizeX() const { return m_zoneSizeX; }
    std::int32_t GetZoneSizeZ() const { return m_zoneSizeZ; }
    std::int32_t GetZoneSizeY() const { return m_zoneSizeY; }
    float GetAnimSpeed() const { return m_animSpeed; }
    float GetMotionScale() const { return m_motionScale; }
    float GetSyncBlend() const { return m_syncBlend; }
    bool GetLoopTargets() const { return m_loopTargets; }
    bool ObstructsCharacters() const { return m_obstructsCharacters; }
    const char* GetMotionNodeName() const { return m_motionNodeName; }
    const char* GetFollowNodeName() const { return m_followNodeName; }
    GameObject* GetFollowObject() const { return m_followObject; }
    GameObject* GetAttachedObject() const { return m_attachedObject; }

    // ---- frame update and effects
    // Moves by the 3D object's root motion of this tick.
    void MoveFromAnimationMotion(int dt);
    // Tries one root-motion step; true when the object moved or may pass.
    virtual bool MoveFromAnimationMotion(const korin::core::vector3d<float>& step, int dt);
    // Starts following an object (its node named by the follow prefix, or its root), or stops.
    void SetFollowObject(GameObject* object);
    // Starts a timed warp to a place and rotation; a duration of 0 or less jumps at once.
    void StartWarp(const korin::core::vector3d<float>& position, const korin::core::vector3d<float>& rotation,
                   int durationMs);
    // The node of that name under the 3D object's root; null without one.
    korin::scene::ISceneNode* FindDummy(const char* name) const;
    // A point into and out of the local space of a node (default: the 3D object's root).
    korin::core::vector3d<float> GetLocalPosition(const korin::core::vector3d<float>& point,
                                                  korin::scene::ISceneNode* node = nullptr) const;
    korin::core::vector3d<float> GetAbsolutePosition(const korin::core::vector3d<float>& point,
                                                     korin::scene::ISceneNode* node = nullptr) const;
    void DamageCharactersInRange(int damage, int range);
    void FlashCharactersInRange(int radius);
    void PlaySound(int id, bool loop, bool farFlag, int fadeMs, float pitch);
    void StopSound(int id, int fadeMs);
    void PlayStepSound();
    bool IsObjInFront(const GameObject* object, float angle) const;
    virtual void IncHits(GameObject* target, float amount);
    // Who threw or shot this object (grenades and rockets); null for every other object.
    virtual GameObject* GetThrower() const { return nullptr; }
    virtual void IncKills(GameObject* victim, bool headShot, bool melee);
    void StartQTE(const char* dummyName, int type);
    void StartQTE(float x, float y, int type);
    void EndQTE();
    // Bits of constants group 31 (guns and cannon), or a radius for an air-strike caller.
    void DropBomb(int bitsOrRadius, bool homing);
    // One rocket of a metatype from a node of the 3D object.
    void DropBomb(int metatype, const char* dummyName, bool homing, bool spread);
    bool MP_IsNetworkServer() const;
    // The record's two signed nibbles: the arms' pitch step (−8 to 7) and the floor (−1 unknown).
    static int GetSyncArmsPitch(const SyncStateGameObject& record);
    static int GetSyncFloorIndex(const SyncStateGameObject& record);
    int GetLoopingSound() const { return m_loopingSound; }
    korin::core::vector3d<float> GetPreviousPosition() const { return m_previousPosition; }
    korin::core::vector3d<float> GetFollowOffset() const { return m_followOffset; }
    bool IsMotionBlocked() const { return m_motionBlocked; }
    void SetSyncBlend(float blend) { m_syncBlend = blend; }
    // The amount a character gets from area damage around `centre`: 0 outside the reach (or a
    // reach of 0 or less), at least 1 inside it.
    static int AreaDamageAmount(const korin::core::aabbox3d<float>& volume, const korin::core::vector3d<float>& at,
                                const korin::core::vector3d<float>& centre, int damage, int range);
    // The rectangle of projected points: valid with two or more. Here so that the callers,
    // which know how many points they bound, get the loop unrolled. x and y go side by side,
    // each lane taking std::min and std::max of the same values in the same order (which shows
    // with NaN and signed zeros).
    static ScreenRect BoundScreenPoints(const korin::core::vector2d<float>* points, int count)
    {
        ScreenRect rect;
        if (!points || count < 2)
            return rect;
        using Pair = float __attribute__((vector_size(8)));
        static_assert(sizeof(korin::core::vector2d<float>) == sizeof(Pair), "screen points are pairs of floats");
        Pair low;
        std::memcpy(&low, static_cast<const void*>(points), sizeof low);
        Pair high = low;
        for (int i = 1; i < count; ++i)
        {
            Pair p;
            std::memcpy(&p, static_cast<const void*>(points + i), sizeof p);
            low = p < low ? p : low;
            high = high < p ? p : high;
        }
        rect.x0 = low[0];
        rect.y0 = low[1];
        rect.x1 = high[0];
        rect.y1 = high[1];
        rect.valid = true;
        return rect;
    }

protected:
    // The hand-off to a character the object damages or blinds (Character::DamageHealth and
    // Character::Flash). Damage answers whether the character died.
    virtual bool HandDamage(GameObject& character, int amount);
    virtual void HandFlash(GameObject& character, int durationMs);
    // Copies the transform into the root (and motion) node.
    void SyncRootNode();
    // Tries a root-motion step; when refused, slides along the tile borders.
    void TryMotionStep(const korin::core::vector3d<float>& step, int dt);
    // Whether the grid lets a character step to the destination, its local obstructors marked
    // on the grid while it looks.
    bool PassesGrid(const korin::core::vector3d<float>& destination);
    bool PassesGridAsMarked(const korin::core::vector3d<float>& destination) const;
    // Whether the frame update keeps the floor found before (false while a cut scene or a jump
    // down carries the character, or the arms' owner, off it).
    bool KeepsPreviousFloor() const;

public:
    // The arms' root-motion step while their owner leaves cover: turned by the yaw difference
    // between the arms and the cover zone, keeping only its larger horizontal part.
    static korin::core::vector3d<float> CoverExitStep(const korin::core::vector3d<float>& step, float yawDifference);

public:
    // ---- automat hooks
    // The animation the state plays now; the weights are set for a mixed animation.
    virtual int GetStateAnim(StateAutomat::State& state, Weapon* weapon, float& weight0, float& weight1);
    // Resolves the animations of every state of the automat and of the sub-automats it finds;
    // with `weaponStatesOnly` only the states that play by the holder's weapons.
    void ResolveStateAnimsR(StateAutomat& automat, bool weaponStatesOnly = false);
    // True when no transition of the state waits for the end of the animation.
    bool SA_OnEnterAnimCanLoop(StateAutomat::State& state);
    // SA_OnFocusGain's work past the plain states that do nothing on entry.
    [[gnu::noinline]] void EnterObjectState(StateAutomat::State& state);
    // Whether a state's entry has animations to play: many level objects have no 3D object
    // and no weapon, and their states only run their instruction.
    bool PlaysStateAnimations(const Structs::GameObjectState& record) const;
    // SA_OnFocusGain's animations of the state (and of the holder's weapon for a weapon state);
    // `own` is the state as an object state and `record` its record, neither null.
    [[gnu::noinline]] void PlayStateAnimations(StateAutomat::State& state, GameObjectState* own,
                                               const Structs::GameObjectState* record, bool weaponState);
    // SA_OnUpdate of an object with a 3D object.
    [[gnu::noinline]] void UpdateStateAnimation(StateAutomat::State& state, int dt);
    // SA_CheckCondition past the leaves it answers first.
    int SA_CheckOtherCondition(const StateAutomat::State& state, int condition);
    // The `count` field conditions at `out` without `condition` (a class's own condition
    // constant, answered before the object's); the count left.
    static int WithoutFieldCondition(StateAutomat::FieldCondition* out, int count, int condition);
    // A walking direction d whose step ahead is blocked on the grid floor: the first free of
    // d, its normalised form scaled to a tile, and up to three quarter-turns of it (starting at
    // a random one); d itself when none is free.
    korin::core::vector3d<float> FindFreeStepDirection(const korin::core::vector3d<float>& d);
    // Whether the step from the object's position by d lands on a walkable tile of a floor
    // within reach.
    bool IsStepBlocked(const korin::core::vector3d<float>& d) const;

    // ---- script instructions
    // The index n of the instruction constant 58/n that an identifier stands for, the first in
    // the fixed order when several are equal; −1 when it is none of them.
    static int FindScriptInstruction(int id);

protected:
    // Each runs the instruction of index n when it is one of its group; false otherwise.
    bool RunObjectInstruction(int index, int arg);
    bool RunTriggerInstruction(int index, int arg);
    bool RunMotionInstruction(int index, int arg);
    bool RunEffectInstruction(int index, int arg);
    bool RunWorldInstruction(int index, int arg);
    void RunHudInstruction(int index, int arg);
    // The instructions on characters, their arms and the object's effects.
    void RunActorInstruction(int index, int arg);
    void RunTurretInstruction(int index);
    // Sets or clears a flag mask with what each flag switches in the 3D object and the world.
    void SetFlagsByScript(int mask);
    void ClearFlagsByScript(int mask);
    void ApplyRenderingFlags(int mask, bool on);
    // A pooled object of the metatype, else the oldest in use, else a new one, placed at this
    // object (or at the target).
    void SpawnFromScript(int metatype, bool atTarget);
    void EndLevel(int arg);
    void FailMissionByScript(int arg);
    static void FollowByScript(GameObject* follower, GameObject* leader);

public:
    // ---- spawning: a spawn point lends its spawned character initial flags for the respawn.
    void SetInitialObjectFlags(std::uint32_t flags) { m_initialFlags = flags; }
};
