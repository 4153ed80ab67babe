// Stencil shadows on the OpenGL ES 2 driver over a headless context with a stencil buffer: a
// cube over a plane, lit by a point light, darkens the plane where its shadow falls, with the
// material of the sample folder's "ShadowVolume.bdae". Depth pass and depth fail agree from
// outside the volume; from inside it depth fail stays right. The driver's dynamic lights also
// show which lights give volumes, in their order.

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "base/AppPath.h"
#include "engine/core/SSharedString.h"
#include "engine/scene/CAnimatedMeshSceneNode.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CLightSceneNode.h"
#include "engine/scene/CMeshSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/CShadowVolumeSceneNode.h"
#include "engine/scene/SAnimatedMesh.h"
#include "engine/scene/geometryCreator.h"
#include "engine/video/CGLSLShaderManager.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/IRenderTarget.h"
#include "tests/engine/scene/TriangleMeshes.h"
#include "tests/engine/video/opengles2/GLResourceFixture.h"
#include "tests/support/TempFolder.h"
#include "engine/scene/ISceneCollisionManager.h"
#include "tools/writers/PngWriter.h"
#include "tools/writers/ZipWriter.h"
#include "tools/writers/ResourceFileWriter.h"

using namespace korin;
using namespace korin::scene;

namespace {

using Vector = core::vector3d<float>;

// Only transforms the position. With no lighting in either shader, a lit surface keeps one exact
// colour, so two frames can be compared pixel by pixel.
const char* const Vertex = "attribute highp vec4 Vertex;\n"
                           "uniform highp mat4 WorldViewProjectionMatrix;\n"
                           "void main(void) { gl_Position = WorldViewProjectionMatrix * Vertex; }\n";
// Each pixel of an object gets the same Tint, so a change of colour between two frames can only
// come from the shadow pass.
const char* const Flat = "uniform lowp vec4 Tint;\n"
                         "void main(void) { gl_FragColor = Tint; }\n";

// High on the negative X and Z side, so the shadow stretches towards positive X and Z. The ray
// past the cube's top corner (0.5, 1.5, 0.5) meets the floor near (1.67, 0, 1.33).
const Vector LightAt(-3, 6, -2);

// A test calls buildScene() once per scene, then frame() without and with the shadow, and compares
// the two pixel lists at the indices at() gives for points in the world. The raw node pointers are
// borrowed from the scene tree and are good only until Manager is dropped.
class ShadowVolumeGLTest : public tarn::test::GLDriverFixture
{
protected:
    int screenWidth() const override { return 96; }
    int screenHeight() const override { return 96; }

    void SetUp() override
    {
        // The string heap comes up before the driver and goes down after it in TearDown.
        core::initSharedStringHeap(true);
        tarn::test::GLDriverFixture::SetUp();
        // Leaving here keeps Root empty, which is how TearDown knows that the application path was
        // not touched.
        if (!Driver)
            return;
        // The stencil effect as the sample folder carries it, found in the application folder.
        SavedRoot = m_gAppPath;
        Root = Folder.path();
        // The global keeps a bare pointer into Root's buffer, so Root must not change or go away
        // until TearDown has put the old pointer back.
        m_gAppPath = Root.data();
        tarn::test::writeBytes(Folder / "ShadowVolume.bdae", tarn::test::bdae::shadowVolumeEffects("shaders/"));
        std::filesystem::create_directories(Folder.path() + "/shaders");
        for (const auto& shader : tarn::test::bdae::builtInShaders())
            tarn::test::writeBytes(Folder / ("shaders/" + shader.first), shader.second);
        Driver->getCurrentRenderTarget()->setViewport(core::rect<std::int32_t>(0, 0, screenWidth(), screenHeight()));
    }

    void TearDown() override
    {
        // Null when the test made no manager or has already dropped it. The scene was built on the
        // driver, so it goes first.
        if (Manager)
            Manager->drop();
        if (Driver)
        {
            // Lets go of the current material before unused resources are removed, so that it no
            // longer counts as in use.
            Driver->setMaterial(nullptr);
            Driver->removeUnused();
        }
        tarn::test::GLDriverFixture::TearDown();
        if (!Root.empty())
            m_gAppPath = SavedRoot;
        core::initSharedStringHeap(false);
    }

