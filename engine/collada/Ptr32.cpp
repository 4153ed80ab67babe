/*
 * Backs 32-bit references with two process-wide tables, each behind its own mutex. The arena
 * reserves one stretch of address space and hands out blocks as offsets from its base, keeping
 * free and used ranges in ordered maps so that freed blocks merge with their neighbours. The
 * handle table covers objects that live elsewhere: it stores their pointers and gives out numbers
 * that stop matching once removed. In both, 0 means null or failure.
 */
#include "engine/collada/Ptr32.h"

#include <sys/mman.h>

#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace korin {
namespace res {

namespace {

// Blocks are multiples of this; the first unit is never handed out, so offset 0 stays null.
constexpr std::uint64_t Unit = 16;

struct ArenaState
{
    std::mutex Lock;
    unsigned char* Base = nullptr;
    std::uint64_t Capacity = 0;
    // Free ranges by offset, and the blocks in use with their sizes.
    std::map<std::uint64_t, std::uint64_t> Free;
    std::map<std::uint64_t, std::uint64_t> Used;

    ArenaState()
    {
        // Address space only: pages are backed when touched. A host that refuses the full
        // 4 GiB gets a smaller arena.
        const std::uint64_t sizes[] = {0xFFFFF000ull, 0x40000000ull, 0x10000000ull, 0x4000000ull};
        // Tries the sizes from largest to smallest. The largest stays below 4 GiB, so every offset
        // fits in 32 bits. If all are refused, Capacity stays 0 and allocate turns down every
        // request.
        for (std::uint64_t size : sizes)
        {
            void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                                -1, 0);
            if (memory != MAP_FAILED)
            {
                Base = static_cast<unsigned char*>(memory);
                Capacity = size;
                Free[Unit] = size - Unit;
                break;
            }
        }
    }
};

ArenaState& arena()
{
    // Never destroyed: records may be read by static destructors of other units.
    static ArenaState* state = new ArenaState();
    return *state;
}

} // namespace

unsigned char* Arena::reserve()
{
    // The first use of arena() makes the mapping; Base is null when no size could be mapped.
    Base = arena().Base;
    return Base;
}

std::uint64_t Arena::capacity() { return arena().Capacity; }

std::uint32_t Arena::allocate(std::uint64_t size, bool zeroed)
{
    ArenaState& state = arena();
    if (size == 0 || size > state.Capacity)
        return 0;
    // Rounds up to whole units: 1 byte takes 16 and 17 bytes take 32. Offsets therefore stay
    // multiples of 16.
    const std::uint64_t rounded = (size + Unit - 1) / Unit * Unit;
    std::lock_guard<std::mutex> hold(state.Lock);
    // First fit: the map is ordered by offset, so the lowest range that is large enough is used,
    // and its remainder goes back as a smaller free range.
    for (auto it = state.Free.begin(); it != state.Free.end(); ++it)
    {
        if (it->second < rounded)
            continue;
        const std::uint64_t offset = it->first;
        const std::uint64_t left = it->second - rounded;
        state.Free.erase(it);
        if (left)
            state.Free[offset + rounded] = left;
        state.Used[offset] = rounded;
        // Clears the requested bytes, not the rounding after them. Reused blocks still hold old
        // data, so this cannot rely on fresh pages being zero.
        if (zeroed)
            std::memset(state.Base + offset, 0, size);
        return static_cast<std::uint32_t>(offset);
    }
    return 0;
}

void Arena::free(std::uint32_t offset)
{
    if (!offset)
        return;
    ArenaState& state = arena();
    std::lock_guard<std::mutex> hold(state.Lock);
    // Just the exact start of a block in use is accepted; an offset inside a block, or one already
    // freed, is ignored.
    auto used = state.Used.find(offset);
    if (used == state.Used.end())
        return;
    std::uint64_t start = used->first;
    std::uint64_t size = used->second;
    state.Used.erase(used);
    // Merge with the free neighbours.
    auto next = state.Free.lower_bound(start);
    // Free ranges never touch each other, and merging on both sides keeps it so. With 16..32 and
    // 48..64 free, releasing 32..48 first absorbs the range after it, then extends the one before
    // it to 16..64.
    if (next != state.Free.end() && next->first == start + size)
    {
        size += next->second;
        next = state.Free.erase(next);
    }
    if (next != state.Free.begin())
    {
        auto previous = std::prev(next);
        if (previous->first + previous->second == start)
        {
            previous->second += size;
            return;
        }
    }
    state.Free[start] = size;
}

