#pragma once
// The owner of a world's level objects: it creates them from the level object files and from
// the metatype file (resource 5149), initialises them in dependency order, updates them each
// world tick, copies their state into their 3D objects once per drawn frame and deletes them
// with the world. It is the list the objects live in.
//
// Level objects are not built yet: the metatype file is opened and indexed and the metatypes
// are found by name, but no record makes an object. Loading an object set reads its entry
// count and creates nothing, spawning gives no object, and the walks have nothing to visit.

#include <cstdint>
#include <vector>

#include "game/objects/GameObjectList.h"

class GameObject;
class ResStream;
class World;

class GameObjectManager : public GameObjectList
{
public:
    // The metatype file.
    static constexpr int k_metatypeResourceId = 5149;
    // Metatype names are read into a buffer of this size.
    static constexpr int k_metatypeNameSize = 128;

    explicit GameObjectManager(World& world);
    // Closes the metatype file; the list deletes every object.
    ~GameObjectManager() override;

    // Reads a level object file: its entry count, then each entry by its size. No record
    // makes an object yet. Returns how many entries the file declares (−1 when it cannot be
    // read: missing, or a count that is negative or passes the bytes left; logged).
    virtual int Load(int resourceId);
    // Opens the metatype file, keeps it open and indexes its records (an index already made
    // stays in use). False, with a log line, when the file cannot be read or its index is
    // damaged (the manager then has no metatypes).
    virtual bool LoadMetatypes(int resourceId = k_metatypeResourceId);
    // Closes the metatype file.
    virtual void UnloadMetatypes();
    // The metatype identifier of the first metatype whose name begins with the part of `name`
    // before its first underscore (the whole name without one); −1 when none matches or the
    // metatype file is not open.
    virtual int FindMetatypeFromName(const char* name);
    int GetMetatypeCount() const { return static_cast<int>(m_metatypeOffsets.size()); }
    bool HasMetatypeFile() const { return m_metatypeStream != nullptr; }

    // An object made from a metatype (owner may be null); none yet.
    virtual GameObject* CreateGameObjectFromMetatype(int metatype, GameObject* owner);
    // Creates the object of a metatype and appends it; none yet (null).
    virtual GameObject* SpawnGameObject(int metatype, GameObject* owner);
    // An unspawned pooled object of the metatype, appended to the list; none yet (null).
    virtual GameObject* SpawnGameObjectForPooling(int metatype);
    // Initialises every object (with `all` false only those that are not pooled, and trigger
    // zones), then the scene manager rebuilds its unroomed list.
    virtual void InitializeGameObjects(bool all);
    // A checkpoint reload: the level's objects other than pooled ones go, pooled ones are
    // unspawned. Objects are not built yet: the list keeps what it holds.
    virtual void OnRestartCheckpoint(int mode) { (void)mode; }
    // The update walk from the main character's room (once per world tick).
    virtual void UpdateGameObjects(int dt);
    // Copies the objects' state into their 3D objects (once per drawn frame).
    virtual void Synchronize3dObjects();

    World& GetWorld() const { return m_world; }
    // Statistics of the last walks.
    int GetRoomsVisited() const { return m_roomsVisited; }
    int GetObjectsUpdated() const { return m_objectsUpdated; }
    int GetObjectsSynchronized() const { return m_objectsSynchronized; }

private:
    World& m_world;
    int m_frameId = 0;
    int m_roomsVisited = 0;
    int m_objectsUpdated = 0;
    int m_objectsSynchronized = 0;
    ResStream* m_metatypeStream = nullptr;
    std::vector<std::int32_t> m_metatypeOffsets;
    bool m_pooling = false;
};
