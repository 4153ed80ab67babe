// 2D drawing on real GL: lines, rectangles, polygons and images through the 2D driver's three
// built-in materials, and the not-found placeholder where a textured material has lost its
// texture. The built-in effects come from small GLSL programs made here, as the engine's
// resource files would make them.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "engine/core/korinInit.h"
#include "engine/video/C2DDriver.h"
#include "engine/video/CGLSLShaderManager.h"
#include "engine/video/CImage.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/ITexture.h"
#include "engine/video/opengles2/COpenGLES2Driver.h"
#include "tests/engine/video/opengles2/GLResourceFixture.h"
#include "tests/support/GLContext.h"

namespace korin::video {
namespace {

typedef core::rect<std::int32_t> recti;
typedef core::position2d<std::int32_t> pos;

const char* const VertexSource = R"(
attribute vec4 Vertex;
attribute vec4 Color;
attribute vec2 TexCoord0;
uniform mat4 WorldViewProjection;
varying vec4 vColor;
varying vec2 vCoord;
void main()
{
    gl_Position = WorldViewProjection * Vertex;
    vColor = Color;
    vCoord = TexCoord0;
}
)";

const char* const UntexturedVertexSource = R"(
attribute vec4 Vertex;
attribute vec4 Color;
uniform mat4 WorldViewProjection;
varying vec4 vColor;
void main()
{
    gl_Position = WorldViewProjection * Vertex;
    vColor = Color;
}
)";

const char* const UntexturedFragmentSource = R"(
precision mediump float;
varying vec4 vColor;
void main() { gl_FragColor = vColor; }
)";

// Blended by the vertex colour's alpha alone: the texture's alpha is not used.
const char* const PlainFragmentSource = R"(
precision mediump float;
uniform sampler2D Texture0;
varying vec4 vColor;
varying vec2 vCoord;
void main() { gl_FragColor = vec4(texture2D(Texture0, vCoord).rgb, 1.0) * vColor; }
)";

const char* const AlphaFragmentSource = R"(
precision mediump float;
uniform sampler2D Texture0;
varying vec4 vColor;
varying vec2 vCoord;
void main() { gl_FragColor = texture2D(Texture0, vCoord) * vColor; }
)";

// The three built-in 2D effects over GLSL programs: blended, without depth test or writes;
// the other built-in types are left missing.
class GL2DEffects : public IEffectProvider
{
public:
    boost::intrusive_ptr<CMaterialRenderer> constructEffect(IVideoDriver* driver, const char*,
                                                            const char* effectName) override
    {
        const std::string name(effectName);
        const char* vertex = VertexSource;
        const char* fragment = nullptr;
        bool culling = true;
        if (name == "Unlit Non Textured Blend No Depth")
        {
            vertex = UntexturedVertexSource;
            fragment = UntexturedFragmentSource;
        }
        else if (name == "Unlit Textured Blend No Depth")
            fragment = PlainFragmentSource;
        else if (name == "Unlit Textured Blend Texture Alpha No Culling No Depth")
        {
            fragment = AlphaFragmentSource;
            culling = false;
        }
        else
            return nullptr;

        CGLSLShaderManager* shaders = static_cast<CGLSLShaderManager*>(driver->getShaderManager());
        boost::intrusive_ptr<IShader> shader = shaders->createShader(effectName, vertex, nullptr, fragment, nullptr);
        if (!shader)
        {
            ADD_FAILURE() << "the program of " << name << " does not build";
            return nullptr;
        }
        detail::renderpass::SRenderState state;
        state.setBlendEnable(true);
        state.setBlendFactorSrc(EBF_SRC_ALPHA);
        state.setBlendFactorDest(EBF_ONE_MINUS_SRC_ALPHA);
        state.setDepthTestEnable(false);
        state.setDepthMask(false);
        state.setCullFaceEnable(culling);

        CMaterialRendererManager& m = *driver->getMaterialRendererManager();
        if (!m.beginMaterialRenderer(effectName, true))
            return m.get(m.endMaterialRenderer());
        m.beginTechnique("Default", true);
        m.addRenderPass(boost::intrusive_ptr<const IShader>(shader), state);
        m.endTechnique(true, 0);
        return m.get(m.endMaterialRenderer());
    }
};

