// The briefing background behind the loading menu, drawn by the gameplay state through the
// OpenGL ES 2 driver on a headless 1024 x 600 context: the image fills the screen's width and
// shows the band of its rows that keeps the screen's aspect, centred; an image as wide as the
// screen is drawn unfiltered, any other filtered.

#include <GLES2/gl2.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/video/C2DDriver.h"
#include "engine/video/IRenderTarget.h"
#include "engine/video/ITexture.h"
#include "engine/video/opengles2/COpenGLES2Driver.h"
#include "game/ui/Hud.h"
#include "game/ui/MenuBase.h"
#include "game/world/Gameplay.h"
#include "tests/game/world/WorldFixture.h"
#include "tests/support/GLContext.h"
#include "tools/writers/PngWriter.h"
#include "tools/writers/ResourceFileWriter.h"

using namespace tarn::test;

namespace {

constexpr int Width = 1024, Height = 600;

korin::video::IVideoDriver* makeGLES2(korin::IDevice* device) { return korin::video::createOpenGLES2Driver(device); }

// The test device with the 2D driver a real device makes.
class Device2D : public WorldDevice
{
public:
    Device2D() : WorldDevice(makeGLES2)
    {
        if (VideoDriver)
            Driver2D = new korin::video::C2DDriver(VideoDriver);
    }
};

// A menu that says it is shown.
class ShownMenu : public MenuBase
{
public:
    ShownMenu() : MenuBase("menu_LOADING") {}
    bool IsVisible() const override { return Visible; }
    bool Visible = true;
};

class LoadingHud : public Hud
{
public:
    MenuBase* GetLoadingMenu() const override { return const_cast<ShownMenu*>(&Menu); }
    ShownMenu Menu;
};

class BriefingGameplay : public Gameplay
{
public:
    Hud* GetHud() const override { return const_cast<LoadingHud*>(&Screens); }
    const korin::video::ITexture* background() const { return m_briefingBackground.get(); }
    LoadingHud Screens;
};

// An image whose rows tell where they are: red above `first`, blue below `last`, and between
// them green rising from 0 at `first` to 255 at `last`.
std::string bandImage(int side, int first, int last)
{
    PngImage png;
    png.width = static_cast<std::uint32_t>(side);
    png.height = static_cast<std::uint32_t>(side);
    png.colorType = 2;
    for (int y = 0; y < side; ++y)
    {
        std::uint8_t r = 0, g = 0, b = 0;
        if (y < first)
            r = 255;
        else if (y > last)
            b = 255;
        else
            g = static_cast<std::uint8_t>((y - first) * 255 / (last - first));
        for (int x = 0; x < side; ++x)
        {
            png.rows.push_back(r);
            png.rows.push_back(g);
            png.rows.push_back(b);
        }
    }
    const Bytes bytes = writePng(png);
    return std::string(bytes.begin(), bytes.end());
}

class BriefingBackgroundGL : public WorldFixture
{
protected:
    void SetUp() override
    {
        WorldFixture::SetUp();
        if (!GL.open(Width, Height))
            GTEST_SKIP() << GL.failure();
        // The 2D driver's built-in materials.
        for (const auto& shader : bdae::builtInShaders())
            put("shaders/" + shader.first, shader.second);
        put("DefaultEffects.bdae", bdae::builtInEffects("shaders/"));
        App->SetResolution(Width, Height);
        Device = new Device2D();
        App->takeDevice(Device);
        Device->grab();
        Driver = Device->getVideoDriver();
        ASSERT_NE(Driver, nullptr);
        Driver->onResize(korin::core::dimension2d<std::int32_t>(Width, Height));
        Driver->getCurrentRenderTarget()->setViewport(korin::core::rect<std::int32_t>(0, 0, Width, Height));
    }

    void TearDown() override
    {
        Play.reset();
        WorldFixture::TearDown();
        GL.close();
    }

