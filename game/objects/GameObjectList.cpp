#include "game/objects/GameObjectList.h"

#include "game/objects/GameObject.h"

GameObjectList::~GameObjectList() { Clear(); }

void GameObjectList::Clear()
{
    GameObject* object = m_first;
    m_first = m_last = nullptr;
    while (object)
    {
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
