#pragma once
// The driver-independent half of every texture: its name and id, the description it was
// made from, the sizes of its mip levels, an optional CPU copy of the pixel data with a dirty
// bit per level and face, the sampling state with a dirty bit per parameter, and the
// bookkeeping of nested maps. Each driver derives its own texture class and implements the
// eight driver operations. Textures are made by the driver, held through intrusive pointers
// and normally owned by the texture manager's collection.

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "engine/core/IReferenceCounted.h"
#include "engine/core/korinMemory.h"
#include "engine/video/CImage.h"
#include "engine/video/EBufferTypes.h"
#include "engine/video/EDriverTypes.h"
#include "engine/video/EPixelFormat.h"
#include "engine/video/ERenderStates.h"
#include "engine/video/ETextureTypes.h"

namespace korin {
namespace io {
class IAttributes;
class IReadFile;
struct SAttributeReadWriteOptions;
} // namespace io

namespace video {

class CTextureManager;
class IImageLoader;
class IVideoDriver;

// The record every texture is made from.
struct STextureDesc
{
    // The texture manager's defaults: a 1×1 A8R8G8B8 2D texture without mipmaps.
    STextureDesc()
        : Type(ETT_2D), PixelFormat(EPF_A8R8G8B8), Layout(ETL_LINEAR), Usage(EBU_STATIC), Width(1), Height(1),
          Depth(1), HasMipmaps(false), IsRenderTarget(false)
    {
    }

    E_TEXTURE_TYPE Type;
    E_PIXEL_FORMAT PixelFormat;
    E_TEXTURE_LAYOUT Layout;
    // Static, dynamic, stream or system.
    E_BUFFER_USAGE Usage;
    std::uint32_t Width;
    std::uint32_t Height;
    // Slices; used by 3D textures only.
    std::uint32_t Depth;
    bool HasMipmaps;
    bool IsRenderTarget;
};

class ITexture : public IReferenceCounted
{
public:
    // State flags.
    enum E_STATE_FLAG : std::uint8_t
    {
        // The texture owns its CPU data (array delete).
        ESF_OWNS_DATA = 0x01,
        // The CPU data holds only level 0 of each face.
        ESF_ONLY_LEVEL0 = 0x02,
        ESF_RENDER_TARGET = 0x04,
        // The driver holds the texture.
        ESF_BOUND = 0x08,
        ESF_BIND_FAILED = 0x10,
        // The open map goes through the driver.
        ESF_DRIVER_MAPPED = 0x20,
        // Level 0 of face 0 is mapped.
        ESF_LEVEL0_MAPPED = 0x40
    };

    // Dirty-mask bits.
    enum E_DIRTY_FLAG : std::uint16_t
    {
        // The CPU data must be uploaded; the level-dirty bits say which levels.
        EDF_DATA = 0x0001,
        // The driver's own bit; cleared whenever the CPU data is released.
        EDF_DRIVER = 0x0002,
        EDF_MIN_FILTER = 0x0004,
        EDF_MAG_FILTER = 0x0008,
        EDF_WRAP_S = 0x0010,
        EDF_WRAP_T = 0x0020,
        EDF_WRAP_R = 0x0040,
        EDF_ANISOTROPY = 0x0080,
        EDF_LOD_BIAS = 0x0100,
        EDF_MIN_LOD = 0x0200,
        EDF_MAX_LOD = 0x0400,
        EDF_COMPARE_R_TO_TEXTURE = 0x0800,
        EDF_RESERVED = 0x1000,
        // What a new texture starts with: everything but the driver's bit.
        EDF_ALL = 0x1FFD
    };

    static constexpr unsigned MaxMapNesting = 31;

    ITexture(const char* name, IVideoDriver* driver, const STextureDesc& description);
    // Releases the CPU data, the source file, the source image, the level table and the name.
    ~ITexture() override;

    ITexture(const ITexture&) = delete;
    ITexture& operator=(const ITexture&) = delete;

    // The key under which the texture manager knows the texture.
    const char* getName() const { return Name.c_str(); }
    // The id in the texture manager's collection; 0xFFFF while it has none.
    unsigned short getID() const { return ID; }
    void setID(unsigned short id) { ID = id; }

    IVideoDriver* getDriver() const { return Driver; }
    // The creating driver's type; the null driver's when there is none.
    E_DRIVER_TYPE getDriverType() const;

