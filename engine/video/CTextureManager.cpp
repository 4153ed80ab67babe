/*
 * Keeps textures in a collection keyed by name and makes them from image files, images or bare
 * descriptions. A request by path or file looks for the name first; on a miss a loader that
 * accepts the file is chosen, the driver creates the texture, and the result is registered with
 * its source format and path. Requests that add a texture settle a name clash beforehand, by
 * reusing the entry or by growing a letter suffix. Flags steer naming, usage, binding and whether
 * client data is kept. Placeholder slots are plain pointers, so they are cleared when their
 * texture leaves the collection.
 */
#include "engine/video/CTextureManager.h"

#include <algorithm>
#include <cstring>

#include "engine/core/os.h"
#include "engine/io/CZipReader.h"
#include "engine/io/IFileSystem.h"
#include "engine/io/IReadFile.h"
#include "engine/video/CImageLoaderBMP.h"
#include "engine/video/CImageLoaderDDS.h"
#include "engine/video/CImageLoaderPNG.h"
#include "engine/video/CImageLoaderPVR.h"
#include "engine/video/CImageLoaderTGA.h"
#include "engine/video/CImageWriterJPG.h"
#include "engine/video/CImageWriterPNG.h"
#include "engine/video/CImageWriterTGA.h"
#include "engine/video/IImageLoader.h"
#include "engine/video/IImageWriter.h"
#include "engine/video/IVideoDriver.h"
#include "engine/video/pixelConversion.h"
#include "engine/video/pixelFormat.h"

