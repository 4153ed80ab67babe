// Meshes drawn from a resource file through the OpenGL ES 2 driver on a real headless
// context: the shader decides the skinning technique, and the shaders that deform on the GPU
// (bone matrices, bone texture, dual quaternions) draw the pixels the CPU-skinned mesh draws;
// quantised vertex blocks draw what their float twins draw, and image-list animations switch
// the texture of their materials.

#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/AppPath.h"
#include "engine/IDevice.h"
#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaHardwareSkinTechnique.h"
#include "engine/collada/CColladaSceneNodes.h"
#include "engine/collada/CModularSkinnedMesh.h"
#include "engine/collada/CSkinnedMesh.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/IRenderTarget.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/ITexture.h"
#include "engine/video/opengles2/COpenGLES2Driver.h"
#include "tests/support/GLContext.h"
#include "tests/support/HeadlessDevice.h"
#include "tests/support/TempFolder.h"
#include "tools/writers/ResourceFileWriter.h"
#include "tools/writers/ZipWriter.h"

using namespace korin;

namespace {

// Width and height shared by the GL context, the driver's viewport and the read-back. The tests
// index pixels as (y * Size + x) * 4, so the three must stay the same square size.
constexpr int Size = 64;

// Paints covered pixels with red at full strength, which reads back as 255. The frame is cleared
// to black, so litPixels and the column scan can tell geometry from background by the red byte
// alone; changing the 1.0 would break both.
const char* const Flat = "void main(void) { gl_FragColor = vec4(1.0, 0.5, 0.25, 1.0); }\n";

// Reads positions only: the mesh is skinned on the CPU.
const char* const Software = "attribute highp vec4 Vertex;\n"
                             "uniform highp mat4 WorldViewProjectionMatrix;\n"
                             "void main(void) { gl_Position = WorldViewProjectionMatrix * Vertex; }\n";

// Reads the weights but not the indices: still skinned on the CPU.
const char* const WeightsOnly = "attribute highp vec4 Vertex;\n"
                                "attribute highp vec2 SkinWeights;\n"
                                "uniform highp mat4 BoneMatrices[2];\n"
                                "uniform highp mat4 WorldViewProjectionMatrix;\n"
                                "void main(void) {\n"
                                "  gl_Position = WorldViewProjectionMatrix * (Vertex + 0.0 * SkinWeights.x * BoneMatrices[0][0]);\n"
                                "}\n";

// Declares both influence attributes and the matrix array, which the matrix technique needs. The
// second influence is added only for a positive weight. The result takes w = 1 instead of the
// blended w, so the projection sees a plain point.
const char* const Matrices = "attribute highp vec4 Vertex;\n"
                             "attribute highp vec2 SkinWeights;\n"
                             "attribute highp vec4 SkinIndices;\n"
                             "uniform highp mat4 BoneMatrices[2];\n"
                             "uniform highp mat4 WorldViewProjectionMatrix;\n"
                             "void main(void) {\n"
                             "  highp vec4 p = SkinWeights.x * (BoneMatrices[int(SkinIndices.x)] * Vertex);\n"
                             "  if (SkinWeights.y > 0.0) p += SkinWeights.y * (BoneMatrices[int(SkinIndices.y)] * Vertex);\n"
                             "  gl_Position = WorldViewProjectionMatrix * vec4(p.xyz, 1.0);\n"
                             "}\n";

// Row r of joint j is texel 4j + r.
const char* const Texture = "attribute highp vec4 Vertex;\n"
                            "attribute highp vec2 SkinWeights;\n"
                            "attribute highp vec4 SkinIndices;\n"
                            "uniform highp sampler2D BoneTexture;\n"
                            "uniform highp float BoneTextureParams;\n"
                            "uniform highp mat4 WorldViewProjectionMatrix;\n"
                            "highp vec4 row(highp float joint, highp float r) {\n"
                            "  return texture2D(BoneTexture, vec2((4.0 * joint + r + 0.5) * BoneTextureParams, 0.5));\n"
                            "}\n"
                            "highp vec3 bone(highp float joint, highp vec4 v) {\n"
                            "  return vec3(dot(row(joint, 0.0), v), dot(row(joint, 1.0), v), dot(row(joint, 2.0), v));\n"
                            "}\n"
                            "void main(void) {\n"
                            "  highp vec3 p = SkinWeights.x * bone(SkinIndices.x, Vertex);\n"
                            "  if (SkinWeights.y > 0.0) p += SkinWeights.y * bone(SkinIndices.y, Vertex);\n"
                            "  gl_Position = WorldViewProjectionMatrix * vec4(p, 1.0);\n"
                            "}\n";

// The blended dual quaternion, normalised, moves the vertex rigidly.
const char* const Quaternions =
    "attribute highp vec4 Vertex;\n"
    "attribute highp vec2 SkinWeights;\n"
    "attribute highp vec4 SkinIndices;\n"
    "uniform highp vec4 BoneQuat0[2];\n"
    "uniform highp vec4 BoneQuat1[2];\n"
    "uniform highp mat4 WorldViewProjectionMatrix;\n"
    "void main(void) {\n"
    "  int a = int(SkinIndices.x);\n"
    "  int b = int(SkinIndices.y);\n"
    "  highp vec4 r = SkinWeights.x * BoneQuat0[a] + SkinWeights.y * BoneQuat0[b];\n"
    "  highp vec4 d = SkinWeights.x * BoneQuat1[a] + SkinWeights.y * BoneQuat1[b];\n"
    "  highp float len = length(r);\n"
    "  r /= len;\n"
    "  d /= len;\n"
    "  highp vec3 v = Vertex.xyz;\n"
    "  highp vec3 p = v + 2.0 * cross(r.xyz, cross(r.xyz, v) + r.w * v);\n"
    "  p += 2.0 * (r.w * d.xyz - d.w * r.xyz + cross(r.xyz, d.xyz));\n"
    "  gl_Position = WorldViewProjectionMatrix * vec4(p, 1.0);\n"
    "}\n";

// A device without a window around the GL driver, its file system and a scene manager.
class GLDevice : public tarn::test::HeadlessDevice
{
public:
    // The scene manager is built on the driver, so it exists only when driver creation succeeded.
    // SetUp asserts the driver before a test can reach the manager.
    GLDevice()
    {
        VideoDriver = video::createOpenGLES2Driver(this);
        if (VideoDriver)
            SceneManager = new scene::CSceneManager(VideoDriver, FileSystem, nullptr, nullptr, nullptr);
    }
};

// Gives each test its own GL context, temporary resource folder and device. A test writes shaders
// and a .bdae into Folder, opens the scene with openScene, renders with frame and removes the
// scene and camera again before it opens another.
class ColladaSkinGLTest : public ::testing::Test
{
protected:
    // The order matters: the driver talks to GL, so the context must be open before GLDevice is
    // built, and the application path already points at the temporary folder by then.
    void SetUp() override
    {
        // A skip here leaves SetUp with Device and SavedRoot still null. GoogleTest then omits the
        // test body but still runs TearDown, which therefore checks both pointers.
        if (!GL.open(Size, Size))
            GTEST_SKIP() << GL.failure();
        SavedRoot = m_gAppPath;
        Root = Folder.path();
        // The global receives a raw pointer into Root's buffer. Root is a member so that the
        // buffer lasts for the whole test, and it must not be changed while the global points at
        // it.
        m_gAppPath = Root.data();
        std::filesystem::create_directories(Folder / "shaders");
        Device = new GLDevice();
        ASSERT_TRUE(Device->getVideoDriver());
        Driver = Device->getVideoDriver();
        // The driver and the render target are both set to the context's size, so that one
        // rendered pixel is one pixel of the read-back.
        Driver->onResize(core::dimension2d<std::int32_t>(Size, Size));
        Driver->getCurrentRenderTarget()->setViewport(core::rect<std::int32_t>(0, 0, Size, Size));
    }
    // The device goes first, while the context is still open, because the driver's GL objects
    // belong to that context. The path is put back before Root is destroyed, so the global does
    // not keep a dangling pointer.
    void TearDown() override
    {
        if (Device)
            Device->drop();
        if (SavedRoot)
            m_gAppPath = SavedRoot;
        GL.close();
    }