    E_TEXTURE_TYPE getType() const { return static_cast<E_TEXTURE_TYPE>(bits(0, 2)); }
    E_TEXTURE_LAYOUT getLayout() const { return static_cast<E_TEXTURE_LAYOUT>(bits(2, 2)); }
    E_PIXEL_FORMAT getPixelFormat() const { return static_cast<E_PIXEL_FORMAT>(bits(4, 6)); }
    E_BUFFER_USAGE getUsage() const { return static_cast<E_BUFFER_USAGE>(bits(10, 2)); }
    std::uint32_t getWidth() const { return Width; }
    std::uint32_t getHeight() const { return Height; }
    // 1 for every type but 3D.
    std::uint32_t getDepth() const { return Depth; }
    std::uint8_t getLevelCount() const { return LevelCount; }
    // 6 for a cube map, else 1.
    unsigned getFaceCount() const { return getType() == ETT_CUBE_MAP ? 6u : 1u; }
    bool isRenderTarget() const { return (StateFlags & ESF_RENDER_TARGET) != 0; }

    // Offset of `level` within one face (the sum of the sizes of the levels before it); the
    // size of a whole face for `level` = the level count.
    std::uint64_t getLevelOffset(unsigned level) const;
    std::uint64_t getLevelSize(unsigned level) const { return getLevelOffset(level + 1) - getLevelOffset(level); }
    // True when level `level` of face `face` changed since the last upload.
    bool isLevelDirty(unsigned face, unsigned level) const;

    // Bytes of the CPU copy: one face (level 0 only, or every level); for a cube map that
    // plus five faces each rounded up to 128 bytes.
    std::uint64_t getSizeInBytes() const;

    // The CPU copy; null when there is none.
    void* getData() const { return Data; }
    // Replaces the CPU copy. With `onlyLevel0` (and several levels) it holds only level 0
    // of each face.
    void setData(void* data, bool takeOwnership, bool onlyLevel0);
    bool hasOnlyClientLevel0() const { return (StateFlags & ESF_ONLY_LEVEL0) != 0; }

    // Opens a map of one face and level. Null for a face or level the texture lacks, for a
    // nested request of another face or level, when the maps are nested MaxMapNesting deep,
    // and when no CPU copy can be had. A CPU map marks the level dirty, whatever the access.
    void* map(E_BUFFER_MAP_ACCESS access, E_TEXTURE_CUBE_MAP_FACE face = ETCMF_POSITIVE_X, std::uint8_t level = 0);
    // Closes one level of nesting; the last one ends a driver map.
    void unmap();
    // map(read and write on the CPU copy, face 0, level 0); the argument is ignored.
    void* lock(bool readOnly = false);
    void unlock() { unmap(); }

    // Hands the texture to the driver, which uploads what changed. A bound texture with no
    // new data returns true at once.
    bool bind(bool releaseClientData = false);
    // False with a single level or when the driver cannot generate mipmaps.
    bool generateMipmaps();
    // Makes the texture own a private copy of the CPU data it shares; false when it owns
    // its data already, has none, or the memory cannot be had.
    bool copy();
    // Takes the sampling state (not wrap R and the compare settings) from another texture.
    void copyParametersFrom(const ITexture& other);

    // The description (read-only attributes) and the sampling state in the group
    // "Sampling State".
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const;
    // Reads the sampling state; a name that is no value of its enumeration keeps the value.
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr);

    // Sampling state. Each setter marks its dirty bit when the value changes; the compare
    // mode has none. Values outside their enumeration are ignored.
    E_TEXTURE_FILTER_TYPE getMinFilter() const { return static_cast<E_TEXTURE_FILTER_TYPE>(bits(12, 3)); }
    // A mipmap filter is ignored on a texture with a single level.
    void setMinFilter(E_TEXTURE_FILTER_TYPE filter);
    E_TEXTURE_FILTER_TYPE getMagFilter() const { return static_cast<E_TEXTURE_FILTER_TYPE>(bits(15, 3)); }
    void setMagFilter(E_TEXTURE_FILTER_TYPE filter);
    E_TEXTURE_CLAMP getWrapS() const { return static_cast<E_TEXTURE_CLAMP>(bits(18, 3)); }
    void setWrapS(E_TEXTURE_CLAMP clamp);
    E_TEXTURE_CLAMP getWrapT() const { return static_cast<E_TEXTURE_CLAMP>(bits(21, 3)); }
    void setWrapT(E_TEXTURE_CLAMP clamp);
    E_TEXTURE_CLAMP getWrapR() const { return static_cast<E_TEXTURE_CLAMP>(bits(24, 3)); }
    void setWrapR(E_TEXTURE_CLAMP clamp);
    bool getCompareRToTexture() const { return bits(27, 1) != 0; }
    void setCompareRToTexture(bool compare);
    E_COMPARE_FUNC getCompareMode() const { return static_cast<E_COMPARE_FUNC>(bits(28, 3)); }
    void setCompareMode(E_COMPARE_FUNC mode);
    float getAnisotropy() const { return Anisotropy; }
    // Raised to at least 1.
    void setAnisotropy(float anisotropy);
    float getLODBias() const { return LODBias; }
    void setLODBias(float bias);
    float getMinLOD() const { return MinLOD; }
    void setMinLOD(float lod);
    float getMaxLOD() const { return MaxLOD; }
    void setMaxLOD(float lod);

