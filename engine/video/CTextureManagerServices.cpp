// The texture manager's placeholders, image services, pixel utilities and the operations that
// walk every texture when the driver loses or rebuilds its resources.

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/core/os.h"
#include "engine/io/IFileSystem.h"
#include "engine/io/IReadFile.h"
#include "engine/io/IWriteFile.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/IImageLoader.h"
#include "engine/video/IImageWriter.h"
#include "engine/video/pixelFormat.h"

namespace korin {
namespace video {

namespace {

const char* const PlaceHolderBaseNames[CTextureManager::EPH_COUNT] = {"korin::texture-not-found",
                                                                      "korin::texture-bind-failed"};
// Bytes R, G, B, A of each kind.
const std::uint8_t PlaceHolderColors[CTextureManager::EPH_COUNT][4] = {{255, 0, 128, 255}, {55, 215, 55, 255}};

// The texture named "PostEffectRenderTarget" and "mission8.tga" are reloaded first of all.
const char* const FirstReloadedTextures[2] = {"PostEffectRenderTarget", "mission8.tga"};

// Assembling the word byte by byte gives the same value on every host and needs no alignment:
// bytes FF 10 20 30 read as 0x302010FF.
std::uint32_t readPixel32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

void writePixel32(std::uint8_t* p, std::uint32_t v)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v >> 16);
    p[3] = std::uint8_t(v >> 24);
}

std::uint16_t readPixel16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }

void writePixel16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}

// A8R8G8B8 reads as one little-endian word with alpha in its low byte.
constexpr std::uint32_t AlphaMaskA8R8G8B8 = 0x000000FF;
constexpr std::uint16_t AlphaMaskA1R5G5B5 = 0x8000;

} // namespace

// ---------------------------------------------------------------------------------------------
// Placeholders

ITexture* CTextureManager::getPlaceHolder(E_PLACE_HOLDER kind, E_TEXTURE_TYPE type)
{
    // The slots work as a cache: the first call for a kind and type makes or finds the texture,
    // later calls return the stored pointer. An index outside the table gives null.
    if (kind < 0 || kind >= EPH_COUNT || type < 0 || type >= ETT_COUNT)
        return nullptr;
    if (PlaceHolders[kind][type])
        return PlaceHolders[kind][type];

    // A placeholder stands in silently: nothing of its making reaches the log.
    const ELOG_LEVEL savedLevel = os::Printer::getLogLevel();
    // Nothing between here and the restoring call may return early, or the log would stay silent
    // afterwards.
    os::Printer::setLogLevel(ELL_NONE);

    char name[64];
    // A type string "A B" would end up as "korin::texture-not-found-a-b" after the loop below.
    // snprintf cuts what exceeds 63 characters.
    std::snprintf(name, sizeof(name), "%s-%s", PlaceHolderBaseNames[kind],
                  getStringsInternal(static_cast<E_TEXTURE_TYPE*>(nullptr))[type]);
    for (char* c = name; *c; ++c)
        *c = *c == ' ' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));

    STextureDesc desc;
    desc.Type = type;
    desc.PixelFormat = EPF_R8G8B8A8;
    desc.Layout = ETL_LINEAR;
    desc.Usage = EBU_STATIC;
    desc.Width = desc.Height = desc.Depth = 1;
    desc.HasMipmaps = false;
    desc.IsRenderTarget = false;

    // With reuse on, addTexture may hand back a texture already stored under this name. Only a
    // grown collection shows that it is new, so an existing one keeps its pixels and filters.
    const std::uint16_t countBefore = Textures.size();
    boost::intrusive_ptr<ITexture> texture = addTexture(name, desc, true);
    if (texture && Textures.size() > countBefore)
    {
        const unsigned faces = texture->getFaceCount();
        for (unsigned face = 0; face < faces; ++face)
        {
            // One R8G8B8A8 pixel is four bytes, so a single colour row fills the whole 1×1 face. A
            // face that cannot be mapped is skipped.
            SMapTextureWrite map(texture, static_cast<E_TEXTURE_CUBE_MAP_FACE>(face), 0);
            if (map.Pointer)
                std::memcpy(map.Pointer, PlaceHolderColors[kind], 4);
        }
        if (texture->getMinFilter() != ETFT_NEAREST)
            texture->setMinFilter(ETFT_NEAREST);
        if (texture->getMagFilter() != ETFT_NEAREST)
            texture->setMagFilter(ETFT_NEAREST);
    }

    os::Printer::setLogLevel(savedLevel);
    // The slot holds no reference of its own: only a texture the collection keeps may go in.
    PlaceHolders[kind][type] = holds(texture.get()) ? texture.get() : nullptr;
    // If the collection did not take the texture, the slot stays null and the next call tries
    // again.
    return PlaceHolders[kind][type];
}

