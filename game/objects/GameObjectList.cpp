/*
 * Keeps game objects in a doubly linked chain threaded through the objects themselves and walks it
 * with an optional filter. Adding, inserting and removing only rewrite neighbour links and the two
 * ends, and they bump the shared link generation, by which a walk elsewhere can tell that links it
 * read earlier may be stale. The lookups by name and prefix build a filter on the stack and hand
 * it to GetFirst or FillList, which both go on through GetNext.
 */
#include "game/objects/GameObjectList.h"

#include <cstdlib>

#include "game/objects/GameObject.h"
#include "game/objects/IterationCondition.h"

namespace {

// The shared table of GetRandomGameObjectByPrefix.
GameObject* s_randomTable[GameObjectList::k_randomTableSize];

// The spawn state is asked first, so the filter sees an unspawned object only when the caller
// wants those too.
bool passes(GameObject& object, const IterationCondition* filter, bool includeUnspawned)
{
    if (!includeUnspawned && object.IsUnspawned())
        return false;
    return !filter || filter->IsRespected(object);
}

} // namespace

GameObjectList::~GameObjectList() { Clear(); }

void GameObjectList::Clear()
{
    // Both ends are cleared before the first delete, so a destructor that looks at the list finds
    // it empty.
    GameObject* object = m_first;
    m_first = m_last = nullptr;
    GameObject::BumpLinkGeneration();
    while (object)
    {
        // Read before the delete, since the link lives inside the object.
        GameObject* next = object->m_next;
        delete object;
        object = next;
    }
}

void GameObjectList::Add(GameObject* object, bool) { InsertAfter(object, m_last); }

void GameObjectList::InsertAfter(GameObject* object, GameObject* anchor)
{
    if (!object || object == anchor)
        return;
    GameObject::BumpLinkGeneration();
    if (!anchor)
    {
        // Into an empty list (or before everything when the list has objects).
        object->m_prev = nullptr;
        object->m_next = m_first;
        if (m_first)
            m_first->m_prev = object;
        m_first = object;
        if (!m_last)
            m_last = object;
        return;
    }
    object->m_prev = anchor;
    // The new object takes the anchor's next link before the anchor is pointed at it; the other
    // way round the rest of the chain would be lost.
    object->m_next = anchor->m_next;
    if (anchor->m_next)
        anchor->m_next->m_prev = object;
    anchor->m_next = object;
    if (m_last == anchor)
        m_last = object;
}

void GameObjectList::Remove(GameObject* object)
{
    if (!object)
        return;
    GameObject::BumpLinkGeneration();
    // Without a previous link the object is either the first or not linked here; comparing it with
    // m_first tells which, so an unlinked object leaves the ends alone.
    if (object->m_prev)
        object->m_prev->m_next = object->m_next;
    else if (m_first == object)
        m_first = object->m_next;
    if (object->m_next)
        object->m_next->m_prev = object->m_prev;
    else if (m_last == object)
        m_last = object->m_prev;
    object->m_prev = object->m_next = nullptr;
}

GameObject* GameObjectList::GetFirst(const IterationCondition* filter, bool includeUnspawned) const
{
    if (!m_first)
        return nullptr;
    if (passes(*m_first, filter, includeUnspawned))
        return m_first;
    return GetNext(filter, m_first, includeUnspawned);
}

GameObject* GameObjectList::GetNext(const IterationCondition* filter, GameObject* object, bool includeUnspawned) const
{
    for (GameObject* next = object ? object->m_next : nullptr; next; next = next->m_next)
        if (passes(*next, filter, includeUnspawned))
            return next;
    return nullptr;
}

bool GameObjectList::FillList(const IterationCondition* filter, int maximum, GameObject** out, int& count,
                              bool includeUnspawned) const
{
    count = 0;
    for (GameObject* object = GetFirst(filter, includeUnspawned); object;
         object = GetNext(filter, object, includeUnspawned))
    {
        // With a maximum of 2 and three matches, the third finds count at 2 and ends the walk with
        // false.
        if (count >= maximum)
            return false;
        if (out)
            out[count] = object;
        ++count;
    }
    return true;
}

GameObject* GameObjectList::GetGameObjectByName(const char* name) const
{
    if (!name)
        return nullptr;
    const IterationConditionName filter(name);
    return GetFirst(&filter, false);
}

GameObject* GameObjectList::GetGameObjectByPrefix(const char* prefix) const
{
    if (!prefix)
        return nullptr;
    const IterationConditionPrefix filter(prefix);
    return GetFirst(&filter, false);
}

GameObject* GameObjectList::GetRandomGameObjectByPrefix(const char* prefix) const
{
    if (!prefix)
        return nullptr;
    const IterationConditionPrefix filter(prefix);
    int count = 0;
    FillList(&filter, k_randomTableSize, s_randomTable, count, false);
    return count > 0 ? s_randomTable[std::rand() % count] : nullptr;
}