std::uint32_t Arena::blockSize(std::uint32_t offset)
{
    ArenaState& state = arena();
    std::lock_guard<std::mutex> hold(state.Lock);
    auto used = state.Used.find(offset);
    // The rounded size, so a block asked for with 17 bytes answers 32; 0 for an offset that starts
    // no block in use.
    return used == state.Used.end() ? 0 : static_cast<std::uint32_t>(used->second);
}

bool Arena::contains(const void* pointer, std::uint64_t size)
{
    const ArenaState& state = arena();
    const unsigned char* p = static_cast<const unsigned char*>(pointer);
    // The first unit counts as outside, which keeps offset 0 from ever standing for a real
    // address.
    if (!state.Base || p < state.Base + Unit || p >= state.Base + state.Capacity)
        return false;
    // Compares with the room left rather than adding size to p, which could overflow.
    return size <= static_cast<std::uint64_t>(state.Base + state.Capacity - p);
}

std::uint32_t Arena::offsetOf(const void* pointer)
{
    if (!pointer || !contains(pointer))
        return 0;
    return static_cast<std::uint32_t>(static_cast<const unsigned char*>(pointer) - arena().Base);
}

namespace {

// Handles are an index (low 24 bits, from 1) and a generation (high 8 bits), so that a handle
// that was removed does not find the object of a later one in the same entry.
constexpr std::uint32_t IndexBits = 24;
constexpr std::uint32_t IndexMask = (1u << IndexBits) - 1;

struct HandleState
{
    std::mutex Lock;
    struct Entry
    {
        void* Object = nullptr;
        const void* Tag = nullptr;
        std::uint32_t Generation = 0;
    };
    // Entry 0 is a placeholder, so indices start at 1 and no valid handle is 0.
    std::vector<Entry> Entries{1};
    std::vector<std::uint32_t> FreeEntries;
    std::size_t Live = 0;
};

HandleState& handles()
{
    static HandleState* state = new HandleState();
    return *state;
}

} // namespace

std::uint32_t HandleTable::add(void* object, const void* tag)
{
    if (!object)
        return 0;
    HandleState& state = handles();
    std::lock_guard<std::mutex> hold(state.Lock);
    std::uint32_t index;
    if (!state.FreeEntries.empty())
    {
        index = state.FreeEntries.back();
        state.FreeEntries.pop_back();
    }
    else
    {
        // The index must fit in 24 bits; a full table answers 0. Removed entries are reused before
        // the table grows.
        if (state.Entries.size() > IndexMask)
            return 0;
        index = static_cast<std::uint32_t>(state.Entries.size());
        state.Entries.emplace_back();
    }
    HandleState::Entry& entry = state.Entries[index];
    entry.Object = object;
    entry.Tag = tag;
    ++state.Live;
    // Entry 3 in generation 2 gives 0x02000003.
    return index | ((entry.Generation & 0xFF) << IndexBits);
}

void* HandleTable::get(std::uint32_t handle, const void* tag)
{
    if (!handle)
        return nullptr;
    HandleState& state = handles();
    std::lock_guard<std::mutex> hold(state.Lock);
    const std::uint32_t index = handle & IndexMask;
    if (index >= state.Entries.size())
        return nullptr;
    const HandleState::Entry& entry = state.Entries[index];
    // The tag must be the same pointer that was given to add, so a handle made for one kind of
    // object finds nothing when asked for as another.
    if ((entry.Generation & 0xFF) != handle >> IndexBits || entry.Tag != tag)
        return nullptr;
    return entry.Object;
}

void HandleTable::remove(std::uint32_t handle, const void* tag)
{
    if (!handle)
        return;
    HandleState& state = handles();
    std::lock_guard<std::mutex> hold(state.Lock);
    const std::uint32_t index = handle & IndexMask;
    if (index >= state.Entries.size())
        return;
    HandleState::Entry& entry = state.Entries[index];
    if (!entry.Object || (entry.Generation & 0xFF) != handle >> IndexBits || entry.Tag != tag)
        return;
    entry.Object = nullptr;
    // Moving the generation on makes the old handle stale before the entry is offered for reuse:
    // after 0x00000001 is removed, entry 1 next goes out as 0x01000001.
    ++entry.Generation;
    state.FreeEntries.push_back(index);
    --state.Live;
}

std::size_t HandleTable::size()
{
    HandleState& state = handles();
    std::lock_guard<std::mutex> hold(state.Lock);
    return state.Live;
}

} // namespace res
} // namespace korin
