#pragma once
// What the image loaders and writers share: the name a file is logged under, the size of the data after a header, the levels of a full mip chain, the description
// of texture data stored as it is laid out in memory, and images over a block of levels read
// from a file.

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "engine/video/CImage.h"
#include "engine/video/EPixelFormat.h"
#include "engine/video/IImageLoader.h"

namespace korin {
namespace io {
class IReadFile;
} // namespace io

namespace video {
namespace image_file {

// The file's name for log lines; "" for a file without one. Read and write files alike.
template <class File>
const char* nameOf(File* file)
{
    const char* name = file->getFileName();
    return name ? name : "";
}

// Levels of a full chain down to 1 × 1 × 1.
std::uint32_t fullMipChain(std::uint32_t width, std::uint32_t height, std::uint32_t depth);

// Bytes of the file after its first `offset` bytes (0 for a file no longer than that), at most
// what 32 bits hold.
unsigned dataSizeAfter(io::IReadFile* file, long offset);

// Texture data stored little-endian, top row first, back to back after a header. A file may
// give the row pitch of level 0; every other pitch is computed from the description.
class CStoredDataInfo : public IImageLoader::IDataInfo
{
public:
    explicit CStoredDataInfo(unsigned dataSize, unsigned level0Pitch = 0)
        : DataSize(dataSize), Level0Pitch(level0Pitch)
    {
    }

    unsigned getFileDataSize() const override { return DataSize; }
    unsigned getFilePitch(unsigned char level) const override { return level == 0 ? Level0Pitch : 0u; }
    bool isLittleEndian() const override { return true; }
    bool needsFlip() const override { return false; }

private:
    unsigned DataSize;
    unsigned Level0Pitch;
};

enum E_BLOCK_READ
{
    EBR_OK,
    EBR_OUT_OF_MEMORY,
    EBR_SHORT_FILE
};

// Reads `size` bytes at the read position into a new block, set in `data` only on success
// (the caller then owns it; nothing is left allocated otherwise).
E_BLOCK_READ readBlock(io::IReadFile* file, unsigned size, unsigned char*& data);

// An image that takes over `data`, `size` bytes holding level 0 and `mipLevels` more levels
// back to back; null when it cannot be made (the block is then freed).
boost::intrusive_ptr<CImage> imageOverLevels(E_PIXEL_FORMAT format, std::uint32_t width, std::uint32_t height,
                                             unsigned char* data, unsigned size, std::uint32_t mipLevels);

} // namespace image_file
} // namespace video
} // namespace korin
