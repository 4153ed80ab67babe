#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/video/pixelConversion.h"
#include "engine/video/pvrtcDecompress.h"

using namespace korin::video;

namespace {

typedef std::vector<std::uint8_t> Bytes;

// Opaque colours as a block's colour word: red, green, blue of 5 bits, bit 15 set. Colour A
// lies in the low half (its bit 0 is the mode flag), colour B in the high half.
std::uint32_t opaque(unsigned r, unsigned g, unsigned b) { return 0x8000u | (r << 10) | (g << 5) | b; }

void putBlock(Bytes& data, unsigned index, std::uint32_t modulation, std::uint32_t colours)
{
    for (int k = 0; k < 4; ++k)
    {
        data[8 * index + k] = static_cast<std::uint8_t>(modulation >> (8 * k));
        data[8 * index + 4 + k] = static_cast<std::uint8_t>(colours >> (8 * k));
    }
}

// Every block of a grid the same.
Bytes uniformBlocks(unsigned count, std::uint32_t modulation, std::uint32_t colours)
{
    Bytes data(8 * count);
    for (unsigned i = 0; i < count; ++i)
        putBlock(data, i, modulation, colours);
    return data;
}

Bytes decode(const Bytes& data, bool twoBit, int width, int height)
{
    Bytes out(std::size_t(width) * height * 4, 0xCD);
    PVRTCDecompress(data.data(), twoBit ? 1 : 0, width, height, out.data());
    return out;
}

bool allPixels(const Bytes& rgba, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a)
{
    for (std::size_t i = 0; i < rgba.size(); i += 4)
        if (rgba[i] != r || rgba[i + 1] != g || rgba[i + 2] != b || rgba[i + 3] != a)
            return false;
    return true;
}

} // namespace

TEST(PVRTC, TwiddleInterleavesTheLowBits)
{
    EXPECT_EQ(TwiddleUV(4, 4, 1, 2), 9u);
    EXPECT_EQ(TwiddleUV(2, 8, 1, 5), 11u);
    EXPECT_EQ(TwiddleUV(8, 2, 5, 1), 11u);
    EXPECT_EQ(TwiddleUV(1, 8, 0, 6), 6u);
    // Every block of a 4 × 8 grid has its own index below 32.
    std::vector<int> seen(32, 0);
    for (unsigned y = 0; y < 4; ++y)
        for (unsigned x = 0; x < 8; ++x)
        {
            const unsigned long i = TwiddleUV(4, 8, y, x);
            ASSERT_LT(i, 32u);
            ++seen[i];
        }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 32);
}

TEST(PVRTC, WhiteBlocksDecodeToWhiteInBothModes)
{
    // Modulation 0, both colours opaque white, mode flag clear.
    const std::uint32_t white = 0xFFFFFFFEu;
    // An 8 × 8 image in 4 bits and a 4 × 4 one read exactly 2 × 2 blocks: the vectors hold
    // nothing more, so a read past them would be caught.
    EXPECT_TRUE(allPixels(decode(uniformBlocks(4, 0, white), false, 8, 8), 255, 255, 255, 255));
    EXPECT_TRUE(allPixels(decode(uniformBlocks(4, 0, white), false, 4, 4), 255, 255, 255, 255));
    EXPECT_TRUE(allPixels(decode(uniformBlocks(4, 0, white), true, 16, 8), 255, 255, 255, 255));
    EXPECT_TRUE(allPixels(decode(uniformBlocks(4, 0, white), true, 8, 4), 255, 255, 255, 255));
    EXPECT_TRUE(allPixels(decode(uniformBlocks(64, 0, white), false, 32, 32), 255, 255, 255, 255));
    EXPECT_TRUE(allPixels(decode(uniformBlocks(32, 0, white), true, 32, 32), 255, 255, 255, 255));
}

