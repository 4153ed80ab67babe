#pragma once
// Base of the engine's data sources and emitters, and the id-keyed containers that hold them.
// Callers never hold these objects: they hold value handles (Handle.h) that the engine resolves.

#include <cstdint>
#include <map>

#include "src/libs/tamber/src/TamberLocks.h"
#include "src/libs/tamber/src/TamberMemory.h"

namespace tamber
{

class Handlable
{
public:
    Handlable() = default;
    virtual ~Handlable() = default;
    Handlable(const Handlable&) = delete;
    Handlable& operator=(const Handlable&) = delete;

    // Under the object lock: one more reference.
    virtual void Retain();
    // Under the object lock: one reference less; the count never goes below 0.
    virtual void Release();

    std::int64_t GetId() const { return m_id; }
    void SetId(std::int64_t id) { m_id = id; }
    // Under the object lock.
    std::int32_t GetRefCount();
    std::int32_t GetStampSlot() const { return m_stampSlot; }
    void SetStampSlot(std::int32_t slot) { m_stampSlot = slot & 15; }
    // Guards the object's own fields.
    Mutex& GetLock() { return m_lock; }

protected:
    std::int64_t m_id = 0;
    std::int32_t m_refCount = 0;
    std::int32_t m_stampSlot = 0;
    Mutex m_lock;
};

struct HandleIdCompStruct
{
    bool operator()(std::int64_t a, std::int64_t b) const { return a < b; }
};

// Objects by id, visited in ascending id order (creation order). Destroying an object means its
// virtual destructor, then TamberFree.
class HandlableContainer
{
public:
    using Map = std::map<std::int64_t, Handlable*, HandleIdCompStruct,
                         TamberAllocator<std::pair<const std::int64_t, Handlable*>>>;
    using iterator = Map::iterator;
    using const_iterator = Map::const_iterator;

    HandlableContainer() = default;
    ~HandlableContainer();
    HandlableContainer(const HandlableContainer&) = delete;
    HandlableContainer& operator=(const HandlableContainer&) = delete;

    // Enters the object under its id (replacing the pointer of an entry with that id); null is ignored.
    void Add(Handlable* object);
    Handlable* Find(std::int64_t id) const;
    // Takes the entry out without destroying its object; null when absent.
    Handlable* Detach(std::int64_t id);
    // Takes the entry out and destroys its object.
    void Erase(std::int64_t id);
    // Destroys every object and empties the container.
    void Clear();
    // Empties the container without destroying the objects (they have moved elsewhere).
    void DetachAll() { m_objects.clear(); }
    // Adds every non-null object of the other container; the other one is not changed.
    void Merge(const HandlableContainer& other);
    // The next id, then one more for the next call.
    std::int64_t GetFreeHandleId() { return m_nextId++; }

    std::size_t Size() const { return m_objects.size(); }
    bool Empty() const { return m_objects.empty(); }
    iterator begin() { return m_objects.begin(); }
    iterator end() { return m_objects.end(); }
    const_iterator begin() const { return m_objects.begin(); }
    const_iterator end() const { return m_objects.end(); }

private:
    Map m_objects;
    std::int64_t m_nextId = 1;
};

} // namespace tamber
