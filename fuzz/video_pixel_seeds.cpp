// Seeds of the pixel-conversion and texture-data targets: every format converted to and from
// 32-bit RGBA at a small size, with the pitches, flips, in-place conversions and odd sizes the
// targets take; for the texture data every format loaded as it is and converted, and the
// layouts (cube maps, mipmaps, a mapped texture, byte order, flip, file pitches, a short file)
// over a few of them.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/video/EPixelFormat.h"
#include "fuzz/seed_main.h"
#ifdef TARN_SEEDS_video_texture_data
#include "fuzz/video_image_fuzz.h"
#endif

using namespace korin::video;

namespace
{

// Pixel bytes with some of every bit pattern in them.
std::string pattern(std::size_t size)
{
    std::string bytes(size, '\0');
    std::uint32_t state = 2463534242u;
    for (char& byte : bytes)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<char>(state);
    }
    return bytes;
}

#ifdef TARN_SEEDS_video_pixel_convert
// from, to, width, height, extra pitches (source low, destination high), flags (1 flip, 2 in
// place, 4 natural pitches), then the source's bytes, repeated as needed.
std::string conversion(int from, int to, int width, int height, int extra = 0, int flags = 4)
{
    std::string seed;
    for (int value : {from, to, width, height, extra, flags})
        seed += static_cast<char>(value);
    return seed + pattern(64);
}

std::vector<std::string> seeds()
{
    std::vector<std::string> list;
    for (int format = 0; format < EPF_COUNT; ++format)
    {
        list.push_back(conversion(format, EPF_R8G8B8A8, 8, 8));
        list.push_back(conversion(EPF_R8G8B8A8, format, 8, 8));
    }
    // Pitches beyond the rows, flips, in place, sizes that are no whole number of blocks, no
    // pixels at all, and an unknown format.
    for (int format : {EPF_R5G6B5, EPF_R8G8B8, EPF_COMPRESSED_RGBA_S3TC_DXT5, EPF_COMPRESSED_RGBA_PVRTC_4BPP,
                       EPF_COMPRESSED_RGB_PVRTC_2BPP, EPF_RGBA16F})
    {
        list.push_back(conversion(format, EPF_B8G8R8A8, 5, 3, 0x53, 0));
        list.push_back(conversion(format, EPF_A8R8G8B8, 16, 9, 0, 1));
        list.push_back(conversion(format, EPF_R8G8B8A8, 7, 7, 0, 2));
        list.push_back(conversion(EPF_A8R8G8B8, format, 6, 5, 0x21, 3));
    }
    list.push_back(conversion(EPF_L8, EPF_L8A8, 0, 4));
    list.push_back(conversion(EPF_UNKNOWN, EPF_R8G8B8A8, 4, 4));
    list.push_back(conversion(EPF_R8G8B8A8, EPF_R8G8B8A8, 64, 64, 0xFF, 1));
    return list;
}
#endif

#ifdef TARN_SEEDS_video_texture_data
struct Texture
{
    int format = EPF_R8G8B8A8;
    int madeFormat = EPF_R8G8B8A8;
    int width = 8;
    int height = 8;
    bool cube = false;
    bool mipmaps = false;
    bool uniformPitch = false;
    bool madeMipmaps = false;
    bool bound = false;
    bool bigEndian = false;
    bool flip = false;
    int pitch = 0;   // in 4-byte units, 0 for none
    int missing = 0; // bytes the file lacks
};

// The file's size is that of the texture made from the file's description, as a loader gives it.
std::string textureSeed(const Texture& t)
{
    STextureDesc desc;
    desc.PixelFormat = static_cast<E_PIXEL_FORMAT>(t.format);
    desc.Width = static_cast<unsigned>(t.width);
    desc.Height = static_cast<unsigned>(t.height);
    desc.Type = t.cube ? ETT_CUBE_MAP : ETT_2D;
    desc.HasMipmaps = t.mipmaps;
    const boost::intrusive_ptr<fuzz::ImageFuzzTexture> file = new fuzz::ImageFuzzTexture(desc, false);
    const int size = static_cast<int>(file->getSizeInBytes()) - t.missing;
    std::string seed;
    seed += static_cast<char>(t.format);
    seed += static_cast<char>(t.width - 1);
    seed += static_cast<char>(t.height - 1);
    seed +=
        static_cast<char>((t.cube ? 1 : 0) | (t.mipmaps ? 2 : 0) | (t.uniformPitch ? 4 : 0) | (t.madeMipmaps ? 8 : 0) |
                          (t.bound ? 16 : 0) | (t.bigEndian ? 32 : 0) | (t.flip ? 64 : 0));
    seed += static_cast<char>(t.madeFormat);
    seed += static_cast<char>(size & 0xFF);
    seed += static_cast<char>((size >> 8) & 0xFF);
    seed += static_cast<char>((size >> 16) & 0x03);
    for (int level = 0; level < 4; ++level)
        seed += static_cast<char>(t.pitch ? 0x80 | (t.pitch >> level) : 0);
    return seed + pattern(static_cast<std::size_t>(size > 0 ? size : 0));
}

std::vector<std::string> seeds()
{
    std::vector<std::string> list;
    for (int format = 0; format < EPF_COUNT; ++format)
    {
        Texture same;
        same.format = same.madeFormat = format;
        list.push_back(textureSeed(same));
        Texture converted = same;
        converted.madeFormat = EPF_R8G8B8A8;
        list.push_back(textureSeed(converted));
    }
    const auto add = [&list](auto change)
    {
        Texture t;
        change(t);
        list.push_back(textureSeed(t));
    };
    add([](Texture& t) { t.cube = t.mipmaps = t.madeMipmaps = true; });
    add([](Texture& t) { t.cube = t.mipmaps = t.madeMipmaps = t.bound = true; });
    add([](Texture& t) { t.mipmaps = true; });
    add(
        [](Texture& t)
        {
            t.mipmaps = t.madeMipmaps = t.bound = true;
            t.format = t.madeFormat = EPF_COMPRESSED_RGBA_S3TC_DXT3;
        });
    add(
        [](Texture& t)
        {
            t.format = t.madeFormat = EPF_R5G6B5;
            t.bigEndian = true;
        });
    add(
        [](Texture& t)
        {
            t.format = t.madeFormat = EPF_RGBA16F;
            t.bigEndian = true;
            t.flip = true;
        });
    add(
        [](Texture& t)
        {
            t.flip = true;
            t.bound = true;
        });
    add(
        [](Texture& t)
        {
            t.pitch = 12;
            t.uniformPitch = true;
            t.width = 9;
            t.height = 5;
        });
    add(
        [](Texture& t)
        {
            t.pitch = 8;
            t.format = EPF_R8G8B8;
            t.madeMipmaps = t.mipmaps = true;
        });
    add([](Texture& t) { t.missing = 37; });
    add(
        [](Texture& t)
        {
            t.missing = 37;
            t.cube = true;
            t.bound = true;
        });
    add(
        [](Texture& t)
        {
            t.width = 32;
            t.height = 32;
            t.format = EPF_COMPRESSED_RGBA_PVRTC_4BPP;
            t.madeMipmaps = t.mipmaps = true;
        });
    return list;
}
#endif

} // namespace

int main(int argc, char** argv) { return fuzz::writeSeeds(argc, argv, seeds()); }
