#pragma once
// What the image loader tests share: a loader held for one test, read files over fixture bytes,
// loading an image or a texture (header, then data into a texture made from the description),
// the pixels of an image without row padding, and byte patterns for pixel data.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "engine/io/CMemoryReadFile.h"
#include "engine/video/CImage.h"
#include "engine/video/IImageLoader.h"
#include "engine/video/pixelFormat.h"
#include "tests/engine/video/VideoDoubles.h"

namespace tarn {
namespace test {

using Bytes = std::vector<std::uint8_t>;

// A new loader of `Create`, dropped at the end of the scope.
template <korin::video::IImageLoader* (*Create)()>
struct LoaderRef
{
    LoaderRef() : Loader(Create()) {}
    ~LoaderRef() { Loader->drop(); }
    LoaderRef(const LoaderRef&) = delete;
    LoaderRef& operator=(const LoaderRef&) = delete;
    korin::video::IImageLoader* operator->() const { return Loader; }
    korin::video::IImageLoader* get() const { return Loader; }
    korin::video::IImageLoader* Loader;
};

// A read file named `name` over the bytes (borrowed: they outlive it).
inline boost::intrusive_ptr<korin::io::CMemoryReadFile> memoryFile(const Bytes& bytes, const char* name)
{
    boost::intrusive_ptr<korin::io::CMemoryReadFile> file = new korin::io::CMemoryReadFile(
        const_cast<std::uint8_t*>(bytes.data()), long(bytes.size()), name, false);
    file->drop();
    return file;
}

// The image a loader makes of a file of these bytes.
inline boost::intrusive_ptr<korin::video::CImage> loadImageOf(korin::video::IImageLoader* loader, const Bytes& bytes,
                                                              const char* name)
{
    return loader->loadImage(memoryFile(bytes, name).get());
}

// The image's pixels, rows top first without padding.
inline Bytes pixelsOf(const korin::video::CImage& image)
{
    const korin::core::dimension2d<int> size = image.getDimension();
    const unsigned rowBytes =
        unsigned(size.Width) * korin::video::pixel_format::getDesc(image.getPixelFormat()).BitsPerPixel / 8;
    Bytes out;
    const std::uint8_t* data = static_cast<const std::uint8_t*>(image.getData());
    for (int y = 0; y < size.Height; ++y)
        out.insert(out.end(), data + std::size_t(y) * image.getPitch(),
                   data + std::size_t(y) * image.getPitch() + rowBytes);
    return out;
}

// n bytes of a pattern that does not repeat within a level.
inline Bytes counting(std::size_t n, unsigned first = 1)
{
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(first + i * 7 + (i >> 8));
    return b;
}

// Bytes of the first `levels` levels of a w × h chain.
inline std::uint64_t chainBytes(korin::video::E_PIXEL_FORMAT format, unsigned w, unsigned h, unsigned levels)
{
    return korin::video::pixel_format::computeSizeInBytes(format, w, h, static_cast<std::uint8_t>(levels), false);
}

// `count` bytes of the texture's CPU copy from byte `from` on.
inline Bytes cpuBytes(const korin::video::ITexture& t, std::uint64_t from, std::uint64_t count)
{
    const std::uint8_t* p = static_cast<const std::uint8_t*>(t.getData()) + from;
    return Bytes(p, p + count);
}

// What reading the header, making a texture of the description (with a CPU copy) and loading
// the data gave.
struct TextureLoad
{
    bool header = false;
    bool data = false;
    korin::video::STextureDesc desc;
    boost::intrusive_ptr<FakeTexture> texture;
};

inline TextureLoad loadTextureOf(korin::video::IImageLoader* loader, const Bytes& bytes, const char* name)
{
    TextureLoad result;
    boost::intrusive_ptr<korin::io::CMemoryReadFile> file = memoryFile(bytes, name);
    result.header = loader->loadTextureHeader(file.get(), result.desc);
    if (!result.header)
        return result;
    result.texture = new FakeTexture("t", result.desc);
    result.data = loader->loadTextureData(file.get(), result.texture, result.desc);
    return result;
}

// A picture asked of an outside image tool: `channels` (3 or 4) bytes per pixel, rows top first,
// every pixel different and, with 4, alpha running from transparent to opaque.
inline Bytes askedPicture(unsigned width, unsigned height, unsigned channels)
{
    Bytes out;
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x)
        {
            out.push_back(std::uint8_t(x * 36 + 3));
            out.push_back(std::uint8_t(y * 50 + 1));
            out.push_back(std::uint8_t((x * y * 13 + 7 * x + 200) & 0xFF));
            if (channels == 4)
                out.push_back(std::uint8_t((y * width + x) * 255 / (width * height - 1)));
        }
    return out;
}

// The picture as a netpbm file the tools read: P6 for RGB, a P7 RGB_ALPHA map for RGBA.
inline std::string netpbmOf(unsigned width, unsigned height, unsigned channels, const Bytes& pixels)
{
    const std::string size = std::to_string(width) + " " + std::to_string(height);
    std::string out = channels == 3 ? "P6\n" + size + "\n255\n"
                                    : "P7\nWIDTH " + std::to_string(width) + "\nHEIGHT " + std::to_string(height) +
                                          "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    out.append(pixels.begin(), pixels.end());
    return out;
}

// An image's pixels as red, green, blue (and alpha with 4 channels), rows top first; empty for
// a layout other than the 24- and 32-bit byte orders.
inline Bytes rgbPixelsOf(const korin::video::CImage& image, unsigned channels)
{
    using namespace korin::video;
    const Bytes raw = pixelsOf(image);
    const E_PIXEL_FORMAT format = image.getPixelFormat();
    const unsigned size = pixel_format::getDesc(format).BitsPerPixel / 8;
    // Where red, green, blue and alpha lie in a stored pixel.
    unsigned r = 0, g = 1, b = 2, a = 3;
    if (format == EPF_B8G8R8 || format == EPF_B8G8R8A8)
        r = 2, b = 0;
    else if (format == EPF_A8R8G8B8)
        a = 0, r = 1, g = 2, b = 3;
    else if (format != EPF_R8G8B8 && format != EPF_R8G8B8A8)
        return {};
    Bytes out;
    for (std::size_t at = 0; at + size <= raw.size(); at += size)
    {
        out.insert(out.end(), {raw[at + r], raw[at + g], raw[at + b]});
        if (channels == 4)
            out.push_back(size == 4 ? raw[at + a] : 255);
    }
    return out;
}

} // namespace test
} // namespace tarn
