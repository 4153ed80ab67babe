#pragma once
// Options handed along with an attribute read or write.

#include <cstdint>

namespace korin {
namespace io {

enum E_ATTRIBUTE_READ_WRITE_FLAGS : std::uint32_t
{
    // A read or write for an editor: render passes add their shader's description, scene
    // nodes their editing attributes.
    EARWF_FOR_EDITOR = 0x2
};

struct SAttributeReadWriteOptions
{
    // E_ATTRIBUTE_READ_WRITE_FLAGS bits.
    std::uint32_t Flags = 0;
};

} // namespace io
} // namespace korin
