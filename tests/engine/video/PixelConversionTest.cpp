/*
 * Pushes small hand-built pixel buffers through convert and unpackPalettized and compares the
 * destination bytes exactly. The cases cover packed conversion, plain copying, luminance, byte
 * reordering, block-compressed sources, refusals and palettes, many of them also upside down or in
 * place. Buffers are usually pre-filled with 0xCD, so a byte that was wrongly written or skipped
 * shows up in the comparison. Where the log matters, a ScopedGlobalLogger is set up before the
 * call and its captured lines are checked afterwards. A pitch of 0 stands for the natural pitch of
 * the format throughout.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/video/packedPixelConverter.h"
#include "engine/video/pixelConversion.h"
#include "engine/video/pixelFormat.h"
#include "tests/support/RecordingLogger.h"

using namespace korin::video;
using korin::video::pixel_format::convert;
using korin::video::pixel_format::unpackPalettized;

namespace {

typedef std::vector<std::uint8_t> Bytes;

// Converts `src` (w × h pixels, natural pitches) into a fresh destination buffer; `ok` gets the
// result.
Bytes converted(E_PIXEL_FORMAT from, const Bytes& src, E_PIXEL_FORMAT to, unsigned w, unsigned h, bool* ok = nullptr,
                bool flip = false)
{
    // The buffer is exactly one image at the natural pitch, so a one-pixel call returns just the
    // bytes of that pixel. The 0xCD fill stays visible wherever convert writes nothing, including
    // after a refusal.
    Bytes dst(pixel_format::computePitch(to, w) * h, 0xCD);
    const bool result = convert(from, src.data(), 0, to, dst.data(), 0, w, h, flip);
    // Callers that leave `ok` null learn of a failure only through the returned bytes, which then
    // still hold the fill.
    if (ok)
        *ok = result;
    return dst;
}

// Reads low byte first on any host. There is no bounds check, so `at + 1` must lie inside the
// buffer.
std::uint16_t u16(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8)); }

// Lays 16-bit pixels out low byte first, whatever the host order: 0xF800 becomes the bytes 0x00,
// 0xF8.
Bytes le16(std::initializer_list<std::uint16_t> values)
{
    Bytes out;
    for (std::uint16_t v : values)
    {
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    return out;
}

} // namespace

// ---- packed conversions ----

struct PackedCase
{
    const char* name;
    E_PIXEL_FORMAT from;
    // Holds exactly one pixel in the byte layout of `from`, because the test converts 1 × 1
    // images.
    Bytes source;
    E_PIXEL_FORMAT to;
    Bytes expected;
};

TEST(PackedConversion, ChannelsMoveAsTheFormatsDescribe)
{
    // Narrowing cuts low bits off: {10, 20, 30} gives 10 >> 3 = 1, 20 >> 2 = 5, 30 >> 3 = 3, and 1
    // << 11 | 5 << 5 | 3 is 0x08A3. Widening repeats bits, so 0x9C becomes 0x9C9C. A source
    // without alpha yields 255, an alpha bit that is present but clear yields 0, and A8 spreads
    // its value to the colour channels as well.
    const PackedCase cases[] = {
        {"red 565", EPF_R5G6B5, le16({0xF800}), EPF_R8G8B8A8, {255, 0, 0, 255}},
        {"green 565", EPF_R5G6B5, le16({0x07E0}), EPF_R8G8B8A8, {0, 255, 0, 255}},
        {"1555 without alpha", EPF_A1R5G5B5, le16({0x7FFF}), EPF_R8G8B8A8, {255, 255, 255, 0}},
        {"rgba to 565", EPF_R8G8B8A8, {10, 20, 30, 40}, EPF_R5G6B5, le16({0x08A3})},
        {"4444 widened", EPF_A4R4G4B4, le16({0xF0A5}), EPF_A8R8G8B8, {0xFF, 0x00, 0xAA, 0x55}},
        {"L8 to rgba", EPF_L8, {77}, EPF_R8G8B8A8, {77, 77, 77, 255}},
        {"A8 to rgba", EPF_A8, {77}, EPF_R8G8B8A8, {77, 77, 77, 77}},
        {"rgb to A8", EPF_R8G8B8, {1, 2, 3}, EPF_A8, {255}},
        {"L8 to L16", EPF_L8, {0x9C}, EPF_L16, le16({0x9C9C})},
        {"L16 to L8", EPF_L16, le16({0x12F0}), EPF_L8, {0x12}},
        {"1555 alpha set to 4444", EPF_A1R5G5B5, le16({0x8000}), EPF_A4R4G4B4, le16({0xF000})},
        {"1555 alpha clear to 4444", EPF_A1R5G5B5, le16({0x7FFF}), EPF_A4R4G4B4, le16({0x0FFF})},
        {"rgba to A8", EPF_R8G8B8A8, {1, 2, 3, 0x42}, EPF_A8, {0x42}},
        {"L8 to 565", EPF_L8, {0xFF}, EPF_R5G6B5, le16({0xFFFF})},
        {"bgr to rgba", EPF_B8G8R8, {1, 2, 3}, EPF_R8G8B8A8, {3, 2, 1, 255}},
    };
    for (const PackedCase& c : cases)
    {
        bool ok = false;
        EXPECT_EQ(converted(c.from, c.source, c.to, 1, 1, &ok), c.expected) << c.name;
        EXPECT_TRUE(ok) << c.name;
    }
}

TEST(PackedConversion, WideningRepeatsTheTopBitsForEveryValue)
{
    // Every R5G6B5 value widens 5 bits to (v << 3) | (v >> 2) and 6 bits to (v << 2) | (v >> 4).
    Bytes all(65536 * 2);
    // Pixel number v holds the value v, low byte first, so the 256 × 256 image contains each
    // 16-bit value once.
    for (unsigned v = 0; v < 65536; ++v)
    {
        all[2 * v] = static_cast<std::uint8_t>(v);
        all[2 * v + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    // Into byte orders with red, green, blue and alpha at these bytes; upside down too.
    const struct
    {
        E_PIXEL_FORMAT Format;
        // Byte positions of the channels inside a four-byte destination pixel, not bit shifts.
        unsigned R, G, B, A;
        bool Flip;
    } destinations[] = {{EPF_R8G8B8A8, 0, 1, 2, 3, false},
                        {EPF_R8G8B8A8, 0, 1, 2, 3, true},
                        {EPF_B8G8R8A8, 2, 1, 0, 3, false},
                        {EPF_A8R8G8B8, 1, 2, 3, 0, false}};
    for (const auto& d : destinations)
    {
        SCOPED_TRACE(pixel_format::getName(d.Format));
        SCOPED_TRACE(d.Flip);
        bool ok = false;
        const Bytes rgba = converted(EPF_R5G6B5, all, d.Format, 256, 256, &ok, d.Flip);
        ASSERT_TRUE(ok);
        // Mismatches are counted, so a broken routine reports one number per destination instead
        // of up to 65536 failures.
        unsigned wrong = 0;
        for (unsigned v = 0; v < 65536; ++v)
        {
            // Splits v into its 5, 6 and 5 bit fields, independently of the converter, to get the
            // expected channels.
            const unsigned r = v >> 11, g = (v >> 5) & 63, b = v & 31;
            // Finds where pixel v ended up. Flipping mirrors the row and keeps the column: v = 0
            // moves to 255 × 256 = 65280, the start of the last row.
            const unsigned at = d.Flip ? (255 - v / 256) * 256 + v % 256 : v;
            const std::uint8_t* p = &rgba[4 * at];
            if (p[d.R] != ((r << 3) | (r >> 2)) || p[d.G] != ((g << 2) | (g >> 4)) ||
                p[d.B] != ((b << 3) | (b >> 2)) || p[d.A] != 255)
                ++wrong;
        }
        EXPECT_EQ(wrong, 0u);
    }

    // 4 bits to 10 through the table: (v × 0x1111) >> 6; 2 bits to 8: v × 0x55.
    for (unsigned v = 0; v < 16; ++v)
    {
        // Puts v into the green nibble with alpha full and the other channels zero. For v = 5 the
        // ten green bits must be 0x5555 >> 6 = 0x155.
        const Bytes out =
            converted(EPF_A4R4G4B4, le16({static_cast<std::uint16_t>(0xF000 | (v << 4))}), EPF_A2B10G10R10, 1, 1);
        // The top byte is cast before the shift, since shifting a promoted int by 24 would run
        // into the sign bit for values from 128 up.
        const std::uint32_t word = out[0] | (out[1] << 8) | (out[2] << 16) | (std::uint32_t(out[3]) << 24);
        EXPECT_EQ((word >> 10) & 0x3FF, (v * 0x1111u) >> 6) << v;
        // Alpha narrows here from 4 bits to 2, and a full 0xF must stay full, which is 3.
        EXPECT_EQ(word >> 30, 3u) << v;
    }
    for (unsigned a = 0; a < 4; ++a)
    {
        // Only the two alpha bits at the top of the word are set. For a = 2 the word is 0x80000000
        // and the alpha byte must be 2 × 0x55 = 0xAA.
        const std::uint32_t word = a << 30;
        const Bytes src = {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
                           static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 24)};
        EXPECT_EQ(converted(EPF_A2B10G10R10, src, EPF_R8G8B8A8, 1, 1)[3], a * 0x55) << a;
    }
}

TEST(PackedConversion, ThreeByteDestinationsWriteThreeBytes)
{
    const Bytes src = le16({0xF800, 0x001F});
    // Two pixels of three bytes need 6 of these 8 bytes. The last two are guards: a routine
    // storing a four-byte word per pixel would overwrite the first of them.
    Bytes dst(8, 0xCD);
    ASSERT_TRUE(convert(EPF_R5G6B5, src.data(), 0, EPF_R8G8B8, dst.data(), 0, 2, 1, false));
    EXPECT_EQ(dst, (Bytes{255, 0, 0, 0, 0, 255, 0xCD, 0xCD}));
}

TEST(PackedConversion, InPlaceWithFlipConvertsEveryPixelOnce)
{
    // Three rows of two R5G6B5 pixels into A1R5G5B5, in place and upside down.
    Bytes data = le16({0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0000, 0xF81F});
    // Both formats take two bytes per pixel, which is what allows working in place. Rows 0 and 2
    // trade places while being converted; row 1 is its own partner and must not be converted a
    // second time.
    ASSERT_TRUE(convert(EPF_R5G6B5, data.data(), 4, EPF_A1R5G5B5, data.data(), 4, 2, 3, true));
    // Red, green, blue, white, black, magenta in A1R5G5B5 (opaque: alpha filled).
    EXPECT_EQ(data, le16({0x8000, 0xFC1F, 0x801F, 0xFFFF, 0xFC00, 0x83E0}));

    // And back without flipping: 5-bit green widens to 6 by repeating its top bit.
    ASSERT_TRUE(convert(EPF_A1R5G5B5, data.data(), 0, EPF_R5G6B5, data.data(), 0, 2, 3, false));
    EXPECT_EQ(data, le16({0x0000, 0xF81F, 0x001F, 0xFFFF, 0xF800, 0x07E0}));
}

TEST(PackedConversion, PairsNoRoutineHandlesAreRefusedQuietly)
{
    // The 4-bit table repeats the nibble across 16 bits, so entry 5 is 5 × 0x1111.
    EXPECT_EQ(pixel_format::SPackedConverterBase::FourBitsCvtTable[5], 0x5555);
    tarn::test::ScopedGlobalLogger log;
    Bytes src(4, 0xFF);
    // Starts out true so that the check proves convert reported the failure.
    bool ok = true;
    converted(EPF_STENCIL1, src, EPF_R8G8B8A8, 1, 1, &ok);
    EXPECT_FALSE(ok);
    // An unhandled pair is signalled by the return value alone, unlike the refusals further down
    // that also log a message.
    EXPECT_TRUE(log.logger().Lines.empty());
}

// ---- the copy path ----

TEST(PixelCopy, NaturalPitchesAndWiderRows)
{
    const Bytes src = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    Bytes dst(12, 0);
    // With equal formats and no flip the image arrives byte for byte.
    ASSERT_TRUE(convert(EPF_R8G8B8, src.data(), 0, EPF_R8G8B8, dst.data(), 0, 2, 2, false));
    EXPECT_EQ(dst, src);

    // A wider destination pitch: row by row, the bytes beyond each row left alone.
    Bytes wide(16, 0xCD);
    // Source rows start every 6 bytes and destination rows every 8, so the second row lands at
    // offset 8 and two fill bytes follow each row.
    ASSERT_TRUE(convert(EPF_R8G8B8, src.data(), 6, EPF_R8G8B8, wide.data(), 8, 2, 2, false));
    EXPECT_EQ(wide, (Bytes{1, 2, 3, 4, 5, 6, 0xCD, 0xCD, 7, 8, 9, 10, 11, 12, 0xCD, 0xCD}));

    // Upside down.
    ASSERT_TRUE(convert(EPF_R8G8B8, src.data(), 0, EPF_R8G8B8, dst.data(), 0, 2, 2, true));
    EXPECT_EQ(dst, (Bytes{7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}));
}

TEST(PixelCopy, InPlaceFlipExchangesRowsThroughTheScratchHeap)
{
    Bytes data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // Five rows of one two-byte pixel: rows 0 and 4 and rows 1 and 3 are exchanged, and row 2
    // stays. A plain row-by-row copy would overwrite rows before they were read.
    ASSERT_TRUE(convert(EPF_L8A8, data.data(), 0, EPF_L8A8, data.data(), 0, 1, 5, true));
    EXPECT_EQ(data, (Bytes{9, 10, 7, 8, 5, 6, 3, 4, 1, 2}));
    Bytes unchanged = data;
    // Same buffer, format and pitch without a flip is a successful call that changes nothing.
    ASSERT_TRUE(convert(EPF_L8A8, data.data(), 0, EPF_L8A8, data.data(), 0, 1, 5, false));
    EXPECT_EQ(data, unchanged);
}

TEST(PixelCopy, CompressedRowsAreRowsOfBlocks)
{
    tarn::test::ScopedGlobalLogger log;
    Bytes src(32);
    for (unsigned i = 0; i < src.size(); ++i)
        src[i] = static_cast<std::uint8_t>(i + 1);
    // Twice the size of the image, so that the second half can show whether too many rows were
    // copied.
    Bytes dst(32, 0);
    // 8 × 4 DXT1: one row of two 8-byte blocks.
    ASSERT_TRUE(
        convert(EPF_COMPRESSED_RGB_S3TC_DXT1, src.data(), 0, EPF_COMPRESSED_RGB_S3TC_DXT1, dst.data(), 0, 8, 4, false));
    EXPECT_TRUE(std::equal(dst.begin(), dst.begin() + 16, src.begin()));
    // Four pixel rows are one row of blocks, 16 bytes. Counting pixel rows instead would have
    // carried the copy on past this byte.
    EXPECT_EQ(dst[16], 0);
    // Two pixels high is no whole row of blocks: nothing is copied.
    Bytes none(32, 0);
    ASSERT_TRUE(convert(EPF_COMPRESSED_RGB_S3TC_DXT1, src.data(), 0, EPF_COMPRESSED_RGB_S3TC_DXT1, none.data(), 0, 8, 2,
                        false));
    EXPECT_EQ(none, Bytes(32, 0));
    EXPECT_FALSE(
        convert(EPF_COMPRESSED_RGB_S3TC_DXT1, src.data(), 0, EPF_COMPRESSED_RGB_S3TC_DXT1, dst.data(), 0, 8, 4, true));
    EXPECT_TRUE(log.logger().contains("flipping compressed pixel format not supported"));
}

// ---- luminance ----

TEST(LuminanceConversion, WeightsInSinglePrecision)
{
    // White must reach 255, yet grey 128 comes out as 127: the weighted sum falls just short and
    // is cut off, not rounded. Pure red gives 76, a weight of about 0.3 (76 / 255 = 0.298).
    EXPECT_EQ(converted(EPF_R8G8B8, {255, 255, 255}, EPF_L8, 1, 1)[0], 255);
    EXPECT_EQ(converted(EPF_R8G8B8, {128, 128, 128}, EPF_L8, 1, 1)[0], 127);
    EXPECT_EQ(converted(EPF_R8G8B8, {255, 0, 0}, EPF_L8, 1, 1)[0], 76);
    EXPECT_EQ(u16(converted(EPF_R5G6B5, le16({0xFFFF}), EPF_L16, 1, 1), 0), 65535);

    // Alpha first in A8L8, luminance first in L8A8; a source without alpha gives 255.
    const Bytes a8l8 = converted(EPF_R5G6B5, le16({0xFFFF}), EPF_A8L8, 1, 1);
    EXPECT_EQ(a8l8, (Bytes{255, 255}));
    // 0x5000 has alpha 5 and no colour, so luminance is 0 and alpha widens to 0x55.
    const Bytes l8a8 = converted(EPF_A4R4G4B4, le16({0x5000}), EPF_L8A8, 1, 1);
    EXPECT_EQ(l8a8, (Bytes{0, 0x55}));
}

TEST(LuminanceConversion, InPlaceWithFlip)
{
    Bytes data = le16({0xFFFF, 0x0000, 0xF800});
    // The rows are white, black and red, and both formats use two bytes per pixel. After the flip
    // red comes first as alpha 255, luminance 76, then black, then white.
    ASSERT_TRUE(convert(EPF_R5G6B5, data.data(), 0, EPF_A8L8, data.data(), 0, 1, 3, true));
    EXPECT_EQ(data, (Bytes{255, 76, 255, 0, 255, 255}));
}

TEST(LuminanceConversion, EightBitAndFloatSourcesAreRefused)
{
    tarn::test::ScopedGlobalLogger log;
    bool ok = true;
    // The source here is a single byte per pixel; the float case below it fails as well, and the
    // two calls together leave two log lines.
    converted(EPF_A8, {1}, EPF_L8, 1, 1, &ok);
    EXPECT_FALSE(ok);
    converted(EPF_RGBA32F, Bytes(16), EPF_L16, 1, 1, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(log.logger().Lines.size(), 2u);
    EXPECT_TRUE(log.logger().contains("conversion to luminance from float format not implemented yet"));
}

// ---- component reordering ----

TEST(SwizzleConversion, ByteOrdersAndChannelCounts)
{
    EXPECT_EQ(converted(EPF_B8G8R8A8, {1, 2, 3, 4}, EPF_R8G8B8A8, 1, 1), (Bytes{3, 2, 1, 4}));
    // Alpha sits first in both formats and keeps its place, while red and blue trade bytes 1 and
    // 3.
    EXPECT_EQ(converted(EPF_A8R8G8B8, {1, 2, 3, 4}, EPF_A8B8G8R8, 1, 1), (Bytes{1, 4, 3, 2}));
    EXPECT_EQ(converted(EPF_R8G8B8A8, {1, 2, 3, 4}, EPF_B8G8R8, 1, 1), (Bytes{3, 2, 1}));
    EXPECT_EQ(converted(EPF_L8, {9}, EPF_R8G8B8, 1, 1), (Bytes{9, 9, 9}));
    EXPECT_EQ(converted(EPF_A8L8, {1, 2}, EPF_L8A8, 1, 1), (Bytes{2, 1}));
    // The single luminance byte is repeated into red, green and blue, and alpha moves from the
    // front to the end.
    EXPECT_EQ(converted(EPF_A8L8, {1, 2}, EPF_R8G8B8A8, 1, 1), (Bytes{2, 2, 2, 1}));
}

TEST(SwizzleConversion, WholeRowsOfFourBytePixels)
{
    // Rows long enough for the vector loops, with a pitch wider than the row, upside down too.
    const unsigned width = 11, height = 3, pitch = 4 * width + 8;
    Bytes src(pitch * height);
    // Because 7 is odd, the pattern repeats only after 256 bytes. The 156 bytes here are therefore
    // all different, and a byte taken from the wrong place cannot match by chance.
    for (std::size_t i = 0; i < src.size(); ++i)
        src[i] = static_cast<std::uint8_t>(i * 7 + 1);
    const struct
    {
        E_PIXEL_FORMAT From, To;
        // Order[k] is the source byte that must arrive in destination byte k of the same pixel.
        unsigned Order[4];
    } cases[] = {{EPF_B8G8R8A8, EPF_R8G8B8A8, {2, 1, 0, 3}}, {EPF_R8G8B8A8, EPF_B8G8R8A8, {2, 1, 0, 3}},
                 {EPF_A8R8G8B8, EPF_A8B8G8R8, {0, 3, 2, 1}}};
    for (const auto& c : cases)
        for (const bool flip : {false, true})
        {
            SCOPED_TRACE(pixel_format::getName(c.To));
            SCOPED_TRACE(flip);
            Bytes dst(pitch * height, 0xCD);
            ASSERT_TRUE(convert(c.From, src.data(), pitch, c.To, dst.data(), pitch, width, height, flip));
            for (unsigned row = 0; row < height; ++row)
            {
                // With three rows, flipping sends row 0 to row 2 and leaves row 1 where it is.
                const unsigned target = flip ? height - 1 - row : row;
                for (unsigned x = 0; x < width; ++x)
                    for (unsigned k = 0; k < 4; ++k)
                        EXPECT_EQ(dst[target * pitch + 4 * x + k], src[row * pitch + 4 * x + c.Order[k]]);
                // The bytes past the row are the destination's own.
                EXPECT_EQ(dst[target * pitch + 4 * width], 0xCD);
            }
        }
}

TEST(SwizzleConversion, InPlaceWithFlipReordersEachPixelOnce)
{
    // Three rows of one B8G8R8A8 pixel: rows exchanged, each reordered once, the middle too.
    Bytes data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // Swapping red and blue twice restores the original, so a middle row handled twice would come
    // out as 5, 6, 7, 8 instead of 7, 6, 5, 8.
    ASSERT_TRUE(convert(EPF_B8G8R8A8, data.data(), 0, EPF_R8G8B8A8, data.data(), 0, 1, 3, true));
    EXPECT_EQ(data, (Bytes{11, 10, 9, 12, 7, 6, 5, 8, 3, 2, 1, 4}));
}

TEST(SwizzleConversion, FloatsOnlyLoseAlpha)
{
    tarn::test::ScopedGlobalLogger log;
    // One pixel of four 16-bit floats. Dropping alpha keeps the first six bytes exactly as they
    // are, with no arithmetic on the values.
    Bytes rgba16f(8);
    for (unsigned i = 0; i < 8; ++i)
        rgba16f[i] = static_cast<std::uint8_t>(i);
    bool ok = false;
    EXPECT_EQ(converted(EPF_RGBA16F, rgba16f, EPF_RGB16F, 1, 1, &ok), (Bytes{0, 1, 2, 3, 4, 5}));
    EXPECT_TRUE(ok);
    // The reverse direction would have to supply an alpha value and is refused.
    converted(EPF_RGB16F, Bytes(6), EPF_RGBA16F, 1, 1, &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(log.logger().contains("handling floating point conversion (except swizzle from RGBA to RGB with "
                                      "same component type) not implemented yet"));
}

// ---- refusals ----

TEST(PixelConversion, RefusalsLeaveTheDestinationUntouched)
{
    struct Refusal
    {
        E_PIXEL_FORMAT from;
        E_PIXEL_FORMAT to;
        // Null when only the return value and the untouched destination are checked.
        const char* message;
    };
    // The pair from PVRTC to DXT1 expects the message about the destination, although a PVRTC
    // source can be decompressed: an unsupported destination decides the outcome.
    const Refusal refusals[] = {
        {EPF_COMPRESSED_RGBA_S3TC_DXT1, EPF_R8G8B8A8, "decompression of DXT formats not implemented"},
        {EPF_COMPRESSED_RGBA_S3TC_DXT5, EPF_R5G6B5, "decompression of DXT formats not implemented"},
        {EPF_COMPRESSED_ATC_RGBA, EPF_R8G8B8A8, "decompressing ATC formats not supported"},
        {EPF_R8G8B8A8, EPF_COMPRESSED_RGB_PVRTC_4BPP,
         "Compressed destination format not supported: COMPRESSED_RGB_PVRTC_4BPP"},
        {EPF_COMPRESSED_RGBA_PVRTC_4BPP, EPF_COMPRESSED_RGBA_S3TC_DXT1,
         "Compressed destination format not supported: COMPRESSED_RGBA_S3TC_DXT1"},
        {EPF_R8G8B8A8, EPF_UNKNOWN, nullptr},
    };
    for (const Refusal& r : refusals)
    {
        // A new logger for each pair keeps an earlier message from satisfying a later check.
        tarn::test::ScopedGlobalLogger log;
        Bytes src(64, 0x11);
        // Room for 4 × 4 pixels of 16 bytes, more than these destinations need, so any stray write
        // stays inside the buffer and is seen.
        Bytes dst(256, 0xCD);
        EXPECT_FALSE(convert(r.from, src.data(), 0, r.to, dst.data(), 0, 4, 4, false)) << r.from << " " << r.to;
        EXPECT_EQ(dst, Bytes(256, 0xCD));
        if (r.message)
        {
            EXPECT_TRUE(log.logger().contains(r.message)) << r.message;
        }
    }

    tarn::test::ScopedGlobalLogger log;
    Bytes data(64, 1);
    // Working in place needs equal row lengths: four pixels take 16 bytes as R8G8B8A8 but only 8
    // as R5G6B5.
    EXPECT_FALSE(convert(EPF_R8G8B8A8, data.data(), 0, EPF_R5G6B5, data.data(), 0, 4, 4, false));
    EXPECT_TRUE(log.logger().contains("in place conversion with different format pitches not supported"));
    // The formats agree here, but the explicit pitches of 16 and 8 do not.
    EXPECT_FALSE(convert(EPF_R8G8B8A8, data.data(), 16, EPF_R8G8B8A8, data.data(), 8, 2, 2, false));
    EXPECT_TRUE(log.logger().contains("Bad conversion parameters: in-place conversion with different pitch"));
}

TEST(PixelConversion, PVRTCSourcesDecompress)
{
    tarn::test::ScopedGlobalLogger log;
    // 4 × 4 in 4 bits: one 32-byte grid of four opaque white blocks.
    Bytes blocks(32);
    // In each 8-byte block the first four bytes stay zero and the last four, read low byte first,
    // form 0xFFFFFFFE.
    for (unsigned b = 0; b < 4; ++b)
    {
        blocks[8 * b + 4] = 0xFE;
        blocks[8 * b + 5] = 0xFF;
        blocks[8 * b + 6] = 0xFF;
        blocks[8 * b + 7] = 0xFF;
    }
    Bytes rgba(64, 0);
    ASSERT_TRUE(convert(EPF_COMPRESSED_RGBA_PVRTC_4BPP, blocks.data(), 0, EPF_R8G8B8A8, rgba.data(), 0, 4, 4, false));
    EXPECT_EQ(rgba, Bytes(64, 255));
    // The direct route into naturally pitched R8G8B8A8 must log nothing. The check of Lines[0]
    // further down relies on this too.
    EXPECT_TRUE(log.logger().Lines.empty());

    // Any other destination takes the slow path through an R8G8B8A8 intermediate.
    Bytes r565(32, 0);
    ASSERT_TRUE(convert(EPF_COMPRESSED_RGBA_PVRTC_4BPP, blocks.data(), 0, EPF_R5G6B5, r565.data(), 0, 4, 4, false));
    EXPECT_EQ(u16(r565, 0), 0xFFFF);
    // Byte 30 starts the last of the 16 two-byte pixels, so both ends of the image are checked.
    EXPECT_EQ(u16(r565, 30), 0xFFFF);
    EXPECT_TRUE(log.logger().contains("slow path decompression: destination is not R8G8B8A8 or does not have the "
                                      "\"natural\" pitch of that format"));
    // The slow path still succeeds; its message is a warning and not an error.
    EXPECT_EQ(log.logger().Lines[0].level, korin::ELL_WARNING);

    // A pitch other than the natural one, or sizes that are not powers of two, are refused.
    EXPECT_FALSE(convert(EPF_COMPRESSED_RGBA_PVRTC_4BPP, blocks.data(), 16, EPF_R8G8B8A8, rgba.data(), 0, 4, 4, false));
    EXPECT_TRUE(log.logger().contains("decompressing PVRTC formats with non \"natural\" pitch size not supported"));
    Bytes wide(12 * 4 * 4);
    Bytes data(64);
    // The width of 12 is the offending size, as 4 is a power of two.
    EXPECT_FALSE(convert(EPF_COMPRESSED_RGBA_PVRTC_4BPP, data.data(), 0, EPF_R8G8B8A8, wide.data(), 0, 12, 4, false));
    EXPECT_TRUE(log.logger().contains("not powers of two"));
}

TEST(PixelConversion, AnIntermediateThatCannotBeHadIsAFailure)
{
    tarn::test::ScopedGlobalLogger log;
    // 2^30 × 8 pixels: the R8G8B8A8 intermediate of the slow path would take 32 GiB. Nothing is
    // read or written before it is refused.
    Bytes src(16), dst(16, 0xCD);
    // R5G6B5 forces the route through the intermediate: 2^30 × 8 pixels of 4 bytes are 2^35 bytes.
    // The real buffers hold 16 bytes, so the call has to fail before touching pixels.
    EXPECT_FALSE(convert(EPF_COMPRESSED_RGBA_PVRTC_4BPP, src.data(), 0, EPF_R5G6B5, dst.data(), 0, 1u << 30, 8, false));
    EXPECT_TRUE(log.logger().contains("decompressing PVRTC formats: out of memory"));
    EXPECT_EQ(dst, Bytes(16, 0xCD));
}

TEST(PixelConversion, NarrowPVRTCImagesDecodeFromTheirOwnBlocksOnly)
{
    // 4 × 16 in 4 bits is stored in four blocks (32 bytes) but the decoder's grid is 2 × 4
    // blocks: it must not read past the data it was given.
    Bytes blocks(32);
    for (unsigned b = 0; b < 4; ++b)
    {
        blocks[8 * b + 4] = 0xFE;
        blocks[8 * b + 5] = 0xFF;
        blocks[8 * b + 6] = 0xFF;
        blocks[8 * b + 7] = 0xFF;
    }
    // 4 × 16 pixels at 4 bits are 32 bytes, exactly the size of the vector, while the eight blocks
    // of the decoder's grid would take 64.
    ASSERT_EQ(pixel_format::computeSizeInBytes(EPF_COMPRESSED_RGBA_PVRTC_4BPP, 4, 16), 32u);
    Bytes rgba(4 * 16 * 4, 0xCD);
    EXPECT_TRUE(convert(EPF_COMPRESSED_RGBA_PVRTC_4BPP, blocks.data(), 0, EPF_R8G8B8A8, rgba.data(), 0, 4, 16, false));
}

TEST(PixelConversion, NullPointersAreRefused)
{
    tarn::test::ScopedGlobalLogger log;
    Bytes dst(4);
    EXPECT_FALSE(convert(EPF_R8G8B8A8, nullptr, 0, EPF_B8G8R8A8, dst.data(), 0, 1, 1, false));
    // An image of 0 × 0 pixels succeeds even with null pointers, since there is nothing to read or
    // write.
    EXPECT_TRUE(convert(EPF_R8G8B8A8, nullptr, 0, EPF_B8G8R8A8, nullptr, 0, 0, 0, false));
}

// ---- palettes ----

TEST(Palettes, IndicesRunFromTheHighBits)
{
    // Palette entries are their own index, one byte each.
    Bytes palette(256);
    for (unsigned i = 0; i < 256; ++i)
        palette[i] = static_cast<std::uint8_t>(i);

    Bytes out(8, 0xCD);
    const Bytes one = {0xA5};
    // 0xA5 is 10100101 in binary, and the highest bit is the leftmost pixel.
    ASSERT_TRUE(unpackPalettized(one.data(), 0, 1, EPF_L8, palette.data(), out.data(), 0, 8, 1, false));
    EXPECT_EQ(out, (Bytes{1, 0, 1, 0, 0, 1, 0, 1}));

    Bytes two(2, 0);
    const Bytes nibbles = {0x3C};
    // With 4 bits per index the high half comes first: 0x3C gives 3, then 12.
    ASSERT_TRUE(unpackPalettized(nibbles.data(), 0, 4, EPF_L8, palette.data(), two.data(), 0, 2, 1, false));
    EXPECT_EQ(two, (Bytes{3, 12}));

    // An odd width: each row still starts with the high half of its own first byte.
    const Bytes rows = {0x12, 0x30, 0x45, 0x60};
    Bytes three(6, 0);
    // Three 4-bit indices fill 12 bits, so each row takes 2 bytes and the low half of the second
    // is unused. The bytes 0x12, 0x30 give 1, 2, 3.
    ASSERT_TRUE(unpackPalettized(rows.data(), 2, 4, EPF_L8, palette.data(), three.data(), 0, 3, 2, false));
    EXPECT_EQ(three, (Bytes{1, 2, 3, 4, 5, 6}));
    // Flipping exchanges whole rows; the order of pixels within a row stays.
    ASSERT_TRUE(unpackPalettized(rows.data(), 2, 4, EPF_L8, palette.data(), three.data(), 0, 3, 2, true));
    EXPECT_EQ(three, (Bytes{4, 5, 6, 1, 2, 3}));

    // Wider entries are copied whole.
    const Bytes wide = le16({0x1234, 0xABCD});
    Bytes pixels(4, 0);
    const Bytes index = {0x40};
    // 0x40 starts with the bits 0 and 1, which select entries 0 and 1, two bytes each.
    ASSERT_TRUE(unpackPalettized(index.data(), 0, 1, EPF_R5G6B5, wide.data(), pixels.data(), 0, 2, 1, false));
    EXPECT_EQ(pixels, le16({0x1234, 0xABCD}));
}

TEST(Palettes, Refusals)
{
    tarn::test::ScopedGlobalLogger log;
    Bytes palette(16), out(16), in(4);
    // Three bits per index is refused even though the format and the buffers would do.
    EXPECT_FALSE(unpackPalettized(in.data(), 0, 3, EPF_L8, palette.data(), out.data(), 0, 2, 1, false));
    EXPECT_TRUE(log.logger().contains("invalid bpp value: should be 1, 2, 4 or 8"));
    // Here the index size is valid and the three-byte palette entry is what gets refused.
    EXPECT_FALSE(unpackPalettized(in.data(), 0, 8, EPF_R8G8B8, palette.data(), out.data(), 0, 2, 1, false));
    EXPECT_TRUE(log.logger().contains("palette format not supported: R8G8B8"));
    // The same buffer serves as indices and output, which is refused even without a flip.
    EXPECT_FALSE(unpackPalettized(out.data(), 0, 8, EPF_L8, palette.data(), out.data(), 0, 2, 1, false));
    EXPECT_TRUE(log.logger().contains("in-place unpacking of palettized image not supported"));
}
