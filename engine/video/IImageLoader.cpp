#include "engine/video/IImageLoader.h"

#include <climits>
#include <cstring>

#include "engine/core/korinMemory.h"
#include "engine/core/os.h"
#include "engine/io/IReadFile.h"
#include "engine/video/pixelConversion.h"
#include "engine/video/pixelFormat.h"

namespace korin {
namespace video {

namespace {

std::uint64_t align128(std::uint64_t bytes) { return (bytes + 127u) & ~std::uint64_t(127u); }

// value >> level, at least 1.
std::uint32_t halved(std::uint32_t value, unsigned level)
{
    const std::uint32_t v = level < 32 ? value >> level : 0u;
    return v ? v : 1u;
}

int floorLog2(std::uint32_t value) { return value ? 31 - __builtin_clz(value) : -1; }

// Levels of a full chain for a width × height × depth texture.
unsigned fullChain(std::uint32_t width, std::uint32_t height, std::uint32_t depth)
{
    int top = floorLog2(width);
    if (floorLog2(height) > top)
        top = floorLog2(height);
    if (floorLog2(depth) > top)
        top = floorLog2(depth);
    return top >= 0 ? unsigned(top) + 1u : 1u;
}

const char* fileName(io::IReadFile* file)
{
    const char* name = file ? file->getFileName() : nullptr;
    return name ? name : "";
}

} // namespace

// ---- the loading strategies ----

class IImageLoader::ITextureDataLoading
{
public:
    virtual ~ITextureDataLoading() {}

    // Runs the strategy: the first piece is read by preprocess, then every face and level the
    // texture takes is visited by process and converted when the formats differ.
    bool load(io::IReadFile* file, const IDataInfo& info, const STextureDesc& desc, SLoadInfo& loadInfo);

    // Reads `size` bytes from the file, swapping them when the file is big-endian. A short read
    // sets the error and logs it.
    bool read(void* destination, std::uint64_t size);

protected:
    virtual bool preprocess() = 0;
    virtual bool process(E_TEXTURE_CUBE_MAP_FACE face, unsigned char level) = 0;

    ITexture& texture() const { return *LoadInfo->Texture; }
    unsigned faces() const { return texture().getFaceCount(); }
    // Levels of each face that the texture's CPU layout takes: one when it holds level 0 only.
    unsigned textureLevels() const
    {
        return texture().hasOnlyClientLevel0() ? 1u : unsigned(texture().getLevelCount());
    }
    // Levels of each face visited: those the file has and the texture takes.
    unsigned levelsVisited() const
    {
        const unsigned taken = textureLevels();
        return LevelsToLoad < taken ? LevelsToLoad : taken;
    }
    // Levels of each face in the file.
    unsigned fileLevels() const
    {
        return Description->HasMipmaps ? fullChain(texture().getWidth(), texture().getHeight(), texture().getDepth())
                                       : 1u;
    }
    std::uint32_t descriptionDepth() const { return Description->Type == ETT_3D ? Description->Depth : 1u; }

    // Bytes of a level in the file: its pitch times its rows and slices, or the format's size of
    // the level when the file gives no pitch.
    std::uint64_t fileLevelSize(unsigned level) const;
    // Bytes of the levels of a face that the texture does not take.
    std::uint64_t skippedPerFace() const;
    // Bytes that the conversion of a level reads from its first byte on.
    std::uint64_t conversionExtent(unsigned level, std::uint32_t pitch) const;
    // The file's pitch of a level, or the pitch computed from the description.
    std::uint32_t filePitch(unsigned level);
    // With a conversion buffer: moves the source past the level before (face, level), and past
    // the levels of the previous face the texture does not take.
    void advanceSource(E_TEXTURE_CUBE_MAP_FACE face, unsigned char level);
    // True when the conversion buffer holds every face and level the walk will read.
    bool bufferHoldsEveryLevel() const;
    // Start of a face in the texture's CPU copy.
    std::uint64_t faceOffset(unsigned face) const
    {
        if (texture().hasOnlyClientLevel0())
            return face * texture().getLevelSize(0);
        return face * align128(texture().getLevelOffset(texture().getLevelCount()));
    }
    // Logs the read error and sets the error.
    bool readError();