    std::uint8_t getStateFlags() const { return StateFlags; }
    std::uint16_t getDirtyMask() const { return DirtyMask; }
    // Low five bits: open nested maps; top three: the access of the first map.
    std::uint8_t getMapState() const { return MapState; }
    // Face in the low three bits, level in the top five.
    std::uint8_t getMapPosition() const { return MapPosition; }
    bool isMapped() const { return (MapState & 0x1F) != 0; }

    // The file the texture reloads from; the texture holds one reference.
    io::IReadFile* getSourceFile() const { return SourceFile; }
    void setSourceFile(io::IReadFile* file);
    // The image the texture was made from and reloads from; null when there is none.
    const boost::intrusive_ptr<CImage>& getSourceImage() const { return SourceImage; }
    void setSourceImage(const boost::intrusive_ptr<CImage>& image) { SourceImage = image; }

    // Bytes of one row of a level in the CPU layout: the width of level 0 in the uniform-pitch
    // layout, else the level's own width.
    std::uint32_t getPitch(std::uint8_t level) const;

protected:
    // Texture-data loading marks the levels it fills in the CPU copy as changed.
    friend class IImageLoader;
    // The manager renames its textures and drives their unload, reload and unbind.
    friend class CTextureManager;

    // Uploads what changed (creating the driver object when needed); with the argument,
    // releases the CPU copy afterwards. False when the upload failed.
    virtual bool bindImpl(bool releaseClientData) = 0;
    virtual void unbindImpl() = 0;
    // The driver's objects are gone (lost context): forget them.
    virtual void unloadImpl() = 0;
    // Rebuilds the texture from its source file or image.
    virtual bool loadImpl() = 0;
    // A driver map of `access` 2 (write) or 3 (read and write); the driver records the map
    // in MapState itself.
    virtual void* mapImpl(std::uint8_t access, E_TEXTURE_CUBE_MAP_FACE face, std::uint8_t level) = 0;
    virtual void unmapImpl() const = 0;
    virtual void* getMappedPtr() const = 0;
    virtual void generateMipmapsImpl() = 0;

    // Marks one level of one face as changed.
    void setLevelDirty(unsigned face, unsigned level);
    // Sets or clears every level-dirty bit.
    void setAllLevelsDirty(bool dirty);
    // Sets the level-dirty bit of level 0 of every face.
    void setLevel0Dirty();
    // The CPU copy's address of a level of a face.
    std::uint8_t* getLevelData(unsigned face, unsigned level) const;

    std::uint32_t bits(unsigned shift, unsigned width) const { return (Description >> shift) & ((1u << width) - 1u); }
    void setBits(unsigned shift, unsigned width, std::uint32_t value)
    {
        const std::uint32_t mask = ((1u << width) - 1u) << shift;
        Description = (Description & ~mask) | ((value << shift) & mask);
    }

    io::IReadFile* SourceFile;
    boost::intrusive_ptr<CImage> SourceImage;
    core::stringc Name;
    std::uint32_t Width;
    std::uint32_t Height;
    std::uint32_t Depth;
    void* Data;
    // LevelCount + 1 level offsets of one face.
    std::uint64_t* LevelOffsets;
    // ceil(LevelCount × faces / 32) words; bit face × LevelCount + level.
    std::uint32_t* LevelDirty;
    IVideoDriver* Driver;
    // Type, layout, pixel format, usage and the sampling enumerations, packed.
    std::uint32_t Description;
    unsigned short ID;
    std::uint8_t LevelCount;
    std::uint8_t StateFlags;
    std::uint16_t DirtyMask;
    std::uint8_t MapState;
    std::uint8_t MapPosition;
    float Anisotropy;
    float LODBias;
    float MinLOD;
    float MaxLOD;

private:
    unsigned levelDirtyWordCount() const { return (unsigned(LevelCount) * getFaceCount() + 31u) / 32u; }
};

// A scoped write map of one face and level (access 4: the CPU copy where there is one):
// the destructor unmaps when the map succeeded and releases the texture.
struct SMapTextureWrite
{
    SMapTextureWrite(const boost::intrusive_ptr<ITexture>& texture, E_TEXTURE_CUBE_MAP_FACE face = ETCMF_POSITIVE_X,
                     std::uint8_t level = 0)
        : Texture(texture), Pointer(texture ? texture->map(EBMA_WRITE_CPU, face, level) : nullptr)
    {
    }
    ~SMapTextureWrite()
    {
        if (Pointer)
            Texture->unmap();
    }
    SMapTextureWrite(const SMapTextureWrite&) = delete;
    SMapTextureWrite& operator=(const SMapTextureWrite&) = delete;

    boost::intrusive_ptr<ITexture> Texture;
    void* Pointer;
};

} // namespace video
} // namespace korin
