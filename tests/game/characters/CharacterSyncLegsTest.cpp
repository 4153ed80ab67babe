// The legs of a copy that the network drives, on a figure with walking animations: the mixed
// animation of the way it travelled plays on the background layer, advanced by the distance
// over the cycle, and a copy standing still or dead returns to its state's animation.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/app/Constants.h"
#include "game/characters/Character.h"
#include "tests/game/objects/ObjectModelFixture.h"
#include "tests/game/world/WorldFixture.h"
#include "tools/writers/ConstantsWriter.h"
#include "tools/writers/GameConstants.h"

namespace tarn {
namespace test {
namespace {

using korin::core::vector3d;
typedef vector3d<float> V3;

constexpr int k_cycle = 200;

class Copy : public Character
{
public:
    Copy(World& world, SceneObject* figure) : Character(game::ClassCharacter, nullptr, world)
    {
        m_flags = m_initialFlags = static_cast<std::uint32_t>(game::objectFlag(18));
        m_health = 100.f;
        m_sceneObject = figure;
        int size = 0;
        MP_CreateSyncState(size);
    }
    // The figure is the test's.
    ~Copy() override { m_sceneObject = nullptr; }
    void Stances(int mixed)
    {
        m_slaveStances = new SlaveStance[k_slaveStanceCount];
        for (int i = 0; i < k_slaveStanceCount; ++i)
        {
            m_slaveStances[i].forwardRight = m_slaveStances[i].forwardLeft = m_slaveStances[i].backwardRight = -1;
            m_slaveStances[i].backwardLeft = mixed;
            m_slaveStances[i].cycleDistance = k_cycle;
        }
    }
    void MoveTo(const V3& p) { m_position = p; }
};

class SyncLegsTest : public WorldFixture
{
protected:
    void SetUp() override
    {
        WorldFixture::SetUp();
        startDevice();
        Figure = animatedFigure();
        Figure->InitBackgroundAnimators(true, true);
        Mixed = Figure->FindMixedAnim(Walk, Turn);
        ConstantsWriter constants;
        game::gameConstants([&constants](int group, int index, std::int32_t value) { constants.set(group, index, value); });
        const std::string bytes = constants.finish();
        LoadConstants(bytes.data(), static_cast<int>(bytes.size()));
        Level = std::make_unique<ModelWorld>();
    }
    void TearDown() override
    {
        Level.reset();
        WorldFixture::TearDown();
    }
    SceneObject* Figure = nullptr;
    int Mixed = -1;
    std::unique_ptr<ModelWorld> Level;
};

TEST_F(SyncLegsTest, AMovingCopyPlaysTheMixOfItsWayAndAStandingOneStops)
{
    ASSERT_GE(Mixed, 2);
    Copy copy(*Level, Figure);
    copy.Stances(Mixed);
    copy.GetSyncRecord()->bytes[9] = 0x02; // moving
    copy.UpdateSlaveLegAnim(); // learns where it stands

    // Yaw 0 faces +z: 30 units along +x and 40 back is backward and to the side (entry 4).
    copy.MoveTo(V3(30.f, 0.f, -40.f));
    const int before = Figure->GetBackgroundTime();
    copy.UpdateSlaveLegAnim();
    EXPECT_EQ(Figure->GetBackgroundAnim(), Mixed);
    EXPECT_TRUE(Figure->IsMotionFilterOn());
    // 50 units of 200 a cycle: a quarter of the animation's length.
    EXPECT_NEAR(Figure->GetBackgroundTime() - before, Figure->GetAnimLength(Mixed) * 50 / k_cycle, 1);

    copy.GetSyncRecord()->bytes[9] = 0x00;
    copy.UpdateSlaveLegAnim();
    EXPECT_EQ(Figure->GetBackgroundAnim(), -1);
    EXPECT_FALSE(Figure->IsMotionFilterOn());
}

} // namespace
} // namespace test
} // namespace tarn
