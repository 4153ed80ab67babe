// A checkpoint reload of the sample level with its object manager: the level's objects are
// deleted and loaded again inside the same world, so nothing may still point at the old ones
// (the remembered ally, the objectives' targets and markers), and the restored objective shows
// the markers of the new objects.

#include <gtest/gtest.h>

#include <string>

#include "game/characters/Character.h"
#include "game/objects/GameObject.h"
#include "game/world/Gameplay.h"
#include "game/world/Objective.h"
#include "game/world/World.h"
#include "tests/game/world/SampleLevelFixture.h"
#include "tools/writers/ObjectivesWriter.h"
#include "tools/writers/SampleLevelWriter.h"

namespace tarn {
namespace test {
namespace {

// The sample's objective kinds: reach (neither kill nor trigger) and kill.
constexpr int kReach = 2;
constexpr int kKill = 0;

class CheckpointReloadTest : public SampleLevelTest
{
protected:
    // The sample's mission with markers: reaching the gallery shows its marker and the truck's
    // waypoint, killing the guard shows the exit.
    void Prepare(LevelFolder& level) override
    {
        const ObjectivesWriter writer;
        ObjectiveData gallery = writer.plain(kReach, sample::GalleryMarker);
        gallery.markers = {sample::GalleryMarker, "truck_wp_0"};
        ObjectiveData guard = writer.plain(kKill, "guard");
        guard.markers = {"obj_exit"};
        std::string* objectives = level.file(levelFilePath("sample_objectives.bin"));
        ASSERT_NE(objectives, nullptr);
        *objectives = ObjectivesWriter::tree(writer.list({gallery, guard}));
        level.descriptor.objectivesResource = level.objectivesId;
        level.rewriteDescriptor();
    }

    void SetUp() override
    {
        SampleLevelTest::SetUp();
        // The running game's state, as the world finds it during a reload.
        Gameplay::s_instance = Harness->GetGameplay();
    }
    void TearDown() override
    {
        Gameplay::s_instance = nullptr;
        SampleLevelTest::TearDown();
    }

    World& world() const { return *Harness->GetWorld(); }
    ObjectiveEngine& objectives() const { return *Harness->GetGameplay()->GetObjectiveEngine(); }
    GameObject* object(const char* name) const
    {
        int count = 0;
        return world().GetGameObjectByName(nullptr, count, name);
    }
};

TEST_F(CheckpointReloadTest, TheReloadForgetsTheDeletedAllyAndActivatesTheNewMarkers)
{
    ASSERT_NE(objectives().GetRoot(), nullptr);
    GameObject* guard = object("guard");
    ASSERT_NE(guard, nullptr);
    ASSERT_TRUE(guard->IsCharacter());
    // A script remembered the guard as the ally; the checkpoint is taken at the second
    // objective.
    world().SaveAllyHP(static_cast<Character*>(guard));
    objectives().ResetToCheckPoint(1);
    ASSERT_TRUE(world().SaveCheckPointFile(false, nullptr, true));
    ASSERT_EQ(objectives().GetObjective(1)->GetMarker(0), object("obj_exit"));

    testing::internal::CaptureStdout();
    Harness->GetGameplay()->ReloadCheckpoint();
    testing::internal::GetCapturedStdout();

    // The ally went with the level's objects; a later save reads no ally.
    EXPECT_EQ(world().GetAlly(), nullptr);
    EXPECT_TRUE(world().SaveCheckPointFile(false, nullptr, true));

    // Every objective names the new objects; the checkpoint's objective shows its marker.
    EXPECT_EQ(objectives().GetCurrentObjectiveId(), 1);
    const Objective* gallery = objectives().GetObjective(0);
    const Objective* kill = objectives().GetObjective(1);
    GameObject* exit = object("obj_exit");
    ASSERT_NE(exit, nullptr);
    EXPECT_EQ(kill->GetMarker(0), exit);
    EXPECT_EQ(kill->m_target, object("guard"));
    EXPECT_TRUE(exit->IsVisible());
    EXPECT_TRUE(exit->IsActive());
    for (int i = 0; i < 2; ++i)
    {
        GameObject* marker = gallery->GetMarker(i);
        ASSERT_NE(marker, nullptr);
        EXPECT_EQ(marker, object(gallery->GetMarkerName(i).c_str()));
        EXPECT_FALSE(marker->IsVisible());
    }
}

} // namespace
} // namespace test
} // namespace tarn