    // What draw found out about one rendered scene. When the scene could not be built the members
    // keep their defaults, so Pixels is empty and the caller's size checks fail.
    struct Drawn
    {
        std::vector<std::uint8_t> Pixels;
        // The technique chosen for mesh buffer 0. The scene is removed before draw returns, so
        // this pointer and those in Techniques are for comparing addresses and must not be
        // dereferenced.
        collada::detail::IColladaSkinTechnique* Technique = nullptr;
        // The mesh's techniques in its own order. The tests rely on these places: 0 is the bone
        // texture, 1 the bone matrices, 2 the dual quaternions and 3 the CPU.
        std::vector<collada::detail::IColladaSkinTechnique*> Techniques;
        // The format of the texture bound as "Bone Texture"; unknown without one.
        video::E_PIXEL_FORMAT BoneTextureFormat = video::EPF_UNKNOWN;
        // The name of the shader the material draws with.
        std::string ShaderName;
    };

    // Draws the skinned quad of a file whose shader is `vertex`, with the arm moved or not.
    Drawn draw(const char* name, const char* vertex, bool moveArm = true)
    {
        // The name goes into the vertex shader's file, the .bdae and the scene itself. The callers
        // pass a different name each time, so one draw does not overwrite the files of an earlier
        // one, even when the shader text is the same, as with "software" and "rest".
        Drawn out;
        const std::string shader = std::string("shaders/") + name + ".vsh";
        tarn::test::writeBytes(Folder / shader, vertex);
        tarn::test::writeBytes(Folder / "shaders/flat.fsh", Flat);
        const std::string file = std::string(name) + ".bdae";
        tarn::test::writeBytes(Folder / file, tarn::test::bdae::skinnedQuadScene(shader, "shaders/flat.fsh", name));

        collada::CRootSceneNode* root = openScene(file.c_str(), core::vector3d<float>(0.2f, 0.1f, -5));
        if (!root)
            return out;
        // Moved before the frame is drawn, since frame updates the scene and skins from the
        // joints' transforms. Without the move the mesh stays in the pose the file gives it.
        if (moveArm)
            root->getSceneNodeFromScopeID("arm")->setPosition(core::vector3d<float>(0.61f, 0.37f, 0));
        out.Pixels = frame();

        // The casts rest on the scene's layout: the node "body" has the mesh node as its first
        // child. The mesh itself is checked with dynamic_cast, and another kind of mesh leaves the
        // technique fields at their defaults.
        const scene::ISceneNode* body = root->getSceneNodeFromUID("body");
        if (body && !body->getChildren().empty())
        {
            const auto& node = static_cast<const collada::CMeshSceneNode&>(body->getChildren().front());
            if (auto* mesh = dynamic_cast<collada::CSkinnedMesh*>(node.getColladaMesh().get()))
            {
                out.Technique = mesh->getCurrentTechnique(0);
                out.Techniques = mesh->getTechniques();
                const boost::intrusive_ptr<video::CMaterial> material = mesh->getMaterial(0);
                if (material && material->getMaterialRenderer()->getPass(material->getTechnique(), 0).shader)
                    out.ShaderName =
                        material->getMaterialRenderer()->getPass(material->getTechnique(), 0).shader->getName();
                boost::intrusive_ptr<video::ITexture> bones;
                // The format is recorded only if the material has a bone texture parameter and a
                // texture is really bound to it; otherwise it stays EPF_UNKNOWN.
                if (material &&
                    material->getParameter(material->getMaterialRenderer()->getParameterID(video::ESPT_BONE_TEXTURE), 0,
                                           bones) &&
                    bones)
                    out.BoneTextureFormat = bones->getPixelFormat();
            }
        }
        // The root and the camera both leave the scene, so the next draw starts without them. The
        // fixture's Camera pointer is not valid after this until openScene assigns it again.
        root->remove();
        Camera->remove();
        return out;
    }

