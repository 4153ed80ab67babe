#pragma once
// What the image-loader fuzz targets share: a texture that keeps a CPU copy or, when bound, is
// mapped one level of one face at a time (each level its own block of exactly its size), and the
// two-step texture load of a loader with the texture load interface.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "engine/io/CMemoryReadFile.h"
#include "engine/video/IImageLoader.h"

namespace fuzz
{

class ImageFuzzTexture : public korin::video::ITexture
{
public:
    ImageFuzzTexture(const korin::video::STextureDesc& desc, bool bound) : ITexture("fuzz", nullptr, desc)
    {
        if (bound)
            StateFlags |= ESF_BOUND;
        for (unsigned face = 0; face < getFaceCount(); ++face)
            for (unsigned level = 0; level < getLevelCount(); ++level)
                Levels.push_back(std::vector<std::uint8_t>(bound ? getLevelSize(level) : 0u));
    }

protected:
    bool bindImpl(bool) override { return true; }
    void unbindImpl() override {}
    void unloadImpl() override {}
    bool loadImpl() override { return false; }
    void* mapImpl(std::uint8_t access, korin::video::E_TEXTURE_CUBE_MAP_FACE face, std::uint8_t level) override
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

// Runs every entry point of a loader over the input. The last byte picks the texture: bound
// or not, and with or without the mipmaps the file has.
inline void runImageLoader(korin::video::IImageLoader* loader, const std::uint8_t* data, std::size_t size,
                           const char* name)
{
    using namespace korin;
    using namespace korin::video;
    io::CMemoryReadFile* file =
        new io::CMemoryReadFile(const_cast<std::uint8_t*>(data), static_cast<long>(size), name, false);
    loader->isALoadableFileFormat(file);
    file->seek(0);
    loader->loadImage(file);

    STextureDesc desc;
    file->seek(0);
    const std::uint8_t choice = size ? data[size - 1] : 0;
    // The header makes sure the file holds what it describes; the bound cap keeps a fuzzing run
    // within its memory.
    if (loader->loadTextureHeader(file, desc) &&
        std::uint64_t(desc.Width) * desc.Height * (desc.Type == ETT_3D ? desc.Depth : 1u) <= (1u << 22))
    {
        STextureDesc made = desc;
        if (choice & 2)
            made.HasMipmaps = false;
        boost::intrusive_ptr<ImageFuzzTexture> texture = new ImageFuzzTexture(made, (choice & 1) != 0);
        loader->loadTextureData(file, texture, desc);
    }
    file->drop();
}

} // namespace fuzz
