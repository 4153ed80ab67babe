// The figure drawn through the OpenGL ES 2 driver on a headless context: animation poses,
// levels of detail and the glow effect, read back as pixels.

#include <GLES2/gl2.h>

#include <cstdint>
#include <vector>

#include "engine/scene/IMeshSceneNode.h"
#include "engine/video/IRenderTarget.h"
#include "engine/video/opengles2/COpenGLES2Driver.h"
#include "game/world/LODSelector.h"
#include "tests/game/world/WorldFixture.h"
#include "tests/support/GLContext.h"

using namespace tarn::test;
using korin::core::vector3d;

namespace {

// The context, the driver's size, the viewport and the pixel indices all use this one value, so
// index i in a read-back frame is column i % Size of row i / Size.
constexpr int Size = 64;

struct Pixel
{
    std::uint8_t r, g, b;
};

korin::video::IVideoDriver* makeGLES2(korin::IDevice* device) { return korin::video::createOpenGLES2Driver(device); }

} // namespace

// Google Test builds a new fixture for each test, so Driver and Eye start out null and no camera
// carries over from one test to the next.
class WorldGL : public WorldFixture
{
protected:
    void SetUp() override
    {
        // The context is opened before the device, because a GL driver needs a current context to
        // work with. If opening fails, the skip leaves Device null and the test body does not run;
        // TearDown still does, and the base class checks Device before using it.
        WorldFixture::SetUp();
        if (!GL.open(Size, Size))
            GTEST_SKIP() << GL.failure();
        startDevice(makeGLES2);
        ASSERT_NE(Device->getVideoDriver(), nullptr);
        Driver = Device->getVideoDriver();
        Driver->onResize(korin::core::dimension2d<std::int32_t>(Size, Size));
        Driver->getCurrentRenderTarget()->setViewport(korin::core::rect<std::int32_t>(0, 0, Size, Size));
    }

    void TearDown() override
    {
        // The base class goes first: it frees the objects and drops the device while the context
        // is still open, so GL resources can still be released.
        WorldFixture::TearDown();
        GL.close();
    }

    // The object's tree in the scene, seen from `eye` towards (0, 1, 0).
    void show(SceneObject* object, const vector3d<float>& eye)
    {
        // A later call for the same object finds the parent already set and only moves the camera,
        // which keeps the target it was created with.
        if (!object->GetRootNode()->getParent())
            scene()->getRootSceneNode()->addChild(object->GetRootNode());
        if (!Eye)
            Eye = camera(eye, vector3d<float>(0, 1, 0));
        Eye->setPosition(eye);
        // The level of detail test calls UpdateLOD straight after show, before any frame is drawn,
        // so the camera's absolute position is brought up to date here.
        Eye->updateAbsolutePosition(false);
    }

    // One frame: `between` runs after the scene is drawn once, before the frame ends.
    std::vector<Pixel> frame(const std::function<void()>& between = {})
    {
        // The time is 0 in every frame, so two frames differ only through what the test changed
        // between them.
        scene()->getRootSceneNode()->onAnimate(0);
        Driver->beginScene();
        Driver->setClearColor(korin::video::SColor(255, 0, 0, 0));
        Driver->clearBuffers(1 | 2);
        scene()->drawAll();
        if (between)
            between();
        Driver->endScene();
        glFinish();
        const std::vector<std::uint8_t> rgba = GL.readPixels(0, 0, Size, Size);
        std::vector<Pixel> out;
        // Four bytes make one pixel and the alpha is dropped: 64 x 64 x 4 = 16384 bytes give 4096
        // pixels.
        for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
            out.push_back({rgba[i], rgba[i + 1], rgba[i + 2]});
        return out;
    }

    static int count(const std::vector<Pixel>& pixels, bool (*match)(const Pixel&))
    {
        int n = 0;
        for (const Pixel& p : pixels)
            n += match(p) ? 1 : 0;
        return n;
    }
    static bool isBlue(const Pixel& p) { return p.b > 200 && p.r < 30 && p.g < 30; }
    static bool isGreen(const Pixel& p) { return p.g > 200 && p.r < 30 && p.b < 30; }
    // A band rather than a lower limit: red 91 to 114 and green 41 to 59, with blue left
    // unchecked. A pixel brightened by the glow falls outside it, as even 91 + 63 = 154 is too
    // high.
    static bool isRed(const Pixel& p) { return p.r > 90 && p.r < 115 && p.g > 40 && p.g < 60; }

    GLContext GL;
    korin::video::IVideoDriver* Driver = nullptr;
    korin::scene::ICameraSceneNode* Eye = nullptr;
};