    // The file's scene under the manager's root, seen from `eye` along +z by the active camera;
    // null (a failure) when the file builds none.
    collada::CRootSceneNode* openScene(const char* file, const core::vector3d<float>& eye)
    {
        scene::CSceneManager* manager = Device->getSceneManager();
        collada::CRootSceneNode* root = nullptr;
        {
            // The database lives only inside this block, so the file object is already closed when
            // the scene is animated and drawn.
            const collada::CColladaDatabase database(file);
            root = database.constructScene(Driver);
        }
        // EXPECT is used because ASSERT cannot appear in a function that returns a value. The
        // failure is recorded here and the null tells the caller to stop.
        EXPECT_NE(root, nullptr);
        if (!root)
            return nullptr;
        manager->getRootSceneNode()->addChild(root);
        // The parent holds its own reference after addChild, so the one received from
        // constructScene can be given up. Dropping before adding could free the node. The camera
        // below follows the same order.
        root->drop();
        // The target shares the eye's X and Y and lies at z = 0, so the view runs straight along
        // the z axis. An eye at (0.2, 0.1, -5) looks at (0.2, 0.1, 0).
        Camera = new scene::CCameraSceneNode(-1, eye, core::vector3d<float>(eye.X, eye.Y, 0));
        manager->getRootSceneNode()->addChild(Camera);
        Camera->drop();
        manager->setActiveCamera(Camera);
        return root;
    }