class GL2DDriverTest : public ::testing::Test
{
protected:
    static constexpr int Size = 64;

    void SetUp() override
    {
        korin::init();
        if (!GL.open(Size, Size))
            GTEST_SKIP() << GL.failure();
        tarn::test::pinGLDriverModules();
        Driver = createOpenGLES2Driver(nullptr);
        ASSERT_NE(Driver, nullptr);
        // Without a device the driver knows no window: the context's surface is the screen.
        Driver->onResize(core::dimension2d<std::int32_t>(Size, Size));
        Driver->getCurrentRenderTarget()->setViewport(recti(0, 0, Size, Size));
        Driver->getMaterialRendererManager()->setEffectProvider(&Effects);
        Driver2D = new C2DDriver(Driver);
    }

    void TearDown() override
    {
        if (Driver2D)
            Driver2D->drop();
        if (Driver)
        {
            Driver->setMaterial(nullptr);
            // Textures and renderers go while the whole driver still exists.
            Driver->removeUnused();
            Driver->getMaterialRendererManager()->setEffectProvider(nullptr);
            Driver->drop();
        }
        GL.close();
        korin::exit();
    }

    // A 2×2 texture of four colours given as 0xAABBGGRR: upper left, upper right, lower left,
    // lower right.
    boost::intrusive_ptr<ITexture> quadrants(const char* name, std::uint32_t ul, std::uint32_t ur, std::uint32_t ll,
                                             std::uint32_t lr)
    {
        std::uint8_t texels[16];
        const std::uint32_t colours[4] = {ul, ur, ll, lr};
        for (int i = 0; i < 4; ++i)
            for (int c = 0; c < 4; ++c)
                texels[i * 4 + c] = static_cast<std::uint8_t>(colours[i] >> (8 * c));
        CTextureManager& textures = *Driver->getTextureManager();
        boost::intrusive_ptr<CImage> image =
            textures.createImageFromData(EPF_R8G8B8A8, core::dimension2d<int>(2, 2), texels, false, true);
        EXPECT_TRUE(image);
        boost::intrusive_ptr<ITexture> texture = textures.addTexture(name, image);
        EXPECT_TRUE(texture);
        // Each pixel shows one texel whole.
        if (texture)
        {
            texture->setMinFilter(ETFT_NEAREST);
            texture->setMagFilter(ETFT_NEAREST);
            texture->setWrapS(ETC_CLAMP_TO_EDGE);
            texture->setWrapT(ETC_CLAMP_TO_EDGE);
        }
        return texture;
    }

    void begin(SColor clear)
    {
        Driver->beginScene();
        Driver->setClearColor(clear);
        Driver->clearBuffers(1);
        Driver->beginScene2D();
    }

    void end()
    {
        Driver->endScene2D();
        Driver->endScene();
    }

    // The pixel at (x, y) counted from the upper left, as 0xAABBGGRR.
    std::uint32_t at(int x, int y) const { return GL.pixel(x, Size - 1 - y); }

    tarn::test::GLContext GL;
    GL2DEffects Effects;
    IVideoDriver* Driver = nullptr;
    C2DDriver* Driver2D = nullptr;
};

constexpr std::uint32_t Black = 0xFF000000u;
constexpr std::uint32_t RedPixel = 0xFF0000FFu;
constexpr std::uint32_t GreenPixel = 0xFF00FF00u;
constexpr std::uint32_t BluePixel = 0xFFFF0000u;
constexpr std::uint32_t WhitePixel = 0xFFFFFFFFu;
const SColor Red(255, 255, 0, 0);
const SColor Green(255, 0, 255, 0);
const SColor Blue(255, 0, 0, 255);
const SColor White(255, 255, 255, 255);

