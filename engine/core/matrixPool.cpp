#include "engine/core/matrixPool.h"

#if __has_include("engine/core/matrix4.h")
#include "engine/core/matrix4.h"
static_assert(sizeof(korin::core::CMatrix4<float>) <= korin::memory::Matrix4CellSize,
              "a matrix must fit one pool cell");
#endif

namespace korin {
namespace memory {

// Built before every ordinary static object and destroyed after all of them, so
// that matrices made or dropped by other objects' constructors and destructors
// still find their pool.
__attribute__((init_priority(1000))) CMatrix4Pool Matrix4Pool(Matrix4CellSize, Matrix4PoolFirstBlockCells);

void* allocMatrix4() { return Matrix4Pool.malloc(); }

void releaseMatrix4(void* cell)
{
    if (cell)
        Matrix4Pool.free(cell);
}

} // namespace memory
} // namespace korin
