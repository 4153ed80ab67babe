#include "base/MemoryHooks.h"

#include <climits>
#include <cstdlib>
#include <cstring>

void* CustomAlloc(unsigned size)
{
    if (size == 0)
        return nullptr;
    void* block = std::malloc(size);
    // A failed malloc stays null: the caller gets the failure value instead of a write through null.
    if (block)
        std::memset(block, 0, size);
    return block;
}

void CustomFree(void* block)
{
    if (block)
        std::free(block);
}

bool InitMemory() { return true; }
unsigned GetSystemAllocatedMemory() { return 0; }
unsigned GetMemoryPeak() { return 0; }

namespace {
// The hooks take a 32-bit size; a request that does not fit is refused rather than truncated.
void* allocSized(std::size_t size)
{
    if (size > UINT_MAX)
        return nullptr;
    return CustomAlloc(static_cast<unsigned>(size));
}
} // namespace

void* KorinAlloc(std::size_t size, korin::memory::E_MEMORY_HINT) { return allocSized(size); }
void* KorinAlloc(std::size_t size, korin::memory::E_MEMORY_HINT, int, const char*, int) { return allocSized(size); }
void KorinFree(void* block) { CustomFree(block); }

void* SwfAlloc(std::size_t size, swf::MemHint) { return allocSized(size); }
void* SwfAlloc(std::size_t size, swf::MemHint, const char*, int) { return allocSized(size); }
void SwfFree(void* block) { CustomFree(block); }

void* TamberAlloc(std::size_t size) { return allocSized(size); }
void* TamberAlloc(std::size_t size, tamber::TamberMemHint) { return TamberAlloc(size); }
void* TamberAlloc(std::size_t size, const char*, const char*, int) { return allocSized(size); }
void* TamberAlloc(std::size_t size, tamber::TamberMemHint, const char* file, const char* name, int line)
{
    return TamberAlloc(size, file, name, line);
}
void TamberFree(void* block) { CustomFree(block); }
