#pragma once
// The intrusive doubly linked list in which the objects of a world live, through their own
// previous and next links. Rooms keep their objects as contiguous runs inside it, which is why
// objects are inserted after an anchor and taken out again. The list owns its objects. Only
// the linking is here yet; the filtered walks come with the object manager.

class GameObject;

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

private:
    GameObject* m_first = nullptr;
    GameObject* m_last = nullptr;
};
