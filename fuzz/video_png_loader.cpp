// The PNG loader over a hostile file, and the writer over what it loads.

#include <cstddef>
#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "engine/io/CMemoryReadFile.h"
#include "engine/io/CMemoryWriteFile.h"
#include "engine/video/CImageLoaderPNG.h"
#include "engine/video/CImageWriterPNG.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace korin;
    // A header asking for more than 4 million pixels is a valid picture too large for a fuzzing
    // run's memory, not a fault.
    if (size >= 24)
    {
        auto be32 = [&](std::size_t at)
        {
            return (std::uint32_t(data[at]) << 24) | (std::uint32_t(data[at + 1]) << 16) |
                   (std::uint32_t(data[at + 2]) << 8) | data[at + 3];
        };
        if (std::uint64_t(be32(16)) * be32(20) > (1u << 22))
            return 0;
    }
    video::IImageLoader* loader = video::createImageLoaderPNG();
    io::CMemoryReadFile* file =
        new io::CMemoryReadFile(const_cast<std::uint8_t*>(data), static_cast<long>(size), "fuzz.png", false);
    loader->isALoadableFileFormat(file);
    file->seek(0);
    boost::intrusive_ptr<video::CImage> image = loader->loadImage(file);
    if (image)
    {
        video::IImageWriter* writer = video::createImageWriterPNG();
        io::CMemoryWriteFile out;
        writer->writeImage(&out, image);
        writer->drop();
    }
    file->drop();
    loader->drop();
    return 0;
}
