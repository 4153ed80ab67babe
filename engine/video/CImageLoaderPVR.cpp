/*
 * Loads PVR files with a 52-byte header, which an 8-byte tag may precede, into textures or images.
 * readPVRHeader finds out which layout it has, decodes and checks the fields, and leaves the file
 * at the first data byte; the three load methods all depend on those checks. loadTextureHeader
 * describes the texture and compares the sizes with the file, after which loadTextureData reads
 * the header again and passes the data to IImageLoader::loadData. loadImage accepts fewer pixel
 * types and reads a single block of DataSize bytes.
 */
#include "engine/video/CImageLoaderPVR.h"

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

const std::uint32_t PVR_MIPMAPS = 0x100;
const std::uint32_t PVR_TWIDDLED = 0x200;
const std::uint32_t PVR_CUBE_MAP = 0x1000;
const std::uint32_t PVR_VOLUME = 0x4000;
const std::uint32_t PVR_ALPHA = 0x8000;

const unsigned HeaderBytes = 52;
const unsigned TagBytes = 8;
const unsigned char Tag[TagBytes] = {'B', 'T', 'E', 'X', 'p', 'v', 'r', 0};

// The texture format of a pixel type; EPF_UNKNOWN for a type the engine does not read.
E_PIXEL_FORMAT formatOf(const SPVRHeader& header)
{
    // Only the PVRTC types and type 0x20 look at this flag. For the others the type alone decides
    // the format.
    const bool alpha = (header.Flags & PVR_ALPHA) != 0;
    switch (header.Flags & 0xFF)
    {
    case 0x00:
        return EPF_A4R4G4B4;
    case 0x01:
        return EPF_A1R5G5B5;
    case 0x02:
    case 0x13:
        return EPF_R5G6B5;
    case 0x04:
    case 0x15:
        return EPF_R8G8B8;
    case 0x05:
    case 0x1A:
        return EPF_B8G8R8A8;
    case 0x07:
    case 0x16:
        return EPF_L8;
    case 0x08:
    case 0x17:
        return EPF_L8A8;
    case 0x0C:
    case 0x18:
        return alpha ? EPF_COMPRESSED_RGBA_PVRTC_2BPP : EPF_COMPRESSED_RGB_PVRTC_2BPP;
    case 0x0D:
    case 0x19:
        return alpha ? EPF_COMPRESSED_RGBA_PVRTC_4BPP : EPF_COMPRESSED_RGB_PVRTC_4BPP;
    case 0x10:
        return EPF_R4G4B4A4;
    case 0x11:
        return EPF_R5G5B5A1;
    case 0x12:
        return EPF_R8G8B8A8;
    case 0x20:
        return alpha ? EPF_COMPRESSED_RGBA_S3TC_DXT1 : EPF_COMPRESSED_RGB_S3TC_DXT1;
    case 0x21:
    case 0x22:
        return EPF_COMPRESSED_RGBA_S3TC_DXT3;
    case 0x23:
    case 0x24:
        return EPF_COMPRESSED_RGBA_S3TC_DXT5;
    case 0x2A:
        return EPF_A2B10G10R10;
    case 0x39:
        return EPF_A8;
    case 0x3B:
        return EPF_L16;
    case 0x50:
        return EPF_RGBA32F;
    case 0x53:
        return EPF_RGB32F;
    case 0x56:
        return EPF_RGBA16F;
    default:
        return EPF_UNKNOWN;
    }
}

// The pixel types loadImage takes.
bool makesImage(std::uint32_t type)
{
    // A narrower set than formatOf: type 0x05, for example, can become a texture but not an image.
    // A type added here also needs a format there, or loadImage still refuses it.
    switch (type)
    {
    case 0x01:
    case 0x10:
    case 0x11:
    case 0x12:
    case 0x13:
    case 0x15:
    case 0x16:
    case 0x17:
    case 0x18:
    case 0x19:
        return true;
    default:
        return false;
    }
}

std::uint32_t depthOf(const SPVRHeader& header)
{
    // The cube map flag wins over the volume flag, since SurfaceCount then counts faces and not
    // slices. A plain 2D file may hold any SurfaceCount, even 0, and still has depth 1.
    return (!(header.Flags & PVR_CUBE_MAP) && (header.Flags & PVR_VOLUME)) ? header.SurfaceCount : 1u;
}

// Levels of each face; the count says something only with the mipmap flag.
std::uint32_t levelsOf(const SPVRHeader& header) { return (header.Flags & PVR_MIPMAPS) ? header.MipMapCount + 1u : 1u; }

