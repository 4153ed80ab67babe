/*
 * Checks the format description table and the functions computed from it: names, pitches, image
 * and mip chain sizes, lookup by channel masks, packed types, swizzle tables and byte swapping.
 * The first test compares the table's own fields with one another, which matters because a wrong
 * entry could mislead code that relies on it. The remaining tests pin results for chosen formats,
 * with an eye to rounding, minimum sizes and unsupported formats. The tests share no state and can
 * run in any order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/video/pixelFormat.h"

using namespace korin::video;
namespace pf = korin::video::pixel_format;

TEST(PixelFormat, TheTableAgreesWithItself)
{
    for (int f = 0; f < EPF_COUNT; ++f)
    {
        SCOPED_TRACE(pf::getName(static_cast<E_PIXEL_FORMAT>(f)));
        const pf::SPixelFormatDesc& d = pf::detail::PFDTable[f];
        if (d.Flags & pf::EPFF_COMPRESSED)
        {
            // For compressed formats the bits per pixel follow from the block: 8 bytes over 4 × 4
            // pixels are 64 / 16 = 4 bits.
            EXPECT_EQ(d.BytesPerBlock * 8u / (d.BlockWidth * d.BlockHeight), d.BitsPerPixel);
            continue;
        }
        EXPECT_EQ(d.BlockWidth * d.BlockHeight * d.BlockDepth, 1);
        // Formats whose pixel is smaller than a byte are left out, since no whole number of bytes
        // equals their bit count.
        if (d.UnitType != pf::EPUT_BELOW_8)
        {
            EXPECT_EQ(d.BytesPerBlock * 8u, d.BitsPerPixel);
        }
        // Where a mask describes a field, it is exactly the field of the width and shift
        // (the stencil formats carry masks of their own).
        if (d.Flags & (pf::EPFF_FLOAT | pf::EPFF_STENCIL))
            continue;
        for (int c = 0; c < 4; ++c)
        {
            // Channels of width zero are skipped, so nothing is claimed about their masks.
            if (d.ChannelBits[c])
            {
                // Computed in 64 bits because a channel can be 32 bits wide, and shifting a 32-bit
                // one by 32 is undefined. For R5G6B5 red, 5 bits at shift 11 give 31 << 11 =
                // 0xF800.
                EXPECT_EQ(d.Masks[c], ((std::uint64_t(1) << d.ChannelBits[c]) - 1) << d.ChannelShifts[c])
                    << "channel " << c;
            }
        }
    }
    EXPECT_EQ(pf::detail::PFDTable[EPF_DEPTH24_STENCIL8].Masks[pf::EC_GREEN], 0xFFu);
    EXPECT_EQ(pf::detail::PFDTable[EPF_STENCIL8].Masks[pf::EC_RED], 0xFFFFFFF0u);
    // The unknown format has its own entry with zero sizes, so computing with it yields 0; offset
    // 255 marks a channel that does not exist.
    const pf::SPixelFormatDesc& none = pf::detail::PFDTable[EPF_UNKNOWN];
    EXPECT_EQ(none.BytesPerBlock, 0);
    EXPECT_EQ(none.BlockWidth, 0);
    EXPECT_EQ(none.ChannelOffsets[0], 255);
}

TEST(PixelFormat, Names)
{
    EXPECT_STREQ(pf::getName(EPF_R5G6B5), "R5G6B5");
    EXPECT_STREQ(pf::getName(EPF_COMPRESSED_RGBA_PVRTC_4BPP), "COMPRESSED_RGBA_PVRTC_4BPP");
    EXPECT_STREQ(pf::getName(EPF_UNKNOWN), "unknown");
    // The null pointer only supplies the enum type for choosing the overload. The returned array
    // is indexed by the format value.
    EXPECT_STREQ(getStringsInternal(static_cast<E_PIXEL_FORMAT*>(nullptr))[EPF_A2B10G10R10], "A2B10G10R10");
}

TEST(PixelFormat, Pitch)
{
    struct Case
    {
        E_PIXEL_FORMAT format;
        std::uint32_t width;
        std::uint64_t pitch;
    };
    // Block formats round the width up to whole blocks: 5 pixels of DXT5 are two blocks of 16
    // bytes. Formats below a byte per pixel count whole bytes only, so 7 pixels of 1 bit give 0
    // and 3 pixels of 4 bits give 12 / 8 = 1. The last case is 2^30 × 16 = 2^34 bytes.
    const Case cases[] = {
        {EPF_R8G8B8, 5, 15},
        {EPF_COMPRESSED_RGBA_S3TC_DXT5, 5, 32},
        {EPF_COMPRESSED_RGB_PVRTC_2BPP, 4, 8},
        {EPF_COMPRESSED_RGB_PVRTC_2BPP, 9, 16},
        {EPF_STENCIL1, 7, 0},
        {EPF_STENCIL4, 3, 1},
        {EPF_RGBA32F, 3, 48},
        {EPF_R5G6B5, 1, 2},
        {EPF_UNKNOWN, 100, 0},
        // Large widths do not wrap in 32 bits.
        {EPF_RGBA32F, 0x40000000u, 0x400000000ull},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pf::computePitch(c.format, c.width), c.pitch) << pf::getName(c.format) << " × " << c.width;
}

TEST(PixelFormat, ImageSizes)
{
    // 4 × 4 pixels at 4 bits would be 8 bytes, but PVRTC sizes have a floor of 32.
    EXPECT_EQ(pf::computeSizeInBytes(EPF_COMPRESSED_RGBA_PVRTC_4BPP, 4, 4), 32u);
    EXPECT_EQ(pf::computeSizeInBytes(EPF_COMPRESSED_RGB_PVRTC_2BPP, 16, 8), 32u);
    EXPECT_EQ(pf::computeSizeInBytes(EPF_COMPRESSED_RGB_PVRTC_4BPP, 32, 32), 512u);
    EXPECT_EQ(pf::computeSizeInBytes(EPF_COMPRESSED_RGBA_S3TC_DXT1, 1, 1), 8u);
    // Both directions round up to blocks: 7 × 5 pixels take 2 × 2 blocks of 8 bytes.
    EXPECT_EQ(pf::computeSizeInBytes(EPF_COMPRESSED_RGBA_S3TC_DXT1, 7, 5), 32u);
    EXPECT_EQ(pf::computeSizeInBytes(EPF_R8G8B8, 5, 3), 45u);
    // The last argument is a depth here: 4 × 4 × 3 pixels of one byte.
    EXPECT_EQ(pf::computeSizeInBytes(EPF_L8, 4, 4, 3u), 48u);
}

TEST(PixelFormat, MipChains)
{
    // The std::uint8_t is the number of levels, not a depth. The levels measure 4 × 2, 2 × 1 and 1
    // × 1 pixels; the height stops at 1 while the width goes on halving.
    EXPECT_EQ(pf::computeSizeInBytes(EPF_R8G8B8A8, 4, 2, std::uint8_t(3), false), 32u + 8u + 4u);
    // With the flag set, the small levels grow to 16 bytes each, while the 32 bytes of the first
    // are already a multiple of 16.
    EXPECT_EQ(pf::computeSizeInBytes(EPF_R8G8B8A8, 4, 2, std::uint8_t(3), true), 32u + 16u + 16u);
    EXPECT_EQ(pf::computeSizeInBytes(EPF_R8G8B8A8, 4, 2, std::uint8_t(0), false), 0u);
    // DXT levels never go below one block; PVRTC levels never below 32 bytes.
    EXPECT_EQ(pf::computeSizeInBytes(EPF_COMPRESSED_RGB_S3TC_DXT1, 8, 8, std::uint8_t(4), false), 32u + 8 + 8 + 8);
    EXPECT_EQ(pf::computeSizeInBytes(EPF_COMPRESSED_RGBA_PVRTC_4BPP, 8, 8, std::uint8_t(4), false), 4u * 32);
    // Odd sizes halve down to 1.
    EXPECT_EQ(pf::computeMipmapSizeInBytes(EPF_R8G8B8, 5, 3, std::uint8_t(1), false), 2u * 3);
    // Level 2 shifts 5 to 1 and 3 to 0, and the 0 is raised to 1, leaving a single three-byte
    // pixel.
    EXPECT_EQ(pf::computeMipmapSizeInBytes(EPF_R8G8B8, 5, 3, std::uint8_t(2), false), 3u);
    // A shift past the word gives 1 by 1.
    EXPECT_EQ(pf::computeMipmapSizeInBytes(EPF_R8G8B8A8, 1024, 1024, std::uint8_t(40), false), 4u);
    // Volumes halve their depth too.
    EXPECT_EQ(pf::computeMipmapSizeInBytes(EPF_L8, 4, 4, 4u, std::uint8_t(1), false), 2u * 2 * 2);
    // Levels of 4 × 4 × 4, 2 × 2 × 2 and 1 × 1 × 1 bytes.
    EXPECT_EQ(pf::computeSizeInBytes(EPF_L8, 4, 4, 4u, std::uint8_t(3), false), 64u + 8 + 1);
}

TEST(PixelFormat, FormatFromChannelMasks)
{
    // The masks are passed in the order red, green, blue, alpha and must match a format in full.
    EXPECT_EQ(pf::getFormat(0xF800, 0x7E0, 0x1F, 0), EPF_R5G6B5);
    EXPECT_EQ(pf::getFormat(0xF00, 0xF0, 0xF, 0xF000), EPF_A4R4G4B4);
    // A luminance format is found by giving its one mask for all three colours.
    EXPECT_EQ(pf::getFormat(0xFF, 0xFF, 0xFF, 0), EPF_L8);
    // The masks apply to the pixel read as a little-endian word, so red at 0xFF0000 is the third
    // byte in memory and the format is B8G8R8A8.
    EXPECT_EQ(pf::getFormat(0xFF0000, 0xFF00, 0xFF, 0xFF000000), EPF_B8G8R8A8);
    EXPECT_EQ(pf::getFormat(0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000), EPF_A2B10G10R10);
    EXPECT_EQ(pf::getFormat(0x1, 0x2, 0x4, 0x8), EPF_UNKNOWN);
    // Compressed and float formats have no masks: the first of them answers for none.
    EXPECT_EQ(pf::getFormat(0, 0, 0, 0), EPF_COMPRESSED_RGB_S3TC_DXT1);
}

TEST(PixelFormat, PackedTypes)
{
    struct Case
    {
        E_PIXEL_FORMAT format;
        int type;
    };
    // The result is 0 for pixels of one byte, 1 for two and 2 for three or four, so R8G8B8 and
    // DEPTH24 share a type with the 32-bit formats. Float formats, formats below a byte and
    // unknown values give 255.
    const Case cases[] = {{EPF_R8G8B8, 2},  {EPF_A8L8, 1},        {EPF_RGB16F, 255},     {EPF_STENCIL4, 255},
                          {EPF_R5G6B5, 1},  {EPF_L8, 0},          {EPF_L16, 1},          {EPF_DEPTH24, 2},
                          {EPF_A8R8G8B8, 2}, {EPF_A2B10G10R10, 2}, {EPF_DEPTH32, 2},      {EPF_RGBA32F, 255},
                          {EPF_UNKNOWN, 255}, {static_cast<E_PIXEL_FORMAT>(77), 255}};
    for (const Case& c : cases)
        EXPECT_EQ(pf::getPackedType(c.format), c.type) << pf::getName(c.format);
}

TEST(PixelFormat, RelativeSwizzleTables)
{
    // The fill of 9 is no valid byte position, so entries the function leaves alone can be told
    // apart. Entry k names the source byte for destination byte k.
    std::uint8_t table[4] = {9, 9, 9, 9};
    pf::computeRelativeSwizzleTable(EPF_B8G8R8A8, EPF_R8G8B8A8, table);
    EXPECT_EQ(std::vector<std::uint8_t>(table, table + 4), (std::vector<std::uint8_t>{2, 1, 0, 3}));

    std::uint8_t luminance[4] = {9, 9, 9, 9};
    // Only the two bytes of the destination pixel get an entry; the rest of the table keeps its
    // fill.
    pf::computeRelativeSwizzleTable(EPF_A8L8, EPF_L8A8, luminance);
    EXPECT_EQ(std::vector<std::uint8_t>(luminance, luminance + 4), (std::vector<std::uint8_t>{1, 0, 9, 9}));

    // Alpha is written only when both formats have it.
    std::uint8_t noAlpha[4] = {9, 9, 9, 9};
    // Destination alpha is byte 0 and has no source, so that entry stays 9. Callers have to fill
    // it beforehand if they read it.
    pf::computeRelativeSwizzleTable(EPF_R8G8B8, EPF_A8R8G8B8, noAlpha);
    EXPECT_EQ(std::vector<std::uint8_t>(noAlpha, noAlpha + 4), (std::vector<std::uint8_t>{9, 0, 1, 2}));
}

TEST(PixelFormat, ByteSwapping)
{
    const std::vector<std::uint8_t> source = {1, 2, 3, 4, 5, 6};

    std::vector<std::uint8_t> out(6, 0);
    // The size is given in bytes, not pixels: 6 bytes are three 16-bit units.
    EXPECT_TRUE(pf::swapBytes(EPF_R5G6B5, source.data(), 6, false, out.data()));
    EXPECT_EQ(out, (std::vector<std::uint8_t>{2, 1, 4, 3, 6, 5}));

    // 32-bit units: whole words reversed, a short remainder left alone.
    std::vector<std::uint8_t> inPlace = source;
    // Source and destination may be the same buffer. Of the 6 bytes one 4-byte word is reversed
    // and 5, 6 remain.
    EXPECT_TRUE(pf::swapBytes(EPF_DEPTH32, inPlace.data(), 6, false, inPlace.data()));
    EXPECT_EQ(inPlace, (std::vector<std::uint8_t>{4, 3, 2, 1, 5, 6}));

    // A lone trailing byte is no 16-bit element: nothing is read past the data.
    std::vector<std::uint8_t> odd = {1, 2, 3, 4, 5};
    EXPECT_TRUE(pf::swapBytes(EPF_RGBA16F, odd.data(), 5, false, odd.data()));
    EXPECT_EQ(odd, (std::vector<std::uint8_t>{2, 1, 4, 3, 5}));

    std::vector<std::uint8_t> untouched(6, 0);
    // Refused are a format with one-byte channels, a block-compressed one, and R5G6B5 once the
    // flag is true, though the same format swaps with it false. None of them may write to the
    // output.
    EXPECT_FALSE(pf::swapBytes(EPF_R8G8B8A8, source.data(), 6, false, untouched.data()));
    EXPECT_FALSE(pf::swapBytes(EPF_COMPRESSED_RGBA_S3TC_DXT5, source.data(), 6, false, untouched.data()));
    EXPECT_FALSE(pf::swapBytes(EPF_R5G6B5, source.data(), 6, true, untouched.data()));
    EXPECT_EQ(untouched, std::vector<std::uint8_t>(6, 0));
}