    // Makes a renderer of one technique and one pass with the default render state, and returns a
    // material of it with Tint set to the colour.
    boost::intrusive_ptr<video::CMaterial> flat(const std::string& name, const core::vector4d<float>& colour)
    {
        video::CGLSLShaderManager& shaders = *static_cast<video::CGLSLShaderManager*>(Driver->getShaderManager());
        video::CMaterialRendererManager& renderers = *Driver->getMaterialRendererManager();
        // Every scene built makes its own renderers.
        const std::string unique = name + std::to_string(++Renderers);
        EXPECT_TRUE(renderers.beginMaterialRenderer(unique.c_str(), true));
        EXPECT_TRUE(renderers.beginTechnique("only", true));
        renderers.addRenderPass(shaders.createShader(unique.c_str(), Vertex, "", Flat, ""),
                                video::detail::renderpass::SRenderState(), nullptr);
        renderers.endTechnique(true, 0);
        boost::intrusive_ptr<video::CMaterial> m =
            renderers.getMaterialInstance(renderers.endMaterialRenderer(), false);
        m->setParameter(m->getMaterialRenderer()->getParameterID("Tint"), 0, colour);
        return m;
    }

    // A grey 12 × 12 floor at y = 0, a red unit cube centred at (0, 1, 0) casting with the
    // method asked for, the light and the camera.
    void buildScene(bool depthFail, const Vector& eye, const Vector& target)
    {
        // Overwrites the pointer without a drop, so a test that builds a second scene must drop
        // the first manager itself.
        Manager = new CSceneManager(Driver, nullptr, nullptr, nullptr, nullptr);
        ISceneNode* root = Manager->getRootSceneNode();
        Camera = new CCameraSceneNode(-1, eye, target);
        root->addChild(Camera);
        // The tree holds the camera from here on. The other nodes are handed over in the same way,
        // and the pointers kept in the fixture own nothing.
        Camera->drop();
        Manager->setActiveCamera(Camera);

        boost::intrusive_ptr<CMesh> floor = createPlaneMesh(video::EVAM_POSITION, Driver, 12.f, video::SColor(0));
        floor->setMaterial(0, flat("Floor", {0.8f, 0.8f, 0.8f, 1.f}), nullptr);
        CMeshSceneNode* floorNode = new CMeshSceneNode(floor);
        root->addChild(floorNode);
        floorNode->drop();

        boost::intrusive_ptr<CMesh> cube = createCubeMesh(video::EVAM_POSITION, Driver, 1.f);
        cube->setMaterial(0, flat("Cube", {0.9f, 0.1f, 0.1f, 1.f}), nullptr);
        Caster = new CAnimatedMeshSceneNode(new SAnimatedMesh(cube), -1, Vector(0, 1, 0));
        root->addChild(Caster);
        Caster->drop();
        // The tests assert on this pointer before the first frame(), which uses it unchecked.
        Shadow = Caster->addShadowVolumeSceneNode(nullptr, -1, depthFail, 50.f);

        CLightSceneNode* light = new CLightSceneNode(-1, LightAt, video::SColorf(1.f, 1.f, 1.f), 100.f);
        root->addChild(light);
        light->drop();
        // frame() draws but does not update, so the new nodes are brought up to date once here.
        Manager->update(0.f, false);
    }

    // Draws the scene built last and returns its pixels row by row, pixel (x, y) at index y * 96 +
    // x. Only the visibility of the shadow node differs between the two kinds of frame.
    std::vector<std::uint32_t> frame(bool withShadow, const char* picture = nullptr)
    {
        Shadow->setVisible(withShadow);
        Driver->setClearColor(video::SColor(255, 0, 0, 0));
        // Cleared before each drawing, so that nothing left by the frame before enters the
        // comparison.
        Driver->clearBuffers(1 | 2 | 4);
        Manager->drawAll();
        std::vector<std::uint32_t> pixels;
        for (int y = 0; y < screenHeight(); ++y)
            for (int x = 0; x < screenWidth(); ++x)
                pixels.push_back(screenPixel(x, y));
        if (picture)
            savePicture(pixels, picture);
        return pixels;
    }

    // Written for looking at when TARN_TEST_PICTURES names a folder.
    void savePicture(const std::vector<std::uint32_t>& pixels, const char* name)
    {
        const char* folder = std::getenv("TARN_TEST_PICTURES");
        if (!folder || !*folder)
            return;
        tarn::test::PngImage png;
        png.width = static_cast<std::uint32_t>(screenWidth());
        png.height = static_cast<std::uint32_t>(screenHeight());
        png.colorType = 6;
        // Splits a pixel into bytes, lowest first: 0xFFCCCCCC becomes CC, CC, CC, FF.
        for (std::uint32_t p : pixels)
            for (int c = 0; c < 4; ++c)
                png.rows.push_back(static_cast<std::uint8_t>(p >> (8 * c)));
        const tarn::test::Bytes bytes = tarn::test::writePng(png);
        tarn::test::writeBytes(std::string(folder) + "/" + name + ".png", std::string(bytes.begin(), bytes.end()));
    }

