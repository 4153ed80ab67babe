// Touch movement and camera: the pitch's drift back to rest, the yaw's wrap, the still view
// of restricted mode and the movement stick with the joystick on and off.

#include <algorithm>
#include <cmath>

#include "engine/scene/CCameraSceneNode.h"
#include "game/app/GameSettings.h"
#include "tests/game/ui/HudAimFixture.h"

using namespace tarn::test;

namespace {

constexpr float Pi = 3.14159265358979f;
constexpr float Degrees = Pi / 180.f;

class HudControlsTest : public HudAimFixture
{
protected:
    HUDControl* moveTip() { return control("Thumbstick_move_tip"); }
};

} // namespace

TEST_F(HudControlsTest, ThePitchDriftsBackToRestAfterTheDelayWithoutOvershooting)
{
    // At 90 degrees per second and 100 ms frames the pitch moves 9 degrees a frame towards
    // 10 degrees; the camera's gain of 1.5 must not carry it past.
    const float rest = aim::RestPitch * 0.1f * Degrees;
    Arms.m_pitch = 0.5f;
    hud().ResetCameraRecenterTimer();
    float previous = Arms.m_pitch;
    int frame = 0;
    for (; frame < aim::RecentreDelay / 100 - 1; ++frame)
    {
        hud().UpdateControls(100, false);
        EXPECT_FLOAT_EQ(Arms.m_pitch, 0.5f) << "still waiting, frame " << frame;
    }
    for (; frame < 12; ++frame)
    {
        hud().UpdateControls(100, false);
        EXPECT_LE(Arms.m_pitch, previous) << frame;
        EXPECT_GE(Arms.m_pitch, rest - 1e-6f) << frame;
        if (previous > rest + 9.f * Degrees)
        {
            EXPECT_NEAR(previous - Arms.m_pitch, 9.f * Degrees, 1e-5f) << frame;
        }
        previous = Arms.m_pitch;
    }
    EXPECT_NEAR(Arms.m_pitch, rest, 1e-6f);

    // From below, through the sights (whose gain is 0.5 and whose rest is 5 degrees).
    Player.IronSight = true;
    Arms.m_pitch = -0.2f;
    hud().m_recentreTimer = 0;
    for (int i = 0; i < 20; ++i)
    {
        hud().UpdateCameraRecenter(100);
        hud().m_pitch = Arms.m_pitch;
        hud().UpdateCameraMovement(100, false);
        hud().m_cameraInputY = 0.f;
        EXPECT_LE(Arms.m_pitch, aim::RestPitchSights * 0.1f * Degrees + 1e-6f) << i;
    }
    EXPECT_NEAR(Arms.m_pitch, aim::RestPitchSights * 0.1f * Degrees, 1e-6f);
}

TEST_F(HudControlsTest, TheYawWrapsIntoAHalfTurnEitherWay)
{
    const struct
    {
        float from, turn, to;
    } cases[] = {
        {3.1f, 0.1f, 3.2f - 2.f * Pi},
        {-3.1f, -0.1f, -3.2f + 2.f * Pi},
        {1.f, 0.5f, 1.5f},
        {3.0f, 6.5f, 9.5f - 4.f * Pi},
    };
    for (const auto& c : cases)
    {
        Player.SetRotation(korin::core::vector3d<float>(0.f, c.from, 0.f));
        hud().m_rotation = Player.GetRotation();
        hud().m_pitch = 0.f;
        hud().m_cameraInputX = c.turn / (aim::CameraGain * 0.01f);
        hud().m_cameraInputY = 0.f;
        hud().UpdateCameraMovement(33, false);
        EXPECT_NEAR(Player.GetRotation().Y, c.to, 1e-5f) << c.from << " + " << c.turn;
    }
}

TEST_F(HudControlsTest, RestrictedModeWithZeroLimitsKeepsTheViewStill)
{
    Player.SetRotation(korin::core::vector3d<float>(0.f, 1.f, 0.f));
    Arms.m_pitch = 0.2f;
    hud().m_restrictedLookLimits[0] = 0.f;
    hud().m_restrictedLookLimits[1] = 0.f;
    for (int frame = 0; frame < 3; ++frame)
    {
        hud().m_cameraInputX = 0.5f;
        hud().m_cameraInputY = -0.3f;
        hud().UpdateControls(33, true);
        EXPECT_EQ(Arms.m_horizontalLookOffset, 0.f);
        EXPECT_EQ(Arms.m_verticalLookOffset, 0.f);
        EXPECT_EQ(Player.GetRotation().Y, 1.f);
        EXPECT_EQ(Arms.m_pitch, 0.2f);
        EXPECT_EQ(hud().m_cameraInputX, 0.f);
    }

    // With limits the look offset follows the input up to them, and comes back when the
    // input does; the player's rotation never changes.
    hud().m_restrictedLookLimits[0] = 0.1f;
    hud().m_restrictedLookLimits[1] = 0.05f;
    hud().m_cameraInputX = 0.5f;
    hud().m_cameraInputY = 0.3f;
    hud().UpdateCameraMovement(33, true);
    EXPECT_FLOAT_EQ(Arms.m_horizontalLookOffset, 0.1f);
    EXPECT_FLOAT_EQ(Arms.m_verticalLookOffset, -0.05f);
    hud().m_cameraInputX = 0.02f;
    hud().m_cameraInputY = 0.f;
    hud().UpdateCameraMovement(33, true);
    EXPECT_FLOAT_EQ(Arms.m_horizontalLookOffset, 0.03f);
    EXPECT_FLOAT_EQ(Arms.m_verticalLookOffset, 0.f);
    EXPECT_EQ(Player.GetRotation().Y, 1.f);
}