    // Animates and draws one frame; its RGBA pixels.
    std::vector<std::uint8_t> frame()
    {
        // Animation time is fixed at 0, so two frames differ only through what the test changed in
        // between. The scene is updated and animated before beginScene, since drawing uses the
        // joint positions found there.
        scene::CSceneManager* manager = Device->getSceneManager();
        manager->update(0.f, false);
        manager->getRootSceneNode()->onAnimate(0);
        Driver->beginScene();
        Driver->setClearColor(video::SColor(255, 0, 0, 0));
        Driver->clearBuffers(1 | 2);
        manager->drawAll();
        Driver->endScene();
        // Waits until GL has carried out the frame's commands before the pixels are read.
        glFinish();
        return GL.readPixels(0, 0, Size, Size);
    }

    tarn::test::GLContext GL;
    tarn::test::TempFolder Folder{"tarn_skin_gl"};
    std::string Root;
    // The application path as it was before SetUp, kept as a raw pointer and handed back in
    // TearDown. It is null when SetUp skipped before saving it.
    char* SavedRoot = nullptr;
    // The fixture holds the device's reference and gives it up with drop in TearDown. Driver is
    // borrowed from it and must not be used afterwards.
    GLDevice* Device = nullptr;
    video::IVideoDriver* Driver = nullptr;
    // The camera made by the latest openScene. The scene owns it, since openScene drops the
    // creating reference, so the test that opened the scene removes it through this pointer.
    scene::CCameraSceneNode* Camera = nullptr;
};

// Counts pixels whose four bytes are not identical. Buffers of different size give -1, which fails
// both the checks for exactly 0 and the check for more than 50.
int differingPixels(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    if (a.size() != b.size())
        return -1;
    int n = 0;
    for (std::size_t i = 0; i + 3 < a.size(); i += 4)
        if (std::memcmp(&a[i], &b[i], 4) != 0)
            ++n;
    return n;
}

// Counts pixels with full red, which are the ones Flat painted over the black background. A partly
// red pixel would not count.
int litPixels(const std::vector<std::uint8_t>& pixels)
{
    int n = 0;
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4)
        if (pixels[i] == 255)
            ++n;
    return n;
}

} // namespace

