// Scene compilation on a real headless OpenGL ES 2 context: a scene of cubes compiled into a
// batch node draws the same pixels as the scene itself, in fewer draw calls.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "engine/core/SSharedString.h"
#include "engine/core/os.h"
#include "engine/scene/CBatchSceneNode.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CMeshSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/geometryCreator.h"
#include "engine/video/CGLSLShaderManager.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/IRenderTarget.h"
#include "engine/video/opengles2/COpenGLES2Driver.h"
#include "tests/support/GLContext.h"

using namespace korin;
using namespace korin::scene;

namespace {

constexpr int Size = 64;

const char* const Vertex = "attribute highp vec4 Vertex;\n"
                           "uniform highp mat4 WorldViewProjectionMatrix;\n"
                           "void main(void) { gl_Position = WorldViewProjectionMatrix * Vertex; }\n";
const char* const Fragment = "uniform lowp vec4 Tint;\n"
                             "void main(void) { gl_FragColor = Tint; }\n";

struct Frame
{
    std::vector<std::uint8_t> Pixels;
    std::uint32_t DrawCalls = 0;
};

} // namespace

TEST(BatchGLTest, ACompiledSceneDrawsTheSamePixelsInFewerCalls)
{
    core::initSharedStringHeap(true);
    tarn::test::GLContext gl;
    if (!gl.open(Size, Size))
    {
        core::initSharedStringHeap(false);
        GTEST_SKIP() << gl.failure();
    }
    video::COpenGLES2Driver* driver = static_cast<video::COpenGLES2Driver*>(video::createOpenGLES2Driver(nullptr));
    ASSERT_NE(driver, nullptr);
    driver->onResize(core::dimension2d<std::int32_t>(Size, Size));
    driver->getCurrentRenderTarget()->setViewport(core::rect<std::int32_t>(0, 0, Size, Size));

    {
        video::CGLSLShaderManager& shaders = *static_cast<video::CGLSLShaderManager*>(driver->getShaderManager());
        video::CMaterialRendererManager& renderers = *driver->getMaterialRendererManager();
        ASSERT_TRUE(renderers.beginMaterialRenderer("Flat", true));
        renderers.beginTechnique("only", true);
        renderers.addRenderPass(shaders.createShader("Flat", Vertex, "", Fragment, ""),
                                video::detail::renderpass::SRenderState(), nullptr);
        renderers.endTechnique(true, 0);
        const boost::intrusive_ptr<video::CMaterialRenderer> flat = renderers.get(renderers.endMaterialRenderer());
        ASSERT_TRUE(flat);
        const std::uint16_t tint = flat->getParameterID("Tint");
        boost::intrusive_ptr<video::CMaterial> colours[2] = {video::CMaterial::allocate(flat),
                                                              video::CMaterial::allocate(flat)};
        colours[0]->setParameter(tint, 0, core::vector4d<float>(0.f, 1.f, 0.f, 1.f));
        colours[1]->setParameter(tint, 0, core::vector4d<float>(1.f, 0.f, 0.5f, 1.f));

        CSceneManager* manager = new CSceneManager(driver, nullptr, nullptr, nullptr, nullptr);
        ISceneNode* root = manager->getRootSceneNode();
        CCameraSceneNode* camera =
            new CCameraSceneNode(-1, core::vector3d<float>(0, 0, -5), core::vector3d<float>(0, 0, 0));
        root->addChild(camera);
        camera->drop();
        manager->setActiveCamera(camera);

        // Six cubes in two colours, turned so that their sides show.
        std::vector<ISceneNode*> cubes;
        std::vector<boost::intrusive_ptr<CMesh>> meshes;
        for (int i = 0; i < 6; ++i)
        {
            boost::intrusive_ptr<CMesh> mesh = createCubeMesh(video::EVAM_POSITION, driver, 0.8f);
            meshes.push_back(mesh);
            core::quaternion turn;
            turn.fromAngleAxis(0.4f * static_cast<float>(i + 1), core::vector3d<float>(1, 1, 0).normalize());
            CMeshSceneNode* cube = new CMeshSceneNode(
                mesh, -1, core::vector3d<float>(-1.5f + 1.5f * static_cast<float>(i % 3), i < 3 ? -1.f : 1.f, 0), turn);
            root->addChild(cube);
            cube->drop();
            cubes.push_back(cube);
        }
        // Mesh nodes enter the solid pass without a material, and such entries are drawn in the
        // order of their node addresses, not of their creation (the allocator may hand out lower
        // addresses later). The three lowest addresses get one colour, so that the compile meets
        // the colours one after the other whatever the heap looks like.
        std::vector<std::size_t> byAddress = {0, 1, 2, 3, 4, 5};
        std::sort(byAddress.begin(), byAddress.end(),
                  [&](std::size_t a, std::size_t b) { return std::less<ISceneNode*>()(cubes[a], cubes[b]); });
        for (std::size_t rank = 0; rank < byAddress.size(); ++rank)
            meshes[byAddress[rank]]->setMaterial(0, colours[rank / 3], nullptr);
        meshes.clear();
        manager->update(0.f, false);

        auto frame = [&]() {
            Frame f;
            // The device's frame tick.
            os::Timer::tick();
            driver->beginScene();
            driver->setClearColor(video::SColor(255, 0, 0, 0));
            driver->clearBuffers(1 | 2);
            manager->drawAll();
            driver->endScene();
            f.DrawCalls = driver->getDrawCallCount();
            f.Pixels = gl.readPixels(0, 0, Size, Size);
            return f;
        };
        const Frame scene = frame();

        CBatchSceneNode* batch = manager->compile(cubes, nullptr, false, nullptr, nullptr, core::vector3d<float>(0, 0, 0));
        ASSERT_TRUE(batch);
        EXPECT_EQ(batch->getBatchMesh()->getBatchCount(), 2u) << "one batch per colour";
        for (ISceneNode* cube : cubes)
            cube->setVisible(false);
        root->addChild(batch);
        batch->drop();
        const Frame compiled = frame();
        EXPECT_EQ(scene.DrawCalls, 6u);
        EXPECT_EQ(compiled.DrawCalls, 2u);
        ASSERT_EQ(scene.Pixels.size(), compiled.Pixels.size());
        std::size_t coloured = 0, different = 0;
        for (std::size_t p = 0; p < scene.Pixels.size(); p += 4)
        {
            coloured += scene.Pixels[p] || scene.Pixels[p + 1];
            for (int c = 0; c < 4; ++c)
                different += scene.Pixels[p + c] != compiled.Pixels[p + c] ? 1 : 0;
        }
        EXPECT_GT(coloured, 200u) << "the cubes cover part of the view";
        EXPECT_EQ(different, 0u) << "the same pixels";

        // Each compile registers a renderer per batch; a sweep after the batch is gone takes
        // them back, so repeated level loads leave the table where it was, and the sweep
        // spares the renderers of the batch still drawn.
        driver->removeUnused();
        const std::uint16_t swept = renderers.size();
        for (ISceneNode* cube : cubes)
            cube->setVisible(true);
        for (int cycle = 0; cycle < 5; ++cycle)
        {
            CBatchSceneNode* again = manager->compile(cubes, nullptr, false, nullptr, nullptr,
                                                      core::vector3d<float>(0, 0, 0));
            ASSERT_TRUE(again);
            ASSERT_EQ(again->getBatchMesh()->getBatchCount(), 2u);
            EXPECT_GE(renderers.size(), swept + 2u) << "one renderer per batch";
            again->drop();
            driver->removeUnused();
            EXPECT_EQ(renderers.size(), swept) << "cycle " << cycle;
        }
        for (ISceneNode* cube : cubes)
            cube->setVisible(false);
        EXPECT_EQ(frame().Pixels, compiled.Pixels) << "the batch in the scene still draws";
        manager->drop();
    }
    driver->setMaterial(nullptr);
    driver->removeUnused();
    driver->drop();
    gl.close();
    core::initSharedStringHeap(false);
}
