#pragma once
// The intrusive doubly linked list in which the objects of a world live, through their own
// previous and next links. Rooms keep their objects as contiguous runs inside it, which is why
// objects are inserted after an anchor and taken out again. The list owns its objects. Its
// walks take an optional filter and skip unspawned objects unless asked for them.

class GameObject;
class IterationCondition;

class GameObjectList
{
public:
    GameObjectList() = default;
    // Deletes every object.
    virtual ~GameObjectList();
    GameObjectList(const GameObjectList&) = delete;
    GameObjectList& operator=(const GameObjectList&) = delete;

    // Deletes every object (through its virtual destructor), first to last, then empties the list.
    void Clear();
    // Appends the object; the flag is not used.
    virtual void Add(GameObject* object, bool flag = false);
    // Links the object right after the anchor; after the last object it becomes the last.
    void InsertAfter(GameObject* object, GameObject* anchor);
    // Unlinks the object (its neighbours are joined) and clears its links; not deleted.
    virtual void Remove(GameObject* object);

    GameObject* GetFirstObject() const { return m_first; }
    GameObject* GetLastObject() const { return m_last; }

    // The first object that passes the filter (none: every object passes); unspawned objects
    // only when `includeUnspawned`.
    GameObject* GetFirst(const IterationCondition* filter, bool includeUnspawned = false) const;
    // The next object after `object` by the same rules.
    GameObject* GetNext(const IterationCondition* filter, GameObject* object, bool includeUnspawned = false) const;
    // Stores the objects that pass into `out` (when given) and counts them in `count` (from 0).
    // False when more pass than `maximum`: the first `maximum` are kept.
    bool FillList(const IterationCondition* filter, int maximum, GameObject** out, int& count,
                  bool includeUnspawned = false) const;
    // The first spawned object with exactly this name; null when none.
    GameObject* GetGameObjectByName(const char* name) const;
    // The first spawned object whose name begins with the prefix, ignoring case; null when none.
    GameObject* GetGameObjectByPrefix(const char* prefix) const;
    // A random one of the spawned objects whose name begins with the prefix (at most 256 are
    // drawn from); null when none. One table serves every call: not re-entrant.
    GameObject* GetRandomGameObjectByPrefix(const char* prefix) const;

    static constexpr int k_randomTableSize = 256;

private:
    GameObject* m_first = nullptr;
    GameObject* m_last = nullptr;
};