TEST_F(HudControlsTest, TheMovementStickMovesThePlayerOnlyWhileTheJoystickIsActive)
{
    Gun.m_movementSlowdown = 0.2f;
    Player.m_movementInput[0] = korin::core::vector3d<float>(1.f, 0.f, 1.f);
    moveTip()->SetRelativePosition(HUDControl::Point(0.f, -40.f));
    const korin::core::vector2d<float> axes = hud().GetMoveJoystickValue();
    ASSERT_LT(axes.Y, -0.5f);

    hud().UpdateMovementControls(33);
    ASSERT_EQ(Player.Moves.size(), 1u);
    EXPECT_NEAR(Player.Moves.back().Z, -axes.Y * 0.8f, 1e-5f);
    EXPECT_NEAR(hud().m_movementMagnitude, -axes.Y, 1e-5f);
    EXPECT_EQ(Player.m_runTimer, 33);

    hud().ActivateJoystick(false);
    EXPECT_EQ(Player.m_movementInput[0], korin::core::vector3d<float>());
    for (int frame = 0; frame < 2; ++frame)
    {
        hud().UpdateMovementControls(33);
        EXPECT_EQ(Player.Moves.back(), korin::core::vector3d<float>());
        EXPECT_EQ(hud().m_movementMagnitude, 0.f);
        EXPECT_EQ(Player.m_runTimer, 0);
    }
    EXPECT_EQ(Player.Moves.size(), 3u);
}

TEST_F(HudControlsTest, TheDirectionOfAPointIsInDegreesFromTheCamerasHeadingBelow360)
{
    // The camera looks along +z from behind the player at the origin.
    korin::scene::CCameraSceneNode* camera = new korin::scene::CCameraSceneNode(
        -1, korin::core::vector3d<float>(0.f, 0.f, -5.f), korin::core::vector3d<float>(0.f, 0.f, 0.f));
    Scene->getRootSceneNode()->addChild(camera);
    camera->drop();
    Scene->setActiveCamera(camera);
    camera->updateAbsolutePosition(false);

    const float nan = std::nanf("");
    const struct
    {
        float x, z, degrees;
    } cases[] = {{0.f, 10.f, 0.f}, {-10.f, 0.f, 90.f}, {0.f, -10.f, 180.f}, {10.f, 0.f, 270.f},
                 {10.f, -0.0001f, 270.f}, {1e-7f, 10.f, 0.f}, {nan, 1.f, 0.f}};
    for (const auto& c : cases)
    {
        const float d =
            hud().GetHorizontalDirectionRelativeToCharacterOrientation(korin::core::vector3d<float>(c.x, 0.f, c.z));
        EXPECT_NEAR(d, c.degrees, 0.01f) << c.x << "," << c.z;
        EXPECT_GE(d, 0.f);
        EXPECT_LT(d, 360.f);
    }
}

TEST_F(HudControlsTest, PausedFramesDropTheInputAndRestrictedFramesRunTheSkipFade)
{
    Play.SetPaused(true);
    hud().m_cameraInputX = 1.f;
    hud().UpdateControls(33, false);
    EXPECT_EQ(hud().m_cameraInputX, 0.f);
    EXPECT_TRUE(Player.Moves.empty());
    Play.SetPaused(false);

    // The skip request starts the fade; ten frames later it is opaque and the world skips.
    hud().SetEvent(aim::SkipEvent);
    hud().UpdateControls(33, true);
    EXPECT_EQ(hud().GetSkipFade(), 5.f);
    for (int frame = 0; frame < 9; ++frame)
        hud().UpdateControls(33, true);
    EXPECT_EQ(hud().GetSkipFade(), 230.f);
    EXPECT_FALSE(TheWorld.IsSkipping());
    hud().UpdateControls(33, true);
    EXPECT_EQ(hud().GetSkipFade(), 255.f);
    EXPECT_TRUE(TheWorld.IsSkipping());
    // Restricted frames do not move the player.
    EXPECT_TRUE(Player.Moves.empty());

    const bool debugInfo = GameSettings::GetInstance()->IsShowDebugInfo();
    hud().SetEvent(aim::DebugEvent);
    hud().UpdateControls(33, false);
    EXPECT_NE(GameSettings::GetInstance()->IsShowDebugInfo(), debugInfo);
    GameSettings::GetInstance()->ToggleShowDebugInfo();
    EXPECT_EQ(Player.Moves.size(), 1u);
}

// Regeneration slows while the movement stick is pushed: rate × (1 − m) + rate × 6/44 % × m,
// m the stick's deflection (at most 1), for every character, not only the one the stick moves.
TEST_F(HudControlsTest, RegenerationSlowsWithTheMovementSticksDeflectionForEveryCharacter)
{
    const std::string constants = hudConstants([](ConstantsWriter& c) {
        aimConstants(c);
        c.set(6, 44, 50);
    });
    LoadConstants(constants.data(), static_cast<int>(constants.size()));
    TestCharacter other;
    other.m_regenRate = 10.f;
    ASSERT_FALSE(other.IsMainCharacter());
    moveTip()->SetRelativePosition(HUDControl::Point(0.f, -40.f));
    const float m = std::min(static_cast<float>(hud().GetMoveJoystickValue().getLength()), 1.f);
    ASSERT_GT(m, 0.5f);
    EXPECT_FLOAT_EQ(other.GetHealthRegen(), 10.f * (1.f - m) + 10.f * 0.5f * m);
}
