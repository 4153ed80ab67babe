#pragma once
// The PVR loader: textures in the legacy PowerVR container, a 52-byte header (optionally after
// an 8-byte tag) followed by the pixel data of every face and level. Texture data streams
// straight into textures (loadTextureHeader, then loadTextureData); loadImage makes images of
// a subset of the pixel types.

#include <cstdint>

#include "engine/video/IImageLoader.h"

namespace korin
{
namespace video
{

// The 13 little-endian words of the header.
struct SPVRHeader
{
    std::uint32_t HeaderSize;
    std::uint32_t Height;
    std::uint32_t Width;
    // Levels after level 0; they count only with the mipmap flag.
    std::uint32_t MipMapCount;
    // Low 8 bits the pixel type; 0x100 mipmaps, 0x200 twiddled, 0x1000 cube map, 0x4000 volume,
    // 0x8000 has alpha.
    std::uint32_t Flags;
    // Bytes of one face with all its levels.
    std::uint32_t DataSize;
    std::uint32_t BitCount;
    std::uint32_t RedMask;
    std::uint32_t GreenMask;
    std::uint32_t BlueMask;
    std::uint32_t AlphaMask;
    std::uint32_t Magic;
    // 6 for a cube map, the depth of a volume.
    std::uint32_t SurfaceCount;
};

class CImageLoaderPVR : public IImageLoader
{
public:
    // True when the name contains ".pvr" or ".btex".
    bool isALoadableFileExtension(const char* fileName) const override;
    // True for a header with its size and magic, or for the tag; the read position is restored.
    bool isALoadableFileFormat(io::IReadFile* file) const override;
    // An image of the first face; null for the pixel types it does not take, for a bad header and
    // when the file is shorter than its data.
    boost::intrusive_ptr<CImage> loadImage(io::IReadFile* file) const override;

    bool hasTextureLoadInterface() const override { return true; }
    // False, with "loading <file>: ..." logged, for an incomplete mip chain, a file whose size is
    // not what its header says, data too short for the chain, an unknown pixel type and an
    // uncompressed twiddled file.
    bool loadTextureHeader(io::IReadFile* file, STextureDesc& desc) const override;
    bool loadTextureData(io::IReadFile* file, const boost::intrusive_ptr<ITexture>& texture,
                         const STextureDesc& desc) const override;

    // Reads the header from the start of the file, after the tag when there is one. False for a
    // short or bad header, an empty picture, a cube map without 6 surfaces and an incomplete mip
    // chain. The file then stands at the first byte of pixel data.
    static bool readPVRHeader(io::IReadFile* file, SPVRHeader& header, bool& tagged);
};

// A new PVR loader with one reference for the caller.
IImageLoader* createImageLoaderPVR();

} // namespace video
} // namespace korin