namespace korin {
namespace video {

namespace {

// A unique name is built in one process-heap block of this size; the suffix may reach up to
// byte MaxUniqueNameEnd, the byte after it stays the terminator.
constexpr int UniqueNameBufferSize = 1016;
constexpr std::size_t MaxUniqueNameEnd = 1014;

// The driver feature that lets an empty texture be bound before its data is streamed in.
constexpr E_VIDEO_DRIVER_FEATURE FeatureBindBeforeData = static_cast<E_VIDEO_DRIVER_FEATURE>(13);

// A copy of a name for the collection, which frees it when the name leaves.
char* copyName(const char* name)
{
    if (!name)
        return nullptr;
    const std::size_t length = std::strlen(name);
    // The extra byte holds the terminator, which the memcpy below copies along with the text.
    char* copy = new char[length + 1];
    if (copy)
        std::memcpy(copy, name, length + 1);
    return copy;
}

// floor(log2(v)) for v >= 1; -1 for 0.
int floorLog2(std::uint32_t v)
{
    int result = -1;
    // Counts the shifts until nothing is left, starting from -1: 5 goes to 2, 1, 0 in three
    // shifts, giving 2.
    while (v)
    {
        v >>= 1;
        ++result;
    }
    return result;
}

// Image sizes are signed; a negative one becomes 0 here instead of wrapping to a huge unsigned
// size.
std::uint32_t nonNegative(int v) { return v > 0 ? static_cast<std::uint32_t>(v) : 0u; }

} // namespace

CTextureManager::CTextureManager(IVideoDriver* driver, io::IFileSystem* fileSystem)
    : Textures(this), Driver(driver), FileSystem(fileSystem), PlaceHolders(), Flags(ETMF_BIND_ON_CREATION)
{
    if (FileSystem)
        FileSystem->grab();

    // The order matters: getImageLoader asks the loaders from first to last and takes the first
    // that accepts the file. The false below adopts the reference each create function returns,
    // without adding a second one.
    IImageLoader* const loaders[] = {createImageLoaderBMP(), createImageLoaderTGA(), createImageLoaderPNG(),
                                     createImageLoaderDDS(), createImageLoaderPVR()};
    for (IImageLoader* loader : loaders)
        if (loader)
            Loaders.push_back(boost::intrusive_ptr<IImageLoader>(loader, false));

    // Writers are kept as raw pointers, each standing for one reference that the destructor drops.
    IImageWriter* const writers[] = {createImageWriterJPG(), createImageWriterTGA(), createImageWriterPNG()};
    for (IImageWriter* writer : writers)
        if (writer)
            Writers.push_back(writer);
}

CTextureManager::~CTextureManager()
{
    clearPlaceHolders();
    Textures.removeAll(false);
    // Raw pointers release nothing when the list is cleared, so each reference has to be given
    // back by hand first; the loaders are held by intrusive pointers and need no such loop.
    for (IImageWriter* writer : Writers)
        writer->drop();
    Writers.clear();
    Loaders.clear();
    if (FileSystem)
        FileSystem->drop();
    FileSystem = nullptr;
    // Whatever somebody else still holds leaves the slots with the collection.
    for (auto& kind : PlaceHolders)
        for (ITexture*& slot : kind)
            slot = nullptr;
}

void CTextureManager::STextureCollection::onRemove(std::uint16_t, boost::intrusive_ptr<ITexture>& value,
                                                   detail::texturemanager::STextureProperties&)
{
    // A placeholder slot holds no reference: it must not outlive the collection's.
    if (value)
        Owner->clearPlaceHolder(value->getType(), value.get());
}

// ---------------------------------------------------------------------------------------------
// Names and loaders

core::stringc CTextureManager::getHashName(const char* path) const
{
    if (!path)
        return core::stringc();
    // This flag is tested first, so it wins when absolute names are asked for as well.
    if (Flags & ETMF_OPENED_FILE_NAMES)
    {
        io::IReadFile* file = FileSystem ? FileSystem->createAndOpenFile(path) : nullptr;
        // A path that cannot be opened still gets a key, namely the path as given.
        if (!file)
            return core::stringc(path);
        const char* opened = file->getFileName();
        // The name is copied before the drop below, because the string belongs to the file object
        // and may go with it.
        core::stringc name(opened ? opened : path);
        file->drop();
        return name;
    }
    if ((Flags & ETMF_ABSOLUTE_PATH_NAMES) && FileSystem)
        return FileSystem->getAbsolutePath(core::stringc(path));
    return core::stringc(path);
}

boost::intrusive_ptr<IImageLoader> CTextureManager::getImageLoader(io::IReadFile* file) const
{
    if (!file)
        return nullptr;
    // Probing reads; the position goes back after every answer instead of reopening the file.
    const long position = file->getPos();
    // Content is asked before the extension, so a PNG file misnamed with a .tga ending still
    // reaches the loader that recognises its data.
    for (const boost::intrusive_ptr<IImageLoader>& loader : Loaders)
    {
        const bool recognised = loader->isALoadableFileFormat(file);
        file->seek(position, false);
        if (recognised)
            return loader;
    }
    // Reached only when no loader recognised the content; the file name is then the last clue, and
    // without one there is no loader.
    const char* fileName = file->getFileName();
    if (!fileName)
        return nullptr;
    for (const boost::intrusive_ptr<IImageLoader>& loader : Loaders)
        if (loader->isALoadableFileExtension(fileName))
            return loader;
    return nullptr;
}

boost::intrusive_ptr<ITexture> CTextureManager::findTexture(const char* name) const
{
    const std::uint16_t id = Textures.getId(name);
    if (id == InvalidId)
        return nullptr;
    return Textures.get(id);
}

bool CTextureManager::holds(const ITexture* texture) const
{
    if (!texture)
        return false;
    // A matching name alone is not enough: another texture may be registered under it, so the
    // pointers are compared too.
    const std::uint16_t id = Textures.getId(texture->getName());
    return id != InvalidId && Textures.get(id).get() == texture;
}

// ---------------------------------------------------------------------------------------------
// Getting textures by path and file

boost::intrusive_ptr<ITexture> CTextureManager::getTexture(const char* path, const char* name)
{
    if (!path && !name)
        return nullptr;
    // A given name is looked up as it is: the common case of a texture already known costs no copy.
    if (name)
    {
        if (boost::intrusive_ptr<ITexture> existing = findTexture(name))
            return existing;
    }
    // Without a given name the key depends on the flags and may differ from the path, for instance
    // as an absolute path, so a second lookup is needed under the derived key.
    const core::stringc key = name ? core::stringc(name) : getHashName(path);
    if (!name)
    {
        if (boost::intrusive_ptr<ITexture> existing = findTexture(key.c_str()))
            return existing;
    }

    // A name without a path can only find a registered texture; with nothing to open, it ends in
    // the error branch below.
    io::IReadFile* file = (path && FileSystem) ? FileSystem->createAndOpenFile(path) : nullptr;
    if (!file)
    {
        os::Printer::log("Could not find texture file", path ? path : "", ELL_ERROR);
        return nullptr;
    }
    boost::intrusive_ptr<ITexture> texture = getTextureInternal(file, key, false);
    // Gives back the reference from createAndOpenFile; this method opened the file, whereas the
    // overload taking a file leaves it to its caller.
    file->drop();
    return texture;
}

boost::intrusive_ptr<ITexture> CTextureManager::getTexture(io::IReadFile* file, const char* name, bool reuse)
{
    if (!file)
        return nullptr;
    // The caller's name is used as it stands, and only a missing one is derived from the file's
    // name through the flags.
    const core::stringc key = name ? core::stringc(name) : getHashName(file->getFileName());
    if (boost::intrusive_ptr<ITexture> existing = findTexture(key.c_str()))
        return existing;
    return getTextureInternal(file, key, reuse);
}

boost::intrusive_ptr<ITexture> CTextureManager::getTextureInternal(io::IReadFile* file, const core::stringc& name,
                                                                   bool reuse)
{
    if (!file)
        return nullptr;

    // A zip archive stands for its member of the same name.
    const long start = file->getPos();
    // A file shorter than four bytes fails the length test and is treated as an ordinary image.
    unsigned char signature[4] = {};
    const bool zipped = file->read(signature, 4) == 4 && signature[0] == 0x50 && signature[1] == 0x4B &&
                        signature[2] == 0x03 && signature[3] == 0x04;
    // Puts the position back whatever the answer was, so that the archive reader or the image
    // loader starts where the caller left the file.
    file->seek(start, false);

    io::IReadFile* source = file;
    io::IReadFile* entry = nullptr;
    if (zipped)
    {
        io::CZipReader* archive = new io::CZipReader(file, true, true);
        if (archive)
        {
            entry = archive->openFile(file->getFileName());
            archive->drop();
        }
        // If the archive has no such member, this is null, no load is tried and the failure is
        // logged below.
        source = entry;
    }

    boost::intrusive_ptr<ITexture> texture;
    E_PIXEL_FORMAT format = EPF_UNKNOWN;
    if (source)
        texture = loadTextureFromFile(source, name.c_str(), format, reuse);

    if (texture)
    {
        os::Printer::log("Loaded texture", file->getFileName(), ELL_INFORMATION);
        // The source path recorded is that of the file actually decoded, which for an archive is
        // the member. It must be read before the entry is dropped below.
        addTexture(texture, format, source->getFileName());
    }
    else
        os::Printer::log("Could not load texture", file->getFileName(), ELL_ERROR);

    if (entry)
        entry->drop();
    return texture;
}

// ---------------------------------------------------------------------------------------------
// Making textures

E_BUFFER_USAGE CTextureManager::newTextureUsage() const
{
    // System usage takes precedence when both flags are set; static is what remains when neither
    // is.
    if (Flags & ETMF_SYSTEM_TEXTURES)
        return EBU_SYSTEM;
    if (Flags & ETMF_DYNAMIC_TEXTURES)
        return EBU_DYNAMIC;
    return EBU_STATIC;
}

bool CTextureManager::driverWantsMipmaps() const { return Driver && (Driver->getOptions() & EVDO_TEXTURE_UPLOAD); }

STextureDesc CTextureManager::makeDescription(E_PIXEL_FORMAT format, std::uint32_t width, std::uint32_t height) const
{
    STextureDesc desc;
    desc.Type = ETT_2D;
    desc.PixelFormat = format;
    desc.Layout = ETL_LINEAR;
    desc.Usage = newTextureUsage();
    desc.Width = width;
    desc.Height = height;
    desc.Depth = 1;
    // Mipmaps follow the driver's options and not the image, so a texture may have levels for
    // which the image brings no data.
    desc.HasMipmaps = driverWantsMipmaps();
    desc.IsRenderTarget = false;
    return desc;
}

boost::intrusive_ptr<ITexture> CTextureManager::loadTextureFromFile(io::IReadFile* file, const char* name,
                                                                    E_PIXEL_FORMAT& sourceFormat, bool reuse)
{
    (void)reuse;
    // Set before the first return, so a caller never reads a stale format after an early failure.
    sourceFormat = EPF_UNKNOWN;
    if (!file || !Driver)
        return nullptr;
    const boost::intrusive_ptr<IImageLoader> loader = getImageLoader(file);
    if (!loader)
        return nullptr;

    // Loaders without a texture interface decode into an image first, and createTextureFromImage
    // then takes care of format, pitch and binding.
    if (!loader->hasTextureLoadInterface())
    {
        const boost::intrusive_ptr<CImage> image = loader->loadImage(file);
        if (!image)
            return nullptr;
        // The format of the image is reported, not that of the texture, which the driver may have
        // created in another one.
        sourceFormat = image->getPixelFormat();
        return createTextureFromImage(name, image);
    }

    // DDS and PVR data go straight into the texture's levels.
    const long start = file->getPos();
    STextureDesc desc;
    if (!loader->loadTextureHeader(file, desc))
    {
        os::Printer::logf(ELL_ERROR, "loading %s: corrupt header", file->getFileName());
        return nullptr;
    }
    sourceFormat = desc.PixelFormat;
    // The one description serves two readers. The driver must see whether mipmaps are wanted,
    // while loadTextureData must see whether the file contains them, so the file's answer is saved
    // here and put back after the texture is created.
    const bool fileHasMipmaps = desc.HasMipmaps;
    desc.Usage = newTextureUsage();
    desc.HasMipmaps = driverWantsMipmaps();
    boost::intrusive_ptr<ITexture> texture = Driver->createTexture(name, desc);
    desc.HasMipmaps = fileHasMipmaps;
    if (!texture)
        return nullptr;

    texture->setData(nullptr, true, !fileHasMipmaps);
    const bool keep = (Flags & ETMF_KEEP_CLIENT_DATA) != 0;
    const bool bindOnCreation = (Flags & ETMF_BIND_ON_CREATION) != 0;
    // Binding this early is limited to textures that are bound on creation and do not keep their
    // client data, on drivers that report the feature.
    if (Driver->queryFeature(FeatureBindBeforeData) && bindOnCreation && !keep)
        texture->bind(false);

    // Reading the header moved the position; the data pass starts again from the beginning of the
    // image.
    file->seek(start, false);
    if (!loader->loadTextureData(file, texture, desc))
    {
        os::Printer::logf(ELL_ERROR, "loading %s: failed to load data", file->getFileName());
        // The local pointer holds the reference received from the driver, so returning null lets
        // the partly loaded texture go. It has not been registered yet.
        return nullptr;
    }

    // The early bind may or may not have happened. An unbound texture is bound now if the flags
    // ask for it; a bound one is bound again only if it still has client data that need not be
    // kept.
    if (!(texture->getStateFlags() & ITexture::ESF_BOUND))
    {
        if (bindOnCreation)
            texture->bind(!keep);
    }
    else if (texture->getData() && !keep)
        texture->bind(true);
    return texture;
}

void CTextureManager::loadTextureFromFile(boost::intrusive_ptr<ITexture>& texture, io::IReadFile* file,
                                          const char* name, E_PIXEL_FORMAT& sourceFormat, bool reuse)
{
    texture = loadTextureFromFile(file, name, sourceFormat, reuse);
}

boost::intrusive_ptr<ITexture> CTextureManager::createTextureFromImage(const char* name,
                                                                       const boost::intrusive_ptr<CImage>& image)
{
    if (!image || !Driver)
        return nullptr;
    const core::dimension2d<int> size = image->getDimension();
    const E_PIXEL_FORMAT imageFormat = image->getPixelFormat();
    boost::intrusive_ptr<ITexture> texture =
        Driver->createTexture(name, makeDescription(imageFormat, nonNegative(size.Width), nonNegative(size.Height)));
    if (!texture)
        return nullptr;

    const bool keep = (Flags & ETMF_KEEP_CLIENT_DATA) != 0;
    const bool bindOnCreation = (Flags & ETMF_BIND_ON_CREATION) != 0;
    // The driver may have created another size than requested, so the copying below works with the
    // texture's own dimensions.
    const std::uint32_t width = texture->getWidth();
    const std::uint32_t height = texture->getHeight();
    // The image has a full mip chain when its level count equals floorLog2 of its larger side: 256
    // x 64 must report 8. The inner maximum with 0 covers empty sizes, for which floorLog2 gives
    // -1.
    const bool chain = image->getLevelCount() ==
                       static_cast<std::uint32_t>(std::max(floorLog2(nonNegative(size.Width)),
                                                           std::max(floorLog2(nonNegative(size.Height)), 0)));

    // Without pixels the texture is given no data pointer, and the copying branch is skipped.
    if (!image->getData())
        texture->setData(nullptr, false, !chain);
    else
    {
        const E_PIXEL_FORMAT textureFormat = texture->getPixelFormat();
        const std::uint64_t texturePitch = pixel_format::computePitch(textureFormat, width);
        const bool sameFormat = textureFormat == imageFormat;
        // Rows can carry padding, so equal formats and widths do not yet mean equal memory
        // layouts.
        const bool samePitch = texturePitch == image->getPitch();
        const bool sameSize = texture->getSizeInBytes() == image->getDataSize();
        // Level 0 of the texture is read from the image: a texture larger than the image (a
        // driver that changed the size) would read past the image's data.
        const bool fits = width <= nonNegative(size.Width) && height <= nonNegative(size.Height);

        // The image's memory is used directly only if nothing has to be converted, the client data
        // is not kept and the texture is bound at once. With several levels and a full chain the
        // total sizes must match as well, or the lower levels would lie at other offsets than the
        // texture expects.
        if (sameFormat && !keep && bindOnCreation && samePitch && fits &&
            (texture->getLevelCount() == 1 || !chain || sameSize))
            texture->setData(image->getData(), false, !chain);
        else
        {
            // Without a full chain only level 0 is copied, so its size is enough.
            const std::uint64_t bytes = chain ? texture->getSizeInBytes() : texture->getLevelSize(0);
            unsigned char* copy = (fits && bytes > 0) ? new unsigned char[bytes] : nullptr;
            // Also taken when the texture is larger than the image: fits is then false, no block
            // is allocated and the caller gets no texture.
            if (!copy)
                return nullptr;
            // The true, against the false used for the image's own memory, goes with a block that
            // this method allocates and does not delete itself.
            texture->setData(copy, true, !chain);

            if (!sameFormat)
                os::Printer::logf(ELL_WARNING, "adding texture %s: slow path pixel format conversion from %s to %s",
                                  name ? name : "", pixel_format::getName(imageFormat),
                                  pixel_format::getName(textureFormat));
            else if (!keep && (!samePitch || (texture->getLevelCount() > 1 && !sameSize)))
                os::Printer::logf(ELL_WARNING, "adding texture %s: repacking", name ? name : "");

            // The last level is included in the loop, so a texture of 9 levels with a full chain
            // runs from 0 to 8, and any image without one runs level 0 alone.
            const unsigned lastLevel = chain ? texture->getLevelCount() - 1u : 0u;
            std::uint32_t w = width;
            std::uint32_t h = height;
            for (unsigned level = 0; level <= lastLevel; ++level)
            {
                const void* sourceData = image->getLevelData(level);
                SMapTextureWrite map(texture, ETCMF_POSITIVE_X, static_cast<std::uint8_t>(level));
                // With a uniform pitch every level uses the row length of level 0. For a width of
                // 256, level 2 has rows of 256 pixels in that layout and of 64 in the others; the
                // maximum keeps narrow levels at 1.
                const std::uint32_t pitchWidth =
                    texture->getLayout() == ETL_LINEAR_UNIFORM_PITCH ? width : std::max(1u, width >> level);
                const std::uint64_t pitch = pixel_format::computePitch(textureFormat, pitchWidth);
                // Level 0 rows are read with the image's own pitch, which need not be the natural one.
                const unsigned sourcePitch = level == 0 ? image->getPitch() : 0u;
                // One level that cannot be read, mapped or converted fails the whole texture, so a
                // partly filled one is not handed out.
                if (!sourceData || !map.Pointer ||
                    !pixel_format::convert(imageFormat, sourceData, sourcePitch, textureFormat, map.Pointer,
                                           static_cast<unsigned>(pitch), w, h, false))
                    return nullptr;
                // Each side halves but stops at 1, so 8 x 2 continues as 4 x 1, 2 x 1 and 1 x 1.
                w = std::max(1u, w >> 1);
                h = std::max(1u, h >> 1);
            }
        }
    }

    // Comes after the levels are filled, so that the bind finds complete data; the argument is
    // false when client data is to be kept.
    if (bindOnCreation)
        texture->bind(!keep);
    // A texture that still shares the image's memory keeps the image alive with it.
    if (image->getData() && texture->getData() == image->getData())
        texture->setSourceImage(image);
    return texture;
}

std::uint16_t CTextureManager::addTexture(const boost::intrusive_ptr<ITexture>& texture, E_PIXEL_FORMAT sourceFormat,
                                          const char* sourcePath)
{
    if (!texture)
        return InvalidId;
    // The key is a fresh copy because the collection frees its names, while the texture goes on
    // using its own string.
    const std::uint16_t id = Textures.insert(copyName(texture->getName()), texture, true);
    if (id == InvalidId)
        return InvalidId;
    // Properties are reached through the id, so they can be filled in only after the insert has
    // succeeded.
    detail::texturemanager::STextureProperties& properties = Textures.getProperties(id);
    properties.SourceFormat = sourceFormat;
    if (sourcePath)
        properties.SourcePath = sourcePath;
    texture->setID(id);
    return id;
}

std::pair<boost::intrusive_ptr<ITexture>, const char*>
CTextureManager::getTexture(const char* name, bool reuse, core::SScopedProcessArray<char>& nameBuffer) const
{
    // A caller reads the pair in order: a texture in first is the answer; otherwise second is the
    // name to create under. That name is either the caller's own string or a pointer into
    // nameBuffer, which must therefore outlive its use.
    std::pair<boost::intrusive_ptr<ITexture>, const char*> result(nullptr, name);
    if (!name)
        return result;
    boost::intrusive_ptr<ITexture> existing = findTexture(name);
    if (!existing)
        return result;
    if (reuse)
    {
        os::Printer::logf(ELL_INFORMATION, "adding texture %s: name exists already", name);
        result.first = existing;
        return result;
    }

    // The name followed by A … Z, then AA … AZ, then BAA …: capital letters behind the name.
    const std::size_t length = std::strlen(name);
    // A name of 1013 characters is the longest that can get a suffix, its first letter then
    // landing on byte 1013.
    char* buffer = length < MaxUniqueNameEnd ? static_cast<char*>(core::allocProcessBuffer(UniqueNameBufferSize))
                                             : nullptr;
    bool unique = false;
    if (buffer)
    {
        // Zeroing the whole block means that the byte after the last letter is a terminator,
        // however far the suffix grows.
        std::memset(buffer, 0, UniqueNameBufferSize);
        std::memcpy(buffer, name, length);
        std::size_t last = length;
        buffer[last] = 'A';
        unique = true;
        // Each pass tries one candidate and ends on the first that is not registered; for a taken
        // "wall" the first is "wallA".
        while (Textures.getId(buffer) != InvalidId)
        {
            if (buffer[last] != 'Z')
            {
                ++buffer[last];
                continue;
            }
            // Growing would put a letter past byte 1014 and take the last terminator, so the
            // search gives up here.
            if (last + 1 > MaxUniqueNameEnd)
            {
                unique = false;
                break;
            }
            // After ...Z comes one letter more: the Zs at the end turn to A and the letter
            // before them goes up (all A when every letter was Z).
            buffer[last + 1] = 'A';
            // Walks back from the end and carries like an odometer: suffix Z becomes AA, AZ
            // becomes BAA and BAZ becomes BBAA. The stop at length keeps the carry out of the
            // original name.
            for (std::size_t i = last;; --i)
            {
                if (buffer[i] != 'Z')
                {
                    ++buffer[i];
                    break;
                }
                buffer[i] = 'A';
                if (i == length)
                    break;
            }
            ++last;
        }
    }
    if (!unique)
    {
        core::releaseProcessBuffer(buffer);
        os::Printer::logf(ELL_ERROR, "adding texture %s: Could not generate a unique name", name);
        // When no free name is found the caller receives the existing texture, even though reuse
        // was not asked for.
        result.first = existing;
        return result;
    }
    // Ownership passes to the caller's holder, which keeps the returned name valid after this
    // method ends.
    nameBuffer.reset(buffer);
    result.second = buffer;
    return result;
}

boost::intrusive_ptr<ITexture> CTextureManager::addTexture(const char* name, const STextureDesc& desc, bool reuse)
{
    if (!Driver)
        return nullptr;
    // A null name stays null: the driver makes the texture without one.
    core::SScopedProcessArray<char> nameBuffer;
    // The holder is declared outside this call so that a generated name is still alive when the
    // driver reads it below.
    const std::pair<boost::intrusive_ptr<ITexture>, const char*> resolved = getTexture(name, reuse, nameBuffer);
    if (resolved.first)
        return resolved.first;
    boost::intrusive_ptr<ITexture> texture = Driver->createTexture(resolved.second, desc);
    if (texture)
        addTexture(texture, desc.PixelFormat, nullptr);
    return texture;
}

boost::intrusive_ptr<ITexture> CTextureManager::addTexture(const core::dimension2d<int>& size, const char* name,
                                                           E_PIXEL_FORMAT format, bool reuse)
{
    // Negative sides are turned into 0 before they reach the description, whose sizes are
    // unsigned.
    return addTexture(name, makeDescription(format, nonNegative(size.Width), nonNegative(size.Height)), reuse);
}

boost::intrusive_ptr<ITexture> CTextureManager::addTexture(const char* name, const boost::intrusive_ptr<CImage>& image,
                                                           bool reuse)
{
    if (!image)
        return nullptr;
    core::SScopedProcessArray<char> nameBuffer;
    const std::pair<boost::intrusive_ptr<ITexture>, const char*> resolved = getTexture(name, reuse, nameBuffer);
    boost::intrusive_ptr<ITexture> texture = resolved.first;
    if (!texture)
    {
        // Uses the resolved name, so a clash without reuse creates the texture under the suffixed
        // name and leaves the existing entry alone.
        texture = createTextureFromImage(resolved.second, image);
        if (!texture)
            return nullptr;
        addTexture(texture, image->getPixelFormat(), nullptr);
    }
    texture->setSourceImage(image);
    return texture;
}

// ---------------------------------------------------------------------------------------------
// Removing and renaming

bool CTextureManager::removeTexture(ITexture* texture)
{
    if (!holds(texture))
        return false;
    // The collection's onRemove forgets the texture as a placeholder.
    return Textures.remove(Textures.getId(texture->getName()), false);
}

bool CTextureManager::removeTexture(boost::intrusive_ptr<ITexture>& texture)
{
    if (!texture)
        return false;
    ITexture* const raw = texture.get();
    // Must be determined while the caller's reference still protects the object. If it is held,
    // the collection's own reference keeps the raw pointer valid after the reset.
    const bool held = holds(raw);
    texture.reset();
    // A texture the collection does not hold may be gone now; only a held one is looked at.
    return held && removeTexture(raw);
}

bool CTextureManager::renameTexture(const boost::intrusive_ptr<ITexture>& texture, const char* newName)
{
    if (!texture || !newName)
        return false;
    if (!holds(texture.get()))
        return false;
    // The collection takes this copy over only when the rename succeeds; on failure it is still
    // owned here and is deleted below.
    char* key = copyName(newName);
    if (!key || !Textures.rename(Textures.getId(texture->getName()), key, true))
    {
        delete[] key;
        return false;
    }
    // Changed only after the collection has accepted the new key. Lookups such as holds go through
    // the texture's own name, so the two must stay equal for the texture to be found and removed
    // later.
    texture->Name = newName;
    return true;
}

void CTextureManager::addExternalImageLoader(const boost::intrusive_ptr<IImageLoader>& loader)
{
    if (loader)
        Loaders.push_back(loader);
}

void CTextureManager::addExternalImageWriter(IImageWriter* writer)
{
    if (!writer)
        return;
    // The caller keeps its own reference; this one is for the list and is matched by the drop in
    // the destructor.
    writer->grab();
    Writers.push_back(writer);
}

} // namespace video
} // namespace korin
