// Technique-map files from arbitrary bytes, read by the renderer manager of a null driver with
// two renderers; the map of every id is activated and a material of each renderer asks for its
// technique in every group. Cut documents, unknown names and stray scopes must neither fault
// nor loop.

#include <cstddef>
#include <cstdint>

#include "engine/core/SSharedString.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/CNullDriver.h"

using namespace korin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 20))
        return 0;
    static const bool heap = (core::initSharedStringHeap(true), true);
    (void)heap;
    static video::CNullDriver* driver = new video::CNullDriver(nullptr);
    video::CMaterialRendererManager& renderers = *driver->getMaterialRendererManager();
    static const boost::intrusive_ptr<video::CMaterialRenderer> kept[2] = {
        renderers.createPinkWireFrameMaterialRenderer("A"), renderers.createPinkWireFrameMaterialRenderer("B")};

    io::CMemoryReadFile* in =
        new io::CMemoryReadFile(const_cast<std::uint8_t*>(data), static_cast<long>(size), "fuzz.xml", false);
    renderers.loadMaterialTechniqueMaps(in);
    in->drop();
    for (int map = 0; renderers.setActiveMaterialTechniqueMap(map); ++map)
        for (const boost::intrusive_ptr<video::CMaterialRenderer>& renderer : kept)
        {
            if (!renderer)
                continue;
            boost::intrusive_ptr<video::CMaterial> material = video::CMaterial::allocate(renderer);
            for (int group = 0; group < 256; ++group)
            {
                material->setTechniqueMapGroup(static_cast<std::uint8_t>(group));
                if (material->getTechnique() >= renderer->getTechniqueCount())
                    __builtin_trap();
            }
        }
    renderers.setActiveMaterialTechniqueMap(-1);
    return 0;
}
