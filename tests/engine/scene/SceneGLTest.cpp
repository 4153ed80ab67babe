// A scene drawn by the scene manager through the OpenGL ES 2 driver on a real headless
// context: the active camera looks at a coloured quad lit by a light node, and the pixels
// are read back.

#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/SSharedString.h"
#include "engine/core/os.h"
#include "engine/io/CAttributes.h"
#include "engine/scene/CAnimatedMeshSceneNode.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CLightSceneNode.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/scene/CMeshSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/SAnimatedMesh.h"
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

// The surface, the driver and the viewport are all this many pixels square, so the camera's aspect
// ratio comes out as 1 and pixel (32, 32) is the middle of the view.
constexpr int Size = 64;

// The quad's colour times the diffuse colour of dynamic light 0.
const char* const LitVertex = "attribute highp vec4 Vertex;\n"
                              "uniform highp mat4 WorldViewProjectionMatrix;\n"
                              "void main(void) { gl_Position = WorldViewProjectionMatrix * Vertex; }\n";
// The light scales only red, green and blue; alpha stays the tint's. A tint of (0.5, 1, 1, 1)
// under a light of (1, 1, 0) gives (0.5, 1, 0, 1).
const char* const LitFragment = "uniform lowp vec4 Tint;\n"
                                "uniform lowp vec3 Light0DiffuseColor;\n"
                                "void main(void) { gl_FragColor = Tint * vec4(Light0DiffuseColor, 1.0); }\n";

// The tint alone.
const char* const FlatFragment = "uniform lowp vec4 Tint;\n"
                                 "void main(void) { gl_FragColor = Tint; }\n";

// A 2 × 2 quad in the node's x-y plane, drawn in the solid pass with its material.
class QuadNode : public ISceneNode
{
public:
    // The streams must hold four vertices in strip order, since render() draws exactly that many.
    // The box is flat, with z at 0 on both sides, and is given in the node's own space.
    QuadNode(const boost::intrusive_ptr<video::CMaterial>& material,
             const boost::intrusive_ptr<const video::CVertexStreams>& streams)
        : Material(material), Streams(streams), Box(-1, -1, 0, 1, 1, 0)
    {
        // Lets the manager skip the node when its box lies outside the camera's view; the
        // turned-away camera below relies on it.
        setAutomaticCulling(EAC_FRUSTUM_BOX);
    }

    bool onRegisterSceneNode() override
    {
        // The automatic pass leaves the choice of list to the manager, which goes by the material.
        SceneManager->registerNodeForRendering(this, Material, nullptr, ESNRP_AUTOMATIC, nullptr,
                                               CSceneManager::NodeRenderingLayer);
        // True lets the walk go on to the node's children.
        return true;
    }
    void render(void*) override
    {
        video::IVideoDriver* driver = SceneManager->getVideoDriver();
        // The world transform has to be set before the draw, because the vertex shader places the
        // quad through the combined world, view and projection matrix.
        driver->setTransform(video::ETS_WORLD, getAbsoluteTransformation());
        driver->setMaterial(Material);
        // There is no index buffer: the vertices are taken in stream order, and the strip makes
        // two triangles of them, (0, 1, 2) and (1, 2, 3).
        driver->draw(Streams, video::CPrimitiveStream(nullptr, video::EIT_NONE, 0, 4, 0, 4, video::EPT_TRIANGLE_STRIP),
                     nullptr, nullptr);
    }
    const core::aabbox3d<float>& getBoundingBox() const override { return Box; }

    boost::intrusive_ptr<video::CMaterial> Material;
    boost::intrusive_ptr<const video::CVertexStreams> Streams;
    core::aabbox3d<float> Box;
};

class SceneGLTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        core::initSharedStringHeap(true);
        // A machine without a usable context skips the test. SetUp() then returns before the
        // driver is made, and TearDown() still runs.
        if (!GL.open(Size, Size))
            GTEST_SKIP() << GL.failure();
        Driver = static_cast<video::COpenGLES2Driver*>(video::createOpenGLES2Driver(nullptr));
        ASSERT_NE(Driver, nullptr);
        Driver->onResize(core::dimension2d<std::int32_t>(Size, Size));
        Driver->getCurrentRenderTarget()->setViewport(core::rect<std::int32_t>(0, 0, Size, Size));
    }
    void TearDown() override
    {
        // Null when the context could not be opened. Otherwise the driver must go before
        // GL.close(), as its GL objects can only be deleted while their context exists.
        if (Driver)
        {
            // The bound material is let go first, so that it does not count as in use when the
            // unused resources are removed.
            Driver->setMaterial(nullptr);
            Driver->removeUnused();
            Driver->drop();
        }
        GL.close();
        core::initSharedStringHeap(false);
    }

    // Builds a renderer with one technique of one pass and returns a material on it. The begin and
    // end calls must nest as they do here, and the ID from endMaterialRenderer() is what the
    // material is made from. Both fragment programs share the one vertex program.
    boost::intrusive_ptr<video::CMaterial> material(const char* name, const char* fragment)
    {
        video::CGLSLShaderManager& shaders = *static_cast<video::CGLSLShaderManager*>(Driver->getShaderManager());
        video::CMaterialRendererManager& renderers = *Driver->getMaterialRendererManager();
        EXPECT_TRUE(renderers.beginMaterialRenderer(name, true));
        EXPECT_TRUE(renderers.beginTechnique("only", true));
        renderers.addRenderPass(shaders.createShader(name, LitVertex, "", fragment, ""),
                                video::detail::renderpass::SRenderState(), nullptr);
        renderers.endTechnique(true, 0);
        return renderers.getMaterialInstance(renderers.endMaterialRenderer(), false);
    }
    boost::intrusive_ptr<video::CMaterial> litMaterial() { return material("Lit", LitFragment); }

    // A flat-coloured cube of the edge length.
    boost::intrusive_ptr<CMesh> cube(float size, const boost::intrusive_ptr<video::CMaterial>& tinted)
    {
        boost::intrusive_ptr<CMesh> mesh = createCubeMesh(video::EVAM_POSITION, Driver, size);
        mesh->setMaterial(0, tinted, nullptr);
        return mesh;
    }

    // A manager whose active camera looks from (0, 0, -5) at the origin.
    CSceneManager* cameraScene()
    {
        // The caller owns the returned manager and must drop it.
        CSceneManager* manager = new CSceneManager(Driver, nullptr, nullptr, nullptr, nullptr);
        CCameraSceneNode* camera =
            new CCameraSceneNode(-1, core::vector3d<float>(0, 0, -5), core::vector3d<float>(0, 0, 0));
        manager->getRootSceneNode()->addChild(camera);
        // The tree keeps the camera alive from here on, so the raw pointer stays good while the
        // camera is attached.
        camera->drop();
        manager->setActiveCamera(camera);
        return manager;
    }

    boost::intrusive_ptr<const video::CVertexStreams> quad()
    {
        const float xyz[] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
        // The local array ends with this function while the returned streams live on, so the
        // buffer is given a heap copy: 12 floats, 48 bytes, 12 bytes a vertex.
        unsigned char* copy = new unsigned char[sizeof(xyz)];
        std::memcpy(copy, xyz, sizeof(xyz));
        boost::intrusive_ptr<video::CVertexStreams> streams = video::CVertexStreams::allocate(video::EVAM_POSITION);
        streams->setupStreams(Driver->createBuffer(video::EBT_VERTEX, video::EBU_STATIC, sizeof(xyz), copy, true),
                              video::EVAM_POSITION);
        streams->setVertexCount(4);
        return streams;
    }

    void frame(CSceneManager& manager)
    {
        // Opaque black, which reads back as 0xFF000000: alpha is in the top byte and red in the
        // lowest.
        Driver->setClearColor(video::SColor(255, 0, 0, 0));
        Driver->clearBuffers(1 | 2);
        manager.drawAll();
    }

    tarn::test::GLContext GL;
    video::COpenGLES2Driver* Driver = nullptr;
};

} // namespace

