// GL textures of the OpenGL ES 2 driver and the table of how each pixel format is made on this
// device: creation and validation, binding through a per-unit cache, level-by-level uploads,
// sampling parameters, mipmap generation, and reloading after the GL context was lost.

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <EGL/egl.h>

#include <cstring>
#include <new>

#include "engine/IDevice.h"
#include "engine/core/os.h"
#include "engine/io/IFileSystem.h"
#include "engine/io/IReadFile.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/IImageLoader.h"
#include "engine/video/opengles2/COpenGLES2Driver.h"
#include "engine/video/pixelConversion.h"
#include "engine/video/pixelFormat.h"

namespace korin {
namespace video {

namespace {

// Values of extensions that an older gl2ext.h may lack.
constexpr std::uint32_t GLRGB32F = 0x8815;
constexpr std::uint32_t GLRGBA32F = 0x8814;
constexpr std::uint32_t GLTextureRectangle = 0x84F5;
constexpr std::uint32_t GLTextureMaxLevelApple = 0x813D;
constexpr std::uint32_t GLATCRGB = 0x8C92;
constexpr std::uint32_t GLATCRGBAExplicit = 0x8C93;
constexpr std::uint32_t GLATCRGBAInterpolated = 0x87EE;
constexpr std::uint32_t GLTextureMaxAnisotropy = 0x84FE;
constexpr std::uint32_t GLTextureWrapR = 0x8072;

// The 3D-texture entry points are not part of the core library: looked up once.
struct S3DEntryPoints
{
    // A pointer stays null when eglGetProcAddress does not know the name. updateData tests the one
    // it needs before each 3D upload and counts its absence as a failed upload instead of calling
    // through null.
    PFNGLTEXIMAGE3DOESPROC TexImage = nullptr;
    PFNGLTEXSUBIMAGE3DOESPROC TexSubImage = nullptr;
    PFNGLCOMPRESSEDTEXIMAGE3DOESPROC CompressedTexImage = nullptr;
    PFNGLCOMPRESSEDTEXSUBIMAGE3DOESPROC CompressedTexSubImage = nullptr;
};

// The lookup runs in the initializer of a function-local static, so it happens on the first 3D
// upload and its result is kept for the life of the process. Devices that never upload a 3D
// texture never pay for it.
const S3DEntryPoints& entryPoints3D()
{
    static const S3DEntryPoints points = [] {
        S3DEntryPoints p;
        p.TexImage = reinterpret_cast<PFNGLTEXIMAGE3DOESPROC>(eglGetProcAddress("glTexImage3DOES"));
        p.TexSubImage = reinterpret_cast<PFNGLTEXSUBIMAGE3DOESPROC>(eglGetProcAddress("glTexSubImage3DOES"));
        p.CompressedTexImage =
            reinterpret_cast<PFNGLCOMPRESSEDTEXIMAGE3DOESPROC>(eglGetProcAddress("glCompressedTexImage3DOES"));
        p.CompressedTexSubImage =
            reinterpret_cast<PFNGLCOMPRESSEDTEXSUBIMAGE3DOESPROC>(eglGetProcAddress("glCompressedTexSubImage3DOES"));
        return p;
    }();
    return points;
}

// GL may hold several error flags and glGetError hands back one per call, so a single read is not
// enough to start clean. The limit of 16 ends the loop when the call keeps reporting an error, as
// it can once the context is gone.
void drainGLErrors()
{
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i)
    {
    }
}

// A power of two has a single bit set, so clearing its lowest bit leaves zero: 64 & 63 is 0, while
// 96 & 95 is 64. Zero would pass the bit test and is ruled out first.
bool isPowerOfTwo(std::uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

// The null pointer carries no data; its type alone selects the string table. The range check comes
// before the indexing, so a type value outside the enum still gives a printable word for the log.
const char* typeName(unsigned type)
{
    return type < ETT_COUNT ? getStringsInternal(static_cast<E_TEXTURE_TYPE*>(nullptr))[type] : "unknown";
}

const char* layoutName(unsigned layout)
{
    return layout < 4 ? getStringsInternal(static_cast<E_TEXTURE_LAYOUT*>(nullptr))[layout] : "unknown";
}

bool isCompressed(E_PIXEL_FORMAT format)
{
    return (pixel_format::getDesc(format).Flags & pixel_format::EPFF_COMPRESSED) != 0;
}

// Relies on the enum order that TextureFilterMap also follows: the two plain filters come first
// and each filter from ETFT_NEAREST_MIPMAP_NEAREST on uses mipmaps. A new plain filter added at
// the end would be misjudged here.
bool isMipmapFilter(E_TEXTURE_FILTER_TYPE filter) { return filter >= ETFT_NEAREST_MIPMAP_NEAREST; }

// GL_UNPACK_ALIGNMENT for rows of this many bytes.
std::uint32_t unpackAlignmentFor(std::uint64_t pitch)
{
    // The result must divide the pitch, or GL would skip padding bytes that the rows do not have.
    // A pitch of 15 gives 1, 6 gives 2 and 12 gives 4; multiples of 8 also get 4, which describes
    // them equally well.
    if (pitch & 1u)
        return 1;
    return (pitch & 3u) == 2 ? 2 : 4;
}

std::uint32_t levelExtent(std::uint32_t extent, unsigned level)
{
    // Shifting a 32-bit value by 32 or more is undefined in C++, hence the check on the level.
    // Once a side has shrunk to nothing it stays at 1: an extent of 20 gives 2 at level 3, 1 at
    // level 4, and at level 5 the shift yields 0, which becomes 1.
    const std::uint32_t value = level < 32 ? extent >> level : 0u;
    return value ? value : 1u;
}

// Integer base-2 logarithm of the larger side (the level count of a full chain, less one).
std::uint32_t log2Of(std::uint32_t value)
{
    // Counts the halvings down to 1, rounding down: 256 gives 8, and 640 gives 9. Both 0 and 1
    // give 0.
    std::uint32_t result = 0;
    while (value > 1)
    {
        value >>= 1;
        ++result;
    }
    return result;
}

// unloadImpl and loadImpl recognise this texture by comparing its name with this string, not by a
// flag. Whoever creates it has to use exactly the same name, or a reload treats it like any other
// texture.
const char* const PostEffectRenderTargetName = "PostEffectRenderTarget";

} // namespace

// ---- GL tables ---------------------------------------------------------------------------------

template <class D, class F>
const std::uint32_t CCommonGLDriver<D, F>::TextureTypeMap[ETT_COUNT] = {GL_TEXTURE_2D, GL_TEXTURE_3D_OES,
                                                                         GL_TEXTURE_CUBE_MAP, GLTextureRectangle};
// Indexed directly by E_TEXTURE_FILTER_TYPE, so the order of the entries must follow the enum. The
// mipmap entries are valid for minification only; updateParameters reduces them to a base filter
// for magnification.
template <class D, class F>
const std::uint32_t CCommonGLDriver<D, F>::TextureFilterMap[ETFT_COUNT] = {
    GL_NEAREST, GL_LINEAR, GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST, GL_NEAREST_MIPMAP_LINEAR,
    GL_LINEAR_MIPMAP_LINEAR};
// Several engine modes share one GL mode: entries 1 to 3 clamp to the edge, and entries 0 and 4
// repeat. Textures that differ only within such a group are sampled alike on this driver.
template <class D, class F>
const std::uint32_t CCommonGLDriver<D, F>::TextureWrapModeMap[ETC_COUNT] = {GL_REPEAT, GL_CLAMP_TO_EDGE,
                                                                             GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE,
                                                                             GL_REPEAT};

// The templates are defined in this source file and not in a header, so these instantiations are
// what gives other translation units something to link against. The same holds for the
// instantiations after the methods below.
template const std::uint32_t COpenGLES2CommonDriver::TextureTypeMap[ETT_COUNT];
template const std::uint32_t COpenGLES2CommonDriver::TextureFilterMap[ETFT_COUNT];
template const std::uint32_t COpenGLES2CommonDriver::TextureWrapModeMap[ETC_COUNT];

// ---- The pixel-format table ----------------------------------------------------------------------

void CCommonGLDriverBase::initPixelFormatTable()
{
    // The extensions are read into flags first because many rows combine them. The table is only
    // right for the device whose extension list was known when this ran, so the extensions have to
    // be determined before it is called.
    const bool rgb8 = queryExtension(EGLE_OES_RGB8_RGBA8);
    const bool bgra = queryExtension(EGLE_EXT_TEXTURE_FORMAT_BGRA8888) ||
                      queryExtension(EGLE_APPLE_TEXTURE_FORMAT_BGRA8888) ||
                      queryExtension(EGLE_IMG_TEXTURE_FORMAT_BGRA8888);
    const bool rev = queryExtension(EGLE_EXT_TEXTURE_TYPE_2_10_10_10_REV);
    const bool s3tc =
        queryExtension(EGLE_EXT_TEXTURE_COMPRESSION_DXT1) || queryExtension(EGLE_EXT_TEXTURE_COMPRESSION_S3TC);
    const bool atc = queryExtension(EGLE_AMD_COMPRESSED_ATC_TEXTURE);
    const bool pvrtc = queryExtension(EGLE_IMG_TEXTURE_COMPRESSION_PVRTC);
    const bool oesFloat = queryExtension(EGLE_OES_TEXTURE_FLOAT);
    const bool floatTex = queryExtension(EGLE_ARB_TEXTURE_FLOAT) || oesFloat;
    const bool oesHalf = queryExtension(EGLE_OES_TEXTURE_HALF_FLOAT);
    // Half-float support comes either from the OES extension alone or from the ARB float extension
    // together with one of the two half-float pixel types. The ARB float extension by itself is
    // not enough.
    const bool half = (queryExtension(EGLE_ARB_TEXTURE_FLOAT) &&
                       (queryExtension(EGLE_ARB_HALF_FLOAT_PIXEL) || queryExtension(EGLE_NV_HALF_FLOAT))) ||
                      oesHalf;
    // Depth has two independent sides: sampling it needs this extension, while a 16-bit depth
    // render buffer is part of ES 2.0 itself. That is why EPF_DEPTH16 has a render buffer format
    // unconditionally, and why EPF_DEPTH32 can step down from 32 to 24 to 16 bits for render
    // targets.
    const bool depthTex = queryExtension(EGLE_OES_DEPTH_TEXTURE);
    const bool depth24 = queryExtension(EGLE_OES_DEPTH24);
    const bool depth32 = queryExtension(EGLE_OES_DEPTH32);
    const bool packed = queryExtension(EGLE_EXT_PACKED_DEPTH_STENCIL) ||
                        queryExtension(EGLE_NV_PACKED_DEPTH_STENCIL) ||
                        queryExtension(EGLE_OES_PACKED_DEPTH_STENCIL);
    // Stencil render buffers prefer a deeper substitute over a shallower one. A request for 4 bits
    // tries 4, then 8, and takes 1 only as the last choice. The 8-bit row needs no flag for its
    // storage, since ES 2.0 has GL_STENCIL_INDEX8 in its core.
    const bool st1 = queryExtension(EGLE_OES_STENCIL1);
    const bool st4 = queryExtension(EGLE_OES_STENCIL4);
    const bool st8 = queryExtension(EGLE_OES_STENCIL8);

    // The second and third arguments name the format that createTextureImpl really uses for a
    // texture or a render target. That lookup goes one step only, so a substitute needs GL values
    // in its own row. EPF_A4R4G4B4, for example, can hold zeros because it is created as
    // EPF_R4G4B4A4, and updateData then reads the row of EPF_R4G4B4A4.
    auto set = [this](E_PIXEL_FORMAT format, unsigned texture, unsigned renderBuffer, std::uint32_t internal,
                      std::uint32_t glFormat, std::uint32_t type, std::uint32_t storage) {
        SPixelFormatEntry& e = PixelFormatTable[format];
        e.TextureFormat = static_cast<std::uint16_t>(texture);
        e.RenderBufferFormat = static_cast<std::uint16_t>(renderBuffer);
        e.InternalFormat = internal;
        e.Format = glFormat;
        e.Type = type;
        e.RenderBufferStorage = storage;
    };

    // Four-channel render targets share this choice: 8 bits per channel need the OES sized
    // formats, while GL_RGBA4 is available in ES 2.0 without an extension.
    const unsigned rgba8OrRgba4 = rgb8 ? EPF_R8G8B8A8 : EPF_R4G4B4A4;
    set(EPF_L8, EPF_L8, rgb8 ? EPF_R8G8B8A8 : EPF_R5G6B5, GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE, 0);
    set(EPF_L16, EPF_L8, rgb8 ? EPF_R8G8B8A8 : EPF_R5G6B5, 0, 0, 0, 0);
    set(EPF_A8, EPF_A8, EPF_R8G8B8A8, GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, 0);
    set(EPF_A8L8, EPF_L8A8, rgba8OrRgba4, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0);
    set(EPF_L8A8, EPF_L8A8, rgba8OrRgba4, GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 0);
    set(EPF_R5G6B5, EPF_R5G6B5, EPF_R5G6B5, GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, GL_RGB565);
    set(EPF_A4R4G4B4, EPF_R4G4B4A4, EPF_R4G4B4A4, 0, 0, 0, 0);
    set(EPF_R4G4B4A4, EPF_R4G4B4A4, EPF_R4G4B4A4, GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, GL_RGBA4);
    set(EPF_A1R5G5B5, EPF_R5G5B5A1, EPF_R5G5B5A1, 0, 0, 0, 0);
    set(EPF_R5G5B5A1, EPF_R5G5B5A1, EPF_R5G5B5A1, GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, GL_RGB5_A1);
    set(EPF_R8G8B8, EPF_R8G8B8, rgb8 ? EPF_R8G8B8 : EPF_R5G6B5, GL_RGB, GL_RGB, GL_UNSIGNED_BYTE,
        rgb8 ? GL_RGB8_OES : 0);
    set(EPF_B8G8R8, EPF_R8G8B8, rgb8 ? EPF_R8G8B8 : EPF_R5G6B5, 0, 0, 0, 0);
    set(EPF_A8R8G8B8, EPF_R8G8B8A8, EPF_R8G8B8A8, 0, 0, 0, 0);
    // Without 8-bit render buffers a four-channel format falls back to 4 bits per channel,
    // as every other 8-bit four-channel format does.
    set(EPF_B8G8R8A8, bgra ? EPF_B8G8R8A8 : EPF_R8G8B8A8, rgba8OrRgba4, bgra ? GL_RGBA : 0,
        bgra ? GL_BGRA_EXT : 0, bgra ? GL_UNSIGNED_BYTE : 0, 0);
    set(EPF_R8G8B8A8, EPF_R8G8B8A8, rgba8OrRgba4, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, rgb8 ? GL_RGBA8_OES : 0);
    set(EPF_A8B8G8R8, EPF_R8G8B8A8, rgba8OrRgba4, 0, 0, 0, 0);
    set(EPF_A2B10G10R10, rev ? EPF_A2B10G10R10 : EPF_R8G8B8A8, rgb8 ? EPF_R8G8B8A8 : EPF_R5G5B5A1,
        rev ? GL_RGBA : 0, GL_RGBA, rev ? GL_UNSIGNED_INT_2_10_10_10_REV_EXT : 0, 0);
    set(EPF_COMPRESSED_RGB_S3TC_DXT1, s3tc ? EPF_COMPRESSED_RGB_S3TC_DXT1 : EPF_R5G6B5, EPF_R5G6B5,
        s3tc ? GL_COMPRESSED_RGB_S3TC_DXT1_EXT : 0, 0, 0, 0);
    set(EPF_COMPRESSED_RGBA_S3TC_DXT1, s3tc ? EPF_COMPRESSED_RGBA_S3TC_DXT1 : EPF_R5G5B5A1, EPF_R5G5B5A1,
        s3tc ? GL_COMPRESSED_RGBA_S3TC_DXT1_EXT : 0, 0, 0, 0);
    set(EPF_COMPRESSED_RGBA_S3TC_DXT3, EPF_R8G8B8A8, rgba8OrRgba4, 0, 0, 0, 0);
    set(EPF_COMPRESSED_RGBA_S3TC_DXT5, EPF_R8G8B8A8, rgba8OrRgba4, 0, 0, 0, 0);
    set(EPF_COMPRESSED_ATC_RGB, atc ? EPF_COMPRESSED_ATC_RGB : EPF_R8G8B8A8, EPF_R8G8B8A8, atc ? GLATCRGB : 0, 0, 0,
        0);
    set(EPF_COMPRESSED_ATC_RGBA, atc ? EPF_COMPRESSED_ATC_RGBA : EPF_R8G8B8A8, EPF_R8G8B8A8,
        atc ? GLATCRGBAExplicit : 0, 0, 0, 0);
    set(EPF_COMPRESSED_ATC_ALPHA_INTERP, atc ? EPF_COMPRESSED_ATC_ALPHA_INTERP : EPF_R8G8B8A8, EPF_R8G8B8A8,
        atc ? GLATCRGBAInterpolated : 0, 0, 0, 0);
    // Without PVRTC on the device the data is decompressed in software into 8-bit RGBA.
    set(EPF_COMPRESSED_RGB_PVRTC_2BPP, pvrtc ? EPF_COMPRESSED_RGB_PVRTC_2BPP : EPF_R8G8B8A8, EPF_R5G6B5,
        pvrtc ? GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG : 0, 0, 0, 0);
    set(EPF_COMPRESSED_RGBA_PVRTC_2BPP, pvrtc ? EPF_COMPRESSED_RGBA_PVRTC_2BPP : EPF_R8G8B8A8, EPF_R4G4B4A4,
        pvrtc ? GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG : 0, 0, 0, 0);
    set(EPF_COMPRESSED_RGB_PVRTC_4BPP, pvrtc ? EPF_COMPRESSED_RGB_PVRTC_4BPP : EPF_R8G8B8A8, EPF_R5G6B5,
        pvrtc ? GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG : 0, 0, 0, 0);
    set(EPF_COMPRESSED_RGBA_PVRTC_4BPP, pvrtc ? EPF_COMPRESSED_RGBA_PVRTC_4BPP : EPF_R8G8B8A8, EPF_R4G4B4A4,
        pvrtc ? GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG : 0, 0, 0, 0);
    // Half-float textures take the unsized internal format: the sized ones are refused with the
    // OES half-float type.
    set(EPF_RGB16F, half ? EPF_RGB16F : (oesFloat ? EPF_RGB32F : EPF_R8G8B8A8),
        rgb8 ? EPF_R8G8B8 : EPF_R5G6B5, oesHalf ? GL_RGB : 0, oesHalf ? GL_RGB : 0, oesHalf ? GL_HALF_FLOAT_OES : 0,
        0);
    set(EPF_RGBA16F, half ? EPF_RGBA16F : (oesFloat ? EPF_RGBA32F : EPF_R8G8B8A8),
        rgb8 ? EPF_R8G8B8 : EPF_R4G4B4A4, oesHalf ? GL_RGBA : 0, oesHalf ? GL_RGBA : 0,
        oesHalf ? GL_HALF_FLOAT_OES : 0, 0);
    set(EPF_RGB32F, floatTex ? EPF_RGBA32F : (oesHalf ? EPF_RGBA16F : EPF_R8G8B8A8),
        rgb8 ? EPF_R8G8B8 : EPF_R5G6B5, oesFloat ? GLRGB32F : 0, floatTex ? GL_RGB : 0, floatTex ? GL_FLOAT : 0, 0);
    set(EPF_RGBA32F, floatTex ? EPF_RGBA32F : (oesHalf ? EPF_RGBA16F : EPF_R8G8B8A8),
        rgb8 ? EPF_R8G8B8A8 : EPF_R4G4B4A4, floatTex ? GLRGBA32F : 0, floatTex ? GL_RGBA : 0,
        floatTex ? GL_FLOAT : 0, 0);
    set(EPF_DEPTH16, depthTex ? EPF_DEPTH16 : EPF_UNKNOWN, EPF_DEPTH16, depthTex ? GL_DEPTH_COMPONENT : 0,
        depthTex ? GL_DEPTH_COMPONENT : 0, depthTex ? GL_UNSIGNED_SHORT : 0, GL_DEPTH_COMPONENT16);
    set(EPF_DEPTH24, depthTex ? EPF_DEPTH16 : EPF_UNKNOWN, depth24 ? EPF_DEPTH24 : EPF_DEPTH16, 0, 0, 0,
        depth24 ? GL_DEPTH_COMPONENT24_OES : 0);
    set(EPF_DEPTH32, depthTex ? EPF_DEPTH32 : EPF_UNKNOWN,
        depth32 ? EPF_DEPTH32 : (depth24 ? EPF_DEPTH24 : EPF_DEPTH16), depthTex ? GL_DEPTH_COMPONENT : 0,
        depthTex ? GL_DEPTH_COMPONENT : 0, depthTex ? GL_UNSIGNED_INT : 0, depth32 ? GL_DEPTH_COMPONENT32_OES : 0);
    set(EPF_DEPTH24_STENCIL8, EPF_UNKNOWN, packed ? EPF_DEPTH24_STENCIL8 : EPF_UNKNOWN, 0, 0, 0,
        packed ? GL_DEPTH24_STENCIL8_OES : 0);
    set(EPF_STENCIL1, EPF_UNKNOWN,
        st1 ? EPF_STENCIL1 : (st4 ? EPF_STENCIL4 : (st8 ? EPF_STENCIL8 : EPF_UNKNOWN)), 0, 0, 0,
        st1 ? GL_STENCIL_INDEX1_OES : 0);
    set(EPF_STENCIL4, EPF_UNKNOWN,
        st4 ? EPF_STENCIL4 : (st8 ? EPF_STENCIL8 : (st1 ? EPF_STENCIL1 : EPF_UNKNOWN)), 0, 0, 0,
        st4 ? GL_STENCIL_INDEX4_OES : 0);
    set(EPF_STENCIL8, EPF_UNKNOWN, EPF_STENCIL8, 0, 0, 0, GL_STENCIL_INDEX8);
}

// ---- Creation ---------------------------------------------------------------------------------------

template <class D, class F>
boost::intrusive_ptr<ITexture> CCommonGLDriver<D, F>::createTextureImpl(const char* name,
                                                                        const STextureDesc& description)
{
    // A null name is replaced at once, because the name goes to %s in each message below and into
    // the texture.
    const char* textureName = name ? name : "";
    STextureDesc desc = description;
    const unsigned type = static_cast<unsigned>(desc.Type);
    // Depth counts only for 3D textures; for the other types its value is ignored, so a 2D texture
    // of 256x128 passes whatever its Depth holds.
    const bool powerOfTwo = isPowerOfTwo(desc.Width) && isPowerOfTwo(desc.Height) &&
                            (desc.Type != ETT_3D || isPowerOfTwo(desc.Depth));

    // With this extension, sizes that are not powers of two are accepted only for 2D and rectangle
    // textures. A cube map of 100x100 is therefore refused here, before any object is made, while
    // a 2D texture of the same size goes on.
    if (queryExtension(EGLE_APPLE_TEXTURE_2D_LIMITED_NPOT) && desc.Type != ETT_2D && desc.Type != ETT_RECTANGLE &&
        !powerOfTwo)
    {
        os::Printer::logf(ELL_ERROR, "creating %s: %s NPOT (%dx%dx%u) texture not supported", textureName,
                          typeName(type), static_cast<int>(desc.Width), static_cast<int>(desc.Height), desc.Depth);
        return boost::intrusive_ptr<ITexture>();
    }

    // The format comes from the caller and indexes both the descriptor list and PixelFormatTable,
    // so its range is checked before either is touched. An unknown value leaves the choice at
    // EPF_UNKNOWN and ends in the rejection below.
    const bool knownFormat = static_cast<unsigned>(desc.PixelFormat) < EPF_COUNT;
    // Judged on the requested format, before any substitution. Cube maps pass this test as well as
    // 2D textures; 3D and rectangle textures are refused for depth and stencil formats.
    if (knownFormat &&
        (pixel_format::getDesc(desc.PixelFormat).Flags & (pixel_format::EPFF_DEPTH | pixel_format::EPFF_STENCIL)) &&
        desc.Type != ETT_2D && desc.Type != ETT_CUBE_MAP)
    {
        os::Printer::logf(ELL_ERROR, "creating %s: %s formats can only be used with 2D textures", textureName,
                          pixel_format::getName(desc.PixelFormat));
        return boost::intrusive_ptr<ITexture>();
    }

    unsigned chosen = EPF_UNKNOWN;
    if (knownFormat)
    {
        const SPixelFormatEntry& entry = PixelFormatTable[desc.PixelFormat];
        chosen = desc.IsRenderTarget ? entry.RenderBufferFormat : entry.TextureFormat;
    }
    // The table marks a format that has no substitute with EPF_UNKNOWN, and this test depends on
    // that value not lying below EPF_COUNT. EPF_DEPTH24_STENCIL8 asked for as a sampled texture
    // always ends here, since its row has no texture format.
    if (chosen >= EPF_COUNT)
    {
        os::Printer::logf(ELL_ERROR, "creating %s: pixel format %s not supported", textureName,
                          pixel_format::getName(desc.PixelFormat));
        return boost::intrusive_ptr<ITexture>();
    }
    // The texture is created in the substitute format, so it can differ from what the caller asked
    // for. Code that fills the texture must ask it for its pixel format and pitch, not reuse those
    // of the request; reloadFromImage converts for this reason.
    if (chosen != static_cast<unsigned>(desc.PixelFormat))
    {
        os::Printer::logf(ELL_WARNING, "creating %s: %s is not a supported %s pixel format; using %s instead",
                          textureName, pixel_format::getName(desc.PixelFormat),
                          desc.IsRenderTarget ? "render target" : "texture",
                          pixel_format::getName(static_cast<E_PIXEL_FORMAT>(chosen)));
        desc.PixelFormat = static_cast<E_PIXEL_FORMAT>(chosen);
    }

    // Layouts fall into three groups: 32-tiled is refused outright, swizzled is accepted as linear
    // when the sides are powers of two, and the others become linear with a warning. Only the
    // description changes here, as no texels have been handed over yet.
    if (desc.Layout == ETL_TILED_32)
    {
        os::Printer::logf(ELL_ERROR, "creating %s: %s layout not supported", textureName, layoutName(desc.Layout));
        return boost::intrusive_ptr<ITexture>();
    }
    if (desc.Layout == ETL_SWIZZLED)
    {
        if (!powerOfTwo)
        {
            os::Printer::logf(ELL_ERROR,
                              "creating %s: swizzled textures must have power-of-two size (provided: %dx%dx%u)",
                              textureName, static_cast<int>(desc.Width), static_cast<int>(desc.Height), desc.Depth);
            return boost::intrusive_ptr<ITexture>();
        }
        os::Printer::logf(ELL_WARNING, "creating %s: %s layout not supported (will convert to linear)", textureName,
                          layoutName(desc.Layout));
        desc.Layout = ETL_LINEAR;
    }
    else if (desc.Layout != ETL_LINEAR)
    {
        os::Printer::logf(ELL_WARNING, "creating %s: %s layout not supported (will convert to linear)", textureName,
                          layoutName(desc.Layout));
        desc.Layout = ETL_LINEAR;
    }

    // Without memory the nothrow new yields a null pointer, the same result as a refused
    // description, so callers have one failure to test for. The GL name is not made at this point
    // but in bindImpl.
    return boost::intrusive_ptr<ITexture>(new (std::nothrow) CTexture(textureName, this, desc));
}
template boost::intrusive_ptr<ITexture> COpenGLES2CommonDriver::createTextureImpl(const char*, const STextureDesc&);

// ---- Texture units ----------------------------------------------------------------------------------

template <class D, class F>
bool CCommonGLDriver<D, F>::setTexture(std::uint32_t unit, ITexture* texture, E_TEXTURE_TYPE type)
{
    // The cache has 8 slots per texture type, so the unit is limited to 8 even if the device
    // offers more. Without that limit unit 8 of one type would fall on unit 0 of the next.
    if (unit >= TextureUnitCount || unit >= 8 || static_cast<unsigned>(type) >= ETT_COUNT)
        return false;
    // The slot index is type * 8 + unit: a cube map (type 2) on unit 3 uses slot 19. Each type has
    // its own slots because GL keeps one binding per target on every unit.
    ITexture*& slot = BoundTextures[type * 8 + unit];
    CTexture* glTexture = static_cast<CTexture*>(texture);

    if (slot != texture)
    {
        // Unbinding touches the cache alone; GL keeps its old binding until something else is
        // bound. unbindImpl relies on this being cheap and free of GL calls, as deleting a bound
        // texture makes GL drop the binding by itself.
        if (!texture)
        {
            slot = nullptr;
            return true;
        }
        ++TextureBindings;
        if (ActiveTextureUnit != unit)
        {
            glActiveTexture(GL_TEXTURE0 + unit);
            ActiveTextureUnit = unit;
        }
        if (!(texture->getStateFlags() & ITexture::ESF_BOUND))
        {
            // The first bind uploads on the last unit; the texture is then bound here as well,
            // so that this unit samples it rather than whatever it held before.
            slot = nullptr;
            texture->bind(false);
            // Without a GL object there is nothing to sample, and no slot may name a texture
            // that its destructor would not look for.
            if (!glTexture->getGLName())
                return true;
            // bind may have moved the active unit to the last one for the upload, so the unit is
            // compared again and not assumed to be the one selected above.
            if (ActiveTextureUnit != unit)
            {
                glActiveTexture(GL_TEXTURE0 + unit);
                ActiveTextureUnit = unit;
            }
            glBindTexture(TextureTypeMap[type], glTexture->getGLName());
            slot = texture;
            return true;
        }
        // The slot is filled before the updates, because updateData can reach generateMipmapsImpl,
        // which calls this method again for the last unit. When that is the same unit, the inner
        // call must find the texture already in place.
        slot = texture;
        glBindTexture(TextureTypeMap[type], glTexture->getGLName());
        // The same mask decides in bindImpl and update whether updateParameters runs, and
        // updateParameters clears exactly these bits at its end. The places have to change
        // together, or a parameter is either never sent or sent at each bind.
        if (texture->getDirtyMask() & 0x1FFCu)
            glTexture->updateParameters();
        if (texture->getDirtyMask() & ITexture::EDF_DATA)
            glTexture->updateData(false);
        return true;
    }

    // The texture is already in its slot but has changed since. Parameter and upload calls act on
    // the active unit's binding, so the unit is selected first even though nothing is bound;
    // otherwise the changes would go to whatever texture the other unit holds.
    if (texture && (texture->getDirtyMask() & ITexture::EDF_ALL))
    {
        if (ActiveTextureUnit != unit)
        {
            glActiveTexture(GL_TEXTURE0 + unit);
            ActiveTextureUnit = unit;
        }
        glTexture->update(false);
    }
    return true;
}
template bool COpenGLES2CommonDriver::setTexture(std::uint32_t, ITexture*, E_TEXTURE_TYPE);

// ---- CTextureBase -----------------------------------------------------------------------------------

void* CCommonGLDriverBase::CTextureBase::mapImpl(std::uint8_t access, E_TEXTURE_CUBE_MAP_FACE face,
                                                 std::uint8_t level)
{
    // Null is the answer for a face or level the texture does not have, as well as for a failed
    // allocation, so callers must check the pointer before writing.
    if (static_cast<unsigned>(face) >= getFaceCount() || level >= LevelCount)
        return nullptr;
    // When the CPU copy holds level 0 only, updateData looks at no other level. A change is
    // therefore recorded on level 0 whichever level was asked for.
    const unsigned dirtyLevel = hasOnlyClientLevel0() ? 0u : level;
    if (Data)
    {
        DirtyMask |= EDF_DATA;
        setLevelDirty(face, dirtyLevel);
    }
    else
    {
        // The copy was released after an upload, so a new one is allocated with uninitialised
        // contents and nothing is read back from the GPU. The caller has to write the whole mapped
        // level, because all of it is sent at the next update.
        const std::uint64_t size = getSizeInBytes();
        std::uint8_t* copy = size ? new (std::nothrow) std::uint8_t[size] : nullptr;
        if (!copy)
            return nullptr;
        setData(copy, true, hasOnlyClientLevel0());
        os::Printer::log("CTexture::mapImpl", "reallocating client data", ELL_WARNING);
        // The GPU holds the other levels: only the one being written goes up again.
        setAllLevelsDirty(false);
        DirtyMask |= EDF_DATA;
        setLevelDirty(face, dirtyLevel);
    }
    // Face and level share one byte: the face takes the low three bits and the level starts at bit
    // 3. Face 5 at level 2 gives 5 | 16 = 21. The level must stay below 32 to fit.
    MapPosition = static_cast<std::uint8_t>(face | (level << 3));
    if (face == ETCMF_POSITIVE_X && level == 0)
        StateFlags |= ESF_LEVEL0_MAPPED;
    // Bit 0 of the access value picks one of two states: set, it gives (5 << 5) | 1 = 161, and
    // clear, (4 << 5) | 1 = 129.
    MapState = static_cast<std::uint8_t>((((access & 1u) ? 5u : 4u) << 5) | 1u);
    return getLevelData(face, level);
}

// ---- CTexture ---------------------------------------------------------------------------------------

template <class D, class F> CCommonGLDriver<D, F>::CTexture::~CTexture()
{
    // Detached: the driver already released the GL texture and may be gone.
    if (!getDriver())
        return;
    // An open mapping is ended while the GL object still exists, since unbindImpl deletes it.
    if (StateFlags & ESF_DRIVER_MAPPED)
        unmapImpl();
    // The name is tested besides the flag because a failed first upload takes ESF_BOUND away but
    // keeps the GL name. Going by the flag alone would leak that name and leave the driver's cache
    // pointing at a destroyed texture.
    if ((StateFlags & ESF_BOUND) || GLName)
        unbindImpl();
}

// For textures that others still hold when the driver ends. It does the destructor's GL work while
// the driver is there, then detaches, so that the destructor finds no driver later and returns
// without a GL call. The GL context has to be current here.
template <class D, class F> void CCommonGLDriver<D, F>::CTexture::releaseForDriverEnd()
{
    if (StateFlags & ESF_DRIVER_MAPPED)
        unmapImpl();
    if ((StateFlags & ESF_BOUND) || GLName)
        unbindImpl();
    detachFromDriver();
}

// Creates the GL texture on the first call and only sends pending changes on later ones. The
// result is true only when texel data went up without error, so false with nothing dirty is no
// failure; ESF_BIND_FAILED tells a real one apart.
template <class D, class F> bool CCommonGLDriver<D, F>::CTexture::bindImpl(bool releaseClientData)
{
    CCommonGLDriver* driver = getGLDriver();
    // Without a driver there is no GL to bind in.
    if (!driver)
        return false;
    const E_TEXTURE_TYPE type = getType();
    const std::uint32_t target = TextureTypeMap[type];
    const std::uint32_t lastUnit = driver->TextureUnitCount ? driver->TextureUnitCount - 1 : 0;
    const bool onlyLevel0 = hasOnlyClientLevel0();

    // Uploads go through the last unit, to disturb the units used for drawing as little as
    // possible. If the texture is already bound on the active unit, that binding serves and
    // nothing changes. With force the cache is not believed and glBindTexture is called in any
    // case.
    auto bindOnLastUnit = [&](bool force) {
        if (!force && driver->BoundTextures[type * 8 + driver->ActiveTextureUnit] == this)
            return;
        if (driver->ActiveTextureUnit != lastUnit)
        {
            glActiveTexture(GL_TEXTURE0 + lastUnit);
            driver->ActiveTextureUnit = lastUnit;
        }
        if (force || driver->BoundTextures[type * 8 + lastUnit] != this)
        {
            glBindTexture(target, GLName);
            driver->BoundTextures[type * 8 + lastUnit] = this;
        }
    };

    if (GLName)
    {
        os::Printer::print("GLName: %d", static_cast<int>(GLName));
        bindOnLastUnit(false);
        bool result = false;
        if (DirtyMask & EDF_ALL)
        {
            os::Printer::print("update data in bindimpl");
            if (DirtyMask & 0x1FFCu)
                updateParameters();
            if (DirtyMask & EDF_DATA)
                result = updateData(false);
        }
        // On this path the CPU copy is given up only after an upload in this very call. When
        // nothing was dirty the result is false and the copy stays.
        if (releaseClientData && Data && result)
            setData(nullptr, true, onlyLevel0);
        os::Printer::print("bindResult: %d", result ? 1 : 0);
        return result;
    }

    // updateData only sets this flag and never clears it, so a failure from an earlier attempt
    // must go first, or the check after the upload would take it for a new one.
    StateFlags &= static_cast<std::uint8_t>(~ESF_BIND_FAILED);
    GLuint name = 0;
    glGenTextures(1, &name);
    os::Printer::print("691 GLName: %d", static_cast<int>(name));
    if (!name)
    {
        StateFlags |= ESF_BIND_FAILED;
        return false;
    }
    GLName = name;
    // A name just made is bound nowhere yet, whatever the cache says.
    bindOnLastUnit(true);

    const E_TEXTURE_FILTER_TYPE ownMinFilter = getMinFilter();
    bool swappedFilter = false;
    // For the time of the upload a texture with several levels gets a mipmap filter, so that
    // generateMipmapsImpl can generate at once without switching the filter itself. Compressed
    // textures with only level 0 are left out, since no further levels are made for them. The
    // caller's own filter is put back below.
    if (LevelCount >= 2 && !(onlyLevel0 && isCompressed(getPixelFormat())) &&
        (ownMinFilter == ETFT_NEAREST || ownMinFilter == ETFT_LINEAR))
    {
        setMinFilter(ETFT_NEAREST_MIPMAP_NEAREST);
        swappedFilter = true;
    }

    StateFlags |= ESF_BOUND;
    if (DirtyMask & 0x1FFCu)
        updateParameters();
    bool result = false;
    if (DirtyMask & EDF_DATA)
        result = updateData(true);

    if (swappedFilter && getMinFilter() != ownMinFilter)
        setMinFilter(ownMinFilter);

    const bool failed = (StateFlags & ESF_BIND_FAILED) != 0;
    if (failed)
        StateFlags &= static_cast<std::uint8_t>(~ESF_BOUND);
    // A failed upload keeps the CPU copy: it is all there is of the texture.
    if (releaseClientData && Data && !failed)
    {
        // With the CPU copy gone, the data bit is cleared so that a later bind does not start an
        // upload that has nothing to send.
        setData(nullptr, true, onlyLevel0);
        DirtyMask &= static_cast<std::uint16_t>(~EDF_DATA);
    }
    os::Printer::print("bindResult: %d", result ? 1 : 0);
    return result && !failed;
}

// Sends each dirty face and level. With create set, storage is defined and null data is allowed,
// which is how render targets get empty storage; otherwise only existing storage is overwritten
// and levels without data are passed over. The texture must be bound on the active unit, and one
// failing level does not stop the rest.
template <class D, class F> bool CCommonGLDriver<D, F>::CTexture::updateData(bool create)
{
    CCommonGLDriver* driver = getGLDriver();
    const E_TEXTURE_TYPE type = getType();
    const E_PIXEL_FORMAT format = getPixelFormat();
    const SPixelFormatEntry& entry = driver->getPixelFormatEntry(format);
    const bool compressed = isCompressed(format);
    const bool onlyLevel0 = hasOnlyClientLevel0();
    const unsigned faces = getFaceCount();
    const unsigned levels = onlyLevel0 ? 1u : LevelCount;

    // Errors left by earlier GL calls are thrown away first, since the check after each level
    // would otherwise blame them on this upload.
    drainGLErrors();
    bool failed = false;
    for (unsigned face = 0; face < faces; ++face)
    {
        for (unsigned level = 0; level < levels; ++level)
        {
            if (!isLevelDirty(face, level))
                continue;
            const void* data = Data ? getLevelData(face, level) : nullptr;
            const GLsizei w = static_cast<GLsizei>(levelExtent(Width, level));
            const GLsizei h = static_cast<GLsizei>(levelExtent(Height, level));
            const GLsizei d = static_cast<GLsizei>(levelExtent(Depth, level));
            const std::uint64_t byteSize = getLevelSize(level);
            // GL takes the byte count as a signed 32-bit value. A level of 2 GiB or more would
            // turn negative in the cast, so it is skipped and the upload counts as failed.
            if (byteSize > 0x7FFFFFFFu)
            {
                failed = true;
                continue;
            }
            const GLsizei size = static_cast<GLsizei>(byteSize);

            // Rows of every level are tightly packed in the CPU copy: the alignment follows
            // each level's own row length.
            if (data && !compressed)
            {
                // The alignment is state of the whole context, so the driver remembers the last
                // value and sets it only on a change. For three bytes per texel and a width of 5
                // the pitch is 15 and the alignment 1; level 1 is 2 wide with a pitch of 6 and
                // needs 2. Compressed data has no rows, so it is left out.
                const std::uint32_t alignment = unpackAlignmentFor(getPitch(static_cast<std::uint8_t>(level)));
                if (alignment != driver->UnpackAlignment)
                {
                    glPixelStorei(GL_UNPACK_ALIGNMENT, static_cast<GLint>(alignment));
                    driver->UnpackAlignment = alignment;
                }
            }

            if (type == ETT_3D)
            {
                const S3DEntryPoints& p = entryPoints3D();
                const GLenum target = GL_TEXTURE_3D_OES;
                if (compressed)
                {
                    // An absent entry point is a failure only when there was work for it: on
                    // creation, or when there is data to send. A sub-upload without data does
                    // nothing and does not fail.
                    if (create && p.CompressedTexImage)
                        p.CompressedTexImage(target, static_cast<GLint>(level), entry.InternalFormat, w, h, d, 0,
                                             size, data);
                    else if (!create && p.CompressedTexSubImage && data)
                        p.CompressedTexSubImage(target, static_cast<GLint>(level), 0, 0, 0, w, h, d,
                                                entry.InternalFormat, size, data);
                    else if (create || data)
                        failed = true;
                }
                else
                {
                    if (create && p.TexImage)
                        p.TexImage(target, static_cast<GLint>(level), static_cast<GLint>(entry.InternalFormat), w,
                                   h, d, 0, entry.Format, entry.Type, data);
                    else if (!create && p.TexSubImage && data)
                        p.TexSubImage(target, static_cast<GLint>(level), 0, 0, 0, w, h, d, entry.Format, entry.Type,
                                      data);
                    else if (create || data)
                        failed = true;
                }
            }
            else
            {
                // The six cube map face targets have consecutive GL values, so adding the face
                // index to the first gives the right one. This requires the engine's faces to be
                // numbered in GL's order: +X, -X, +Y, -Y, +Z, -Z.
                const GLenum target = type == ETT_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face
                                                           : static_cast<GLenum>(TextureTypeMap[type]);
                if (compressed)
                {
                    // Sub-uploads name the level's real size: small levels are smaller than a
                    // block.
                    if (create)
                        glCompressedTexImage2D(target, static_cast<GLint>(level), entry.InternalFormat, w, h, 0,
                                               size, data);
                    else if (data)
                        glCompressedTexSubImage2D(target, static_cast<GLint>(level), 0, 0, w, h,
                                                  entry.InternalFormat, size, data);
                }
                else
                {
                    if (create)
                        glTexImage2D(target, static_cast<GLint>(level), static_cast<GLint>(entry.InternalFormat), w,
                                     h, 0, entry.Format, entry.Type, data);
                    else if (data)
                        glTexSubImage2D(target, static_cast<GLint>(level), 0, 0, w, h, entry.Format, entry.Type,
                                        data);
                }
            }
            if (glGetError() != GL_NO_ERROR)
            {
                drainGLErrors();
                failed = true;
            }
        }
    }

    if (failed)
        StateFlags |= ESF_BIND_FAILED;
    // The dirty state must be gone before mipmaps are generated. generateMipmapsImpl calls
    // setTexture, which would see a data bit still set and start another upload, and that one
    // would generate mipmaps again without end. It is cleared after a failure too, so the same
    // data is not sent again until something marks it dirty.
    setAllLevelsDirty(false);
    DirtyMask &= static_cast<std::uint16_t>(~(EDF_DATA | EDF_DRIVER));

    // The remaining levels are generated only when the CPU side supplies nothing but level 0.
    // Without a CPU copy, as for a render target, level 0 has no contents yet and generation is
    // skipped.
    if (!failed && LevelCount > 1 && onlyLevel0)
    {
        if (!compressed)
        {
            if (Data && driver->queryFeature(EVDF_MIPMAP_GENERATION))
                generateMipmapsImpl();
        }
        else
            os::Printer::logf(ELL_WARNING,
                              "texture %s: mipmap generation with compressed pixel format not supported; provide "
                              "full data",
                              getName());
    }
    return !failed;
}

// Parameters go before data, as in bindImpl. The result speaks for the data alone: it is false
// when only parameters were sent.
template <class D, class F> bool CCommonGLDriver<D, F>::CTexture::update(bool create)
{
    if (DirtyMask & 0x1FFCu)
        updateParameters();
    if (DirtyMask & EDF_DATA)
        return updateData(create);
    return false;
}

// Sends the parameters whose dirty bits are set. GL stores them in the texture bound on the active
// unit, so the caller must have bound this texture there.
template <class D, class F> void CCommonGLDriver<D, F>::CTexture::updateParameters()
{
    CCommonGLDriver* driver = getGLDriver();
    const E_TEXTURE_TYPE type = getType();
    const GLenum target = TextureTypeMap[type];
    // The tests below use a copy taken at entry, because setMinFilter is called on the way and may
    // alter DirtyMask.
    const std::uint16_t dirty = DirtyMask;

    if (dirty & EDF_MIN_FILTER)
    {
        // Only level 0 of a compressed format reaches the device, and nothing makes the others:
        // the texture is sampled from level 0 alone, without filtering between texels.
        if (hasOnlyClientLevel0() && isCompressed(getPixelFormat()))
        {
            os::Printer::logf(ELL_ERROR,
                              "texture %s: mipmap filtering with level 0 only data and %s not supported; using %s "
                              "instead",
                              getName(), "compressed pixel format", "Nearest");
            setMinFilter(ETFT_NEAREST);
            glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        }
        else
            glTexParameteri(target, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(TextureFilterMap[getMinFilter()]));
    }
    if (dirty & EDF_MAG_FILTER)
    {
        // Magnification has no mipmaps: a mipmap filter stands for its base filter.
        const E_TEXTURE_FILTER_TYPE mag = getMagFilter();
        const GLint value = mag == ETFT_NEAREST || mag == ETFT_NEAREST_MIPMAP_NEAREST ||
                                    mag == ETFT_NEAREST_MIPMAP_LINEAR
                                ? GL_NEAREST
                                : GL_LINEAR;
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, value);
    }
    if (dirty & EDF_WRAP_S)
        glTexParameteri(target, GL_TEXTURE_WRAP_S, static_cast<GLint>(TextureWrapModeMap[getWrapS()]));
    if (dirty & EDF_WRAP_T)
        glTexParameteri(target, GL_TEXTURE_WRAP_T, static_cast<GLint>(TextureWrapModeMap[getWrapT()]));
    if ((dirty & EDF_WRAP_R) && driver->queryFeature(EVDF_TEXTURE_3D))
        glTexParameteri(target, GLTextureWrapR, static_cast<GLint>(TextureWrapModeMap[getWrapR()]));
    if ((dirty & 0xFF80u) && driver->queryFeature(EVDF_TEXTURE_ANISOTROPY))
    {
        const float limit = driver->getMaxAnisotropy();
        // The requested value is capped at the device's limit: 16 on a device that allows 8 is
        // sent as 8.
        glTexParameterf(target, GLTextureMaxAnisotropy, Anisotropy < limit ? Anisotropy : limit);
    }
    if ((dirty & EDF_MAX_LOD) && driver->queryExtension(EGLE_APPLE_TEXTURE_MAX_LEVEL))
    {
        const E_TEXTURE_FILTER_TYPE min = getMinFilter();
        GLint maxLevel;
        // Filters that blend between two levels need the level above a fractional limit as well,
        // so MaxLOD is rounded up: 2.3 gives 3. The others pick a single level and round to the
        // nearest: 2.3 gives 2, and 2.5 gives 3.
        if (min == ETFT_NEAREST_MIPMAP_LINEAR || min == ETFT_LINEAR_MIPMAP_LINEAR)
        {
            maxLevel = static_cast<GLint>(MaxLOD);
            if (static_cast<float>(maxLevel) < MaxLOD)
                ++maxLevel;
        }
        else
            maxLevel = static_cast<GLint>(MaxLOD + 0.5f);
        glTexParameteri(target, GLTextureMaxLevelApple, maxLevel);
    }
    DirtyMask &= static_cast<std::uint16_t>(~0x1FFCu);
}

template <class D, class F> void CCommonGLDriver<D, F>::CTexture::generateMipmapsImpl()
{
    CCommonGLDriver* driver = getGLDriver();
    if (!driver)
        return;
    const E_TEXTURE_TYPE type = getType();
    const GLenum target = TextureTypeMap[type];
    const std::uint32_t lastUnit = driver->TextureUnitCount ? driver->TextureUnitCount - 1 : 0;
    driver->setTexture(lastUnit, this, type);
    // setTexture makes no GL call when the texture is already in the slot and has nothing pending,
    // so the last unit may still not be the active one. glGenerateMipmap works on the active unit,
    // hence the explicit switch.
    if (driver->ActiveTextureUnit != lastUnit)
    {
        glActiveTexture(GL_TEXTURE0 + lastUnit);
        driver->ActiveTextureUnit = lastUnit;
    }
    if (isMipmapFilter(getMinFilter()))
        glGenerateMipmap(target);
    else
    {
        // A mipmap filter is set in GL just for the generation and the texture's own filter is
        // restored right after it. Both calls bypass setMinFilter, so neither the stored filter
        // nor DirtyMask changes.
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
        glGenerateMipmap(target);
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(TextureFilterMap[getMinFilter()]));
    }
    // The GPU levels are newer than the CPU copy unless it only ever held level 0.
    if (!hasOnlyClientLevel0())
        DirtyMask |= EDF_DRIVER;
}