// Bytes of one face with all its levels.
std::uint64_t chainSize(E_PIXEL_FORMAT format, const SPVRHeader& header)
{
    // Call this only after readPVRHeader has succeeded. It accepts a flagged count only when it
    // makes a full chain, at most 32 levels for 32-bit sizes, so the cast to eight bits loses
    // nothing.
    return pixel_format::computeSizeInBytes(format, header.Width, header.Height, depthOf(header),
                                            static_cast<std::uint8_t>(levelsOf(header)), false);
}

} // namespace

bool CImageLoaderPVR::readPVRHeader(io::IReadFile* file, SPVRHeader& header, bool& tagged)
{
    tagged = false;
    if (!file->seek(0))
        return false;
    unsigned char bytes[HeaderBytes];
    // The first 8 bytes are either the tag or the start of the header. After a tag, the whole
    // header is read over them from offset 8; otherwise the remaining 44 bytes are added behind
    // them. The data therefore starts at 60 or at 52.
    if (file->read(bytes, TagBytes) != int(TagBytes))
        return false;
    if (std::memcmp(bytes, Tag, TagBytes) == 0)
    {
        tagged = true;
        if (file->read(bytes, HeaderBytes) != int(HeaderBytes))
            return false;
    }
    else if (file->read(bytes + TagBytes, HeaderBytes - TagBytes) != int(HeaderBytes - TagBytes))
        return false;

    // The pointers are in file order, with Height before Width. Entry i receives the four bytes at
    // offset 4 * i, so reordering this table changes what every field means.
    std::uint32_t* fields[13] = {&header.HeaderSize,  &header.Height,   &header.Width,     &header.MipMapCount,
                                 &header.Flags,       &header.DataSize, &header.BitCount,  &header.RedMask,
                                 &header.GreenMask,   &header.BlueMask, &header.AlphaMask, &header.Magic,
                                 &header.SurfaceCount};
    for (unsigned i = 0; i < 13; ++i)
        *fields[i] = io::le::getU32(bytes + 4 * i);

    if (std::memcmp(bytes + 44, "PVR!", 4) != 0 || header.HeaderSize != HeaderBytes)
        return false;
    // This count leaves out level 0, so the flag with a count of 0 promises mipmaps that are not
    // there. A 1 x 1 picture with the flag is refused for the same reason.
    if ((header.Flags & PVR_MIPMAPS) && header.MipMapCount == 0)
        return false;
    // loadTextureHeader relies on this when it multiplies the size of one face by six.
    if ((header.Flags & PVR_CUBE_MAP) && header.SurfaceCount != 6)
        return false;
    // A picture without pixels has no levels to size.
    if (header.Width == 0 || header.Height == 0 || depthOf(header) == 0)
        return false;
    if (header.Flags & PVR_MIPMAPS)
    {
        const std::uint32_t depth = (header.Flags & PVR_VOLUME) ? header.SurfaceCount : 1u;
        // The stored count is one less than the chain: a 256 x 256 picture has 9 levels, so the
        // field must be 8. A count of 0xFFFFFFFF wraps to 0 here and is refused as well.
        if (header.MipMapCount + 1u != image_file::fullMipChain(header.Width, header.Height, depth))
        {
            os::Printer::logf(ELL_ERROR, "loading %s: incomplete mipmap chain not supported", image_file::nameOf(file));
            return false;
        }
    }
    return true;
}

bool CImageLoaderPVR::isALoadableFileExtension(const char* fileName) const
{
    return fileName && (std::strstr(fileName, ".pvr") != nullptr || std::strstr(fileName, ".btex") != nullptr);
}

// Accepts either a bare header, by its size and its "PVR!" mark, or the tag alone. What follows a
// tag is left for readPVRHeader to check.
bool CImageLoaderPVR::isALoadableFileFormat(io::IReadFile* file) const
{
    if (!file)
        return false;
    const long position = file->getPos();
    unsigned char bytes[HeaderBytes];
    const int count = file->read(bytes, HeaderBytes);
    // Putting the position back lets other checks read the same bytes. It is restored before
    // either test, so both results leave the file where it was.
    file->seek(position);
    if (count == int(HeaderBytes) && io::le::getU32(bytes) == HeaderBytes && std::memcmp(bytes + 44, "PVR!", 4) == 0)
        return true;
    // A file too short for a header can still match by its tag; the count keeps the comparison
    // within the bytes that were really read.
    return count >= int(TagBytes) && std::memcmp(bytes, Tag, TagBytes) == 0;
}

