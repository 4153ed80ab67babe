#pragma once
// The DDS loader: DirectDraw Surface files holding block-compressed data (S3TC, ATC and PVRTC
// under FourCC codes) or uncompressed pixels described by channel masks, as 2D textures, volumes
// or cube maps, with or without a mip chain. Texture data streams straight into textures
// (loadTextureHeader, then loadTextureData); loadImage makes images of the compressed files.

#include <cstdint>

#include "engine/video/IImageLoader.h"

namespace korin
{
namespace video
{

// The 124 bytes that follow the magic "DDS ", field by field (all little-endian).
struct SDDSSurfaceFormatHeader
{
    std::uint32_t Size;
    std::uint32_t Flags;
    std::uint32_t Height;
    std::uint32_t Width;
    // Row pitch of level 0 (flag 0x8) or byte size of level 0 (flag 0x80000).
    std::uint32_t PitchOrLinearSize;
    std::uint32_t Depth;
    // Levels including level 0.
    std::uint32_t MipMapCount;
    std::uint32_t Reserved1[11];
    struct
    {
        std::uint32_t Size;
        std::uint32_t Flags;
        std::uint32_t FourCC;
        std::uint32_t RGBBitCount;
        std::uint32_t RBitMask;
        std::uint32_t GBitMask;
        std::uint32_t BBitMask;
        std::uint32_t ABitMask;
    } PixelFormat;
    std::uint32_t Caps;
    std::uint32_t Caps2;
    std::uint32_t Caps3;
    std::uint32_t Caps4;
    std::uint32_t Reserved2;
};

class CImageLoaderDDS : public IImageLoader
{
public:
    // True when the name contains ".dds".
    bool isALoadableFileExtension(const char* fileName) const override;
    // True when the first four bytes read are "DDS ".
    bool isALoadableFileFormat(io::IReadFile* file) const override;
    // An image of a DXT or ATC file, its levels back to back in one block; null for every other
    // file and when the file is shorter than its levels.
    boost::intrusive_ptr<CImage> loadImage(io::IReadFile* file) const override;

    bool hasTextureLoadInterface() const override { return true; }
    // False, with "loading <file>: ..." logged, for a partial cube map, an incomplete mip chain
    // (except under the ATC codes, which then load level 0 only), an unknown FourCC or pixel
    // format, and a file shorter than the faces and levels it describes.
    bool loadTextureHeader(io::IReadFile* file, STextureDesc& desc) const override;
    bool loadTextureData(io::IReadFile* file, const boost::intrusive_ptr<ITexture>& texture,
                         const STextureDesc& desc) const override;

    // Reads the header from offset 4; true when it is 124 bytes long, its pixel format record 32
    // and its sizes are not 0. The file then stands at offset 128, the first byte of pixel data.
    static bool readDDSHeader(io::IReadFile* file, SDDSSurfaceFormatHeader& header);
};

// A new DDS loader with one reference for the caller.
IImageLoader* createImageLoaderDDS();

} // namespace video
} // namespace korin
