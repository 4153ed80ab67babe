// Texture-data loading from a hostile file: a description, a data description (data size,
// pitches, byte order, flip) and a texture that either keeps a CPU copy or is mapped one level
// at a time, all taken from the input; the rest of the input is the file's pixel data.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "engine/io/CMemoryReadFile.h"
#include "engine/video/IImageLoader.h"
#include "engine/video/pixelFormat.h"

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

// A texture whose driver maps one level of one face at a time (when `bound`), each level its own
// block of exactly the level's size; otherwise maps go to the CPU copy of the texture base.
class FuzzTexture : public ITexture
{
public:
    FuzzTexture(const STextureDesc& desc, bool bound) : ITexture("fuzz", nullptr, desc)
    {
        if (bound)
            StateFlags |= ESF_BOUND;
        for (unsigned face = 0; face < getFaceCount(); ++face)
            for (unsigned level = 0; level < getLevelCount(); ++level)
                Levels.push_back(std::vector<std::uint8_t>(getLevelSize(level)));
    }

protected:
    bool bindImpl(bool) override { return true; }
    void unbindImpl() override {}
    void unloadImpl() override {}
    bool loadImpl() override { return false; }
    void* mapImpl(std::uint8_t access, E_TEXTURE_CUBE_MAP_FACE face, std::uint8_t level) override
    {
        MapState = static_cast<std::uint8_t>((access << 5) | 1u);
        MapPosition = static_cast<std::uint8_t>(face | (level << 3));
        StateFlags |= ESF_DRIVER_MAPPED;
        std::vector<std::uint8_t>& storage = Levels[face * getLevelCount() + level];
        Current = storage.empty() ? nullptr : storage.data();
        return Current;
    }
    void unmapImpl() const override {}
    void* getMappedPtr() const override { return Current; }
    void generateMipmapsImpl() override {}

private:
    std::vector<std::vector<std::uint8_t>> Levels;
    std::uint8_t* Current = nullptr;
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

    boost::intrusive_ptr<FuzzTexture> texture = new FuzzTexture(made, bound);
    io::CMemoryReadFile* file =
        new io::CMemoryReadFile(const_cast<std::uint8_t*>(data), static_cast<long>(size), "fuzz.dds", false);
    IImageLoader::loadData(file, info, desc, texture);
    file->drop();
    return 0;
}