bool CImageLoaderPVR::loadTextureHeader(io::IReadFile* file, STextureDesc& desc) const
{
    if (!file)
        return false;
    SPVRHeader header;
    bool tagged = false;
    if (!readPVRHeader(file, header, tagged))
        return false;
    const char* name = image_file::nameOf(file);

    if (header.Flags & PVR_CUBE_MAP)
        desc.Type = ETT_CUBE_MAP;
    else if (header.Flags & PVR_VOLUME)
        desc.Type = ETT_3D;
    else
        desc.Type = ETT_2D;
    desc.Layout = ETL_LINEAR;
    desc.Width = header.Width;
    desc.Height = header.Height;
    desc.Depth = desc.Type == ETT_3D ? header.SurfaceCount : 1u;
    desc.HasMipmaps = (header.Flags & PVR_MIPMAPS) != 0;

    const std::uint64_t faces = desc.Type == ETT_CUBE_MAP ? 6u : 1u;
    // DataSize covers one face with all its levels. A tagged cube map with 2048 bytes a face must
    // be exactly 60 + 6 * 2048 = 12348 bytes long; extra bytes at the end are refused just like
    // missing ones.
    const std::uint64_t expected = (tagged ? HeaderBytes + TagBytes : HeaderBytes) + faces * header.DataSize;
    if (file->getSize() < 0 || std::uint64_t(file->getSize()) != expected)
    {
        os::Printer::logf(ELL_ERROR, "loading %s: file size mismatches header info", name);
        return false;
    }

    desc.PixelFormat = formatOf(header);
    if (desc.PixelFormat == EPF_UNKNOWN)
    {
        os::Printer::logf(ELL_ERROR, "loading %s: pixel format %0x02u not supported", name, header.Flags & 0xFF);
        return false;
    }
    const bool compressed = (pixel_format::getDesc(desc.PixelFormat).Flags & pixel_format::EPFF_COMPRESSED) != 0;
    // The twiddled flag matters only for uncompressed pixels, which would need reordering into
    // rows. Compressed formats pass with or without it.
    if ((header.Flags & PVR_TWIDDLED) && !compressed)
    {
        os::Printer::logf(ELL_ERROR, "loading %s: twiddled format not supported", name);
        return false;
    }
    // Each face must hold its whole chain, or the texture's levels would be read from the next
    // face or past the end of the file.
    return chainSize(desc.PixelFormat, header) <= header.DataSize;
}

bool CImageLoaderPVR::loadTextureData(io::IReadFile* file, const boost::intrusive_ptr<ITexture>& texture,
                                      const STextureDesc& desc) const
{
    if (!file || !texture)
        return false;
    // The header is read again to move the file to the data and to learn whether a tag shifts it,
    // so this call does not depend on where loadTextureHeader left the file.
    SPVRHeader header;
    bool tagged = false;
    if (!readPVRHeader(file, header, tagged))
        return false;
    // The pitch is always computed from the description.
    const image_file::CStoredDataInfo info(
        image_file::dataSizeAfter(file, tagged ? long(HeaderBytes + TagBytes) : long(HeaderBytes)));
    return IImageLoader::loadData(file, info, desc, texture);
}

boost::intrusive_ptr<CImage> CImageLoaderPVR::loadImage(io::IReadFile* file) const
{
    if (!file)
        return nullptr;
    SPVRHeader header;
    bool tagged = false;
    if (!readPVRHeader(file, header, tagged))
        return nullptr;
    const char* name = image_file::nameOf(file);

    // The data is read only when the file holds it.
    const long left = file->getSize() - file->getPos();
    if (header.DataSize == 0 || header.DataSize > INT_MAX || left < 0 || std::uint64_t(left) < header.DataSize)
    {
        os::Printer::log("corrupt PVR file", name, ELL_ERROR);
        return nullptr;
    }
    unsigned char* data = nullptr;
    // The block is read before the pixel type is judged, so a file that is both damaged and of an
    // unsupported type is reported as corrupt.
    if (image_file::readBlock(file, header.DataSize, data) != image_file::EBR_OK)
    {
        os::Printer::log("corrupt PVR file", name, ELL_ERROR);
        return nullptr;
    }
    const std::uint32_t type = header.Flags & 0xFF;
    const E_PIXEL_FORMAT format = formatOf(header);
    // From here until imageOverLevels is given the block, each early return has to free it.
    if (!makesImage(type) || format == EPF_UNKNOWN)
    {
        os::Printer::log("PVR loader", "unsupported format", ELL_ERROR);
        delete[] data;
        return nullptr;
    }
    if (header.Width > INT_MAX || header.Height > INT_MAX)
    {
        delete[] data;
        return nullptr;
    }
    // The image takes the header's count as it stands, with or without the mipmap flag; an image
    // refuses a block that cannot hold the levels it is given.
    return image_file::imageOverLevels(format, header.Width, header.Height, data, header.DataSize,
                                       header.MipMapCount);
}

IImageLoader* createImageLoaderPVR() { return new CImageLoaderPVR(); }

} // namespace video
} // namespace korin
