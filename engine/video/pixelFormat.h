#pragma once
// The description table of the pixel formats and the small pure functions that size, name,
// identify and byte-swap pixel data. Everything here is constant data: callable from any
// thread, no allocation. Sizes are computed and returned in 64 bits.

#include <cstdint>

#include "engine/video/EPixelFormat.h"

namespace korin {
namespace video {
namespace pixel_format {

// Bits of SPixelFormatDesc::Flags.
enum E_PIXEL_FORMAT_FLAG : std::uint32_t
{
    EPFF_ALPHA = 0x01,
    EPFF_FLOAT = 0x02,
    // The red, green and blue entries describe one luminance channel.
    EPFF_LUMINANCE = 0x04,
    EPFF_COMPRESSED = 0x08,
    EPFF_DEPTH = 0x10,
    EPFF_STENCIL = 0x20,
    // The channels are bit fields of one unit rather than whole bytes or elements.
    EPFF_PACKED = 0x40
};

// SPixelFormatDesc::UnitType: how components are stored.
enum E_PIXEL_UNIT_TYPE : std::uint8_t
{
    EPUT_UNSIGNED_8 = 0,
    EPUT_UNSIGNED_16 = 1,
    EPUT_UNSIGNED_32 = 2,
    EPUT_FLOAT_16 = 3,
    EPUT_FLOAT_32 = 4,
    // Fewer than 8 bits per pixel.
    EPUT_BELOW_8 = 255
};

// Channel indices of the four-entry arrays.
enum E_CHANNEL
{
    EC_RED = 0,
    EC_GREEN,
    EC_BLUE,
    EC_ALPHA
};

struct SPixelFormatDesc
{
    std::uint32_t Flags;
    // Bits of each channel within the pixel read as one little-endian unsigned value; zero
    // for compressed and floating-point formats.
    std::uint32_t Masks[4];
    std::uint8_t UnitType;
    // Bytes of one pixel, or of one block for compressed formats.
    std::uint8_t BytesPerBlock;
    std::uint8_t BitsPerPixel;
    std::uint8_t ChannelCount;
    std::uint8_t ChannelBits[4];
    std::uint8_t ChannelShifts[4];
    // Positions in components of the unit type; 255 where absent or not addressable.
    std::uint8_t ChannelOffsets[4];
    std::uint8_t BlockWidth;
    std::uint8_t BlockHeight;
    std::uint8_t BlockDepth;
    // The smallest storage of one image of the format (0: none).
    std::uint8_t MinSizeInBytes;
};

namespace detail {
// One record per format value, EPF_UNKNOWN included.
extern const SPixelFormatDesc PFDTable[EPF_COUNT + 1];
} // namespace detail

// The record of a format; that of EPF_UNKNOWN for any value outside the table.
const SPixelFormatDesc& getDesc(E_PIXEL_FORMAT format);

// The format's name, "unknown" for EPF_UNKNOWN and any value outside the table.
const char* getName(E_PIXEL_FORMAT format);

// The unit in which pixel converters read or write one pixel: 0 an 8-bit, 1 a 16-bit, 2 a
// 32-bit unit, 255 none.
std::uint8_t getPackedType(E_PIXEL_FORMAT format);

// The first format whose four channel masks are these; EPF_UNKNOWN when none is.
E_PIXEL_FORMAT getFormat(std::uint32_t redMask, std::uint32_t greenMask, std::uint32_t blueMask,
                         std::uint32_t alphaMask);

// Bytes of one row (of one row of blocks for compressed formats).
std::uint64_t computePitch(E_PIXEL_FORMAT format, std::uint32_t width);
// Bytes of one two-dimensional image, at least the format's minimum.
std::uint64_t computeSizeInBytes(E_PIXEL_FORMAT format, std::uint32_t width, std::uint32_t height);
// Bytes of a volume: the image size times the depth.
std::uint64_t computeSizeInBytes(E_PIXEL_FORMAT format, std::uint32_t width, std::uint32_t height,
                                 std::uint32_t depth);
// Bytes of mip level `level`. Each level halves height and depth (at least 1) and, unless
// every level keeps the pitch of level 0 (`uniformPitch`), the width.
std::uint64_t computeMipmapSizeInBytes(E_PIXEL_FORMAT format, std::uint32_t width, std::uint32_t height,
                                       std::uint8_t level, bool uniformPitch);
std::uint64_t computeMipmapSizeInBytes(E_PIXEL_FORMAT format, std::uint32_t width, std::uint32_t height,
                                       std::uint32_t depth, std::uint8_t level, bool uniformPitch);
// Bytes of a whole mip chain of `levelCount` levels.
std::uint64_t computeSizeInBytes(E_PIXEL_FORMAT format, std::uint32_t width, std::uint32_t height,
                                 std::uint8_t levelCount, bool uniformPitch);
std::uint64_t computeSizeInBytes(E_PIXEL_FORMAT format, std::uint32_t width, std::uint32_t height,
                                 std::uint32_t depth, std::uint8_t levelCount, bool uniformPitch);

// Fills `table` (four entries) so that destination component k of `to` comes from source
// component table[k] of `from`; entries of channels absent from `to` are left as they were.
std::uint8_t* computeRelativeSwizzleTable(E_PIXEL_FORMAT from, E_PIXEL_FORMAT to, std::uint8_t* table);

// Converts big-endian pixel data to little-endian from `source` into `destination` (which
// may be the same buffer). False, with nothing written, for compressed or 8-bit formats and
// when the data is already little-endian.
bool swapBytes(E_PIXEL_FORMAT format, const void* source, std::uint32_t sizeInBytes, bool littleEndian,
               void* destination);

} // namespace pixel_format
} // namespace video
} // namespace korin
