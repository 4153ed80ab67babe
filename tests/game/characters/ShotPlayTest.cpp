// The player's view under fire in the running game, in this process on the sample folder that
// tools/mkapp writes: the guard's shot that hits the player shakes the view (the camera the scene
// draws through turns, and two pictures a frame apart differ while two a frame apart after the
// shake do not); a shot of the player measures the view's rise from its own start, which lifts
// the HUD's reticle; three quick kills start the kill cam: the world slows, the HUD frames the
// cut scene, the kill cam's post effect runs, and the guard's shots do not hurt the player.
// (One run of the game per process: the game object is the process's.)

#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/quaternion.h"
#include "engine/scene/ICameraSceneNode.h"
#include "game/app/Constants.h"
#include "game/app/platform/TarnGame.h"
#include "game/characters/Character.h"
#include "game/characters/FPArms.h"
#include "game/ui/Hud.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/Gameplay.h"
#include "platform/testing.h"
#include "tests/game/app/FrameClock.h"
#include "tests/game/app/PlayFrame.h"
#include "tests/game/app/SampleFolder.h"

namespace
{

constexpr std::uint64_t kMostFrames = 3000;
constexpr std::uint32_t kFrameMs = 16;
constexpr std::uint64_t kPatience = 400;
// The kill cam's chance is full once the cooldown after the level's start has run out (10 s).
constexpr std::uint64_t kCooldownPatience = 1200;

struct Seen
{
    // Shake: how far the drawing camera's view turned while shaking, and after it stopped.
    float shakeAngle = 0.f, leftAngle = 1.f;
    bool shotHurt = false;
    // Pixels that differ between two pictures a frame apart, while shaking and after.
    long shakingDiffer = 0, stillDiffer = -1;
    // The kill cam: started by the third kill, the world's speed, the HUD's cut-scene frame, the
    // post effect, the player's cut scene, and the health before and after the guard's shots.
    bool killCamStarted = false, thirdKillStarted = false, hudCutScene = false, playerCutScene = false;
    float speed = 1.f, slowedSpeed = 0.f;
    int postEffect = -1, killCamEffect = -2;
    float healthBefore = 0.f, healthAfter = -1.f;
    int shotsTaken = 0;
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

// The picture last presented (the pbuffer keeps it), as RGBA rows.
std::vector<std::uint8_t> picture()
{
    GLint view[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, view);
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(view[2]) * static_cast<std::size_t>(view[3]) * 4u);
    if (!rgba.empty())
        glReadPixels(0, 0, view[2], view[3], GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
}

// Pixels that differ between two pictures in the band of the scene between the HUD's controls
// and the hands below and the objective text that blinks at the top, left of the gun, which
// bobs with the hands at the hip while the view stands still.
long differingPixels(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int width, int height)
{
    if (a.size() != b.size() || a.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4u)
        return -1;
    long count = 0;
    for (int y = height * 40 / 100; y < height * 80 / 100; ++y)
        for (int x = 0; x < width * 55 / 100; ++x)
        {
            const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4u;
            if (std::abs(a[at] - b[at]) + std::abs(a[at + 1] - b[at + 1]) + std::abs(a[at + 2] - b[at + 2]) > 6)
                ++count;
        }
    return count;
}

korin::core::quaternion pitched(float angle)
{
    korin::core::quaternion q;
    q.set(angle, 0.f, 0.f);
    return q;
}

TEST(ShotPlayTest, AShotShakesTheViewTheRecoilLiftsTheReticleAndThreeQuickKillsStartTheKillCam)
{
    tarn::test::InProcessSample run{"tarn_shot_play"};
    ASSERT_TRUE(run.ready());

    enum Phase
    {
        kStart,
        kShot,
        kShaking,
        kStill,
        kRecoil,
        kCooldown,
        kKills,
        kKillCam,
        kDone
    };
    Phase phase = kStart;
    tarn::test::FrontEndTaps taps;
    std::uint64_t phaseFrame = 0;
    Seen seen;
    std::string where;
    korin::core::vector3d<float> before;
    std::vector<std::uint8_t> first;
    float healthAtShot = 0.f;
    auto next = [&](Phase to, std::uint64_t frame)
    {
        phase = to;
        phaseFrame = frame;
    };

    // The game's time moves by the frames: the kill cam lasts as many frames however busy the
    // machine.
    tarn::test::FrameClock clock{kFrameMs};
    clock.onFramePresented(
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
            const std::uint64_t patience = phase == kCooldown ? kCooldownPatience : kPatience;
            if (phase > kStart && phase < kDone && frame > phaseFrame + patience)
            {
                where = "phase " + std::to_string(phase) + " waited";
                phase = kDone;
            }
            FPArms* arms = player ? player->GetFPArms() : nullptr;
            CustomSceneManager* scene = world ? world->GetSceneManager() : nullptr;
            korin::scene::ICameraSceneNode* drawn = scene ? scene->getFinalActiveCamera() : nullptr;
            auto* guard = dynamic_cast<Character*>(tarn::test::objectByName(world, "guard"));
            if (phase > kStart && phase < kDone && (!arms || !drawn || !guard))
            {
                where = "no arms, camera or guard in phase " + std::to_string(phase);
                phase = kDone;
            }
            GLint view[4] = {0, 0, 0, 0};
            glGetIntegerv(GL_VIEWPORT, view);
            // The guard fires at the player from where he stands.
            const auto guardFires = [&]
            {
                guard->SetShootTarget(player);
                guard->PerformAction_Shoot(-1);
            };
            // The hurt effect's flush would change the picture as well as the shake: it is put
            // out, so that what differs is the shake's.
            if (phase == kShaking || phase == kStill)
                gameplay->StopPostEffect(false);
            switch (phase)
            {
            case kStart:
                if (taps.Reach(frame, playing))
                {
                    next(kShot, frame);
                    taps.WaitUntil(frame + 30);
                }
                break;
            case kShot:
                // The player stands still: only the shake turns the view.
                if (!arms->IsShaking())
                {
                    before = facing(*drawn);
                    healthAtShot = player->m_health;
                    guardFires();
                    if (arms->IsShaking())
                    {
                        seen.shotHurt = player->m_health < healthAtShot;
                        next(kShaking, frame);
                    }
                }
                break;
            case kShaking:
                if (frame == phaseFrame + 2)
                    first = picture();
                else if (frame == phaseFrame + 3)
                {
                    seen.shakingDiffer = differingPixels(first, picture(), view[2], view[3]);
                    seen.shakeAngle = angleBetween(before, facing(*drawn));
                }
                else if (frame > phaseFrame + 3 && !arms->IsShaking())
                    next(kStill, frame);
                break;
            case kStill:
                if (frame == phaseFrame + 2)
                    first = picture();
                else if (frame == phaseFrame + 3)
                {
                    seen.stillDiffer = differingPixels(first, picture(), view[2], view[3]);
                    seen.leftAngle = angleBetween(before, facing(*drawn));
                    next(kRecoil, frame);
                }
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
                next(kCooldown, frame);
                break;
            }
            case kCooldown:
                // A kill cam soon after the level's start is unlikely; once the cooldown ran out
                // the third quick kill starts it for sure.
                if (arms->GetKillCamCooldown() == 0 && !player->IsPerformingAction())
                    next(kKills, frame);
                break;
            case kKills:
            {
                // Three kills in one moment, each told to the arms as a shot's kill tells them.
                const bool firstTwo = arms->TryStartKillCam(guard, true) || arms->TryStartKillCam(guard, true);
                seen.thirdKillStarted = !firstTwo && arms->TryStartKillCam(guard, true);
                seen.healthBefore = player->m_health;
                next(kKillCam, frame);
                break;
            }
            case kKillCam:
                // The guard keeps firing; a hit of any kind but a script's leaves the player whole.
                guardFires();
                player->DamageHealth(guard, 10.f, Character::DAMAGE_NORMAL);
                ++seen.shotsTaken;
                if (frame == phaseFrame + 10)
                {
                    seen.killCamStarted = arms->GetKillCamTimeLeft() > 0;
                    seen.speed = world->GetTargetSpeedFactor();
                    seen.slowedSpeed = static_cast<float>(GetConstant(37, 7)) / 100.f;
                    seen.killCamEffect = GetConstant(49, 2);
                    seen.hudCutScene = hud && hud->IsInCutScene();
                    seen.postEffect = gameplay->GetPostEffectControl().GetRunningEffect();
                    seen.playerCutScene = player->IsInCutscene();
                }
                if (frame == phaseFrame + 20)
                {
                    seen.healthAfter = player->m_health;
                    // The run ends inside the kill cam: its last picture shows it.
                    phase = kDone;
                }
                break;
            case kDone:
                break;
            }
            if (phase == kDone)
                platform::testing::postExit();
        });

