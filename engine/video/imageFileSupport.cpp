/*
 * Sizes mip chains and the data after a header, reads blocks from image files and wraps them in
 * images: readBlock hands a block to its caller, and imageOverLevels takes one over.
 */
#include "engine/video/imageFileSupport.h"

#include <cstdint>

#include "engine/io/IReadFile.h"

namespace korin {
namespace video {
namespace image_file {

namespace {

// __builtin_clz is undefined for 0, which is therefore answered with 0, as 1 is.
int floorLog2(std::uint32_t value) { return value ? 31 - __builtin_clz(value) : 0; }

} // namespace

// The largest side decides, as the chain ends when it has been halved down to 1: 640 × 480 × 1
// gives 9 + 1 = 10 levels.
std::uint32_t fullMipChain(std::uint32_t width, std::uint32_t height, std::uint32_t depth)
{
    int top = floorLog2(width);
    if (floorLog2(height) > top)
        top = floorLog2(height);
    if (floorLog2(depth) > top)
        top = floorLog2(depth);
    return std::uint32_t(top) + 1u;
}

unsigned dataSizeAfter(io::IReadFile* file, long offset)
{
    const long size = file->getSize();
    // Tested first, because a negative difference would turn into a huge unsigned value below.
    if (size <= offset)
        return 0;
    const std::uint64_t bytes = std::uint64_t(size - offset);
    return bytes > UINT32_MAX ? UINT32_MAX : unsigned(bytes);
}

E_BLOCK_READ readBlock(io::IReadFile* file, unsigned size, unsigned char*& data)
{
    unsigned char* block = new unsigned char[size];
    if (!block)
        return EBR_OUT_OF_MEMORY;
    if (file->read(block, size) != int(size))
    {
        delete[] block;
        return EBR_SHORT_FILE;
    }
    data = block;
    return EBR_OK;
}

boost::intrusive_ptr<CImage> imageOverLevels(E_PIXEL_FORMAT format, std::uint32_t width, std::uint32_t height,
                                             unsigned char* data, unsigned size, std::uint32_t mipLevels)
{
    CImage* made =
        new CImage(format, core::dimension2d<int>(int(width), int(height)), data, size, mipLevels, true, true);
    if (!made)
    {
        delete[] data;
        return nullptr;
    }
    boost::intrusive_ptr<CImage> image(made);
    if (!image->getData())
        return nullptr;
    return image;
}

} // namespace image_file
} // namespace video
} // namespace korin