TEST_F(GL2DDriverTest, RectanglesFillTheirPixelsWithTheirCornerColours)
{
    begin(SColor(255, 0, 0, 0));
    EXPECT_TRUE(Driver2D->draw2DRectangle(Red, recti(0, 0, 16, 16)));
    // The gradient's colours go to the upper left, lower left, upper right and lower right.
    EXPECT_TRUE(Driver2D->draw2DRectangle(recti(16, 0, 48, 16), Green, Blue, Red, White));
    const recti clip(0, 32, 8, 64);
    EXPECT_TRUE(Driver2D->draw2DRectangle(White, recti(0, 32, 16, 48), &clip));
    end();

    EXPECT_EQ(at(8, 8), RedPixel);
    struct Corner
    {
        int x, y;
        std::uint32_t colour;
    };
    for (const Corner& c : {Corner{17, 1, GreenPixel}, Corner{17, 14, BluePixel}, Corner{46, 1, RedPixel},
                            Corner{46, 14, WhitePixel}})
    {
        // Near a corner the colour is that corner's, give or take the interpolation.
        const std::uint32_t p = at(c.x, c.y);
        for (int channel = 0; channel < 3; ++channel)
        {
            const int got = static_cast<int>((p >> (8 * channel)) & 0xFF);
            const int want = static_cast<int>((c.colour >> (8 * channel)) & 0xFF);
            EXPECT_NEAR(got, want, 60) << std::hex << p << " at " << std::dec << c.x << ", " << c.y;
        }
    }
    EXPECT_EQ(at(4, 40), WhitePixel);
    EXPECT_EQ(at(12, 40), Black) << "clipped away";
    EXPECT_EQ(at(40, 40), Black);
}

TEST_F(GL2DDriverTest, AMaterialSetBeforeTwoDModeTurnsBatchingOnStillDraws)
{
    Driver->setOption(EVDO_BATCHING, false);
    // Set while batching is off; 2D mode then turns batching on with this material current.
    Driver->setMaterial(Driver2D->get2DMaterial(nullptr, false));
    begin(SColor(255, 0, 0, 0));
    const SColor colours[4] = {Red, Red, Red, Red};
    EXPECT_TRUE(Driver->draw2DRectangle(recti(0, 0, 16, 16), core::rect<float>(0.f, 0.f, 1.f, 1.f), colours,
                                        nullptr));
    end();

    EXPECT_EQ(at(8, 8), RedPixel);
    EXPECT_EQ(at(40, 40), Black);
}

TEST_F(GL2DDriverTest, LinesAndPolygonsDrawWithTheCurrentMaterial)
{
    begin(SColor(255, 0, 0, 0));
    Driver2D->set2DTexture(nullptr, false);
    Driver2D->draw2DLine(pos(4, 10), pos(60, 10), Green);
    // A square standing on a corner around (32, 40): corners (32, 50), (42, 40), (32, 30), (22, 40).
    Driver2D->draw2DPolygon(pos(32, 40), 10.f, Blue, 4);
    end();

    EXPECT_EQ(at(30, 10), GreenPixel);
    EXPECT_EQ(at(30, 20), Black);
    // The edge from (42, 40) to (32, 50) passes (37, 45); the centre stays empty.
    bool edge = false;
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            edge = edge || at(37 + dx, 45 + dy) == BluePixel;
    EXPECT_TRUE(edge);
    EXPECT_EQ(at(32, 40), Black) << "an outline, not a filled polygon";
}

