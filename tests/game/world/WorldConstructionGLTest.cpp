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

} // namespace
} // namespace test
} // namespace tarn
