// Billboards drawn by the scene manager through the OpenGL ES 2 driver on a real headless
// context: the rectangle turns to face the camera wherever it looks from.

#include <gtest/gtest.h>

#include "engine/core/SSharedString.h"
#include "engine/scene/CBillboardSceneNode.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/CGLSLShaderManager.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/IRenderTarget.h"
#include "engine/video/opengles2/COpenGLES2Driver.h"
#include "tests/support/GLContext.h"

using namespace korin;
using namespace korin::scene;

namespace {

constexpr int Size = 64;

// The test sets no matrix itself: WorldViewProjectionMatrix has to be filled in by the engine, so
// a wrong billboard or camera transform shows up in the pixels.
const char* const Vertex = "attribute highp vec4 Vertex;\n"
                           "uniform highp mat4 WorldViewProjectionMatrix;\n"
                           "void main(void) { gl_Position = WorldViewProjectionMatrix * Vertex; }\n";
const char* const Fragment = "uniform lowp vec4 Tint;\n"
                             "void main(void) { gl_FragColor = Tint; }\n";

class BillboardGLTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        core::initSharedStringHeap(true);
        // Skipping leaves Driver null, and the framework still calls TearDown(), which is why that
        // method checks the pointer.
        if (!GL.open(Size, Size))
            GTEST_SKIP() << GL.failure();
        Driver = static_cast<video::COpenGLES2Driver*>(video::createOpenGLES2Driver(nullptr));
        ASSERT_NE(Driver, nullptr);
        Driver->onResize(core::dimension2d<std::int32_t>(Size, Size));
        Driver->getCurrentRenderTarget()->setViewport(core::rect<std::int32_t>(0, 0, Size, Size));
    }
    void TearDown() override
    {
        if (Driver)
        {
            // The driver lets go of its current material first, so that removeUnused() does not
            // find it still in use.
            Driver->setMaterial(nullptr);
            Driver->removeUnused();
            // The driver goes before the context is closed, because releasing GL objects needs a
            // current context. The string heap, set up first, is shut down last.
            Driver->drop();
        }
        GL.close();
        core::initSharedStringHeap(false);
    }

    // Builds a renderer with one technique and one pass. The calls nest: the pass is added while
    // the technique is open, and the technique is ended before the renderer, whose result is then
    // used to get the material.
    boost::intrusive_ptr<video::CMaterial> tinted()
    {
        video::CGLSLShaderManager& shaders = *static_cast<video::CGLSLShaderManager*>(Driver->getShaderManager());
        video::CMaterialRendererManager& renderers = *Driver->getMaterialRendererManager();
        EXPECT_TRUE(renderers.beginMaterialRenderer("Tinted", true));
        EXPECT_TRUE(renderers.beginTechnique("only", true));
        renderers.addRenderPass(shaders.createShader("Tinted", Vertex, "", Fragment, ""),
                                video::detail::renderpass::SRenderState(), nullptr);
        renderers.endTechnique(true, 0);
        boost::intrusive_ptr<video::CMaterial> m =
            renderers.getMaterialInstance(renderers.endMaterialRenderer(), false);
        // The null check comes first, so a failed build is reported as a failed expectation here.
        // The colour is opaque green, the 0xFF00FF00 that the pixels are compared with.
        EXPECT_TRUE(m && m->setParameter(m->getMaterialRenderer()->getParameterID("Tint"), 0,
                                         core::vector4d<float>(0.f, 1.f, 0.f, 1.f)));
        return m;
    }

    void frame(CSceneManager& manager)
    {
        Driver->setClearColor(video::SColor(255, 0, 0, 0));
        Driver->clearBuffers(1 | 2);
        manager.drawAll();
    }

    tarn::test::GLContext GL;
    video::COpenGLES2Driver* Driver = nullptr;
};

} // namespace

TEST_F(BillboardGLTest, FacesTheCameraFromEverySide)
{
    CSceneManager* manager = new CSceneManager(Driver, nullptr, nullptr, nullptr, nullptr);
    ISceneNode* root = manager->getRootSceneNode();
    CCameraSceneNode* camera = new CCameraSceneNode(-1, core::vector3d<float>(0, 0, -5), core::vector3d<float>(0, 0, 0));
    root->addChild(camera);
    camera->drop();
    manager->setActiveCamera(camera);

    CBillboardSceneNode* billboard =
        new CBillboardSceneNode(Driver, -1, core::vector3d<float>(0, 0, 0), core::dimension2d<float>(2, 2),
                                video::SColor(0xFFFFFFFF), video::SColor(0xFFFFFFFF));
    billboard->setMaterial(tinted());
    root->addChild(billboard);
    billboard->drop();

    // Seen from the front, from the side and from above (where the view runs along the up
    // vector), the rectangle covers the middle of the view and not its corners.
    const core::vector3d<float> eyes[] = {core::vector3d<float>(0, 0, -5), core::vector3d<float>(5, 0, 0),
                                          core::vector3d<float>(0, 5, 0)};
    for (const core::vector3d<float>& eye : eyes)
    {
        // Gives each eye its own number in failure messages: -5 for the front, 500 for the side,
        // 50 for above.
        SCOPED_TRACE(eye.X * 100 + eye.Y * 10 + eye.Z);
        camera->setPosition(eye);
        // Runs after the camera has moved and before drawing, so that the frame is drawn from the
        // new position.
        manager->update(0.f, false);
        frame(*manager);
        EXPECT_EQ(GL.pixel(Size / 2, Size / 2), 0xFF00FF00u);
        // The rectangle reaches 1 unit from its centre, 5 units away. With the camera's default
        // vertical scale of about 1.376 that is 1.376 / 5 * 32, or nearly 9 pixels up and down, so
        // 4 pixels off the centre is inside and the corners show the clear colour.
        EXPECT_EQ(GL.pixel(Size / 2 + 4, Size / 2 - 4), 0xFF00FF00u);
        EXPECT_EQ(GL.pixel(2, 2), 0xFF000000u);
        EXPECT_EQ(GL.pixel(Size - 3, Size - 3), 0xFF000000u);
    }
    manager->drop();
}