TEST(PVRTC, ModulationWeighsTheTwoColours)
{
    // Colour A white, colour B black; uniform blocks interpolate to the colours themselves.
    const std::uint32_t whiteToBlack = (opaque(0, 0, 0) << 16) | 0xFFFEu;
    // 4 bits, values 3: all of B.
    EXPECT_TRUE(allPixels(decode(uniformBlocks(4, 0xFFFFFFFFu, whiteToBlack), false, 8, 8), 0, 0, 0, 255));
    // 2 bits, flag clear: a set bit is the value 3.
    EXPECT_TRUE(allPixels(decode(uniformBlocks(4, 0xFFFFFFFFu, whiteToBlack), true, 16, 8), 0, 0, 0, 255));
    // 2 bits, flag set: the checkerboard carries values 1 (weight 3 of 8); the other pixels
    // average their four neighbours to the same weight.
    const std::uint8_t three = static_cast<std::uint8_t>((255 * 8 - 255 * 3) >> 3);
    EXPECT_TRUE(
        allPixels(decode(uniformBlocks(4, 0x55555555u, whiteToBlack | 1u), true, 16, 8), three, three, three, 255));
}

TEST(PVRTC, PunchThroughMakesPixelsTransparent)
{
    // 4 bits, mode flag set, every value 2: alpha 0 and the colour halfway between A and B.
    const std::uint32_t redToBlue = (opaque(0, 0, 31) << 16) | (opaque(31, 0, 0) & 0xFFFEu) | 1u;
    const Bytes rgba = decode(uniformBlocks(4, 0xAAAAAAAAu, redToBlue), false, 8, 8);
    EXPECT_TRUE(allPixels(rgba, 127, 0, 127, 0));
    // Values 1 in the same mode weigh 4 of 8 too, but stay opaque.
    EXPECT_TRUE(allPixels(decode(uniformBlocks(4, 0x55555555u, redToBlue), false, 8, 8), 127, 0, 127, 255));
}

TEST(PVRTC, TranslucentColoursCarryTheirAlpha)
{
    // Colour A translucent: alpha 7 (of 3 bits, widened to 14 of 15), red 15, green 0, blue 0.
    const std::uint32_t colours = (0x7F00u << 16) | 0x7F00u;
    const Bytes rgba = decode(uniformBlocks(4, 0, colours), false, 8, 8);
    // Red 15 << 1 | 1 = 31 widens to 255; alpha 14 widens to 14 × 17 = 238.
    EXPECT_TRUE(allPixels(rgba, 255, 0, 0, 238));
}

TEST(PVRTC, EdgesInterpolateWithTheOppositeBlocks)
{
    // An 8 × 8 image in 4 bits: block (0, 0) white, the other three black.
    Bytes data(32);
    const std::uint32_t black = (opaque(0, 0, 0) << 16) | opaque(0, 0, 0);
    for (unsigned i = 0; i < 4; ++i)
        putBlock(data, i, 0, black);
    putBlock(data, static_cast<unsigned>(TwiddleUV(2, 2, 0, 0)), 0, 0xFFFFFFFEu);
    const Bytes rgba = decode(data, false, 8, 8);
    auto red = [&](int x, int y) { return rgba[4 * (y * 8 + x)]; };
    // The centre of the white block is white.
    EXPECT_EQ(red(2, 2), 255);
    // Pixel (0, 0) lies between block (0, 0) and the blocks across both edges: a quarter of it.
    EXPECT_EQ(red(0, 0), 63);
    // The far corner leans on block (0, 0) by wrapping around.
    EXPECT_EQ(red(7, 7), 15);
    // The centre of block (1, 1) is as black as its neighbours allow.
    EXPECT_EQ(red(6, 6), 0);
}

