// The sample's own mission as the level writes it, in play: past the gallery's guard the
// objectives lead to the foot of the vault's ramp before the exit on the platform (from the
// vault's floor the platform's top reads as floor), and entering the vault saves a checkpoint
// that a restart takes up there, with the guard still dead.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

#include "game/characters/Character.h"
#include "game/objects/GameObject.h"
#include "game/world/Gameplay.h"
#include "game/world/Objective.h"
#include "game/world/World.h"
#include "tests/game/world/SampleLevelFixture.h"
#include "tools/writers/SampleLevelWriter.h"
#include "tools/writers/SampleObjectsWriter.h"

using korin::core::vector3d;

namespace tarn {
namespace test {
namespace {

class SampleMissionTest : public SampleLevelTest
{
protected:
    // The sample's own objectives and checkpoint sets, as its descriptor names them.
    void Prepare(LevelFolder& level) override
    {
        level.descriptor.objectivesResource = level.objectivesId;
        level.descriptor.checkpointSets = level.descriptor.objectSets;
        level.rewriteDescriptor();
    }
    void SetUp() override
    {
        SampleLevelTest::SetUp();
        Gameplay::s_instance = Harness->GetGameplay();
    }
    void TearDown() override
    {
        Gameplay::s_instance = nullptr;
        SampleLevelTest::TearDown();
    }

    World& world() const { return *Harness->GetWorld(); }
    ObjectiveEngine& objectives() const { return *Harness->GetGameplay()->GetObjectiveEngine(); }
    Character& player() const { return *world().GetMainCharacter(); }
    GameObject* object(const char* name) const
    {
        int count = 0;
        return world().GetGameObjectByName(nullptr, count, name);
    }
    void updates(int count) const
    {
        testing::internal::CaptureStdout();
        for (int i = 0; i < count; ++i)
            Harness->Update(33);
        testing::internal::GetCapturedStdout();
    }
    // The checkpoint counter of the saved file: −1 a section's start, n the n-th checkpoint.
    static int savedCounter()
    {
        std::ifstream in(World::GetCheckPointFile(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.size() < 20)
            return -2;
        std::int32_t counter = 0;
        for (int i = 0; i < 4; ++i)
            counter |= static_cast<std::int32_t>(static_cast<unsigned char>(bytes[16 + std::size_t(i)])) << (8 * i);
        return counter;
    }
};

TEST_F(SampleMissionTest, PastTheGuardTheObjectivesLeadToTheRampsFootAndThenToTheExit)
{
    ASSERT_NE(objectives().GetRoot(), nullptr);
    EXPECT_EQ(objectives().GetObjective(1)->m_target, object("guard"));
    const Objective* ramp = objectives().GetObjective(2);
    ASSERT_NE(ramp, nullptr);
    GameObject* foot = object(sample::RampMarker);
    ASSERT_NE(foot, nullptr) << "no marker at the ramp's foot";
    EXPECT_EQ(ramp->m_target, foot);
    // On the ramp's first tiles, by the vault's -X wall, well short of the platform (z 2100).
    const vector3d<float> at = foot->GetPosition();
    EXPECT_TRUE(at.X > -390 && at.X < -200 && at.Z > 1700 && at.Z < 1800) << at.X << ", " << at.Z;
    const Objective* exit = objectives().GetObjective(3);
    ASSERT_NE(exit, nullptr);
    EXPECT_EQ(exit->m_target, object("obj_exit"));
}

TEST_F(SampleMissionTest, EnteringTheVaultSavesACheckpointThatARestartTakesUpWithTheGuardDead)
{
    auto* guard = static_cast<Character*>(object("guard"));
    ASSERT_NE(guard, nullptr);
    world().Start();
    updates(8);
    ASSERT_EQ(savedCounter(), -1) << "a new game saves its section's start";
    // The gallery reached, the guard killed: the ramp's objective is current.
    objectives().ResetToCheckPoint(1);
    testing::internal::CaptureStdout();
    guard->DamageHealth(nullptr, 100000.f, 0);
    testing::internal::GetCapturedStdout();
    updates(8);
    ASSERT_EQ(objectives().GetCurrentObjectiveId(), 2);
    // The player walks into the vault's doorway.
    const vector3d<float> doorway(0, player().GetPosition().Y, 1680);
    player().SetPosition(doorway);
    player().InitFloor();
    player().SnapOnFloor(false);
    player().InitRoom();
    updates(8);
    ASSERT_EQ(savedCounter(), 1) << "no checkpoint saved in the vault's doorway";

    testing::internal::CaptureStdout();
    Harness->GetGameplay()->ReloadCheckpoint();
    testing::internal::GetCapturedStdout();
    ASSERT_NE(world().GetMainCharacter(), nullptr);
    EXPECT_EQ(object("guard"), nullptr) << "the guard lives again";
    const vector3d<float> restored = player().GetPosition();
    EXPECT_LT(std::fabs(restored.Z - doorway.Z), 60.f);
    EXPECT_LT(std::fabs(restored.X - doorway.X), 60.f);
    // The objective the checkpoint was taken at: the ramp's.
    EXPECT_EQ(objectives().GetCurrentObjectiveId(), 2);
}

} // namespace
} // namespace test
} // namespace tarn