// Returns the texture to the state before its first bind: no cache slot names it, the GL object is
// deleted and everything is marked to be sent again. The CPU copy is not touched, so a later bind
// can rebuild the texture from it.
template <class D, class F> void CCommonGLDriver<D, F>::CTexture::unbindImpl()
{
    CCommonGLDriver* driver = getGLDriver();
    const E_TEXTURE_TYPE type = getType();
    for (std::uint32_t unit = 0; driver && unit < driver->TextureUnitCount && unit < 8; ++unit)
        if (driver->BoundTextures[type * 8 + unit] == this)
            driver->setTexture(unit, nullptr, type);
    if (GLName)
    {
        GLuint name = GLName;
        glDeleteTextures(1, &name);
    }
    GLName = 0;
    StateFlags &= static_cast<std::uint8_t>(~(ESF_BOUND | ESF_BIND_FAILED));
    DirtyMask |= EDF_ALL;
    // With the GL object gone there are no GPU contents that could be newer than the CPU copy, so
    // this one bit is taken out of the full mask again.
    DirtyMask &= static_cast<std::uint16_t>(~EDF_DRIVER);
    // bindImpl creates storage only for levels marked dirty. Marking each level that the CPU side
    // covers makes the next bind define all of them; one left out would have no storage in the new
    // GL object.
    if (hasOnlyClientLevel0())
        setLevel0Dirty();
    else
        setAllLevelsDirty(true);
}