TEST(PVRTC, InterpolationMatchesTheWeights)
{
    const int p[4] = {31, 0, 0, 15};
    const int q[4] = {0, 31, 0, 15};
    const int r[4] = {0, 0, 31, 15};
    const int s[4] = {0, 0, 0, 0};
    int result[4];
    // At the window's top-left sample point the colour is p's.
    InterpolateColours(p, q, r, s, 0, 2, 2, result);
    EXPECT_EQ(result[0], 255);
    EXPECT_EQ(result[1], 0);
    EXPECT_EQ(result[3], 255);
    InterpolateColours(p, q, r, s, 1, 4, 2, result);
    EXPECT_EQ(result[0], 255);
    // Halfway across in 4-bit mode: half of p and half of q.
    InterpolateColours(p, q, r, s, 0, 4, 2, result);
    EXPECT_EQ(result[0], 31 * 2 * 4 / 2 + ((31 * 2 * 4 / 2) >> 5));
    EXPECT_EQ(result[0], result[1]);
}

TEST(PVRTC, ConversionFlipsTheDecodedRows)
{
    // Top block row white, bottom block row black, in an 8 × 8 image decoded straight into
    // R8G8B8A8: flipped, the rows come out in reverse order.
    Bytes data(32);
    const std::uint32_t black = (opaque(0, 0, 0) << 16) | opaque(0, 0, 0);
    for (unsigned y = 0; y < 2; ++y)
        for (unsigned x = 0; x < 2; ++x)
            putBlock(data, static_cast<unsigned>(TwiddleUV(2, 2, y, x)), 0, y == 0 ? 0xFFFFFFFEu : black);
    Bytes upright(256), flipped(256);
    ASSERT_TRUE(pixel_format::convert(EPF_COMPRESSED_RGB_PVRTC_4BPP, data.data(), 0, EPF_R8G8B8A8, upright.data(), 0, 8,
                                      8, false));
    ASSERT_TRUE(pixel_format::convert(EPF_COMPRESSED_RGB_PVRTC_4BPP, data.data(), 0, EPF_R8G8B8A8, flipped.data(), 0, 8,
                                      8, true));
    for (int row = 0; row < 8; ++row)
        EXPECT_TRUE(
            std::equal(upright.begin() + row * 32, upright.begin() + row * 32 + 32, flipped.begin() + (7 - row) * 32))
            << row;
    EXPECT_NE(upright, flipped);
}

