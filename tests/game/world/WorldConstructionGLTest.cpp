// The world's construction through the OpenGL ES 2 driver on a headless context: step 8
// compiles the level's batch, frees the rooms' nodes and deletes the main and LOD objects; the
// destructor leaves the scene empty.

#include <algorithm>
#include <string>
#include <vector>

#include <GLES2/gl2.h>

#include "engine/scene/CCameraSceneNode.h"
#include "engine/video/opengles2/COpenGLES2Driver.h"
#include "tests/game/world/LevelFixture.h"
#include "tests/support/GLContext.h"
#include "tools/writers/SampleLevelWriter.h"
#include "tools/writers/SampleObjectsWriter.h"

namespace tarn {
namespace test {
namespace {

korin::video::IVideoDriver* makeGLES2(korin::IDevice* device) { return korin::video::createOpenGLES2Driver(device); }

class LevelGLTest : public LevelTest
{
protected:
    void SetUp() override
    {
        LevelTest::SetUp();
        if (!GL.open(64, 64))
            GTEST_SKIP() << GL.failure();
    }
    void TearDown() override
    {
        LevelTest::TearDown();
        GL.close();
    }
    GLContext GL;
};

TEST_F(LevelGLTest, ADrawingDriverBatchesTheLevelAndFreesItsMainAndLodObjects)
{
    start(levelFolder(), false, &makeGLES2);
    load();
    World* w = world();
    ASSERT_NE(scene()->GetMainBatchNode(), nullptr);
    EXPECT_EQ(w->GetMainObject(), nullptr);
    EXPECT_EQ(w->GetLODObject(), nullptr);
    // Every room keeps its place and its geometry as batch segments.
    ASSERT_EQ(scene()->GetNumRooms(), 4);
    for (int i = 0; i < scene()->GetNumRooms(); ++i)
    {
        EXPECT_NE(scene()->GetRooms()[i]->GetSegmentGroup(), nullptr) << i;
        EXPECT_EQ(scene()->GetRooms()[i]->GetSceneNode(), nullptr) << i;
    }
    // The level's pools are batched with the level (the level objects, loaded after the batch,
    // make pools of their own that are not).
    ASSERT_EQ(w->GetGraphicalPool().count(Level.crateId), 1u);
    const auto& crates = w->GetGraphicalPool().at(Level.crateId);
    for (const GraphicalPoolInstance& instance : crates)
        EXPECT_NE(instance.instance->GetSegmentGroup(), nullptr);
    // A pool whose last instance is batched grows no more: the crates took the level's three.
    const std::size_t before = crates.size();
    EXPECT_EQ(before, 3u);
    w->AddShared3DObject(Level.crateId, static_cast<int>(before) + 2, 0);
    EXPECT_EQ(w->GetGraphicalPool().at(Level.crateId).size(), before);
    EXPECT_NE(w->GetSkyBox(), nullptr);
    Harness->Unload();
    EXPECT_TRUE(scene()->getRootSceneNode()->getChildren().empty());
    EXPECT_EQ(scene()->GetMainBatchNode(), nullptr);
}

// The weather box and the sky are drawn unlit; the sun glow keeps its materials' lighting.
// A shared pool gets every instance its entry asks for.
TEST_F(LevelGLTest, TheSunGlowKeepsItsLightingAndASharedPoolItsInstances)
{
    LevelFolder level = levelFolder();
    level.descriptor.weatherBox = level.skyId;
    level.descriptor.sunGlow = level.crateId;
    level.descriptor.sharedPools = {{70, 0, level.crateId}};
    level.rewriteDescriptor();
    App.reset();
    App = std::make_unique<WeatherApplication>();
    start(level, false, &makeGLES2);
    load();
    World* w = world();
    const auto lit = [](SceneObject* object) {
        int litMaterials = 0;
        std::vector<const korin::scene::ISceneNode*> nodes{object->GetRootNode()};
        while (!nodes.empty())
        {
            const korin::scene::ISceneNode* node = nodes.back();
            nodes.pop_back();
            for (std::uint32_t m = 0; m < node->getMaterialCount(); ++m)
                if (node->getMaterial(m) && (node->getMaterial(m)->getBaseTechnique() & 2))
                    ++litMaterials;
            for (const korin::scene::ISceneNode& child : node->getChildren())
                nodes.push_back(&child);
        }
        return litMaterials;
    };
    ASSERT_NE(w->GetSunGlow(), nullptr);
    ASSERT_NE(w->GetWeatherBox(), nullptr);
    EXPECT_GT(lit(w->GetSunGlow()), 0);
    EXPECT_EQ(lit(w->GetWeatherBox()), 0);
    ASSERT_EQ(w->GetGraphicalPool().count(level.crateId), 1u);
    EXPECT_GE(w->GetGraphicalPool().at(level.crateId).size(), 70u);
}

// The gallery's fan is loaded from its own object, kept out of the batch and turned by the
// room walk: seen from in front of it, its four blades stand as a cross whose arms lie across
// and upright, cross the hub's row diagonally an eighth of a second later, lie along it again
// after the next eighth (a quarter turn), and again after a whole second.
TEST_F(LevelGLTest, TheGallerysFanTurnsAnEighthInAnEighthOfASecond)
{
    start(levelFolder(), false, &makeGLES2);
    load();
    ASSERT_NE(world()->GetDynamicObject(), nullptr);
    constexpr int Size = 64;
    App->SetResolution(Size, Size);
    korin::video::IVideoDriver* driver = scene()->getVideoDriver();
    driver->onResize(korin::core::dimension2d<std::int32_t>(Size, Size));
    driver->getCurrentRenderTarget()->setViewport(korin::core::rect<std::int32_t>(0, 0, Size, Size));
    const float* hub = sample::FanHub;
    auto* eye = new korin::scene::CCameraSceneNode(-1, korin::core::vector3d<float>(hub[0], hub[1], hub[2] - 250),
                                                   korin::core::vector3d<float>(hub[0], hub[1], hub[2]));
    scene()->getRootSceneNode()->addChild(eye);
    eye->drop();
    eye->updateAbsolutePosition(false);
    scene()->setActiveCamera(eye);

    struct Extent
    {
        int pixels = 0, width = 0, height = 0;
        // Of them, those in the two rows through the hub, where the camera looks.
        int hubRows = 0;
    };
    // The blades' light steel pixels (the darker hub and the black clear left out) after the
    // scene clock moves on by `advance` ms.
    const auto blades = [&](float advance) {
        scene()->update(advance, false);
        driver->beginScene();
        driver->setClearColor(korin::video::SColor(255, 0, 0, 0));
        driver->clearBuffers(1 | 2);
        scene()->drawAll();
        driver->endScene();
        glFinish();
        const std::vector<std::uint8_t> rgba = GL.readPixels(0, 0, Size, Size);
        Extent e;
        int x0 = Size, x1 = -1, y0 = Size, y1 = -1;
        for (int y = 0; y < Size; ++y)
            for (int x = 0; x < Size; ++x)
            {
                const std::uint8_t* p = &rgba[static_cast<std::size_t>(y * Size + x) * 4];
                if (std::min({p[0], p[1], p[2]}) < 80)
                    continue;
                ++e.pixels;
                if (y == Size / 2 - 1 || y == Size / 2)
                    ++e.hubRows;
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
        e.width = x1 - x0 + 1;
        e.height = y1 - y0 + 1;
        return e;
    };
    // From the next whole second of the scene clock.
    const float toWholeSecond = static_cast<float>((1000 - scene()->GetLastTime() % 1000) % 1000);
    const Extent cross = blades(toWholeSecond), diagonal = blades(125), quarter = blades(125), again = blades(750);
    EXPECT_GT(cross.pixels, 20);
    // The cross's arms fill its rows through the hub but for the dark hub itself.
    EXPECT_GT(cross.hubRows, cross.width) << cross.hubRows << " of " << cross.width;
    EXPECT_LT(diagonal.hubRows, cross.hubRows / 3) << diagonal.hubRows << " against " << cross.hubRows;
    EXPECT_GT(quarter.hubRows, quarter.width) << quarter.hubRows << " of " << quarter.width;
    EXPECT_GT(again.hubRows, again.width) << again.hubRows << " of " << again.width;
}

// The fan is a bar of steel, like a gun's body: where the gallery's guard stands below it, a
// player walking in from the hall reads it as the guard's rifle floating over his head. Seen
// from the hall's doorway, the whole circle its blades sweep on the back wall stays clear of the
// guard standing at his post, his helmet and his rifle held out to either side.
TEST_F(LevelGLTest, TheGallerysFanTurnsClearOfTheGuardSeenFromTheDoorway)
{
    start(levelFolder(), false, &makeGLES2);
    load();
    ASSERT_NE(world()->GetDynamicObject(), nullptr);
    korin::scene::ISceneNode* root = world()->GetDynamicObject()->GetRootNode();
    ASSERT_NE(root, nullptr);
    // The turning node, under the object's root of the same name.
    korin::scene::ISceneNode* fan = nullptr;
    for (const korin::scene::ISceneNode& child : root->getChildren())
        if (!fan && std::string(child.getName()) == "dynamic_gallery")
            fan = const_cast<korin::scene::ISceneNode*>(&child);
    ASSERT_NE(fan, nullptr);
    root->updateAbsolutePosition(true);
    const korin::core::vector3d<float> hub = fan->getAbsolutePosition();
    // The eye of a player standing in the doorway, and the back wall the fan hangs on.
    const float eyeY = 170, eyeZ = 800, wallZ = hub.Z;
    // A point at (x, y, z) as it shows on the back wall's plane from that eye.
    const auto onWall = [&](float x, float y, float z, float& wx, float& wy) {
        const float s = (wallZ - eyeZ) / (z - eyeZ);
        wx = x * s;
        wy = eyeY + (y - eyeY) * s;
    };
    // The guard: his arms and his rifle reach up to 70 to either side of him, the top of his
    // helmet 190 over the floor at 10.
    const float guardX = static_cast<float>(sample::GuardX), guardZ = static_cast<float>(sample::GuardZ);
    float left, right, bottom, top;
    onWall(guardX - 70, 10, guardZ, left, bottom);
    onWall(guardX + 70, 200, guardZ, right, top);
    const float r = sample::FanRadius;
    const bool apart = hub.X + r < left || hub.X - r > right || hub.Y - r > top || hub.Y + r < bottom;
    EXPECT_TRUE(apart) << "fan at (" << hub.X << ", " << hub.Y << ") radius " << r << "; guard from x " << left
                       << " to " << right << ", y " << bottom << " to " << top;
}

} // namespace
} // namespace test
} // namespace tarn
