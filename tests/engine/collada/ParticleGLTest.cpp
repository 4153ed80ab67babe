// Emitters of a resource file drawn through the OpenGL ES 2 driver on a real headless context:
// a billboard's quad, and a mesh emitter's copy of its mesh, light the screen where the particle
// stands, and nowhere else.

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
#include "tests/support/LogCapture.h"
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

const char* const FlatVertexShader = R"(attribute highp vec4 Vertex;
uniform highp mat4 WorldViewProjection;
void main()
{
    gl_Position = WorldViewProjection * Vertex;
}
)";
const char* const FlatFragmentShader = R"(precision mediump float;
uniform lowp vec4 DiffuseColor;
void main()
{
    gl_FragColor = DiffuseColor;
}
)";

// One emitter at the origin keeping one still particle drawn as a copy of the file's cube
// "box_mesh" (side 2), in flat green; the cube's own node lies in a visual scene nobody shows.
std::string oneMeshParticle()
{
    ResourceFileWriter file;
    ColladaWriter db(file);
    db.root(1);
    BdaeParam green;
    green.name = "DiffuseColor";
    green.type = 7;
    green.semantic = 6;
    green.values = bdae::floats({0, 1, 0, 1});
    // Both faces: the cube's faces do not all turn the same way.
    bdae::RenderState bothFaces;
    bothFaces.cull = false;
    bdae::onePassEffect(db, db.library(bdae::Effects, 1), "flat", "shaders/Flat.vsh", "shaders/Flat.fsh", bothFaces,
                        {green});
    db.material(db.library(bdae::Materials, 1), "green", 0, "", "#flat", {green});
    const float centre[3] = {0, 0, 0}, half[3] = {1, 1, 1};
    BdaeMesh box = bdae::meshBox(centre, half);
    db.geometry(db.library(bdae::Geometries, 1), "box_mesh", &box);
    BdaeEmitter e;
    e.shapeValues = {0.001f, 0.001f, 0.001f};
    e.maxParticles = 1;
    e.birthRate = 10;
    e.life = 100;
    e.renderType = 2;
    e.meshNodeUrl = "#box_node";
    db.emitter(db.library(bdae::Emitters, 1), "one", e);
    BdaeLoc scenes = db.library(bdae::VisualScenes, 2);
    db.visualScene(scenes, "scene", "Scene");
    BdaeLoc node = db.libraryAt(scenes + 8, 1, bdae::NodeSize);
    db.node(node, "n", "N", "n");
    db.instanceEmitter(db.nodeInstance(db.libraryAt(node + 64, 1, 8), 9), "#one", {BdaeInstanceMaterial()}, 0, {});
    db.visualScene(scenes + bdae::VisualSceneSize, "sources", "Sources");
    BdaeLoc source = db.libraryAt(scenes + bdae::VisualSceneSize + 8, 1, bdae::NodeSize);
    db.node(source, "box_node", "Box", "box_node");
    db.instanceGeometry(db.nodeInstance(db.libraryAt(source + 64, 1, 8), 3), "", "#box_mesh", {BdaeInstanceMaterial()});
    db.sceneInstance(db.library(bdae::Scene, 1), 6, "#scene");
    return file.finish();
}

// The file's scene drawn once, 200 ms after it starts, seen from (0, 0, -5): the red, green and
// blue of each pixel by (x, y) from the top left.
class ParticleGL : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!Gl.open(Size, Size))
            GTEST_SKIP() << Gl.failure();
        SavedRoot = m_gAppPath;
        Root = Folder.path();
        m_gAppPath = Root.data();
        std::filesystem::create_directories(Folder / "shaders");
        for (const auto& [name, source] : bdae::particleShaders())
            writeBytes(Folder / ("shaders/" + name), source);
        writeBytes(Folder / "shaders/Flat.vsh", FlatVertexShader);
        writeBytes(Folder / "shaders/Flat.fsh", FlatFragmentShader);
        for (const auto& [name, bytes] : bdae::particleTextures())
            writeBytes(Folder / name, bytes);
        Device = new GLDevice();
        Device->setEventReceiver(&Log);
    }
    void TearDown() override
    {
        if (Device)
        {
            Device->getSceneManager()->getRootSceneNode()->removeAll();
            collada::CParticleSystemSceneNode::releaseBillboardBuffers();
            Device->drop();
            m_gAppPath = SavedRoot;
        }
    }

    // Draws the file; the one particle node it holds (null when there is not exactly one).
    collada::CParticleSystemSceneNode* draw(const std::string& bytes)
    {
        writeBytes(Folder / "one.bdae", bytes);
        video::IVideoDriver* driver = Device->getVideoDriver();
        if (!driver)
            return nullptr;
        driver->onResize(core::dimension2d<std::int32_t>(Size, Size));
        driver->getCurrentRenderTarget()->setViewport(core::rect<std::int32_t>(0, 0, Size, Size));
        scene::CSceneManager* manager = Device->getSceneManager();
        collada::CRootSceneNode* scene = nullptr;
        {
            const collada::CColladaDatabase database("one.bdae");
            scene = database.constructScene(driver);
        }
        if (!scene)
            return nullptr;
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
        driver->beginScene();
        driver->setClearColor(video::SColor(255, 0, 0, 0));
        driver->clearBuffers(1 | 2);
        manager->drawAll();
        driver->endScene();
        glFinish();
        return found.size() == 1 ? static_cast<collada::CParticleSystemSceneNode*>(found[0]) : nullptr;
    }

    // Whether `channel` (0 red, 8 green, 16 blue) is bright in the middle of the picture, the
    // corners untouched, and the middle row lit over less than its whole width.
    void expectLitInTheMiddleOnly(int channel)
    {
        const std::uint32_t centre = Gl.pixel(Size / 2, Size / 2);
        const std::uint32_t corner = Gl.pixel(2, 2);
        EXPECT_GT((centre >> channel) & 0xFF, 200u) << std::hex << centre;
        EXPECT_EQ(corner & 0xFFFFFF, 0u) << std::hex << corner;
        int lit = 0;
        for (int x = 0; x < Size; ++x)
            lit += ((Gl.pixel(x, Size / 2) >> channel) & 0xFF) > 20 ? 1 : 0;
        EXPECT_GT(lit, 4);
        EXPECT_LT(lit, Size - 4);
    }

    GLContext Gl;
    LogCapture Log;
    TempFolder Folder{"tarn_particles_gl"};
    std::string Root;
    char* SavedRoot = nullptr;
    GLDevice* Device = nullptr;
};

TEST_F(ParticleGL, ABillboardEmitterLightsItsQuadInOneDraw)
{
    collada::CParticleSystemSceneNode* node = draw(oneParticle());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getParticleCount(), 1u);
    expectLitInTheMiddleOnly(0);
    // The particle effect binds every uniform its shaders read: loading it says nothing.
    for (const LogCapture::Line& line : Log.Lines)
        EXPECT_EQ(line.level, ELL_INFORMATION) << line.text;
}

TEST_F(ParticleGL, AMeshEmitterDrawsItsMeshWhereTheParticleStands)
{
    collada::CParticleSystemSceneNode* node = draw(oneMeshParticle());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getParticleCount(), 1u);
    // The cube's face in the material's green, and nothing red.
    expectLitInTheMiddleOnly(8);
    EXPECT_LT(Gl.pixel(Size / 2, Size / 2) & 0xFF, 20u);
}

} // namespace
