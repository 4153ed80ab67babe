// Resource files with emitter, force and emitter-instance records: each is opened through the
// database, its scene built (the particle nodes attached to their forces), advanced a few times
// (backwards too, which restarts the particles) and drawn on the null driver, which bakes the
// particles.

#include <cstddef>
#include <cstdint>

#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaSceneNodes.h"
#include "engine/collada/CParticleSystemSceneNode.h"
#include "engine/collada/CResFileManager.h"
#include "engine/core/os.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "fuzz/collada_fuzz_common.h"
#include "fuzz/io_fuzz_common.h"

namespace {

fuzz::NullDevice* Device = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Device = fuzz::makeQuietNullDevice();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace korin;
    io::CMemoryReadFile* file =
        new io::CMemoryReadFile(const_cast<std::uint8_t*>(data), static_cast<long>(size), "emitters.bdae", false);
    collada::CResFileManager* manager = Device->getResFileManager();
    if (collada::CResFile* loaded = manager->get(file, true, false))
    {
        collada::CRootSceneNode* root = nullptr;
        {
            const collada::CColladaDatabase database(loaded, nullptr);
            root = database.constructScene(Device->getVideoDriver(), true);
        }
        if (root)
        {
            scene::CSceneManager* scene = Device->getSceneManager();
            scene->getRootSceneNode()->addChild(root);
            root->drop();
            scene::CCameraSceneNode* camera =
                new scene::CCameraSceneNode(-1, core::vector3d<float>(0, 2, 10), core::vector3d<float>(0, 0, 0));
            scene->getRootSceneNode()->addChild(camera);
            camera->drop();
            scene->setActiveCamera(camera);
            for (std::uint32_t time : {0u, 100u, 450u, 300u, 1200u})
            {
                scene->getRootSceneNode()->onAnimate(time);
                scene->drawAll();
            }
            scene->setActiveCamera(nullptr);
            scene->getRootSceneNode()->removeAll();
        }
    }
    manager->unloadAll();
    file->drop();
    return 0;
}
