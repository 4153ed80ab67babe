#include "engine/video/packedPixelConverter.h"

#include <bit>
#include <cstddef>
#include <type_traits>
#include <cstring>

#include "engine/core/vectorClones.h"
#include "engine/video/pixelFormat.h"

namespace korin {
namespace video {
namespace pixel_format {

const std::uint16_t SPackedConverterBase::OneBitCvtTable[2] = {0, 0xFFFF};
const std::uint16_t SPackedConverterBase::TwoBitsCvtTable[4] = {0, 0x5555, 0xAAAA, 0xFFFF};
const std::uint16_t SPackedConverterBase::FourBitsCvtTable[16] = {0x0000, 0x1111, 0x2222, 0x3333, 0x4444, 0x5555,
                                                                  0x6666, 0x7777, 0x8888, 0x9999, 0xAAAA, 0xBBBB,
                                                                  0xCCCC, 0xDDDD, 0xEEEE, 0xFFFF};

namespace {

// One channel of a converter, resolved once per call. Values are worked in 64 bits so that no
// shift of a 32-bit unit can run past its word.
struct SChannel
{
    std::uint64_t SourceMask;
    std::uint64_t DestinationMask;
    // Adjusted shifts of the shift and table modes.
    unsigned SourceShift;
    unsigned DestinationShift;
    // Replicate mode: the source's top bits that fill the low bits of a widened field.
    std::uint64_t ReplicationMask;
    unsigned ReplicationShift;
    unsigned ReplicationDestinationShift;
    // Table mode.
    const std::uint16_t* Table;
    std::uint64_t TableIndexMask;
    unsigned TableShift;
};

struct SConverterSetup
{
    SChannel Channels[4];
    std::uint64_t AlphaFill;
    E_PACKED_CONVERTER_TYPE RGBMode;
    E_PACKED_CONVERTER_TYPE AlphaMode;
    // Every shift of every channel is below 32: the work fits 32-bit words, where the result is
    // the same (the masks are 32-bit) and twice as many pixels go through a vector register.
    bool Narrow;
};

// Widening to at most twice the width repeats the top bits; wider still goes through a table.
E_PACKED_CONVERTER_TYPE widening(unsigned sourceWidth, unsigned destinationWidth)
{
    if (destinationWidth == 0 || sourceWidth >= destinationWidth)
        return EPCT_SHIFT;
    return destinationWidth > 2 * sourceWidth ? EPCT_TABLE : EPCT_REPLICATE;
}

SConverterSetup makeSetup(const SPixelFormatDesc& source, const SPixelFormatDesc& destination)
{
    SConverterSetup setup;
    std::memset(&setup, 0, sizeof(setup));

    setup.AlphaFill =
        ((destination.Flags & EPFF_ALPHA) && !(source.Flags & EPFF_ALPHA)) ? destination.Masks[EC_ALPHA] : 0u;

    // The mode of red, green and blue follows green; a channel the source lacks counts as being
    // as wide as the destination's (it is shifted, not widened).
    const unsigned greenSource =
        source.ChannelBits[EC_GREEN] ? source.ChannelBits[EC_GREEN] : destination.ChannelBits[EC_GREEN];
    setup.RGBMode = widening(greenSource, destination.ChannelBits[EC_GREEN]);
    if (setup.RGBMode == EPCT_TABLE)
        setup.AlphaMode = EPCT_SHIFT;
    else
    {
        const unsigned alphaSource =
            source.ChannelBits[EC_ALPHA] ? source.ChannelBits[EC_ALPHA] : destination.ChannelBits[EC_ALPHA];
        setup.AlphaMode = widening(alphaSource, destination.ChannelBits[EC_ALPHA]);
    }

    for (int c = 0; c < 4; ++c)
    {
        SChannel& channel = setup.Channels[c];
        const unsigned ws = source.ChannelBits[c];
        const unsigned wd = destination.ChannelBits[c];
        const unsigned ss = source.ChannelShifts[c];
        const unsigned sd = destination.ChannelShifts[c];
        channel.SourceMask = source.Masks[c];
        channel.DestinationMask = destination.Masks[c];

        if (ws > wd)
        {
            channel.SourceShift = ss + (ws - wd);
            channel.DestinationShift = sd;
        }
        else if (wd <= 2 * ws)
        {
            channel.SourceShift = ss;
            channel.DestinationShift = sd + (wd - ws);
        }
        else
        {
            channel.SourceShift = ss;
            channel.DestinationShift = sd;
        }

        const int spare = 2 * int(ws) - int(wd);
        if (spare >= 0 && spare < 32)
        {
            channel.ReplicationMask = channel.SourceMask & (channel.SourceMask << spare);
            channel.ReplicationShift = channel.SourceShift + unsigned(spare);
            channel.ReplicationDestinationShift = sd;
        }
        if (channel.ReplicationShift >= 64)
        {
            channel.ReplicationMask = 0;
            channel.ReplicationShift = 0;
        }

        // Only 1-, 2- and 4-bit fields are ever widened through a table; any other width reads
        // the 4-bit table within its bounds rather than past them.
        if (ws == 1)
        {
            channel.Table = SPackedConverterBase::OneBitCvtTable;
            channel.TableIndexMask = 1;
        }
        else if (ws == 2)
        {
            channel.Table = SPackedConverterBase::TwoBitsCvtTable;
            channel.TableIndexMask = 3;
        }
        else
        {
            channel.Table = SPackedConverterBase::FourBitsCvtTable;
            channel.TableIndexMask = 15;
        }
        channel.TableShift = wd <= 16 ? 16 - wd : 0;
    }
    setup.Narrow = true;
    for (const SChannel& channel : setup.Channels)
        if (channel.SourceShift >= 32 || channel.DestinationShift >= 32 || channel.ReplicationShift >= 32 ||
            channel.ReplicationDestinationShift >= 32 || channel.TableShift >= 32)
            setup.Narrow = false;
    return setup;
}

// W is the working word: 64 bits in general, 32 bits when every shift is below 32.
template <E_PACKED_CONVERTER_TYPE Mode, class W> [[gnu::always_inline]] inline W channelValue(const SChannel& c, W u)
{
    if constexpr (Mode == EPCT_TABLE)
    {
        const W entry = c.Table[((u & W(c.SourceMask)) >> c.SourceShift) & W(c.TableIndexMask)];
        return ((entry >> c.TableShift) << c.DestinationShift) & W(c.DestinationMask);
    }
    else
    {
        W value = (u >> c.SourceShift) << c.DestinationShift;
        if constexpr (Mode == EPCT_REPLICATE)
            value |= ((u & W(c.ReplicationMask)) >> c.ReplicationShift) << c.ReplicationDestinationShift;
        return value & W(c.DestinationMask);
    }
}

// One of the seven converter variants: the channel modes are fixed at compile time so that
// the per-pixel work has no tests.
template <E_PACKED_CONVERTER_TYPE RGB, E_PACKED_CONVERTER_TYPE Alpha, class W> struct SPackedConverter
{
    explicit SPackedConverter(const SConverterSetup& setup)
        : R(setup.Channels[EC_RED]), G(setup.Channels[EC_GREEN]), B(setup.Channels[EC_BLUE]),
          A(setup.Channels[EC_ALPHA]), Fill(setup.AlphaFill)
    {
    }

    [[gnu::always_inline]] std::uint32_t operator()(std::uint32_t unit) const
    {
        const W u = unit;
        return static_cast<std::uint32_t>(channelValue<RGB>(R, u) | channelValue<RGB>(G, u) | channelValue<RGB>(B, u) |
                                          channelValue<Alpha>(A, u) | W(Fill));
    }

    SChannel R, G, B, A;
    std::uint64_t Fill;
};

// Units are little-endian whatever the host. On a little-endian host a whole unit moves as one
// word, which the vectoriser turns into plain vector loads and stores.
template <unsigned Bytes> inline std::uint32_t readUnit(const unsigned char* p)
{
    if constexpr (std::endian::native == std::endian::little && (Bytes == 2 || Bytes == 4))
    {
        using Unit = std::conditional_t<Bytes == 2, std::uint16_t, std::uint32_t>;
        Unit unit;
        std::memcpy(&unit, p, Bytes);
        return unit;
    }
    std::uint32_t value = 0;
    for (unsigned i = 0; i < Bytes; ++i)
        value |= std::uint32_t(p[i]) << (8 * i);
    return value;
}

template <unsigned Bytes> inline void writeUnit(unsigned char* p, std::uint32_t value)
{
    if constexpr (std::endian::native == std::endian::little && (Bytes == 2 || Bytes == 4))
    {
        using Unit = std::conditional_t<Bytes == 2, std::uint16_t, std::uint32_t>;
        const Unit unit = static_cast<Unit>(value);
        std::memcpy(p, &unit, Bytes);
        return;
    }
    for (unsigned i = 0; i < Bytes; ++i)
        p[i] = static_cast<unsigned char>(value >> (8 * i));
}

// One row of pixels that follow each other without gaps. The converter comes by value: its
// masks and shifts are then the row's own, which the stores through `d` cannot change, so the
// compiler keeps them in registers and vectorises the loop.
template <unsigned ReadBytes, unsigned WriteBytes, class Converter>
void convertRow(const Converter convert, const unsigned char* s, unsigned char* d, unsigned width)
{
    for (unsigned x = 0; x < width; ++x)
        writeUnit<WriteBytes>(d + std::size_t(x) * WriteBytes, convert(readUnit<ReadBytes>(s + std::size_t(x) * ReadBytes)));
}

template <unsigned ReadBytes, unsigned WriteBytes, class Converter>
void convertRows(const Converter& convert, const unsigned char* src, std::size_t srcPitch, std::size_t srcStep,
                 unsigned char* dst, std::size_t dstPitch, std::size_t dstStep, unsigned width, unsigned height,
                 bool flip)
{
    if (src == dst && flip)
    {
        // In place upside down: rows are exchanged pairwise from the outside in, each pixel
        // converted once; a middle row is converted where it stands.
        for (unsigned i = 0; i < height / 2; ++i)
        {
            unsigned char* upper = dst + std::size_t(i) * dstPitch;
            unsigned char* lower = dst + std::size_t(height - 1 - i) * dstPitch;
            for (unsigned x = 0; x < width; ++x, upper += dstStep, lower += dstStep)
            {
                const std::uint32_t kept = convert(readUnit<ReadBytes>(lower));
                writeUnit<WriteBytes>(lower, convert(readUnit<ReadBytes>(upper)));
                writeUnit<WriteBytes>(upper, kept);
            }
        }
        if (height % 2)
        {
            unsigned char* middle = dst + std::size_t(height / 2) * dstPitch;
            for (unsigned x = 0; x < width; ++x, middle += dstStep)
                writeUnit<WriteBytes>(middle, convert(readUnit<ReadBytes>(middle)));
        }
        return;
    }

    const bool packedSteps = srcStep == ReadBytes && dstStep == WriteBytes;
    for (unsigned row = 0; row < height; ++row)
    {
        const unsigned char* s = src + std::size_t(row) * srcPitch;
        unsigned char* d = dst + std::size_t(flip ? height - 1 - row : row) * dstPitch;
        if (packedSteps)
            convertRow<ReadBytes, WriteBytes>(convert, s, d, width);
        else
            for (unsigned x = 0; x < width; ++x, s += srcStep, d += dstStep)
                writeUnit<WriteBytes>(d, convert(readUnit<ReadBytes>(s)));
    }
}

// R5G6B5 to R8G8B8A8, the commonest widening, in one loop of constant shifts and masks: each
// 16-bit pixel gives the two 16-bit halves of its result (red and green; blue and the opaque
// alpha), which the compiler vectorises eight pixels at a time. Every field is widened by
// repeating its top bits, exactly as the general converter does. Little-endian hosts only.
KORIN_VECTOR_CLONES void widenRowR5G6B5ToR8G8B8A8(const unsigned char* s, unsigned char* d, unsigned width)
{
    for (unsigned x = 0; x < width; ++x)
    {
        std::uint16_t u;
        std::memcpy(&u, s + std::size_t(x) * 2, 2);
        const std::uint16_t redGreen =
            static_cast<std::uint16_t>(((u >> 8) & 0x00F8) | (u >> 13) | ((u << 5) & 0xFC00) | ((u >> 1) & 0x0300));
        const std::uint16_t blueAlpha = static_cast<std::uint16_t>(((u << 3) & 0x00F8) | ((u >> 2) & 0x0007) | 0xFF00);
        std::memcpy(d + std::size_t(x) * 4, &redGreen, 2);
        std::memcpy(d + std::size_t(x) * 4 + 2, &blueAlpha, 2);
    }
}

struct SRun
{
    const unsigned char* Src;
    std::size_t SrcPitch;
    std::size_t SrcStep;
    unsigned char* Dst;
    std::size_t DstPitch;
    std::size_t DstStep;
    unsigned Width;
    unsigned Height;
    bool Flip;
};

template <unsigned ReadBytes, unsigned WriteBytes, E_PACKED_CONVERTER_TYPE RGB, E_PACKED_CONVERTER_TYPE Alpha>
void runVariant(const SConverterSetup& setup, const SRun& run)
{
    if (setup.Narrow)
        convertRows<ReadBytes, WriteBytes>(SPackedConverter<RGB, Alpha, std::uint32_t>(setup), run.Src, run.SrcPitch,
                                           run.SrcStep, run.Dst, run.DstPitch, run.DstStep, run.Width, run.Height,
                                           run.Flip);
    else
        convertRows<ReadBytes, WriteBytes>(SPackedConverter<RGB, Alpha, std::uint64_t>(setup), run.Src, run.SrcPitch,
                                           run.SrcStep, run.Dst, run.DstPitch, run.DstStep, run.Width, run.Height,
                                           run.Flip);
}

template <unsigned ReadBytes, unsigned WriteBytes> void runModes(const SConverterSetup& setup, const SRun& run)
{
    switch (setup.RGBMode)
    {
    case EPCT_TABLE:
        runVariant<ReadBytes, WriteBytes, EPCT_TABLE, EPCT_SHIFT>(setup, run);
        return;
    case EPCT_REPLICATE:
        if (setup.AlphaMode == EPCT_TABLE)
            runVariant<ReadBytes, WriteBytes, EPCT_REPLICATE, EPCT_TABLE>(setup, run);
        else if (setup.AlphaMode == EPCT_REPLICATE)
            runVariant<ReadBytes, WriteBytes, EPCT_REPLICATE, EPCT_REPLICATE>(setup, run);
        else
            runVariant<ReadBytes, WriteBytes, EPCT_REPLICATE, EPCT_SHIFT>(setup, run);
        return;
    default:
        if (setup.AlphaMode == EPCT_TABLE)
            runVariant<ReadBytes, WriteBytes, EPCT_SHIFT, EPCT_TABLE>(setup, run);
        else if (setup.AlphaMode == EPCT_REPLICATE)
            runVariant<ReadBytes, WriteBytes, EPCT_SHIFT, EPCT_REPLICATE>(setup, run);
        else
            runVariant<ReadBytes, WriteBytes, EPCT_SHIFT, EPCT_SHIFT>(setup, run);
        return;
    }
}

// Resolves the formats and the walk, then runs the variant for a source read of ReadBytes.
template <unsigned ReadBytes>
bool convertWithSourceRead(E_PIXEL_FORMAT srcFormat, const void* src, unsigned srcPitch, E_PIXEL_FORMAT dstFormat,
                           void* dst, unsigned dstPitch, unsigned width, unsigned height, bool flip,
                           unsigned destinationUnitBytes)
{
    const SPixelFormatDesc& source = getDesc(srcFormat);
    const SPixelFormatDesc& destination = getDesc(dstFormat);
    // A pixel narrower than the unit read would make the last read of a row run past it.
    if (source.BytesPerBlock < ReadBytes)
        return false;
    // The destination unit is written with the destination's bytes per pixel: three bytes
    // (the low three of the unit) for the three-byte formats.
    const unsigned writeBytes = destination.BytesPerBlock;
    if (writeBytes != destinationUnitBytes && !(destinationUnitBytes == 4 && writeBytes == 3))
        return false;
    // Only pixels of the same size can be converted where they stand.
    if (src == dst && width > 0 && source.BytesPerBlock != writeBytes)
        return false;

    if constexpr (ReadBytes == 2 && std::endian::native == std::endian::little)
    {
        if (srcFormat == EPF_R5G6B5 && dstFormat == EPF_R8G8B8A8)
        {
            const unsigned char* from = static_cast<const unsigned char*>(src);
            unsigned char* to = static_cast<unsigned char*>(dst);
            for (unsigned row = 0; row < height; ++row)
                widenRowR5G6B5ToR8G8B8A8(from + std::size_t(row) * srcPitch,
                                         to + std::size_t(flip ? height - 1 - row : row) * dstPitch, width);
            return true;
        }
    }

    const SConverterSetup setup = makeSetup(source, destination);
    const SRun run = {static_cast<const unsigned char*>(src),
                      srcPitch,
                      source.BytesPerBlock,
                      static_cast<unsigned char*>(dst),
                      dstPitch,
                      writeBytes,
                      width,
                      height,
                      flip};
    switch (writeBytes)
    {
    case 1:
        runModes<ReadBytes, 1>(setup, run);
        break;
    case 2:
        runModes<ReadBytes, 2>(setup, run);
        break;
    case 3:
        runModes<ReadBytes, 3>(setup, run);
        break;
    default:
        runModes<ReadBytes, 4>(setup, run);
        break;
    }
    return true;
}

} // namespace

template <class S, class D>
bool convertPackedImpl(E_PIXEL_FORMAT srcFormat, const void* src, unsigned srcPitch, E_PIXEL_FORMAT dstFormat,
                       void* dst, unsigned dstPitch, unsigned width, unsigned height, bool flip)
{
    static_assert(sizeof(S) == 1 || sizeof(S) == 2 || sizeof(S) == 4, "8-, 16- or 32-bit source units");
    static_assert(sizeof(D) == 1 || sizeof(D) == 2 || sizeof(D) == 4, "8-, 16- or 32-bit destination units");
    return convertWithSourceRead<sizeof(S)>(srcFormat, src, srcPitch, dstFormat, dst, dstPitch, width, height, flip,
                                            sizeof(D));
}

template bool convertPackedImpl<unsigned char, unsigned char>(E_PIXEL_FORMAT, const void*, unsigned, E_PIXEL_FORMAT,
                                                              void*, unsigned, unsigned, unsigned, bool);
template bool convertPackedImpl<unsigned char, unsigned short>(E_PIXEL_FORMAT, const void*, unsigned, E_PIXEL_FORMAT,
                                                               void*, unsigned, unsigned, unsigned, bool);
template bool convertPackedImpl<unsigned char, unsigned int>(E_PIXEL_FORMAT, const void*, unsigned, E_PIXEL_FORMAT,
                                                             void*, unsigned, unsigned, unsigned, bool);
template bool convertPackedImpl<unsigned short, unsigned char>(E_PIXEL_FORMAT, const void*, unsigned, E_PIXEL_FORMAT,
                                                               void*, unsigned, unsigned, unsigned, bool);
template bool convertPackedImpl<unsigned short, unsigned short>(E_PIXEL_FORMAT, const void*, unsigned, E_PIXEL_FORMAT,
                                                                void*, unsigned, unsigned, unsigned, bool);
template bool convertPackedImpl<unsigned short, unsigned int>(E_PIXEL_FORMAT, const void*, unsigned, E_PIXEL_FORMAT,
                                                              void*, unsigned, unsigned, unsigned, bool);
template bool convertPackedImpl<unsigned int, unsigned char>(E_PIXEL_FORMAT, const void*, unsigned, E_PIXEL_FORMAT,
                                                             void*, unsigned, unsigned, unsigned, bool);
template bool convertPackedImpl<unsigned int, unsigned short>(E_PIXEL_FORMAT, const void*, unsigned, E_PIXEL_FORMAT,
                                                              void*, unsigned, unsigned, unsigned, bool);
template bool convertPackedImpl<unsigned int, unsigned int>(E_PIXEL_FORMAT, const void*, unsigned, E_PIXEL_FORMAT,
                                                            void*, unsigned, unsigned, unsigned, bool);

bool convertPackedFromRGB8(E_PIXEL_FORMAT srcFormat, const void* src, unsigned srcPitch, E_PIXEL_FORMAT dstFormat,
                           void* dst, unsigned dstPitch, unsigned width, unsigned height, bool flip)
{
    static const unsigned unitBytes[3] = {1, 2, 4};
    const std::uint8_t packed = getPackedType(dstFormat);
    if (packed > 2)
        return false;
    return convertWithSourceRead<3>(srcFormat, src, srcPitch, dstFormat, dst, dstPitch, width, height, flip,
                                    unitBytes[packed]);
}

bool convertPacked(E_PIXEL_FORMAT srcFormat, const void* src, unsigned srcPitch, E_PIXEL_FORMAT dstFormat, void* dst,
                   unsigned dstPitch, unsigned width, unsigned height, bool flip)
{
    if (srcFormat == EPF_R8G8B8 || srcFormat == EPF_B8G8R8)
        return convertPackedFromRGB8(srcFormat, src, srcPitch, dstFormat, dst, dstPitch, width, height, flip);

    const std::uint8_t sourceType = getPackedType(srcFormat);
    const std::uint8_t destinationType = getPackedType(dstFormat);
    if (sourceType > 2 || destinationType > 2)
        return false;
    typedef unsigned char u8;
    typedef unsigned short u16;
    typedef unsigned int u32;
    switch (destinationType | (sourceType << 2))
    {
    case 0:
        return convertPackedImpl<u8, u8>(srcFormat, src, srcPitch, dstFormat, dst, dstPitch, width, height, flip);
    case 1:
        return convertPackedImpl<u8, u16>(srcFormat, src, srcPitch, dstFormat, dst, dstPitch, width, height, flip);
    case 2:
        return convertPackedImpl<u8, u32>(srcFormat, src, srcPitch, dstFormat, dst, dstPitch, width, height, flip);
    case 4:
        return convertPackedImpl<u16, u8>(srcFormat, src, srcPitch, dstFormat, dst, dstPitch, width, height, flip);
    case 5:
        return convertPackedImpl<u16, u16>(srcFormat, src, srcPitch, dstFormat, dst, dstPitch, width, height, flip);
    case 6:
        return convertPackedImpl<u16, u32>(srcFormat, src, srcPitch, dstFormat, dst, dstPitch, width, height, flip);
    case 8:
        return convertPackedImpl<u32, u8>(srcFormat, src, srcPitch, dstFormat, dst, dstPitch, width, height, flip);
    case 9:
        return convertPackedImpl<u32, u16>(srcFormat, src, srcPitch, dstFormat, dst, dstPitch, width, height, flip);
    case 10:
        return convertPackedImpl<u32, u32>(srcFormat, src, srcPitch, dstFormat, dst, dstPitch, width, height, flip);
    default:
        return false;
    }
}

} // namespace pixel_format
} // namespace video
} // namespace korin