TEST_F(GL2DDriverTest, ImagesDrawTheirTexelsWithAndWithoutTheTextureAlpha)
{
    // The right column is transparent.
    boost::intrusive_ptr<ITexture> texture = quadrants("quadrants", 0xFF0000FFu, 0x00FF0000u, 0xFF00FF00u, 0x00FFFFFFu);
    boost::intrusive_ptr<ITexture> other = quadrants("blue", 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u);
    ASSERT_TRUE(texture);
    ASSERT_TRUE(other);

    begin(SColor(255, 0, 0, 0));
    Driver2D->draw2DRectangle(Red, recti(0, 32, 64, 64));
    // Plain: the texture's alpha is ignored, every texel shows.
    Driver2D->draw2DImage(texture, recti(0, 0, 32, 32), recti(0, 0, 2, 2), nullptr, nullptr, false);
    // With alpha: the transparent column shows the red below.
    Driver2D->draw2DImage(texture, recti(32, 32, 64, 64), recti(0, 0, 2, 2), nullptr, nullptr, true);
    // The whole texture at its natural size, and one texel stretched over a rectangle.
    Driver2D->draw2DImage(texture, pos(40, 4));
    Driver2D->draw2DImage(texture, recti(0, 40, 16, 56), recti(0, 1, 1, 2), nullptr, nullptr, true);
    // Another texture right after: the images before keep theirs.
    Driver2D->draw2DImage(other, pos(48, 16));
    end();

    EXPECT_EQ(at(8, 8), RedPixel);
    EXPECT_EQ(at(24, 8), BluePixel);
    EXPECT_EQ(at(8, 24), GreenPixel);
    EXPECT_EQ(at(24, 24), WhitePixel);

    EXPECT_EQ(at(40, 40), RedPixel) << "opaque red texel";
    EXPECT_EQ(at(56, 40), RedPixel) << "transparent texel over the red rectangle";
    EXPECT_EQ(at(40, 56), GreenPixel);
    EXPECT_EQ(at(56, 56), RedPixel);

    EXPECT_EQ(at(40, 4), RedPixel);
    EXPECT_EQ(at(41, 5), WhitePixel);
    EXPECT_EQ(at(42, 6), Black) << "a 2×2 texture covers 2×2 pixels";

    EXPECT_EQ(at(8, 48), GreenPixel) << "the lower-left texel alone";
    EXPECT_EQ(at(48, 16), BluePixel);
}

TEST_F(GL2DDriverTest, AClippedImageKeepsItsCornerColours)
{
    boost::intrusive_ptr<ITexture> texture = quadrants("white", 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu);
    ASSERT_TRUE(texture);
    // Black on the left, white on the right; the clip keeps the right half, whose left edge
    // then takes the left corners' black.
    const SColor colours[4] = {SColor(255, 0, 0, 0), SColor(255, 0, 0, 0), White, White};
    const recti clip(32, 0, 64, 16);
    begin(SColor(255, 0, 0, 0));
    Driver2D->draw2DImage(texture, recti(0, 0, 64, 16), recti(0, 0, 2, 2), &clip, colours, false);
    end();

    EXPECT_EQ(at(16, 8), Black) << "clipped away";
    EXPECT_LT(at(33, 8) & 0xFF, 40u) << std::hex << at(33, 8);
    EXPECT_GT(at(62, 8) & 0xFF, 215u) << std::hex << at(62, 8);
}

TEST_F(GL2DDriverTest, ATexturedMaterialWithoutItsTextureShowsTheNotFoundPlaceholder)
{
    boost::intrusive_ptr<ITexture> texture = quadrants("lost", 0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu);
    ASSERT_TRUE(texture);

    begin(SColor(255, 0, 0, 0));
    const boost::intrusive_ptr<CMaterial> plain = Driver2D->set2DTexture(texture, false);
    ASSERT_TRUE(plain);
    Driver2D->freeTextures();
    // The textured material, set again after it let go of its texture.
    Driver->setMaterial(plain, plain->getTechnique());
    const SColor white[4] = {White, White, White, White};
    Driver2D->draw2DRectangle(recti(8, 8, 24, 24), core::rect<float>(0, 0, 2, 2), white, nullptr);
    end();

    const std::uint32_t p = at(16, 16);
    EXPECT_EQ(p & 0xFFFFFFu, 0x8000FFu) << std::hex << p << ": the placeholder is 255, 0, 128";
    EXPECT_EQ(at(40, 40), Black);
}

} // namespace
} // namespace korin::video
