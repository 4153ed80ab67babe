#pragma once
// The pool of 4x4 matrix cells. Matrices are created and dropped at a high rate by
// materials and lights; taking them from fixed-size cells keeps them off the
// general heap. A released cell goes back to the head of the free list; the pool's
// blocks go back to the general heap only when the pool is destroyed at exit.

#include <cstddef>

#include <boost/pool/pool.hpp>

#include "engine/core/korinMemory.h"

namespace korin {
namespace core {

// Pool block allocator over the engine allocator. The hooks hand out blocks aligned
// for any fundamental type, which covers every alignment asked of it here.
template <std::size_t Alignment>
struct SAlignedMalloc
{
    static_assert(Alignment <= alignof(std::max_align_t), "the hooks align to max_align_t");

    typedef std::size_t size_type;
    typedef std::ptrdiff_t difference_type;

    static char* malloc(size_type bytes) { return static_cast<char*>(KorinAlloc(bytes, memory::EMH_DEFAULT)); }
    static void free(char* block) { KorinFree(block); }
};

} // namespace core

namespace memory {

// The layout of a matrix cell: sixteen floats and the flag that marks a known identity.
struct SMatrix4Cell
{
    float M[16];
    bool IdentityFlag;
};

// Bytes of one cell.
constexpr std::size_t Matrix4CellSize = sizeof(SMatrix4Cell);
// Cells in the pool's first block; every further block holds twice as many as the one before.
constexpr std::size_t Matrix4PoolFirstBlockCells = 32;

// The pool threads its free list through the cells, so its blocks must be aligned for pointers.
typedef boost::pool<core::SAlignedMalloc<alignof(std::max_align_t)>> CMatrix4Pool;

// The process-wide pool of matrix cells.
extern CMatrix4Pool Matrix4Pool;

// One cell from the pool; null when the pool cannot grow.
void* allocMatrix4();
// Puts a cell back at the head of the pool's free list; null does nothing.
void releaseMatrix4(void* cell);

} // namespace memory
} // namespace korin