    // Projects a world point through the scene's camera to its index in the list frame() returns.
    // Screen position (10, 2) gives 2 * 96 + 10 = 202.
    std::size_t at(const Vector& point)
    {
        const core::position2d<std::int32_t> p =
            Manager->getSceneCollisionManager()->getScreenCoordinatesFrom3DPosition(point, Camera);
        EXPECT_TRUE(p.X >= 0 && p.Y >= 0 && p.X < screenWidth() && p.Y < screenHeight()) << point.X << "," << point.Z;
        return std::size_t(p.Y) * screenWidth() + p.X;
    }

    // True only if all three low colour bytes are strictly lower; the top byte is ignored. One
    // equal channel is enough for false, so a surface with a channel at 0 can never count as
    // darkened.
    static bool darker(std::uint32_t shadowed, std::uint32_t lit)
    {
        for (int c = 0; c < 3; ++c)
            if (((shadowed >> (8 * c)) & 0xFF) >= ((lit >> (8 * c)) & 0xFF))
                return false;
        return true;
    }

    tarn::test::TempFolder Folder{"tarn_shadow"};
    std::string Root;
    char* SavedRoot = nullptr;
    // Counts over the whole test, not per scene. Two scenes on one driver give Floor1, Cube2,
    // Floor3 and Cube4.
    int Renderers = 0;
    CSceneManager* Manager = nullptr;
    CCameraSceneNode* Camera = nullptr;
    CAnimatedMeshSceneNode* Caster = nullptr;
    IShadowVolumeSceneNode* Shadow = nullptr;
};

} // namespace

// Compares a frame without the shadow to one with it, first for depth pass and then for depth
// fail, and last the two shadowed frames with each other.
TEST_F(ShadowVolumeGLTest, TheCubeDarkensThePlaneWhereItsShadowFallsAndNowhereElse)
{
    ASSERT_GE(Driver->getStencilBits(), 1);
    std::vector<std::uint32_t> pictures[2];
    for (bool depthFail : {false, true})
    {
        // From the light's side the camera sees only lit faces of the cube.
        buildScene(depthFail, Vector(-2, 9, -2.5f), Vector(0.7f, 0, 0.7f));
        ASSERT_TRUE(Shadow);
        ASSERT_TRUE(IShadowVolumeSceneNode::Material) << "the sample folder's effect resolves";
        for (std::uint8_t t : {IShadowVolumeSceneNode::TechniqueZPass[0], IShadowVolumeSceneNode::TechniqueZPass[1],
                               IShadowVolumeSceneNode::TechniqueZFail[0], IShadowVolumeSceneNode::TechniqueZFail[1],
                               IShadowVolumeSceneNode::TechniqueDraw})
            EXPECT_NE(t, 0xFF);

        // The reference picture: the same scene and camera with the shadow node hidden.
        const std::vector<std::uint32_t> plain = frame(false, depthFail ? "shadow_plain_fail" : "shadow_plain_pass");
        const std::vector<std::uint32_t> shadowed = frame(true, depthFail ? "shadow_depth_fail" : "shadow_depth_pass");
        // Straight behind the cube from the light, and well away from the shadow.
        const std::size_t inShadow = at(Vector(1.6f, 0, 1.1f)), outside = at(Vector(-1.5f, 0, -1.5f));
        // The ray from the light to (1.6, 0, 1.1) passes height 1.5 at (0.45, 1.5, 0.325), inside
        // the cube's top face. The one to (-1.5, 0, -1.5) passes there at X = -1.875, clear of the
        // cube.
        EXPECT_TRUE(darker(shadowed[inShadow], plain[inShadow])) << std::hex << shadowed[inShadow];
        EXPECT_EQ(shadowed[outside], plain[outside]);
        EXPECT_EQ(shadowed[at(Vector(0, 1.5f, 0))], plain[at(Vector(0, 1.5f, 0))]) << "the lit top of the cube";

        std::size_t changed = 0;
        for (std::size_t i = 0; i < plain.size(); ++i)
        {
            if (shadowed[i] == plain[i])
                continue;
            ++changed;
            // The floor's 0.8 in each channel is 0.8 * 255 = 204, or 0xCC. A changed pixel with
            // another plain colour would lie on the cube or the background.
            EXPECT_EQ(plain[i], 0xFFCCCCCCu) << "only the floor darkens, pixel " << i;
            EXPECT_TRUE(darker(shadowed[i], plain[i])) << i;
        }
        // Rules out a few stray pixels as well as a shadow that floods the picture: of 9216 pixels
        // more than 40 and fewer than 2304 may change.
        EXPECT_GT(changed, 40u);
        EXPECT_LT(changed, plain.size() / 4);
        pictures[depthFail] = shadowed;
        Manager->drop();
        // Cleared so that neither TearDown nor the next round meets the dropped manager.
        Manager = nullptr;
    }
    std::size_t differing = 0;
    for (std::size_t i = 0; i < pictures[0].size(); ++i)
        differing += pictures[0][i] != pictures[1][i];
    // Allows 9216 / 200 = 46 pixels to differ between the methods.
    EXPECT_LE(differing, pictures[0].size() / 200) << "depth pass and depth fail agree from outside";
}

