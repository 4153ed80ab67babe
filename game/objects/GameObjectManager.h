#pragma once
// The owner of a world's level objects: it creates them from the level object files and from
// the metatype file (resource 5149), initialises them in dependency order, updates them each
// world tick by walking the rooms that can matter to the player, copies their state into their
// 3D objects once per drawn frame, broadcasts creation and spawn notices, and deletes them at a
// checkpoint restart or with the world. It is the list the objects live in; rooms keep their
// objects as runs of it.
//
// Both files hold one record per entry, each entry an int32 size and the record. Every entry
// is read within its own bounds: a record that would read past its entry makes no object, and
// the next entry is read from where the sizes say; a metatype file damaged part way keeps the
// metatypes before the damage. The metatype file stays open once loaded so
// that objects can be made from metatypes at any time of the level; the world closes it.

#include <cstdint>
#include <vector>

#include "game/objects/GameObjectList.h"

namespace Structs {
struct GameObjectHeader;
class RecordSlot;
} // namespace Structs

class MemoryReader;
class GameObject;
class ResStream;
class SceneRoom;
class ScenePortal;
class World;
struct SPortalViewFrustum;

class GameObjectManager : public GameObjectList
{
public:
    // The metatype file.
    static constexpr int k_metatypeResourceId = 5149;
    // Metatype names are compared through a buffer of this size (127 characters at most).
    static constexpr int k_metatypeNameSize = 128;
    // An object names at most this many objects to initialise before it.
    static constexpr int k_maxDependencies = 32;

    explicit GameObjectManager(World& world);
    // Closes the metatype file; the list deletes every object.
    ~GameObjectManager() override;

    // Reads a level object file and appends every object its records make, in file order.
    // Returns the number of objects made, or −1 when the file cannot be opened (the stream
    // says so). A damaged entry size ends the file (logged); the objects made so far stay.
    virtual int Load(int resourceId);
    // Opens the metatype file, keeps it open and indexes its records (an index already made
    // stays in use). False when the file cannot be opened (the stream says so) or its index is
    // damaged (logged); the metatypes before the damage stay in use.
    virtual bool LoadMetatypes(int resourceId = k_metatypeResourceId);
    // Closes the metatype file.
    virtual void UnloadMetatypes();
    // The metatype identifier (the record's own field) of the first metatype whose name begins
    // with the part of `name` before its first underscore (the whole name without one); empty
    // slots are passed over. −1 when none matches or the metatype file is not open.
    virtual int FindMetatypeFromName(const char* name);
    int GetMetatypeCount() const { return static_cast<int>(m_metatypeOffsets.size()); }
    bool HasMetatypeFile() const { return m_metatypeStream != nullptr; }

    // The object a record makes (its class decides), not added to the list; null for a class
    // without objects, a record that does not fit its bytes, or a trigger-zone record that
    // added its box to a zone of the same name. The bytes end with the record's entry.
    GameObject* LoadGameObject(MemoryReader& in, GameObject* owner);
    // The class a class identifier makes ("Character", "TriggerZone", ...); null for none.
    static const char* GetClassName(int classId);
    // The record type that class reads ("Character", "WeaponRackZone", ...); null for none.
    static const char* GetRecordTypeName(int classId);
    // A new record of the type that class reads (delete it when done); null for none.
    static Structs::GameObjectHeader* NewRecordOfClass(int classId);
    // The same made in `slot`, which holds it in place of its last record; null (and an empty
    // slot) for none.
    static Structs::GameObjectHeader* NewRecordOfClass(int classId, Structs::RecordSlot& slot);
    // An object made from a metatype (owner may be null); null for an index outside the file
    // or a metatype that makes no object.
    virtual GameObject* CreateGameObjectFromMetatype(int metatype, GameObject* owner);
    // Makes the object of a metatype (pooled while pooling), appends it and announces it.
    virtual GameObject* SpawnGameObject(int metatype, GameObject* owner);
    // An unspawned pooled object of the metatype, appended to the list.
    virtual GameObject* SpawnGameObjectForPooling(int metatype);
    // Tells every object, then the world, that an object was created.
    void OnObjectCreated(GameObject* object);
    // Tells every object that a spawn point spawned a character.
    void OnCharacterSpawned(GameObject* character);
    // Initialises every object not yet initialised, its dependencies first (with `all` false
    // only those that are not pooled, and trigger zones), then the scene manager rebuilds its
    // unroomed list.
    virtual void InitializeGameObjects(bool all);
    // Initialises the object's dependencies (depth first), then the object; once each. A
    // dependency cycle is broken where it closes (logged).
    void InitializeGameObjectWithDependencies(GameObject* object);
    // A checkpoint reload: pooled objects are unspawned (those on shared 3D objects must fetch
    // them again), every other object is announced as deleted, prepared and deleted.
    virtual void OnRestartCheckpoint(int mode);
    // The update walk from the main character's room, then the rooms of force-activated
    // objects, then the unroomed objects (once per world tick).
    virtual void UpdateGameObjects(int dt);
    // Copies the objects' state into their 3D objects in the rooms seen through portals from
    // the main character's room, and the unroomed ones (once per drawn frame).
    virtual void Synchronize3dObjects();

    World& GetWorld() const { return m_world; }
    // Statistics of the last walks.
    int GetRoomsVisited() const { return m_roomsVisited; }
    int GetObjectsUpdated() const { return m_objectsUpdated; }
    int GetObjectsSynchronized() const { return m_objectsSynchronized; }

private:
    template <class Object, class Record>
    GameObject* Make(MemoryReader& in, int classId, GameObject* owner);
    GameObject* MakeTriggerZone(MemoryReader& in, int classId, GameObject* owner);
    void VisitRoomForUpdate(SceneRoom* room, int dt);
    void VisitRoomForSync(SceneRoom* room, const SPortalViewFrustum& frustum, ScenePortal* entry);
    // The list's objects in their order now.
    std::vector<GameObject*> Snapshot() const;
    // Drops the object from every other object's target and target list, and from the world.
    void AnnounceDeleted(GameObject* object);

    World& m_world;
    int m_frameId = 0;
    int m_roomsVisited = 0;
    int m_objectsUpdated = 0;
    int m_objectsSynchronized = 0;
    ResStream* m_metatypeStream = nullptr;
    std::vector<std::int32_t> m_metatypeOffsets;
    std::vector<std::int32_t> m_metatypeSizes;
    bool m_pooling = false;
    // Objects made from metatypes while another one is being made (arms making their eyelids, a
    // character its weapons): a metatype file naming itself ends here instead of in a stack
    // overflow.
    int m_metatypeNesting = 0;
    static constexpr int k_maxMetatypeNesting = 8;
    // State 20/6, read once per update walk.
    std::uint32_t m_needsUnspawn = 0;
    // State 20/8, read once per walk.
    std::uint32_t m_unspawned = 0;
    // Objects whose initialisation is under way (the cycle guard).
    std::vector<GameObject*> m_initializing;
};