void CTextureManager::setPlaceHolder(E_PLACE_HOLDER kind, const boost::intrusive_ptr<ITexture>& texture,
                                     E_TEXTURE_TYPE type)
{
    if (kind < 0 || kind >= EPH_COUNT)
        return;
    if (type == ETT_UNKNOWN)
    {
        // A null texture empties a slot, but only with an explicit type, as there is no texture to
        // take the type from.
        if (!texture)
            return;
        type = texture->getType();
    }
    if (type < 0 || type >= ETT_COUNT)
        return;
    // The slot holds no reference: a texture outside the collection would dangle in it.
    if (texture && !holds(texture.get()))
        return;

    // The old placeholder leaves the collection unless somebody else holds it. The slot is written
    // last, so that nothing done during the removal can touch the new entry. Setting the same
    // texture again must not remove it.
    ITexture* const previous = PlaceHolders[kind][type];
    if (previous && previous != texture.get())
        removeTexture(previous);
    PlaceHolders[kind][type] = texture.get();
}

void CTextureManager::clearPlaceHolder(E_TEXTURE_TYPE type, ITexture* texture)
{
    if (type < 0 || type >= ETT_COUNT)
        return;
    // The pointers are only compared, never dereferenced, so this also works for a texture that is
    // just leaving the collection.
    for (auto& kind : PlaceHolders)
        if (kind[type] == texture)
            kind[type] = nullptr;
}

