/*
 * Fills a DdsSpec with one of two helpers, leaves the caller to adjust fields and add pixel data,
 * and then lets writeDds lay it out. Values are copied as they stand, with no check that they
 * agree with each other or with the data.
 */
#include "tools/writers/DdsWriter.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "tools/writers/ImageFileFields.h"

namespace tarn
{
namespace test
{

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
    // The 4-byte magic and the 124-byte header make 128, whatever headerSize claims. Header bytes
    // not set below, such as the reserved ones, stay zero.
    Bytes out(128 + plan.data.size(), 0);
    out[0] = 'D';
    out[1] = 'D';
    out[2] = 'S';
    out[3] = ' ';
    // Offsets from the start of the file.
    const std::pair<std::size_t, std::uint32_t> fields[] = {
        {4, plan.headerSize},         {8, plan.flags},        {12, plan.height},      {16, plan.width},
        {20, plan.pitchOrLinearSize}, {24, plan.depth},       {28, plan.mipMapCount}, {76, plan.pixelFormatSize},
        {80, plan.pixelFormatFlags},  {88, plan.rgbBitCount}, {92, plan.redMask},     {96, plan.greenMask},
        {100, plan.blueMask},         {104, plan.alphaMask},  {108, plan.caps},       {112, plan.caps2},
    };
    for (const auto& [offset, value] : fields)
        image_file::put32(out, offset, value);
    // A shorter code leaves its remaining bytes zero, and characters past the fourth are dropped.
    for (std::size_t i = 0; i < 4 && i < plan.fourCC.size(); ++i)
        out[84 + i] = static_cast<std::uint8_t>(plan.fourCC[i]);
    std::copy(plan.data.begin(), plan.data.end(), out.begin() + 128);
    return out;
}

} // namespace test
} // namespace tarn
