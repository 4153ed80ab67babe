// The player's view under fire in the running game, in this process on the sample folder that
// tools/mkapp writes: a shake turns the camera the scene draws through and stopping it puts the
// view back; a shot measures the view's rise from its own start, which lifts the HUD's reticle.
// (One run of the game per process: the game object is the process's.)

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "engine/core/quaternion.h"
#include "engine/scene/ICameraSceneNode.h"
#include "game/app/Constants.h"
#include "game/app/platform/TarnGame.h"
#include "game/characters/Character.h"
#include "game/characters/FPArms.h"
#include "game/ui/Hud.h"
#include "game/world/CustomSceneManager.h"
#include "platform/testing.h"
#include "tests/game/app/PlayFrame.h"
#include "tests/game/app/SampleFolder.h"

namespace
{

constexpr std::uint64_t kMostFrames = 2000;
constexpr std::uint64_t kPatience = 400;

struct Seen
{
    // Shake: how far the drawing camera's view turned while shaking, and after it stopped.
    float shakeAngle = 0.f, leftAngle = 1.f;
    // Recoil: the view's rise right at the shot and after the dummy rose, the reticle's lift.
    float recoilAtShot = 1.f, recoilAfter = 0.f, reticleLift = 0.f, expectedLift = 0.f;
};

// The angle (radians) between two directions.
float angleBetween(korin::core::vector3d<float> a, korin::core::vector3d<float> b)
{
    a.normalize();
    b.normalize();
    return std::acos(std::clamp(a.dotProduct(b), -1.f, 1.f));
}

// Where the camera looks, from its absolute transformation as the scene last drew it.
korin::core::vector3d<float> facing(const korin::scene::ICameraSceneNode& camera)
{
    korin::core::vector3d<float> forward(0.f, 0.f, 1.f);
    camera.getAbsoluteTransformation().rotateVect(forward);
    return forward;
}

korin::core::quaternion pitched(float angle)
{
    korin::core::quaternion q;
    q.set(angle, 0.f, 0.f);
    return q;
}

TEST(ShotPlayTest, AShakeTurnsTheDrawnViewAndAShotLiftsTheReticleByTheRiseSinceIt)
{
    tarn::test::InProcessSample run{"tarn_shot_play"};
    ASSERT_TRUE(run.ready());

    enum Phase
    {
        kStart,
        kShake,
        kShaking,
        kStill,
        kRecoil,
        kDone
    };
    Phase phase = kStart;
    tarn::test::FrontEndTaps taps;
    std::uint64_t phaseFrame = 0;
    Seen seen;
    std::string where;
    korin::core::vector3d<float> before;
    auto next = [&](Phase to, std::uint64_t frame)
    {
        phase = to;
        phaseFrame = frame;
    };

    platform::testing::onFramePresented(
        [&](std::uint64_t frame)
        {
            if (taps.Skip(frame, kMostFrames))
                return;
            auto [gameplay, world, playing, player, hud] = tarn::test::playFrame();
            if (phase > kStart && phase < kDone && (!player || !world))
            {
                where = "the level left in phase " + std::to_string(phase);
                phase = kDone;
            }
            if (phase > kStart && phase < kDone && frame > phaseFrame + kPatience)
            {
                where = "phase " + std::to_string(phase) + " waited";
                phase = kDone;
            }
            FPArms* arms = player ? player->GetFPArms() : nullptr;
            CustomSceneManager* scene = world ? world->GetSceneManager() : nullptr;
            korin::scene::ICameraSceneNode* drawn = scene ? scene->getFinalActiveCamera() : nullptr;
            if (phase > kStart && phase < kDone && (!arms || !drawn))
            {
                where = "no arms or camera in phase " + std::to_string(phase);
                phase = kDone;
            }
            switch (phase)
            {
            case kStart:
                if (taps.Reach(frame, playing))
                {
                    next(kShake, frame);
                    taps.WaitUntil(frame + 30);
                }
                break;
            case kShake:
                // The player stands still: only the shake turns the view.
                before = facing(*drawn);
                arms->StartShake(GetConstant(61, 6));
                next(kShaking, frame);
                break;
            case kShaking:
                if (frame < phaseFrame + 4)
                    break;
                seen.shakeAngle = angleBetween(before, facing(*drawn));
                arms->StopShake();
                next(kStill, frame);
                break;
            case kStill:
                if (frame < phaseFrame + 3)
                    break;
                seen.leftAngle = angleBetween(before, facing(*drawn));
                next(kRecoil, frame);
                break;
            case kRecoil:
            {
                // A view already tilted when the shot starts: the rise counts from there.
                korin::scene::ISceneNode* dummy = arms->FindDummy("FPSCamCutscene_Dummy");
                if (!dummy)
                {
                    where = "no cut-scene dummy";
                    phase = kDone;
                    break;
                }
                if (player->IsPerformingAction())
                    break;
                const korin::core::quaternion rest = dummy->getRotation();
                dummy->setRotation(pitched(-0.2f));
                player->StartAction_Shoot();
                seen.recoilAtShot = arms->GetCameraRecoil();
                dummy->setRotation(pitched(-0.3f));
                seen.recoilAfter = arms->GetCameraRecoil();
                seen.reticleLift = hud ? -hud->ReticleRecoilOffset().Y : 0.f;
                seen.expectedLift = 305.f / drawn->getFOV() * seen.recoilAfter;
                player->EndAction_Shoot();
                dummy->setRotation(rest);
                phase = kDone;
                break;
            }
            case kDone:
                platform::testing::postExit();
                break;
            }
        });

    ::testing::internal::CaptureStdout();
    const int status = TarnGame::instance().start();
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(run.Leave());

    EXPECT_EQ(status, 0);
    ASSERT_EQ(phase, kDone) << printed.substr(printed.size() > 4000 ? printed.size() - 4000 : 0);
    // The shake turns the camera the scene draws through; stopping it turns it back.
    EXPECT_GT(seen.shakeAngle, 1e-4f) << where;
    EXPECT_LT(seen.leftAngle, 1e-4f) << where;
    // The rise is measured from the shot's start, and the HUD lifts the reticle by it.
    EXPECT_NEAR(seen.recoilAtShot, 0.f, 1e-4f) << where;
    EXPECT_NEAR(std::fabs(seen.recoilAfter), 0.1f, 1e-3f) << where;
    EXPECT_NEAR(seen.reticleLift, seen.expectedLift, 1e-3f) << where;
    EXPECT_GT(std::fabs(seen.reticleLift), 1.f) << where;
}

} // namespace