TEST_F(SceneGLTest, TheActiveCameraSeesTheLitColouredNode)
{
    boost::intrusive_ptr<video::CMaterial> material = litMaterial();
    ASSERT_TRUE(material);
    const video::CMaterialRenderer& renderer = *material->getMaterialRenderer();
    // 0.5 of 255 is 127.5, which may round either way, hence the tolerance in the red check below.
    ASSERT_TRUE(material->setParameter(renderer.getParameterID("Tint"), 0, core::vector4d<float>(0.5f, 1.f, 1.f, 1.f)));

    CSceneManager* manager = new CSceneManager(Driver, nullptr, nullptr, nullptr, nullptr);
    ISceneNode* root = manager->getRootSceneNode();
    CCameraSceneNode* camera = new CCameraSceneNode(-1, core::vector3d<float>(0, 0, -5), core::vector3d<float>(0, 0, 0));
    root->addChild(camera);
    camera->drop();
    manager->setActiveCamera(camera);
    EXPECT_FLOAT_EQ(camera->getAspectRatio(), 1.f) << "the square render target's ratio";

    QuadNode* node = new QuadNode(material, quad());
    root->addChild(node);
    node->drop();
    // The shader reads only the light's diffuse colour, so the light's place and distance do not
    // dim the quad.
    CLightSceneNode* light = new CLightSceneNode(-1, core::vector3d<float>(0, 0, -2), video::SColorf(1.f, 1.f, 0.f), 100.f);
    root->addChild(light);
    light->drop();
    manager->update(0.f, false);

    frame(*manager);
    // The quad covers the middle (2 of 7.3 units of the view's height), the clear colour the rest.
    const std::uint32_t centre = GL.pixel(Size / 2, Size / 2);
    EXPECT_NEAR(static_cast<int>(centre & 0xFF), 128, 2) << std::hex << centre;
    EXPECT_EQ((centre >> 8) & 0xFF, 255u) << std::hex << centre;
    EXPECT_EQ((centre >> 16) & 0xFF, 0u) << "the yellow light takes the blue out";
    // The quad spans about 2 / 7.3 of 64 pixels, or 17.5, so roughly pixels 23 to 41; both corners
    // stay clear.
    EXPECT_EQ(GL.pixel(2, 2), 0xFF000000u);
    EXPECT_EQ(GL.pixel(Size - 3, Size - 3), 0xFF000000u);

    // Turned away, the camera culls the quad: nothing is drawn.
    camera->setTarget(core::vector3d<float>(0, 0, -10));
    frame(*manager);
    EXPECT_EQ(GL.pixel(Size / 2, Size / 2), 0xFF000000u);
    // The quad is culled before it can register, so it adds no call. The camera counts twice
    // because it registers ahead of the walk and again during it.
    EXPECT_EQ(manager->getParameters()->getInt("calls"), 3) << "camera twice and the light";

    // Without the light node the driver's default light colours the quad.
    camera->setTarget(core::vector3d<float>(0, 0, 0));
    light->setVisible(false);
    frame(*manager);
    EXPECT_NE(GL.pixel(Size / 2, Size / 2), centre);

    manager->drop();
}

TEST_F(SceneGLTest, MeshNodesDrawTheirMeshAndAnimatedNodesTheFrameOfTheClock)
{
    boost::intrusive_ptr<video::CMaterial> green = material("FlatGreen", FlatFragment);
    boost::intrusive_ptr<video::CMaterial> red = material("FlatRed", FlatFragment);
    ASSERT_TRUE(green && red);
    const std::uint16_t tint = green->getMaterialRenderer()->getParameterID("Tint");
    green->setParameter(tint, 0, core::vector4d<float>(0.f, 1.f, 0.f, 1.f));
    // The ID is asked of each renderer in turn, as parameter IDs belong to the renderer that gave
    // them.
    red->setParameter(red->getMaterialRenderer()->getParameterID("Tint"), 0, core::vector4d<float>(1.f, 0.f, 0.f, 1.f));

    CSceneManager* manager = cameraScene();
    CMeshSceneNode* node = new CMeshSceneNode(cube(2.f, green));
    manager->getRootSceneNode()->addChild(node);
    node->drop();
    manager->update(0.f, false);
    frame(*manager);
    EXPECT_EQ(GL.pixel(Size / 2, Size / 2), 0xFF00FF00u);
    EXPECT_EQ(GL.pixel(2, 2), 0xFF000000u);
    // Takes the green cube out, so that only the animated node is left to draw.
    node->remove();

    // Frames 0 and 2 a small cube, frame 1 a cube that fills the view.
    boost::intrusive_ptr<SAnimatedMesh> mesh = new SAnimatedMesh(cube(0.5f, red));
    // The mesh given to the constructor is frame 0, and each one added is the next frame.
    mesh->addMesh(cube(6.f, red));
    mesh->addMesh(cube(0.5f, red));
    CAnimatedMeshSceneNode* animated = new CAnimatedMeshSceneNode(mesh);
    manager->getRootSceneNode()->addChild(animated);
    animated->drop();
    const std::uint32_t start = os::Timer::getTime();
    animated->setFrameLoop(0, 2);
    // 25 frames a second: the loop of two frames lasts 80 ms.
    animated->onAnimate(start + 50);
    // 50 ms at 25 frames a second is frame 1.25, whose whole part picks the large cube. Its front
    // face is 2 units from the camera, where the view is only about 2.9 units high, so an edge of
    // 6 covers the corners too.
    frame(*manager);
    EXPECT_FLOAT_EQ(animated->getFrameNr(), 1.25f);
    EXPECT_EQ(GL.pixel(2, 2), 0xFF0000FFu) << "frame 1 fills the view";
    animated->onAnimate(start + 90);
    // 90 ms is 10 ms into the second loop, so frame 0.25 shows the small cube again. It is under 5
    // pixels wide, which colours the middle and leaves the corner clear.
    frame(*manager);
    EXPECT_FLOAT_EQ(animated->getFrameNr(), 0.25f) << "looped back";
    EXPECT_EQ(GL.pixel(2, 2), 0xFF000000u);
    EXPECT_EQ(GL.pixel(Size / 2, Size / 2), 0xFF0000FFu);

    manager->drop();
}