TEST_F(ColladaSkinGLTest, EveryTechniqueDrawsTheCpuSkinnedPixels)
{
    // The CPU-skinned image is the reference for the rest of the test, so its size, its technique
    // and its coverage are checked before anything is compared with it.
    const Drawn software = draw("software", Software);
    ASSERT_FALSE(software.Pixels.empty());
    ASSERT_EQ(software.Techniques.size(), 4u);
    EXPECT_EQ(software.Technique, software.Techniques[3]) << "positions only: skinned on the CPU";
    EXPECT_EQ(software.ShaderName, "shaders/software.vshshaders/flat.fsh") << "the files' names one after the other";
    // The deformed quad covers part of the view, not all of it.
    const int lit = litPixels(software.Pixels);
    // Of 4096 pixels between 201 and 3895 must be lit. An empty view or a completely filled one
    // would make the later pixel comparisons pass without showing anything about skinning.
    EXPECT_GT(lit, 200);
    EXPECT_LT(lit, Size * Size - 200);
    // The same shader with the arm left in place. If this image equalled the moved one, a GPU
    // shader that ignored its bones would pass the comparisons below.
    const Drawn rest = draw("rest", Software, false);
    EXPECT_GT(differingPixels(rest.Pixels, software.Pixels), 50) << "the moved arm deforms the quad";

    const Drawn weightsOnly = draw("weights", WeightsOnly);
    ASSERT_EQ(weightsOnly.Techniques.size(), 4u);
    EXPECT_EQ(weightsOnly.Technique, weightsOnly.Techniques[3]) << "no SkinIndices: skinned on the CPU";
    EXPECT_EQ(differingPixels(weightsOnly.Pixels, software.Pixels), 0);

    struct Case
    {
        const char* name;
        const char* shader;
        std::size_t technique;
    };
    // Exact equality is asked of the dual quaternions too. draw only moves the arm without turning
    // it, and where joints differ by translation alone the blended real part stays constant and
    // the dual part blends linearly, which gives the same point as blending matrices.
    for (const Case c : {Case{"texture", Texture, 0}, Case{"matrices", Matrices, 1}, Case{"quats", Quaternions, 2}})
    {
        SCOPED_TRACE(c.name);
        const Drawn hardware = draw(c.name, c.shader);
        ASSERT_EQ(hardware.Techniques.size(), 4u);
        EXPECT_EQ(hardware.Technique, hardware.Techniques[c.technique]);
        EXPECT_EQ(differingPixels(hardware.Pixels, software.Pixels), 0);
        if (c.technique == 0)
        {
            EXPECT_EQ(hardware.BoneTextureFormat, video::EPF_RGBA32F) << "Mesa has float textures";
        }
    }
}

TEST_F(ColladaSkinGLTest, MergedModulesDrawInOneCall)
{
    tarn::test::writeBytes(Folder / "shaders/software.vsh", Software);
    tarn::test::writeBytes(Folder / "shaders/flat.fsh", Flat);
    tarn::test::writeBytes(Folder / "modular.bdae",
                           tarn::test::bdae::modularSkinScene("shaders/software.vsh", "shaders/flat.fsh"));
    collada::CRootSceneNode* root = openScene("modular.bdae", core::vector3d<float>(1.5f, 0.5f, -4));
    ASSERT_NE(root, nullptr);
    const scene::ISceneNode* hero = root->getSceneNodeFromUID("hero");
    ASSERT_TRUE(hero && !hero->getChildren().empty());
    // The cast relies on the first child of "hero" being the modular mesh's node. The mesh behind
    // it is cast the same way, so a change in the scene writer's layout has to be followed here.
    const auto& node = static_cast<const collada::CModularSkinnedMeshSceneNode&>(hero->getChildren().front());
    const auto& mesh = static_cast<const collada::CModularSkinnedMesh&>(*node.getColladaMesh());
    ASSERT_EQ(mesh.getMeshBufferCount(), 1u) << "both triangles and the extra slot's share one buffer";
    // The hip lifts every module by 0.25.
    root->getSceneNodeFromScopeID("hip")->setPosition(core::vector3d<float>(0, 0.25f, 0));
    const std::vector<std::uint8_t> pixels = frame();
    ASSERT_EQ(pixels.size(), std::size_t(Size * Size * 4));
    // Lit columns fall in two runs, one per triangle, with the gap between them dark.
    std::vector<bool> columns(Size, false);
    // Both start outside the image, so the first lit pixel sets them. Larger y is higher in the
    // view: with rows 20 to 50 lit, 50 - 32 = 18 is more than 32 - 20 = 12 and the shape counts as
    // lifted.
    int lowest = Size, highest = -1;
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size; ++x)
            if (pixels[(y * Size + x) * 4] == 255)
            {
                columns[x] = true;
                lowest = std::min(lowest, y);
                highest = std::max(highest, y);
            }
    int runs = 0;
    // A run begins at a lit column whose left neighbour is dark. Lit columns 5 to 20 and 40 to 55
    // would count at 5 and at 40, giving two. The test for x == 0 keeps the index from going below
    // the first column.
    for (int x = 0; x < Size; ++x)
        if (columns[x] && (x == 0 || !columns[x - 1]))
            ++runs;
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(columns[Size / 2]) << "the gap between the triangles";
    // Lifted by the hip: the triangles sit above the view's middle more than below it.
    EXPECT_GT(highest - Size / 2, Size / 2 - lowest);
    root->remove();
    Camera->remove();
}

