// Scene files from arbitrary bytes: loaded into a scene manager without a driver, then saved
// and loaded again. Unknown types, cut documents and deep nesting must neither fault nor loop.

#include <cstddef>
#include <cstdint>

#include "engine/core/SSharedString.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/io/CMemoryWriteFile.h"
#include "engine/io/IFileSystem.h"
#include "engine/scene/CSceneManager.h"

using namespace korin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 20))
        return 0;
    static const bool heap = (core::initSharedStringHeap(true), true);
    (void)heap;
    boost::intrusive_ptr<io::IFileSystem> fileSystem(io::createFileSystem());
    scene::CSceneManager* manager = new scene::CSceneManager(nullptr, fileSystem, nullptr, nullptr, nullptr);
    io::CMemoryReadFile* in =
        new io::CMemoryReadFile(const_cast<std::uint8_t*>(data), static_cast<long>(size), "fuzz.xml", false);
    manager->loadScene(in);
    in->drop();

    io::CMemoryWriteFile* out = new io::CMemoryWriteFile();
    if (manager->saveScene(out) && out->getBuffer())
    {
        io::CMemoryReadFile* again =
            new io::CMemoryReadFile(out->getBuffer(), static_cast<long>(out->getBufferSize()), "again.xml", false);
        scene::CSceneManager* copy = new scene::CSceneManager(nullptr, fileSystem, nullptr, nullptr, nullptr);
        copy->loadScene(again);
        copy->drop();
        again->drop();
    }
    out->drop();
    manager->drop();
    return 0;
}
