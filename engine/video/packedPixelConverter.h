#pragma once
// The packed path of pixel conversion: every conversion that moves channels as bit fields
// rather than whole components (between packed formats, between units of different sizes, and
// wherever a channel is invented or dropped into A8). Driven by the format descriptions alone:
// masks, widths, shifts, flags and bytes per pixel. The conversion routine calls it after it has
// refused compressed and floating-point formats and handled luminance destinations and plain
// byte reorderings; pitches arrive resolved (never 0).

#include <cstdint>

#include "engine/video/EPixelFormat.h"

namespace korin {
namespace video {
namespace pixel_format {

// How a channel reaches its destination width.
enum E_PACKED_CONVERTER_TYPE
{
    // The field is moved with shifts; narrowing keeps its top bits.
    EPCT_SHIFT = 0,
    // Widening to at most twice the width: the low bits repeat the field's top bits.
    EPCT_REPLICATE = 1,
    // Widening further: the value goes through an expansion table.
    EPCT_TABLE = 2
};

struct SPackedConverterBase
{
    // Entry n is n × 0xFFFF / (2^w − 1) for w = 1, 2 and 4 bits.
    static const std::uint16_t OneBitCvtTable[2];
    static const std::uint16_t TwoBitsCvtTable[4];
    static const std::uint16_t FourBitsCvtTable[16];
};

// Converts width × height pixels between two formats whose units are S and D (unsigned char,
// unsigned short or unsigned int: one of nine instantiations). Rows run upwards in the
// destination with `flip`. Converts in place (src == dst) when both units have the same size.
template <class S, class D>
bool convertPackedImpl(E_PIXEL_FORMAT srcFormat, const void* src, unsigned srcPitch, E_PIXEL_FORMAT dstFormat,
                       void* dst, unsigned dstPitch, unsigned width, unsigned height, bool flip);

// The same for the three-byte sources R8G8B8 and B8G8R8; false for a destination whose
// packed type is not 8, 16 or 32 bits.
bool convertPackedFromRGB8(E_PIXEL_FORMAT srcFormat, const void* src, unsigned srcPitch, E_PIXEL_FORMAT dstFormat,
                           void* dst, unsigned dstPitch, unsigned width, unsigned height, bool flip);

// Chooses the routine for a pair of formats: convertPackedFromRGB8 for three-byte sources,
// otherwise the member of convertPackedImpl selected by the two unit sizes. False, without a
// message, for a pair no routine handles.
bool convertPacked(E_PIXEL_FORMAT srcFormat, const void* src, unsigned srcPitch, E_PIXEL_FORMAT dstFormat, void* dst,
                   unsigned dstPitch, unsigned width, unsigned height, bool flip);

} // namespace pixel_format
} // namespace video
} // namespace korin
