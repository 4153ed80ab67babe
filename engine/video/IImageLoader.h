#pragma once
// Every image file format is read by an object behind this interface: it recognises a file by
// its content or its name and reads it into a CImage, and, for formats that carry ready-made
// texture data (DDS, PVR), straight into the levels and faces of a texture. The texture manager
// keeps a list of loaders and calls the first that recognises a file.
//
// The second half is the machinery with which such loaders stream texture data: the loader
// describes the file's data (IDataInfo) and calls loadData, which picks a strategy from how the
// texture can be mapped (the whole CPU copy at once, face by face, or one level at a time),
// swaps the bytes of big-endian files and converts where the file's format differs from the
// texture's.

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "engine/core/IReferenceCounted.h"
#include "engine/video/CImage.h"
#include "engine/video/ETextureTypes.h"
#include "engine/video/ITexture.h"

namespace korin {
namespace io {
class IReadFile;
} // namespace io

namespace video {

class IImageLoader : public IReferenceCounted
{
public:
    // What a loader knows of the pixel data in its file, for one loadData call.
    class IDataInfo
    {
    public:
        virtual ~IDataInfo() {}
        // Bytes of pixel data the file holds after its header.
        virtual unsigned getFileDataSize() const = 0;
        // Bytes of one row of a level in the file; 0 when the file gives no pitch (it is then
        // computed from the description).
        virtual unsigned getFilePitch(unsigned char level) const = 0;
        virtual bool isLittleEndian() const = 0;
        // The rows are stored bottom-up.
        virtual bool needsFlip() const = 0;
    };

    // The state of one loadData call.
    struct SLoadInfo
    {
        boost::intrusive_ptr<ITexture> Texture;
        // What the texture's current map returned; null when it is not mapped.
        void* Mapped = nullptr;
        // The whole file data, when rows must be repacked or pixels widened on the way; owned.
        unsigned char* Buffer = nullptr;
        // The file's pixels go through pixel_format::convert.
        bool NeedsConversion = false;
        // Every read is byte-swapped (a big-endian file of a format with units above 8 bits).
        bool SwapBytes = false;
        // The access of the texture's map, used again when a strategy maps another level.
        E_BUFFER_MAP_ACCESS MapAccess = EBMA_WRITE_CPU;
    };

    class ITextureDataLoading;
    class IMappedWholeLoading;
    class CWholeLoading;
    class CPerFaceLoading;
    class CPerLevelRemapLoading;

    // Loaders are made with one reference and released with drop.
    IImageLoader() : IReferenceCounted(1) {}

    virtual bool isALoadableFileExtension(const char* fileName) const = 0;
    // May move the file's read position; the caller restores it.
    virtual bool isALoadableFileFormat(io::IReadFile* file) const = 0;
    // The file's picture; null on failure.
    virtual boost::intrusive_ptr<CImage> loadImage(io::IReadFile* file) const = 0;

    // True for loaders that read texture data straight into textures.
    virtual bool hasTextureLoadInterface() const { return false; }
    // Reads the file's header into a description (type, pixel format, layout 0, size,
    // HasMipmaps).
    virtual bool loadTextureHeader(io::IReadFile* file, STextureDesc& desc) const
    {
        (void)file;
        (void)desc;
        return false;
    }
    // Reads the header again and fills a texture made from the description; the texture's
    // format and level count may differ from the description's.
    virtual bool loadTextureData(io::IReadFile* file, const boost::intrusive_ptr<ITexture>& texture,
                                 const STextureDesc& desc) const
    {
        (void)file;
        (void)texture;
        (void)desc;
        return false;
    }

    // Fills the texture from the file, whose read position stands at the first byte of pixel
    // data. False, with "loading <file>: ..." logged, when memory, a map or a read fails, when
    // the file data does not hold every face and level it describes, or when a conversion fails;
    // levels already written stay in the texture. The texture is unmapped when this returns.
    static bool loadData(io::IReadFile* file, const IDataInfo& info, const STextureDesc& desc,
                         const boost::intrusive_ptr<ITexture>& texture);

private:
    // Marks the CPU data as changed: the data bit, and the levels the CPU copy holds.
    static void markData(ITexture& texture);
};

} // namespace video
} // namespace korin
