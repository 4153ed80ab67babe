/*
 * Hands out and takes back fixed-size units. A UnitHeap keeps one slab and two index arrays that
 * are inverses of each other: m_position[m_order[i]] is i, and a unit is in use exactly when its
 * position is below m_used. A GrowableUnitHeap keeps a list of such slabs, newest first, adds one
 * when the present ones are full, and finds a block's slab by address. Slabs go back to the host
 * only in Destroy, not when they become empty.
 */
#include "src/libs/reel/src/base/unit_heap.h"

#include <cstddef>
#include <new>

#include "base/MemoryHooks.h"
#include "src/libs/reel/src/base/log.h"
#include "src/libs/reel/src/base/memory.h"

namespace reel {

namespace {
const char* const s_heap_tag = "src/libs/reel/src/base/unit_heap";
// Unit numbers are 16-bit.
const int s_max_units = 65536;
} // namespace

bool UnitHeap::Init(int unit_size, int units)
{
    m_unit_size = unit_size;
    m_units = units;
    m_total_size = 0;
    m_used = 0;
    m_peak = 0;
    m_acquisitions = 0;
    m_base = nullptr;
    m_order = nullptr;
    m_position = nullptr;
    // Unit numbers run from 0 to units - 1, so 65536 units just fit 16 bits. The product is
    // checked in 64 bits because m_total_size is an int.
    if (unit_size <= 0 || units <= 0 || units > s_max_units
        || static_cast<long long>(unit_size) * units > 0x7FFFFFFF)
    {
        m_unit_size = 0;
        m_units = 0;
        return false;
    }
    const std::size_t order_bytes = static_cast<std::size_t>(units) * sizeof(std::uint16_t);
    m_base = static_cast<char*>(SwfAlloc(static_cast<std::size_t>(unit_size) * units, swf::MEMHINT_DEFAULT, s_heap_tag, 20));
    m_order = static_cast<std::uint16_t*>(SwfAlloc(order_bytes, swf::MEMHINT_DEFAULT, s_heap_tag, 23));
    m_position = static_cast<std::uint16_t*>(SwfAlloc(order_bytes, swf::MEMHINT_DEFAULT, s_heap_tag, 26));
    if (!m_base || !m_order || !m_position)
    {
        log_error("unit heap: no memory for a slab of %d units of %d bytes\n", units, unit_size);
        // Any of the three requests may have succeeded, so all three pointers are given back and
        // cleared; a null m_base then makes AcquireBlock refuse.
        Destroy();
        return false;
    }
    m_total_size = unit_size * units;
    for (int i = 0; i < units; ++i)
    {
        m_order[i] = static_cast<std::uint16_t>(i);
        m_position[i] = static_cast<std::uint16_t>(i);
    }
    return true;
}

void* UnitHeap::AcquireBlock(int size)
{
    if (!m_base || size > m_unit_size || m_used >= m_units)
        return nullptr;
    // The first position at or above m_used holds a free unit; raising m_used is all it takes to
    // mark it as used.
    const int unit = m_order[m_used];
    ++m_used;
    if (m_used > m_peak)
        m_peak = m_used;
    ++m_acquisitions;
    return m_base + static_cast<std::ptrdiff_t>(unit) * m_unit_size;
}

bool UnitHeap::IsMemoryInHeap(const void* block) const
{
    if (!block || m_unit_size == 0 || !m_base)
        return false;
    const char* p = static_cast<const char*>(block);
    return p >= m_base && p < m_base + m_total_size;
}

bool UnitHeap::ReleaseBlock(void* block)
{
    if (!IsMemoryInHeap(block))
        return false;
    const std::ptrdiff_t offset = static_cast<char*>(block) - m_base;
    const int unit = static_cast<int>(offset / m_unit_size);
    if (unit < 0 || unit >= m_units)
        return false;
    // A release of something that is not a unit in use would hand the same unit out twice (or
    // move the wrong one): it is refused and the slab keeps its books.
    if (offset % m_unit_size != 0 || m_position[unit] >= m_used)
    {
        log_error("free_internal: %p is not a block in use of the %d-byte heap; release ignored\n",
                  block, m_unit_size);
        return true;
    }
    // The freed unit changes places with the last used one, so the used units stay in front. With
    // order 0 1 2 3 and three in use, releasing unit 0 lowers m_used to 2 and swaps positions 0
    // and 2, giving 2 1 0 3; the next acquire returns unit 0 again.
    --m_used;
    const int p = m_position[unit];
    const int last = m_order[m_used];
    if (unit != last)
    {
        m_order[m_used] = static_cast<std::uint16_t>(unit);
        m_position[unit] = static_cast<std::uint16_t>(m_used);
        m_order[p] = static_cast<std::uint16_t>(last);
        m_position[last] = static_cast<std::uint16_t>(p);
    }
    return true;
}

// The index is a position in the order array, not a unit number: positions below the used count
// give blocks in use, the others free ones.
void* UnitHeap::GetPtr(int i) const
{
    if (!m_base || i < 0 || i >= m_units)
        return nullptr;
    return m_base + static_cast<std::ptrdiff_t>(m_order[i]) * m_unit_size;
}

void UnitHeap::Destroy()
{
    SwfFree(m_base);
    SwfFree(m_order);
    SwfFree(m_position);
    m_base = nullptr;
    m_order = nullptr;
    m_position = nullptr;
    m_total_size = 0;
    m_used = 0;
    m_units = 0;
}

// Only records the unit size and the slab length; a slab is made when AcquireBlock first needs
// one.
void GrowableUnitHeap::Init(int unit_size, int units)
{
    for (UnitHeap*& heap : m_heaps)
        heap = nullptr;
    m_heap_count = 0;
    m_unit_size = unit_size;
    m_units = units;
}

void* GrowableUnitHeap::AcquireBlock(int size)
{
    for (int i = 0; i < m_heap_count; ++i)
    {
        if (void* block = m_heaps[i]->AcquireBlock(size))
            return block;
    }
    // At 31 slabs the class stops growing and returns null, which malloc_internal answers by
    // asking the host.
    if (m_heap_count >= MAX_USED_HEAPS || m_unit_size <= 0 || size > m_unit_size)
        return nullptr;
    void* record = SwfAlloc(sizeof(UnitHeap), swf::MEMHINT_DEFAULT, s_heap_tag, 208);
    if (!record)
        return nullptr;
    UnitHeap* heap = new (record) UnitHeap;
    if (!heap->Init(m_unit_size, m_units))
    {
        // The failed Init has already given back the slab's storage, so only the record is left to
        // free.
        SwfFree(record);
        return nullptr;
    }
    // The new slab goes to the front, where it is tried first: the older ones were just found
    // full.
    for (int i = m_heap_count; i > 0; --i)
        m_heaps[i] = m_heaps[i - 1];
    m_heaps[0] = heap;
    ++m_heap_count;
    return heap->AcquireBlock(size);
}

bool GrowableUnitHeap::ReleaseBlock(void* block)
{
    for (int i = 0; i < m_heap_count; ++i)
    {
        if (m_heaps[i]->IsMemoryInHeap(block))
            return m_heaps[i]->ReleaseBlock(block);
    }
    return false;
}

bool GrowableUnitHeap::IsMemoryInHeap(const void* block) const
{
    for (int i = 0; i < m_heap_count; ++i)
    {
        if (m_heaps[i]->IsMemoryInHeap(block))
            return true;
    }
    return false;
}

// Looks at the present slabs only: false does not mean that AcquireBlock would fail, since it may
// add a slab.
bool GrowableUnitHeap::CanAllocate(int size) const
{
    for (int i = 0; i < m_heap_count; ++i)
    {
        if (m_heaps[i]->GetUnitSize() >= size && m_heaps[i]->HasFreeUnit())
            return true;
    }
    return false;
}

int GrowableUnitHeap::GetUsedHeap() const
{
    int sum = 0;
    for (int i = 0; i < m_heap_count; ++i)
        sum += m_heaps[i]->GetUsedHeap();
    return sum;
}

// Adds up the slabs' own peaks, which may have come at different times, so the sum can exceed what
// was ever in use at once.
int GrowableUnitHeap::GetPeak() const
{
    int sum = 0;
    for (int i = 0; i < m_heap_count; ++i)
        sum += m_heaps[i]->GetPeak();
    return sum;
}

int GrowableUnitHeap::GetTotalHeap() const
{
    int sum = 0;
    for (int i = 0; i < m_heap_count; ++i)
        sum += m_heaps[i]->GetTotalHeap();
    return sum;
}

void GrowableUnitHeap::Destroy()
{
    for (int i = 0; i < m_heap_count; ++i)
    {
        m_heaps[i]->Destroy();
        SwfFree(m_heaps[i]);
        m_heaps[i] = nullptr;
    }
    m_heap_count = 0;
    m_unit_size = 0;
    // A unit size of 0 keeps AcquireBlock from adding slabs until Init is called again.
    m_units = 0;
}

} // namespace reel
