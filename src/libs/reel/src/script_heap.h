#pragma once
// What the script machine keeps for each player: the heap of every script object made for it
// with the collection mark, the global object, and links to the root movie and the Stage
// object that name lookups reach. A collection marks what the roots reach and lets go of the
// rest, first cutting the reference cycles that would keep unreachable objects alive.

#include <cstdint>

#include "src/libs/reel/src/as_object.h"
#include "src/libs/reel/src/base/container.h"
#include "src/libs/reel/src/base/smart_ptr.h"

namespace reel {

class player;

class script_heap
{
public:
    script_heap();
    ~script_heap();
    script_heap(const script_heap&) = delete;
    script_heap& operator=(const script_heap&) = delete;

    // Counted; an object already in the heap is appended again only when its count says it left.
    void add(as_object* object) { m_heap.push_back(object); }
    int size() const { return m_heap.size(); }
    as_object* at(int index) const { return m_heap[index].get_ptr(); }

    int get_mark() const { return m_mark; }
    // Starts a collection: every object is unmarked until a root reaches it again.
    void set_as_garbage() { ++m_mark; }
    // Sweeps: every heap object whose mark is not the current one has the cycles through it cut
    // (when something besides the heap holds it) and leaves the heap; the last element takes its
    // place. An object that nothing else holds is freed.
    void clear_garbage();
    // Teardown: cuts the cycles of every object and empties the heap.
    void clear_heap();

    as_object* get_global() const { return m_global.get_ptr(); }
    // The tick count when the global object was made; scripts' clock starts there.
    std::uint64_t get_start_ticks() const { return m_start_ticks; }
    void set_start_ticks(std::uint64_t ticks) { m_start_ticks = ticks; }
    void set_global(as_object* global) { m_global = global; }
    as_object* get_root_movie() const { return m_root_movie.get_ptr(); }
    void set_root_movie(as_object* root) { m_root_movie = root; }
    as_object* get_stage() const { return m_stage.get_ptr(); }
    void set_stage(as_object* stage) { m_stage = stage; }

private:
    array<smart_ptr<as_object>> m_heap;
    int m_mark;
    smart_ptr<as_object> m_global;
    std::uint64_t m_start_ticks = 0;
    weak_ptr<as_object> m_root_movie;
    smart_ptr<as_object> m_stage;
};

// The script heap of a player: made with the player's first script object and released by
// release_script_heap. Null for a null player.
script_heap* get_script_heap(player* owner);
// Cuts the cycles of the player's objects and forgets the heap; the player's teardown.
void release_script_heap(player* owner);

} // namespace reel
