#include "src/libs/reel/src/script_heap.h"

#include <climits>

#include "src/libs/reel/src/as_standard.h"
#include "src/libs/reel/src/base/memory.h"
#include "src/libs/reel/src/player.h"

namespace reel {

// The first collection stamp is 1: 0 is what a script object carries until something marks it.
script_heap::script_heap() : m_mark(1) {}

script_heap::~script_heap() { clear_heap(); }

void script_heap::clear_garbage()
{
    if (m_global)
        m_global->this_alive();
    // Marks count up from 1, so a negative one never names a reached object.
    const int swept_mark = -1 - m_mark;
    for (int i = m_heap.size() - 1; i >= 0; --i)
    {
        if (i >= m_heap.size())
            continue;
        as_object* object = m_heap[i].get_ptr();
        if (object && object->get_alive_mark() == m_mark)
            continue;
        // Held for the cut, so that cutting the last reference to it cannot free it mid-walk.
        smart_ptr<as_object> hold(object);
        if (object && object->get_ref_count() > 2)
        {
            as_object::visited_set visited;
            object->clear_refs_skipping(&visited, object, swept_mark);
        }
        // Every cycle through this object is cut now, so the walks of the objects swept after it
        // need not pass through it again: a list swept from its end costs one step per link.
        if (object)
            object->set_alive_mark(swept_mark);
        const int last = m_heap.size() - 1;
        if (i != last)
            m_heap[i] = m_heap[last];
        m_heap.resize(last);
    }
}

void script_heap::clear_heap()
{
    // As in a collection: from the end (objects made later, children among them, first), and an
    // object whose cycles are cut is not walked through again, so a tree costs one step per link
    // rather than one walk of every subtree. The heap holds every object until the loop ends.
    // The mark is below every swept mark a collection gives and is not clear_refs' "none".
    const int cleared_mark = INT_MIN + 1;
    for (int i = m_heap.size() - 1; i >= 0; --i)
    {
        as_object* object = m_heap[i].get_ptr();
        if (!object)
            continue;
        if (object->get_ref_count() > 1)
        {
            as_object::visited_set visited;
            object->clear_refs_skipping(&visited, object, cleared_mark);
        }
        object->set_alive_mark(cleared_mark);
    }
    m_global = nullptr;
    m_stage = nullptr;
    m_root_movie = nullptr;
    m_heap.release_buffer();
}

namespace {

// Until the player carries its script heap itself, heaps are found by their player. An entry
// whose player has died is released at the next lookup.
struct heap_entry
{
    weak_ptr<player> m_owner;
    script_heap* m_heap;
};

array<heap_entry>& registry()
{
    static array<heap_entry> entries;
    return entries;
}

void remove_entry(int index)
{
    array<heap_entry>& entries = registry();
    script_heap* heap = entries[index].m_heap;
    entries.remove(index);
    if (entries.size() == 0)
        entries.release_buffer();
    delete_internal(heap);
}

} // namespace

script_heap* get_script_heap(player* owner)
{
    if (!owner)
        return nullptr;
    array<heap_entry>& entries = registry();
    for (int i = entries.size() - 1; i >= 0; --i)
    {
        player* p = entries[i].m_owner.get_ptr();
        if (p == owner)
            return entries[i].m_heap;
        if (!p)
            remove_entry(i);
    }
    script_heap* heap = new (swf::MEMHINT_DEFAULT) script_heap();
    if (!heap)
        return nullptr;
    heap_entry entry;
    entry.m_owner = owner;
    entry.m_heap = heap;
    if (!registry().push_back(entry))
    {
        delete_internal(heap);
        return nullptr;
    }
    // The global object is the player's first script object; it enters this heap.
    smart_ptr<as_object> global = new (swf::MEMHINT_DEFAULT) as_object(owner);
    heap->set_global(global.get_ptr());
    return heap;
}

void release_script_heap(player* owner)
{
    array<heap_entry>& entries = registry();
    for (int i = entries.size() - 1; i >= 0; --i)
    {
        player* p = entries[i].m_owner.get_ptr();
        if (p == owner || !p)
            remove_entry(i);
    }
    // What this player's scripts put on the process-wide natives goes with it.
    forget_standard_method_script_state();
}

} // namespace reel
