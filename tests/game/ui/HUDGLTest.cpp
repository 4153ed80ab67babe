// A HUD layout drawn through the OpenGL ES 2 driver on a headless context: the sprites of its
// controls land at their pixels, coloured from the sprite sheet, in one batch.

#include "engine/video/CTextureManager.h"
#include "engine/video/ITexture.h"
#include "game/ui/ASprite.h"
#include "tests/engine/video/opengles2/GLResourceFixture.h"
#include "tests/game/ui/HudFixture.h"
#include "tools/writers/HudListWriter.h"
#include "tools/writers/SpriteBankWriter.h"

using namespace tarn::test;
using namespace korin::video;

namespace {

class HUDGLTest : public GLDriverFixture, public HudEnvironment
{
protected:
    void SetUp() override
    {
        GLDriverFixture::SetUp();
        if (!Driver)
            return;
        setUp();
        Driver->getMaterialRendererManager()->setEffectProvider(&Effects);
    }
    void TearDown() override
    {
        ASprite::Renderer::Clear();
        if (Driver)
            tearDown();
        GLDriverFixture::TearDown();
    }

    // A 1024 × 1024 sheet: sheet pixels x 0–15 red, 16–31 green, the rest blue, all opaque.
    void sheet(const char* name)
    {
        const int side = 1024;
        std::vector<std::uint8_t> texels(static_cast<std::size_t>(side) * side * 4);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
            {
                std::uint8_t* t = &texels[(static_cast<std::size_t>(y) * side + x) * 4];
                t[0] = x < 16 ? 255 : 0;
                t[1] = x >= 16 && x < 32 ? 255 : 0;
                t[2] = x >= 32 ? 255 : 0;
                t[3] = 255;
            }
        CTextureManager& textures = *Driver->getTextureManager();
        boost::intrusive_ptr<CImage> image = textures.createImageFromData(
            EPF_R8G8B8A8, korin::core::dimension2d<int>(side, side), texels.data(), false, true);
        ASSERT_TRUE(image);
        Sheet = textures.addTexture(name, image);
        ASSERT_TRUE(Sheet);
        Sheet->setMinFilter(ETFT_NEAREST);
        Sheet->setMagFilter(ETFT_NEAREST);
    }

    Textured2DEffects Effects;
    boost::intrusive_ptr<ITexture> Sheet;
};

} // namespace

TEST_F(HUDGLTest, ALayoutDrawsItsSpritesAtTheirPixels)
{
    // The application's screen is the 64 × 64 surface, so HUD pixels are surface pixels.
    App->SetResolution(64, 64);
    const int texture = file("data/2d/sheet.png", "");
    const int bank = file("data/2d/hud.bsprite", buildSpriteBank(squareBank(2, 16, 1)));
    HudControlRecord root;
    root.name = "root";
    HudControlRecord red;
    red.name = "red";
    red.sprite = bank;
    // Layout rows are 600 to the screen's height: 75 is row 8 of 64.
    red.x = 8;
    red.y = 75;
    HudControlRecord green = red;
    green.name = "green";
    green.defaultAnim = 1;
    green.x = 40;
    green.y = 375;
    HudControlRecord hidden = red;
    hidden.name = "hidden";
    hidden.visibleAtStart = 0;
    hidden.x = 40;
    hidden.y = 0;
    root.children = {red, green, hidden};
    const int list = file("data/hud/layout.hud", buildHudList(root));
    index();
    sheet(FileManager::s_mgr->_GetName(texture));

    new ASprite::Renderer(texture, Driver);
    ASSERT_NE(ASprite::s_renderer, nullptr);
    EXPECT_FLOAT_EQ(ASprite::s_renderer->GetUScale(), 1.f / 1024.f);
    engine().Push(list, 0);
    ASSERT_NE(engine().GetRoot(), nullptr);
    engine().Update(33);

    Driver->beginScene();
    Driver->setClearColor(SColor(255, 0, 0, 0));
    Driver->clearBuffers(1);
    Driver->beginScene2D();
    ASprite::s_renderer->Begin();
    engine().Render(1.f, false);
    ASprite::s_renderer->End();
    Driver->endScene2D();
    Driver->endScene();
    // The test's effects provide the two textured 2D types only; nothing else may complain.
    for (const auto& line : Log.Lines)
        if (line.text.find("built-in material effect not found") == std::string::npos)
            ADD_FAILURE() << line.text;

    EXPECT_EQ(ASprite::s_renderer->GetDrawCount(), 1);
    // Red module 0 over (8..24, 8..24), green module 1 over (40..56, 40..56).
    EXPECT_EQ(screenPixel(8, 8), 0xFF0000FFu);
    EXPECT_EQ(screenPixel(23, 23), 0xFF0000FFu);
    EXPECT_EQ(screenPixel(40, 40), 0xFF00FF00u);
    EXPECT_EQ(screenPixel(55, 55), 0xFF00FF00u);
    EXPECT_EQ(screenPixel(24, 24), 0xFF000000u);
    EXPECT_EQ(screenPixel(7, 7), 0xFF000000u);
    EXPECT_EQ(screenPixel(56, 56), 0xFF000000u);
    EXPECT_EQ(screenPixel(45, 8), 0xFF000000u); // the hidden control
}
