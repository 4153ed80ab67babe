// The corridor of the level writer drawn by the game's scene manager through the OpenGL ES 2
// driver on a headless context: what the room walk lets through the doorways, the near layer
// over the walls and the sky box behind them, read back as pixels.

#include <GLES2/gl2.h>

#include <cstdint>
#include <ostream>
#include <cstdlib>
#include <vector>

#include "engine/video/IRenderTarget.h"
#include "engine/video/opengles2/COpenGLES2Driver.h"
#include "tests/game/world/RoomFixture.h"
#include "tests/support/GLContext.h"

using namespace tarn::test;
using korin::core::vector3d;

namespace {

constexpr int Width = 96, Height = 64;

struct Pixel
{
    int r, g, b;
};

std::ostream& operator<<(std::ostream& out, const Pixel& p)
{
    return out << "(" << p.r << ", " << p.g << ", " << p.b << ")";
}

korin::video::IVideoDriver* makeGLES2(korin::IDevice* device) { return korin::video::createOpenGLES2Driver(device); }

bool shows(const Pixel& p, std::uint32_t rgb)
{
    const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    return std::abs(p.r - r) <= 2 && std::abs(p.g - g) <= 2 && std::abs(p.b - b) <= 2;
}

const std::uint32_t HallColour = 0x6070A0, GalleryColour = 0x30C040, ClearColour = 0x000000, ProbeColour = 0xFF00FF,
                    SkyColour = 0x80C0FF;

} // namespace

class LevelGL : public RoomFixture
{
protected:
    void SetUp() override
    {
        RoomFixture::SetUp();
        if (!GL.open(Width, Height))
            GTEST_SKIP() << GL.failure();
        App->SetResolution(Width, Height);
        startRooms(makeGLES2);
        Driver = Scene->getVideoDriver();
        Driver->onResize(korin::core::dimension2d<std::int32_t>(Width, Height));
        Driver->getCurrentRenderTarget()->setViewport(korin::core::rect<std::int32_t>(0, 0, Width, Height));
        buildCorridor();
        // The camera of "start_eye", in a rig of the player's.
        Start = node("start_eye")->getAbsolutePosition();
        Target = node("start_eye_target")->getAbsolutePosition();
        rigCamera(Start, Target)->setFarValue(6500);
        Eye->setNearValue(7);
    }

    void TearDown() override
    {
        RoomFixture::TearDown();
        GL.close();
    }

    std::vector<Pixel> frame()
    {
        Driver->beginScene();
        Driver->setClearColor(korin::video::SColor(255, 0, 0, 0));
        Driver->clearBuffers(1 | 2);
        Scene->drawAll();
        Driver->endScene();
        glFinish();
        const std::vector<std::uint8_t> rgba = GL.readPixels(0, 0, Width, Height);
        std::vector<Pixel> out;
        for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
            out.push_back({rgba[i], rgba[i + 1], rgba[i + 2]});
        return out;
    }
    static const Pixel& at(const std::vector<Pixel>& pixels, int x, int y)
    {
        return pixels[static_cast<std::size_t>(y * Width + x)];
    }

    // A separate box of one colour, from a level of one small room.
    korin::scene::ISceneNode* box(const std::string& name, const vector3d<float>& centre, float half, std::uint32_t rgb)
    {
        LevelLayout layout;
        LevelRoom room;
        room.name = name;
        const float b[6] = {centre.X - half, centre.Y - half, centre.Z - half, centre.X + half, centre.Y + half, centre.Z + half};
        std::memcpy(room.box, b, sizeof b);
        room.floorHeight = b[1] + 10;
        room.wallColour = rgb;
        layout.rooms.push_back(room);
        korin::scene::ISceneNode* level = Level;
        korin::scene::ISceneNode* root = loadLevel(layout, (name + ".bdae").c_str());
        Level = level;
        return root ? Scene->getSceneNodeFromName(("room_" + name).c_str(), root) : nullptr;
    }

    GLContext GL;
    korin::video::IVideoDriver* Driver = nullptr;
    vector3d<float> Start, Target;
};

TEST_F(LevelGL, TheGalleryShowsThroughTheDoorwayUntilItCloses)
{
    const std::vector<Pixel> open = frame();
    EXPECT_TRUE(shows(at(open, Width / 2, Height / 2), GalleryColour)) << at(open, Width / 2, Height / 2) << "the gallery's back wall through the doorway";
    EXPECT_TRUE(shows(at(open, 0, Height / 2), HallColour)) << at(open, 0, Height / 2) << "the hall's wall at the left edge";
    EXPECT_EQ(Scene->GetRoomsDrawn(), 2);
    HallGallery.first->Close();
    const std::vector<Pixel> closed = frame();
    EXPECT_TRUE(shows(at(closed, Width / 2, Height / 2), ClearColour)) << at(closed, Width / 2, Height / 2) << "nothing is drawn behind a closed doorway";
    EXPECT_TRUE(shows(at(closed, 0, Height / 2), HallColour)) << at(closed, 0, Height / 2);
}

