#pragma once
// A rigid transformation as a dual quaternion: the rotation part (X, Y, Z, W) and the dual
// part (X, Y, Z, W), half the translation times the rotation. Skinning shaders blend these
// instead of matrices, which keeps blended joints rigid.

#include "engine/core/quaternion.h"

namespace korin {
namespace core {

struct dual_quaternion
{
    quaternion Real;
    quaternion Dual{0, 0, 0, 0};
};

} // namespace core
} // namespace korin
