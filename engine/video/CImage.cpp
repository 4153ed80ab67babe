/*
 * Holds a pixel image as one block of rows plus an optional chain of smaller mip levels, and
 * reads, draws, copies, converts and rescales it. The constructors test the requested size, record
 * what storage they were handed, then let initData fill in the pitch, the sizes and whatever
 * storage is still needed; a failure goes through makeEmpty. Flags for the data, the level table
 * and separately allocated levels decide what freeStorage deletes, so they must be right before it
 * runs. Rectangles and alpha copies go through blit, which clips once, picks a row loop for the
 * format and runs it on a filled SBlitJob. Plain copies clip for themselves and leave the pixels
 * to pixel_format::convert.
 */
#include "engine/video/CImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/korinMemory.h"
#include "engine/video/pixelConversion.h"
#include "engine/video/pixelFormat.h"

namespace korin {
namespace video {

namespace {

// 128 bits wide for the clipping in drawLine: a coordinate difference close to 2^32 times one of
// up to 2^31 comes right up to the edge of a signed 64-bit value.
__extension__ typedef __int128 wide_int;

// A chain longer than this is no mip chain: every level past the 32nd is 1×1 anyway.
constexpr unsigned MaxLevelCount = 64;

// Where a block is a single pixel this is also the bytes per pixel, and the pixel access and blit
// code below use it that way.
unsigned bytesPerBlock(E_PIXEL_FORMAT format) { return pixel_format::getDesc(format).BytesPerBlock; }

// Byte offset of pixel (x, y) in rows `pitch` bytes apart; compressed formats are addressed by
// whole blocks (their pitch is the pitch of a row of blocks).
std::uint64_t pixelOffset(E_PIXEL_FORMAT format, std::uint64_t pitch, int x, int y)
{
    // Block sizes of 0 or 1 both count as 1, so the divisions below cannot divide by zero.
    const pixel_format::SPixelFormatDesc& d = pixel_format::getDesc(format);
    const unsigned blockWidth = d.BlockWidth > 1 ? d.BlockWidth : 1u;
    const unsigned blockHeight = d.BlockHeight > 1 ? d.BlockHeight : 1u;
    // Positions inside a block round down to its start. With 4×4 blocks of 8 bytes, pixel (5, 9)
    // is in block row 2 and block column 1, at 2 * pitch + 8.
    return std::uint64_t(unsigned(y) / blockHeight) * pitch + std::uint64_t(unsigned(x) / blockWidth) * d.BytesPerBlock;
}

// Number of mip levels after level 0 of a width × height image: halvings down to 1×1.
unsigned chainLength(int width, int height)
{
    unsigned count = 0;
    // Each side stops at 1 while the other goes on halving: 8×2 gives 4×1, 2×1 and 1×1, so 3. A
    // size with no side above 1 gives 0.
    while (width > 1 || height > 1)
    {
        if (width > 1)
            width /= 2;
        if (height > 1)
            height /= 2;
        ++count;
    }
    return count;
}

int halvedDimension(int value, unsigned level)
{
    // An empty side stays empty on every level; only positive sides are held at 1 or more.
    if (value <= 0)
        return value;
    // Shifting a 32-bit int by 32 or more is undefined, hence the test. A side of 5 gives 2 on
    // level 1, and on level 3 the shift gives 0, which is raised to 1.
    const int v = level < 32 ? (value >> level) : 0;
    return v ? v : 1;
}

// A field of `bits` bits widened to 8 by repeating its top bits.
std::uint32_t widen5(std::uint32_t v) { return (v << 3) | (v >> 2); }
// Repeating the top bits makes the range end exactly at 255: 63 becomes 252 + 3. A middle value
// such as 33 becomes 132 + 2 = 134.
std::uint32_t widen6(std::uint32_t v) { return (v << 2) | (v >> 4); }

std::uint16_t toA1R5G5B5(const SColor& c)
{
    // Each colour drops its low 3 bits and alpha keeps only its top bit, so alpha 128 and above
    // counts as opaque. Alpha 128, red 255, green 0, blue 8 gives 0xFC01.
    return static_cast<std::uint16_t>(((c.getRed() >> 3) << 10) | ((c.getGreen() >> 3) << 5) | (c.getBlue() >> 3) |
                                      ((c.getAlpha() >> 7) << 15));
}

// Built from single bytes, low byte first, so neither the host's byte order nor the alignment of p
// matters.
std::uint16_t readU16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
// The counterpart of readU16; bits above the 16th are dropped.
void writeU16(unsigned char* p, std::uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

// The colour as four bytes in a format's layout: A8R8G8B8 a, r, g, b; B8G8R8A8 b, g, r, a; any
// other r, g, b, a.
void colourBytes(E_PIXEL_FORMAT format, const SColor& c, unsigned char* out)
{
    const unsigned char a = static_cast<unsigned char>(c.getAlpha());
    const unsigned char r = static_cast<unsigned char>(c.getRed());
    const unsigned char g = static_cast<unsigned char>(c.getGreen());
    const unsigned char b = static_cast<unsigned char>(c.getBlue());
    if (format == EPF_A8R8G8B8)
    {
        out[0] = a;
        out[1] = r;
        out[2] = g;
        out[3] = b;
    }
    else if (format == EPF_B8G8R8A8)
    {
        out[0] = b;
        out[1] = g;
        out[2] = r;
        out[3] = a;
    }
    else
    {
        out[0] = r;
        out[1] = g;
        out[2] = b;
        out[3] = a;
    }
}

// ---- blitters ----

enum eBlitter
{
    // chooseBlitter has no case for this value and answers null, so blit fails without touching a
    // pixel.
    BLITTER_INVALID = 0,
    BLITTER_COLOR = 1,
    BLITTER_COLOR_ALPHA = 2,
    BLITTER_TEXTURE_ALPHA_BLEND = 3,
    BLITTER_TEXTURE_ALPHA_COLOR_BLEND = 4
};

// All that a row loop needs for one blit. The loops test no bounds of their own: blit must have
// clipped both areas before it fills this in.
struct SBlitJob
{
    // The rectangles are half-open: column X1 and row Y1 are no longer part of them.
    std::int32_t DestinationX0, DestinationY0, DestinationX1, DestinationY1;
    std::int32_t SourceX0, SourceY0, SourceX1, SourceY1;
    // The colour in the destination's byte layout, and its alpha (0 to 255).
    unsigned char Color[4];
    std::uint32_t ColorAlpha;
    // The same colour packed as A1R5G5B5, for the 16-bit loops.
    std::uint16_t Color16;
    // The colour's alpha cut to 0 to 31, the weight that blend16 takes.
    std::uint16_t ColorAlpha5;
    // Points at the first pixel to read, not at the start of the image; null when a plain colour
    // is drawn. Destination works the same way for writing.
    const unsigned char* Source;
    unsigned char* Destination;
    std::uint32_t Width;
    std::uint32_t Height;
    std::uint64_t SourcePitch;
    std::uint64_t DestinationPitch;
    std::uint32_t SourceBytesPerPixel;
    std::uint32_t DestinationBytesPerPixel;
};

// The loop is chosen once per blit, so the format is not tested again for every pixel.
typedef void (*tExecuteBlit)(const SBlitJob& job);

// Weight 0 keeps d and weight 1 << shift gives exactly c. From 100 to 200 with weight 128 and
// shift 8 the result is 150. When c is below d the product is negative and the shift rounds down,
// so 200 toward 100 with weight 1 gives 199; this counts on an arithmetic right shift.
inline int blend(int d, int c, int weight, int shift) { return d + (((c - d) * weight) >> shift); }

void executeBlit_Color_16_to_16(const SBlitJob& job)
{
    for (std::uint32_t y = 0; y < job.Height; ++y)
    {
        // The pitch is 64 bits wide, so the row offset is worked out in 64 bits too.
        unsigned char* d = job.Destination + y * job.DestinationPitch;
        for (std::uint32_t x = 0; x < job.Width; ++x)
            writeU16(d + 2 * x, job.Color16);
    }
}

// Color is already in the destination's byte order, so one loop serves every four-byte layout.
void executeBlit_Color_32_to_32(const SBlitJob& job)
{
    for (std::uint32_t y = 0; y < job.Height; ++y)
    {
        unsigned char* d = job.Destination + y * job.DestinationPitch;
        for (std::uint32_t x = 0; x < job.Width; ++x)
            std::memcpy(d + 4 * x, job.Color, 4);
    }
}

// Each 5-bit field moves toward the colour's by its alpha in 32ths; the alpha bit is cleared.
std::uint32_t blend16(std::uint32_t d, std::uint32_t c, int alpha5)
{
    // The weight ends at 31 of 32, so the colour is never quite reached: 0 toward 31 gives 961 >>
    // 5 = 30. Callers that want an opaque result must store the colour directly, as drawRectangle
    // and drawLine do.
    const int r = blend(int((d >> 10) & 31), int((c >> 10) & 31), alpha5, 5);
    const int g = blend(int((d >> 5) & 31), int((c >> 5) & 31), alpha5, 5);
    const int b = blend(int(d & 31), int(c & 31), alpha5, 5);
    return (std::uint32_t(r & 31) << 10) | (std::uint32_t(g & 31) << 5) | std::uint32_t(b & 31);
}

void executeBlit_ColorAlpha_16_to_16(const SBlitJob& job)
{
    for (std::uint32_t y = 0; y < job.Height; ++y)
    {
        unsigned char* d = job.Destination + y * job.DestinationPitch;
        for (std::uint32_t x = 0; x < job.Width; ++x)
            writeU16(d + 2 * x, blend16(readU16(d + 2 * x), job.Color16, job.ColorAlpha5));
    }
}

// AlphaFirst: the layout with alpha in byte 0 (A8R8G8B8); otherwise alpha is byte 3.
template <bool AlphaFirst> void executeBlit_ColorAlpha_32_to_32(const SBlitJob& job)
{
    const int alphaAt = AlphaFirst ? 0 : 3;
    for (std::uint32_t y = 0; y < job.Height; ++y)
    {
        unsigned char* d = job.Destination + y * job.DestinationPitch;
        for (std::uint32_t x = 0; x < job.Width; ++x, d += 4)
        {
            // The raw alpha is a weight in 256ths, so even 255 falls a step short: 0 toward 255
            // gives 254. drawRectangle therefore sends alpha 255 to the plain colour loop.
            for (int k = 0; k < 4; ++k)
                if (k != alphaAt)
                    d[k] = static_cast<unsigned char>(blend(d[k], job.Color[k], int(job.ColorAlpha), 8));
            // The blended pixel is marked opaque, whatever alpha it had before.
            d[alphaAt] = 255;
        }
    }
}

void executeBlit_TextureBlend_16_to_16(const SBlitJob& job)
{
    for (std::uint32_t y = 0; y < job.Height; ++y)
    {
        const unsigned char* s = job.Source + y * job.SourcePitch;
        unsigned char* d = job.Destination + y * job.DestinationPitch;
        for (std::uint32_t x = 0; x < job.Width; ++x)
        {
            const std::uint16_t pixel = readU16(s + 2 * x);
            // The single alpha bit is a cut-out mask: a pixel is either copied whole, bit
            // included, or leaves the destination as it was.
            if (pixel & 0x8000)
                writeU16(d + 2 * x, pixel);
        }
    }
}

template <bool AlphaFirst> void executeBlit_TextureBlend_32_to_32(const SBlitJob& job)
{
    const int alphaAt = AlphaFirst ? 0 : 3;
    for (std::uint32_t y = 0; y < job.Height; ++y)
    {
        const unsigned char* s = job.Source + y * job.SourcePitch;
        unsigned char* d = job.Destination + y * job.DestinationPitch;
        for (std::uint32_t x = 0; x < job.Width; ++x, s += 4, d += 4)
        {
            const int alpha = s[alphaAt];
            // Opaque pixels are copied as they are, which is exact and skips the arithmetic; their
            // alpha byte is already the 255 that the other path stores.
            if (alpha == 255)
            {
                std::memcpy(d, s, 4);
                continue;
            }
            if (alpha != 0)
            {
                // Stretches 0 to 255 onto 0 to 256 so that the shift by 8 stands for a true
                // division by full weight: 127 stays 127, 128 becomes 129.
                const int weight = alpha + (alpha >> 7);
                for (int k = 0; k < 4; ++k)
                    if (k != alphaAt)
                        d[k] = static_cast<unsigned char>(blend(d[k], s[k], weight, 8));
            }
            // Also reached with source alpha 0: the destination's colour stays, but its alpha
            // still becomes 255.
            d[alphaAt] = 255;
        }
    }
}

void executeBlit_TextureBlendColor_16_to_16(const SBlitJob& job)
{
    const std::uint32_t c = job.Color16;
    for (std::uint32_t y = 0; y < job.Height; ++y)
    {
        const unsigned char* s = job.Source + y * job.SourcePitch;
        unsigned char* d = job.Destination + y * job.DestinationPitch;
        for (std::uint32_t x = 0; x < job.Width; ++x)
        {
            const std::uint32_t p = readU16(s + 2 * x);
            // Both the pixel's and the colour's alpha bit must be set. A colour with alpha below
            // 128 has the bit clear in Color16 and so draws nothing at all.
            const std::uint32_t alpha = (p & c) & 0x8000;
            if (!alpha)
                continue;
            // Multiplies pixel and colour field by field. The shift divides by 32, not 31, so full
            // white times full white gives 30; copyToWithAlpha avoids this loss by using the
            // unmodulated blitter for opaque white.
            const std::uint32_t r = (((p >> 10) & 31) * ((c >> 10) & 31)) >> 5;
            const std::uint32_t g = (((p >> 5) & 31) * ((c >> 5) & 31)) >> 5;
            const std::uint32_t b = ((p & 31) * (c & 31)) >> 5;
            writeU16(d + 2 * x, alpha | (r << 10) | (g << 5) | b);
        }
    }
}

template <bool AlphaFirst> void executeBlit_TextureBlendColor_32_to_32(const SBlitJob& job)
{
    const int alphaAt = AlphaFirst ? 0 : 3;
    for (std::uint32_t y = 0; y < job.Height; ++y)
    {
        const unsigned char* s = job.Source + y * job.SourcePitch;
        unsigned char* d = job.Destination + y * job.DestinationPitch;
        for (std::uint32_t x = 0; x < job.Width; ++x, s += 4, d += 4)
        {
            // The two alphas multiply and lose a little: 255 with 255 gives 254, and 1 with 255
            // gives 0, which leaves the colour bytes alone.
            const int alpha = (s[alphaAt] * job.Color[alphaAt]) >> 8;
            if (alpha != 0)
            {
                const int weight = alpha + (alpha >> 7);
                // The source channel is first scaled by the colour's channel, then blended in: 200
                // with a colour channel of 128 becomes 100 before the blend. This works by
                // position, so source and destination must share one byte layout, which
                // chooseBlitter checks.
                for (int k = 0; k < 4; ++k)
                    if (k != alphaAt)
                        d[k] = static_cast<unsigned char>(blend(d[k], (s[k] * job.Color[k]) >> 8, weight, 8));
            }
            d[alphaAt] = 255;
        }
    }
}

// Picks the loop for a kind of blit and a destination format, or null if there is none. The two
// texture kinds convert nothing, so they insist on a source of the destination's own format; the
// colour kinds do not look at the source.
tExecuteBlit chooseBlitter(eBlitter kind, E_PIXEL_FORMAT destination, const CImage* source)
{
    const bool hasSource = source != nullptr;
    const E_PIXEL_FORMAT s = hasSource ? source->getPixelFormat() : EPF_UNKNOWN;
    switch (kind)
    {
    case BLITTER_COLOR:
        if (destination == EPF_A1R5G5B5)
            return executeBlit_Color_16_to_16;
        if (destination == EPF_A8R8G8B8 || destination == EPF_R8G8B8A8)
            return executeBlit_Color_32_to_32;
        return nullptr;
    case BLITTER_COLOR_ALPHA:
        if (destination == EPF_A1R5G5B5)
            return executeBlit_ColorAlpha_16_to_16;
        if (destination == EPF_A8R8G8B8)
            return executeBlit_ColorAlpha_32_to_32<true>;
        // Both layouts keep alpha in byte 3, and the loop treats the other three bytes alike, so
        // the order of red and blue makes no difference to it.
        if (destination == EPF_B8G8R8A8 || destination == EPF_R8G8B8A8)
            return executeBlit_ColorAlpha_32_to_32<false>;
        return nullptr;
    case BLITTER_TEXTURE_ALPHA_BLEND:
        if (!hasSource || s != destination)
            return nullptr;
        if (destination == EPF_A1R5G5B5)
            return executeBlit_TextureBlend_16_to_16;
        if (destination == EPF_A8R8G8B8)
            return executeBlit_TextureBlend_32_to_32<true>;
        if (destination == EPF_B8G8R8A8 || destination == EPF_R8G8B8A8)
            return executeBlit_TextureBlend_32_to_32<false>;
        return nullptr;
    case BLITTER_TEXTURE_ALPHA_COLOR_BLEND:
        if (!hasSource || s != destination)
            return nullptr;
        if (destination == EPF_A1R5G5B5)
            return executeBlit_TextureBlendColor_16_to_16;
        if (destination == EPF_A8R8G8B8)
            return executeBlit_TextureBlendColor_32_to_32<true>;
        if (destination == EPF_B8G8R8A8 || destination == EPF_R8G8B8A8)
            return executeBlit_TextureBlendColor_32_to_32<false>;
        return nullptr;
    default:
        return nullptr;
    }
}

// Runs one blit of `kind` onto `destination`: the source area (the source rectangle, or the
// whole source, clipped to the source) goes to `destinationPos`, clipped to `destinationClip`
// and to the destination. False for a pair of formats no blitter serves or an empty area.
bool blit(eBlitter kind, CImage* destination, const core::rect<int>* destinationClip,
          const core::position2d<int>* destinationPos, CImage* source, const core::rect<int>* sourceRect,
          const SColor& color)
{
    // A null source is allowed and means a colour fill; a source object without pixels is refused.
    if (!destination || !destination->getData() || (source && !source->getData()))
        return false;
    const tExecuteBlit execute = chooseBlitter(kind, destination->getPixelFormat(), source);
    if (!execute)
        return false;

    // Worked in 64 bits, so corners near the ends of the int range can be subtracted and shifted
    // without overflow.
    std::int64_t sx0 = 0, sy0 = 0, sx1 = 0, sy1 = 0;
    // With neither a rectangle nor a source the area stays empty and the call ends at the size
    // test below.
    if (sourceRect)
    {
        sx0 = sourceRect->UpperLeftCorner.X;
        sy0 = sourceRect->UpperLeftCorner.Y;
        sx1 = sourceRect->LowerRightCorner.X;
        sy1 = sourceRect->LowerRightCorner.Y;
    }
    else if (source)
    {
        sx1 = source->getDimension().Width;
        sy1 = source->getDimension().Height;
    }
    std::int64_t px = destinationPos ? destinationPos->X : 0;
    std::int64_t py = destinationPos ? destinationPos->Y : 0;
    // Without a source the rectangle only supplies a size, so negative corners need no correction
    // there.
    if (source)
    {
        // Only the part of the source rectangle inside the source is read.
        if (sx0 < 0)
        {
            // Moves the target position by as much as was cut off, so the remaining pixels land
            // where they would have anyway. A rectangle starting at column -3 and placed at 10 now
            // reads from column 0 and writes from 13.
            px -= sx0;
            sx0 = 0;
        }
        if (sy0 < 0)
        {
            py -= sy0;
            sy0 = 0;
        }
        sx1 = std::min<std::int64_t>(sx1, source->getDimension().Width);
        sy1 = std::min<std::int64_t>(sy1, source->getDimension().Height);
    }

    const core::dimension2d<int> size = destination->getDimension();
    std::int64_t cx0 = 0, cy0 = 0, cx1 = size.Width, cy1 = size.Height;
    if (destinationClip)
    {
        // A clip rectangle reaching outside the destination is cut to it.
        cx0 = std::max<std::int64_t>(cx0, destinationClip->UpperLeftCorner.X);
        cy0 = std::max<std::int64_t>(cy0, destinationClip->UpperLeftCorner.Y);
        cx1 = std::min<std::int64_t>(cx1, destinationClip->LowerRightCorner.X);
        cy1 = std::min<std::int64_t>(cy1, destinationClip->LowerRightCorner.Y);
    }
    // Intersects the placed area with the clip area. On a destination 100 wide, 10 columns placed
    // at 95 leave 95 to 100. From here on the values lie inside the destination and fit 32 bits.
    const std::int64_t x0 = std::max(cx0, px);
    const std::int64_t x1 = std::min(cx1, px + (sx1 - sx0));
    const std::int64_t y0 = std::max(cy0, py);
    const std::int64_t y1 = std::min(cy1, py + (sy1 - sy0));
    if (x0 >= x1 || y0 >= y1)
        return false;

    SBlitJob job;
    // The zeroes matter for colour fills, where Source is not assigned later and has to be null.
    std::memset(&job, 0, sizeof(job));
    job.DestinationX0 = static_cast<std::int32_t>(x0);
    job.DestinationY0 = static_cast<std::int32_t>(y0);
    job.DestinationX1 = static_cast<std::int32_t>(x1);
    job.DestinationY1 = static_cast<std::int32_t>(y1);
    // What the clip cut from the left or top is skipped in the source as well: placed at -4, the
    // copy starts at source column 4.
    job.SourceX0 = static_cast<std::int32_t>(sx0 + (x0 - px));
    job.SourceY0 = static_cast<std::int32_t>(sy0 + (y0 - py));
    job.SourceX1 = job.SourceX0 + static_cast<std::int32_t>(x1 - x0);
    job.SourceY1 = job.SourceY0 + static_cast<std::int32_t>(y1 - y0);
    // The colour is prepared in all the forms the loops use, so none of them has to convert it per
    // pixel.
    colourBytes(destination->getPixelFormat(), color, job.Color);
    job.ColorAlpha = color.getAlpha();
    job.Color16 = toA1R5G5B5(color);
    job.ColorAlpha5 = static_cast<std::uint16_t>(color.getAlpha() >> 3);
    job.Width = static_cast<std::uint32_t>(x1 - x0);
    job.Height = static_cast<std::uint32_t>(y1 - y0);
    job.DestinationBytesPerPixel = bytesPerBlock(destination->getPixelFormat());
    job.DestinationPitch = destination->getPitch();
    // Row and column offsets are multiplied as 64-bit values; x0 and y0 are at least 0 by now, so
    // the casts keep their value.
    job.Destination = static_cast<unsigned char*>(destination->getData()) + std::uint64_t(y0) * job.DestinationPitch +
                      std::uint64_t(x0) * job.DestinationBytesPerPixel;
    if (source)
    {
        job.SourceBytesPerPixel = bytesPerBlock(source->getPixelFormat());
        job.SourcePitch = source->getPitch();
        job.Source = static_cast<const unsigned char*>(source->getData()) +
                     std::uint64_t(job.SourceY0) * job.SourcePitch +
                     std::uint64_t(job.SourceX0) * job.SourceBytesPerPixel;
    }
    else
    {
        job.SourceBytesPerPixel = job.DestinationBytesPerPixel;
        job.SourcePitch = std::uint64_t(job.Width) * job.DestinationBytesPerPixel;
    }
    execute(job);
    return true;
}

// The box filter reads and writes four-byte pixels of these formats directly; any other goes
// through an R8G8B8A8 copy.
bool isFourByteColour(E_PIXEL_FORMAT format)
{
    const pixel_format::SPixelFormatDesc& d = pixel_format::getDesc(format);
    // The size alone is not enough: a 32-bit format may hold fields that are not whole bytes, or
    // floats, so the flags are tested too.
    return !(d.Flags & (pixel_format::EPFF_PACKED | pixel_format::EPFF_FLOAT | pixel_format::EPFF_COMPRESSED)) &&
           d.BitsPerPixel == 32 && d.ChannelCount == 4;
}

} // namespace

// ---- construction ----

bool CImage::sizeFits(E_PIXEL_FORMAT format, int width, int height)
{
    // Tested first, because a negative width would turn into a huge one in the cast below.
    if (width < 0 || height < 0)
        return false;
    const std::uint64_t pitch = pixel_format::computePitch(format, static_cast<std::uint32_t>(width));
    // Pitch and DataSize are worked out in 32 bits by initData, so both must fit. The pitch is
    // tested first, which keeps the product with the height inside 64 bits. A size of zero passes.
    return pitch <= UINT32_MAX && pitch * std::uint64_t(height) <= UINT32_MAX;
}

namespace {
E_PIXEL_FORMAT validFormat(E_PIXEL_FORMAT format)
{
    // A number outside the enumeration is replaced here, before a constructor uses the format for
    // any lookup.
    return (format >= 0 && format < EPF_UNKNOWN) ? format : EPF_UNKNOWN;
}
} // namespace

// The starting state shared by the constructors. With both pointers null and no levels, makeEmpty
// can be called from any point after it without deleting anything by mistake.
#define KORIN_IMAGE_MEMBERS(format, size)                                                                              \
    IReferenceCounted(0), Data(nullptr), Levels(nullptr), Width(size.Width), Height(size.Height), Pitch(0),            \
        DataSize(0), Format(validFormat(format)), LevelCount(0), SeparateLevels(false), OwnsData(true),                \
        OwnsLevelTable(false)

CImage::CImage(E_PIXEL_FORMAT format, const core::dimension2d<int>& size) : KORIN_IMAGE_MEMBERS(format, size)
{
    if (!sizeFits(Format, Width, Height))
    {
        makeEmpty();
        return;
    }
    initData(false);
}

CImage::CImage(E_PIXEL_FORMAT format, const core::dimension2d<int>& size, bool mipmaps)
    : KORIN_IMAGE_MEMBERS(format, size)
{
    if (!sizeFits(Format, Width, Height))
    {
        makeEmpty();
        return;
    }
    // Must be set before initData, which allocates the chain only when this flag is on.
    SeparateLevels = mipmaps;
    initData(true);
}

CImage::CImage(E_PIXEL_FORMAT format, const core::dimension2d<int>& size, void* data, bool wrap, bool own)
    : KORIN_IMAGE_MEMBERS(format, size)
{
    if (!sizeFits(Format, Width, Height))
    {
        // With wrap and own the caller has already handed the block over, so it is freed even
        // though the image refuses it. Data does not point to it yet, so makeEmpty would not do
        // so.
        if (wrap && own)
            delete[] static_cast<unsigned char*>(data);
        makeEmpty();
        return;
    }
    if (wrap)
    {
        // Set before initData, which allocates only when Data is still null. If null is wrapped
        // for a size that is not empty, initData allocates a block and sets OwnsData back to true.
        Data = static_cast<unsigned char*>(data);
        OwnsData = own;
        initData(false);
        return;
    }
    // A copy is the image's own, whatever `own` says: nobody else could free it.
    initData(false);
    // Reads DataSize bytes, so the caller's block must hold all of level 0 with rows packed at the
    // computed pitch.
    if (Data && data)
        std::memcpy(Data, data, DataSize);
}

CImage::CImage(E_PIXEL_FORMAT format, const core::dimension2d<int>& size, void* data, void** levels, bool wrap,
               bool own)
    : KORIN_IMAGE_MEMBERS(format, size)
{
    if (!sizeFits(Format, Width, Height))
    {
        if (wrap && own)
        {
            delete[] static_cast<unsigned char*>(data);
            if (levels)
            {
                // The caller's table ends with a null entry, which is the only sign of its length.
                for (unsigned i = 0; levels[i]; ++i)
                    delete[] static_cast<unsigned char*>(levels[i]);
                delete[] levels;
            }
        }
        makeEmpty();
        return;
    }
    if (wrap)
    {
        Data = static_cast<unsigned char*>(data);
        OwnsData = own;
        if (levels)
        {
            // The caller's table itself is adopted, not a copy. The count comes from the size and
            // not from the table, so an 8×8 image needs 3 levels followed by null. With own set,
            // freeStorage later deletes each level and the table.
            Levels = levels;
            SeparateLevels = true;
            LevelCount = chainLength(Width, Height);
        }
        initData(false);
        return;
    }

    SeparateLevels = levels != nullptr;
    // Passing true makes initData allocate a chain of the image's own, which the loop below fills.
    initData(levels != nullptr);
    if (Data && data)
        std::memcpy(Data, data, DataSize);
    if (!levels || !Levels)
        return;
    const unsigned bitsPerPixel = pixel_format::getDesc(Format).BitsPerPixel;
    // Stops at the first level missing on either side; later ones keep the pattern that initData
    // wrote.
    for (unsigned level = 1; level <= LevelCount && levels[level - 1] && Levels[level - 1]; ++level)
    {
        const core::dimension2d<int> d = getDimension(level);
        const std::uint64_t bytes = std::uint64_t(d.Width) * std::uint64_t(d.Height) * bitsPerPixel / 8;
        std::memcpy(Levels[level - 1], levels[level - 1], bytes);
    }
}

CImage::CImage(E_PIXEL_FORMAT format, const core::dimension2d<int>& size, void* data, unsigned dataSize,
               unsigned levelCount, bool wrap, bool own)
    : KORIN_IMAGE_MEMBERS(format, size)
{
    // The block must hold every level it is said to hold.
    bool fits = sizeFits(Format, Width, Height) && levelCount <= MaxLevelCount;
    // Summed in 64 bits, so a long chain cannot wrap round and appear to fit.
    std::uint64_t required = 0;
    // levelCount does not include level 0, hence <=: a count of 2 adds up levels 0, 1 and 2. The
    // upper limit on the count also keeps the cast to 8 bits exact.
    for (unsigned level = 0; fits && level <= levelCount; ++level)
        required += pixel_format::computeMipmapSizeInBytes(Format, std::uint32_t(Width), std::uint32_t(Height),
                                                           static_cast<std::uint8_t>(level), false);
    if (!fits || required > dataSize || (dataSize && !data))
    {
        if (wrap && own)
            delete[] static_cast<unsigned char*>(data);
        makeEmpty();
        return;
    }

    if (wrap)
    {
        Data = static_cast<unsigned char*>(data);
        OwnsData = own;
        // Being set already, it is kept by initData, so it covers the whole chain and not just
        // level 0.
        DataSize = dataSize;
    }
    else
    {
        DataSize = dataSize;
        Data = dataSize ? new unsigned char[dataSize] : nullptr;
        if (!Data && dataSize)
        {
            makeEmpty();
            return;
        }
        if (dataSize)
            std::memcpy(Data, data, dataSize);
    }
    if (levelCount > 0)
    {
        // One entry more than there are levels, for the closing null.
        Levels = new void*[levelCount + 1];
        if (!Levels)
        {
            makeEmpty();
            return;
        }
        // The table was made here and must be freed even if the block belongs to the caller.
        // SeparateLevels stays false because the entries point into Data and must not be deleted
        // one by one.
        OwnsLevelTable = true;
        std::uint64_t offset = 0;
        for (unsigned level = 1; level <= levelCount; ++level)
        {
            // Each level starts where the previous one ends. For 8×8 pixels of 4 bytes, level 1 is
            // at 256 and level 2 at 256 + 64 = 320.
            offset += pixel_format::computeMipmapSizeInBytes(Format, std::uint32_t(Width), std::uint32_t(Height),
                                                             static_cast<std::uint8_t>(level - 1), false);
            Levels[level - 1] = Data + offset;
        }
        Levels[levelCount] = nullptr;
        LevelCount = levelCount;
    }
    // Only the pitch is still to be set. Passing true would put LevelCount back to 0.
    initData(false);
}

CImage::CImage(const boost::intrusive_ptr<CImage>& source, const core::position2d<int>& pos,
               const core::dimension2d<int>& size)
    : KORIN_IMAGE_MEMBERS(EPF_UNKNOWN, core::dimension2d<int>(0, 0))
{
    if (!source || !sizeFits(source->Format, size.Width, size.Height))
    {
        makeEmpty();
        return;
    }
    // The members started as an empty image of unknown format; they are filled in only once the
    // source and size are accepted, and before initData reads them.
    Format = source->Format;
    Width = size.Width;
    Height = size.Height;
    // The new image gets a level chain if the source has separate levels, but only level 0 is
    // copied.
    SeparateLevels = source->SeparateLevels;
    initData(true);
    if (!Data || !source->Data)
        return;

    // Only the part of the rectangle that lies inside the source is copied.
    const std::int64_t x0 = std::max<std::int64_t>(pos.X, 0);
    // The sums are 64 bits wide, so a position near the int limit plus the size does not overflow.
    const std::int64_t y0 = std::max<std::int64_t>(pos.Y, 0);
    const std::int64_t x1 = std::min<std::int64_t>(std::int64_t(pos.X) + Width, source->Width);
    const std::int64_t y1 = std::min<std::int64_t>(std::int64_t(pos.Y) + Height, source->Height);
    if (x0 >= x1 || y0 >= y1)
        return;
    const unsigned char* from = source->Data + pixelOffset(Format, source->Pitch, int(x0), int(y0));
    // The part that survives keeps its place in the new image: with pos.X = -2, source column 0
    // goes to column 2.
    unsigned char* to = Data + pixelOffset(Format, Pitch, int(x0 - pos.X), int(y0 - pos.Y));
    pixel_format::convert(Format, from, source->Pitch, Format, to, Pitch, unsigned(x1 - x0), unsigned(y1 - y0), false);
}

CImage::CImage(E_PIXEL_FORMAT format, const boost::intrusive_ptr<CImage>& source)
    : KORIN_IMAGE_MEMBERS(format, core::dimension2d<int>(0, 0))
{
    // Unlike makeEmpty, this keeps the requested format while size and data stay empty.
    if (!source)
    {
        // An empty image of the requested format.
        OwnsData = false;
        return;
    }
    Width = source->Width;
    Height = source->Height;
    if (!source->Data || !sizeFits(Format, Width, Height))
    {
        makeEmpty();
        return;
    }
    SeparateLevels = source->SeparateLevels;
    initData(true);
    // If the formats cannot be converted, the fresh storage is released and the result is an empty
    // image, so a caller can tell by its missing data.
    if (!Data || !pixel_format::convert(source->Format, source->Data, source->Pitch, Format, Data, Pitch,
                                        unsigned(Width), unsigned(Height), false))
        makeEmpty();
}

#undef KORIN_IMAGE_MEMBERS

CImage::~CImage() { freeStorage(); }

// Completes the members from Format, Width and Height. Whatever a constructor has already put into
// Data, DataSize or Levels is kept, so those must be set before the call.
void CImage::initData(bool allocateLevels)
{
    Pitch = static_cast<std::uint32_t>(pixel_format::computePitch(Format, std::uint32_t(Width)));
    // Already set when one block holds several levels. Otherwise sizeFits has made sure that this
    // product fits 32 bits.
    if (DataSize == 0)
        DataSize = Pitch * std::uint32_t(Height);
    if (!Data && DataSize)
    {
        Data = new unsigned char[DataSize];
        OwnsData = true;
        if (!Data)
        {
            makeEmpty();
            return;
        }
    }
    if (!allocateLevels)
        return;

    LevelCount = 0;
    // Nothing to allocate when the image has no separate levels or already has a table.
    if (!SeparateLevels || Levels)
        return;
    const unsigned count = chainLength(Width, Height);
    Levels = new void*[count + 1];
    if (!Levels)
        return;
    const unsigned blockBytes = bytesPerBlock(Format);
    for (unsigned level = 1; level <= count; ++level)
    {
        const core::dimension2d<int> d = getDimension(level);
        const std::uint64_t bytes = std::uint64_t(d.Width) * std::uint64_t(d.Height) * blockBytes;
        // An image with one side 0 has no bytes on any level, so its chain ends at once and
        // LevelCount stays 0.
        unsigned char* storage = bytes ? new unsigned char[bytes] : nullptr;
        Levels[level - 1] = storage;
        if (!storage)
            // The chain ends where memory ran out.
            break;
        // Fresh levels carry a recognisable pattern: 0 on level 1, 15 on level 2, 30 ...
        std::memset(storage, static_cast<int>((15u * (level - 1)) & 0xFFu), bytes);
        // Raised only after the level has storage, so getLevelData never reaches an entry that was
        // not filled.
        LevelCount = level;
    }
    // freeStorage looks for this null to find the end of the table.
    Levels[LevelCount] = nullptr;
}

// Releases what the flags say is owned. Owned data takes the table with it, whoever made the
// table; with borrowed data only a table built by the image goes, and the levels are left to the
// caller.
void CImage::freeStorage()
{
    if (OwnsData)
    {
        delete[] Data;
        if (Levels)
        {
            // Entries are deleted only when each is a block of its own; otherwise they are
            // addresses inside Data.
            if (SeparateLevels && Levels[0])
                for (unsigned i = 0; Levels[i]; ++i)
                {
                    delete[] static_cast<unsigned char*>(Levels[i]);
                    Levels[i] = nullptr;
                }
            delete[] Levels;
        }
    }
    else if (OwnsLevelTable)
        delete[] Levels;
    // Cleared so that a second call, such as the destructor's after makeEmpty, finds nothing to
    // free.
    Data = nullptr;
    Levels = nullptr;
}

void CImage::makeEmpty()
{
    // Has to come first: it reads the ownership flags that are reset below.
    freeStorage();
    Width = 0;
    Height = 0;
    Pitch = 0;
    DataSize = 0;
    Format = EPF_UNKNOWN;
    LevelCount = 0;
    SeparateLevels = false;
    OwnsData = false;
    OwnsLevelTable = false;
}

// ---- access ----

core::dimension2d<int> CImage::getDimension(unsigned level) const
{
    // The sides are halved independently: 8×3 on level 2 is 2×1.
    return core::dimension2d<int>(halvedDimension(Width, level), halvedDimension(Height, level));
}

void* CImage::getLevelData(unsigned level) const
{
    if (level == 0)
        return Data;
    if (!Levels || level > LevelCount)
        return nullptr;
    // The table starts at level 1, so every index is one less than the level.
    return Levels[level - 1];
}

SColor CImage::getPixel(unsigned x, unsigned y) const
{
    // Coordinates outside the image give a zero colour. A negative number passed by a caller wraps
    // to a huge unsigned one and is caught by the same test.
    if (!Data || x >= unsigned(Width) || y >= unsigned(Height))
        return SColor(0);
    const unsigned char* p = Data + std::uint64_t(y) * Pitch + std::uint64_t(x) * bytesPerBlock(Format);
    switch (Format)
    {
    case EPF_A8:
        return SColor(p[0], 0, 0, 0);
    case EPF_R5G6B5:
    {
        const std::uint32_t v = readU16(p);
        // The format has no alpha, so the pixel counts as opaque. 0xF800 has red 31, which widens
        // to 255.
        return SColor(255, widen5(v >> 11), widen6((v >> 5) & 63), widen5(v & 31));
    }
    case EPF_A1R5G5B5:
    {
        const std::uint32_t v = readU16(p);
        // The one alpha bit becomes either 0 or 255, nothing in between.
        return SColor((v & 0x8000) ? 255 : 0, widen5((v >> 10) & 31), widen5((v >> 5) & 31), widen5(v & 31));
    }
    case EPF_R8G8B8:
        return SColor(255, p[0], p[1], p[2]);
    case EPF_A8R8G8B8:
        return SColor(p[0], p[1], p[2], p[3]);
    case EPF_B8G8R8A8:
        return SColor(p[3], p[2], p[1], p[0]);
    default:
        return SColor(0);
    }
}

void CImage::setPixel(unsigned x, unsigned y, const SColor& color)
{
    // Writes outside the image are dropped silently. Inside it the pixel is replaced, not blended,
    // even if the colour is translucent.
    if (!Data || x >= unsigned(Width) || y >= unsigned(Height))
        return;
    unsigned char* p = Data + std::uint64_t(y) * Pitch + std::uint64_t(x) * bytesPerBlock(Format);
    const std::uint32_t a = color.getAlpha(), r = color.getRed(), g = color.getGreen(), b = color.getBlue();
    switch (Format)
    {
    case EPF_A8:
        p[0] = static_cast<unsigned char>(a);
        break;
    case EPF_R5G6B5:
        writeU16(p, ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
        break;
    case EPF_A1R5G5B5:
        // The same alpha threshold of 128 as in toA1R5G5B5.
        writeU16(p, ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3) | (a >= 128 ? 0x8000u : 0u));
        break;
    case EPF_R8G8B8:
        p[0] = static_cast<unsigned char>(r);
        p[1] = static_cast<unsigned char>(g);
        p[2] = static_cast<unsigned char>(b);
        break;
    case EPF_A8R8G8B8:
    case EPF_R8G8B8A8:
        colourBytes(Format, color, p);
        break;
    default:
        break;
    }
}

// ---- drawing ----

void CImage::fill(const SColor& color)
{
    if (!Data)
        return;
    unsigned char word[4];
    const std::uint32_t r = color.getRed(), g = color.getGreen(), b = color.getBlue(), a = color.getAlpha();
    switch (Format)
    {
    case EPF_R5G6B5:
    case EPF_A1R5G5B5:
    {
        const std::uint32_t v = Format == EPF_R5G6B5
                                    ? (((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3))
                                    : (((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3) | (a >= 128 ? 0x8000u : 0u));
        // The 16-bit pixel is stored twice, so that one four-byte word covers two pixels.
        writeU16(word, v);
        writeU16(word + 2, v);
        break;
    }
    case EPF_A8R8G8B8:
    case EPF_B8G8R8A8:
    case EPF_R8G8B8A8:
        colourBytes(Format, color, word);
        break;
    default:
        // A format without a case above is left unfilled.
        return;
    }
    // Whole words over the whole block; 1 to 3 trailing bytes stay as they are.
    const std::uint32_t words = DataSize / 4;
    // DataSize spans the whole block, so when the mip levels share it they are filled as well;
    // levels in blocks of their own are not.
    for (std::uint32_t i = 0; i < words; ++i)
        std::memcpy(Data + 4u * i, word, 4);
}

void CImage::drawLine(const core::position2d<int>& from, const core::position2d<int>& to, const SColor& color)
{
    if (!Data || (Format != EPF_A1R5G5B5 && Format != EPF_A8R8G8B8) || Width <= 0 || Height <= 0)
        return;

    const std::int64_t right = Width - 1;
    const std::int64_t bottom = Height - 1;
    auto regionCode = [&](std::int64_t x, std::int64_t y)
    {
        // One bit for each side the point lies beyond, so (-1, -1) gives 6. Zero means inside.
        int code = 0;
        if (x < 0)
            code |= 4;
        else if (x > right)
            code |= 8;
        if (y < 0)
            code |= 2;
        else if (y > bottom)
            code |= 1;
        return code;
    };

    // Cohen–Sutherland: move ends onto the edges until both are inside or the line is seen to
    // miss the image. Products are worked wide: coordinates may be anywhere in 32 bits.
    std::int64_t x0 = from.X, y0 = from.Y, x1 = to.X, y1 = to.Y;
    int code0 = regionCode(x0, y0);
    int code1 = regionCode(x1, y1);
    for (int step = 0; code0 | code1; ++step)
    {
        // A bit shared by both codes means that both ends are beyond the same side, so the line
        // cannot touch the image. The step limit guarantees an end to the loop even if rounding
        // keeps an end outside.
        if ((code0 & code1) || step > 8)
            return;
        const bool first = code0 != 0;
        const int code = first ? code0 : code1;
        const wide_int dx = x1 - x0;
        const wide_int dy = y1 - y0;
        std::int64_t x, y;
        // The divisor cannot be zero: this end is beyond a side and the other is not, or the test
        // above would have returned, so they differ in that coordinate. With bottom at 9, the line
        // (0, 20) to (10, 0) is cut at x = 0 + 10 * (9 - 20) / -20 = 5.
        if (code & 1)
        {
            y = bottom;
            x = static_cast<std::int64_t>(x0 + dx * (bottom - y0) / dy);
        }
        else if (code & 2)
        {
            y = 0;
            x = static_cast<std::int64_t>(x0 + dx * (-y0) / dy);
        }
        else if (code & 8)
        {
            x = right;
            y = static_cast<std::int64_t>(y0 + dy * (right - x0) / dx);
        }
        else
        {
            x = 0;
            y = static_cast<std::int64_t>(y0 + dy * (-x0) / dx);
        }
        if (first)
        {
            x0 = x;
            y0 = y;
            code0 = regionCode(x0, y0);
        }
        else
        {
            x1 = x;
            y1 = y;
            code1 = regionCode(x1, y1);
        }
    }

    const std::uint32_t alpha = color.getAlpha();
    // Alpha 255 becomes 256, which marks the opaque case in plot; any other alpha stays below 256,
    // so a >> 3 fits the 0 to 31 that blend16 takes.
    const int a = int(alpha + (alpha >> 7));
    const std::uint32_t colour16 = toA1R5G5B5(color);
    unsigned char colour32[4];
    colourBytes(EPF_A8R8G8B8, color, colour32);
    auto plot = [&](std::int64_t x, std::int64_t y)
    {
        if (x < 0 || x > right || y < 0 || y > bottom)
            return;
        unsigned char* p = Data + std::uint64_t(y) * Pitch + std::uint64_t(x) * bytesPerBlock(Format);
        if (Format == EPF_A1R5G5B5)
        {
            if (a == 256)
                writeU16(p, colour16);
            else
                writeU16(p, blend16(readU16(p), colour16, a >> 3));
            return;
        }
        if (a == 256)
        {
            std::memcpy(p, colour32, 4);
            return;
        }
        // Starts at 1 because A8R8G8B8 keeps its alpha in byte 0, which is set to opaque
        // afterwards.
        for (int k = 1; k < 4; ++k)
            p[k] = static_cast<unsigned char>(blend(p[k], colour32[k], a, 8));
        p[0] = 255;
    };

    // Bresenham from the first end; the second end itself is not drawn.
    const std::int64_t dx = x1 - x0;
    const std::int64_t dy = y1 - y0;
    const std::int64_t ax = dx < 0 ? -dx : dx;
    const std::int64_t ay = dy < 0 ? -dy : dy;
    const std::int64_t stepX = dx < 0 ? -1 : 1;
    const std::int64_t stepY = dy < 0 ? -1 : 1;
    std::int64_t x = x0, y = y0, error = 0;
    // The longer axis moves one pixel per step and the error decides when the shorter one follows,
    // so the line has no gaps. Two equal ends give no steps and draw nothing.
    if (ax >= ay)
    {
        for (std::int64_t i = 0; i < ax; ++i)
        {
            plot(x, y);
            x += stepX;
            error += 2 * ay;
            // The error is kept doubled to stay in whole numbers. From (0, 0) to (4, 2) it reaches
            // 4, which is not above ax, then 8, which moves y and leaves 0; the pixels are (0, 0),
            // (1, 0), (2, 1) and (3, 1).
            if (error > ax)
            {
                y += stepY;
                error -= 2 * ax;
            }
        }
    }
    else
    {
        for (std::int64_t i = 0; i < ay; ++i)
        {
            plot(x, y);
            y += stepY;
            error += 2 * ax;
            if (error > ay)
            {
                x += stepX;
                error -= 2 * ay;
            }
        }
    }
}

void CImage::drawRectangle(const core::rect<int>& rect, const SColor& color)
{
    // There is no source, so the rectangle gives the size and its upper left corner the position;
    // blit cuts it to the image. Opaque colours take the storing loop, since the blending one does
    // not quite reach the full colour.
    blit(color.getAlpha() == 255 ? BLITTER_COLOR : BLITTER_COLOR_ALPHA, this, nullptr, &rect.UpperLeftCorner, nullptr,
         &rect, color);
}

// ---- copies ----

void CImage::copyTo(const boost::intrusive_ptr<CImage>& target, const core::position2d<int>& pos, unsigned level)
{
    copyTo(target, pos, core::rect<int>(0, 0, Width, Height), nullptr, level);
}

void CImage::copyTo(const boost::intrusive_ptr<CImage>& target, const core::position2d<int>& pos,
                    const core::rect<int>& sourceRect, const core::rect<int>* clipRect, unsigned level)
{
    // The level is one of the target's; pixels are read from level 0 of this image.
    if (!target || !Data || level > target->LevelCount)
        return;
    unsigned char* levelData = static_cast<unsigned char*>(target->getLevelData(level));
    if (!levelData)
        return;
    const core::dimension2d<int> levelSize = target->getDimension(level);

    // Only the part of the source rectangle inside this image is read.
    std::int64_t sx0 = sourceRect.UpperLeftCorner.X, sy0 = sourceRect.UpperLeftCorner.Y;
    std::int64_t sx1 = std::min<std::int64_t>(sourceRect.LowerRightCorner.X, Width);
    std::int64_t sy1 = std::min<std::int64_t>(sourceRect.LowerRightCorner.Y, Height);
    std::int64_t dx = pos.X, dy = pos.Y;
    if (sx0 < 0)
    {
        // As in blit, cutting the source on the left or top moves the target position by the same
        // amount.
        dx -= sx0;
        sx0 = 0;
    }
    if (sy0 < 0)
    {
        dy -= sy0;
        sy0 = 0;
    }

    // The clip rectangle, cut to the target level: nothing is written outside it.
    std::int64_t cx0 = 0, cy0 = 0, cx1 = levelSize.Width, cy1 = levelSize.Height;
    if (clipRect)
    {
        cx0 = std::max<std::int64_t>(cx0, clipRect->UpperLeftCorner.X);
        cy0 = std::max<std::int64_t>(cy0, clipRect->UpperLeftCorner.Y);
        cx1 = std::min<std::int64_t>(cx1, clipRect->LowerRightCorner.X);
        cy1 = std::min<std::int64_t>(cy1, clipRect->LowerRightCorner.Y);
    }
    // An area that starts past the clip is dropped here, before any offset is computed from it.
    if (dx >= cx1 || dy >= cy1)
        return;
    if (dx < cx0)
    {
        // What the clip hides on the left is skipped in the source: placed at 2 with the clip
        // starting at 5, the copy begins 3 columns further in.
        sx0 += cx0 - dx;
        dx = cx0;
    }
    if (dy < cy0)
    {
        sy0 += cy0 - dy;
        dy = cy0;
    }
    // The smaller of what is left to read and what there is room to write. It is negative when the
    // skipping above has gone past the source's end, and then nothing is copied.
    const std::int64_t w = std::min(sx1 - sx0, cx1 - dx);
    const std::int64_t h = std::min(sy1 - sy0, cy1 - dy);
    if (w <= 0 || h <= 0)
        return;

    // Computed from the level's own width, because the target's Pitch describes level 0 only.
    const std::uint64_t levelPitch = pixel_format::computePitch(target->Format, std::uint32_t(levelSize.Width));
    pixel_format::convert(Format, Data + pixelOffset(Format, Pitch, int(sx0), int(sy0)), Pitch, target->Format,
                          levelData + pixelOffset(target->Format, levelPitch, int(dx), int(dy)),
                          static_cast<unsigned>(levelPitch), unsigned(w), unsigned(h), false);
}

void CImage::copyToWithAlpha(const boost::intrusive_ptr<CImage>& target, const core::position2d<int>& pos,
                             const core::rect<int>& sourceRect, const SColor& color, const core::rect<int>* clipRect)
{
    if (!target)
        return;
    // Opaque white would change nothing in a multiplication, so it takes the blitter without one,
    // which is also exact. Both images need the same format; if they differ, blit refuses and the
    // target stays as it was.
    blit(color.color == 0xFFFFFFFFu ? BLITTER_TEXTURE_ALPHA_BLEND : BLITTER_TEXTURE_ALPHA_COLOR_BLEND, target.get(),
         clipRect, &pos, this, &sourceRect, color);
}

void CImage::copyToScaling(void* target, unsigned width, unsigned height, E_PIXEL_FORMAT format, unsigned pitch,
                           int bias)
{
    if (!target || !width || !height || !Data || Width <= 0 || Height <= 0)
        return;
    // A pitch of 0 asks for tightly packed rows of the target format.
    const std::uint64_t targetPitch = pitch ? pitch : pixel_format::computePitch(format, width);
    if (targetPitch > UINT32_MAX)
        return;
    // At equal size each target pixel covers exactly one source pixel, so a conversion is enough.
    // A bias has to be added per pixel and therefore needs the filter.
    if (width == unsigned(Width) && height == unsigned(Height) && bias == 0)
    {
        pixel_format::convert(Format, Data, Pitch, format, target, static_cast<unsigned>(targetPitch), width, height,
                              false);
        return;
    }

    // Four-byte pixels on both sides, straight from and into the images where they have them.
    const unsigned char* source = Data;
    std::uint64_t sourcePitch = Pitch;
    E_PIXEL_FORMAT sourceFormat = Format;
    unsigned char* sourceCopy = nullptr;
    if (!isFourByteColour(Format))
    {
        sourcePitch = std::uint64_t(Width) * 4u;
        sourceCopy = new unsigned char[sourcePitch * std::uint64_t(Height)];
        if (!sourceCopy ||
            !pixel_format::convert(Format, Data, Pitch, EPF_R8G8B8A8, sourceCopy, static_cast<unsigned>(sourcePitch),
                                   unsigned(Width), unsigned(Height), false))
        {
            delete[] sourceCopy;
            return;
        }
        source = sourceCopy;
        sourceFormat = EPF_R8G8B8A8;
    }
    unsigned char* output = static_cast<unsigned char*>(target);
    std::uint64_t outputPitch = targetPitch;
    E_PIXEL_FORMAT outputFormat = format;
    unsigned char* outputCopy = nullptr;
    if (!isFourByteColour(format))
    {
        outputPitch = std::uint64_t(width) * 4u;
        outputCopy = new unsigned char[outputPitch * height];
        if (!outputCopy)
        {
            delete[] sourceCopy;
            return;
        }
        output = outputCopy;
        outputFormat = EPF_R8G8B8A8;
    }

    unsigned char swizzle[4] = {0, 1, 2, 3};
    // After this, entry k names the source byte that supplies output byte k. It lets one loop
    // handle any pair of four-byte layouts.
    pixel_format::computeRelativeSwizzleTable(sourceFormat, outputFormat, swizzle);
    // An entry above 3 names no byte of the pixel; sums has four elements, so it would be read
    // past its end.
    for (unsigned char& s : swizzle)
        if (s > 3)
            s = 0;

    // The number of source pixels per target pixel: 8 columns onto 4 give 2, and 2 onto 4 give
    // 0.5.
    const float scaleX = float(Width) / float(width);
    const float scaleY = float(Height) / float(height);
    // Each box runs from y0 to y1, and x0 to x1 across. The 0.0001 added before the floor calls is
    // for an edge that rounding left just below a whole number: 2.99999 then starts at row 3 and
    // not with a sliver of row 2.
    float y0 = 0.f;
    for (unsigned j = 0; j < height; ++j)
    {
        // Taken from j + 1 each time and not by adding up the scale, so rounding errors do not
        // pile up over many rows.
        const float y1 = float(j + 1) * scaleY;
        float x0 = 0.f;
        unsigned char* out = output + std::uint64_t(j) * outputPitch;
        for (unsigned i = 0; i < width; ++i, out += 4)
        {
            const float x1 = float(i + 1) * scaleX;
            float sums[4] = {0.f, 0.f, 0.f, 0.f};
            float total = 0.f;
            // Rounding of (j + 1) × scale must not carry the last row or column past the image.
            for (std::int64_t r = std::int64_t(std::floor(y0 + 0.0001f)); float(r) < y1 && r < Height; ++r)
            {
                // The share of row r that counts toward the box. With 3 rows onto 2 the scale is
                // 1.5: the first box takes row 0 fully and half of row 1, the second the other
                // half and all of row 2.
                const float rowWeight =
                    y0 > float(r) ? float(r) + 1.f - y0 : (y1 < float(r) + 1.f ? y1 - float(r) : 1.f);
                const unsigned char* p = source + std::uint64_t(r) * sourcePitch;
                for (std::int64_t c = std::int64_t(std::floor(x0 + 0.0001f)); float(c) < x1 && c < Width; ++c)
                {
                    const float columnWeight =
                        x0 > float(c) ? float(c) + 1.f - x0 : (x1 < float(c) + 1.f ? x1 - float(c) : 1.f);
                    const float weight = columnWeight * rowWeight;
                    const unsigned char* q = p + std::uint64_t(c) * 4u;
                    for (int k = 0; k < 4; ++k)
                        sums[k] += float(q[k]) * weight;
                    // Summing the weights really used makes the division below right for boxes cut
                    // short at the image's edge too.
                    total += weight;
                }
            }
            for (int k = 0; k < 4; ++k)
            {
                // The bias joins the weighted sum before the division, so it weighs less in larger
                // boxes: 8 over a 2×2 box adds 2. A box that met no pixel gives 0.
                float value = total > 0.f ? (float(bias) + sums[swizzle[k]]) / total : 0.f;
                // Truncated, not clamped; kept within 64 bits so that the conversion is defined.
                if (!(value > -1e18f && value < 1e18f))
                    value = 0.f;
                // Only the low byte is kept, so 260 becomes 4 and -1 becomes 255.
                out[k] = static_cast<unsigned char>(static_cast<std::int64_t>(value) & 0xFF);
            }
            x0 = x1;
        }
        y0 = y1;
    }

    // When the target is not a four-byte format the rows were collected in a buffer, and it must
    // be converted before it is freed. Deleting the pointers is harmless where no buffer was made,
    // as they are null then.
    if (outputCopy)
        pixel_format::convert(EPF_R8G8B8A8, outputCopy, static_cast<unsigned>(outputPitch), format, target,
                              static_cast<unsigned>(targetPitch), width, height, false);
    delete[] outputCopy;
    delete[] sourceCopy;
}

void CImage::copyToScaling(const boost::intrusive_ptr<CImage>& target, int pitch)
{
    if (!target || !target->Data)
        return;
    if (target->Width == Width && target->Height == Height)
    {
        // At equal size this is a plain copy with the target's own row layout, and the pitch
        // argument plays no part.
        copyTo(target, core::position2d<int>(0, 0), 0);
        return;
    }
    if (target->Width <= 0 || target->Height <= 0)
        return;
    // A pitch the target's block cannot hold would write past it.
    if (pitch < 0)
        return;
    if (pitch > 0)
    {
        // The last row needs only its pixels, not a full pitch: 10 rows of 40 bytes at a pitch of
        // 48 take 9 * 48 + 40 = 472 bytes, which the target must have.
        const std::uint64_t rowBytes = pixel_format::computePitch(target->Format, std::uint32_t(target->Width));
        if (std::uint64_t(pitch) < rowBytes ||
            std::uint64_t(pitch) * std::uint64_t(target->Height - 1) + rowBytes > target->DataSize)
            return;
    }
    copyToScaling(target->Data, unsigned(target->Width), unsigned(target->Height), target->Format, unsigned(pitch), 0);
}

void CImage::copyToScalingBoxFilter(const boost::intrusive_ptr<CImage>& target, int pitch)
{
    // The scaling copy is already a box filter, so both names give the same result.
    copyToScaling(target, pitch);
}

} // namespace video
} // namespace korin
