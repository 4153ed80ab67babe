#include "engine/video/pvrtcDecompress.h"

#include "engine/io/LittleEndian.h"

#include <cstdint>
#include <cstring>

namespace korin {
namespace video {

namespace {

// Modulation weights in eighths: the standard set, and the punch-through set of the 4-bit
// mode (whose value 2 makes the pixel transparent).
const int RepVals0[4] = {0, 3, 5, 8};
const int RepVals1[4] = {0, 4, 4, 8};

std::uint32_t readWord(const unsigned char* p) { return korin::io::le::getU32(p); }

// One 16-bit colour into red, green, blue (5 significant bits) and alpha (4). Colour A has one
// blue bit fewer than colour B: its lowest bit is the block's mode flag.
void unpackColour(std::uint32_t colour, bool isColourA, int* out)
{
    if (colour & 0x8000)
    {
        out[0] = (colour >> 10) & 31;
        out[1] = (colour >> 5) & 31;
        int blue = colour & 31;
        if (isColourA)
            blue |= blue >> 4;
        out[2] = blue;
        out[3] = 15;
    }
    else
    {
        int red = ((colour >> 8) & 15) << 1;
        red |= red >> 4;
        int green = ((colour >> 4) & 15) << 1;
        green |= green >> 4;
        int blue = (colour & 15) << 1;
        blue |= isColourA ? blue >> 3 : blue >> 4;
        out[0] = red;
        out[1] = green;
        out[2] = blue;
        out[3] = ((colour >> 12) & 7) << 1;
    }
}

// The unpacked 2 × 2 block group around the current pixel: the two colours of each block and
// a window of 16 columns × 8 rows of modulation values and modes.
struct SBlockGroup
{
    // [block: top left, top right, bottom left, bottom right][channel]
    int ColourA[4][4];
    int ColourB[4][4];
    unsigned char Values[8][16];
    unsigned char Modes[8][16];
};

void unpackModulation(std::uint32_t modulation, std::uint32_t colours, bool twoBit, SBlockGroup& group, int column0,
                      int row0)
{
    const unsigned flag = colours & 1u;
    if (twoBit)
    {
        if (flag)
        {
            // Only the pixels of a checkerboard carry a value; the others are averaged from
            // their neighbours when they are decoded.
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 8; ++x)
                {
                    group.Modes[row0 + y][column0 + x] = 1;
                    if (((x ^ y) & 1) == 0)
                    {
                        group.Values[row0 + y][column0 + x] = static_cast<unsigned char>(modulation & 3u);
                        modulation >>= 2;
                    }
                    else
                        group.Values[row0 + y][column0 + x] = 0;
                }
        }
        else
        {
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 8; ++x)
                {
                    group.Modes[row0 + y][column0 + x] = 0;
                    group.Values[row0 + y][column0 + x] = (modulation & 1u) ? 3 : 0;
                    modulation >>= 1;
                }
        }
    }
    else
    {
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
            {
                group.Modes[row0 + y][column0 + x] = static_cast<unsigned char>(flag);
                group.Values[row0 + y][column0 + x] = static_cast<unsigned char>(modulation & 3u);
                modulation >>= 2;
            }
    }
}

inline void interpolate(const int* p, const int* q, const int* r, const int* s, bool twoBit, int u, int v, int* result)
{
    const int scale = twoBit ? 8 : 4;
    for (int k = 0; k < 4; ++k)
    {
        const int top = p[k] * scale + u * (q[k] - p[k]);
        const int bottom = r[k] * scale + u * (s[k] - r[k]);
        int c = top * 4 + v * (bottom - top);
        if (twoBit)
            c >>= (k < 3) ? 2 : 1;
        else if (k < 3)
            c >>= 1;
        result[k] = (k < 3) ? c + (c >> 5) : c + (c >> 4);
    }
}

} // namespace

