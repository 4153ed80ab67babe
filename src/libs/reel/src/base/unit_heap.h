#pragma once
// Slabs of fixed-size units. A slab keeps its units in an order array: the positions below the
// used count hold the units handed out, the rest the free ones, and a position array finds a
// unit's place, so that acquiring and releasing take constant time.

#include <cstdint>

namespace reel {

class UnitHeap
{
public:
    // False when the storage cannot be had (the slab then hands out nothing).
    bool Init(int unit_size, int units);
    void* AcquireBlock(int size);
    // False when the block lies outside this slab. A block inside the slab that is not a unit
    // in use (a second release, or an address inside a unit) is refused with a log line and
    // the slab stays as it was; the answer is still true, since nobody else may free it.
    bool ReleaseBlock(void* block);
    bool IsMemoryInHeap(const void* block) const;
    void* GetPtr(int i) const;
    int GetUsedHeap() const { return m_used * m_unit_size; }
    int GetPeak() const { return m_peak * m_unit_size; }
    int GetTotalHeap() const { return m_total_size; }
    int GetUnitSize() const { return m_unit_size; }
    bool HasFreeUnit() const { return m_base && m_used < m_units; }
    void Destroy();

private:
    int m_unit_size;
    int m_total_size;
    int m_used;
    int m_units;
    int m_peak;
    int m_acquisitions;
    char* m_base;
    std::uint16_t* m_order;
    std::uint16_t* m_position;
};

class GrowableUnitHeap
{
public:
    enum { MAX_HEAPS = 32, MAX_USED_HEAPS = 31 };

    void Init(int unit_size, int units);
    void* AcquireBlock(int size);
    bool ReleaseBlock(void* block);
    bool IsMemoryInHeap(const void* block) const;
    bool CanAllocate(int size) const;
    int GetUsedHeap() const;
    int GetPeak() const;
    int GetTotalHeap() const;
    int GetHeapCount() const { return m_heap_count; }
    int GetUnitSize() const { return m_unit_size; }
    void Destroy();

private:
    UnitHeap* m_heaps[MAX_HEAPS];
    int m_heap_count;
    int m_unit_size;
    int m_units;
};

} // namespace reel
