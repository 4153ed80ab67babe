// A billboard emitter of a resource file drawn through the OpenGL ES 2 driver on a real
// headless context: its quad lights the screen where the particle stands, and nowhere else.

#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/AppPath.h"
#include "engine/IDevice.h"
#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaSceneNodes.h"
#include "engine/collada/CParticleSystemSceneNode.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/IRenderTarget.h"
#include "engine/video/opengles2/COpenGLES2Driver.h"
#include "tests/support/GLContext.h"
#include "tests/support/HeadlessDevice.h"
#include "tests/support/TempFolder.h"
#include "tools/writers/ParticleWriter.h"
#include "tools/writers/ZipWriter.h"

using namespace korin;
using namespace tarn::test;

namespace {

constexpr int Size = 64;

class GLDevice : public HeadlessDevice
{
public:
    GLDevice()
    {
        VideoDriver = video::createOpenGLES2Driver(this);
        if (VideoDriver)
            SceneManager = new scene::CSceneManager(VideoDriver, FileSystem, nullptr, nullptr, nullptr);
    }
};

// One emitter at the origin keeping one still particle of size 2 (a 2 × 2 quad).
std::string oneParticle()
{
    ResourceFileWriter file;
    ColladaWriter db(file);
    db.root(1);
    db.image(db.library(bdae::Images, 1), "soft", "particle_soft.png");
    bdae::particleMaterial(db, db.library(bdae::Effects, 1), 0, db.library(bdae::Materials, 1), "spark", 0,
                           "shaders/");
    BdaeEmitter e;
    e.shapeValues = {0.001f, 0.001f, 0.001f};
    e.maxParticles = 1;
    e.birthRate = 10;
    e.life = 100;
    e.size = 2;
    db.emitter(db.library(bdae::Emitters, 1), "one", e);
    BdaeLoc scenes = db.library(bdae::VisualScenes, 1);
    db.visualScene(scenes, "scene", "Scene");
    BdaeLoc node = db.libraryAt(scenes + 8, 1, bdae::NodeSize);
    db.node(node, "n", "N", "n");
    db.instanceEmitter(db.nodeInstance(db.libraryAt(node + 64, 1, 8), 9), "#one", {BdaeInstanceMaterial()}, 0, {});
    db.sceneInstance(db.library(bdae::Scene, 1), 6, "#scene");
    return file.finish();
}

TEST(ParticleGLTest, ABillboardEmitterLightsItsQuadInOneDraw)
{
    GLContext gl;
    if (!gl.open(Size, Size))
        GTEST_SKIP() << gl.failure();
    TempFolder folder{"tarn_particles_gl"};
    char* savedRoot = m_gAppPath;
    std::string root = folder.path();
    m_gAppPath = root.data();
    std::filesystem::create_directories(folder / "shaders");
    for (const auto& [name, source] : bdae::particleShaders())
        writeBytes(folder / ("shaders/" + name), source);
    for (const auto& [name, bytes] : bdae::particleTextures())
        writeBytes(folder / name, bytes);
    writeBytes(folder / "one.bdae", oneParticle());

    GLDevice* device = new GLDevice();
    video::IVideoDriver* driver = device->getVideoDriver();
    ASSERT_NE(driver, nullptr);
    driver->onResize(core::dimension2d<std::int32_t>(Size, Size));
    driver->getCurrentRenderTarget()->setViewport(core::rect<std::int32_t>(0, 0, Size, Size));
    scene::CSceneManager* manager = device->getSceneManager();
    collada::CRootSceneNode* scene = nullptr;
    {
        const collada::CColladaDatabase database("one.bdae");
        scene = database.constructScene(driver);
    }
    ASSERT_NE(scene, nullptr);
    manager->getRootSceneNode()->addChild(scene);
    scene->drop();
    scene::CCameraSceneNode* camera =
        new scene::CCameraSceneNode(-1, core::vector3d<float>(0, 0, -5), core::vector3d<float>(0, 0, 0));
    manager->getRootSceneNode()->addChild(camera);
    camera->drop();
    manager->setActiveCamera(camera);

    manager->update(0.f, false);
    manager->update(200.f, false);
    std::vector<scene::ISceneNode*> found;
    manager->getSceneNodesFromType(scene::ESNT_COLLADA_PARTICLE_SYSTEM, found);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(static_cast<collada::CParticleSystemSceneNode*>(found[0])->getParticleCount(), 1u);

    driver->beginScene();
    driver->setClearColor(video::SColor(255, 0, 0, 0));
    driver->clearBuffers(1 | 2);
    manager->drawAll();
    driver->endScene();
    glFinish();
    const std::uint32_t centre = gl.pixel(Size / 2, Size / 2);
    const std::uint32_t corner = gl.pixel(2, 2);
    EXPECT_GT(centre & 0xFF, 200u) << std::hex << centre;
    EXPECT_EQ(corner & 0xFFFFFF, 0u) << std::hex << corner;
    // The quad spans less than the whole screen: its rim is dark.
    int lit = 0;
    for (int x = 0; x < Size; ++x)
        lit += (gl.pixel(x, Size / 2) & 0xFF) > 20 ? 1 : 0;
    EXPECT_GT(lit, 4);
    EXPECT_LT(lit, Size - 4);

    manager->getRootSceneNode()->removeAll();
    collada::CParticleSystemSceneNode::releaseBillboardBuffers();
    device->drop();
    m_gAppPath = savedRoot;
}

} // namespace
