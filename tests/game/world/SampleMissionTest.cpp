// The sample's own mission as the level writes it, in play: past the gallery's guard the
// objectives lead to the foot of the vault's ramp before the exit on the platform (from the
// vault's floor the platform's top reads as floor).

#include <gtest/gtest.h>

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
    // On the ramp's first tile, in the vault's middle, well short of the platform (z 2100).
    const vector3d<float> at = foot->GetPosition();
    EXPECT_TRUE(at.X > -100 && at.X < 100 && at.Z > 1800 && at.Z < 1900) << at.X << ", " << at.Z;
    // The objective ends anywhere on the ramp, not only under the marker: its zone covers the
    // whole ramp (x -100 to 100, z 1800 to 2100) and triggers the marker.
    auto* zone = dynamic_cast<TriggerZone*>(object(sample::RampZone));
    ASSERT_NE(zone, nullptr) << "no zone over the ramp";
    const auto& box = zone->GetZone(0);
    EXPECT_NEAR(box.MinEdge.X, -100.f, 0.5f);
    EXPECT_NEAR(box.MaxEdge.X, 100.f, 0.5f);
    EXPECT_NEAR(box.MinEdge.Z, 1800.f, 0.5f);
    EXPECT_GT(box.MaxEdge.Z, 2100.f);
    EXPECT_TRUE(zone->TestTrigger(foot));
    const Objective* exit = objectives().GetObjective(3);
    ASSERT_NE(exit, nullptr);
    GameObject* exitMarker = object("obj_exit");
    ASSERT_NE(exitMarker, nullptr);
    EXPECT_EQ(exit->m_target, exitMarker);
    // The arrow leads to a point over the square's middle, above the platform's top (130).
    const vector3d<float> mark = exitMarker->GetPosition();
    EXPECT_NEAR(mark.X, 0.f, 1.f);
    EXPECT_NEAR(mark.Z, 2250.f, 1.f);
    EXPECT_GT(mark.Y, 130.f + 20.f) << "the exit's marker lies on the platform's floor";
    // The objective counts as reached where the eyes come within the world's reach of its marker
    // (a squared distance of 15000), and only the exit zone ends the level: a standing player
    // whose eyes reach the marker stands in the zone. Around the zone, just outside it, his eyes
    // (165 over the platform, up to 30 ahead of his middle, toward the marker) are out of reach.
    auto* exitZone = dynamic_cast<TriggerZone*>(object(sample::ExitZone));
    ASSERT_NE(exitZone, nullptr);
    const auto& inside = exitZone->GetZone(0);
    const float eyeY = 130.f + 165.f;
    for (float t = 0.f; t <= 1.f; t += 0.125f)
    {
        const float x0 = inside.MinEdge.X - 1.f, x1 = inside.MaxEdge.X + 1.f;
        const float z0 = inside.MinEdge.Z - 1.f, z1 = inside.MaxEdge.Z + 1.f;
        const float along = x0 + (x1 - x0) * t, across = z0 + (z1 - z0) * t;
        for (const vector3d<float> body : {vector3d<float>(along, 0.f, z0), vector3d<float>(along, 0.f, z1),
                                           vector3d<float>(x0, 0.f, across), vector3d<float>(x1, 0.f, across)})
        {
            vector3d<float> toward(mark.X - body.X, 0.f, mark.Z - body.Z);
            toward.setLength(30.f);
            const vector3d<float> eye(body.X + toward.X, eyeY, body.Z + toward.Z);
            EXPECT_GT(eye.getDistanceFromSQ(mark), 15000.f) << "reached from " << body.X << ", " << body.Z;
        }
    }
}

} // namespace
} // namespace test
} // namespace tarn
