// Pixel conversion between any two formats, any small size, pitch, flip and in place, over
// buffers that hold exactly what the routine's contract asks for; PVRTC sources included.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/video/pixelConversion.h"
#include "engine/video/pixelFormat.h"

using namespace korin::video;

namespace {

// Bytes a rectangle of `height` rows of `pitch` occupies, compressed rows being rows of blocks,
// at least the format's whole image.
std::size_t rectangleBytes(E_PIXEL_FORMAT format, unsigned width, unsigned height, std::uint64_t pitch)
{
    const pixel_format::SPixelFormatDesc& d = pixel_format::getDesc(format);
    const unsigned blockHeight = d.BlockHeight > 1 ? d.BlockHeight : 1u;
    const std::uint64_t rows = (height + blockHeight - 1) / blockHeight;
    const std::uint64_t image = pixel_format::computeSizeInBytes(format, width, height);
    return static_cast<std::size_t>(std::max<std::uint64_t>(rows * pitch, image));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 7)
        return 0;
    const E_PIXEL_FORMAT from = static_cast<E_PIXEL_FORMAT>(data[0] % (EPF_COUNT + 1));
    const E_PIXEL_FORMAT to = static_cast<E_PIXEL_FORMAT>(data[1] % (EPF_COUNT + 1));
    const unsigned width = data[2] % 65;
    const unsigned height = data[3] % 65;
    const unsigned extraSource = data[4] & 15;
    const unsigned extraDestination = (data[4] >> 4) & 15;
    const bool flip = data[5] & 1;
    const bool inPlace = data[5] & 2;
    const bool naturalPitches = data[5] & 4;
    data += 6;
    size -= 6;

    const std::uint64_t sourcePitch = pixel_format::computePitch(from, width) + extraSource;
    const std::uint64_t destinationPitch = pixel_format::computePitch(to, width) + extraDestination;
    const unsigned srcPitch = naturalPitches ? 0u : static_cast<unsigned>(sourcePitch);
    const unsigned dstPitch = naturalPitches ? 0u : static_cast<unsigned>(destinationPitch);

    std::vector<std::uint8_t> source(rectangleBytes(from, width, height, sourcePitch) + 1);
    for (std::size_t i = 0; i < source.size(); ++i)
        source[i] = size ? data[i % size] : 0;
    if (inPlace)
    {
        // One buffer large enough for either side.
        source.resize(std::max(source.size(), rectangleBytes(to, width, height, destinationPitch)));
        pixel_format::convert(from, source.data(), srcPitch, to, source.data(), dstPitch, width, height, flip);
        return 0;
    }
    std::vector<std::uint8_t> destination(rectangleBytes(to, width, height, destinationPitch) + 1);
    pixel_format::convert(from, source.data(), srcPitch, to, destination.data(), dstPitch, width, height, flip);
    return 0;
}
