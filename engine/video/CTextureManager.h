#pragma once
// The named textures of one video driver. The manager maps texture names to 16-bit ids, finds
// the image loader for a file (by content first, then by name), loads textures from plain or
// zipped files, makes textures from images and descriptions, invents unique names on request,
// decides when a new texture is uploaded and whether its CPU copy survives, and keeps the
// placeholder textures drawn in place of missing ones. The driver creates it and destroys it
// with itself; everything runs on the engine thread.

#include <cstdint>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "engine/core/SIDedCollection.h"
#include "engine/core/dimension2d.h"
#include "engine/core/korinMemory.h"
#include "engine/core/position2d.h"
#include "engine/core/processBuffer.h"
#include "engine/video/CImage.h"
#include "engine/video/EPixelFormat.h"
#include "engine/video/ETextureTypes.h"
#include "engine/video/ITexture.h"
#include "engine/video/SColor.h"

namespace korin {
namespace io {
class IFileSystem;
class IReadFile;
} // namespace io

namespace video {

class IVideoDriver;
class IImageLoader;
class IImageWriter;

namespace detail {
namespace texturemanager {

// What the manager remembers of each name beside its texture.
struct STextureProperties
{
    // The name of the file the texture was loaded from; empty otherwise.
    core::stringc SourcePath;
    // The pixel format of the file or image it came from.
    E_PIXEL_FORMAT SourceFormat = EPF_UNKNOWN;
};

typedef core::detail::SIDedCollection<boost::intrusive_ptr<ITexture>, std::uint16_t, STextureProperties>
    STextureCollectionBase;

} // namespace texturemanager
} // namespace detail

class CTextureManager
{
public:
    // Bits of Flags.
    enum E_TEXTURE_MANAGER_FLAG : std::uint32_t
    {
        // Uploads keep the CPU copy; images are never shared as texture memory.
        ETMF_KEEP_CLIENT_DATA = 0x01,
        // A texture made from a file or an image is uploaded at once.
        ETMF_BIND_ON_CREATION = 0x02,
        // A default texture name is the file system's absolute path of the path.
        ETMF_ABSOLUTE_PATH_NAMES = 0x04,
        // A default texture name is the name of the file opened for the path (before 0x04).
        ETMF_OPENED_FILE_NAMES = 0x08,
        // New textures from files, images and sizes are dynamic.
        ETMF_DYNAMIC_TEXTURES = 0x10,
        // New textures are system textures (before 0x10).
        ETMF_SYSTEM_TEXTURES = 0x20
    };

    std::uint32_t getFlags() const { return Flags; }
    void setFlag(E_TEXTURE_MANAGER_FLAG flag, bool on) { Flags = on ? (Flags | flag) : (Flags & ~flag); }

    enum E_PLACE_HOLDER
    {
        EPH_NOT_FOUND = 0,
        EPH_BIND_FAILED,
        EPH_COUNT
    };

    typedef detail::texturemanager::STextureCollectionBase TextureCollection;

    static constexpr std::uint16_t InvalidId = TextureCollection::InvalidId;

    // Holds one reference to the file system; the driver owns the manager and is not counted.
    CTextureManager(IVideoDriver* driver, io::IFileSystem* fileSystem);
    ~CTextureManager();

    CTextureManager(const CTextureManager&) = delete;
    CTextureManager& operator=(const CTextureManager&) = delete;

    // The texture under `name` (the default name of `path` when null), loaded from the file at
    // `path` when there is none yet.
    boost::intrusive_ptr<ITexture> getTexture(const char* path, const char* name = nullptr);
    // The texture under `name` (the default name of the file's name when null), loaded from
    // the open file when there is none yet.
    boost::intrusive_ptr<ITexture> getTexture(io::IReadFile* file, const char* name = nullptr, bool reuse = false);
    // The default texture name of a path.
    core::stringc getHashName(const char* path) const;
    // The first loader that recognises the file by its content, else by its name; the file's
    // read position is kept.
    boost::intrusive_ptr<IImageLoader> getImageLoader(io::IReadFile* file) const;

    // An empty texture of a description. With `reuse` an existing texture of the name is
    // returned; otherwise a taken name gets a suffix of capital letters.
    boost::intrusive_ptr<ITexture> addTexture(const char* name, const STextureDesc& desc, bool reuse = false);
    // An empty 2D texture of a size.
    boost::intrusive_ptr<ITexture> addTexture(const core::dimension2d<int>& size, const char* name,
                                              E_PIXEL_FORMAT format = EPF_A8R8G8B8, bool reuse = false);
    // A texture made from an image, which becomes its source image.
    boost::intrusive_ptr<ITexture> addTexture(const char* name, const boost::intrusive_ptr<CImage>& image,
                                              bool reuse = false);
    // Inserts a texture under its own name, which must not be taken; returns its new id
    // (InvalidId for a null texture or a name the collection refuses).
    std::uint16_t addTexture(const boost::intrusive_ptr<ITexture>& texture, E_PIXEL_FORMAT sourceFormat,
                             const char* sourcePath);

    // A texture made from an image, not inserted.
    boost::intrusive_ptr<ITexture> createTextureFromImage(const char* name, const boost::intrusive_ptr<CImage>& image);
    // A texture read from a file, not inserted; `sourceFormat` gets the file's pixel format.
    boost::intrusive_ptr<ITexture> loadTextureFromFile(io::IReadFile* file, const char* name,
                                                       E_PIXEL_FORMAT& sourceFormat, bool reuse = false);
    // The same, handing the new texture (or null) back through `texture`.
    void loadTextureFromFile(boost::intrusive_ptr<ITexture>& texture, io::IReadFile* file, const char* name,
                             E_PIXEL_FORMAT& sourceFormat, bool reuse = false);
    // Reads a texture from a file (or from the member of a zip archive of the file's name) and
    // inserts it under `name`.
    boost::intrusive_ptr<ITexture> getTextureInternal(io::IReadFile* file, const core::stringc& name, bool reuse);
    // Resolves a name for creation: the existing texture (with reuse, or when no unique name
    // could be made) or null, and the name to create under. A unique name lives in nameBuffer.
    std::pair<boost::intrusive_ptr<ITexture>, const char*>
    getTexture(const char* name, bool reuse, core::SScopedProcessArray<char>& nameBuffer) const;