unsigned long TwiddleUV(unsigned long ySize, unsigned long xSize, unsigned long yPos, unsigned long xPos)
{
    const unsigned long minSize = ySize < xSize ? ySize : xSize;
    unsigned long twiddled = 0;
    unsigned long sourceBit = 1;
    unsigned long targetBit = 1;
    unsigned shift = 0;
    while (sourceBit < minSize)
    {
        if (yPos & sourceBit)
            twiddled |= targetBit;
        if (xPos & sourceBit)
            twiddled |= targetBit << 1;
        sourceBit <<= 1;
        targetBit <<= 2;
        ++shift;
    }
    // The rest of the position along the larger dimension lies above the interleaved bits.
    const unsigned long rest = (xSize > ySize ? xPos : yPos) >> shift;
    return twiddled | (rest << (2 * shift));
}

void InterpolateColours(const int* p, const int* q, const int* r, const int* s, int twoBitMode, int x, int y,
                        int* result)
{
    const bool twoBit = twoBitMode != 0;
    interpolate(p, q, r, s, twoBit, x - (twoBit ? 4 : 2), y - 2, result);
}

namespace {

// Modulation weight (eighths) and alpha mask of one window position.
inline void weightAt(const SBlockGroup& group, bool twoBit, int row, int column, int& weight, int& alphaMask)
{
    const int value = group.Values[row][column];
    alphaMask = 0xFF;
    if (group.Modes[row][column] == 0)
        weight = RepVals0[value];
    else if (twoBit)
    {
        if (((column ^ row) & 1) == 0)
            weight = RepVals0[value];
        else
            weight = (RepVals0[group.Values[row - 1][column]] + RepVals0[group.Values[row + 1][column]] +
                      RepVals0[group.Values[row][column - 1]] + RepVals0[group.Values[row][column + 1]] + 2) /
                     4;
    }
    else
    {
        weight = RepVals1[value];
        // Punch-through: the pixel is transparent.
        if (value == 2)
            alphaMask = 0;
    }
}

// Decodes group by group: the 2 × 2 blocks of a group are unpacked once and then give the
// pixels between their four centres (four rows of one block width). Every pixel is computed
// exactly as on its own: along a row of a group the bilinear colour is linear in the window
// column, c = C0 + u × C1, and the modulation of the window positions in use is resolved once
// per group.
template <bool TwoBit> void decodeImage(const unsigned char* blocks, int width, int height, unsigned char* output)
{
    constexpr int BlockWidth = TwoBit ? 8 : 4;
    constexpr int HalfBlock = BlockWidth / 2;
    constexpr int Scale = TwoBit ? 8 : 4;
    constexpr int ColourShift = TwoBit ? 2 : 1;
    const int blocksX = (width / BlockWidth) < 2 ? 2 : width / BlockWidth;
    const int blocksY = (height / 4) < 2 ? 2 : height / 4;
    // The groups that pixels fall in; an image narrower than a block (or lower) has one, whose
    // pixels are then visited more than once, each time with the same result.
    const int groupsX = (width / BlockWidth) < 1 ? 1 : width / BlockWidth;
    const int groupsY = (height / 4) < 1 ? 1 : height / 4;
    const std::size_t rowBytes = std::size_t(width) * 4u;

    SBlockGroup group;
    std::memset(&group, 0, sizeof(group));
    // Weights and alpha masks of the window positions pixels use: rows 2 to 5, columns
    // HalfBlock to HalfBlock + BlockWidth − 1.
    int weights[4][BlockWidth];
    int alphaMasks[4][BlockWidth];

    for (int gy = 0; gy < groupsY; ++gy)
    {
        const int rows[4] = {gy, gy, (gy + 1) & (blocksY - 1), (gy + 1) & (blocksY - 1)};
        for (int gx = 0; gx < groupsX; ++gx)
        {
            const int columns[4] = {gx, (gx + 1) & (blocksX - 1), gx, (gx + 1) & (blocksX - 1)};
            // Along a row of groups, the right blocks of one group are the left blocks of the
            // next: they move over rather than being unpacked again.
            if (gx > 0)
            {
                std::memcpy(group.ColourA[0], group.ColourA[1], sizeof(group.ColourA[0]));
                std::memcpy(group.ColourA[2], group.ColourA[3], sizeof(group.ColourA[2]));
                std::memcpy(group.ColourB[0], group.ColourB[1], sizeof(group.ColourB[0]));
                std::memcpy(group.ColourB[2], group.ColourB[3], sizeof(group.ColourB[2]));
                for (int r = 0; r < 8; ++r)
                {
                    std::memcpy(group.Values[r], group.Values[r] + BlockWidth, BlockWidth);
                    std::memcpy(group.Modes[r], group.Modes[r] + BlockWidth, BlockWidth);
                }
            }
            for (int b = gx > 0 ? 1 : 0; b<4; b += gx> 0 ? 2 : 1)
            {
                const unsigned char* block =
                    blocks + 8u * TwiddleUV(static_cast<unsigned long>(blocksY), static_cast<unsigned long>(blocksX),
                                            static_cast<unsigned long>(rows[b]),
                                            static_cast<unsigned long>(columns[b]));
                const std::uint32_t modulation = readWord(block);
                const std::uint32_t colours = readWord(block + 4);
                unpackColour(colours & 0xFFFEu, true, group.ColourA[b]);
                unpackColour(colours >> 16, false, group.ColourB[b]);
                unpackModulation(modulation, colours, TwoBit, group, (b & 1) * BlockWidth, (b >> 1) * 4);
            }
            for (int v = 0; v < 4; ++v)
                for (int u = 0; u < BlockWidth; ++u)
                    weightAt(group, TwoBit, v + 2, u + HalfBlock, weights[v][u], alphaMasks[v][u]);

            for (int j = 0; j < 4; ++j)
            {
                const int y = (gy * 4 + 2 + j) & (height - 1);
                const int v = ((y & 3) | ((~y & 2) << 1)) - 2;
                // c(u) = Scale × ((4 − v) p + v r) + u × ((4 − v)(q − p) + v (s − r)); alpha is
                // worked at twice its size so that one shift serves all four channels.
                int a0[4], a1[4], b0[4], b1[4];
                for (int k = 0; k < 4; ++k)
                {
                    const int f = k < 3 ? 1 : 2;
                    a0[k] = f * Scale * ((4 - v) * group.ColourA[0][k] + v * group.ColourA[2][k]);
                    a1[k] = f * ((4 - v) * (group.ColourA[1][k] - group.ColourA[0][k]) +
                                 v * (group.ColourA[3][k] - group.ColourA[2][k]));
                    b0[k] = f * Scale * ((4 - v) * group.ColourB[0][k] + v * group.ColourB[2][k]);
                    b1[k] = f * ((4 - v) * (group.ColourB[1][k] - group.ColourB[0][k]) +
                                 v * (group.ColourB[3][k] - group.ColourB[2][k]));
                }
                unsigned char* line = output + std::size_t(y) * rowBytes;

                for (int i = 0; i < BlockWidth; ++i)
                {
                    const int x = (gx * BlockWidth + HalfBlock + i) & (width - 1);
                    const int column = TwoBit ? ((x & 7) | ((~x & 4) << 1)) : ((x & 3) | ((~x & 2) << 1));
                    const int u = column - HalfBlock;
                    const int weight = weights[v][u];

                    int channel[4];
                    for (int k = 0; k < 4; ++k)
                    {
                        int ca = (a0[k] + u * a1[k]) >> ColourShift;
                        int cb = (b0[k] + u * b1[k]) >> ColourShift;
                        // 5 bits widen by their top bits, 4-bit alpha by its own.
                        const int widen = k < 3 ? 5 : 4;
                        ca += ca >> widen;
                        cb += cb >> widen;
                        channel[k] = (ca * 8 + (cb - ca) * weight) >> 3;
                    }
                    unsigned char* out = line + std::size_t(x) * 4u;
                    out[0] = static_cast<unsigned char>(channel[0]);
                    out[1] = static_cast<unsigned char>(channel[1]);
                    out[2] = static_cast<unsigned char>(channel[2]);
                    out[3] = static_cast<unsigned char>(channel[3] & alphaMasks[v][u]);
                }
            }
        }
    }
}

} // namespace

void PVRTCDecompress(const void* data, int twoBitMode, int width, int height, unsigned char* output)
{
    if (width <= 0 || height <= 0 || !data || !output)
        return;
    if (twoBitMode)
        decodeImage<true>(static_cast<const unsigned char*>(data), width, height, output);
    else
        decodeImage<false>(static_cast<const unsigned char*>(data), width, height, output);
}

} // namespace video
} // namespace korin
