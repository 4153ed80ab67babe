// The world's construction through the OpenGL ES 2 driver on a headless context: step 8
// compiles the level's batch, frees the rooms' nodes and deletes the main and LOD objects; the
// destructor leaves the scene empty.

#include "engine/video/opengles2/COpenGLES2Driver.h"
#include "tests/game/world/LevelFixture.h"
#include "tests/support/GLContext.h"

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
    // The pools' instances are batched with the level.
    for (const auto& pool : w->GetGraphicalPool())
        for (const GraphicalPoolInstance& instance : pool.second)
            EXPECT_NE(instance.instance->GetSegmentGroup(), nullptr);
    // A pool whose last instance is batched grows no more.
    ASSERT_FALSE(w->GetGraphicalPool().empty());
    const auto& [resource, instances] = *w->GetGraphicalPool().begin();
    const std::size_t before = instances.size();
    w->AddShared3DObject(resource, static_cast<int>(before) + 2, 0);
    EXPECT_EQ(w->GetGraphicalPool().begin()->second.size(), before);
    EXPECT_NE(w->GetSkyBox(), nullptr);
    Harness->Unload();
    EXPECT_TRUE(scene()->getRootSceneNode()->getChildren().empty());
    EXPECT_EQ(scene()->GetMainBatchNode(), nullptr);
}

} // namespace
} // namespace test
} // namespace tarn
