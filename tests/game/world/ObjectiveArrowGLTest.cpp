// The sample's objective pointer drawn through the OpenGL ES 2 driver on a headless context,
// where the HUD hangs it (105 units ahead of the eyes, 33 above them) and seen as the player
// sees it: turned toward an objective on the left or the right, it must read as an arrow, not
// as the thin bar a flat arrow shows edge-on from eye level.

#include <GLES2/gl2.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/quaternion.h"
#include "engine/video/IRenderTarget.h"
#include "engine/video/opengles2/COpenGLES2Driver.h"
#include "tests/game/world/RoomFixture.h"
#include "tests/support/GLContext.h"
#include "tools/writers/LevelTextureWriter.h"
#include "tools/writers/PngWriter.h"
#include "tools/writers/SampleLevelWriter.h"

using namespace tarn::test;
using korin::core::vector3d;

namespace {

// The game's screen is 1024 x 600.
constexpr int Width = 272, Height = 160;
// Where the objective banner ends and the reticle's top arm begins on that screen, in rows from
// the top: the arrow must show between them.
constexpr int BannerBottom = 140 * Height / 600, ReticleTop = 275 * Height / 600;

korin::video::IVideoDriver* makeGLES2(korin::IDevice* device) { return korin::video::createOpenGLES2Driver(device); }

// The arrow's yellow or its head's orange red, however the lamps shade them, against the black
// clear colour.
bool isArrow(const std::uint8_t* p) { return p[0] > 16 && p[1] > 12 && p[2] * 2 < p[1]; }
// The head's orange red alone.
bool isHead(const std::uint8_t* p) { return p[0] > 16 && p[0] > 2 * p[1]; }
// The shaft's and the fletching's yellow.
bool isFletching(const std::uint8_t* p) { return isArrow(p) && !isHead(p); }

// The sample's pointer file, as the sample writes it.
std::string arrowFile()
{
    const std::vector<sample::SampleFile> files = sample::levelFiles();
    const std::vector<std::string> bytes = sample::levelFileBytes([](const std::string&) { return 1; });
    for (std::size_t i = 0; i < files.size() && i < bytes.size(); ++i)
        if (files[i].fixedId == sample::ObjectivePointer)
            return bytes[i];
    return {};
}

} // namespace

class ObjectiveArrowGL : public RoomFixture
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
    }

    void TearDown() override
    {
        RoomFixture::TearDown();
        GL.close();
    }

    // Rows top first, RGBA.
    std::vector<std::uint8_t> frame()
    {
        Driver->beginScene();
        Driver->setClearColor(korin::video::SColor(255, 0, 0, 0));
        Driver->clearBuffers(1 | 2);
        Scene->drawAll();
        Driver->endScene();
        glFinish();
        const std::vector<std::uint8_t> rgba = GL.readPixels(0, 0, Width, Height);
        std::vector<std::uint8_t> rows(rgba.size());
        const std::size_t row = std::size_t(Width) * 4;
        for (int y = 0; y < Height && rgba.size() == row * Height; ++y)
            std::copy_n(rgba.begin() + std::ptrdiff_t(row * std::size_t(y)), row,
                        rows.begin() + std::ptrdiff_t(row * std::size_t(Height - 1 - y)));
        return rows;
    }

    // With TARN_ARROW_PICTURES set to a folder, the picture is kept there to be looked at.
    static void keep(const std::vector<std::uint8_t>& rgba, const std::string& name)
    {
        const char* folder = std::getenv("TARN_ARROW_PICTURES");
        if (!folder)
            return;
        PngImage plan;
        plan.width = Width;
        plan.height = Height;
        plan.colorType = 6;
        plan.rows.assign(rgba.begin(), rgba.end());
        const Bytes png = writePng(plan);
        std::ofstream(std::string(folder) + "/" + name + ".png", std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    }

    GLContext GL;
    korin::video::IVideoDriver* Driver = nullptr;
};

