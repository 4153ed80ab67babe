#pragma once
// The player's size-class allocator. Requests of up to 512 bytes come from eight classes of
// fixed-size units carved out of slabs; everything else, and every request while the allocator
// is off, goes to the host's SwfAlloc and SwfFree.

#include <cstddef>

namespace swf {
// The allocation hint of the player's operators; the allocator never looks at it.
enum MemHint : int
{
    MEMHINT_DEFAULT = 0
};
} // namespace swf

namespace reel {

void init_memory_allocator();
// Sets up the class that a request of unit_size bytes belongs to; sizes above 512 are ignored.
void init_heap(int unit_size, int units);
// Logs every class that still has units in use, gives every slab back and switches off.
void close_memory_allocator();
void dump_memory_allocator();

class GrowableUnitHeap;
// The size class of index 0 to 7 (unit sizes 16, 32, 64, 128, 192, 256, 320, 512), for
// diagnostics; null for another index.
const GrowableUnitHeap* get_size_class(int index);

void* malloc_internal(std::size_t size, swf::MemHint hint = swf::MEMHINT_DEFAULT);
void* malloc_internal(std::size_t size, swf::MemHint hint, const char* file, int line);
// True when a block of this many bytes always comes from the host, never from a slab: such a
// block stays valid when the allocator closes, so it may be kept from one use to the next.
bool comes_from_host(std::size_t size);
// `size` is the byte size the block was requested with, or 0 when the caller does not know it.
void free_internal(void* block, std::size_t size);
// A block of new_size bytes holding the first min(old, new) bytes of the old block. When no
// new block can be had, null is returned and the old block stays as it was.
void* realloc_internal(void* block, std::size_t new_size, std::size_t old_size,
                       swf::MemHint hint = swf::MEMHINT_DEFAULT);
void* realloc_internal(void* block, std::size_t new_size, std::size_t old_size, swf::MemHint hint,
                       const char* file, int line);

// Objects made with the player's operator new are destroyed explicitly and their block is
// released with size 0 (the allocator finds its class).
template<class T>
void delete_internal(T* object)
{
    if (!object)
        return;
    void* block = const_cast<void*>(static_cast<const void*>(object));
    object->~T();
    free_internal(block, 0);
}

} // namespace reel

void* operator new(std::size_t size, swf::MemHint hint);
void* operator new[](std::size_t size, swf::MemHint hint);
void* operator new(std::size_t size, swf::MemHint hint, const char* file, int line);
void* operator new[](std::size_t size, swf::MemHint hint, const char* file, int line);
