#include "engine/core/matrix4.h"

#include "engine/core/matrixPool.h"

namespace korin
{
namespace core
{

// A request larger than a cell (a derived type) goes to the general heap, and its release
// follows the same rule.
template <> void* CMatrix4<float>::operator new(std::size_t size) noexcept
{
    if (size > memory::Matrix4CellSize)
        return ::operator new(size, std::nothrow);
    return memory::allocMatrix4();
}

template <> void CMatrix4<float>::operator delete(void* p, std::size_t size) noexcept
{
    if (size > memory::Matrix4CellSize)
    {
        ::operator delete(p);
        return;
    }
    memory::releaseMatrix4(p);
}

// Constant-initialised, so it is the identity before any constructor of another static runs.
constinit const CMatrix4<float> IdentityMatrix;

} // namespace core
} // namespace korin
