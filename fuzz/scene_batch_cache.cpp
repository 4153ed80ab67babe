// Batch-mesh cache archives on hostile bytes: the whole input is the archive, loaded into an
// empty batch mesh; a loaded mesh is sorted and given its boxes as its node would.

#include <cstddef>
#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "engine/io/CMemoryReadFile.h"
#include "engine/scene/CBatchMesh.h"
#include "engine/video/CNullDriver.h"

using namespace korin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static video::CNullDriver* driver = new video::CNullDriver(nullptr);
    io::CMemoryReadFile* file =
        new io::CMemoryReadFile(const_cast<std::uint8_t*>(data), static_cast<long>(size), "fuzz.cache", false);
    boost::intrusive_ptr<scene::CBatchMesh> mesh = new scene::CBatchMesh();
    if (mesh->load(file, driver, nullptr, nullptr, nullptr))
    {
        mesh->sort(driver);
        mesh->updateBoundingBox();
        mesh->initStaticSegmentBoundingBoxes();
    }
    file->drop();
    return 0;
}
