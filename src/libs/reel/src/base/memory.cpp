/*
 * Routes the player's memory requests between eight static size classes and the host. While the
 * allocator is on, a request of up to 512 bytes goes to the first class whose unit holds it, and
 * to SwfAlloc when that class can give nothing. A release tries the class its size points to, then
 * the other classes, then SwfFree, so a block finds its way back even with an unknown size. The
 * flag s_initialised switches both directions at once: it is set after the classes are set up and
 * cleared after their slabs are gone.
 */
#include "src/libs/reel/src/base/memory.h"

#include <algorithm>
#include <cstring>

#include "base/MemoryHooks.h"
#include "src/libs/reel/src/base/log.h"
#include "src/libs/reel/src/base/unit_heap.h"

namespace reel {

namespace {

const int s_class_count = 8;
const int s_unit_sizes[s_class_count] = {16, 32, 64, 128, 192, 256, 320, 512};
const int s_units_per_slab[s_class_count] = {2048, 1024, 1024, 1024, 512, 512, 256, 256};
const std::size_t s_largest_unit = 512;

// Constructed empty at program start (no slabs, unit size and units 0).
GrowableUnitHeap s_heaps[s_class_count];
bool s_initialised = false;

// The first class whose unit size holds the request; -1 above 512 bytes.
int class_of(std::size_t size)
{
    for (int i = 0; i < s_class_count; ++i)
    {
        if (size <= static_cast<std::size_t>(s_unit_sizes[i]))
            return i;
    }
    return -1;
}

// The classes in order, each trying its slabs newest first; true when one took the block.
bool release_to_owner(void* block)
{
    for (GrowableUnitHeap& heap : s_heaps)
    {
        if (heap.ReleaseBlock(block))
            return true;
    }
    return false;
}

double megabytes(int bytes) { return bytes / 1048576.0; }

} // namespace

void init_heap(int unit_size, int units)
{
    if (unit_size < 0)
        return;
    const int index = class_of(static_cast<std::size_t>(unit_size));
    if (index < 0)
        return;
    // Init empties the slab list without freeing it, so the class must hold no slabs at this
    // point. No memory is taken yet: the first request creates the first slab.
    s_heaps[index].Init(unit_size, units);
}

void init_memory_allocator()
{
    // A second call must not reach init_heap, which would forget slabs with blocks still in use.
    if (s_initialised)
        return;
    for (int i = 0; i < s_class_count; ++i)
        init_heap(s_unit_sizes[i], s_units_per_slab[i]);
    s_initialised = true;
}

void close_memory_allocator()
{
    if (!s_initialised)
        return;
    for (GrowableUnitHeap& heap : s_heaps)
    {
        const int used = heap.GetUsedHeap();
        // Logged before Destroy, which sets the unit size to 0. The figure counts whole units: one
        // 20-byte block in the 32-byte class shows as 32.
        if (used > 0)
            log_msg("warning: heap size=%d still has %d bytes used\n", heap.GetUnitSize(), used);
        heap.Destroy();
    }
    // From here on releases go straight to SwfFree, so blocks from the slabs must not be used or
    // released any more.
    s_initialised = false;
}

void dump_memory_allocator()
{
    if (!s_initialised)
        return;
    log_msg("reel memory allocator:\n");
    int used = 0;
    int peak = 0;
    int total = 0;
    for (const GrowableUnitHeap& heap : s_heaps)
    {
        log_msg("  size: %d heaps: %d used:%.1f peak:%.1f tot:%.1f MB \n", heap.GetUnitSize(),
                heap.GetHeapCount(), megabytes(heap.GetUsedHeap()), megabytes(heap.GetPeak()),
                megabytes(heap.GetTotalHeap()));
        used += heap.GetUsedHeap();
        peak += heap.GetPeak();
        total += heap.GetTotalHeap();
    }
    log_msg("total: used:%.1f peak:%.1f tot:%.1f MB\n", megabytes(used), megabytes(peak), megabytes(total));
}

const GrowableUnitHeap* get_size_class(int index)
{
    return index >= 0 && index < s_class_count ? &s_heaps[index] : nullptr;
}

void* malloc_internal(std::size_t size, swf::MemHint hint)
{
    return malloc_internal(size, hint, nullptr, 0);
}

void* malloc_internal(std::size_t size, swf::MemHint, const char* file, int line)
{
    if (s_initialised && size <= s_largest_unit)
    {
        // Null when the class has no free unit and cannot add a slab; the request then falls
        // through to the host. The size test above keeps class_of from returning -1 here.
        if (void* block = s_heaps[class_of(size)].AcquireBlock(static_cast<int>(size)))
            return block;
    }
    return file ? SwfAlloc(size, swf::MEMHINT_DEFAULT, file, line) : SwfAlloc(size, swf::MEMHINT_DEFAULT);
}

bool comes_from_host(std::size_t size) { return size > s_largest_unit; }

void free_internal(void* block, std::size_t size)
{
    if (!block)
        return;
    if (!s_initialised)
    {
        SwfFree(block);
        return;
    }
    if (size == 0)
    {
        if (!release_to_owner(block))
            SwfFree(block);
        return;
    }
    const int index = class_of(size);
    if (index >= 0 && s_heaps[index].ReleaseBlock(block))
        return;
    // A block that lies in a slab must never reach the host's free, whatever size it was
    // released with; only the search for its class costs something on this rare path.
    if (release_to_owner(block))
    {
        log_error("free_internal: block %p released with the wrong size %zu\n", block, size);
        return;
    }
    // Reached by blocks above 512 bytes and by small ones the host supplied while the allocator
    // was off or their class was exhausted.
    SwfFree(block);
}

void* realloc_internal(void* block, std::size_t new_size, std::size_t old_size, swf::MemHint hint)
{
    return realloc_internal(block, new_size, old_size, hint, nullptr, 0);
}

void* realloc_internal(void* block, std::size_t new_size, std::size_t old_size, swf::MemHint hint,
                       const char* file, int line)
{
    if (s_initialised && block)
    {
        const int old_class = class_of(old_size);
        // Going from 100 to 120 bytes stays in the 128-byte class and keeps the block; 100 to 130
        // moves to the 192-byte class. The block must really lie in a slab, since a small block
        // from the host need not have room up to the unit size.
        if (old_class >= 0 && old_class == class_of(new_size) && s_heaps[old_class].IsMemoryInHeap(block))
            return block;
    }
    void* moved = malloc_internal(new_size, hint, file, line);
    if (!moved && new_size > 0)
        return nullptr;
    // With an old_size of 0 nothing is copied, although the release below still finds the block's
    // class.
    if (block && moved)
        std::memcpy(moved, block, std::min(old_size, new_size));
    free_internal(block, old_size);
    return moved;
}

} // namespace reel

void* operator new(std::size_t size, swf::MemHint hint) { return reel::malloc_internal(size, hint); }
void* operator new[](std::size_t size, swf::MemHint hint) { return reel::malloc_internal(size, hint); }
void* operator new(std::size_t size, swf::MemHint hint, const char* file, int line)
{
    return reel::malloc_internal(size, hint, file, line);
}
void* operator new[](std::size_t size, swf::MemHint hint, const char* file, int line)
{
    return reel::malloc_internal(size, hint, file, line);
}
