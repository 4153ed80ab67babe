#pragma once
// The engine's memory entry points: the allocation hint, the hinted allocation
// operators, korin_malloc/korin_free, and the allocator of every engine string
// and container. All of it ends in the program's hooks KorinAlloc/KorinFree.

#include <cstddef>
#include <string>

namespace korin { namespace memory {
// Passed along with every engine allocation; the system passes 0 everywhere and the hook ignores it.
enum E_MEMORY_HINT : int
{
    EMH_DEFAULT = 0
};
} } // namespace korin::memory

#include "base/MemoryHooks.h"

void* operator new(std::size_t size, korin::memory::E_MEMORY_HINT hint);
void* operator new[](std::size_t size, korin::memory::E_MEMORY_HINT hint);
void* operator new(std::size_t size, korin::memory::E_MEMORY_HINT hint, int, const char* file, int line);
void* operator new[](std::size_t size, korin::memory::E_MEMORY_HINT hint, int, const char* file, int line);
void operator delete(void* p, korin::memory::E_MEMORY_HINT) noexcept;
void operator delete[](void* p, korin::memory::E_MEMORY_HINT) noexcept;
void operator delete(void* p, korin::memory::E_MEMORY_HINT, int, const char*, int) noexcept;
void operator delete[](void* p, korin::memory::E_MEMORY_HINT, int, const char*, int) noexcept;

extern "C" {
void* korin_malloc(std::size_t size);
int korin_free(void* p);
}

namespace korin { namespace core {

template <typename T, memory::E_MEMORY_HINT Hint = memory::EMH_DEFAULT>
struct SAllocator
{
    typedef T value_type;

    template <typename U>
    struct rebind
    {
        typedef SAllocator<U, Hint> other;
    };

    SAllocator() noexcept {}
    template <typename U>
    SAllocator(const SAllocator<U, Hint>&) noexcept {}

    T* allocate(std::size_t n)
    {
        // A count whose byte size does not fit is refused like a failed allocation.
        if (n > static_cast<std::size_t>(-1) / sizeof(T))
            return nullptr;
        return static_cast<T*>(KorinAlloc(n * sizeof(T), Hint));
    }
    void deallocate(T* p, std::size_t) noexcept { KorinFree(p); }

    template <typename U>
    bool operator==(const SAllocator<U, Hint>&) const noexcept { return true; }
    template <typename U>
    bool operator!=(const SAllocator<U, Hint>&) const noexcept { return false; }
};

// The engine's narrow and wide strings.
typedef std::basic_string<char, std::char_traits<char>, SAllocator<char>> stringc;
typedef std::basic_string<wchar_t, std::char_traits<wchar_t>, SAllocator<wchar_t>> stringw;

} } // namespace korin::core