template <class D, class F> void CCommonGLDriver<D, F>::CTexture::unloadImpl()
{
    if (Name == PostEffectRenderTargetName)
    {
        os::Printer::print("reload PostEffectRenderTarget-------------------------------");
        DirtyMask = EDF_ALL;
        // Only the render-target flag survives; an owned copy (there is normally none) stays owned.
        StateFlags = static_cast<std::uint8_t>(ESF_RENDER_TARGET | (StateFlags & ESF_OWNS_DATA));
    }
    // The GL texture went with the context. The texture is left unbound with everything to
    // send, so that whatever binds it next makes a new GL texture: from its CPU copy when it
    // keeps one (placeholders, textures filled by mapping), empty storage for render targets,
    // or from what the reload gives it. A texture left marked bound would sample name 0.
    unbindImpl();
}

template <class D, class F>
bool CCommonGLDriver<D, F>::CTexture::reloadFromImage(const boost::intrusive_ptr<CImage>& image, bool mayShare)
{
    // The old GL object goes first, so that the bind at the end takes the creating path and
    // defines the storage anew instead of overwriting the old one.
    if (StateFlags & ESF_BOUND)
        unbindImpl();
    setData(nullptr, true, hasOnlyClientLevel0());

    const E_PIXEL_FORMAT format = getPixelFormat();
    const std::uint32_t larger = Width > Height ? Width : Height;
    // The image's count is compared with the number of halvings, not with the number of sizes in
    // the chain: a 256x128 image has to report 8 here, not 9. With any other count only level 0 is
    // taken.
    const bool fullChain = image->getLevelCount() == log2Of(larger);
    const bool allLevels = LevelCount > 1 && fullChain;
    const std::uint64_t texturePitch = pixel_format::computePitch(format, Width);
    // The image's memory can be used as it is only if format and row length agree and, for a whole
    // chain, the levels lie in one block whose size is exactly that of the texture's own levels.
    // Otherwise each level is copied by itself.
    const bool samePacking =
        image->getPixelFormat() == format && texturePitch == image->getPitch() &&
        (!allLevels || (!image->hasSeparateLevels() && image->getDataSize() == getLevelOffset(LevelCount)));
    // The reload keeps no client data and binds at once, so the image's own memory can serve.
    if (mayShare && samePacking && image->getData())
    {
        // The false marks the memory as borrowed, so the texture will not free it. loadImpl allows
        // this only for SourceImage, which the texture holds itself and which therefore outlives
        // the call; the bind drops the pointer again after a successful upload.
        setData(image->getData(), false, !allLevels);
        bind(true);
        return true;
    }

    if (image->getPixelFormat() != format)
        os::Printer::logf(ELL_WARNING, "adding texture %s: slow path pixel format conversion from %s to %s", getName(),
                          pixel_format::getName(image->getPixelFormat()), pixel_format::getName(format));
    else if (!samePacking)
        os::Printer::logf(ELL_WARNING, "adding texture %s: repacking", getName());
    const std::uint64_t size = allLevels ? getLevelOffset(LevelCount) : getLevelSize(0);
    std::uint8_t* copy = size ? new (std::nothrow) std::uint8_t[size] : nullptr;
    if (!copy)
        return false;
    // The buffer is handed over before the loop, because map gives out addresses inside it. From
    // here on the texture owns it, so the early return below needs no delete.
    setData(copy, true, !allLevels);
    const unsigned levels = allLevels ? LevelCount : 1u;
    for (unsigned level = 0; level < levels; ++level)
    {
        const core::dimension2d<int> dimension = image->getDimension(level);
        const void* source = image->getLevelData(level);
        void* target = map(EBMA_WRITE_CPU, ETCMF_POSITIVE_X, static_cast<std::uint8_t>(level));
        const std::uint32_t w = levelExtent(Width, level);
        const std::uint32_t h = levelExtent(Height, level);
        // An image level at least as large as the texture's is accepted, and only the texture's
        // width and height are converted from it. A smaller one is refused, since the conversion
        // would read past its rows.
        const bool fits = dimension.Width >= static_cast<int>(w) && dimension.Height >= static_cast<int>(h);
        const bool converted =
            target && source && fits &&
            pixel_format::convert(image->getPixelFormat(), source,
                                  static_cast<unsigned>(pixel_format::computePitch(
                                      image->getPixelFormat(), static_cast<std::uint32_t>(dimension.Width))),
                                  format, target, getPitch(static_cast<std::uint8_t>(level)), w, h, false);
        // The mapping is closed before the result is looked at, so a failed conversion does not
        // leave the texture mapped. It does leave it unbound, with the levels converted so far in
        // its CPU copy.
        if (target)
            unmap();
        if (!converted)
            return false;
    }
    // A failed upload shows in the bind-failed flag, as for any bind.
    bind(true);
    return true;
}

