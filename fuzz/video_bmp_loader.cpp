// The BMP loader on hostile files: headers, colour tables, channel masks and run-length streams
// all come from the input.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <boost/intrusive_ptr.hpp>

#include "engine/io/CMemoryReadFile.h"
#include "engine/io/LittleEndian.h"
#include "engine/video/CImageLoaderBMP.h"

using namespace korin;
using namespace korin::video;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A run-length file of a few bytes may describe an image of gigabytes, which the loader
    // rightly allocates; such sizes are left out so that the fuzzer's memory limit holds.
    if (size >= 26)
    {
        const std::int64_t width = io::le::getS32(data + 18);
        const std::int64_t height = io::le::getS32(data + 22);
        if (width > 0 && std::llabs(height) > 0 && width * std::llabs(height) > (std::int64_t(1) << 20))
            return 0;
    }
    static IImageLoader* loader = createImageLoaderBMP();
    io::CMemoryReadFile* file =
        new io::CMemoryReadFile(const_cast<std::uint8_t*>(data), static_cast<long>(size), "fuzz.bmp", false);
    loader->isALoadableFileFormat(file);
    file->seek(0);
    boost::intrusive_ptr<CImage> image = loader->loadImage(file);
    file->drop();
    return 0;
}
