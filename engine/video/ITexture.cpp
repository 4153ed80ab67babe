/*
 * Keeps the client side of a texture: its pixel memory, the sampling state packed into
 * Description, and the record of what has changed. setData(), copy() and map() decide what Data
 * points to and who frees it, while DirtyMask and one bit per face and level note the changes.
 * bind() checks the data bit and passes the work to the derived class through bindImpl(); mapping
 * and mipmap generation have similar hooks. The offset table built in the constructor gives the
 * sizes and level addresses.
 */
#include "engine/video/ITexture.h"

#include <climits>
#include <cstring>

#include "engine/io/IAttributes.h"
#include "engine/io/IReadFile.h"
#include "engine/video/EVideoEnumNames.h"
#include "engine/video/IVideoDriver.h"
#include "engine/video/pixelFormat.h"

namespace korin {
namespace video {

namespace {

// Each table is indexed by the value of its enum and ends with a null pointer, so the entries must
// follow the enum's order. deserializeAttributes() matches these same strings: after changing one,
// attributes saved under the old text read as -1.
const char* const TextureTypeNames[] = {"2D", "3D", "Cube Map", "Rectangle", nullptr};
const char* const TextureLayoutNames[] = {"Linear", "Linear Uniform Pitch", "Tiled 32", "Swizzled", nullptr};
const char* const CubeMapFaceNames[] = {"Position X", "Negative X", "Position Y", "Negative Y",
                                        "Position Z", "Negative Z", nullptr};
const char* const TextureFilterNames[] = {"Nearest",
                                          "Linear",
                                          "Nearest Mipmap Nearest",
                                          "Linear Mipmap Nearest",
                                          "Nearest Mipmap Linear",
                                          "Linear Mipmap Linear",
                                          nullptr};
const char* const TextureClampNames[] = {"Repeat", "Clamp", "Clamp to Edge", "Clamp to Border", "Mirror", nullptr};

// Driver features the texture asks about: mipmap generation, and the one whose answer a
// successful bind reports.
constexpr unsigned FeatureMipmapGeneration = 2;
constexpr unsigned FeatureBindResult = 24;

bool driverFeature(const IVideoDriver* driver, unsigned feature)
{
    return driver && driver->queryFeature(static_cast<E_VIDEO_DRIVER_FEATURE>(feature));
}

// floor(log2 value); -1 for 0.
int floorLog2(std::uint32_t value) { return value ? 31 - __builtin_clz(value) : -1; }

// Rounds up to a multiple of 128: 84 becomes 128, 128 stays and 129 becomes 256.
std::uint64_t align128(std::uint64_t bytes) { return (bytes + 127u) & ~std::uint64_t(127u); }

// Attribute integers are signed 32-bit; larger sizes are written as INT_MAX.
int toAttributeInt(std::uint64_t value) { return value > std::uint64_t(INT_MAX) ? INT_MAX : static_cast<int>(value); }

} // namespace

// The pointer argument is not read; its type alone picks the table.
const char* const* getStringsInternal(E_TEXTURE_TYPE*) { return TextureTypeNames; }
const char* const* getStringsInternal(E_TEXTURE_LAYOUT*) { return TextureLayoutNames; }
const char* const* getStringsInternal(E_TEXTURE_CUBE_MAP_FACE*) { return CubeMapFaceNames; }
const char* const* getStringsInternal(E_TEXTURE_FILTER_TYPE*) { return TextureFilterNames; }
const char* const* getStringsInternal(E_TEXTURE_CLAMP*) { return TextureClampNames; }

// Starts with a reference count of 0, no pixel memory and the dirty bits set. The level count must
// be settled before the two level tables are allocated, since their sizes depend on it.
ITexture::ITexture(const char* name, IVideoDriver* driver, const STextureDesc& description)
    : IReferenceCounted(0), SourceFile(nullptr), SourceImage(), Name(name ? name : ""), Width(description.Width),
      Height(description.Height), Depth(description.Type == ETT_3D ? description.Depth : 1u), Data(nullptr),
      LevelOffsets(nullptr), LevelDirty(nullptr), Driver(driver), Description(0), ID(0xFFFF), LevelCount(1),
      StateFlags(description.IsRenderTarget ? ESF_RENDER_TARGET : 0), DirtyMask(EDF_ALL), MapState(0),
      MapPosition(0), Anisotropy(1.f), LODBias(0.f), MinLOD(0.f), MaxLOD(0.f)
{
    if (description.HasMipmaps)
    {
        // The largest side decides the length of the chain: 256 by 64 gives a logarithm of 8 and
        // so 9 levels, and a side of 300 also gives 9.
        int top = floorLog2(description.Width);
        if (floorLog2(description.Height) > top)
            top = floorLog2(description.Height);
        if (floorLog2(description.Depth) > top)
            top = floorLog2(description.Depth);
        // A texture of no size still has the one level its data would need.
        LevelCount = static_cast<std::uint8_t>(top >= 0 ? top + 1 : 1);
    }
    MaxLOD = static_cast<float>(LevelCount - 1);

    // Description packs its fields by first bit and width: type at 0, layout at 2, pixel format at
    // 4, usage at 10, the two filters at 12 and 15. The wrap and compare fields, bits 18 to 30,
    // stay 0 here. The setters below repeat these positions, so a field can only be moved in all
    // places together.
    setBits(0, 2, description.Type);
    setBits(2, 2, description.Layout);
    setBits(4, 6, static_cast<std::uint32_t>(description.PixelFormat));
    setBits(10, 2, description.Usage);
    setBits(12, 3, description.HasMipmaps ? ETFT_LINEAR_MIPMAP_NEAREST : ETFT_LINEAR);
    setBits(15, 3, ETFT_LINEAR);

    // One entry more than there are levels: the last is the size of a whole face. Levels of 64, 16
    // and 4 bytes give 0, 64, 80 and 84.
    LevelOffsets = new std::uint64_t[LevelCount + 1u];
    LevelDirty = new std::uint32_t[levelDirtyWordCount()];
    if (LevelOffsets)
    {
        const bool uniformPitch = description.Layout == ETL_LINEAR_UNIFORM_PITCH;
        LevelOffsets[0] = 0;
        for (unsigned level = 0; level < LevelCount; ++level)
            LevelOffsets[level + 1] =
                LevelOffsets[level] +
                pixel_format::computeMipmapSizeInBytes(description.PixelFormat, Width, Height, Depth,
                                                       static_cast<std::uint8_t>(level), uniformPitch);
    }
    setAllLevelsDirty(true);
}

ITexture::~ITexture()
{
    setData(nullptr, true, false);
    if (SourceFile)
        SourceFile->drop();
    delete[] LevelOffsets;
    delete[] LevelDirty;
}

std::uint32_t ITexture::getPitch(std::uint8_t level) const
{
    // With uniform pitch each level keeps the row length of level 0. Otherwise the width is halved
    // per level but stays at least 1: 5 gives 5, 2, 1, 1. Shifting by 32 or more would be
    // undefined, hence the test.
    std::uint32_t width = Width;
    if (getLayout() != ETL_LINEAR_UNIFORM_PITCH)
    {
        width = level < 32 ? Width >> level : 0u;
        if (!width)
            width = 1;
    }
    return static_cast<std::uint32_t>(pixel_format::computePitch(getPixelFormat(), width));
}

E_DRIVER_TYPE ITexture::getDriverType() const { return Driver ? Driver->getDriverType() : EDT_NULL_DRIVER; }

void ITexture::setSourceFile(io::IReadFile* file)
{
    // Grabbed before the old file is dropped, so that passing the file already held cannot free it
    // in between.
    if (file)
        file->grab();
    if (SourceFile)
        SourceFile->drop();
    SourceFile = file;
}

// ---- level table ----

std::uint64_t ITexture::getLevelOffset(unsigned level) const
{
    if (!LevelOffsets)
        return 0;
    return LevelOffsets[level < LevelCount ? level : LevelCount];
}

bool ITexture::isLevelDirty(unsigned face, unsigned level) const
{
    if (!LevelDirty || face >= getFaceCount() || level >= LevelCount)
        return false;
    // One bit per level, face after face: with 9 levels, face 4 level 0 is bit 36, which is bit 4
    // of word 1. setLevelDirty() must use the same formula.
    const unsigned bit = face * LevelCount + level;
    return (LevelDirty[bit / 32] >> (bit % 32)) & 1u;
}

void ITexture::setLevelDirty(unsigned face, unsigned level)
{
    if (!LevelDirty || face >= getFaceCount() || level >= LevelCount)
        return;
    const unsigned bit = face * LevelCount + level;
    LevelDirty[bit / 32] |= 1u << (bit % 32);
}

void ITexture::setAllLevelsDirty(bool dirty)
{
    if (!LevelDirty)
        return;
    const unsigned words = levelDirtyWordCount();
    std::memset(LevelDirty, 0, words * sizeof(std::uint32_t));
    if (!dirty)
        return;
    for (unsigned face = 0; face < getFaceCount(); ++face)
        for (unsigned level = 0; level < LevelCount; ++level)
            setLevelDirty(face, level);
}

void ITexture::setLevel0Dirty()
{
    for (unsigned face = 0; face < getFaceCount(); ++face)
        setLevelDirty(face, 0);
}

std::uint64_t ITexture::getSizeInBytes() const
{
    const std::uint64_t perFace =
        hasOnlyClientLevel0() ? getLevelOffset(1) - getLevelOffset(0) : getLevelOffset(LevelCount);
    // Five faces are rounded up to 128 bytes and the last is not: 84 bytes per face give 84 + 5 *
    // 128 = 724.
    if (getType() == ETT_CUBE_MAP)
        return perFace + 5 * align128(perFace);
    return perFace;
}

std::uint8_t* ITexture::getLevelData(unsigned face, unsigned level) const
{
    if (!Data)
        return nullptr;
    std::uint8_t* base = static_cast<std::uint8_t*>(Data);
    if (hasOnlyClientLevel0())
        return base + face * (getLevelOffset(1) - getLevelOffset(0));
    // In a full chain, faces start at multiples of the rounded face size. With offsets 0, 64, 80
    // and 84, face 2 level 1 lies at 2 * 128 + 64 = 320.
    return base + face * align128(getLevelOffset(LevelCount)) + getLevelOffset(level);
}

// ---- CPU data ----

void ITexture::setData(void* data, bool takeOwnership, bool onlyLevel0)
{
    // A buffer given with ownership must come from new std::uint8_t[], as that is how it is freed.
    // Handing in the pointer already held can change the ownership and level flags but marks
    // nothing for upload, even if the bytes behind it have changed.
    bool changed = false;
    if (data != Data)
    {
        if (StateFlags & ESF_OWNS_DATA)
            delete[] static_cast<std::uint8_t*>(Data);
        Data = data;
        changed = true;
    }

    if (!Data)
    {
        // Without pixels there is nothing to upload, so a bound texture loses its data bit, while
        // one not bound keeps it. takeOwnership plays no part here; owning a null pointer has no
        // effect, as delete[] ignores null.
        StateFlags |= ESF_OWNS_DATA;
        if (StateFlags & ESF_BOUND)
            DirtyMask &= static_cast<std::uint16_t>(~EDF_DATA);
        DirtyMask &= static_cast<std::uint16_t>(~EDF_DRIVER);
        if (onlyLevel0 && LevelCount > 1)
            StateFlags |= ESF_ONLY_LEVEL0;
        else
            StateFlags &= static_cast<std::uint8_t>(~ESF_ONLY_LEVEL0);
        return;
    }

    if (takeOwnership)
        StateFlags |= ESF_OWNS_DATA;
    else
        StateFlags &= static_cast<std::uint8_t>(~ESF_OWNS_DATA);

    if (LevelCount > 1 && onlyLevel0)
    {
        // Going from a full chain to level 0 alone drops the marks of levels the buffer no longer
        // holds.
        if (!hasOnlyClientLevel0())
            setAllLevelsDirty(false);
        StateFlags |= ESF_ONLY_LEVEL0;
    }
    else
        StateFlags &= static_cast<std::uint8_t>(~ESF_ONLY_LEVEL0);

    if (changed)
    {
        DirtyMask |= EDF_DATA;
        if (hasOnlyClientLevel0())
            setLevel0Dirty();
        else
            setAllLevelsDirty(true);
    }
}

bool ITexture::copy()
{
    // False also covers pixels that are already owned. A borrowed buffer must span
    // getSizeInBytes() bytes, padding between cube faces included, since all of them are read.
    if (!Data || (StateFlags & ESF_OWNS_DATA))
        return false;
    const std::uint64_t size = getSizeInBytes();
    std::uint8_t* own = size ? new std::uint8_t[size] : nullptr;
    if (!own)
        return false;
    std::memcpy(own, Data, size);
    // Same contents: nothing needs uploading again. The shared memory is someone else's.
    Data = own;
    StateFlags |= ESF_OWNS_DATA;
    return true;
}

// ---- maps ----

void* ITexture::map(E_BUFFER_MAP_ACCESS access, E_TEXTURE_CUBE_MAP_FACE face, std::uint8_t level)
{
    if (static_cast<unsigned>(face) >= getFaceCount() || level >= LevelCount)
        return nullptr;
    // Face in the low 3 bits, level above it: face 1, level 2 gives 17.
    const std::uint8_t position = static_cast<std::uint8_t>(face | (level << 3));

    if (isMapped())
    {
        // A nested map must name the same face and level. Its own access is ignored, and only the
        // count in the low 5 bits of MapState goes up.
        if (position != MapPosition || (MapState & 0x1F) >= MaxMapNesting)
            return nullptr;
        ++MapState;
        return (StateFlags & ESF_DRIVER_MAPPED) ? getMappedPtr() : getLevelData(face, level);
    }

    const unsigned a = static_cast<unsigned>(access);
    if (StateFlags & ESF_BOUND)
    {
        // A bound texture is mapped by the driver for access values up to EBMA_READ_WRITE_GPU, or
        // when it has no client pixels. The access keeps its lowest bit and gets bit 1 set: 0
        // becomes 2, 1 becomes 3. Nothing is recorded here, so mapImpl() has to set the count and
        // ESF_DRIVER_MAPPED for unmap() to reach unmapImpl().
        if (a <= EBMA_READ_WRITE_GPU || !Data)
            return mapImpl(static_cast<std::uint8_t>((a & 1u) | 2u), face, level);
    }
    else if (!Data)
    {
        // Memory is made on demand, and its bytes are uninitialised until the caller writes them.
        // Passing on the current level 0 flag keeps the layout the size was computed for.
        const std::uint64_t size = getSizeInBytes();
        std::uint8_t* fresh = size ? new std::uint8_t[size] : nullptr;
        if (fresh)
            setData(fresh, true, hasOnlyClientLevel0());
        if (!Data)
            return nullptr;
    }

    MapPosition = position;
    // Access in the top 3 bits, count 1 in the low 5: access 2 gives 65.
    MapState = static_cast<std::uint8_t>((a << 5) | 1u);
    if (face == 0 && level == 0)
        StateFlags |= ESF_LEVEL0_MAPPED;
    // Set whatever the access, reading included, so the next bind() does not return early.
    DirtyMask |= EDF_DATA;
    // A copy of level 0 only hands out level 0 whatever was asked for: that is the level
    // that changes.
    setLevelDirty(face, hasOnlyClientLevel0() ? 0u : level);
    return getLevelData(face, level);
}

void ITexture::unmap()
{
    const unsigned count = MapState & 0x1F;
    if (count == 0)
        return;
    if (count > 1)
    {
        --MapState;
        return;
    }
    // Runs before the flags, count and position are reset, so unmapImpl() can still read them.
    if (StateFlags & ESF_DRIVER_MAPPED)
        unmapImpl();
    StateFlags &= static_cast<std::uint8_t>(~(ESF_LEVEL0_MAPPED | ESF_DRIVER_MAPPED));
    MapState = 0;
    MapPosition = 0;
}

void* ITexture::lock(bool) { return map(EBMA_READ_WRITE_CPU, ETCMF_POSITIVE_X, 0); }

// ---- driver ----

bool ITexture::bind(bool releaseClientData)
{
    // Only pending pixels make a bound texture bind again. Changed sampling state alone does not,
    // and its dirty bits outlast this early return.
    if ((StateFlags & ESF_BOUND) && !(DirtyMask & EDF_DATA))
        return true;
    if (!bindImpl(releaseClientData))
        return false;
    // After a successful bindImpl() the answer is the driver's feature flag, so false does not by
    // itself mean that binding failed.
    return driverFeature(Driver, FeatureBindResult);
}

bool ITexture::generateMipmaps()
{
    if (LevelCount <= 1 || !driverFeature(Driver, FeatureMipmapGeneration))
        return false;
    bind(false);
    generateMipmapsImpl();
    return true;
}

// ---- sampling state ----

void ITexture::setMinFilter(E_TEXTURE_FILTER_TYPE filter)
{
    // The unsigned cast turns negative values into large ones, so one comparison covers both ends.
    // An unchanged filter raises no dirty bit.
    if (static_cast<unsigned>(filter) >= ETFT_COUNT || filter == getMinFilter())
        return;
    // No mipmap filter on a texture without mipmaps.
    if (LevelCount <= 1 && filter > ETFT_LINEAR)
        return;
    setBits(12, 3, filter);
    DirtyMask |= EDF_MIN_FILTER;
}

void ITexture::setMagFilter(E_TEXTURE_FILTER_TYPE filter)
{
    if (static_cast<unsigned>(filter) >= ETFT_COUNT || filter == getMagFilter())
        return;
    setBits(15, 3, filter);
    DirtyMask |= EDF_MAG_FILTER;
}

void ITexture::setWrapS(E_TEXTURE_CLAMP clamp)
{
    if (static_cast<unsigned>(clamp) >= ETC_COUNT || clamp == getWrapS())
        return;
    setBits(18, 3, clamp);
    DirtyMask |= EDF_WRAP_S;
}

void ITexture::setWrapT(E_TEXTURE_CLAMP clamp)
{
    if (static_cast<unsigned>(clamp) >= ETC_COUNT || clamp == getWrapT())
        return;
    setBits(21, 3, clamp);
    DirtyMask |= EDF_WRAP_T;
}

void ITexture::setWrapR(E_TEXTURE_CLAMP clamp)
{
    if (static_cast<unsigned>(clamp) >= ETC_COUNT || clamp == getWrapR())
        return;
    setBits(24, 3, clamp);
    DirtyMask |= EDF_WRAP_R;
}

void ITexture::setCompareRToTexture(bool compare)
{
    if (compare == getCompareRToTexture())
        return;
    setBits(27, 1, compare ? 1u : 0u);
    DirtyMask |= EDF_COMPARE_R_TO_TEXTURE;
}

void ITexture::setCompareMode(E_COMPARE_FUNC mode)
{
    // Three bits hold "Never" to "Always"; "Separate" has no meaning for a texture.
    if (static_cast<unsigned>(mode) > ECF_ALWAYS)
        return;
    setBits(28, 3, mode);
}

void ITexture::setAnisotropy(float anisotropy)
{
    // Raised to 1 before the comparison, so passing 0 to a texture already at 1 marks nothing.
    if (anisotropy < 1.f)
        anisotropy = 1.f;
    if (anisotropy == Anisotropy)
        return;
    Anisotropy = anisotropy;
    DirtyMask |= EDF_ANISOTROPY;
}

void ITexture::setLODBias(float bias)
{
    if (bias == LODBias)
        return;
    LODBias = bias;
    DirtyMask |= EDF_LOD_BIAS;
}

void ITexture::setMinLOD(float lod)
{
    if (lod == MinLOD)
        return;
    MinLOD = lod;
    DirtyMask |= EDF_MIN_LOD;
}

void ITexture::setMaxLOD(float lod)
{
    if (lod == MaxLOD)
        return;
    MaxLOD = lod;
    DirtyMask |= EDF_MAX_LOD;
}

void ITexture::copyParametersFrom(const ITexture& other)
{
    // Going through the setters means that only values that differ raise dirty bits, and that a
    // mipmap filter is refused when this texture has a single level.
    setAnisotropy(other.Anisotropy);
    setLODBias(other.LODBias);
    setMinLOD(other.MinLOD);
    setMaxLOD(other.MaxLOD);
    setMinFilter(other.getMinFilter());
    setMagFilter(other.getMagFilter());
    setWrapS(other.getWrapS());
    setWrapT(other.getWrapT());
}

// ---- attributes ----

void ITexture::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const
{
    if (!out)
        return;
    const E_PIXEL_FORMAT format = getPixelFormat();
    // Held in 64 bits so that the slice pitch is not cut to 32 before toAttributeInt() caps it: a
    // pitch of 262144 with 16384 rows is 2^32 and is written as INT_MAX.
    const std::uint64_t pitch = pixel_format::computePitch(format, Width);

    out->addString("Name", Name.c_str(), true);
    out->addInt("Id", ID, true);
    out->addEnum("Type", static_cast<int>(getType()), getStrings<E_TEXTURE_TYPE>(), true);
    out->addEnum("Layout", static_cast<int>(getLayout()), getStrings<E_TEXTURE_LAYOUT>(), true);
    out->addEnum("Usage", static_cast<int>(getUsage()), getStrings<E_BUFFER_USAGE>(), true);
    out->addEnum("Pixel Format", static_cast<int>(format), getStrings<E_PIXEL_FORMAT>(), true);
    out->addInt("Width", toAttributeInt(Width), true);
    out->addInt("Height", toAttributeInt(Height), true);
    out->addInt("Depth", toAttributeInt(Depth), true);
    out->addInt("Size", toAttributeInt(getSizeInBytes()), true);
    out->addInt("Pitch", toAttributeInt(pitch), true);
    out->addInt("Slice Pitch", toAttributeInt(pitch * Height), true);
    out->addInt("Mipmap Count", LevelCount, true);
    out->addBool("Has Only Client Level 0", hasOnlyClientLevel0(), true);
    out->addBool("Is Render Target", isRenderTarget(), true);
    const char* status = (StateFlags & ESF_BOUND) ? "bound" : (StateFlags & ESF_BIND_FAILED) ? "failed" : "not bound";
    out->addString("Bind Status", status, true);

    // deserializeAttributes() reads back this group alone, so keys and tables must match the ones
    // there; the magnification filter goes under "Max Filter" in both.
    out->push("Sampling State");
    out->addEnum("Min Filter", static_cast<int>(getMinFilter()), getStrings<E_TEXTURE_FILTER_TYPE>());
    out->addEnum("Max Filter", static_cast<int>(getMagFilter()), getStrings<E_TEXTURE_FILTER_TYPE>());
    out->addEnum("Wrap S", static_cast<int>(getWrapS()), getStrings<E_TEXTURE_CLAMP>());
    out->addEnum("Wrap T", static_cast<int>(getWrapT()), getStrings<E_TEXTURE_CLAMP>());
    out->addEnum("Wrap R", static_cast<int>(getWrapR()), getStrings<E_TEXTURE_CLAMP>());
    out->addBool("Compare R To Texture", getCompareRToTexture());
    out->addEnum("Compare Mode", static_cast<int>(getCompareMode()), getStrings<E_COMPARE_FUNC>());
    out->addFloat("Anisotropy", Anisotropy);
    out->addFloat("LOD Bias", LODBias);
    out->addFloat("Min LOD", MinLOD);
    out->addFloat("Max LOD", MaxLOD);
    out->pop();
}

void ITexture::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*)
{
    if (!in)
        return;
    in->push("Sampling State");
    // A name outside its table reads as -1: that attribute keeps its value.
    int value = in->getEnum("Min Filter", getStrings<E_TEXTURE_FILTER_TYPE>());
    // The setters apply their own limits and mark only real changes, so loading the state a
    // texture already has raises no dirty bits.
    if (value >= 0)
        setMinFilter(static_cast<E_TEXTURE_FILTER_TYPE>(value));
    value = in->getEnum("Max Filter", getStrings<E_TEXTURE_FILTER_TYPE>());
    if (value >= 0)
        setMagFilter(static_cast<E_TEXTURE_FILTER_TYPE>(value));
    value = in->getEnum("Wrap S", getStrings<E_TEXTURE_CLAMP>());
    if (value >= 0)
        setWrapS(static_cast<E_TEXTURE_CLAMP>(value));
    value = in->getEnum("Wrap T", getStrings<E_TEXTURE_CLAMP>());
    if (value >= 0)
        setWrapT(static_cast<E_TEXTURE_CLAMP>(value));
    value = in->getEnum("Wrap R", getStrings<E_TEXTURE_CLAMP>());
    if (value >= 0)
        setWrapR(static_cast<E_TEXTURE_CLAMP>(value));
    setCompareRToTexture(in->getBool("Compare R To Texture"));
    value = in->getEnum("Compare Mode", getStrings<E_COMPARE_FUNC>());
    if (value >= 0)
        setCompareMode(static_cast<E_COMPARE_FUNC>(value));
    setAnisotropy(in->getFloat("Anisotropy"));
    setLODBias(in->getFloat("LOD Bias"));
    setMinLOD(in->getFloat("Min LOD"));
    setMaxLOD(in->getFloat("Max LOD"));
    in->pop();
}

} // namespace video
} // namespace korin