// Refills the texture after a context loss from the first source there is: its source file, a file
// with the texture's name, then the source image. The post-effect render target is only marked for
// new storage. A texture with none of these keeps its CPU copy, reports success and is made again
// at its next bind.
template <class D, class F> bool CCommonGLDriver<D, F>::CTexture::loadImpl()
{
    IVideoDriver* driver = getDriver();
    CTextureManager* manager = driver ? driver->getTextureManager() : nullptr;
    if (!manager)
        return false;

    // A reload binds every texture at once and keeps no client data.
    const bool savedOption = (driver->getOptions() & EVDO_TEXTURE_UPLOAD) != 0;
    manager->Flags |= CTextureManager::ETMF_BIND_ON_CREATION;
    manager->Flags &= ~std::uint32_t(CTextureManager::ETMF_KEEP_CLIENT_DATA);
    bool result = true;

    io::IReadFile* file = getSourceFile();
    bool ownsFile = false;
    // The source file may have been read before, so its position is set back to the start; a file
    // opened here starts there already.
    if (file)
        file->seek(0);
    else
    {
        io::IFileSystem* fileSystem = driver->getFileSystem();
        if (fileSystem)
        {
            file = fileSystem->createAndOpenFile(getName());
            // Only a file opened here carries a reference that this method has to drop; the
            // texture's own source file must stay open for the next reload.
            ownsFile = file != nullptr;
        }
    }

    if (file)
    {
        // The loader that reads the file: DDS and PVR fill the texture from the header on;
        // BMP, TGA and PNG give the whole image, which is then taken as a source image is.
        boost::intrusive_ptr<IImageLoader> loader = manager->getImageLoader(file);
        STextureDesc desc;
        if (loader && !loader->hasTextureLoadInterface())
        {
            const boost::intrusive_ptr<CImage> image = loader->loadImage(file);
            if (!image)
            {
                os::Printer::logf(ELL_ERROR, "loading %s: failed to load data", file->getFileName());
                result = false;
            }
            else
                // The image goes at the end of the reload: its memory is copied, not shared.
                result = reloadFromImage(image, false);
        }
        else if (!loader || !loader->loadTextureHeader(file, desc))
        {
            os::Printer::logf(ELL_ERROR, "loading %s: corrupt header", file->getFileName());
            result = false;
        }
        else
        {
            // The upload option follows what the file's header says about mipmaps for as long as
            // the file is loaded; the caller's setting comes back at the end of the method.
            driver->setOption(EVDO_TEXTURE_UPLOAD, desc.HasMipmaps);
            if (StateFlags & ESF_BOUND)
                unbindImpl();
            setData(nullptr, true, !desc.HasMipmaps);
            // The temporary pointer takes a reference and releases it after the call. Something
            // else must already hold the texture, or that release would destroy it in the middle
            // of its own method.
            if (!loader->loadTextureData(file, boost::intrusive_ptr<ITexture>(this), desc))
            {
                os::Printer::logf(ELL_ERROR, "loading %s: failed to load data", file->getFileName());
                result = false;
            }
            else if (!(StateFlags & ESF_BOUND) || Data)
                bind(true);
        }
        if (ownsFile)
            file->drop();
    }
    else if (SourceImage)
    {
        // The local pointer keeps the image alive through the reload, whatever happens to the
        // member meanwhile.
        const boost::intrusive_ptr<CImage> image = SourceImage;
        result = reloadFromImage(image, true);
    }
    else if (Name == PostEffectRenderTargetName)
    {
        // A render target has no contents to restore. Marking its levels dirty is enough: the next
        // bind finds no data and defines empty storage for them.
        DirtyMask |= EDF_DATA;
        if (hasOnlyClientLevel0())
            setLevel0Dirty();
        else
            setAllLevelsDirty(true);
    }

    // Each path after the option was saved comes through here. An early return added above would
    // leave the driver with the setting of the last file loaded.
    driver->setOption(EVDO_TEXTURE_UPLOAD, savedOption);
    return result;
}

template class COpenGLES2CommonDriver::CTexture;

} // namespace video
} // namespace korin
