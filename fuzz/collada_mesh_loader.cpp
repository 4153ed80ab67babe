// The scene manager's mesh load of a ".bdae" file from any bytes, through the binary mesh loader
// registered with it: the file goes into the resource-file cache and its scene is constructed
// under the manager's root on the null driver. A name without the extension finds no loader and
// must be refused with its log line. Between inputs the scene and the cache are emptied.

#include <cstddef>
#include <cstdint>

#include "engine/collada/CColladaBinaryFileLoader.h"
#include "engine/collada/CResFileManager.h"
#include "engine/core/os.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/scene/CSceneManager.h"
#include "fuzz/collada_fuzz_common.h"
#include "fuzz/io_fuzz_common.h"

namespace
{

fuzz::NullDevice* Device = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Device = fuzz::makeQuietNullDevice();
    korin::scene::CSceneManager* scene = Device->getSceneManager();
    korin::collada::CColladaBinaryFileLoader* loader =
        new korin::collada::CColladaBinaryFileLoader(scene, Device->getFileSystem());
    scene->addExternalMeshLoader(loader);
    loader->drop();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace korin;
    scene::CSceneManager* scene = Device->getSceneManager();
    for (const char* name : {"fuzz.BDAE", "fuzz.obj"})
    {
        io::CMemoryReadFile* file =
            new io::CMemoryReadFile(const_cast<std::uint8_t*>(data), static_cast<long>(size), name, false);
        scene->getMesh(file);
        file->drop();
        scene->getRootSceneNode()->onAnimate(0);
        scene->getRootSceneNode()->removeAll();
        Device->getResFileManager()->unloadAll();
    }
    return 0;
}