TEST_F(WorldGL, TheLimbMovesWithTheWalk)
{
    SceneObject* figure = animatedFigure(false, false);
    figure->ForceInterpolation(true);
    figure->InitLOD();
    figure->GetLODSelector()->SelectLevel(0);
    show(figure, vector3d<float>(6, 1, 0));
    figure->SwitchAnim(Walk, 0, SceneObject::k_timeRestart);
    figure->Update(0);
    const std::vector<Pixel> still = frame();
    int limb = -1;
    // Stops at the first blue pixel in index order; -1 means none was found, and the assertion
    // below then ends the test before limb is used as an index.
    for (int i = 0; i < Size * Size && limb < 0; ++i)
        if (isBlue(still[static_cast<std::size_t>(i)]))
            limb = i;
    ASSERT_GE(limb, 0) << "the limb is in view at 0 ms";
    EXPECT_GT(count(still, isRed), 0);
    figure->Update(500);
    const std::vector<Pixel> walked = frame();
    // Hips carried the limb 50 units along +Z, out of view; the body (not under Hips) stays.
    EXPECT_FALSE(isBlue(walked[static_cast<std::size_t>(limb)])) << "pixel " << limb % Size << "," << limb / Size;
    EXPECT_EQ(count(walked, isBlue), 0);
    // Equal counts also need the limb to hide no red pixel in the first frame, since its leaving
    // would uncover them.
    EXPECT_EQ(count(walked, isRed), count(still, isRed));
}

TEST_F(WorldGL, NearTheCameraTheRedLevelShowsFarAwayTheGreenOne)
{
    SceneObject* figure = make(Ids.figure);
    // The camera stands 5 and then 15 units from its target, one on each side of the 10 where
    // level 1 begins.
    float distances[] = {0, 10};
    figure->InitLOD(1.0f, distances, 2);
    show(figure, vector3d<float>(5, 1, 0));
    figure->UpdateLOD();
    EXPECT_EQ(figure->GetCurrentLOD(), 0);
    const std::vector<Pixel> near = frame();
    EXPECT_GT(count(near, isRed), 0);
    EXPECT_EQ(count(near, isGreen), 0);
    show(figure, vector3d<float>(15, 1, 0));
    figure->UpdateLOD();
    EXPECT_EQ(figure->GetCurrentLOD(), 1);
    const std::vector<Pixel> far = frame();
    EXPECT_EQ(count(far, isRed), 0);
    EXPECT_GT(count(far, isGreen), 0);
}

TEST_F(WorldGL, GlowAddsItsColourToTheMeshForOneDraw)
{
    SceneObject* figure = make(Ids.figure);
    figure->InitLOD();
    figure->GetLODSelector()->SelectLevel(0);
    korin::scene::ISceneNode* body = figure->GetLODMesh(0);
    ASSERT_NE(body, nullptr);
    show(figure, vector3d<float>(4, 1, 0));
    // Passed to frame as `between`, this draws the whole scene a second time over the first, with
    // the glow pushed on the body alone. The pop follows at once, so later frames are drawn
    // without it.
    const auto glowing = [body]() {
        SceneObject::PushGlowEffect(body);
        body->getSceneManager()->drawAll();
        SceneObject::PopGlowEffect(body);
    };
    const std::vector<Pixel> before = frame();
    // Row 32, column 32: 32 * 64 + 32 = 2080. The camera's target projects to the middle of the
    // view, where the body is expected.
    const std::size_t centre = static_cast<std::size_t>(Size / 2 * Size + Size / 2);
    ASSERT_TRUE(isRed(before[centre]));
    const std::vector<Pixel> glowed = frame(glowing);
    EXPECT_TRUE(SceneObject::HasGlowMaterial());
    int raised = 0;
    for (std::size_t i = 0; i < before.size(); ++i)
    {
        if (!isRed(before[i]))
            continue;
        // The sum is exact because nothing reaches 255: a matching pixel has at most 114 red and
        // 59 green, giving 177 and 122.
        EXPECT_EQ(glowed[i].r, before[i].r + 63);
        EXPECT_EQ(glowed[i].g, before[i].g + 63);
        EXPECT_EQ(glowed[i].b, before[i].b + 63);
        ++raised;
    }
    // Guards against a loop that passes after comparing hardly any pixels.
    EXPECT_GT(raised, 100);
    // Without the push the frame is the one before.
    const std::vector<Pixel> after = frame();
    EXPECT_EQ(after[centre].r, before[centre].r);
    EXPECT_EQ(after[centre].g, before[centre].g);
    // Any object's end discards the glow material; the next push builds it in the new colour.
    Objects.push_back(std::make_unique<SceneObject>(Ids.figure, false));
    // This removes the object just added, not the figure. If the vector grew, only the unique_ptrs
    // moved, so body still points to a live node.
    Objects.pop_back();
    EXPECT_FALSE(SceneObject::HasGlowMaterial());
    SceneObject::SetGlowColor(korin::video::SColor(100, 20, 20, 20));
    const std::vector<Pixel> dim = frame(glowing);
    // The colour is static and TearDown does not reset it, so the 63 that the sums above rely on
    // is put back for whatever test runs next.
    SceneObject::SetGlowColor(korin::video::SColor(63, 63, 63, 63));
    EXPECT_EQ(dim[centre].r, before[centre].r + 20);
    // A pop without its push does nothing.
    SceneObject::PopGlowEffect(body);
    EXPECT_EQ(frame()[centre].r, before[centre].r);
}
