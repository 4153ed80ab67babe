/*
 * Implements the locked reference count of engine objects and the id-keyed map that owns them. The
 * count only records references: reaching 0 destroys nothing here, and objects die through Erase,
 * Clear or the container's destructor.
 */
#include "src/libs/tamber/src/Handlable.h"

namespace tamber
{

void Handlable::Retain()
{
    ScopedLock lock(m_lock);
    ++m_refCount;
}

void Handlable::Release()
{
    ScopedLock lock(m_lock);
    if (m_refCount > 0)
        --m_refCount;
}

std::int32_t Handlable::GetRefCount()
{
    ScopedLock lock(m_lock);
    return m_refCount;
}

HandlableContainer::~HandlableContainer() { Clear(); }

void HandlableContainer::Add(Handlable* object)
{
    if (!object)
        return;
    m_objects[object->GetId()] = object;
}

Handlable* HandlableContainer::Find(std::int64_t id) const
{
    const_iterator found = m_objects.find(id);
    return found == m_objects.end() ? nullptr : found->second;
}

Handlable* HandlableContainer::Detach(std::int64_t id)
{
    iterator found = m_objects.find(id);
    if (found == m_objects.end())
        return nullptr;
    Handlable* object = found->second;
    m_objects.erase(found);
    return object;
}

// Detach runs first, so the entry is gone before the object's destructor starts.
void HandlableContainer::Erase(std::int64_t id) { TamberDelete(Detach(id)); }

void HandlableContainer::Clear()
{
    // The map is emptied first so that no entry points at a destroyed object while the objects go.
    Map objects;
    objects.swap(m_objects);
    for (auto& entry : objects)
        TamberDelete(entry.second);
}

// Afterwards both containers hold the same pointers. One of them has to let go through DetachAll,
// or the objects would be destroyed twice.
void HandlableContainer::Merge(const HandlableContainer& other)
{
    for (const auto& entry : other.m_objects)
        Add(entry.second);
}

} // namespace tamber
