// Mesh-buffer records on hostile bytes: the first byte chooses the byte order, the rest is one
// record read whole and then again as headers only.

#include <cstddef>
#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "engine/io/CMemoryReadFile.h"
#include "engine/scene/meshBufferFile.h"
#include "engine/video/CNullDriver.h"

using namespace korin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    static video::CNullDriver* driver = new video::CNullDriver(nullptr);
    const bool swap = data[0] & 1;
    io::CMemoryReadFile* file =
        new io::CMemoryReadFile(const_cast<std::uint8_t*>(data + 1), static_cast<long>(size - 1), "fuzz.mb", false);
    boost::intrusive_ptr<scene::CMeshBuffer> buffer = io::loadMB(file, swap, driver);
    file->seek(0);
    io::SPrimitiveStreamDesc desc;
    boost::intrusive_ptr<video::CVertexStreams> layout = io::loadHeadersAndSkipData(file, desc, swap);
    file->drop();
    return 0;
}
