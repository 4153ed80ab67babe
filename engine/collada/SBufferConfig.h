#pragma once
// How the driver buffers under a mesh made from a geometry record are set up: the usage they
// get and whether they are bound to the driver at once (and with which argument).

#include <cstdint>

namespace korin {
namespace collada {

struct SBufferConfig
{
    // An E_BUFFER_USAGE value; 4 keeps the data in CPU memory only.
    std::uint32_t Usage = 4;
    // Bind a buffer that is not bound yet, or that waits for an upload, at once.
    std::uint8_t Bind = 0;
    // The argument of that binding: drop the CPU copy once uploaded.
    std::uint8_t BindArgument = 0;
};

} // namespace collada
} // namespace korin