    // Removes the texture from the collection unless somebody besides the collection holds it.
    bool removeTexture(ITexture* texture);
    // Drops the caller's reference first, then removes as above.
    bool removeTexture(boost::intrusive_ptr<ITexture>& texture);
    bool renameTexture(const boost::intrusive_ptr<ITexture>& texture, const char* newName);

    // Loaders and writers asked after the built-in ones; null is ignored.
    void addExternalImageLoader(const boost::intrusive_ptr<IImageLoader>& loader);
    // Takes a reference of its own.
    void addExternalImageWriter(IImageWriter* writer);

    // Placeholders: 1×1 textures of one colour drawn in place of a missing texture or one that
    // failed to upload; made on first use, kept in the collection, not counted by the slots.
    ITexture* getPlaceHolder(E_PLACE_HOLDER kind, E_TEXTURE_TYPE type);
    // Type ETT_UNKNOWN takes the texture's own type.
    void setPlaceHolder(E_PLACE_HOLDER kind, const boost::intrusive_ptr<ITexture>& texture,
                        E_TEXTURE_TYPE type = ETT_UNKNOWN);
    // Forgets the texture in both kinds' slots of the type.
    void clearPlaceHolder(E_TEXTURE_TYPE type, ITexture* texture);
    // Forgets the placeholders that only the collection still holds.
    void clearPlaceHolders();

    boost::intrusive_ptr<CImage> createImage(E_PIXEL_FORMAT format, const core::dimension2d<int>& size);
    boost::intrusive_ptr<CImage> createImage(E_PIXEL_FORMAT format, const boost::intrusive_ptr<CImage>& image);
    boost::intrusive_ptr<CImage> createImage(const boost::intrusive_ptr<CImage>& image, const core::position2d<int>& pos,
                                             const core::dimension2d<int>& size);
    boost::intrusive_ptr<CImage> createImageFromData(E_PIXEL_FORMAT format, const core::dimension2d<int>& size,
                                                     void* data, bool wrap = false, bool own = true);
    boost::intrusive_ptr<CImage> createImageFromFile(io::IReadFile* file) const;
    boost::intrusive_ptr<CImage> createImageFromFile(const char* path) const;
    // Writes through the first writer that accepts the name and succeeds.
    bool writeImageToFile(const boost::intrusive_ptr<CImage>& image, const char* fileName, unsigned parameter = 0);

    // Clears the alpha of the pixels of the key colour (A1R5G5B5 and A8R8G8B8 textures).
    void makeColorKeyTexture(const boost::intrusive_ptr<ITexture>& texture, SColor key) const;
    // The same with the colour of the pixel at keyPixel; a pixel outside the texture is refused.
    void makeColorKeyTexture(const boost::intrusive_ptr<ITexture>& texture,
                             const core::position2d<int>& keyPixel) const;
    // Turns a height map into a normal map (A1R5G5B5 and A8R8G8B8 textures).
    void makeNormalMapTexture(const boost::intrusive_ptr<ITexture>& texture, float amplitude) const;

    // The driver lost its resources: every bound texture lets go of its driver object.
    void clearDriverSpecificResources();
    // Every texture, in name order, forgets its driver objects; returns how many.
    unsigned unloadAllTexture() const;
    // Rebuilds one texture per call, in name order; cursor starts at 0 and ends at -1.
    void loadAllTexture(int& cursor);

    // The collection of named textures.
    TextureCollection& getTextures() { return Textures; }
    const TextureCollection& getTextures() const { return Textures; }

private:
    // The collection tells the manager of every texture that leaves it, so that no
    // placeholder slot outlives the collection's reference.
    class STextureCollection : public TextureCollection
    {
    public:
        explicit STextureCollection(CTextureManager* owner) : Owner(owner) {}

    protected:
        void onRemove(std::uint16_t id, boost::intrusive_ptr<ITexture>& value,
                      detail::texturemanager::STextureProperties& properties) override;

    private:
        CTextureManager* Owner;
    };

    // The description of a new 2D texture of a file, image or size.
    STextureDesc makeDescription(E_PIXEL_FORMAT format, std::uint32_t width, std::uint32_t height) const;
    E_BUFFER_USAGE newTextureUsage() const;
    bool driverWantsMipmaps() const;
    boost::intrusive_ptr<ITexture> findTexture(const char* name) const;
    // True when the collection holds this very texture under its name.
    bool holds(const ITexture* texture) const;
    void makeColorKey(const boost::intrusive_ptr<ITexture>& texture, bool fromPixel, SColor key,
                      const core::position2d<int>& keyPixel) const;

    STextureCollection Textures;
    IVideoDriver* Driver;
    io::IFileSystem* FileSystem;
    std::vector<boost::intrusive_ptr<IImageLoader>, core::SAllocator<boost::intrusive_ptr<IImageLoader>>> Loaders;
    std::vector<IImageWriter*, core::SAllocator<IImageWriter*>> Writers;
    ITexture* PlaceHolders[EPH_COUNT][ETT_COUNT];

public:
    // E_TEXTURE_MANAGER_FLAG bits; users of the manager read and write them directly.
    std::uint32_t Flags;
};

} // namespace video
} // namespace korin
