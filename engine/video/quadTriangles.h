#pragma once
// How quads become triangles on the GL driver's indexed draws and in the index lists of
// dynamic batches (the driver's unindexed "Quads" are cut between their second and fourth
// corners instead). Both triangles of a quad keep the winding of its corners.
// - "Quads": four corners per quad, in order around it; triangles (0, 1, 2) and (0, 2, 3).
// - "Quad Strip": pairs of vertices in strip order; quad i has the corners
//   (2i, 2i+1, 2i+3, 2i+2) around it and is cut as a triangle strip cuts it:
//   (2i, 2i+1, 2i+2) and (2i+1, 2i+3, 2i+2).

#include <cstdint>

#include "engine/video/EVertexAttributes.h"

namespace korin {
namespace video {

// Whole quads in n vertices (or indices) of the type; 0 for the other types.
inline std::uint32_t getQuadCount(E_PRIMITIVE_TYPE type, std::uint32_t n)
{
    if (type == EPT_QUADS)
        return n / 4;
    if (type == EPT_QUAD_STRIP)
        return n >= 4 ? (n - 2) / 2 : 0;
    return 0;
}

// The six positions (counted from the first vertex or index of the stream) of the two
// triangles of quad q.
inline void getQuadTriangles(E_PRIMITIVE_TYPE type, std::uint32_t q, std::uint32_t out[6])
{
    if (type == EPT_QUAD_STRIP)
    {
        const std::uint32_t b = 2 * q;
        const std::uint32_t corners[6] = {b, b + 1, b + 2, b + 1, b + 3, b + 2};
        for (int k = 0; k < 6; ++k)
            out[k] = corners[k];
        return;
    }
    const std::uint32_t b = 4 * q;
    const std::uint32_t corners[6] = {b, b + 1, b + 2, b, b + 2, b + 3};
    for (int k = 0; k < 6; ++k)
        out[k] = corners[k];
}

} // namespace video
} // namespace korin
