// The resource-file container loading hostile bytes: through a reader, in place from arena
// memory, and through the file cache with its post-load step (which walks the records); the
// scene of every file that loads is constructed on the null driver, so that its meshes make
// their buffers from the records, its animator binds its targets and poses it twice, and
// every mesh node's buffers are prepared and drawn once; its effects and materials are built;
// and its animations are evaluated at the start and middle of every clip (segment data read,
// prepared and released).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaSceneNodes.h"
#include "engine/collada/CResFileManager.h"
#include "engine/collada/CResFileReader.h"
#include "engine/collada/ResFile.h"
#include "engine/core/os.h"
#include "engine/io/CMemoryReadFile.h"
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
        new io::CMemoryReadFile(const_cast<std::uint8_t*>(data), static_cast<long>(size), "fuzz.bdae", false);
    {
        collada::CResFileReader reader(file);
        res::File loaded;
        loaded.Init(&reader);
    }
    if (size > 0 && size < (64u << 20))
    {
        const std::uint32_t block = res::Arena::allocate(size);
        if (block)
        {
            std::memcpy(res::Arena::at(block), data, size);
            res::File inPlace;
            inPlace.setInPlaceImage(block, static_cast<std::uint32_t>(size), true);
            inPlace.Init();
        }
    }
    file->seek(0);
    collada::CResFileManager* manager = Device->getResFileManager();
    if (collada::CResFile* loaded = manager->get(file, true, false))
    {
        const collada::CColladaDatabase database(loaded, nullptr);
        if (collada::CRootSceneNode* root = database.constructScene(Device->getVideoDriver(), true))
        {
            scene::CSceneManager* scene = Device->getSceneManager();
            scene->getRootSceneNode()->addChild(root);
            root->drop();
            // The file's animator, bound under the root, poses the scene at two times.
            root->onAnimate(0);
            root->onAnimate(500);
            std::vector<scene::ISceneNode*> meshes;
            scene->getSceneNodesFromType(scene::ESNT_COLLADA_MESH, meshes, root);
            for (scene::ISceneNode* node : meshes)
            {
                node->onRegisterSceneNode();
                const std::uint32_t buffers = node->getMaterialCount();
                for (std::uint32_t i = 0; i <= buffers && i < 32; ++i)
                    node->render(reinterpret_cast<void*>(static_cast<std::uintptr_t>(i)));
            }
            scene->getRootSceneNode()->removeAll();
        }
        // Every effect and material of a file the load step checked is built too, so that the
        // setters read the values of parameters no mesh binds.
        const collada::SCollada* records = database.getRoot();
        if (records && database.getResFile()->isBound())
        {
            for (int i = 0; i < records->Effects.Count && i < 8; ++i)
                database.constructEffect(Device->getVideoDriver(), i);
            for (int i = 0; i < records->Materials.Count && i < 8; ++i)
                database.constructMaterial(Device->getVideoDriver(), i);
        }
        fuzz::evaluateAnimations(database);
    }
    manager->unloadAll();
    file->drop();
    return 0;
}
