// Seeds for the scene-file target: scenes of every node type the default factory makes, saved by
// the scene manager itself, and a small hand-written document.

#include <cstdio>
#include <string>

#include "engine/core/SSharedString.h"
#include "engine/io/CMemoryWriteFile.h"
#include "engine/io/IFileSystem.h"
#include "engine/scene/CAnimatedMeshSceneNode.h"
#include "engine/scene/CParticleAttractionAffector.h"
#include "engine/scene/CParticleBoxEmitter.h"
#include "engine/scene/CParticleCylinderEmitter.h"
#include "engine/scene/CParticleFadeOutAffector.h"
#include "engine/scene/CParticleGravityAffector.h"
#include "engine/scene/CParticleMeshEmitter.h"
#include "engine/scene/CParticleRingEmitter.h"
#include "engine/scene/CParticleRotationAffector.h"
#include "engine/scene/CParticleSizeAffector.h"
#include "engine/scene/CParticleSphereEmitter.h"
#include "engine/scene/CParticleSpinAffector.h"
#include "engine/scene/CParticleSystemSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/ISceneNodeFactory.h"

using namespace korin;

namespace
{

// Builds scenes in memory, has the scene manager save each one and writes the bytes as numbered
// files into the folder given as first argument. main makes five scenes of growing size from plain
// node types, one filled by addParticleNodes, one with an animated terrain, and last a document
// held as a string. Each scene takes the same path: fill a fresh manager, save into a memory file,
// hand its buffer to writeSeed, then drop both. One counter runs through all parts, so a full run
// leaves seed_0 to seed_7; the first failed save or write ends it with status 1.
bool writeSeed(const std::string& path, const void* data, std::size_t size)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    return true;
}

