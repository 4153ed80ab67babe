// The sample terrain drawn by the scene manager through the OpenGL ES 2 driver on a real
// headless context: textured, and its hills hide what lies behind them.

#include <gtest/gtest.h>

#include <set>

#include "engine/io/CMemoryReadFile.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CMesh.h"
#include "engine/scene/CMeshSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/CTerrainSceneNode.h"
#include "engine/scene/geometryCreator.h"
#include "engine/video/CTextureManager.h"
#include "tests/engine/scene/SceneGLEffects.h"
#include "tools/writers/TerrainWriter.h"

using namespace korin;
using namespace korin::scene;

namespace {

using V = core::vector3d<float>;

// Holds what the terrain test needs to draw on a real context: materials built from GLSL, files
// over byte vectors, and a frame cleared to a colour the pixel checks can recognise as sky.
class TerrainGLTest : public tarn::test::SceneGLFixture
{
protected:
    int screenWidth() const override { return 96; }
    int screenHeight() const override { return 64; }

    // A one-pass material with depth test and writes over the GLSL pair.
    boost::intrusive_ptr<video::CMaterial> depthMaterial(const char* name, const char* vertex, const char* fragment)
    {
        video::detail::renderpass::SRenderState state;
        // With culling off, the winding of the terrain's and the cube's triangles cannot decide
        // whether they show.
        state.setCullFaceEnable(false);
        // Testing and writing depth together make the nearer surface win whichever node is drawn
        // first; the hiding check rests on this.
        state.setDepthTestEnable(true);
        state.setDepthMask(true);
        boost::intrusive_ptr<video::CMaterialRenderer> renderer =
            SceneEffects.onePassRenderer(Driver, name, vertex, fragment, state);
        // A renderer that could not be made gives a null material, which the caller must check
        // before using it.
        return renderer ? Driver->getMaterialRendererManager()->getMaterialInstance(renderer->getID(), false) : nullptr;
    }

    static io::IReadFile* memoryFile(const std::vector<std::uint8_t>& bytes, const char* name)
    {
        // The constructor takes a non-const pointer, hence the cast. The vector keeps its bytes
        // and must outlive the file; the caller owns the returned reference and drops it.
        return new io::CMemoryReadFile(const_cast<std::uint8_t*>(bytes.data()), long(bytes.size()), name, false);
    }

    void frame(CSceneManager& manager)
    {
        Driver->beginScene();
        // Opaque blue, which screenPixel reads back as 0xFFFF0000 because it packs a pixel as
        // 0xAABBGGRR.
        Driver->setClearColor(video::SColor(255, 0, 0, 255));
        Driver->clearBuffers(1 | 2);
        manager.drawAll();
        Driver->endScene();
    }
};

} // namespace

