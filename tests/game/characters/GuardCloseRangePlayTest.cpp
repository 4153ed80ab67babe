// The gallery's guard against a newcomer who runs straight in, in the running game, in this
// process on the sample folder that tools/mkapp writes, started from the front end as a player
// starts it. Held forward, the stick runs the player through the open door and across the
// gallery to the low wall, a few steps from the guard's cover. Standing there in the guard's
// view, he must have the time the README promises: no round lands within a second and a half of
// the guard's alert, and five seconds of the guard's fire cost at most a third of his health.
// (One run of the game per process: the game object is the process's.)

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>

#include "game/characters/Character.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/World.h"
#include "platform/testing.h"
#include "tests/game/app/FrameClock.h"
#include "tests/game/app/FrontEndTaps.h"
#include "tests/game/app/PlayFrame.h"
#include "tests/game/app/SampleFolder.h"

namespace
{

constexpr std::uint64_t kMostFrames = 2000;
// The tablet's 60 Hz.
constexpr std::uint32_t kFrameMs = 16;
// Where the run ends: on the gallery's middle line, against the front of the low wall (z 1190),
// 250 short of the guard's cover behind it.
constexpr float kStandX = 0.f, kStandZ = 1150.f;
// What the README promises the player who stands in the guard's view.
constexpr int kFirstHitMs = 1500;
constexpr int kEnduredMs = 5000;
constexpr float kMostDamage = 34.f;
// Frames the guard is given to see the player.
constexpr std::uint64_t kAlertFrames = 300;

TEST(GuardCloseRangePlayTest, APlayerAtTheLowWallHasTimeToAnswer)
{
    tarn::test::InProcessSample run{"tarn_guard_close"};
    ASSERT_TRUE(run.ready());

    tarn::test::FrontEndTaps taps;
    std::ostringstream failure;
    bool placed = false, done = false;
    std::uint64_t placedFrame = 0;
    int alertClock = -1, firstHitClock = -1;
    float damage = 0.f;
    std::string hitLog;

    tarn::test::FrameClock clock{kFrameMs};
    clock.onFramePresented(
        [&](std::uint64_t frame)
        {
            if (taps.Skip(frame, kMostFrames))
                return;
            if (done)
                return;
            auto [gameplay, world, playing, player, hud] = tarn::test::playFrame();
            if (!placed)
            {
                if (!taps.Reach(frame, playing))
                    return;
                // Where the run across the gallery ends, facing on toward the guard.
                korin::core::vector3d<float> at = player->GetPosition();
                at.X = kStandX;
                at.Z = kStandZ;
                player->SetPosition(at);
                if (CustomSceneManager* scene = world->GetSceneManager())
                    if (SceneRoom* room = scene->PickRoom(at + korin::core::vector3d<float>(0.f, 50.f, 0.f)))
                        player->ChangeRoom(room);
                player->NeedsSync();
                placed = true;
                placedFrame = frame;
                return;
            }
            auto* guard = dynamic_cast<Character*>(tarn::test::objectByName(world, "guard"));
            if (!player || !guard)
            {
                failure << "no player or guard at frame " << frame;
                done = true;
                platform::testing::postExit();
                return;
            }
            const int now = world->GetWorldClock();
            if (alertClock < 0 && guard->m_awarenessLevel >= 3 && guard->m_detectedEnemy == player)
                alertClock = now;
            if (alertClock < 0 && frame > placedFrame + kAlertFrames)
            {
                failure << "the guard never saw the player";
                done = true;
            }
            // Every hit counted, the player kept at full health so that he stands it out.
            const float lost = static_cast<float>(player->m_maxHealth) - player->m_health;
            if (lost > 0.f)
            {
                if (firstHitClock < 0)
                    firstHitClock = now;
                damage += lost;
                hitLog += std::to_string(now - alertClock) + ":" + std::to_string(static_cast<int>(lost)) + " ";
                player->m_health = static_cast<float>(player->m_maxHealth);
            }
            if (alertClock >= 0 && now >= alertClock + kEnduredMs)
                done = true;
            if (done)
                platform::testing::postExit();
        });

    std::string printed;
    EXPECT_EQ(tarn::test::runGameToExit(run, printed), 0);
    ASSERT_EQ(failure.str(), "") << printed;
    ASSERT_GE(alertClock, 0);
    EXPECT_TRUE(firstHitClock < 0 || firstHitClock - alertClock >= kFirstHitMs) << "hits (ms after the alert:damage) " << hitLog;
    EXPECT_LE(damage, kMostDamage) << "hits (ms after the alert:damage) " << hitLog;
}

} // namespace