void CTextureManager::clearPlaceHolders()
{
    // Slots are not counted, so a count of 1 is the collection's reference alone. A forgotten
    // texture stays in the collection, where getPlaceHolder can find its own again by name.
    for (auto& kind : PlaceHolders)
        for (ITexture*& slot : kind)
            if (slot && slot->getReferenceCount() == 1)
                slot = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Images

boost::intrusive_ptr<CImage> CTextureManager::createImage(E_PIXEL_FORMAT format, const core::dimension2d<int>& size)
{
    return boost::intrusive_ptr<CImage>(new CImage(format, size));
}

boost::intrusive_ptr<CImage> CTextureManager::createImage(E_PIXEL_FORMAT format,
                                                          const boost::intrusive_ptr<CImage>& image)
{
    return boost::intrusive_ptr<CImage>(new CImage(format, image));
}

boost::intrusive_ptr<CImage> CTextureManager::createImage(const boost::intrusive_ptr<CImage>& image,
                                                          const core::position2d<int>& pos,
                                                          const core::dimension2d<int>& size)
{
    return boost::intrusive_ptr<CImage>(new CImage(image, pos, size));
}

boost::intrusive_ptr<CImage> CTextureManager::createImageFromData(E_PIXEL_FORMAT format,
                                                                  const core::dimension2d<int>& size, void* data,
                                                                  bool wrap, bool own)
{
    return boost::intrusive_ptr<CImage>(new CImage(format, size, data, wrap, own));
}

boost::intrusive_ptr<CImage> CTextureManager::createImageFromFile(io::IReadFile* file) const
{
    // getImageLoader keeps the read position, so the loader starts where the caller left the file.
    // A file without a loader gives null.
    const boost::intrusive_ptr<IImageLoader> loader = getImageLoader(file);
    if (!loader)
        return nullptr;
    return loader->loadImage(file);
}

boost::intrusive_ptr<CImage> CTextureManager::createImageFromFile(const char* path) const
{
    if (!path)
        return nullptr;
    io::IReadFile* file = FileSystem ? FileSystem->createAndOpenFile(path) : nullptr;
    if (!file)
    {
        os::Printer::log("Could not open file of image", path, ELL_WARNING);
        return nullptr;
    }
    boost::intrusive_ptr<CImage> image = createImageFromFile(file);
    // The reference from createAndOpenFile belongs to this method and is dropped whether or not an
    // image came out.
    file->drop();
    return image;
}

bool CTextureManager::writeImageToFile(const boost::intrusive_ptr<CImage>& image, const char* fileName,
                                       unsigned parameter)
{
    if (!image || !fileName || !FileSystem)
        return false;
    // Writers are tried in list order. One that rejects the name is passed over before any file is
    // created; after a failed write the next one that accepts the name opens the file anew.
    for (IImageWriter* writer : Writers)
    {
        if (!writer->isAWriteableFileExtension(fileName))
            continue;
        io::IWriteFile* file = FileSystem->createAndWriteFile(fileName, false);
        if (!file)
            continue;
        const bool written = writer->writeImage(file, image, parameter);
        file->drop();
        if (written)
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Pixel utilities

void CTextureManager::makeColorKeyTexture(const boost::intrusive_ptr<ITexture>& texture, SColor key) const
{
    makeColorKey(texture, false, key, core::position2d<int>(0, 0));
}

void CTextureManager::makeColorKeyTexture(const boost::intrusive_ptr<ITexture>& texture,
                                          const core::position2d<int>& keyPixel) const
{
    makeColorKey(texture, true, SColor(0), keyPixel);
}

// Compares each pixel with the key by colour alone. Matching pixels become 0 entirely, colour
// included; the others are written back fully opaque, so any alpha the texture had before is lost.
void CTextureManager::makeColorKey(const boost::intrusive_ptr<ITexture>& texture, bool fromPixel, SColor key,
                                   const core::position2d<int>& keyPixel) const
{
    if (!texture)
        return;
    const E_PIXEL_FORMAT format = texture->getPixelFormat();
    if (format != EPF_A1R5G5B5 && format != EPF_A8R8G8B8)
    {
        os::Printer::log("Error: Unsupported texture color format for making color key channel.", ELL_ERROR);
        return;
    }
    const std::uint32_t width = texture->getWidth();
    const std::uint32_t height = texture->getHeight();
    // Negative coordinates are ruled out before the casts, which would turn them into huge
    // unsigned values. Checking before the mapping leaves the texture untouched when the pixel is
    // refused.
    if (fromPixel && (keyPixel.X < 0 || keyPixel.Y < 0 || static_cast<std::uint32_t>(keyPixel.X) >= width ||
                      static_cast<std::uint32_t>(keyPixel.Y) >= height))
    {
        os::Printer::log("Error: Color key pixel lies outside the texture.", ELL_ERROR);
        return;
    }

    SMapTextureWrite map(texture, ETCMF_POSITIVE_X, 0);
    if (!map.Pointer)
    {
        os::Printer::log("Could not lock texture for making color key channel.", ELL_ERROR);
        return;
    }
    std::uint8_t* const data = static_cast<std::uint8_t*>(map.Pointer);
    const std::uint64_t pitch = pixel_format::computePitch(format, width);

    if (format == EPF_A8R8G8B8)
    {
        const std::uint64_t perRow = pitch / 4;
        // The key needs the layout readPixel32 returns: red in bits 8 to 15, green in 16 to 23,
        // blue in 24 to 31. Red 255, green 0, blue 128 give 0x8000FF00, and 0x8000FFFF once alpha
        // is set. Setting alpha on both key and pixel takes it out of the comparison.
        std::uint32_t keyValue;
        if (fromPixel)
            keyValue = readPixel32(data + (std::uint64_t(keyPixel.Y) * perRow + std::uint64_t(keyPixel.X)) * 4);
        else
            keyValue = std::uint32_t(key.getRed()) << 8 | std::uint32_t(key.getGreen()) << 16 |
                       std::uint32_t(key.getBlue()) << 24;
        keyValue |= AlphaMaskA8R8G8B8;
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint64_t x = 0; x < perRow; ++x)
            {
                std::uint8_t* p = data + y * pitch + x * 4;
                const std::uint32_t value = readPixel32(p) | AlphaMaskA8R8G8B8;
                writePixel32(p, value == keyValue ? 0u : value);
            }
    }
    else
    {
        const std::uint64_t perRow = pitch / 2;
        // Each channel loses its low three bits, so close colours share a key: red 255, green 0,
        // blue 128 become 31, 0 and 16, which is 0x7C10, or 0xFC10 with alpha. Red 248 gives the
        // same key.
        std::uint16_t keyValue;
        if (fromPixel)
            keyValue = readPixel16(data + (std::uint64_t(keyPixel.Y) * perRow + std::uint64_t(keyPixel.X)) * 2);
        else
            keyValue = std::uint16_t((key.getRed() >> 3) << 10 | (key.getGreen() >> 3) << 5 | (key.getBlue() >> 3));
        keyValue |= AlphaMaskA1R5G5B5;
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint64_t x = 0; x < perRow; ++x)
            {
                std::uint8_t* p = data + y * pitch + x * 2;
                const std::uint16_t value = readPixel16(p) | AlphaMaskA1R5G5B5;
                writePixel16(p, value == keyValue ? std::uint16_t(0) : value);
            }
    }
}

// Treats the texture as a height field, takes the slope at each pixel from its four neighbours and
// writes the unit normal over the same pixels.
void CTextureManager::makeNormalMapTexture(const boost::intrusive_ptr<ITexture>& texture, float amplitude) const
{
    if (!texture)
        return;
    const E_PIXEL_FORMAT format = texture->getPixelFormat();
    if (format != EPF_A1R5G5B5 && format != EPF_A8R8G8B8)
    {
        os::Printer::log("Error: Unsupported texture color format for making normal map.", ELL_ERROR);
        return;
    }
    SMapTextureWrite map(texture, ETCMF_POSITIVE_X, 0);
    if (!map.Pointer)
    {
        os::Printer::log("Could not lock texture for making normal map.", ELL_ERROR);
        return;
    }

    const std::uint32_t width = texture->getWidth();
    const std::uint32_t height = texture->getHeight();
    const bool wide = format == EPF_A8R8G8B8;
    const unsigned bytesPerPixel = wide ? 4u : 2u;
    const std::uint64_t pitch = pixel_format::computePitch(format, width);
    const std::uint64_t bytes = pitch * height;
    std::uint8_t* const data = static_cast<std::uint8_t*>(map.Pointer);
    // Normals overwrite the heights in place, so neighbours must be read from a copy; otherwise
    // finished pixels would feed their normals into the next ones. A texture of zero bytes ends
    // here.
    std::uint8_t* const heights = bytes ? new std::uint8_t[bytes] : nullptr;
    if (!heights)
        return;
    std::memcpy(heights, data, bytes);

    // Heights go up to 255, so the amplitude is scaled to a single height step. hh and vh correct
    // the slopes for the aspect ratio and are both 1 for a square texture.
    const float a = amplitude / 255.0f;
    const float hh = float(width) / float(height);
    const float vh = float(height) / float(width);

    // The 32-bit format takes green alone as the height. The 16-bit format averages the three
    // channels, each scaled by 8, so white gives 744 / 3 = 248.
    auto heightAt = [&](std::uint32_t x, std::uint32_t y) -> int {
        const std::uint8_t* p = heights + std::uint64_t(y) * pitch + std::uint64_t(x) * bytesPerPixel;
        if (wide)
            return p[2];
        const std::uint16_t v = readPixel16(p);
        const int r = (v >> 10) & 0x1F;
        const int g = (v >> 5) & 0x1F;
        const int b = v & 0x1F;
        return ((8 * r + 8 * g + 8 * b) / 3) & 0xFF;
    };

    for (std::uint32_t y = 0; y < height; ++y)
    {
        // Neighbours wrap round the edges, so a tiling texture keeps tiling: with 4 rows, row 0
        // looks up to row 3 and row 3 looks down to row 0.
        const std::uint32_t up = y == 0 ? height - 1 : y - 1;
        const std::uint32_t down = y + 1 == height ? 0 : y + 1;
        for (std::uint32_t x = 0; x < width; ++x)
        {
            const std::uint32_t left = x == 0 ? width - 1 : x - 1;
            const std::uint32_t right = x + 1 == width ? 0 : x + 1;
            const float hL = float(heightAt(left, y));
            const float hR = float(heightAt(right, y));
            const float hU = float(heightAt(x, up));
            const float hD = float(heightAt(x, down));
            float n[3] = {2.0f * vh * a * (hR - hL), 2.0f * hh * a * (hU - hD), -4.0f * vh * hh};
            const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            if (length != 0.0f)
                for (float& c : n)
                    c /= length;
            unsigned channel[3];
            // Maps -1..1 to 0..255, truncating. Level ground has the normal (0, 0, -1), which
            // becomes 127, 127, 0; in the 16-bit format, with alpha set and five bits kept per
            // channel, that is 0xBDE0.
            for (int i = 0; i < 3; ++i)
                channel[i] = static_cast<unsigned>((0.5f + 0.5f * n[i]) * 255.0f);

            std::uint8_t* p = data + std::uint64_t(y) * pitch + std::uint64_t(x) * bytesPerPixel;
            if (wide)
            {
                // The alpha byte keeps the pixel's original height, read from the copy, beside the
                // normal in red, green and blue.
                p[0] = std::uint8_t(heightAt(x, y));
                p[1] = std::uint8_t(channel[0]);
                p[2] = std::uint8_t(channel[1]);
                p[3] = std::uint8_t(channel[2]);
            }
            else
                writePixel16(p, std::uint16_t(0x8000 | (channel[0] & 0xF8) << 7 | (channel[1] & 0xF8) << 2 |
                                              channel[2] >> 3));
        }
    }
    delete[] heights;
    texture->generateMipmaps();
}

// ---------------------------------------------------------------------------------------------
// Every texture at once

void CTextureManager::clearDriverSpecificResources()
{
    for (TextureCollection::const_id_iterator it = Textures.idBegin(); it != Textures.idEnd(); ++it)
    {
        const boost::intrusive_ptr<ITexture>& texture = Textures.get(it->second.Id);
        if (texture && (texture->getStateFlags() & ITexture::ESF_BOUND))
            texture->unbindImpl();
    }
}

// Unlike clearDriverSpecificResources, this does not ask whether a texture is bound, so the count
// includes unbound ones. The textures stay in the collection for loadAllTexture.
unsigned CTextureManager::unloadAllTexture() const
{
    unsigned count = 0;
    for (TextureCollection::const_id_iterator it = Textures.idBegin(); it != Textures.idEnd(); ++it)
    {
        const boost::intrusive_ptr<ITexture>& texture = Textures.get(it->second.Id);
        if (!texture)
            continue;
        texture->unloadImpl();
        ++count;
    }
    return count;
}

// Call it repeatedly with the same cursor until that turns negative. With three textures stored,
// the calls with 0, 1 and 2 advance by one each, and the call with 3 finds the end and sets -1.
// Adding or removing textures between calls shifts the positions.
void CTextureManager::loadAllTexture(int& cursor)
{
    if (cursor < 0)
        return;

    // Two textures come back before all others, on the first call.
    boost::intrusive_ptr<ITexture> first[2];
    // Later calls only look the two up under their default names, so that the walk below can
    // recognise them; one that is not found stays null.
    for (int i = 0; i < 2; ++i)
    {
        if (cursor == 0)
        {
            first[i] = getTexture(FirstReloadedTextures[i], nullptr);
            if (first[i])
                first[i]->loadImpl();
        }
        else
            first[i] = findTexture(getHashName(FirstReloadedTextures[i]).c_str());
    }

    // The walk starts after the lookups, because the first call may have added entries. Each call
    // steps from the beginning again, so no iterator has to survive between calls.
    TextureCollection::const_id_iterator it = Textures.idBegin();
    for (int position = 0; position < cursor && it != Textures.idEnd(); ++position)
        ++it;
    if (it == Textures.idEnd())
    {
        cursor = -1;
        return;
    }
    const boost::intrusive_ptr<ITexture>& texture = Textures.get(it->second.Id);
    // The two early textures are not rebuilt a second time, yet their positions still use up a
    // call.
    if (texture && texture != first[0] && texture != first[1])
        texture->loadImpl();
    ++cursor;
}

} // namespace video
} // namespace korin
