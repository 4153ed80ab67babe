// Seeds for the scene-file target: scenes of every node type the default factory makes, saved by
// the scene manager itself, and a small hand-written document.

#include <cstdio>
#include <string>

#include "engine/core/SSharedString.h"
#include "engine/io/CMemoryWriteFile.h"
#include "engine/io/IFileSystem.h"
#include "engine/scene/CSceneManager.h"

using namespace korin;

namespace
{

bool writeSeed(const std::string& path, const void* data, std::size_t size)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 1;
    core::initSharedStringHeap(true);
    boost::intrusive_ptr<io::IFileSystem> fileSystem(io::createFileSystem());
    // Every type the default factory makes, billboards and particle systems included.
    const char* const types[] = {"empty",  "light",          "dummyTransformation", "camera",   "text",
                                 "mesh",   "animatedMesh",   "billBoard",           "cube",     "sphere",
                                 "skyBox", "particleSystem", "cameraMaya",          "cameraFPS"};
    const int typeCount = static_cast<int>(sizeof types / sizeof *types);
    int index = 0;
    for (int depth = 1; depth <= 5; ++depth)
    {
        scene::CSceneManager* manager = new scene::CSceneManager(nullptr, fileSystem, nullptr, nullptr, nullptr);
        scene::ISceneNode* parent = nullptr;
        for (int i = 0; i < depth * 3; ++i)
        {
            scene::ISceneNode* node =
                manager->addSceneNode(types[(i + depth) % typeCount], i % 3 == 0 ? nullptr : parent);
            if (!node)
                continue;
            node->setName(("n" + std::to_string(i)).c_str());
            node->setPosition(core::vector3d<float>(float(i), float(-i), 0.5f));
            parent = node;
        }
        io::CMemoryWriteFile* out = new io::CMemoryWriteFile();
        const bool saved = manager->saveScene(out) && out->getBuffer() &&
                           writeSeed(std::string(argv[1]) + "/seed_" + std::to_string(index++), out->getBuffer(),
                                     out->getBufferSize());
        out->drop();
        manager->drop();
        if (!saved)
            return 1;
    }
    const std::string hand = "<?xml version=\"1.0\"?>\n<korin_scene><node type=\"empty\"><attributes>"
                             "<string name=\"Name\" value=\"a\"/></attributes><node type=\"light\"/>"
                             "<animators><attributes><string name=\"Type\" value=\"rotation\"/></attributes>"
                             "</animators><userData><attributes/></userData></node></korin_scene>\n";
    return writeSeed(std::string(argv[1]) + "/seed_" + std::to_string(index), hand.data(), hand.size()) ? 0 : 1;
}
