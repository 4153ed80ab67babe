// The TGA loader on hostile files: header, ID, colour map, raw pixels and run-length packets all
// come from the input.

#include <cstddef>
#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "engine/io/CMemoryReadFile.h"
#include "engine/io/LittleEndian.h"
#include "engine/video/CImageLoaderTGA.h"

using namespace korin;
using namespace korin::video;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Packets of a few kilobytes may describe an image of hundreds of megabytes, which the
    // loader rightly allocates; such sizes are left out so that the fuzzer's memory limit holds.
    if (size >= 16 && std::uint64_t(io::le::getU16(data + 12)) * io::le::getU16(data + 14) > (1u << 20))
        return 0;
    static IImageLoader* loader = createImageLoaderTGA();
    io::CMemoryReadFile* file =
        new io::CMemoryReadFile(const_cast<std::uint8_t*>(data), static_cast<long>(size), "fuzz.tga", false);
    loader->isALoadableFileFormat(file);
    file->seek(0);
    boost::intrusive_ptr<CImage> image = loader->loadImage(file);
    file->drop();
    return 0;
}
