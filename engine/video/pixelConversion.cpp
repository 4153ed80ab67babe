/*
 * Converts rectangles of pixels between formats by sending each pair of formats down one of a few
 * paths. convert settles pointers, pitches and the in-place rules, then tries the same-format
 * copy, decompression, luminance, component reordering and the packed converter in that order, and
 * each path counts on the earlier ones having taken their cases. The luminance and reordering
 * paths work out their shifts, factors or table once per image and pass a small per-pixel functor
 * to a shared row walker, which handles flipping and in-place work. Decompression calls back into
 * convert to flip its output or to reach a destination other than tight R8G8B8A8. Palette
 * expansion uses none of these paths.
 */
#include "engine/video/pixelConversion.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/core/korinMemory.h"
#include "engine/core/os.h"
#include "engine/core/processBuffer.h"
#include "engine/core/vectorClones.h"
#include "engine/video/packedPixelConverter.h"
#include "engine/video/pixelFormat.h"
#include "engine/video/pvrtcDecompress.h"

namespace korin {
namespace video {
namespace pixel_format {

namespace {

// Luminance weights of red, green and blue.
const float LuminanceWeights[3] = {0.3f, 0.59f, 0.11f};

// The widest pixel of any format (RGBA32F): room for one pixel held aside.
constexpr unsigned MaxPixelBytes = 16;

bool isLuminance(const SPixelFormatDesc& d) { return (d.Flags & EPFF_LUMINANCE) != 0; }
bool isCompressed(const SPixelFormatDesc& d) { return (d.Flags & EPFF_COMPRESSED) != 0; }
bool hasAlpha(const SPixelFormatDesc& d) { return (d.Flags & EPFF_ALPHA) != 0; }

// Zero is refused first. For the rest, value & (value - 1) clears the lowest set bit: 8 & 7 is 0
// and passes, 12 & 11 is 8 and fails.
bool isPowerOfTwo(unsigned value) { return value && !(value & (value - 1)); }

// Walks the rows of a conversion whose per-pixel work is `pixel(source, destination)`, which
// reads its whole source pixel before it writes. In place with `flip`, rows are exchanged
// pairwise from the outside in, both members converted; a middle row is converted where it
// stands.
template <class PixelFunction>
void walkRows(const PixelFunction& pixel, const unsigned char* src, std::size_t srcPitch, std::size_t srcStep,
              unsigned char* dst, std::size_t dstPitch, std::size_t dstStep, unsigned width, unsigned height, bool flip)
{
    // This branch steps by the destination pitch and step only, so the caller must have made sure
    // that both images agree in them. In place without flip, the plain loop further down serves,
    // converting each pixel onto itself.
    if (src == dst && flip)
    {
        for (unsigned i = 0; i < height / 2; ++i)
        {
            unsigned char* upper = dst + std::size_t(i) * dstPitch;
            unsigned char* lower = dst + std::size_t(height - 1 - i) * dstPitch;
            for (unsigned x = 0; x < width; ++x, upper += dstStep, lower += dstStep)
            {
                unsigned char kept[MaxPixelBytes];
                // The order matters: the lower pixel goes to the spare buffer because the next
                // call overwrites it, and the upper one is read before the final copy replaces it.
                // A converted pixel must fit in MaxPixelBytes.
                pixel(lower, kept);
                pixel(upper, lower);
                std::memcpy(upper, kept, dstStep);
            }
        }
        // With 5 rows the loop above pairs 0 with 4 and 1 with 3, which leaves row 2.
        if (height % 2)
        {
            unsigned char* middle = dst + std::size_t(height / 2) * dstPitch;
            for (unsigned x = 0; x < width; ++x, middle += dstStep)
                pixel(middle, middle);
        }
        return;
    }
    for (unsigned row = 0; row < height; ++row)
    {
        const unsigned char* s = src + std::size_t(row) * srcPitch;
        unsigned char* d = dst + std::size_t(flip ? height - 1 - row : row) * dstPitch;
        for (unsigned x = 0; x < width; ++x, s += srcStep, d += dstStep)
            pixel(s, d);
    }
}

// ---- same format ----

bool copyPixels(E_PIXEL_FORMAT format, const unsigned char* src, std::size_t srcPitch, unsigned char* dst,
                std::size_t dstPitch, unsigned width, unsigned height, bool flip)
{
    const SPixelFormatDesc& d = getDesc(format);
    // A compressed block codes several pixel rows together, so exchanging rows of blocks would
    // leave the rows inside each block in their old order.
    if (isCompressed(d) && flip)
    {
        os::Printer::log("flipping compressed pixel format not supported", ELL_ERROR);
        return false;
    }
    // Only the bytes that hold pixels are moved; what a larger pitch leaves at the end of a row is
    // not touched.
    const std::size_t rowBytes = computePitch(format, width);
    // Whole rows of blocks only: a compressed image 2 pixels high has none.
    const unsigned rows = height / (d.BlockHeight > 1 ? d.BlockHeight : 1u);

    if (src == dst)
    {
        if (srcPitch != dstPitch)
        {
            os::Printer::log("Bad conversion parameters", "in-place conversion with different pitch", ELL_ERROR);
            return false;
        }
        // Without flip the pixels are already where they belong, and with fewer than two rows
        // there is nothing to exchange.
        if (!flip || rows < 2)
            return true;
        // allocProcessBuffer is given its size as an int, so a longer row is refused instead of
        // being cut short by the cast.
        if (rowBytes > std::size_t(INT32_MAX))
            return false;
        core::SScopedEnableProcessBufferHeapExcess excess;
        void* row = core::allocProcessBuffer(static_cast<int>(rowBytes));
        if (!row)
            return false;
        // Each pair is exchanged through the spare row. With an odd number of rows the middle one
        // is its own mirror image and stays.
        for (unsigned i = 0; i < rows / 2; ++i)
        {
            unsigned char* upper = dst + std::size_t(i) * dstPitch;
            unsigned char* lower = dst + std::size_t(rows - 1 - i) * dstPitch;
            std::memcpy(row, upper, rowBytes);
            std::memcpy(upper, lower, rowBytes);
            std::memcpy(lower, row, rowBytes);
        }
        core::releaseProcessBuffer(row);
        return true;
    }

    // From here on the two images must not overlap, because the rows are moved with memcpy. The
    // single copy of the whole image is right only when both pitches equal the bytes of a row;
    // otherwise rows would land in the wrong place or the gaps between them would be overwritten.
    if (flip)
    {
        for (unsigned i = 0; i < rows; ++i)
            std::memcpy(dst + std::size_t(rows - 1 - i) * dstPitch, src + std::size_t(i) * srcPitch, rowBytes);
    }
    else if (srcPitch == rowBytes && dstPitch == rowBytes)
        std::memcpy(dst, src, std::size_t(rows) * rowBytes);
    else
    {
        for (unsigned i = 0; i < rows; ++i)
            std::memcpy(dst + std::size_t(i) * dstPitch, src + std::size_t(i) * srcPitch, rowBytes);
    }
    return true;
}

// ---- compressed sources ----

bool decompress(E_PIXEL_FORMAT srcFormat, const unsigned char* src, std::size_t srcPitch, E_PIXEL_FORMAT dstFormat,
                unsigned char* dst, std::size_t dstPitch, unsigned width, unsigned height, bool flip)
{
    // The range tests in this function rely on the order of the enumeration: each compressed
    // family has to stand in one unbroken run, as it does in the description table.
    if (srcFormat >= EPF_COMPRESSED_RGB_S3TC_DXT1 && srcFormat <= EPF_COMPRESSED_RGBA_S3TC_DXT5)
    {
        os::Printer::log("decompression of DXT formats not implemented", ELL_ERROR);
        return false;
    }
    if (srcFormat >= EPF_COMPRESSED_ATC_RGB && srcFormat <= EPF_COMPRESSED_ATC_ALPHA_INTERP)
    {
        os::Printer::log("decompressing ATC formats not supported", ELL_ERROR);
        return false;
    }
    // The decoder is called without a pitch, so it can only take rows of blocks that follow each
    // other directly.
    if (srcPitch != computePitch(srcFormat, width))
    {
        os::Printer::log("decompressing PVRTC formats with non \"natural\" pitch size not supported", ELL_ERROR);
        return false;
    }
    if (srcFormat < EPF_COMPRESSED_RGB_PVRTC_2BPP || srcFormat > EPF_COMPRESSED_RGBA_PVRTC_4BPP)
        return false;
    if (width == 0 || height == 0)
        return true;
    // The decoder wraps its block grid with masks: other sizes would read outside the data.
    if (!isPowerOfTwo(width) || !isPowerOfTwo(height) || width > (1u << 30) || height > (1u << 30))
    {
        os::Printer::log("decompressing PVRTC formats with sizes that are not powers of two not supported", ELL_ERROR);
        return false;
    }

    const bool twoBit = srcFormat == EPF_COMPRESSED_RGB_PVRTC_2BPP || srcFormat == EPF_COMPRESSED_RGBA_PVRTC_2BPP;
    // A block is 8 bytes and covers 8 by 4 pixels at 2 bits per pixel or 4 by 4 at 4 bits. A 4 by
    // 16 image at 4 bits has one block across, raised to 2, and 4 down, so the decoder needs 2 * 4
    // * 8 = 64 bytes.
    const std::uint64_t blocksX = (width / (twoBit ? 8u : 4u)) < 2 ? 2 : width / (twoBit ? 8u : 4u);
    const std::uint64_t blocksY = (height / 4u) < 2 ? 2 : height / 4u;
    const std::uint64_t needed = blocksX * blocksY * 8u;
    // For the same 4 by 16 image this is 1 * 4 * 8 = 32 bytes, so 32 zero bytes are added below.
    // The format's minimum of 32 bytes is already counted in, which is why a 4 by 4 image needs no
    // padding.
    const std::uint64_t held = computeSizeInBytes(srcFormat, width, height);

    // A narrow image (one block across, several down, or the reverse) is stored in fewer
    // blocks than the decoder's grid of at least two by two: it decodes from a copy padded with
    // zero blocks rather than reading past the data.
    const unsigned char* data = src;
    unsigned char* padded = nullptr;
    if (needed > held)
    {
        padded = new unsigned char[needed];
        if (!padded)
        {
            os::Printer::log("decompressing PVRTC formats: out of memory", ELL_ERROR);
            return false;
        }
        std::memcpy(padded, src, held);
        std::memset(padded + held, 0, needed - held);
        data = padded;
    }

    bool result;
    // Kept in 64 bits because the largest width accepted, 2^30, gives 2^32 bytes, which would wrap
    // to 0 in 32 bits.
    const std::uint64_t naturalOutputPitch = std::uint64_t(width) * 4u;
    // The decoder takes no output pitch either, so it may write straight into the destination only
    // when that is tightly packed R8G8B8A8. Flipping is then a second step: convert with equal
    // formats and equal pointers ends in copyPixels, which exchanges the rows in place.
    if (dstFormat == EPF_R8G8B8A8 && dstPitch == naturalOutputPitch)
    {
        PVRTCDecompress(data, twoBit ? 1 : 0, static_cast<int>(width), static_cast<int>(height), dst);
        result = !flip || convert(EPF_R8G8B8A8, dst, static_cast<unsigned>(naturalOutputPitch), EPF_R8G8B8A8, dst,
                                  static_cast<unsigned>(naturalOutputPitch), width, height, true);
    }
    else
    {
        os::Printer::log("slow path decompression",
                         "destination is not R8G8B8A8 or does not have the \"natural\" pitch of that format",
                         ELL_WARNING);
        // Other formats and pitches go through a full R8G8B8A8 image, from which one call of
        // convert does the format change, the destination pitch and the flip together. The
        // recursion stops there, as its source is no longer compressed.
        unsigned char* intermediate = new unsigned char[naturalOutputPitch * height];
        if (!intermediate)
        {
            os::Printer::log("decompressing PVRTC formats: out of memory", ELL_ERROR);
            delete[] padded;
            return false;
        }
        PVRTCDecompress(data, twoBit ? 1 : 0, static_cast<int>(width), static_cast<int>(height), intermediate);
        result = convert(EPF_R8G8B8A8, intermediate, static_cast<unsigned>(naturalOutputPitch), dstFormat, dst,
                         static_cast<unsigned>(dstPitch), width, height, flip);
        delete[] intermediate;
    }
    // Still null when the source was large enough, which delete[] accepts.
    delete[] padded;
    return result;
}

// ---- luminance destinations ----

// Reads one source unit of Bytes bytes, little-endian.
template <unsigned Bytes> inline std::uint32_t readUnit(const unsigned char* p)
{
    // Assembling the value from single bytes makes it independent of the alignment and of the
    // machine's byte order, and lets a three-byte pixel be read without touching the byte after
    // it. The bytes 0x34, 0x12 give 0x1234.
    std::uint32_t value = 0;
    for (unsigned i = 0; i < Bytes; ++i)
        value |= std::uint32_t(p[i]) << (8 * i);
    return value;
}

// Everything that stays constant over one luminance conversion. convertToLuminance fills it once,
// and SLuminancePixel only reads it.
struct SLuminanceSetup
{
    std::uint32_t Masks[4];
    unsigned Shifts[4];
    // The channel's weight divided by its largest value, so that a full channel contributes its
    // weight whatever its width: 0.3 / 31 for the red of R5G6B5.
    float Factors[3];
    // 255 / the largest alpha value of the source; 0 when the source has no alpha.
    std::uint32_t AlphaScale;
    // The largest luminance the destination can store, used both as multiplier and as upper bound.
    float Scale;
    bool SixteenBit;
    unsigned LuminanceOffset;
    // 255: the destination has no alpha.
    unsigned AlphaOffset;
};

// Turns one source pixel into luminance, and alpha where the destination stores it. The source is
// held in u before d is written, as walkRows requires. Pure red in R5G6B5, 0xF800, gives red = 31,
// a sum of 31 * (0.3 / 31) = 0.3 and, times 255, 76.5; the cast drops the fraction and stores 76.
template <unsigned ReadBytes> struct SLuminancePixel
{
    void operator()(const unsigned char* s, unsigned char* d) const
    {
        const SLuminanceSetup& l = *Setup;
        const std::uint32_t u = readUnit<ReadBytes>(s);
        const float red = float((u & l.Masks[0]) >> l.Shifts[0]);
        const float green = float((u & l.Masks[1]) >> l.Shifts[1]);
        const float blue = float((u & l.Masks[2]) >> l.Shifts[2]);
        // Each product is rounded to single precision before it is added, in this order.
        const float g = green * l.Factors[1];
        const float r = red * l.Factors[0];
        const float b = blue * l.Factors[2];
        const float sum = (g + r) + b;
        float luminance = sum * l.Scale;
        // The negated test sends a NaN to 0 as well, whose cast to an integer would be undefined.
        // The upper bound catches a sum that rounding has pushed just above 1.
        if (!(luminance > 0.f))
            luminance = 0.f;
        else if (luminance > l.Scale)
            luminance = l.Scale;
        const std::uint32_t value = static_cast<std::uint32_t>(luminance);
        // A source without alpha counts as opaque.
        std::uint32_t alpha = 255;
        if (l.AlphaScale)
            alpha = ((u & l.Masks[3]) >> l.Shifts[3]) * l.AlphaScale;
        // The 16-bit unit is stored low byte first and has no room for alpha, so the alpha worked
        // out above is dropped.
        if (l.SixteenBit)
        {
            d[0] = static_cast<unsigned char>(value);
            d[1] = static_cast<unsigned char>(value >> 8);
            return;
        }
        d[l.LuminanceOffset] = static_cast<unsigned char>(value);
        if (l.AlphaOffset != 255)
            d[l.AlphaOffset] = static_cast<unsigned char>(alpha);
    }
    // Not owned. It points to a local variable of convertToLuminance, which outlives the walk.
    const SLuminanceSetup* Setup;
};

bool convertToLuminance(E_PIXEL_FORMAT srcFormat, const unsigned char* src, std::size_t srcPitch,
                        E_PIXEL_FORMAT dstFormat, unsigned char* dst, std::size_t dstPitch, unsigned width,
                        unsigned height, bool flip)
{
    const SPixelFormatDesc& s = getDesc(srcFormat);
    const SPixelFormatDesc& d = getDesc(dstFormat);
    const unsigned sourceType = getPackedType(srcFormat);
    // The destination's unit type fills the low two bits and the source's packed type the bits
    // above. Only sources read as one 16-bit (1) or 32-bit (2) unit pass; an 8-bit source such as
    // A8, or a floating-point one, ends in the message below.
    const unsigned kind = d.UnitType | (sourceType << 2);
    const bool handled = (kind == (EPUT_UNSIGNED_8 | (1u << 2)) || kind == (EPUT_UNSIGNED_16 | (1u << 2)) ||
                          kind == (EPUT_UNSIGNED_8 | (2u << 2)) || kind == (EPUT_UNSIGNED_16 | (2u << 2)));
    if (!handled)
    {
        os::Printer::log("conversion to luminance from float format not implemented yet", ELL_ERROR);
        return false;
    }

    SLuminanceSetup setup;
    std::memset(&setup, 0, sizeof(setup));
    for (int c = 0; c < 4; ++c)
    {
        setup.Masks[c] = s.Masks[c];
        setup.Shifts[c] = s.ChannelShifts[c];
    }
    for (int c = 0; c < 3; ++c)
    {
        const std::uint32_t largest = s.Masks[c] >> s.ChannelShifts[c];
        // A field the source lacks (the depth formats have no green or blue) adds nothing.
        setup.Factors[c] = largest ? LuminanceWeights[c] / float(largest) : 0.f;
    }
    const std::uint32_t largestAlpha = s.Masks[EC_ALPHA] >> s.ChannelShifts[EC_ALPHA];
    // A whole factor stretches alpha to 0..255 exactly for the widths in the table: 255 / 15 = 17
    // for 4 bits, 255 / 3 = 85 for 2 bits, 255 for one bit and 1 for 8 bits.
    setup.AlphaScale = (hasAlpha(s) && largestAlpha) ? 255u / largestAlpha : 0u;
    setup.SixteenBit = d.UnitType == EPUT_UNSIGNED_16;
    setup.Scale = setup.SixteenBit ? 65535.f : 255.f;
    // Offsets are kept inside a destination pixel of at most two bytes. A8L8 has luminance at 1
    // and alpha at 0, L8A8 the other way round.
    setup.LuminanceOffset = d.ChannelOffsets[EC_RED] < 2 ? d.ChannelOffsets[EC_RED] : 0u;
    setup.AlphaOffset = (hasAlpha(d) && d.ChannelOffsets[EC_ALPHA] < 2) ? d.ChannelOffsets[EC_ALPHA] : 255u;

    // R8G8B8 and B8G8R8 count as 32-bit units but hold three bytes.
    const unsigned readBytes = sourceType == 1 ? 2u : (s.BytesPerBlock == 3 ? 3u : 4u);
    // Keeps the functor from reading beyond a source pixel or being used on a destination wider
    // than the two bytes it can fill.
    if (s.BytesPerBlock < readBytes || d.BytesPerBlock == 0 || d.BytesPerBlock > 2)
        return false;
    // In place, both walks must advance by the same step. convert has compared the pitches of
    // whole rows, which does not settle the size of a single pixel.
    if (src == dst && width > 0 && s.BytesPerBlock != d.BytesPerBlock)
        return false;

    // The number of bytes to read is a template argument, so it is chosen once per image and not
    // for every pixel.
    switch (readBytes)
    {
    case 2:
        walkRows(SLuminancePixel<2>{&setup}, src, srcPitch, s.BytesPerBlock, dst, dstPitch, d.BytesPerBlock, width,
                 height, flip);
        break;
    case 3:
        walkRows(SLuminancePixel<3>{&setup}, src, srcPitch, s.BytesPerBlock, dst, dstPitch, d.BytesPerBlock, width,
                 height, flip);
        break;
    default:
        walkRows(SLuminancePixel<4>{&setup}, src, srcPitch, s.BytesPerBlock, dst, dstPitch, d.BytesPerBlock, width,
                 height, flip);
        break;
    }
    return true;
}

// ---- component reordering ----

template <unsigned ComponentBytes, unsigned Channels> struct SSwizzlePixel
{
    // Table[k] is the source component that fills destination component k. The two pixels may
    // differ in length: R8G8B8A8 to B8G8R8 uses {2, 1, 0} and drops the fourth byte, while L8 to
    // R8G8B8 uses {0, 0, 0} and repeats the one byte.
    void operator()(const unsigned char* s, unsigned char* d) const
    {
        // Every component is read before any is written, so that a pixel can be rearranged
        // where it stands.
        unsigned char components[Channels][ComponentBytes];
        for (unsigned k = 0; k < Channels; ++k)
            std::memcpy(components[k], s + Table[k] * ComponentBytes, ComponentBytes);
        std::memcpy(d, components, sizeof(components));
    }
    unsigned char Table[4];
};

// Four byte components reordered: each pixel moves as one 32-bit word and every component is
// taken out with a shift that is the same for the whole image, which the compiler vectorises.
KORIN_VECTOR_CLONES void swizzleRowOfBytes4(const unsigned char* table, const unsigned char* s, unsigned char* d, unsigned width)
{
    // Table entries must be below 4, or the shifts would reach the word's width and be undefined;
    // swizzle has checked that. With {3, 0, 1, 2}, R8G8B8A8 to A8R8G8B8, the shifts are 24, 0, 8
    // and 16, and the word 0x44332211 becomes 0x33221144.
    const unsigned shift0 = 8u * table[0], shift1 = 8u * table[1], shift2 = 8u * table[2], shift3 = 8u * table[3];
    for (unsigned x = 0; x < width; ++x)
    {
        std::uint32_t v;
        std::memcpy(&v, s + std::size_t(x) * 4, 4);
        const std::uint32_t out = ((v >> shift0) & 0xFFu) | (((v >> shift1) & 0xFFu) << 8) |
                                  (((v >> shift2) & 0xFFu) << 16) | (((v >> shift3) & 0xFFu) << 24);
        std::memcpy(d + std::size_t(x) * 4, &out, 4);
    }
}

// The commonest reordering, the first and third components exchanged (RGBA and BGRA one into
// the other): the same work with constant shifts and masks, which is a few vector operations
// per four pixels.
KORIN_VECTOR_CLONES void exchangeRowOfBytes02(const unsigned char* s, unsigned char* d, unsigned width)
{
    // Worked through for 0x44332211: the first mask keeps 0x44002200, the turned word 0x22114433
    // gives 0x00110033, and together they make 0x44112233.
    for (unsigned x = 0; x < width; ++x)
    {
        std::uint32_t v;
        std::memcpy(&v, s + std::size_t(x) * 4, 4);
        // Turning the word by 16 bits brings each of the two into the other's place.
        const std::uint32_t out = (v & 0xFF00FF00u) | (std::rotr(v, 16) & 0x00FF00FFu);
        std::memcpy(d + std::size_t(x) * 4, &out, 4);
    }
}

// Picks the quickest way to reorder components of one size. The row functions find component n at
// bit 8 * n of the loaded word, which holds on little-endian machines only; elsewhere, and for
// other pixel shapes, the general walk does the work.
template <unsigned ComponentBytes>
bool swizzleWithComponent(const unsigned char* table, unsigned channels, const unsigned char* src, std::size_t srcPitch,
                          std::size_t srcStep, unsigned char* dst, std::size_t dstPitch, unsigned width,
                          unsigned height, bool flip)
{
    const std::size_t dstStep = std::size_t(channels) * ComponentBytes;
    if constexpr (ComponentBytes == 1 && std::endian::native == std::endian::little)
    {
        // Whole rows of packed 4-byte pixels, except the in-place exchange of rows, which the
        // pixel walk does.
        if (channels == 4 && srcStep == 4 && !(src == dst && flip))
        {
            const bool exchange02 = table[0] == 2 && table[1] == 1 && table[2] == 0 && table[3] == 3;
            // In place without flip, s and d are the same row. The row functions cope because they
            // load each pixel before storing it, so their pointers must not be declared free of
            // aliasing.
            for (unsigned row = 0; row < height; ++row)
            {
                const unsigned char* s = src + std::size_t(row) * srcPitch;
                unsigned char* d = dst + std::size_t(flip ? height - 1 - row : row) * dstPitch;
                if (exchange02)
                    exchangeRowOfBytes02(s, d, width);
                else
                    swizzleRowOfBytes4(table, s, d, width);
            }
            return true;
        }
    }
    switch (channels)
    {
    case 2:
        walkRows(SSwizzlePixel<ComponentBytes, 2>{{table[0], table[1], 0, 0}}, src, srcPitch, srcStep, dst, dstPitch,
                 dstStep, width, height, flip);
        return true;
    case 3:
        walkRows(SSwizzlePixel<ComponentBytes, 3>{{table[0], table[1], table[2], 0}}, src, srcPitch, srcStep, dst,
                 dstPitch, dstStep, width, height, flip);
        return true;
    case 4:
        walkRows(SSwizzlePixel<ComponentBytes, 4>{{table[0], table[1], table[2], table[3]}}, src, srcPitch, srcStep,
                 dst, dstPitch, dstStep, width, height, flip);
        return true;
    default:
        return false;
    }
}

// Converts between formats whose components have the same type by moving the components and
// leaving their bits alone. convert sends only unpacked pairs here, in which the destination gains
// no alpha.
bool swizzle(E_PIXEL_FORMAT srcFormat, const unsigned char* src, std::size_t srcPitch, E_PIXEL_FORMAT dstFormat,
             unsigned char* dst, std::size_t dstPitch, unsigned width, unsigned height, bool flip)
{
    const SPixelFormatDesc& s = getDesc(srcFormat);
    const SPixelFormatDesc& d = getDesc(dstFormat);
    unsigned componentBytes;
    // Components move as raw bytes, so integers and floats of the same size share one path.
    switch (s.UnitType)
    {
    case EPUT_UNSIGNED_8:
        componentBytes = 1;
        break;
    case EPUT_UNSIGNED_16:
    case EPUT_FLOAT_16:
        componentBytes = 2;
        break;
    case EPUT_UNSIGNED_32:
    case EPUT_FLOAT_32:
        componentBytes = 4;
        break;
    default:
        return false;
    }
    const unsigned channels = d.ChannelCount;
    // A single-component destination, such as L8 from A8L8, is refused here without a message.
    if (channels < 2 || channels > 4)
        return false;

    // The table starts out as the identity because computeRelativeSwizzleTable writes only the
    // entries of channels it can place.
    unsigned char table[4] = {0, 1, 2, 3};
    computeRelativeSwizzleTable(srcFormat, dstFormat, table);
    // A destination component taken from a component the source does not have would be read
    // from beyond the source pixel.
    const unsigned sourceComponents = s.BytesPerBlock / componentBytes;
    // A channel the source lacks carries offset 255 and is refused by the same test: STENCIL8 to
    // R8G8B8 gives {0, 255, 255} against a single source component.
    for (unsigned k = 0; k < channels; ++k)
        if (table[k] >= sourceComponents)
            return false;
    if (src == dst && width > 0 && s.BytesPerBlock != channels * componentBytes)
        return false;

    switch (componentBytes)
    {
    case 1:
        return swizzleWithComponent<1>(table, channels, src, srcPitch, s.BytesPerBlock, dst, dstPitch, width, height,
                                       flip);
    case 2:
        return swizzleWithComponent<2>(table, channels, src, srcPitch, s.BytesPerBlock, dst, dstPitch, width, height,
                                       flip);
    default:
        return swizzleWithComponent<4>(table, channels, src, srcPitch, s.BytesPerBlock, dst, dstPitch, width, height,
                                       flip);
    }
}

} // namespace

bool convert(E_PIXEL_FORMAT srcFormat, const void* src, unsigned srcPitch, E_PIXEL_FORMAT dstFormat, void* dst,
             unsigned dstPitch, unsigned width, unsigned height, bool flip)
{
    // Values outside the table are no format.
    if (srcFormat < 0 || srcFormat > EPF_UNKNOWN)
        srcFormat = EPF_UNKNOWN;
    if (dstFormat < 0 || dstFormat > EPF_UNKNOWN)
        dstFormat = EPF_UNKNOWN;
    const SPixelFormatDesc& s = getDesc(srcFormat);
    const SPixelFormatDesc& d = getDesc(dstFormat);

    // Null pointers are accepted for an empty rectangle, in which no pixel is touched.
    if ((!src || !dst) && width && height)
    {
        os::Printer::log("Bad conversion parameters", "null pixel pointer", ELL_ERROR);
        return false;
    }
    const std::uint64_t sourcePitch = srcPitch ? srcPitch : computePitch(srcFormat, width);
    const std::uint64_t destinationPitch = dstPitch ? dstPitch : computePitch(dstFormat, width);
    // Past this test both pitches fit in 32 bits, which the casts to unsigned further down depend
    // on.
    if (sourcePitch > UINT32_MAX || destinationPitch > UINT32_MAX)
    {
        os::Printer::log("Bad conversion parameters", "pitch too large", ELL_ERROR);
        return false;
    }
    const unsigned char* from = static_cast<const unsigned char*>(src);
    unsigned char* to = static_cast<unsigned char*>(dst);

    // This has to come before the refusals below: a compressed image can be copied to its own
    // format, although none can be produced from another.
    if (srcFormat == dstFormat)
        return copyPixels(srcFormat, from, sourcePitch, to, destinationPitch, width, height, flip);

    // In place, each row must begin at the same byte and cover as many bytes in both formats;
    // otherwise writing one row would destroy source rows not yet read.
    if (from == to &&
        (computePitch(srcFormat, width) != computePitch(dstFormat, width) || sourcePitch != destinationPitch))
    {
        os::Printer::log("in place conversion with different format pitches not supported", ELL_ERROR);
        return false;
    }
    if (isCompressed(d))
    {
        os::Printer::log("Compressed destination format not supported", getName(dstFormat), ELL_ERROR);
        return false;
    }
    if (isCompressed(s))
        return decompress(srcFormat, from, sourcePitch, dstFormat, to, destinationPitch, width, height, flip);

    // Colour to luminance needs a weighted sum, so it is taken before the reordering path, which
    // could only pick one component. Luminance to colour passes on.
    if (isLuminance(d) && !isLuminance(s))
        return convertToLuminance(srcFormat, from, sourcePitch, dstFormat, to, destinationPitch, width, height, flip);

    const bool packed = (s.Flags & EPFF_PACKED) || (d.Flags & EPFF_PACKED);
    // Reordering cannot supply a missing alpha. For R8G8B8 to A8R8G8B8 the table would keep its
    // initial entry 0 in the alpha place and copy red into it.
    const bool gainsAlpha = hasAlpha(d) && !hasAlpha(s);
    // A8 is kept out because it has no colour components to move, and as a destination it has too
    // few components for swizzle.
    if (s.UnitType == d.UnitType && !packed && !gainsAlpha && srcFormat != EPF_A8 && dstFormat != EPF_A8)
        return swizzle(srcFormat, from, sourcePitch, dstFormat, to, destinationPitch, width, height, flip);

    // Left over here are float pairs that swizzle cannot express, such as RGB16F to RGBA16F, which
    // gains alpha, or RGB16F to RGB32F, whose components differ in size.
    if ((s.Flags & EPFF_FLOAT) || (d.Flags & EPFF_FLOAT))
    {
        os::Printer::log(
            "handling floating point conversion (except swizzle from RGBA to RGB with same component type) not "
            "implemented yet",
            ELL_ERROR);
        return false;
    }
    return convertPacked(srcFormat, from, static_cast<unsigned>(sourcePitch), dstFormat, to,
                         static_cast<unsigned>(destinationPitch), width, height, flip);
}

// Looks up each index in the palette and copies the entry unchanged. Indices are not checked
// against the palette, so the caller must supply all 2^bitsPerIndex entries even if the image uses
// fewer.
bool unpackPalettized(const void* src, unsigned srcPitch, unsigned char bitsPerIndex, E_PIXEL_FORMAT paletteFormat,
                      const void* palette, void* dst, unsigned dstPitch, unsigned width, unsigned height, bool flip)
{
    if (src == dst)
    {
        os::Printer::log("in-place unpacking of palettized image not supported", ELL_ERROR);
        return false;
    }
    // These sizes divide 8, so no index straddles two bytes and the bit offset below reaches
    // exactly 0 at the end of each byte.
    if (bitsPerIndex != 1 && bitsPerIndex != 2 && bitsPerIndex != 4 && bitsPerIndex != 8)
    {
        os::Printer::log("invalid bpp value", "should be 1, 2, 4 or 8", ELL_ERROR);
        return false;
    }
    const unsigned entryBytes = getDesc(paletteFormat).BytesPerBlock;
    if (entryBytes != 1 && entryBytes != 2 && entryBytes != 4)
    {
        os::Printer::log("palette format not supported", getName(paletteFormat), ELL_ERROR);
        return false;
    }
    // An empty image succeeds before the pointers are looked at.
    if (width == 0 || height == 0)
        return true;
    if (!src || !dst || !palette)
    {
        os::Printer::log("Bad conversion parameters", "null pixel pointer", ELL_ERROR);
        return false;
    }

    // The natural pitch rounds up to whole bytes: 10 pixels of 1 bit take (10 + 7) / 8 = 2 bytes.
    const std::size_t sourcePitch = srcPitch ? srcPitch : (std::size_t(width) * bitsPerIndex + 7) / 8;
    const std::size_t destinationPitch = dstPitch ? dstPitch : std::size_t(width) * entryBytes;
    const unsigned char* indices = static_cast<const unsigned char*>(src);
    const unsigned char* entries = static_cast<const unsigned char*>(palette);
    unsigned char* out = static_cast<unsigned char*>(dst);
    const unsigned mask = (1u << bitsPerIndex) - 1u;

    for (unsigned row = 0; row < height; ++row)
    {
        // Every row starts on a new byte, with its most significant index.
        const unsigned char* s = indices + std::size_t(row) * sourcePitch;
        unsigned char* d = out + std::size_t(flip ? height - 1 - row : row) * destinationPitch;
        // With 4 bits the offset runs 4, 0, so the byte 0xA3 yields index 10 and then 3. With 8
        // bits it stays at 0 and every pixel moves on to the next byte.
        unsigned offset = 8u - bitsPerIndex;
        for (unsigned x = 0; x < width; ++x, d += entryBytes)
        {
            const unsigned index = (*s >> offset) & mask;
            std::memcpy(d, entries + std::size_t(index) * entryBytes, entryBytes);
            if (offset == 0)
            {
                offset = 8u - bitsPerIndex;
                ++s;
            }
            else
                offset -= bitsPerIndex;
        }
    }
    return true;
}

} // namespace pixel_format
} // namespace video
} // namespace korin