    int addImage(const std::string& name, const std::string& bytes)
    {
        put(name, bytes);
        const int id = Index.add(name, name);
        installIndex(Index);
        return id;
    }

    // The frame's rows, top first, as (r, g, b) of the column x.
    std::vector<std::vector<int>> draw(int x)
    {
        Driver->beginScene();
        Driver->setClearColor(korin::video::SColor(255, 255, 0, 255));
        Driver->clearBuffers(1 | 2);
        Play->DrawBriefingBackground();
        Driver->endScene();
        glFinish();
        std::vector<std::vector<int>> rows(Height);
        const std::vector<std::uint8_t> pixels = GL.readPixels(x, 0, 1, Height);
        for (int y = 0; y < Height && !pixels.empty(); ++y)
        {
            const std::uint8_t* p = &pixels[static_cast<std::size_t>(Height - 1 - y) * 4];
            rows[static_cast<std::size_t>(y)] = {p[0], p[1], p[2]};
        }
        return rows;
    }

    GLContext GL;
    korin::video::IVideoDriver* Driver = nullptr;
    std::unique_ptr<BriefingGameplay> Play = std::make_unique<BriefingGameplay>();
};

TEST_F(BriefingBackgroundGL, AnImageAsWideAsTheScreenShowsItsCentredRowsUnfiltered)
{
    // 1024 x 1024 on 1024 x 600: rows 212 to 811.
    Play->SetBriefingBackground(addImage("briefing_png", bandImage(1024, 212, 811)));
    const std::vector<std::vector<int>> rows = draw(300);
    ASSERT_NE(Play->background(), nullptr);
    EXPECT_EQ(Play->background()->getMagFilter(), korin::video::ETFT_NEAREST);
    EXPECT_EQ(Play->background()->getMinFilter(), korin::video::ETFT_NEAREST);
    for (int y = 0; y < Height; ++y)
    {
        ASSERT_EQ(rows[y].size(), 3u);
        EXPECT_EQ(rows[y][0], 0) << "row " << y << ": a row above the band";
        EXPECT_EQ(rows[y][2], 0) << "row " << y << ": a row below the band";
    }
    EXPECT_LE(rows.front()[1], 2);
    EXPECT_GE(rows.back()[1], 253);
    EXPECT_NEAR(rows[300][1], 300 * 255 / 599, 2);
}

TEST_F(BriefingBackgroundGL, AnyOtherWidthIsFilteredAndCroppedAlike)
{
    // 512 x 512: the band is 300 rows, 106 to 405.
    Play->SetBriefingBackground(addImage("small_png", bandImage(512, 106, 405)));
    const std::vector<std::vector<int>> rows = draw(300);
    ASSERT_NE(Play->background(), nullptr);
    EXPECT_EQ(Play->background()->getMagFilter(), korin::video::ETFT_LINEAR);
    // Filtered, the band's edge rows may blend half a texel of their neighbours at most.
    for (int y = 2; y < Height - 2; ++y)
    {
        EXPECT_LE(rows[y][0], 8) << "row " << y;
        EXPECT_LE(rows[y][2], 8) << "row " << y;
    }
    EXPECT_NEAR(rows[Height / 2][1], 128, 4);
}

TEST_F(BriefingBackgroundGL, NothingIsDrawnWhileTheLoadingMenuIsHiddenOrTheImageIsMissing)
{
    Play->SetBriefingBackground(addImage("briefing_png", bandImage(1024, 212, 811)));
    Play->Screens.Menu.Visible = false;
    std::vector<std::vector<int>> rows = draw(300);
    EXPECT_EQ(rows[300], (std::vector<int>{255, 0, 255}));
    EXPECT_EQ(Play->background(), nullptr) << "not loaded before it is drawn";

    Play->Screens.Menu.Visible = true;
    Play->SetBriefingBackground(9999);
    rows = draw(300);
    EXPECT_EQ(rows[300], (std::vector<int>{255, 0, 255}));
    EXPECT_EQ(Play->background(), nullptr);
}

} // namespace