// Turned a quarter to either side, the arrow stands clearly taller than a bar (its height at
// least a third of its length on screen), and its head, the tall end, is on the side it points.
// Whichever way it turns, it shows whole between the objective banner and the reticle. End-on,
// ahead and behind look different: behind, the red point; ahead, the fletching's cross in the shaft's yellow over
// the head, along its middle row and column.
TEST_F(ObjectiveArrowGL, PointingSidewaysTheArrowShowsItsShapeFromEyeLevel)
{
    const std::string bytes = arrowFile();
    ASSERT_FALSE(bytes.empty()) << "the sample writes no objective pointer";
    put("objective_arrow.bdae", bytes);
    put(leveltexture::Metal, leveltexture::metalPng());
    // The sample keeps its shaders in a folder of their own.
    for (const auto& shader : bdae::levelShaders())
        put("shaders/" + shader.first, shader.second);
    korin::collada::CRootSceneNode* arrow = nullptr;
    {
        const korin::collada::CColladaDatabase database("objective_arrow.bdae", &CustomColladaFactory::factory);
        ASSERT_TRUE(database.isValid());
        arrow = database.constructScene(Driver);
    }
    ASSERT_NE(arrow, nullptr);
    Scene->getRootSceneNode()->addChild(arrow);
    arrow->drop();
    // The rooms' ambient light, as the world gives the scene in a lit room.
    Scene->setAmbientLight(korin::video::SColorf(0.6f, 0.6f, 0.6f, 1.f));
    // The eyes 105 units behind the pointer's origin and 33 below it, looking level along −Z.
    rigCamera(vector3d<float>(0, -33, 105), vector3d<float>(0, -33, 0))->setFarValue(6500);
    Eye->setNearValue(7);
    // The eyes' field of view, 40 degrees.
    Eye->setFOV(40.f * korin::core::DEGTORAD);
    Eye->setAspectRatio(float(Width) / float(Height));

    for (const float yaw : {90.f, -90.f, 0.f, 180.f})
    {
        korin::core::quaternion turn;
        turn.fromAngleAxis(yaw * korin::core::DEGTORAD, vector3d<float>(0, 1, 0));
        arrow->setRotation(turn);
        arrow->updateAbsolutePosition(true);
        arrow->onAnimate(0);
        vector3d<float> tip(0, 0, -1);
        arrow->getAbsoluteTransformation().rotateVect(tip);
        const bool sideways = std::abs(tip.X) > 0.99f;
        const bool tipRight = tip.X > 0;

        const std::vector<std::uint8_t> picture = frame();
        keep(picture, "arrow-" + std::to_string(int(yaw)));
        std::vector<int> columnHeight(Width, 0);
        int left = Width, right = -1, top = Height, bottom = -1;
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
                if (isArrow(&picture[(std::size_t(y) * Width + std::size_t(x)) * 4]))
                {
                    ++columnHeight[std::size_t(x)];
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        ASSERT_GE(right, left) << "turned " << yaw << ": the arrow is not in view";
        const int width = right - left + 1, height = bottom - top + 1;
        EXPECT_TRUE(top > BannerBottom && bottom < ReticleTop)
            << "turned " << yaw << ": rows " << top << " to " << bottom
            << ", not whole between the banner and the reticle";
        if (!sideways)
        {
            // End-on: toward the eyes (an objective behind) the middle is the red point; away
            // from them (ahead) it is the nock at the back, not the head.
            const std::uint8_t* middle =
                &picture[(std::size_t((top + bottom) / 2) * Width + std::size_t((left + right) / 2)) * 4];
            EXPECT_EQ(isHead(middle), tip.Z > 0) << "turned " << yaw << ": end-on, the middle of the arrow is "
                                                 << int(middle[0]) << ", " << int(middle[1]) << ", " << int(middle[2]);
            if (tip.Z < 0)
            {
                // Its arms reach a good part of the way across the head, both ways.
                const int midX = (left + right) / 2, midY = (top + bottom) / 2;
                int across = 0, upright = 0;
                for (int x = left; x <= right; ++x)
                    across += isFletching(&picture[(std::size_t(midY) * Width + std::size_t(x)) * 4]);
                for (int y = top; y <= bottom; ++y)
                    upright += isFletching(&picture[(std::size_t(y) * Width + std::size_t(midX)) * 4]);
                EXPECT_GE(3 * across, right - left + 1) << "turned " << yaw << ": end-on ahead, no cross across";
                EXPECT_GE(3 * upright, bottom - top + 1) << "turned " << yaw << ": end-on ahead, no cross upright";
            }
            continue;
        }
        EXPECT_GE(3 * height, width) << "turned " << yaw << ": " << width << " x " << height << " pixels, a bar";
        // The tallest column of each third: the head's end stands well above the tail's.
        const int third = width / 3;
        const int leftEnd = *std::max_element(columnHeight.begin() + left, columnHeight.begin() + left + third);
        const int rightEnd =
            *std::max_element(columnHeight.begin() + right + 1 - third, columnHeight.begin() + right + 1);
        const int head = tipRight ? rightEnd : leftEnd, tail = tipRight ? leftEnd : rightEnd;
        EXPECT_GE(head, 2 * tail) << "turned " << yaw << ": head " << head << " pixels tall, tail " << tail;
    }
}
