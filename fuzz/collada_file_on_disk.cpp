// Resource files loaded by path from the application folder, as the game loads them: a file
// pointing into its shared dependency file (both hostile), and animations whose segment data
// streams from the file's tail on disk. The input is a 32-bit little-endian length, that many
// bytes of "shared.bdae", then the bytes of "main.bdae"; a length of 0 writes no shared file.
// The scene of a file that loads is built and posed, and its animations are evaluated.

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaSceneNodes.h"
#include "engine/collada/CResFileManager.h"
#include "engine/core/os.h"
#include "fuzz/collada_fuzz_common.h"
#include "fuzz/io_fuzz_common.h"

namespace
{

fuzz::NullDevice* Device = nullptr;
std::string Folder;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::quietStdout();
    Folder = fuzz::makeAppFolder();
    Device = new fuzz::NullDevice();
    korin::os::Printer::setLogLevel(korin::ELL_NONE);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace korin;
    if (size < 4 || size > (16u << 20))
        return 0;
    const std::uint32_t sharedSize = static_cast<std::uint32_t>(data[0]) | static_cast<std::uint32_t>(data[1]) << 8 |
                                     static_cast<std::uint32_t>(data[2]) << 16 |
                                     static_cast<std::uint32_t>(data[3]) << 24;
    if (sharedSize > size - 4)
        return 0;
    const std::string shared = Folder + "/shared.bdae";
    std::remove(shared.c_str());
    if (sharedSize)
        fuzz::writeFile(shared, data + 4, sharedSize);
    fuzz::writeFile(Folder + "/main.bdae", data + 4 + sharedSize, size - 4 - sharedSize);

    collada::CResFileManager* manager = Device->getResFileManager();
    {
        const collada::CColladaDatabase database("main.bdae");
        if (database.isValid())
        {
            if (collada::CRootSceneNode* root = database.constructScene(Device->getVideoDriver(), true))
            {
                scene::CSceneManager* scene = Device->getSceneManager();
                scene->getRootSceneNode()->addChild(root);
                root->drop();
                root->onAnimate(0);
                root->onAnimate(700);
                scene->getRootSceneNode()->removeAll();
            }
            fuzz::evaluateAnimations(database);
        }
    }
    // The main file first, then the shared file it held.
    manager->unloadAll();
    manager->unloadAll();
    return 0;
}