namespace {

const char* const QuadVertex = "attribute highp vec4 Vertex;\n"
                               "attribute mediump vec2 TexCoord0;\n"
                               "uniform highp mat4 WorldViewProjectionMatrix;\n"
                               "varying mediump vec2 vCoord;\n"
                               "void main(void) { gl_Position = WorldViewProjectionMatrix * Vertex; vCoord = TexCoord0; }\n";
// Alpha is forced to 1 and the colour comes straight from the texture, so the picture depends on
// the decoded positions and texture coordinates and not on lighting.
const char* const QuadFragment = "precision mediump float;\n"
                                 "uniform sampler2D Texture0;\n"
                                 "varying mediump vec2 vCoord;\n"
                                 "void main(void) { gl_FragColor = vec4(texture2D(Texture0, vCoord).rgb, 1.0); }\n";

// Pixels whose channels differ by more than `tolerance` anywhere.
int differingPixels(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int tolerance)
{
    if (a.size() != b.size())
        return -1;
    int n = 0;
    // Alpha is left out of the comparison. A difference of exactly the tolerance still counts as
    // equal: with 8, the values 100 and 108 match while 100 and 109 do not.
    for (std::size_t i = 0; i + 3 < a.size(); i += 4)
        for (std::size_t k = 0; k < 3; ++k)
            if (std::abs(int(a[i + k]) - int(b[i + k])) > tolerance)
            {
                ++n;
                // Leaves the channel loop, so a pixel that differs in several channels is counted
                // once.
                break;
            }
    return n;
}

} // namespace

