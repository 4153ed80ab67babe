// The program's global allocation operators. Each forwards to the engine's hook
// and does nothing else: blocks are zero-filled, a 0-byte request yields null,
// and no operator throws.
//
// This file is linked into every program as an object (not from an archive), so
// that these definitions replace the runtime's own even when a sanitizer runtime
// that defines them comes first on the link line.

#include <new>

#include "engine/core/korinMemory.h"

using korin::memory::E_MEMORY_HINT;
using korin::memory::EMH_DEFAULT;

void* operator new(std::size_t size) { return KorinAlloc(size, EMH_DEFAULT); }
void* operator new[](std::size_t size) { return KorinAlloc(size, EMH_DEFAULT); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return KorinAlloc(size, EMH_DEFAULT); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return KorinAlloc(size, EMH_DEFAULT); }
void* operator new(std::size_t size, E_MEMORY_HINT hint) { return KorinAlloc(size, hint); }
void* operator new[](std::size_t size, E_MEMORY_HINT hint) { return KorinAlloc(size, hint); }
void* operator new(std::size_t size, E_MEMORY_HINT hint, int i, const char* file, int line)
{
    return KorinAlloc(size, hint, i, file, line);
}
void* operator new[](std::size_t size, E_MEMORY_HINT hint, int i, const char* file, int line)
{
    return KorinAlloc(size, hint, i, file, line);
}

void operator delete(void* p) noexcept { KorinFree(p); }
void operator delete[](void* p) noexcept { KorinFree(p); }
void operator delete(void* p, std::size_t) noexcept { KorinFree(p); }
void operator delete[](void* p, std::size_t) noexcept { KorinFree(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { KorinFree(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { KorinFree(p); }
void operator delete(void* p, E_MEMORY_HINT) noexcept { KorinFree(p); }
void operator delete[](void* p, E_MEMORY_HINT) noexcept { KorinFree(p); }
void operator delete(void* p, E_MEMORY_HINT, int, const char*, int) noexcept { KorinFree(p); }
void operator delete[](void* p, E_MEMORY_HINT, int, const char*, int) noexcept { KorinFree(p); }

extern "C" void* korin_malloc(std::size_t size) { return KorinAlloc(size, EMH_DEFAULT); }
extern "C" int korin_free(void* p)
{
    KorinFree(p);
    return 0;
}
