// The sample's own mission as the level writes it, in play: past the gallery's guard the
// objectives lead to the foot of the vault's ramp before the exit on the platform (from the
// vault's floor the platform's top reads as floor).

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "game/objects/GameObject.h"
#include "game/objects/TriggerZone.h"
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

class SampleMissionTest : public SampleGameplayTest
{
protected:
    // The sample's own objectives, as its descriptor names them.
    void Prepare(LevelFolder& level) override
    {
        level.descriptor.objectivesResource = level.objectivesId;
        level.rewriteDescriptor();
    }
    GameObject* object(const char* name) const
    {
        int count = 0;
        return world().GetGameObjectByName(nullptr, count, name);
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
    // On the ramp's first tile, straight ahead of the vault doorway's passage (x 200 to 400), well
    // short of the platform (z 2100).
    const vector3d<float> at = foot->GetPosition();
    EXPECT_TRUE(at.X > 200 && at.X < 400 && at.Z > 1800 && at.Z < 1900) << at.X << ", " << at.Z;
    // The objective ends anywhere on the ramp, not only under the marker: its zone covers the
    // whole ramp (x 200 to 400, z 1800 to 2100) and triggers the marker.
    auto* zone = dynamic_cast<TriggerZone*>(object(sample::RampZone));
    ASSERT_NE(zone, nullptr) << "no zone over the ramp";
    const auto& box = zone->GetZone(0);
    EXPECT_NEAR(box.MinEdge.X, 200.f, 0.5f);
    EXPECT_NEAR(box.MaxEdge.X, 400.f, 0.5f);
    EXPECT_NEAR(box.MinEdge.Z, 1800.f, 0.5f);
    EXPECT_GT(box.MaxEdge.Z, 2100.f);
    EXPECT_TRUE(zone->TestTrigger(foot));
    const Objective* exit = objectives().GetObjective(3);
    ASSERT_NE(exit, nullptr);
    GameObject* exitMarker = object("obj_exit");
    ASSERT_NE(exitMarker, nullptr);
    EXPECT_EQ(exit->m_target, exitMarker);
    // The arrow leads to a point under the square's middle. The objective counts as reached where
    // the eyes come within the world's reach of its marker (a squared distance of 15000), but
    // only the exit zone ends the level: the marker lies deeper under the platform's top (130)
    // than that reach, so that no eye on the platform, crouched or looking down, completes the
    // objective short of the zone. The zone completes it.
    const vector3d<float> mark = exitMarker->GetPosition();
    EXPECT_NEAR(mark.X, 300.f, 1.f);
    EXPECT_NEAR(mark.Z, 2250.f, 1.f);
    EXPECT_LT(mark.Y, 130.f - std::sqrt(15000.f)) << "an eye on the platform reaches the exit's marker";
    auto* exitZone = dynamic_cast<TriggerZone*>(object(sample::ExitZone));
    ASSERT_NE(exitZone, nullptr);
    EXPECT_TRUE(exitZone->TestTrigger(exitMarker)) << "the exit zone does not complete the objective";
}

} // namespace
} // namespace test
} // namespace tarn