// One particle node per emitter type, each with every affector type.
void addParticleNodes(scene::CSceneManager* manager)
{
    using V = core::vector3d<float>;
    const video::SColor black(255, 0, 0, 0);
    const video::SColor white(255, 255, 255, 255);
    // Made once, before the loop, because the animated-mesh emitter needs a node to point at. It
    // has no parent yet, so the reference from new keeps it alive until the root takes it at the
    // end.
    scene::CAnimatedMeshSceneNode* meshNode = new scene::CAnimatedMeshSceneNode(nullptr, -1);
    for (int type = 0; type < scene::EPET_COUNT; ++type)
    {
        auto* node = static_cast<scene::CParticleSystemSceneNode*>(manager->addSceneNode("particleSystem"));
        if (!node)
            continue;
        node->setName(scene::ParticleEmitterTypeNames[type]);
        // Even type values get global particles and odd ones local, so both settings occur among
        // the saved nodes.
        node->setParticlesAreGlobal(type % 2 == 0);
        scene::IParticleEmitter* emitter = nullptr;
        switch (type)
        {
        case scene::EPET_POINT: emitter = node->createPointEmitter(V(0, 0.02f, 0), 5, 40, black, white, 300, 900, 15); break;
        case scene::EPET_ANIMATED_MESH:
            emitter = node->createAnimatedMeshSceneNodeEmitter(meshNode, true, V(0, 1, 0), 1, 0, false, 1, 2, black,
                                                               white, 100, 200, 0);
            break;
        case scene::EPET_BOX:
            emitter = node->createBoxEmitter(core::aabbox3d<float>(-2, 0, -3, 2, 1, 3), V(0, 0.01f, 0), 10, 20, black,
                                             white, 500, 500, 5);
            break;
        case scene::EPET_CYLINDER:
            emitter = node->createCylinderEmitter(V(), 2, V(0, 1, 0), 3, true, V(0, 1, 0), 1, 2, black, white, 100, 200, 0);
            break;
        case scene::EPET_MESH:
            emitter = node->createMeshEmitter(nullptr, false, V(0, 1, 0), 1, 0, true, 1, 2, black, white, 100, 200, 0);
            break;
        case scene::EPET_RING:
            emitter = node->createRingEmitter(V(), 4, 1, V(0, 1, 0), 1, 2, black, white, 100, 200, 0);
            break;
        // Takes the sphere, and would take any type without a case of its own. Every path has to
        // set emitter, since it is used below without a null check.
        default: emitter = node->createSphereEmitter(V(), 3, V(0, 1, 0), 1, 2, black, white, 100, 200, 0); break;
        }
        node->setEmitter(emitter);
        // Gives up the reference that came with creation, and only after the node has been handed
        // the emitter; the affectors below follow the same order.
        emitter->drop();
        scene::IParticleAffector* affectors[] = {
            node->createAttractionAffector(V(0, 5, 0), 2, true, true, false, true),
            node->createFadeOutParticleAffector(video::SColor(0), 400),
            node->createGravityAffector(V(0, -0.01f, 0), 600),
            node->createRotationAffector(V(0, 45, 0), V()),
            node->createSizeAffector(3, 10, 100, 50),
            node->createSpinAffector(700, 5)};
        for (scene::IParticleAffector* affector : affectors)
        {
            node->addAffector(affector);
            affector->drop();
        }
    }
    // The animated-mesh emitter holds no reference on its node: it stays until the scene is saved.
    manager->getRootSceneNode()->addChild(meshNode);
    // The root's child list now keeps the node, so it lives as long as the caller's manager, past
    // the save.
    meshNode->drop();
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
    // Fourteen names; the modulo below wraps on this count, so a name added to the list is picked
    // up without other changes.
    const int typeCount = static_cast<int>(sizeof types / sizeof *types);
    int index = 0;
    for (int depth = 1; depth <= 5; ++depth)
    {
        scene::CSceneManager* manager = new scene::CSceneManager(nullptr, fileSystem, nullptr, nullptr, nullptr);
        scene::ISceneNode* parent = nullptr;
        // Scene sizes are 3, 6, 9, 12 and 15 nodes. With depth 1 the types are those at 1, 2 and
        // 3: light, dummyTransformation, camera. With depth 5 the sum runs from 5 to 19 and wraps
        // at 14, so that scene alone asks for every type, "mesh" twice.
        for (int i = 0; i < depth * 3; ++i)
        {
            // Every third node is added without a parent and the next two each hang from the node
            // made before, which gives chains of three: n0, n1 below it, n2 below n1.
            scene::ISceneNode* node =
                manager->addSceneNode(types[(i + depth) % typeCount], i % 3 == 0 ? nullptr : parent);
            // A type the manager does not make is skipped and parent keeps the last node made, so
            // the chain goes on from there.
            if (!node)
                continue;
            node->setName(("n" + std::to_string(i)).c_str());
            node->setPosition(core::vector3d<float>(float(i), float(-i), 0.5f));
            parent = node;
        }
        io::CMemoryWriteFile* out = new io::CMemoryWriteFile();
        // The && order matters: the buffer is looked at only after a successful save, and index
        // moves on only when a file is about to be written. The bytes are written out before out
        // is dropped.
        const bool saved = manager->saveScene(out) && out->getBuffer() &&
                           writeSeed(std::string(argv[1]) + "/seed_" + std::to_string(index++), out->getBuffer(),
                                     out->getBufferSize());
        out->drop();
        manager->drop();
        if (!saved)
            return 1;
    }
    {
        scene::CSceneManager* manager = new scene::CSceneManager(nullptr, fileSystem, nullptr, nullptr, nullptr);
        addParticleNodes(manager);
        io::CMemoryWriteFile* out = new io::CMemoryWriteFile();
        const bool saved = manager->saveScene(out) && out->getBuffer() &&
                           writeSeed(std::string(argv[1]) + "/seed_" + std::to_string(index++), out->getBuffer(),
                                     out->getBufferSize());
        out->drop();
        manager->drop();
        if (!saved)
            return 1;
    }
    {
        // A terrain carrying every standard animator.
        scene::CSceneManager* manager = new scene::CSceneManager(nullptr, fileSystem, nullptr, nullptr, nullptr);
        scene::ISceneNode* terrain = manager->addSceneNode("terrain");
        scene::ISceneNodeAnimatorFactory* factory = manager->getSceneNodeAnimatorFactory(0);
        // A null terrain or factory ends the loop at once. Without a factory the terrain is still
        // saved, just without animators; without a terrain the check below fails the run. The
        // factory receives the terrain with each type name, so the loop only has to release the
        // reference it gets back.
        for (unsigned int i = 0; terrain && factory && i < factory->getCreatableSceneNodeAnimatorTypeCount(); ++i)
            if (scene::ISceneNodeAnimator* animator =
                    factory->createSceneNodeAnimator(factory->getCreateableSceneNodeAnimatorTypeName(i), terrain))
                animator->drop();
        io::CMemoryWriteFile* out = new io::CMemoryWriteFile();
        const bool saved = terrain && manager->saveScene(out) && out->getBuffer() &&
                           writeSeed(std::string(argv[1]) + "/seed_" + std::to_string(index++), out->getBuffer(),
                                     out->getBufferSize());
        out->drop();
        manager->drop();
        if (!saved)
            return 1;
    }
    // Small enough to read by eye: a light nested in an empty node, an animator with nothing but
    // its type, and an empty user-data block.
    const std::string hand = "<?xml version=\"1.0\"?>\n<korin_scene><node type=\"empty\"><attributes>"
                             "<string name=\"Name\" value=\"a\"/></attributes><node type=\"light\"/>"
                             "<animators><attributes><string name=\"Type\" value=\"rotation\"/></attributes>"
                             "</animators><userData><attributes/></userData></node></korin_scene>\n";
    // size() leaves out the terminating zero, so the file ends with the document's last newline.
    return writeSeed(std::string(argv[1]) + "/seed_" + std::to_string(index), hand.data(), hand.size()) ? 0 : 1;
}
