#pragma once
// The program's allocation hooks. Every allocation of the system ends here:
// the engine, the SWF player and the sound engine each have their own entry
// points, and all of them forward to CustomAlloc/CustomFree.

#include <cstddef>

namespace korin { namespace memory { enum E_MEMORY_HINT : int; } }
namespace swf { enum MemHint : int; }
namespace tamber { enum TamberMemHint : int; }

// Zero-filled block of `size` bytes; null for 0 bytes or when the system has no memory.
void* CustomAlloc(unsigned size);
// Frees a block of CustomAlloc; null does nothing.
void CustomFree(void* block);

bool InitMemory();
unsigned GetSystemAllocatedMemory();
unsigned GetMemoryPeak();

void* KorinAlloc(std::size_t size, korin::memory::E_MEMORY_HINT hint);
void* KorinAlloc(std::size_t size, korin::memory::E_MEMORY_HINT hint, int, const char* file, int line);
void KorinFree(void* block);

void* SwfAlloc(std::size_t size, swf::MemHint hint);
void* SwfAlloc(std::size_t size, swf::MemHint hint, const char* file, int line);
void SwfFree(void* block);

void* TamberAlloc(std::size_t size);
void* TamberAlloc(std::size_t size, tamber::TamberMemHint hint);
void* TamberAlloc(std::size_t size, const char* file, const char* name, int line);
void* TamberAlloc(std::size_t size, tamber::TamberMemHint hint, const char* file, const char* name, int line);
void TamberFree(void* block);