// The eye itself is in shadow: its ray to the light goes through the cube's underside near (0.38,
// 0.5, 0.22). Counting the faces in front of a surface, as depth pass does, misses those behind
// the eye, so only depth fail is built here.
TEST_F(ShadowVolumeGLTest, FromInsideTheVolumeDepthFailStaysRight)
{
    // Under the cube's shadow, low over the floor, looking away from the light.
    buildScene(true, Vector(0.5f, 0.3f, 0.3f), Vector(4, 0, 1.f));
    ASSERT_TRUE(Shadow);
    // The eye is just 0.3 above the floor, so a near plane farther out could cut away what lies
    // close to it.
    Camera->setNearValue(0.05f);
    const std::vector<std::uint32_t> plain = frame(false);
    const std::vector<std::uint32_t> shadowed = frame(true, "shadow_inside_fail");
    const std::size_t near = at(Vector(1.4f, 0, 0.9f)), far = at(Vector(4.5f, 0, 1.5f));
    // The light's ray to the near point crosses height 1.5 at (0.3, 1.5, 0.175), within the cube's
    // top. The one to the far point crosses at X = 2.625 and misses the cube.
    EXPECT_TRUE(darker(shadowed[near], plain[near])) << std::hex << shadowed[near];
    EXPECT_EQ(shadowed[far], plain[far]);
}

// Fills the driver's light list by hand and updates the node directly, so the order of the volumes
// can be read without drawing a frame.
TEST_F(ShadowVolumeGLTest, OneVolumePerReachingLightAndBufferInLightOrder)
{
    // All three lights below have to be in the driver's list at once.
    ASSERT_GE(Driver->getMaxDynamicLightCount(), 3u);
    Manager = new CSceneManager(Driver, nullptr, nullptr, nullptr, nullptr);
    ISceneNode* parent = Manager->getRootSceneNode();
    const std::vector<Vector> points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    CShadowVolumeSceneNode* node = new CShadowVolumeSceneNode(
        Driver, scene_test::makeMesh(Driver, {scene_test::indexedFloats(points, {0, 1, 2})}), -1, ESVT_ZPASS, 10.f);
    parent->addChild(node);
    node->drop();
    const struct
    {
        video::E_LIGHT_TYPE type;
        Vector where;
    } lights[] = {{video::ELT_POINT, {0, 0, 5}}, {video::ELT_AMBIENT, {0, 0, 5}}, {video::ELT_POINT, {0, 0, -5}}};
    // Starts from an empty list, so the volume order depends on this test's lights alone.
    Driver->deleteAllDynamicLights();
    for (const auto& l : lights)
    {
        boost::intrusive_ptr<video::CLight> light = video::CLight::allocate();
        light->setType(l.type);
        light->setRadius(100.f);
        core::CMatrix4<float> m;
        m.setTranslation(l.where);
        light->setAbsoluteTransformation(m);
        Driver->addDynamicLight(light);
    }
    node->updateShadowVolumes();
    ASSERT_EQ(node->getUsedVolumeCount(), 2u) << "the ambient light adds none";
    // One lit triangle has three sides of six indices each, 18 in all. The light behind is within
    // reach and so still takes a slot, but an empty one.
    EXPECT_EQ(node->getVolumes()[0].IndexCount, 18u) << "the light in front comes first";
    EXPECT_EQ(node->getVolumes()[1].IndexCount, 0u) << "the triangle faces away from the light behind";
    // The lights were given to the driver directly and are not part of the scene that TearDown
    // drops.
    Driver->deleteAllDynamicLights();
}