namespace {

// The decoder as its definition reads: every pixel on its own, through the public helpers.
Bytes referenceDecode(const Bytes& data, bool twoBit, int width, int height)
{
    static const int repVals0[4] = {0, 3, 5, 8};
    static const int repVals1[4] = {0, 4, 4, 8};
    const int blockWidth = twoBit ? 8 : 4;
    const int blocksX = std::max(2, width / blockWidth);
    const int blocksY = std::max(2, height / 4);
    Bytes out(std::size_t(width) * height * 4);
    auto word = [&](std::size_t at)
    {
        return std::uint32_t(data[at]) | (std::uint32_t(data[at + 1]) << 8) | (std::uint32_t(data[at + 2]) << 16) |
               (std::uint32_t(data[at + 3]) << 24);
    };
    auto unpackColour = [](std::uint32_t c, bool isA, int* o)
    {
        if (c & 0x8000)
        {
            o[0] = (c >> 10) & 31;
            o[1] = (c >> 5) & 31;
            o[2] = c & 31;
            if (isA)
                o[2] |= o[2] >> 4;
            o[3] = 15;
        }
        else
        {
            o[0] = ((c >> 8) & 15) << 1;
            o[0] |= o[0] >> 4;
            o[1] = ((c >> 4) & 15) << 1;
            o[1] |= o[1] >> 4;
            o[2] = (c & 15) << 1;
            o[2] |= isA ? o[2] >> 3 : o[2] >> 4;
            o[3] = ((c >> 12) & 7) << 1;
        }
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const int by0 = ((y - 2) & (height - 1)) / 4;
            const int by1 = (by0 + 1) & (blocksY - 1);
            const int bx0 = ((x - blockWidth / 2) & (width - 1)) / blockWidth;
            const int bx1 = (bx0 + 1) & (blocksX - 1);
            const int bxs[4] = {bx0, bx1, bx0, bx1};
            const int bys[4] = {by0, by0, by1, by1};
            int colours[2][4][4];
            int values[8][16] = {};
            int modes[8][16] = {};
            for (int b = 0; b < 4; ++b)
            {
                const std::size_t at = 8 * TwiddleUV(blocksY, blocksX, bys[b], bxs[b]);
                std::uint32_t modulation = word(at);
                const std::uint32_t c = word(at + 4);
                unpackColour(c & 0xFFFE, true, colours[0][b]);
                unpackColour(c >> 16, false, colours[1][b]);
                const int col0 = (b & 1) * blockWidth, row0 = (b >> 1) * 4;
                for (int py = 0; py < 4; ++py)
                    for (int px = 0; px < blockWidth; ++px)
                    {
                        int& value = values[row0 + py][col0 + px];
                        int& mode = modes[row0 + py][col0 + px];
                        if (twoBit && (c & 1))
                        {
                            mode = 1;
                            if (((px ^ py) & 1) == 0)
                            {
                                value = modulation & 3;
                                modulation >>= 2;
                            }
                        }
                        else if (twoBit)
                        {
                            value = (modulation & 1) ? 3 : 0;
                            modulation >>= 1;
                        }
                        else
                        {
                            mode = c & 1;
                            value = modulation & 3;
                            modulation >>= 2;
                        }
                    }
            }
            const int column = twoBit ? ((x & 7) | ((~x & 4) << 1)) : ((x & 3) | ((~x & 2) << 1));
            const int row = (y & 3) | ((~y & 2) << 1);
            int a[4], b[4];
            InterpolateColours(colours[0][0], colours[0][1], colours[0][2], colours[0][3], twoBit, column, row, a);
            InterpolateColours(colours[1][0], colours[1][1], colours[1][2], colours[1][3], twoBit, column, row, b);
            int m;
            bool punch = false;
            if (modes[row][column] == 0)
                m = repVals0[values[row][column]];
            else if (twoBit)
                m = ((column ^ row) & 1) == 0
                        ? repVals0[values[row][column]]
                        : (repVals0[values[row - 1][column]] + repVals0[values[row + 1][column]] +
                           repVals0[values[row][column - 1]] + repVals0[values[row][column + 1]] + 2) /
                              4;
            else
            {
                m = repVals1[values[row][column]];
                punch = values[row][column] == 2;
            }
            std::uint8_t* p = &out[4 * (std::size_t(y) * width + x)];
            for (int k = 0; k < 4; ++k)
                p[k] = static_cast<std::uint8_t>((a[k] * 8 + (b[k] - a[k]) * m) >> 3);
            if (punch)
                p[3] = 0;
        }
    return out;
}

Bytes noiseBlocks(std::size_t count, std::uint32_t seed)
{
    Bytes data(8 * count);
    for (std::uint8_t& v : data)
    {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<std::uint8_t>(seed >> 24);
    }
    return data;
}

} // namespace

TEST(PVRTC, EveryPixelFollowsTheDefinitionOnNoise)
{
    const struct
    {
        bool twoBit;
        int width, height;
    } sizes[] = {{false, 4, 4},   {false, 8, 8}, {false, 32, 16}, {false, 16, 64}, {false, 2, 4},
                 {false, 4, 1},   {false, 1, 1}, {true, 8, 4},    {true, 16, 8},   {true, 64, 32},
                 {true, 32, 128}, {true, 4, 4},  {true, 2, 16},   {true, 16, 2},   {false, 128, 128}};
    std::uint32_t seed = 7;
    for (const auto& s : sizes)
    {
        const int blockWidth = s.twoBit ? 8 : 4;
        const std::size_t blocks = std::size_t(std::max(2, s.width / blockWidth)) * std::max(2, s.height / 4);
        const Bytes data = noiseBlocks(blocks, seed++);
        EXPECT_EQ(decode(data, s.twoBit, s.width, s.height), referenceDecode(data, s.twoBit, s.width, s.height))
            << (s.twoBit ? 2 : 4) << " bpp " << s.width << "x" << s.height;
    }
}
