/*
 * Builds DDS images in memory for tests. The two helpers fill a DdsSpec for a fourCC or a bit-mask
 * format and leave its other fields at their defaults; the caller can then change fields or add
 * data before writeDds lays it all out. Values are written as given, without checks.
 */
#include "tests/support/DdsWriter.h"

#include <algorithm>

namespace tarn
{
namespace test
{

namespace
{

// Stores the lowest byte first: 0x01020304 becomes 04 03 02 01. The buffer is not grown, so offset
// + 4 must lie within it.
void putU32(Bytes& out, std::size_t offset, std::uint32_t value)
{
    for (unsigned i = 0; i < 4; ++i)
        out[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

} // namespace

DdsSpec ddsCompressed(const std::string& fourCC, std::uint32_t width, std::uint32_t height)
{
    DdsSpec plan;
    plan.width = width;
    plan.height = height;
    plan.pixelFormatFlags = 0x4;
    plan.fourCC = fourCC;
    return plan;
}

DdsSpec ddsMasks(std::uint32_t pixelFormatFlags, std::uint32_t bits, std::uint32_t red, std::uint32_t green,
                 std::uint32_t blue, std::uint32_t alpha, std::uint32_t width, std::uint32_t height)
{
    DdsSpec plan;
    plan.width = width;
    plan.height = height;
    plan.pixelFormatFlags = pixelFormatFlags;
    plan.rgbBitCount = bits;
    plan.redMask = red;
    plan.greenMask = green;
    plan.blueMask = blue;
    plan.alphaMask = alpha;
    return plan;
}

Bytes writeDds(const DdsSpec& plan)
{
    // The 128 header bytes start as zero, so ranges not written below, such as 32 to 75, stay
    // zero.
    Bytes out(128 + plan.data.size(), 0);
    out[0] = 'D';
    out[1] = 'D';
    out[2] = 'S';
    out[3] = ' ';
    putU32(out, 4, plan.headerSize);
    putU32(out, 8, plan.flags);
    putU32(out, 12, plan.height);
    putU32(out, 16, plan.width);
    putU32(out, 20, plan.pitchOrLinearSize);
    putU32(out, 24, plan.depth);
    putU32(out, 28, plan.mipMapCount);
    putU32(out, 76, plan.pixelFormatSize);
    putU32(out, 80, plan.pixelFormatFlags);
    // A shorter code leaves zeros behind it; a longer one is cut to four characters.
    for (std::size_t i = 0; i < 4 && i < plan.fourCC.size(); ++i)
        out[84 + i] = static_cast<std::uint8_t>(plan.fourCC[i]);
    putU32(out, 88, plan.rgbBitCount);
    putU32(out, 92, plan.redMask);
    putU32(out, 96, plan.greenMask);
    putU32(out, 100, plan.blueMask);
    putU32(out, 104, plan.alphaMask);
    putU32(out, 108, plan.caps);
    putU32(out, 112, plan.caps2);
    std::copy(plan.data.begin(), plan.data.end(), out.begin() + 128);
    return out;
}

} // namespace test
} // namespace tarn
