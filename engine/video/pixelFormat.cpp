/*
 * Describes each pixel format by one row of a constant table and answers questions about names,
 * pitches, sizes, component order and byte order from it. The table and the list of names are
 * indexed by the enumeration value, so both must keep the order of the enumeration. getDesc maps a
 * value outside the table to the last row, whose zero sizes make the pitch and size functions
 * return 0. The size functions build on one another: a pitch gives a slice, a slice a mip level,
 * and the levels add up to a whole chain. Only the reordering table and the byte swap write
 * anything, and they write to the caller's memory.
 */
#include "engine/video/pixelFormat.h"

#include <cstring>

namespace korin {
namespace video {

namespace {

const char* const PixelFormatNames[EPF_COUNT + 1] = {"L8",
                                                     "L16",
                                                     "A8",
                                                     "A8L8",
                                                     "L8A8",
                                                     "R5G6B5",
                                                     "A4R4G4B4",
                                                     "R4G4B4A4",
                                                     "A1R5G5B5",
                                                     "R5G5B5A1",
                                                     "R8G8B8",
                                                     "B8G8R8",
                                                     "A8R8G8B8",
                                                     "B8G8R8A8",
                                                     "R8G8B8A8",
                                                     "A8B8G8R8",
                                                     "A2B10G10R10",
                                                     "COMPRESSED_RGB_S3TC_DXT1",
                                                     "COMPRESSED_RGBA_S3TC_DXT1",
                                                     "COMPRESSED_RGBA_S3TC_DXT3",
                                                     "COMPRESSED_RGBA_S3TC_DXT5",
                                                     "COMPRESSED_ATC_RGB",
                                                     "COMPRESSED_ATC_RGBA",
                                                     "COMPRESSED_ATC_ALPHA_INTERP",
                                                     "COMPRESSED_RGB_PVRTC_2BPP",
                                                     "COMPRESSED_RGBA_PVRTC_2BPP",
                                                     "COMPRESSED_RGB_PVRTC_4BPP",
                                                     "COMPRESSED_RGBA_PVRTC_4BPP",
                                                     "RGB16F",
                                                     "RGBA16F",
                                                     "RGB32F",
                                                     "RGBA32F",
                                                     "DEPTH16",
                                                     "DEPTH24",
                                                     "DEPTH32",
                                                     "DEPTH24_STENCIL8",
                                                     "STENCIL1",
                                                     "STENCIL4",
                                                     "STENCIL8",
                                                     nullptr};

} // namespace

// The parameter is not read; its type alone selects the list for this enumeration. The null
// pointer at the end of the list marks where it stops.
const char* const* getStringsInternal(E_PIXEL_FORMAT*) { return PixelFormatNames; }

namespace pixel_format {

namespace detail {

// 255 is not a component index, so computeRelativeSwizzleTable takes it as an absent channel.
#define NO_OFFSETS {255, 255, 255, 255}
#define NO_BITS {0, 0, 0, 0}
// Fills all three block dimensions, so an uncompressed format counts as having blocks of a single
// pixel.
#define ONE_PIXEL 1, 1, 1

// The initialisers are positional, so a new row must keep the order of the columns and take the
// place of its enumerator. Masks and shifts address the pixel read as one little-endian unit,
// while offsets count components in memory: red in B8G8R8A8 has mask 0xFF0000, shift 16 and offset
// 2. Luminance formats repeat one mask and offset for red, green and blue. Packed colour formats
// have no offsets, as their fields are not whole bytes.
const SPixelFormatDesc PFDTable[EPF_COUNT + 1] = {
    // Flags, masks R G B A, unit, bytes, bits, channels, widths, shifts, offsets, block, minimum
    {0x04, {0xFF, 0xFF, 0xFF, 0}, 0, 1, 8, 1, {8, 8, 8, 0}, NO_BITS, {0, 0, 0, 255}, ONE_PIXEL, 0},       // L8
    {0x04, {0xFFFF, 0xFFFF, 0xFFFF, 0}, 1, 2, 16, 1, {16, 16, 16, 0}, NO_BITS, {0, 0, 0, 255}, ONE_PIXEL, 0}, // L16
    {0x01, {0, 0, 0, 0xFF}, 0, 1, 8, 1, {0, 0, 0, 8}, NO_BITS, {255, 255, 255, 0}, ONE_PIXEL, 0},      // A8
    {0x05, {0xFF00, 0xFF00, 0xFF00, 0xFF}, 0, 2, 16, 2, {8, 0, 0, 8}, {8, 0, 0, 0}, {1, 1, 1, 0}, ONE_PIXEL, 0}, // A8L8
    {0x05, {0xFF, 0xFF, 0xFF, 0xFF00}, 0, 2, 16, 2, {8, 0, 0, 8}, {0, 0, 0, 8}, {0, 0, 0, 1}, ONE_PIXEL, 0}, // L8A8
    {0x40, {0xF800, 0x7E0, 0x1F, 0}, 1, 2, 16, 3, {5, 6, 5, 0}, {11, 5, 0, 0}, NO_OFFSETS, ONE_PIXEL, 0}, // R5G6B5
    {0x41, {0xF00, 0xF0, 0xF, 0xF000}, 1, 2, 16, 4, {4, 4, 4, 4}, {8, 4, 0, 12}, NO_OFFSETS, ONE_PIXEL, 0}, // A4R4G4B4
    {0x41, {0xF000, 0xF00, 0xF0, 0xF}, 1, 2, 16, 4, {4, 4, 4, 4}, {12, 8, 4, 0}, NO_OFFSETS, ONE_PIXEL, 0}, // R4G4B4A4
    {0x41, {0x7C00, 0x3E0, 0x1F, 0x8000}, 1, 2, 16, 4, {5, 5, 5, 1}, {10, 5, 0, 15}, NO_OFFSETS, ONE_PIXEL, 0}, // A1R5G5B5
    {0x41, {0xF800, 0x7C0, 0x3E, 0x1}, 1, 2, 16, 4, {5, 5, 5, 1}, {11, 6, 1, 0}, NO_OFFSETS, ONE_PIXEL, 0}, // R5G5B5A1
    {0x00, {0xFF, 0xFF00, 0xFF0000, 0}, 0, 3, 24, 3, {8, 8, 8, 0}, {0, 8, 16, 0}, {0, 1, 2, 255}, ONE_PIXEL, 0}, // R8G8B8
    {0x00, {0xFF0000, 0xFF00, 0xFF, 0}, 0, 3, 24, 3, {8, 8, 8, 0}, {16, 8, 0, 0}, {2, 1, 0, 255}, ONE_PIXEL, 0}, // B8G8R8
    {0x01, {0xFF00, 0xFF0000, 0xFF000000, 0xFF}, 0, 4, 32, 4, {8, 8, 8, 8}, {8, 16, 24, 0}, {1, 2, 3, 0}, ONE_PIXEL,
     0}, // A8R8G8B8
    {0x01, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 0, 4, 32, 4, {8, 8, 8, 8}, {16, 8, 0, 24}, {2, 1, 0, 3}, ONE_PIXEL,
     0}, // B8G8R8A8
    {0x01, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}, 0, 4, 32, 4, {8, 8, 8, 8}, {0, 8, 16, 24}, {0, 1, 2, 3}, ONE_PIXEL,
     0}, // R8G8B8A8
    {0x01, {0xFF000000, 0xFF0000, 0xFF00, 0xFF}, 0, 4, 32, 4, {8, 8, 8, 8}, {24, 16, 8, 0}, {3, 2, 1, 0}, ONE_PIXEL,
     0}, // A8B8G8R8
    {0x41, {0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000}, 2, 4, 32, 4, {10, 10, 10, 2}, {0, 10, 20, 30}, NO_OFFSETS,
     ONE_PIXEL, 0}, // A2B10G10R10
    {0x08, {0, 0, 0, 0}, 0, 8, 4, 3, NO_BITS, NO_BITS, NO_OFFSETS, 4, 4, 1, 0},   // COMPRESSED_RGB_S3TC_DXT1
    {0x09, {0, 0, 0, 0}, 0, 8, 4, 4, NO_BITS, NO_BITS, NO_OFFSETS, 4, 4, 1, 0},   // COMPRESSED_RGBA_S3TC_DXT1
    {0x09, {0, 0, 0, 0}, 0, 16, 8, 4, NO_BITS, NO_BITS, NO_OFFSETS, 4, 4, 1, 0},  // COMPRESSED_RGBA_S3TC_DXT3
    {0x09, {0, 0, 0, 0}, 0, 16, 8, 4, NO_BITS, NO_BITS, NO_OFFSETS, 4, 4, 1, 0},  // COMPRESSED_RGBA_S3TC_DXT5
    {0x08, {0, 0, 0, 0}, 0, 8, 4, 3, NO_BITS, NO_BITS, NO_OFFSETS, 4, 4, 1, 0},   // COMPRESSED_ATC_RGB
    {0x09, {0, 0, 0, 0}, 0, 16, 8, 4, NO_BITS, NO_BITS, NO_OFFSETS, 4, 4, 1, 0},  // COMPRESSED_ATC_RGBA
    {0x09, {0, 0, 0, 0}, 0, 16, 8, 4, NO_BITS, NO_BITS, NO_OFFSETS, 4, 4, 1, 0},  // COMPRESSED_ATC_ALPHA_INTERP
    {0x08, {0, 0, 0, 0}, 0, 8, 2, 3, NO_BITS, NO_BITS, NO_OFFSETS, 8, 4, 1, 32},  // COMPRESSED_RGB_PVRTC_2BPP
    {0x09, {0, 0, 0, 0}, 0, 8, 2, 4, NO_BITS, NO_BITS, NO_OFFSETS, 8, 4, 1, 32},  // COMPRESSED_RGBA_PVRTC_2BPP
    {0x08, {0, 0, 0, 0}, 0, 8, 4, 3, NO_BITS, NO_BITS, NO_OFFSETS, 4, 4, 1, 32},  // COMPRESSED_RGB_PVRTC_4BPP
    {0x09, {0, 0, 0, 0}, 0, 8, 4, 4, NO_BITS, NO_BITS, NO_OFFSETS, 4, 4, 1, 32},  // COMPRESSED_RGBA_PVRTC_4BPP
    {0x02, {0, 0, 0, 0}, 3, 6, 48, 3, {16, 16, 16, 0}, NO_BITS, {0, 1, 2, 255}, ONE_PIXEL, 0},   // RGB16F
    {0x03, {0, 0, 0, 0}, 3, 8, 64, 4, {16, 16, 16, 16}, NO_BITS, {0, 1, 2, 3}, ONE_PIXEL, 0},    // RGBA16F
    {0x02, {0, 0, 0, 0}, 4, 12, 96, 3, {32, 32, 32, 0}, NO_BITS, {0, 1, 2, 255}, ONE_PIXEL, 0},  // RGB32F
    {0x03, {0, 0, 0, 0}, 4, 16, 128, 4, {32, 32, 32, 32}, NO_BITS, {0, 1, 2, 3}, ONE_PIXEL, 0},  // RGBA32F
    {0x10, {0xFFFF, 0, 0, 0}, 1, 2, 16, 1, {16, 0, 0, 0}, NO_BITS, {0, 255, 255, 255}, ONE_PIXEL, 0}, // DEPTH16
    {0x50, {0xFFFFFF00, 0, 0, 0}, 2, 4, 32, 1, {24, 0, 0, 0}, {8, 0, 0, 0}, {0, 255, 255, 255}, ONE_PIXEL,
     0}, // DEPTH24
    {0x10, {0xFFFFFFFF, 0, 0, 0}, 2, 4, 32, 1, {32, 0, 0, 0}, NO_BITS, {0, 255, 255, 255}, ONE_PIXEL,
     0}, // DEPTH32
    {0x70, {0xFFFFFF00, 0xFF, 0, 0}, 2, 4, 32, 2, {24, 8, 0, 0}, {8, 0, 0, 0}, NO_OFFSETS, ONE_PIXEL,
     0}, // DEPTH24_STENCIL8
    {0x60, {0xFFFFFFFE, 0, 0, 0}, 255, 1, 1, 1, {1, 0, 0, 0}, NO_BITS, NO_OFFSETS, ONE_PIXEL, 0}, // STENCIL1
    {0x60, {0xFFFFFFF8, 0, 0, 0}, 255, 1, 4, 1, {4, 0, 0, 0}, NO_BITS, NO_OFFSETS, ONE_PIXEL, 0}, // STENCIL4
    {0x20, {0xFFFFFFF0, 0, 0, 0}, 0, 1, 8, 1, {8, 0, 0, 0}, NO_BITS, {0, 255, 255, 255}, ONE_PIXEL, 0}, // STENCIL8
    {0x00, {0, 0, 0, 0}, 0, 0, 0, 0, NO_BITS, NO_BITS, NO_OFFSETS, 0, 0, 0, 0}, // no format
};

#undef NO_OFFSETS
#undef NO_BITS
#undef ONE_PIXEL

} // namespace detail

namespace {

// The last row, the one for no format, counts as part of the table.
bool inTable(E_PIXEL_FORMAT format) { return format >= 0 && format <= EPF_UNKNOWN; }

// Rounds up: 5 pixels in blocks of 4 need (5 + 3) / 4 = 2 blocks. The divisor must not be 0; the
// callers here pass only block sizes above 1.
std::uint64_t ceilDiv(std::uint64_t value, std::uint64_t divisor) { return (value + divisor - 1) / divisor; }

// value >> shift, where a shift past the word gives 0, then at least 1.
std::uint32_t halved(std::uint32_t value, unsigned shift)
{
    // A shift of 32 or more is undefined for a 32-bit value, and a mip level can be as high as
    // 255. A size of 5 gives 2 at level 1 and 1 at level 2, and from level 3 on, where the shift
    // yields 0, it stays at 1.
    const std::uint32_t v = shift < 32 ? value >> shift : 0u;
    return v ? v : 1u;
}

} // namespace

const SPixelFormatDesc& getDesc(E_PIXEL_FORMAT format)
{
    // The reference is to constant static data and stays valid, so callers may keep it.
    return detail::PFDTable[inTable(format) ? format : EPF_UNKNOWN];
}

const char* getName(E_PIXEL_FORMAT format)
{
    // EPF_COUNT itself is left out, since its entry in the list is the null end mark.
    return format >= 0 && format < EPF_COUNT ? PixelFormatNames[format] : "unknown";
}

// Tells which integer unit holds a whole pixel, so that all channels can be taken out of one value
// with masks and shifts. L8 gives the 8-bit unit, A8L8 the 16-bit one and R8G8B8A8 the 32-bit one.
// 255 means that no such unit exists, as for the floating-point formats.
std::uint8_t getPackedType(E_PIXEL_FORMAT format)
{
    if (!inTable(format))
        return 255;
    const SPixelFormatDesc& d = detail::PFDTable[format];
    if (d.Flags & EPFF_PACKED)
        return d.UnitType;
    // With one channel the component is the whole pixel, so its own type is the answer.
    if (d.ChannelCount == 1)
        return d.UnitType;
    if (d.UnitType == EPUT_UNSIGNED_8)
    {
        // Three bytes are read as one 32-bit unit as well.
        if (d.ChannelCount == 2)
            return 1;
        if (d.ChannelCount == 3 || d.ChannelCount == 4)
            return 2;
    }
    // Two 16-bit channels together fill one 32-bit unit.
    if (d.UnitType == EPUT_UNSIGNED_16 && d.ChannelCount == 2)
        return 2;
    return 255;
}

E_PIXEL_FORMAT getFormat(std::uint32_t redMask, std::uint32_t greenMask, std::uint32_t blueMask,
                         std::uint32_t alphaMask)
{
    // All four masks must agree, and the first match in table order wins. The pixel size is not
    // compared.
    for (int f = 0; f <= EPF_UNKNOWN; ++f)
    {
        const std::uint32_t* m = detail::PFDTable[f].Masks;
        if (m[EC_RED] == redMask && m[EC_GREEN] == greenMask && m[EC_BLUE] == blueMask && m[EC_ALPHA] == alphaMask)
            return static_cast<E_PIXEL_FORMAT>(f);
    }
    return EPF_UNKNOWN;
}

std::uint64_t computePitch(E_PIXEL_FORMAT format, std::uint32_t width)
{
    const SPixelFormatDesc& d = getDesc(format);
    // The row for no format has a block width of 0 and takes this branch too, which keeps it away
    // from the division below and gives a pitch of 0. Widening to 64 bits before the
    // multiplication avoids overflow at large widths.
    if (d.BlockWidth <= 1)
        return (std::uint64_t(width) * d.BitsPerPixel) / 8;
    // For a compressed format the pitch is the size of one row of blocks: DXT1 at a width of 5
    // takes 2 blocks of 8 bytes, so 16.
    return ceilDiv(width, d.BlockWidth) * d.BytesPerBlock;
}

std::uint64_t computeSizeInBytes(E_PIXEL_FORMAT format, std::uint32_t width, std::uint32_t height)
{
    const SPixelFormatDesc& d = getDesc(format);
    const std::uint64_t pitch = computePitch(format, width);
    // Partly covered blocks are stored whole, so the rows of blocks are rounded up just as the
    // pitch is.
    const std::uint64_t rows = d.BlockHeight <= 1 ? height : ceilDiv(height, d.BlockHeight);
    const std::uint64_t size = pitch * rows;
    // PVRTC data has a minimum of 32 bytes: a 4 by 4 image at 4 bits per pixel is one block of 8
    // bytes but still counts as 32.
    return size < d.MinSizeInBytes ? d.MinSizeInBytes : size;
}

std::uint64_t computeSizeInBytes(E_PIXEL_FORMAT format, std::uint32_t width, std::uint32_t height,
                                 std::uint32_t depth)
{
    // The minimum size applies to each slice, before the multiplication by the depth.
    return computeSizeInBytes(format, width, height) * depth;
}

std::uint64_t computeMipmapSizeInBytes(E_PIXEL_FORMAT format, std::uint32_t width, std::uint32_t height,
                                       std::uint8_t level, bool uniformPitch)
{
    // A flat image is a volume of depth 1, and the depth stays at 1 on every level.
    return computeMipmapSizeInBytes(format, width, height, 1, level, uniformPitch);
}

std::uint64_t computeMipmapSizeInBytes(E_PIXEL_FORMAT format, std::uint32_t width, std::uint32_t height,
                                       std::uint32_t depth, std::uint8_t level, bool uniformPitch)
{
    // The uniform-pitch layout keeps the width (and so the pitch) of level 0 on every level.
    const std::uint32_t w = uniformPitch ? width : halved(width, level);
    // Height and depth shrink in either layout. Level 2 of a 64 by 64 R8G8B8A8 image takes 16 * 4
    // * 16 = 1024 bytes, or 64 * 4 * 16 = 4096 with uniform pitch.
    return computeSizeInBytes(format, w, halved(height, level)) * halved(depth, level);
}

std::uint64_t computeSizeInBytes(E_PIXEL_FORMAT format, std::uint32_t width, std::uint32_t height,
                                 std::uint8_t levelCount, bool uniformPitch)
{
    return computeSizeInBytes(format, width, height, 1u, levelCount, uniformPitch);
}

std::uint64_t computeSizeInBytes(E_PIXEL_FORMAT format, std::uint32_t width, std::uint32_t height,
                                 std::uint32_t depth, std::uint8_t levelCount, bool uniformPitch)
{
    std::uint64_t size = 0;
    // Testing before the decrement lets the unsigned counter run down through level 0 without
    // wrapping into the loop, and a count of 0 gives size 0. A 4 by 4 L8 image with 3 levels adds
    // up to 1 + 4 + 16 = 21 bytes.
    for (unsigned level = levelCount; level-- > 0;)
        size += computeMipmapSizeInBytes(format, width, height, depth, static_cast<std::uint8_t>(level),
                                         uniformPitch);
    return size;
}

// Fills table so that table[k] is the source component belonging at place k of a target pixel.
// Entries of channels that cannot be placed keep what the caller put there, so the caller must
// initialise all four. From R8G8B8A8 to B8G8R8A8 the result is {2, 1, 0, 3}.
std::uint8_t* computeRelativeSwizzleTable(E_PIXEL_FORMAT from, E_PIXEL_FORMAT to, std::uint8_t* table)
{
    if (!table)
        return table;
    const SPixelFormatDesc& source = getDesc(from);
    const SPixelFormatDesc& target = getDesc(to);
    auto put = [&](int channel) {
        // The target's offset chooses the entry and the source's offset becomes its value. That
        // value is 255 when the source lacks the channel, so it must be checked before it is used
        // as an index.
        const std::uint8_t at = target.ChannelOffsets[channel];
        // Offsets address the four components of a pixel; anything else is an absent channel.
        if (at < 4)
            table[at] = source.ChannelOffsets[channel];
    };
    put(EC_RED);
    // In a luminance target red, green and blue share one offset. Putting all three would leave
    // the blue of a colour source there instead of the red.
    if (!(target.Flags & EPFF_LUMINANCE))
    {
        put(EC_GREEN);
        put(EC_BLUE);
    }
    // Alpha is placed only when both formats have it; otherwise the entry at the target's alpha
    // offset stays as the caller set it.
    if ((source.Flags & EPFF_ALPHA) && (target.Flags & EPFF_ALPHA))
        put(EC_ALPHA);
    return table;
}

// Reverses the byte order of each 16-bit or 32-bit component. As 16-bit components the bytes 11 22
// 33 44 become 22 11 44 33, as 32-bit ones 44 33 22 11.
bool swapBytes(E_PIXEL_FORMAT format, const void* source, std::uint32_t sizeInBytes, bool littleEndian,
               void* destination)
{
    if (!inTable(format) || !source || !destination)
        return false;
    const SPixelFormatDesc& d = detail::PFDTable[format];
    // False also means that there was nothing to swap, as with little-endian data or single-byte
    // components. The destination is then left unwritten, so the caller must go on with the
    // source.
    if ((d.Flags & EPFF_COMPRESSED) || littleEndian || d.UnitType == EPUT_UNSIGNED_8)
        return false;

    const std::uint8_t* from = static_cast<const std::uint8_t*>(source);
    std::uint8_t* to = static_cast<std::uint8_t*>(destination);
    const std::uint32_t words = sizeInBytes / 4;
    // Two 16-bit components share each four-byte step, so one loop serves both sizes.
    const bool sixteenBit = d.UnitType == EPUT_UNSIGNED_16 || d.UnitType == EPUT_FLOAT_16;
    // Each word is read whole before it is written, so source and destination may coincide.
    for (std::uint32_t i = 0; i < words; ++i)
    {
        const std::uint8_t b0 = from[4 * i], b1 = from[4 * i + 1], b2 = from[4 * i + 2], b3 = from[4 * i + 3];
        if (sixteenBit)
        {
            to[4 * i] = b1;
            to[4 * i + 1] = b0;
            to[4 * i + 2] = b3;
            to[4 * i + 3] = b2;
        }
        else
        {
            to[4 * i] = b3;
            to[4 * i + 1] = b2;
            to[4 * i + 2] = b1;
            to[4 * i + 3] = b0;
        }
    }
    // One more 16-bit element after the whole words; a lone trailing byte is no element.
    if (sixteenBit && sizeInBytes % 4 >= 2)
    {
        // For 6 bytes there is one whole word, and the last element starts at byte 4. Both bytes
        // are read before either is written, so this too works in place.
        const std::uint32_t at = words * 4;
        const std::uint8_t b0 = from[at], b1 = from[at + 1];
        to[at] = b1;
        to[at + 1] = b0;
    }
    return true;
}

} // namespace pixel_format
} // namespace video
} // namespace korin