TEST_F(TerrainGLTest, TheSampleTerrainDrawsTexturedAndItsHillsHideWhatLiesBehind)
{
    CSceneManager* manager = new CSceneManager(Driver, nullptr, nullptr, nullptr, nullptr);
    // Low over the ground, looking across the middle of the terrain at a red block beyond it.
    CCameraSceneNode* camera = new CCameraSceneNode(-1, V(-200, 30, 256), V(1000, 30, 256));
    manager->getRootSceneNode()->addChild(camera);
    // The root holds its own reference after addChild, so the creating one can go while the raw
    // pointer stays usable. The terrain and the block are handed over the same way.
    camera->drop();
    manager->setActiveCamera(camera);

    const tarn::test::TerrainScene sample;
    // The ground's vertex shader reads TexCoord1, so the vertex mask has to ask for it.
    CTerrainSceneNode* terrain = new CTerrainSceneNode(nullptr, -1, video::EVAM_TEXCOORD1, 17, ETPS_17, V(0, 0, 0),
                                                       core::quaternion(0, 0, 0, 1), V(1, 1, 1));
    manager->getRootSceneNode()->addChild(terrain);
    terrain->drop();
    const std::vector<std::uint8_t> heights = tarn::test::terrainHeightMapPng(sample.size);
    io::IReadFile* file = memoryFile(heights, "TerrainHeight.png");
    ASSERT_TRUE(terrain->loadHeightMap(file));
    file->drop();
    // Heights come from the image's grey values, so Y gets its own factor while X and Z share the
    // grid spacing.
    terrain->setScale(V(sample.gridScale, sample.heightScale, sample.gridScale));
    terrain->scaleTexture(4, 1);

    const std::vector<std::uint8_t> picture = tarn::test::terrainTexturePng(256);
    file = memoryFile(picture, "TerrainTexture.png");
    boost::intrusive_ptr<video::ITexture> texture = Driver->getTextureManager()->getTexture(file);
    file->drop();
    ASSERT_TRUE(texture);
    // The fragment shader forces alpha to 1.0, so the texture's own alpha cannot upset the
    // whole-pixel comparisons below.
    boost::intrusive_ptr<video::CMaterial> ground = depthMaterial("Terrain", R"(
attribute vec4 Vertex;
attribute vec2 TexCoord1;
uniform mat4 WorldViewProjection;
varying vec2 vCoord;
void main() { gl_Position = WorldViewProjection * Vertex; vCoord = TexCoord1; }
)",
                                                                  R"(
precision mediump float;
uniform sampler2D Texture0;
varying vec2 vCoord;
void main() { gl_FragColor = vec4(texture2D(Texture0, vCoord).rgb, 1.0); }
)");
    ASSERT_TRUE(ground);
    ASSERT_TRUE(ground->setParameter(ground->getMaterialRenderer()->getParameterID(video::ESPT_TEXTURE, 0), 0, texture));
    terrain->setMaterial(ground);

    boost::intrusive_ptr<video::CMaterial> red = depthMaterial("Red", R"(
attribute vec4 Vertex;
uniform mat4 WorldViewProjection;
void main() { gl_Position = WorldViewProjection * Vertex; }
)",
                                                               "void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n");
    ASSERT_TRUE(red);
    boost::intrusive_ptr<CMesh> cube = createCubeMesh(video::EVAM_POSITION, Driver, 200.f);
    ASSERT_TRUE(cube);
    cube->setMaterial(0, red, nullptr);
    // Camera, target and block share y = 30 and z = 256, so the line of sight runs through the
    // block's position, 1100 units from the camera.
    CMeshSceneNode* block = new CMeshSceneNode(cube, -1, V(900, 30, 256));
    manager->getRootSceneNode()->addChild(block);
    block->drop();

    const int cx = screenWidth() / 2, cy = screenHeight() / 2;
    // Without the terrain the block fills the middle of the picture.
    terrain->setVisible(false);
    // This control frame proves the block is in view, so its absence from the next frame can be
    // put down to the terrain.
    frame(*manager);
    EXPECT_EQ(0xFF0000FFu, screenPixel(cx, cy));

    terrain->setVisible(true);
    frame(*manager);
    const std::uint32_t middle = screenPixel(cx, cy);
    EXPECT_NE(0xFF0000FFu, middle) << "the hills hide the block";
    EXPECT_NE(0xFFFF0000u, middle) << "and the middle is ground, not sky";
    // Row 0 is the top of the picture.
    EXPECT_EQ(0xFFFF0000u, screenPixel(cx, 0)) << "sky above the hills";
    // Textured: the ground about the middle row shows many colours, mostly green.
    std::set<std::uint32_t> colours;
    int green = 0, groundPixels = 0;
    // Samples rows 28 to 35 over all 96 columns, 768 pixels in total, and skips those that are
    // exactly sky or block.
    for (int x = 0; x < screenWidth(); ++x)
        for (int y = cy - 4; y < cy + 4; ++y)
        {
            const std::uint32_t p = screenPixel(x, y);
            if (p == 0xFFFF0000u || p == 0xFF0000FFu)
                continue;
            colours.insert(p);
            ++groundPixels;
            // Green is bits 8 to 15 and red bits 0 to 7: 0xFF204010 counts, as 0x40 exceeds 0x10.
            green += ((p >> 8) & 0xFF) > (p & 0xFF);
        }
    // More than 384 pixels, half of those sampled, must be ground, so the two checks below do not
    // rest on a handful.
    EXPECT_GT(groundPixels, screenWidth() * 4);
    // The shader applies no lighting, so different colours can come only from the texture; a
    // single flat colour would leave one entry in the set.
    EXPECT_GT(colours.size(), 20u);
    EXPECT_GT(green, groundPixels / 2);
    manager->drop();
}
