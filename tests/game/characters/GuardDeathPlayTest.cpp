// The gallery's guard killed by a head shot in the running game, in this process on the sample
// folder that tools/mkapp writes, seen from the gallery's near side as a player sees him: he
// plays his fall at once (his head a good way down within a third of a second, while a player
// still watches where he stood), lies on the floor when it has played, and his body stays there
// (spawned and drawn) seconds later. With TARN_SCREENSHOT set the frames during the fall are
// kept. (One run of the game per process.)

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "engine/scene/ISceneNode.h"
#include "game/characters/Character.h"
#include "game/world/SceneObject.h"
#include "platform/testing.h"
#include "tests/game/app/FrameClock.h"
#include "tests/game/app/FrontEndTaps.h"
#include "tests/game/app/PlayFrame.h"
#include "tests/game/app/SampleFolder.h"
#include "tests/game/app/Screenshot.h"
#include "tests/game/characters/SampleSoldier.h"

namespace {

using korin::core::vector3d;

constexpr std::uint64_t kMostFrames = 3000;
constexpr std::uint32_t kFrameMs = 33;
// The guard is killed once he is on his way to cover, standing; then watched this long.
constexpr std::uint64_t kKillAfter = 40, kWatch = 100;

// The gallery's floor.
constexpr float kFloor = 10.f;

// The height of the guard's head bone over the floor; a negative value without a figure.
float headHeight(Character& guard)
{
    SceneObject* object = guard.Validate3DObject();
    korin::scene::ISceneNode* root = object ? object->GetRootNode() : nullptr;
    korin::scene::ISceneNode* head = root ? root->getSceneNodeFromName("Bip01_Head") : nullptr;
    if (!head)
        return -1.f;
    root->updateAbsolutePosition(true);
    return head->getAbsolutePosition().Y - kFloor;
}

TEST(GuardDeathPlayTest, TheGuardKilledByAHeadShotFallsAtOnceAndHisBodyStays)
{
    tarn::test::InProcessSample run{"tarn_guard_death"};
    ASSERT_TRUE(run.ready());
    tarn::test::FrontEndTaps taps;
    std::uint64_t start = 0, killed = 0;
    float standing = -1.f, atThird = -1.f, lying = -1.f;
    bool fell = false, keptSpawned = false, keptVisible = false;
    std::string states;

    tarn::test::FrameClock clock{kFrameMs};
    clock.onFramePresented(
        [&](std::uint64_t frame)
        {
            if (taps.Skip(frame, kMostFrames))
                return;
            auto [gameplay, world, playing, player, hud] = tarn::test::playFrame();
            if (!start)
            {
                if (!taps.Reach(frame, playing) || !tarn::test::eyesOpen(*player))
                    return;
                // In the gallery, short of the low wall: the guard sees him and sets off for cover.
                tarn::test::warpTo(*player, vector3d<float>(0.f, player->GetPosition().Y, 930.f), 0.f);
                start = frame;
                return;
            }
            // This run is about the guard's death: the player outlives his fire.
            player->m_health = 100.f;
            auto* guard = dynamic_cast<Character*>(tarn::test::objectByName(world, "guard"));
            if (!guard)
            {
                platform::testing::postExit();
                return;
            }
            if (!killed)
            {
                if (frame < start + kKillAfter)
                    return;
                standing = headHeight(*guard);
                guard->DamageHealth(player, 300.f, Character::DAMAGE_HEADSHOT);
                killed = frame;
                return;
            }
            const std::uint64_t since = frame - killed;
            const std::string state = tarn::test::soldierStateName(*guard);
            if (states.empty() || states.substr(states.rfind(' ') + 1) != state)
                states += " " + state;
            fell = fell || tarn::test::playsAnimation(guard, "soldier_death_1_bdae");
            // A third of a second: 10 frames.
            if (since == 10)
            {
                atThird = headHeight(*guard);
                tarn::test::screenshotAs("_third");
            }
            if (since == kWatch)
            {
                lying = headHeight(*guard);
                keptSpawned = !guard->IsUnspawned();
                keptVisible = guard->IsVisible();
                tarn::test::screenshotAs("_lying");
                platform::testing::postExit();
            }
        });
    ::testing::internal::CaptureStdout();
    const int status = TarnGame::instance().start();
    ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(run.Leave());
    EXPECT_EQ(status, 0);
    ASSERT_NE(killed, 0u) << "the guard was not killed";
    SCOPED_TRACE("states after the kill:" + states);
    // Standing, a head shot's death is the fall on the back.
    EXPECT_TRUE(fell);
    ASSERT_GT(standing, 100.f);
    // A third of a second on, his head has come down by a fifth of its height at least.
    EXPECT_LT(atThird, standing * 0.8f) << "standing " << standing;
    // Three seconds on he lies on the floor, and his body is still there.
    EXPECT_LT(lying, 40.f);
    EXPECT_TRUE(keptSpawned);
    EXPECT_TRUE(keptVisible);
    EXPECT_NE(states.find("dead"), std::string::npos);
}

} // namespace