TEST_F(ColladaSkinGLTest, QuantisedQuadsDrawTheirFloatTwinsPixels)
{
    tarn::test::writeBytes(Folder / "shaders/quad.vsh", QuadVertex);
    tarn::test::writeBytes(Folder / "shaders/quad.fsh", QuadFragment);
    tarn::test::writeBytes(Folder / "quad.png", tarn::test::bdae::quadTexturePng());
    // Writes a scene with the given vertex storage, draws one frame and removes the scene again.
    // The camera is the same for each storage, so the images can be compared pixel by pixel. A
    // scene that fails to build gives an empty image.
    const auto drawQuad = [&](const char* name, const tarn::test::bdae::QuadStorage& storage) {
        tarn::test::writeBytes(Folder / name,
                               tarn::test::bdae::texturedQuadScene("shaders/quad.vsh", "shaders/quad.fsh", storage));
        collada::CRootSceneNode* root = openScene(name, core::vector3d<float>(0.25f, 0.5f, -3));
        if (!root)
            return std::vector<std::uint8_t>();
        const std::vector<std::uint8_t> pixels = frame();
        root->remove();
        Camera->remove();
        return pixels;
    };
    const std::vector<std::uint8_t> twin = drawQuad("float.bdae", {});
    ASSERT_EQ(twin.size(), std::size_t(Size * Size * 4));
    // The float quad shows all four colours of its texture.
    int red = 0, white = 0;
    for (std::size_t i = 0; i + 3 < twin.size(); i += 4)
    {
        // Each comparison adds 0 or 1. The margins of 50 and 200 allow for blended colours at the
        // borders of the texture's areas.
        red += twin[i] > 200 && twin[i + 1] < 50 && twin[i + 2] < 50;
        white += twin[i] > 200 && twin[i + 1] > 200 && twin[i + 2] > 200;
    }
    // More than 102 of the 4096 pixels must show each colour. Otherwise the twin could be a blank
    // image, and agreement with it would prove nothing.
    EXPECT_GT(red, Size * Size / 40);
    EXPECT_GT(white, Size * Size / 40);

    struct Case
    {
        const char* file;
        tarn::test::bdae::QuadStorage storage;
    };
    // The pairs combine both first values, 2 and 0, with both second values, 3 and 1, so each is
    // drawn beside each partner.
    const Case cases[] = {{"short_short.bdae", {2, 3}},
                          {"byte_byte.bdae", {0, 1}},
                          {"short_byte.bdae", {2, 1}},
                          {"byte_short.bdae", {0, 3}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        const std::vector<std::uint8_t> pixels = drawQuad(c.file, c.storage);
        // Rounding of the stored values may move an edge by a pixel at most: no more than one
        // edge's worth of pixels may differ (the quad itself covers ten times as many).
        EXPECT_LE(differingPixels(twin, pixels, 8), Size) << "against the float twin";
    }
}

TEST_F(ColladaSkinGLTest, AnImageListAnimationSwitchesTheTextureOfItsMaterials)
{
    tarn::test::writeBytes(Folder / "shaders/quad.vsh", QuadVertex);
    tarn::test::writeBytes(Folder / "shaders/quad.fsh", QuadFragment);
    const std::uint8_t red[3] = {255, 0, 0}, green[3] = {0, 255, 0};
    tarn::test::writeBytes(Folder / "quad.png", tarn::test::bdae::quadTexturePng(red));
    tarn::test::writeBytes(Folder / "frame1.png", tarn::test::bdae::quadTexturePng(green));
    tarn::test::writeBytes(Folder / "list.bdae", tarn::test::bdae::texturedQuadScene("shaders/quad.vsh", "shaders/quad.fsh"));
    collada::CRootSceneNode* root = openScene("list.bdae", core::vector3d<float>(0.25f, 0.5f, -3));
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->getMaterialCount(), 1u);
    const boost::intrusive_ptr<video::CMaterial> material = root->getMaterial(0u);
    // Parameters are addressed by id, and 0xFFFF is the id of a name that was not found.
    const std::uint16_t texture = material->getMaterialRenderer()->getParameterID("Texture0");
    ASSERT_NE(texture, 0xFFFF);

    video::CTextureManager* textures = Driver->getTextureManager();
    const boost::intrusive_ptr<video::ITexture> frames[2] = {textures->getTexture("quad.png"),
                                                            textures->getTexture("frame1.png")};
    ASSERT_TRUE(frames[0] && frames[1]);
    // The two records stay empty because the test uses their addresses alone, to tell one
    // registered animation from another.
    collada::SAnimation list{};
    collada::SAnimation other{};
    root->addIFLAnimation(&list, material, texture);
    EXPECT_EQ(root->getIFLAnimationParameterCount(&list), 1u);

    // Picks the RGB bytes of the middle pixel. With Size 64 that is pixel 32 * 64 + 32 = 2080, at
    // byte 8320, a place the quad covers from this eye point.
    const auto centre = [&](const std::vector<std::uint8_t>& pixels) {
        const std::size_t at = (std::size_t(Size / 2) * Size + Size / 2) * 4;
        return std::vector<std::uint8_t>(pixels.begin() + at, pixels.begin() + at + 3);
    };
    // Frame by frame: the track's value picks the texture of the list.
    for (int value : {1, 0, 1})
    {
        // The order 1, 0, 1 makes the first step leave quad.png, the texture the scene starts
        // with, and ends on the green one. The check after the loop depends on that ending: it
        // offers the red texture under another animation and expects green to stay.
        root->setIFLAnimationValue(&list, frames[value]);
        const std::vector<std::uint8_t> pixel = centre(frame());
        ASSERT_EQ(pixel.size(), 3u);
        EXPECT_EQ(pixel[0], value ? 0 : 255) << "frame " << value;
        EXPECT_EQ(pixel[1], value ? 255 : 0) << "frame " << value;
    }
    // Another animation has no parameter: setting it changes nothing and registers nothing.
    root->setIFLAnimationValue(&other, frames[0]);
    EXPECT_EQ(root->getIFLAnimationParameterCount(&other), 0u);
    EXPECT_EQ(centre(frame())[1], 255);
    root->remove();
    Camera->remove();
}