    std::string printed;
    const int status = tarn::test::runGameToExit(run, printed);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(phase, kDone) << printed;
    EXPECT_EQ(where, "");
    // The guard's hit hurts and shakes the camera the scene draws through; its end turns it back.
    EXPECT_TRUE(seen.shotHurt);
    EXPECT_GT(seen.shakeAngle, 1e-4f);
    EXPECT_LT(seen.leftAngle, 1e-4f);
    // Two pictures a frame apart differ while the view shakes, and not once it has stopped.
    EXPECT_GT(seen.shakingDiffer, 100);
    EXPECT_EQ(seen.stillDiffer, 0);
    // The rise is measured from the shot's start, and the HUD lifts the reticle by it.
    EXPECT_NEAR(seen.recoilAtShot, 0.f, 1e-4f);
    EXPECT_NEAR(std::fabs(seen.recoilAfter), 0.1f, 1e-3f);
    EXPECT_NEAR(seen.reticleLift, seen.expectedLift, 1e-3f);
    EXPECT_GT(std::fabs(seen.reticleLift), 1.f);
    // The third quick kill starts the kill cam: slowed to 37/7 %, in the HUD's cut-scene frame,
    // with the kill cam's post effect, the player in its cut scene and not hurt by any shot.
    EXPECT_TRUE(seen.thirdKillStarted);
    EXPECT_TRUE(seen.killCamStarted);
    EXPECT_FLOAT_EQ(seen.speed, seen.slowedSpeed);
    EXPECT_TRUE(seen.hudCutScene);
    EXPECT_EQ(seen.postEffect, seen.killCamEffect);
    EXPECT_TRUE(seen.playerCutScene);
    EXPECT_GT(seen.shotsTaken, 10);
    EXPECT_FLOAT_EQ(seen.healthAfter, seen.healthBefore);
}

} // namespace
