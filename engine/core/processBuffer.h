#pragma once
// The process buffer heap: one fixed last-in-first-out scratch heap for the many
// short-lived buffers of loading and of shader and material building. A request
// the heap cannot hold goes to the general heap while the excess is enabled.
//
// Layout: the area is a run of 64-bit words. Its first word is a sentinel 0; every
// block is a header word, the payload and a footer word, header and footer both
// holding the block's length in words (negative once the block is free). Payloads
// therefore start on 8-byte boundaries, so they can hold pointers.

#include <climits>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "engine/core/ELogLevel.h"

namespace korin {

class ILogger;

namespace core {

// Size of one heap word; block sizes are whole words.
constexpr int ProcessBufferWordBytes = 8;
// Header and footer of a block.
constexpr int ProcessBufferBlockOverhead = 2 * ProcessBufferWordBytes;
// The size the start-up step gives the heap.
constexpr int ProcessBufferHeapDefaultSize = 0x20000;

// A block of at least `bytes` bytes, or a general-heap block when the heap cannot
// hold it and the excess is enabled; null otherwise (and for a negative size).
void* allocProcessBuffer(int bytes);
// Gives a block back; a pointer that is not in the heap came from the excess path
// and goes back to the general heap. Null does nothing.
void releaseProcessBuffer(void* p);

// 0 done, 1 refused because blocks are in use, 2 the area could not be allocated
// (also for a negative size or one too large to report as an int).
int setProcessBufferHeapSize(int bytes);
// Size of the heap area in bytes (0 without one).
int getProcessBufferHeapSize();
// The largest payload one more block could still get; −16 when the heap is full or absent.
int getProcessBufferHeapAvailableMemory();

bool isProcessBufferHeapExcessEnabled();
void setProcessBufferHeapExcessEnabled(bool enabled);

// Logs "0x%08lx: %8d" (payload address, payload bytes) for each block in use when a
// logger is given; returns the number of blocks in use.
int dumpProcessBufferAllocations(ILogger* logger, ELOG_LEVEL level);

// The engine start-up step of the heap: true sets it up, false frees it, listing the
// blocks still in use first.
void processBufferHeapInit(bool starting);

// Standard-container allocator over the process buffer heap.
template <typename T>
struct SProcessBufferAllocator
{
    typedef T value_type;

    template <typename U>
    struct rebind
    {
        typedef SProcessBufferAllocator<U> other;
    };

    SProcessBufferAllocator() noexcept {}
    template <typename U>
    SProcessBufferAllocator(const SProcessBufferAllocator<U>&) noexcept {}

    T* allocate(std::size_t n)
    {
        static_assert(alignof(T) <= ProcessBufferWordBytes, "the heap aligns payloads to its word");
        // A count whose byte size does not fit the heap's int size is refused like a failed allocation.
        if (n > static_cast<std::size_t>(INT_MAX) / sizeof(T))
            return nullptr;
        return static_cast<T*>(allocProcessBuffer(static_cast<int>(n * sizeof(T))));
    }
    void deallocate(T* p, std::size_t) noexcept { releaseProcessBuffer(p); }

    template <typename U>
    bool operator==(const SProcessBufferAllocator<U>&) const noexcept { return true; }
    template <typename U>
    bool operator!=(const SProcessBufferAllocator<U>&) const noexcept { return false; }
};

// One scratch array from the heap for the length of a scope. Elements are not
// constructed: it is raw storage for plain data.
template <typename T>
class SScopedProcessArray
{
    static_assert(alignof(T) <= ProcessBufferWordBytes, "the heap aligns payloads to its word");
    static_assert(std::is_trivially_destructible<T>::value, "elements are never destroyed");

public:
    // Holds nothing until reset.
    SScopedProcessArray() : Data(nullptr) {}
    explicit SScopedProcessArray(std::size_t count)
        : Data(count <= static_cast<std::size_t>(INT_MAX) / sizeof(T)
                   ? static_cast<T*>(allocProcessBuffer(static_cast<int>(count * sizeof(T))))
                   : nullptr)
    {
    }
    ~SScopedProcessArray()
    {
        releaseProcessBuffer(Data);
        Data = nullptr;
    }
    SScopedProcessArray(const SScopedProcessArray&) = delete;
    SScopedProcessArray& operator=(const SScopedProcessArray&) = delete;

    // Null when the heap could not serve the request.
    T* get() const { return Data; }
    // Takes another block (from allocProcessBuffer, or null), releasing the one held.
    void reset(T* data = nullptr)
    {
        if (data != Data)
            releaseProcessBuffer(Data);
        Data = data;
    }
    T& operator[](std::size_t i) const { return Data[i]; }

private:
    T* Data;
};

// Switches the excess on for a scope and restores the previous setting after.
class SScopedEnableProcessBufferHeapExcess
{
public:
    SScopedEnableProcessBufferHeapExcess() : Saved(isProcessBufferHeapExcessEnabled())
    {
        setProcessBufferHeapExcessEnabled(true);
    }
    ~SScopedEnableProcessBufferHeapExcess() { setProcessBufferHeapExcessEnabled(Saved); }
    SScopedEnableProcessBufferHeapExcess(const SScopedEnableProcessBufferHeapExcess&) = delete;
    SScopedEnableProcessBufferHeapExcess& operator=(const SScopedEnableProcessBufferHeapExcess&) = delete;

private:
    bool Saved;
};

} // namespace core
} // namespace korin