TEST_F(LevelGL, TheNearLayerShowsInFrontOfTheWall)
{
    // Looking at the hall's -X wall 300 away; the box 500 away behind it.
    const vector3d<float> eye(-90, 170, 400);
    rigCamera(eye, vector3d<float>(-1000, 170, 400));
    korin::scene::ISceneNode* probe = box("probe", vector3d<float>(-590, 170, 400), 60, ProbeColour);
    ASSERT_NE(probe, nullptr);
    // Drawn every frame, it is behind the wall; in the near layer it is in front.
    probe->grab();
    probe->remove();
    Scene->GetAlwaysRenderNode()->addChild(probe);
    probe->drop();
    probe->updateAbsolutePosition(false);
    const std::vector<Pixel> behind = frame();
    EXPECT_TRUE(shows(at(behind, Width / 2, Height / 2), HallColour)) << at(behind, Width / 2, Height / 2);
    SceneObject::EnableDrawOverlay(probe, true);
    const std::vector<Pixel> overlay = frame();
    EXPECT_TRUE(shows(at(overlay, Width / 2, Height / 2), ProbeColour)) << at(overlay, Width / 2, Height / 2);
    EXPECT_TRUE(shows(at(overlay, 0, Height / 2), HallColour)) << at(overlay, 0, Height / 2) << "the wall elsewhere";
}

TEST_F(LevelGL, TheSkyShowsAboveTheOpenHallAndBehindEveryWall)
{
    put("sky.bdae", bdae::skyScene("", SkyColour));
    korin::collada::CRootSceneNode* sky = nullptr;
    {
        const korin::collada::CColladaDatabase database("sky.bdae", &CustomColladaFactory::factory);
        ASSERT_TRUE(database.isValid());
        sky = database.constructScene(Driver);
    }
    ASSERT_NE(sky, nullptr);
    Scene->AddSkyBox(sky);
    sky->drop();
    // Up through the open top.
    rigCamera(vector3d<float>(0, 170, 400), vector3d<float>(0, 2000, 500));
    frame();
    const std::vector<Pixel> up = frame();
    EXPECT_TRUE(shows(at(up, Width / 2, Height / 2), SkyColour)) << at(up, Width / 2, Height / 2);
    EXPECT_EQ(Scene->GetSkyBox()->getAbsolutePosition(), vector3d<float>(0, 170, 400)) << "the sky follows the camera";
    // Level: the walls and the gallery hide it.
    rigCamera(Start, Target);
    const std::vector<Pixel> level = frame();
    EXPECT_TRUE(shows(at(level, Width / 2, Height / 2), GalleryColour)) << at(level, Width / 2, Height / 2);
    EXPECT_TRUE(shows(at(level, 0, Height / 2), HallColour)) << at(level, 0, Height / 2);
}

// A raised floor with a look of its own stands out from its room: its sides show its colour,
// and so does its top when it has its own top (a ramp's planks); otherwise the top is floor. A
// raise without one has sides of the room's shade.
TEST_F(LevelGL, ARaisedFloorWithALookOfItsOwnShowsItsColour)
{
    constexpr std::uint32_t RaiseColour = 0xF0A040, RoomColour = 0x6070A0;
    struct Case
    {
        const char* what;
        std::uint32_t colour;
        bool ownTop, sideIsRaise, topIsRaise;
    };
    const Case cases[] = {{"no look", 0, false, false, false},
                          {"its colour", RaiseColour, false, true, false},
                          {"its colour on top too", RaiseColour, true, true, true}};
    int n = 0;
    for (const Case& c : cases)
    {
        // A room of its own far from the corridor, drawn every frame: a platform 100 high in
        // its middle.
        const vector3d<float> centre(4000.f + 1000.f * static_cast<float>(n), 300, 4000);
        const std::string name = "raise" + std::to_string(n++);
        LevelLayout layout;
        LevelRoom room;
        room.name = name;
        const float b[6] = {centre.X - 400, 0, centre.Z - 400, centre.X + 400, 600, centre.Z + 400};
        std::memcpy(room.box, b, sizeof b);
        room.wallColour = RoomColour;
        layout.rooms.push_back(room);
        LevelRaise raise;
        raise.room = name;
        raise.x0 = centre.X - 100;
        raise.x1 = centre.X + 100;
        raise.z0 = centre.Z - 100;
        raise.z1 = centre.Z + 100;
        raise.rise0 = raise.rise1 = 100;
        raise.colour = c.colour;
        raise.ownTop = c.ownTop;
        layout.raises.push_back(raise);
        korin::scene::ISceneNode* level = Level;
        korin::scene::ISceneNode* root = loadLevel(layout, (name + ".bdae").c_str());
        Level = level;
        ASSERT_NE(root, nullptr) << c.what;
        korin::scene::ISceneNode* built = Scene->getSceneNodeFromName(("room_" + name).c_str(), root);
        ASSERT_NE(built, nullptr) << c.what;
        built->grab();
        built->remove();
        Scene->GetAlwaysRenderNode()->addChild(built);
        built->drop();
        built->updateAbsolutePosition(false);

        // Its front face, from the floor 300 away; its top, from above.
        rigCamera(vector3d<float>(centre.X, 60, centre.Z + 300), vector3d<float>(centre.X, 60, centre.Z));
        const std::vector<Pixel> side = frame();
        rigCamera(vector3d<float>(centre.X, 400, centre.Z + 60), vector3d<float>(centre.X, 110, centre.Z));
        const std::vector<Pixel> top = frame();
        const Pixel& s = at(side, Width / 2, Height / 2);
        const Pixel& t = at(top, Width / 2, Height / 2);
        EXPECT_EQ(shows(s, RaiseColour), c.sideIsRaise) << c.what << ": the side " << s;
        EXPECT_EQ(shows(t, RaiseColour), c.topIsRaise) << c.what << ": the top " << t;
        EXPECT_FALSE(shows(s, 0)) << c.what << ": nothing drawn at the side";
        EXPECT_FALSE(shows(t, 0)) << c.what << ": nothing drawn at the top";
        built->remove();
    }
}
