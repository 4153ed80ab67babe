#pragma once

namespace korin {
namespace video {

enum E_LIGHT_TYPE
{
    ELT_POINT = 0,
    ELT_SPOT,
    ELT_DIRECTIONAL,
    ELT_AMBIENT
};

} // namespace video
} // namespace korin
