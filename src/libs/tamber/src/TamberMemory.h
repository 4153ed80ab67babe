#pragma once
// Every object, buffer and list node of the sound engine comes from TamberAlloc, which hands out
// zero-filled memory; these helpers construct and destroy objects in such memory.

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

#include "base/MemoryHooks.h"

namespace tamber
{

// Null when the memory cannot be had; the object is built in zero-filled memory, so fields
// that no constructor sets read 0.
template <class T, class... Args> T* TamberNew(Args&&... args)
{
    void* memory = TamberAlloc(sizeof(T));
    if (!memory)
        return nullptr;
    return new (memory) T(std::forward<Args>(args)...);
}

// Destructor, then TamberFree; null does nothing. A polymorphic object is freed at the
// address of its most derived object.
template <class T> void TamberDelete(T* object)
{
    if (!object)
        return;
    void* block = object;
    if constexpr (std::is_polymorphic_v<T>)
        block = dynamic_cast<void*>(object);
    object->~T();
    TamberFree(block);
}

// Allocator of the engine's standard containers. Like the standard allocator it reports an
// exhausted heap with std::bad_alloc; the engine's own code never throws.
template <class T> struct TamberAllocator
{
    using value_type = T;

    TamberAllocator() noexcept = default;
    template <class U> TamberAllocator(const TamberAllocator<U>&) noexcept {}

    T* allocate(std::size_t count)
    {
        if (count > static_cast<std::size_t>(-1) / sizeof(T))
            throw std::bad_alloc();
        void* memory = TamberAlloc(count * sizeof(T));
        if (!memory)
            throw std::bad_alloc();
        return static_cast<T*>(memory);
    }
    void deallocate(T* block, std::size_t) noexcept { TamberFree(block); }

    template <class U> bool operator==(const TamberAllocator<U>&) const noexcept { return true; }
    template <class U> bool operator!=(const TamberAllocator<U>&) const noexcept { return false; }
};

} // namespace tamber