    io::IReadFile* File = nullptr;
    const IDataInfo* DataInfo = nullptr;
    const STextureDesc* Description = nullptr;
    SLoadInfo* LoadInfo = nullptr;
    // Where the data of the level to convert starts, and where the level goes in the texture.
    unsigned char* Source = nullptr;
    unsigned char* Destination = nullptr;
    std::uint32_t SourcePitch = 0;
    bool Error = false;
    std::uint8_t LevelsToLoad = 1;
    // The source pitch came from computePitch of the description rather than from the file.
    bool PitchComputed = false;
    // With a conversion buffer: the source's offset into it.
    std::uint64_t SourceOffset = 0;
};

// Base of the two strategies that fill the whole mapped CPU copy: the conversion pass walks the
// copy level by level, face by face.
class IImageLoader::IMappedWholeLoading : public IImageLoader::ITextureDataLoading
{
protected:
    bool preprocess() override;
    bool process(E_TEXTURE_CUBE_MAP_FACE face, unsigned char level) override;
};

// The file data goes into place in one read.
class IImageLoader::CWholeLoading : public IImageLoader::IMappedWholeLoading
{
protected:
    bool preprocess() override;
};

// The file holds the faces back to back; each goes to its 128-byte-aligned slot.
class IImageLoader::CPerFaceLoading : public IImageLoader::IMappedWholeLoading
{
protected:
    bool preprocess() override;
};

// The texture can be mapped one level at a time, or the file has levels the texture does not
// want: each level is mapped and read on its own.
class IImageLoader::CPerLevelRemapLoading : public IImageLoader::ITextureDataLoading
{
protected:
    bool preprocess() override;
    bool process(E_TEXTURE_CUBE_MAP_FACE face, unsigned char level) override;
};

bool IImageLoader::ITextureDataLoading::readError()
{
    Error = true;
    os::Printer::logf(ELL_ERROR, "loading %s: read error", fileName(File));
    return false;
}

bool IImageLoader::ITextureDataLoading::read(void* destination, std::uint64_t size)
{
    unsigned char* to = static_cast<unsigned char*>(destination);
    std::uint64_t done = 0;
    while (done < size)
    {
        const std::uint64_t rest = size - done;
        const unsigned chunk = rest > (1u << 30) ? (1u << 30) : static_cast<unsigned>(rest);
        const int got = File->read(to + done, chunk);
        if (got <= 0 || unsigned(got) != chunk)
            return readError();
        done += chunk;
    }
    if (LoadInfo->SwapBytes && size)
    {
        // Whole elements only: swapBytes works in 32-bit sizes.
        for (std::uint64_t at = 0; at < size; at += (1u << 30))
        {
            const std::uint64_t rest = size - at;
            const std::uint32_t chunk = rest > (1u << 30) ? (1u << 30) : static_cast<std::uint32_t>(rest);
            pixel_format::swapBytes(Description->PixelFormat, to + at, chunk, DataInfo->isLittleEndian(), to + at);
        }
    }
    return true;
}

std::uint64_t IImageLoader::ITextureDataLoading::fileLevelSize(unsigned level) const
{
    const unsigned pitch = DataInfo->getFilePitch(static_cast<unsigned char>(level));
    if (pitch)
        return std::uint64_t(pitch) * halved(Description->Height, level) * halved(descriptionDepth(), level);
    return pixel_format::computeMipmapSizeInBytes(Description->PixelFormat, Description->Width, Description->Height,
                                                  descriptionDepth(), static_cast<std::uint8_t>(level),
                                                  Description->Layout == ETL_LINEAR_UNIFORM_PITCH);
}

std::uint64_t IImageLoader::ITextureDataLoading::skippedPerFace() const
{
    std::uint64_t skipped = 0;
    for (unsigned level = levelsVisited(); level < fileLevels(); ++level)
        skipped += fileLevelSize(level);
    return skipped;
}

std::uint64_t IImageLoader::ITextureDataLoading::conversionExtent(unsigned level, std::uint32_t pitch) const
{
    const E_PIXEL_FORMAT format = Description->PixelFormat;
    const pixel_format::SPixelFormatDesc& d = pixel_format::getDesc(format);
    const std::uint32_t width = halved(texture().getWidth(), level);
    const std::uint64_t rows =
        std::uint64_t(halved(texture().getHeight(), level)) * halved(texture().getDepth(), level);
    const std::uint64_t blockHeight = d.BlockHeight > 1 ? d.BlockHeight : 1u;
    const std::uint64_t blockRows = (rows + blockHeight - 1) / blockHeight;
    std::uint64_t extent = blockRows ? (blockRows - 1) * pitch + pixel_format::computePitch(format, width) : 0;
    if (d.Flags & pixel_format::EPFF_COMPRESSED)
    {
        // A decompression reads the format's whole image, at least its minimum size.
        const std::uint64_t image = pixel_format::computeSizeInBytes(format, width, std::uint32_t(rows));
        if (image > extent)
            extent = image;
    }
    return extent;
}

std::uint32_t IImageLoader::ITextureDataLoading::filePitch(unsigned level)
{
    const unsigned pitch = DataInfo->getFilePitch(static_cast<unsigned char>(level));
    PitchComputed = pitch == 0;
    if (pitch)
        return pitch;
    return static_cast<std::uint32_t>(
        pixel_format::computePitch(Description->PixelFormat, halved(Description->Width, level)));
}

void IImageLoader::ITextureDataLoading::advanceSource(E_TEXTURE_CUBE_MAP_FACE face, unsigned char level)
{
    (void)face;
    if (level > 0)
        SourceOffset += fileLevelSize(level - 1u);
    else
        SourceOffset += fileLevelSize(levelsVisited() - 1u) + skippedPerFace();
    Source = LoadInfo->Buffer + SourceOffset;
    SourcePitch = filePitch(level);
}

bool IImageLoader::ITextureDataLoading::bufferHoldsEveryLevel() const
{
    const std::uint64_t size = DataInfo->getFileDataSize();
    const unsigned visited = levelsVisited();
    std::uint64_t offset = 0;
    for (unsigned face = 0; face < faces(); ++face)
    {
        for (unsigned level = 0; level < visited; ++level)
        {
            const unsigned pitch = DataInfo->getFilePitch(static_cast<unsigned char>(level));
            const std::uint32_t used = pitch ? pitch
                                             : static_cast<std::uint32_t>(pixel_format::computePitch(
                                                   Description->PixelFormat, halved(Description->Width, level)));
            if (offset + conversionExtent(level, used) > size)
                return false;
            offset += fileLevelSize(level);
        }
        offset += skippedPerFace();
    }
    return true;
}

bool IImageLoader::ITextureDataLoading::load(io::IReadFile* file, const IDataInfo& info, const STextureDesc& desc,
                                             SLoadInfo& loadInfo)
{
    File = file;
    DataInfo = &info;
    Description = &desc;
    LoadInfo = &loadInfo;
    Error = false;
    LevelsToLoad = 1;
    PitchComputed = false;
    SourceOffset = 0;

    ITexture& t = texture();
    Destination = static_cast<unsigned char*>(loadInfo.Mapped);
    if (loadInfo.Buffer)
    {
        Source = loadInfo.Buffer;
        SourcePitch = filePitch(0);
    }
    else
    {
        Source = static_cast<unsigned char*>(loadInfo.Mapped);
        SourcePitch = t.getPitch(0);
    }
    if (desc.HasMipmaps)
        LevelsToLoad = static_cast<std::uint8_t>(t.getLevelCount() > 1 ? t.getLevelCount() : fileLevels());

    // Every face and level the walk converts must lie inside the file's data before any of it
    // is read.
    if (loadInfo.Buffer && !bufferHoldsEveryLevel())
        return readError();

    if (!preprocess())
        return !Error;

    const unsigned visited = levelsVisited();
    const bool uniform = t.getLayout() == ETL_LINEAR_UNIFORM_PITCH;
    for (unsigned face = 0; face < faces(); ++face)
    {
        for (unsigned level = 0; level < visited; ++level)
        {
            if (process(static_cast<E_TEXTURE_CUBE_MAP_FACE>(face), static_cast<unsigned char>(level)) &&
                loadInfo.NeedsConversion)
            {
                const std::uint32_t width = halved(t.getWidth(), level);
                const std::uint64_t rows = std::uint64_t(halved(t.getHeight(), level)) * halved(t.getDepth(), level);
                const std::uint64_t destinationPitch =
                    pixel_format::computePitch(t.getPixelFormat(), uniform ? t.getWidth() : width);
                if (rows > UINT32_MAX || destinationPitch > UINT32_MAX)
                {
                    Error = true;
                    return false;
                }
                // The walk stays inside the buffer (checked above); this keeps it so whatever a
                // strategy does.
                if (loadInfo.Buffer &&
                    SourceOffset + conversionExtent(level, SourcePitch) > std::uint64_t(info.getFileDataSize()))
                    return readError();
                if (!pixel_format::convert(desc.PixelFormat, Source, SourcePitch, t.getPixelFormat(), Destination,
                                           static_cast<unsigned>(destinationPitch), width, static_cast<unsigned>(rows),
                                           info.needsFlip()))
                {
                    Error = true;
                    return false;
                }
            }
            if (Error)
                return false;
        }
    }
    return !Error;
}

// ---- whole copies ----

bool IImageLoader::IMappedWholeLoading::preprocess()
{
    IImageLoader::markData(texture());
    return true;
}

bool IImageLoader::IMappedWholeLoading::process(E_TEXTURE_CUBE_MAP_FACE face, unsigned char level)
{
    if (face == 0 && level == 0)
        return true;
    ITexture& t = texture();
    unsigned char* base = static_cast<unsigned char*>(LoadInfo->Mapped);
    if (level > 0)
        Destination += t.getLevelSize(level - 1u);
    else
        Destination = base + faceOffset(face);

    if (!LoadInfo->Buffer)
    {
        // Converted where it stands.
        Source = Destination;
        SourcePitch = t.getPitch(level);
        return true;
    }
    advanceSource(face, level);
    return true;
}

bool IImageLoader::CWholeLoading::preprocess()
{
    IMappedWholeLoading::preprocess();
    if (LoadInfo->Buffer)
    {
        if (!read(LoadInfo->Buffer, DataInfo->getFileDataSize()))
            return false;
    }
    // Without a buffer the file holds exactly the CPU copy: every face, those before the last
    // padded to 128 bytes.
    else if (!read(LoadInfo->Mapped, texture().getSizeInBytes()))
        return false;
    // No conversion pass when the data went straight into place.
    return LoadInfo->NeedsConversion;
}

bool IImageLoader::CPerFaceLoading::preprocess()
{
    IMappedWholeLoading::preprocess();
    ITexture& t = texture();
    unsigned char* base = static_cast<unsigned char*>(LoadInfo->Mapped);
    const bool onlyLevel0 = t.hasOnlyClientLevel0();
    const std::uint64_t faceBytes = onlyLevel0 ? t.getLevelSize(0) : t.getLevelOffset(t.getLevelCount());
    // A file with levels the CPU copy does not hold has them between the faces.
    const std::uint64_t skipped = skippedPerFace();
    for (unsigned face = 0; face < faces(); ++face)
    {
        if (face > 0 && skipped)
        {
            if (skipped > std::uint64_t(LONG_MAX) || !File->seek(static_cast<long>(skipped), true))
                return readError();
        }
        if (!read(base + faceOffset(face), faceBytes))
            return false;
    }
    return LoadInfo->NeedsConversion;
}

// ---- one level at a time ----

bool IImageLoader::CPerLevelRemapLoading::preprocess()
{
    ITexture& t = texture();
    if (LoadInfo->Buffer)
    {
        if (!read(LoadInfo->Buffer, DataInfo->getFileDataSize()))
            return false;
    }
    else if (!read(LoadInfo->Mapped, t.getLevelSize(0)))
        return false;
    if (textureLevels() <= 1)
        SourcePitch = LoadInfo->Buffer ? filePitch(0) : t.getPitch(0);
    return true;
}

bool IImageLoader::CPerLevelRemapLoading::process(E_TEXTURE_CUBE_MAP_FACE face, unsigned char level)
{
    if (face == 0 && level == 0)
        return true;
    ITexture& t = texture();
    t.unmap();
    LoadInfo->Mapped = t.map(LoadInfo->MapAccess, face, level);
    Destination = static_cast<unsigned char*>(LoadInfo->Mapped);
    // A level that cannot be mapped ends the load; only the first map of a load is reported.
    if (!Destination)
    {
        Error = true;
        return false;
    }

    if (!LoadInfo->Buffer)
    {
        // The levels of the previous face that the texture does not take are passed over.
        const std::uint64_t skipped = level == 0 ? skippedPerFace() : 0;
        if (skipped && (skipped > std::uint64_t(LONG_MAX) || !File->seek(static_cast<long>(skipped), true)))
            return readError();
        if (!read(Destination, t.getLevelSize(level)))
            return false;
        Source = Destination;
        SourcePitch = t.getPitch(level);
        return true;
    }
    advanceSource(face, level);
    return true;
}

// ---- loadData ----

void IImageLoader::markData(ITexture& texture)
{
    if (!texture.Data)
        return;
    texture.DirtyMask |= ITexture::EDF_DATA;
    if (texture.hasOnlyClientLevel0())
        texture.setLevel0Dirty();
    else
        texture.setAllLevelsDirty(true);
}

bool IImageLoader::loadData(io::IReadFile* file, const IDataInfo& info, const STextureDesc& desc,
                            const boost::intrusive_ptr<ITexture>& texture)
{
    if (!file || !texture)
        return false;
    const char* name = fileName(file);
    const E_PIXEL_FORMAT textureFormat = texture->getPixelFormat();
    const pixel_format::SPixelFormatDesc& source = pixel_format::getDesc(desc.PixelFormat);
    const pixel_format::SPixelFormatDesc& target = pixel_format::getDesc(textureFormat);

    SLoadInfo loadInfo;
    loadInfo.Texture = texture;
    loadInfo.SwapBytes = !info.isLittleEndian() && !(source.Flags & pixel_format::EPFF_COMPRESSED) &&
                         source.UnitType != pixel_format::EPUT_UNSIGNED_8;

    const unsigned pitch = info.getFilePitch(0);
    bool sizesDiffer = false;
    if (source.BitsPerPixel != target.BitsPerPixel ||
        (pitch && pitch != pixel_format::computePitch(textureFormat, texture->getWidth())))
    {
        const unsigned size = info.getFileDataSize();
        if (size == 0)
        {
            os::Printer::logf(ELL_ERROR, "loading %s: read error", name);
            return false;
        }
        loadInfo.Buffer = new unsigned char[size];
        if (!loadInfo.Buffer)
        {
            os::Printer::logf(ELL_ERROR, "loading %s: out of memory", name);
            return false;
        }
        loadInfo.NeedsConversion = true;
    }
    else
    {
        loadInfo.NeedsConversion = desc.PixelFormat != textureFormat;
        sizesDiffer = info.getFileDataSize() != texture->getSizeInBytes();
    }

    const bool superfluous = texture->getLevelCount() <= 1 && desc.HasMipmaps;
    loadInfo.MapAccess =
        ((loadInfo.NeedsConversion && !loadInfo.Buffer) || loadInfo.SwapBytes) ? EBMA_READ_WRITE_CPU : EBMA_WRITE_CPU;
    loadInfo.Mapped = texture->map(loadInfo.MapAccess, ETCMF_POSITIVE_X, 0);
    if (!loadInfo.Mapped)
    {
        os::Printer::logf(ELL_ERROR, "loading %s: map failed", name);
        delete[] loadInfo.Buffer;
        return false;
    }

    bool result;
    if ((texture->getStateFlags() & ITexture::ESF_LEVEL0_MAPPED) && !superfluous)
    {
        if (sizesDiffer)
        {
            CPerFaceLoading loading;
            result = loading.load(file, info, desc, loadInfo);
        }
        else
        {
            CWholeLoading loading;
            result = loading.load(file, info, desc, loadInfo);
        }
    }
    else
    {
        if (superfluous)
            os::Printer::logf(ELL_WARNING,
                              "loading %s: superfluous texture data (texture file has mipmaps but texture requests "
                              "none)",
                              name);
        CPerLevelRemapLoading loading;
        result = loading.load(file, info, desc, loadInfo);
    }

    delete[] loadInfo.Buffer;
    loadInfo.Buffer = nullptr;
    if (texture->isMapped())
        texture->unmap();
    return result;
}

} // namespace video
} // namespace korin
