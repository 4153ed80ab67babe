// Texture-data loading from a hostile file: a description, a data description (data size,
// pitches, byte order, flip) and a texture that either keeps a CPU copy or is mapped one level
// at a time, all taken from the input; the rest of the input is the file's pixel data.

#include <cstddef>
#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "engine/io/CMemoryReadFile.h"
#include "engine/video/IImageLoader.h"
#include "engine/video/pixelFormat.h"
#include "fuzz/video_image_fuzz.h"

using namespace korin;
using namespace korin::video;

namespace {

class FuzzDataInfo : public IImageLoader::IDataInfo
{
public:
    unsigned getFileDataSize() const override { return Size; }
    unsigned getFilePitch(unsigned char level) const override { return level < 4 ? Pitches[level] : 0u; }
    bool isLittleEndian() const override { return LittleEndian; }
    bool needsFlip() const override { return Flip; }

    unsigned Size = 0;
    unsigned Pitches[4] = {0, 0, 0, 0};
    bool LittleEndian = true;
    bool Flip = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 16)
        return 0;
    STextureDesc desc;
    desc.PixelFormat = static_cast<E_PIXEL_FORMAT>(data[0] % EPF_COUNT);
    desc.Width = 1u + data[1] % 32;
    desc.Height = 1u + data[2] % 32;
    desc.Type = (data[3] & 1) ? ETT_CUBE_MAP : ETT_2D;
    desc.HasMipmaps = data[3] & 2;
    desc.Layout = (data[3] & 4) ? ETL_LINEAR_UNIFORM_PITCH : ETL_LINEAR;
    STextureDesc made = desc;
    made.PixelFormat = static_cast<E_PIXEL_FORMAT>(data[4] % EPF_COUNT);
    made.HasMipmaps = data[3] & 8;
    const bool bound = data[3] & 16;

    FuzzDataInfo info;
    info.LittleEndian = !(data[3] & 32);
    info.Flip = data[3] & 64;
    info.Size = data[5] | (unsigned(data[6]) << 8) | (unsigned(data[7] & 0x03) << 16);
    for (int i = 0; i < 4; ++i)
        info.Pitches[i] = (data[8 + i] & 0x80) ? unsigned(data[8 + i] & 0x7F) * 4u : 0u;
    data += 12;
    size -= 12;

    boost::intrusive_ptr<fuzz::ImageFuzzTexture> texture = new fuzz::ImageFuzzTexture(made, bound);
    io::CMemoryReadFile* file =
        new io::CMemoryReadFile(const_cast<std::uint8_t*>(data), static_cast<long>(size), "fuzz.dds", false);
    IImageLoader::loadData(file, info, desc, texture);
    file->drop();
    return 0;
}
