// Height maps from arbitrary bytes: the image loaders read them into a terrain of patch size 9,
// followed by one level-of-detail and index pass through a camera above it. Any image (or none)
// must neither fault nor loop.

#include <cstddef>
#include <cstdint>

#include "engine/core/SSharedString.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/CTerrainSceneNode.h"
#include "engine/video/CNullDriver.h"

using namespace korin;

// Feeds the input as an image to a terrain and, if it loads, runs the terrain's registration, one
// height query and one patch's indices. The driver is made once and shared by all inputs, while
// manager, terrain and camera are new each time, so no scene state passes from one input to the
// next.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 16))
        return 0;
    static const bool heap = (core::initSharedStringHeap(true), true);
    (void)heap;
    static video::CNullDriver* driver = new video::CNullDriver(nullptr);
    scene::CSceneManager* manager = new scene::CSceneManager(driver, nullptr, nullptr, nullptr, nullptr);
    scene::CTerrainSceneNode* terrain =
        new scene::CTerrainSceneNode(nullptr, -1, video::EVAM_TEXCOORD1 | video::EVAM_NORMAL, 17, scene::ETPS_9,
                                     core::vector3d<float>(0, 0, 0), core::quaternion(0, 0, 0, 1),
                                     core::vector3d<float>(1, 1, 1));
    manager->getRootSceneNode()->addChild(terrain);
    terrain->drop();
    scene::CCameraSceneNode* camera = new scene::CCameraSceneNode(-1, core::vector3d<float>(-20, 60, -20),
                                                                  core::vector3d<float>(32, 0, 32));
    manager->getRootSceneNode()->addChild(camera);
    camera->drop();
    manager->setActiveCamera(camera);
    // No frame is drawn here, so the camera's position and matrices are brought up to date by hand
    // before the terrain's pass needs them.
    camera->updateAbsolutePosition(false);
    camera->recalculateMatrices();

    io::CMemoryReadFile* file =
        new io::CMemoryReadFile(const_cast<std::uint8_t*>(data), static_cast<long>(size), "height.png", false);
    // The last argument follows the input's length, so it varies over 0, 1 and 2: 100 bytes give
    // 1.
    if (terrain->loadHeightMap(file, video::SColor(255, 255, 255, 255), size % 3))
    {
        terrain->onRegisterSceneNode();
        terrain->getHeight(3.5f, 2.25f);
        std::vector<std::uint32_t> indices;
        terrain->getIndicesForPatch(indices, 0, 0, 1);
    }
    file->drop();
    manager->drop();
    return 0;
}
