/*
 * Turns DDS files into textures or images. For a texture, loadTextureHeader fills a description
 * and checks that the file is long enough for it; loadTextureData then takes that description with
 * a texture and passes the pixel data to IImageLoader::loadData. loadImage goes another way: it
 * copies a compressed file's levels into one zero-filled block and builds an image over it. All
 * three go through readDDSHeader, which seeks for itself and leaves the file at the first pixel
 * byte, so no state passes between the calls. That function does not look at the magic;
 * isALoadableFileFormat does.
 */
#include "engine/video/CImageLoaderDDS.h"

#include <climits>
#include <cstring>

#include "engine/core/os.h"
#include "engine/io/IReadFile.h"
#include "engine/io/LittleEndian.h"
#include "engine/video/imageFileSupport.h"
#include "engine/video/pixelFormat.h"

namespace korin
{
namespace video
{

namespace
{

const std::uint32_t DDSD_CAPS = 0x1;
const std::uint32_t DDSD_PITCH = 0x8;
const std::uint32_t DDSD_PIXELFORMAT = 0x1000;
const std::uint32_t DDSD_LINEARSIZE = 0x80000;
const std::uint32_t DDSD_DEPTH = 0x800000;

const std::uint32_t DDPF_ALPHAPIXELS = 0x1;
const std::uint32_t DDPF_ALPHA = 0x2;
const std::uint32_t DDPF_FOURCC = 0x4;
const std::uint32_t DDPF_RGB = 0x40;
const std::uint32_t DDPF_LUMINANCE = 0x20000;

const std::uint32_t DDSCAPS_MIPMAP = 0x400000;
const std::uint32_t DDSCAPS2_CUBEMAP = 0x200;
const std::uint32_t DDSCAPS2_CUBEMAP_ALLFACES = 0xFC00;
const std::uint32_t DDSCAPS2_VOLUME = 0x200000;

// Bytes before the pixel data: the magic and the header.
const long DataOffset = 128;

// Packs four characters with the first in the lowest byte, matching how a little-endian read sees
// them in the file: "DXT1" becomes 0x31545844. The casts through uint8_t keep a negative char from
// spreading its sign over the higher bytes.
constexpr std::uint32_t fourCC(char a, char b, char c, char d)
{
    return std::uint32_t(std::uint8_t(a)) | (std::uint32_t(std::uint8_t(b)) << 8) |
           (std::uint32_t(std::uint8_t(c)) << 16) | (std::uint32_t(std::uint8_t(d)) << 24);
}

// The ATC formats get two exceptions below: an incomplete mip chain falls back to level 0, and the
// stored linear size is not compared with the texture's.
bool isATCFormat(E_PIXEL_FORMAT format)
{
    return format == EPF_COMPRESSED_ATC_RGB || format == EPF_COMPRESSED_ATC_RGBA ||
           format == EPF_COMPRESSED_ATC_ALPHA_INTERP;
}

// The texture format of a FourCC code; EPF_UNKNOWN for a code the engine does not read.
E_PIXEL_FORMAT formatOfFourCC(std::uint32_t code)
{
    switch (code)
    {
    case fourCC('D', 'X', 'T', '1'):
        return EPF_COMPRESSED_RGBA_S3TC_DXT1;
    // DXT2 and DXT4 have the block layouts of DXT3 and DXT5 and differ only in holding
    // premultiplied colours. They share the formats here, so that distinction is lost to the
    // caller.
    case fourCC('D', 'X', 'T', '2'):
    case fourCC('D', 'X', 'T', '3'):
        return EPF_COMPRESSED_RGBA_S3TC_DXT3;
    case fourCC('D', 'X', 'T', '4'):
    case fourCC('D', 'X', 'T', '5'):
        return EPF_COMPRESSED_RGBA_S3TC_DXT5;
    case fourCC('A', 'T', 'C', ' '):
        return EPF_COMPRESSED_ATC_RGB;
    case fourCC('A', 'T', 'C', 'A'):
        return EPF_COMPRESSED_ATC_RGBA;
    case fourCC('A', 'T', 'C', 'I'):
        return EPF_COMPRESSED_ATC_ALPHA_INTERP;
    case fourCC('P', 'T', 'C', '2'):
        return EPF_COMPRESSED_RGBA_PVRTC_2BPP;
    case fourCC('P', 'T', 'C', '4'):
        return EPF_COMPRESSED_RGBA_PVRTC_4BPP;
    default:
        return EPF_UNKNOWN;
    }
}

} // namespace

// Reads all 124 bytes at once and decodes them as 31 little-endian words picked by index. Nothing
// is copied straight over the struct, so the result depends neither on the host's byte order nor
// on struct padding.
bool CImageLoaderDDS::readDDSHeader(io::IReadFile* file, SDDSSurfaceFormatHeader& header)
{
    unsigned char bytes[124];
    // Seeking to 4 skips the magic wherever the file stood, so this works after a format check has
    // moved the position, and again on a second call.
    if (!file->seek(4))
        return false;
    const int count = file->read(bytes, sizeof(bytes));
    if (count != int(sizeof(bytes)))
        return false;

    std::uint32_t words[31];
    for (unsigned i = 0; i < 31; ++i)
        words[i] = io::le::getU32(bytes + 4 * i);
    header.Size = words[0];
    header.Flags = words[1];
    header.Height = words[2];
    header.Width = words[3];
    header.PitchOrLinearSize = words[4];
    header.Depth = words[5];
    header.MipMapCount = words[6];
    for (unsigned i = 0; i < 11; ++i)
        header.Reserved1[i] = words[7 + i];
    // The eleven reserved words fill indexes 7 to 17, so the pixel format record starts at word
    // 18, byte 72 of the header, and its eight words end just before Caps at 26.
    header.PixelFormat.Size = words[18];
    header.PixelFormat.Flags = words[19];
    header.PixelFormat.FourCC = words[20];
    header.PixelFormat.RGBBitCount = words[21];
    header.PixelFormat.RBitMask = words[22];
    header.PixelFormat.GBitMask = words[23];
    header.PixelFormat.BBitMask = words[24];
    header.PixelFormat.ABitMask = words[25];
    header.Caps = words[26];
    header.Caps2 = words[27];
    header.Caps3 = words[28];
    header.Caps4 = words[29];
    header.Reserved2 = words[30];

    if (header.Size != sizeof(bytes) || header.PixelFormat.Size != 32)
        return false;
    // A picture without pixels has no levels to size.
    if (header.Width == 0 || header.Height == 0 || ((header.Flags & DDSD_DEPTH) && header.Depth == 0))
        return false;
    return true;
}

bool CImageLoaderDDS::isALoadableFileExtension(const char* fileName) const
{
    return fileName && std::strstr(fileName, ".dds") != nullptr;
}

// Reads from the current position and leaves the file four bytes further on; the caller must place
// it at the start of the data first.
bool CImageLoaderDDS::isALoadableFileFormat(io::IReadFile* file) const
{
    if (!file)
        return false;
    char magic[4];
    return file->read(magic, 4) == 4 && std::memcmp(magic, "DDS ", 4) == 0;
}

bool CImageLoaderDDS::loadTextureHeader(io::IReadFile* file, STextureDesc& desc) const
{
    if (!file)
        return false;
    SDDSSurfaceFormatHeader header;
    if (!readDDSHeader(file, header))
        return false;
    const char* name = image_file::nameOf(file);

    if (header.Caps2 & DDSCAPS2_CUBEMAP)
    {
        // All six face bits must be set, because the size check below and the texture both count
        // on six faces.
        if ((header.Caps2 & DDSCAPS2_CUBEMAP_ALLFACES) != DDSCAPS2_CUBEMAP_ALLFACES)
        {
            os::Printer::logf(ELL_ERROR, "loading %s: partial cube map not supported", name);
            return false;
        }
        desc.Type = ETT_CUBE_MAP;
    }
    else if (header.Caps2 & DDSCAPS2_VOLUME)
        desc.Type = ETT_3D;
    else
        desc.Type = ETT_2D;

    desc.Layout = ETL_LINEAR;
    desc.Width = header.Width;
    desc.Height = header.Height;
    desc.Depth = (header.Flags & DDSD_DEPTH) ? header.Depth : 1u;
    desc.HasMipmaps = (header.Caps & DDSCAPS_MIPMAP) != 0;

    const std::uint32_t code = header.PixelFormat.FourCC;
    const bool hasFourCC = (header.PixelFormat.Flags & DDPF_FOURCC) != 0;
    // The chain must be complete down to the last level: a 256 x 64 picture needs 9 levels, level
    // 0 included. The count is looked at only under the mipmap capability; without it the file is
    // taken as level 0 alone.
    if (desc.HasMipmaps)
    {
        const std::uint32_t expected = image_file::fullMipChain(desc.Width, desc.Height, desc.Depth);
        if (header.MipMapCount != expected)
        {
            os::Printer::logf(ELL_ERROR, "loading %s: only complete mipmap chains are supported; expected %u, got %u",
                              name, expected, header.MipMapCount);
            if (!(hasFourCC && isATCFormat(formatOfFourCC(code))))
                return false;
            // Level 0 alone is used.
            desc.HasMipmaps = false;
        }
    }

    if (hasFourCC)
    {
        desc.PixelFormat = formatOfFourCC(code);
        if (desc.PixelFormat == EPF_UNKNOWN)
        {
            os::Printer::logf(ELL_ERROR, "loading %s: unknown FourCC -- %c%c%c%c", name, char(code & 0xFF),
                              char((code >> 8) & 0xFF), char((code >> 16) & 0xFF), char((code >> 24) & 0xFF));
            return false;
        }
    }
    else
    {
        // Masks stay 0 for channels the flags do not announce. Luminance uses its single mask for
        // all three colours, so 8-bit grey is looked up as 0xFF, 0xFF, 0xFF with alpha 0.
        std::uint32_t r = 0, g = 0, b = 0;
        if (header.PixelFormat.Flags & DDPF_RGB)
        {
            r = header.PixelFormat.RBitMask;
            g = header.PixelFormat.GBitMask;
            b = header.PixelFormat.BBitMask;
        }
        else if (header.PixelFormat.Flags & DDPF_LUMINANCE)
            r = g = b = header.PixelFormat.RBitMask;
        // An alpha mask without one of the alpha flags is ignored; otherwise leftover bits in that
        // field would change which format is found.
        const std::uint32_t a =
            (header.PixelFormat.Flags & (DDPF_ALPHAPIXELS | DDPF_ALPHA)) ? header.PixelFormat.ABitMask : 0u;
        // No channel at all describes no pixels (the lookup would find a compressed format).
        desc.PixelFormat = (r | g | b | a) ? pixel_format::getFormat(r, g, b, a) : EPF_UNKNOWN;
        if (desc.PixelFormat == EPF_UNKNOWN)
        {
            os::Printer::logf(ELL_ERROR, "loading %s: unknown pixel format (0x%08x, 0x%08x, 0x%08x, 0x%08x)", name, r,
                              g, b, a);
            return false;
        }
    }

    // The file must hold every face and level it describes before a texture is made for it (a
    // few bytes could otherwise claim a texture of gigabytes). The manager reports the refusal.
    const std::uint32_t depth = desc.Type == ETT_3D ? desc.Depth : 1u;
    // At most 32 levels are possible with 32-bit sizes, so the cast to eight bits below loses
    // nothing.
    const unsigned levels = desc.HasMipmaps ? image_file::fullMipChain(desc.Width, desc.Height, depth) : 1u;
    const std::uint64_t faceBytes = pixel_format::computeSizeInBytes(desc.PixelFormat, desc.Width, desc.Height, depth,
                                                                     static_cast<std::uint8_t>(levels), false);
    const std::uint64_t faces = desc.Type == ETT_CUBE_MAP ? 6u : 1u;
    const long size = file->getSize();
    // The first test keeps the subtraction from wrapping, and dividing the file's bytes avoids a
    // product that could overflow. A 64 x 64 DXT1 cube map without mipmaps needs 2048 bytes a
    // face: a file of 12416 bytes leaves 12288 / 6 = 2048 and passes, while one byte less gives
    // 2047 and fails.
    return size >= DataOffset && faceBytes <= (std::uint64_t(size) - DataOffset) / faces;
}

bool CImageLoaderDDS::loadTextureData(io::IReadFile* file, const boost::intrusive_ptr<ITexture>& texture,
                                      const STextureDesc& desc) const
{
    if (!file || !texture)
        return false;
    SDDSSurfaceFormatHeader header;
    if (!readDDSHeader(file, header))
        return false;
    // The stored size describes the file's format, so it is compared only when the texture has
    // that same format.
    if ((header.Flags & DDSD_LINEARSIZE) && desc.PixelFormat == texture->getPixelFormat() &&
        !isATCFormat(desc.PixelFormat) && header.PitchOrLinearSize != texture->getLevelSize(0))
    {
        os::Printer::logf(ELL_ERROR, "loading %s: level 0 size mismatch", image_file::nameOf(file));
        return false;
    }
    // PitchOrLinearSize is a row pitch only under the pitch flag. Otherwise 0 is passed, so that a
    // level's byte size is never taken for the length of a row.
    const image_file::CStoredDataInfo info(image_file::dataSizeAfter(file, DataOffset),
                                           (header.Flags & DDSD_PITCH) ? header.PitchOrLinearSize : 0u);
    return IImageLoader::loadData(file, info, desc, texture);
}

boost::intrusive_ptr<CImage> CImageLoaderDDS::loadImage(io::IReadFile* file) const
{
    if (!file)
        return nullptr;
    SDDSSurfaceFormatHeader header;
    if (!readDDSHeader(file, header))
        return nullptr;
    if ((header.Flags & (DDSD_CAPS | DDSD_PIXELFORMAT)) != (DDSD_CAPS | DDSD_PIXELFORMAT))
        return nullptr;
    // readDDSHeader has already refused a flagged depth of 0, so every file with the depth flag
    // ends here, even one with a depth of 1.
    if (header.Depth != 0 && (header.Flags & DDSD_DEPTH))
    {
        os::Printer::log("UNSUPORTED DDS FORMAT TEXTURE", ELL_ERROR);
        return nullptr;
    }
    if (!(header.PixelFormat.Flags & DDPF_FOURCC))
    {
        os::Printer::log("UNKNOWN DDS FORMAT TEXTURE", ELL_ERROR);
        return nullptr;
    }

    // Images are made of the DXT and ATC codes only.
    const E_PIXEL_FORMAT format = formatOfFourCC(header.PixelFormat.FourCC);
    switch (format)
    {
    case EPF_COMPRESSED_RGBA_S3TC_DXT1:
        os::Printer::log("DDS : EPF_DXT1 format", ELL_INFORMATION);
        break;
    case EPF_COMPRESSED_RGBA_S3TC_DXT3:
        os::Printer::log("DDS : EPF_DXT3 format", ELL_INFORMATION);
        break;
    case EPF_COMPRESSED_RGBA_S3TC_DXT5:
        os::Printer::log("DDS : EPF_DXT5 format", ELL_INFORMATION);
        break;
    case EPF_COMPRESSED_ATC_RGB:
    case EPF_COMPRESSED_ATC_RGBA:
    case EPF_COMPRESSED_ATC_ALPHA_INTERP:
        break;
    // The PVRTC codes are known to formatOfFourCC and can become textures, but they end here along
    // with unknown codes, without a log entry.
    default:
        return nullptr;
    }
    if (header.Width > INT_MAX || header.Height > INT_MAX)
        return nullptr;

    // The levels lie back to back in a block of one level-0 size per level: as many levels as
    // the count says, never more than the full chain.
    std::uint32_t levels = header.MipMapCount ? header.MipMapCount : 1u;
    const std::uint32_t chain = image_file::fullMipChain(header.Width, header.Height, 1u);
    if (levels > chain)
        levels = chain;
    // The block is larger than the levels need. A 64 x 64 DXT1 file with 7 levels gets 7 * 2048 =
    // 14336 bytes, though its levels take only 2744 (2048 + 512 + 128 + 32 + 8 + 8 + 8).
    const std::uint64_t size = std::uint64_t(levels) * pixel_format::computeSizeInBytes(format, header.Width,
                                                                                        header.Height);
    const unsigned available = image_file::dataSizeAfter(file, DataOffset);
    // A block the file cannot fill is read as far as it goes, but a few bytes claiming more than
    // 256 MiB get no such block.
    constexpr std::uint64_t MostBytesOfAShortFile = std::uint64_t(1) << 28;
    // The INT_MAX limit also keeps the narrowing casts of the size below exact.
    if (size > INT_MAX || (size > available && size > MostBytesOfAShortFile))
        return nullptr;
    unsigned char* data = new unsigned char[size];
    if (!data)
        return nullptr;
    // The clearing has to come before the read. In the example above even a complete file fills
    // only 2744 bytes, and the other 11592 would hold whatever the memory contained.
    std::memset(data, 0, size);
    // The bytes read are not compared with the size: what the file lacks stays zero.
    const std::uint64_t toRead = size < available ? size : available;
    if (toRead)
        file->read(data, static_cast<unsigned>(toRead));
    // The last argument counts the levels after level 0, hence the minus one. From here on this
    // function no longer frees the block.
    return image_file::imageOverLevels(format, header.Width, header.Height, data, static_cast<unsigned>(size),
                                       levels - 1u);
}

IImageLoader* createImageLoaderDDS() { return new CImageLoaderDDS(); }

} // namespace video
} // namespace korin
