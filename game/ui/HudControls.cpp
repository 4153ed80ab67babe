// Touch movement and camera: the frame's driver of the touch controls and the steps that turn
// the sticks (and the gyroscope) into the player's movement and view: movement, camera input,
// recentring of the pitch and the camera's movement.

#include <cmath>

#include "engine/scene/ICameraSceneNode.h"
#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/app/GameSettings.h"
#include "game/app/Gyroscope.h"
#include "game/characters/Character.h"
#include "game/characters/FPArms.h"
#include "game/objects/CoverZone.h"
#include "game/objects/Turret.h"
#include "game/objects/Weapon.h"
#include "game/sound/SoundManager.h"
#include "game/ui/HUDEngine.h"
#include "game/ui/HUDMath.h"
#include "game/ui/HUDWidgets.h"
#include "game/ui/Hud.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/Gameplay.h"
#include "game/world/World.h"

namespace {

// Runs the touch controls for one frame and turns stick and gyroscope input into the player's
// movement and view. UpdateControls sets the order. UpdateCameraControls gathers camera input into
// m_cameraInputX and m_cameraInputY, UpdateCameraRecenter adds a pull towards a rest pitch, and
// UpdateCameraMovement turns the sum into pitch and yaw or turret rotation. The sums are zeroed
// afterwards, so each frame starts afresh. Pitch and yaw are worked on in m_pitch and m_rotation,
// copies read from the player early in an unrestricted frame and written back at its end.
constexpr float k_pi = 3.14159265358979f;
constexpr float k_twoPi = 2.f * k_pi;
constexpr float k_degreesToRadians = k_pi / 180.f;
constexpr float k_radiansToDegrees = 57.2957763671875f;

// Timers grow by frame times without ever wrapping.
void addTime(int& timer, int dt) { timer = clampToInt(static_cast<std::int64_t>(timer) + dt); }

// Stops at exactly 0, which callers test for: 10 ms left and a 16 ms frame give 0, not -6.
void countDown(int& timer, int dt) { timer = timer - dt > 0 ? timer - dt : 0; }

// Brings an angle into −π..π by whole turns.
float wrapAngle(float angle)
{
    // An angle of 1.5π gives floor(1.25) = 1 turn to take off, leaving -0.5π. Infinite or NaN
    // angles are returned as they are.
    if (std::isfinite(angle) && (angle > k_pi || angle < -k_pi))
        angle -= k_twoPi * std::floor((angle + k_pi) / k_twoPi);
    return angle;
}

// A NaN value fails both comparisons and comes back unchanged.
float clampFloat(float value, float low, float high) { return value < low ? low : value > high ? high : value; }

} // namespace

// Recentring waits until this timer reaches 0, so each restart puts it off by the full delay.
void Hud::ResetCameraRecenterTimer() { m_recentreTimer = GetConstant(27, 24); }

// Restarted by camera input and counted down only on frames without it.
void Hud::ResetAutoAimDelayTimer() { m_autoAimDelayTimer = GetConstant(27, 11); }

// The cast gives null for a missing control or one of another type, so such a control is skipped.
void Hud::SetThumbstickCameraSensitivityScale(float scale)
{
    for (NamedControl which : {k_thumbstickCamera, k_thumbstickCamera2})
        if (Thumbstick* stick = dynamic_cast<Thumbstick*>(m_controls[which]))
            stick->ScaleCurrentSensitivity(scale, scale);
}

// Reads the X scale of the first camera stick only, which stands for the rest as long as the scale
// is set through the setter above, since that gives both axes the same value.
float Hud::GetThumbstickCameraSensitivityScale() const
{
    const Thumbstick* stick = dynamic_cast<Thumbstick*>(m_controls[k_thumbstickCamera]);
    return stick ? stick->GetCurrentSensitivityScaleX() : 0.f;
}

korin::core::vector2d<float> Hud::GetMoveJoystickValue() const
{
    Thumbstick* stick = dynamic_cast<Thumbstick*>(m_controls[k_thumbstickMove]);
    return stick ? stick->Get_Thumbstick_AxisValues() : korin::core::vector2d<float>();
}

// Switching off also overwrites both stored movement inputs, so the last push does not linger on
// the character.
void Hud::ActivateJoystick(bool on)
{
    m_joystickActive = on;
    if (!on && m_attachedCharacter)
    {
        m_attachedCharacter->m_movementInput[0] = korin::core::vector3d<float>();
        m_attachedCharacter->m_movementInput[1] = korin::core::vector3d<float>();
    }
}

// When this is true, UpdateCameraMovement runs even without camera input, because recoil alone can
// move the view.
bool Hud::IsRecoilEnable() const
{
    if (m_multiplayer)
        return true;
    return m_attachedCharacter && (m_attachedCharacter->GetFlags() & GetConstant(7, 10)) != 0 &&
           GameSettings::GetInstance()->GetDifficulty() > 0;
}

// Compares two headings in the XZ plane: the camera's line of sight, and the line from the player
// (not from the camera) to the point. The result is in degrees from 0 up to but not including 360,
// and 0 when there is no camera or character.
float Hud::GetHorizontalDirectionRelativeToCharacterOrientation(const korin::core::vector3d<float>& point) const
{
    CustomSceneManager* scene = GetSceneManager();
    const korin::scene::ICameraSceneNode* camera = scene ? scene->getActiveCamera() : nullptr;
    if (!camera || !m_attachedCharacter)
        return 0.f;
    const korin::core::vector3d<float> eye = camera->getAbsolutePosition();
    const korin::core::vector3d<float>& target = camera->getTarget();
    const korin::core::vector3d<float>& player = m_attachedCharacter->GetPosition();
    const float cameraHeading = std::atan2(target.Z - eye.Z, target.X - eye.X);
    const float objectHeading = std::atan2(point.Z - player.Z, point.X - player.X);
    float degrees = GetAngleDeltaRad(cameraHeading - k_pi / 2.f, objectHeading - k_pi / 2.f) * k_radiansToDegrees;
    if (!std::isfinite(degrees))
        return 0.f;
    // -90 becomes 270. A tiny negative angle such as -0.000001 rounds to exactly 360 when 360 is
    // added, which is why the upper end is tested afterwards.
    if (degrees < 0.f)
        degrees += 360.f;
    // Callers pick one of eight sectors from it: never 360 or more.
    if (degrees >= 360.f)
        degrees -= 360.f;
    return degrees >= 0.f && degrees < 360.f ? degrees : 0.f;
}

// Both elevations are measured from the camera's eye, unlike the horizontal direction, which
// starts at the player. With a level view, a point 10 units away and 10 units up gives 45; points
// below the line of sight give negative values.
float Hud::GetVerticalDirectionRelativeToCharacterOrientation(const korin::core::vector3d<float>& point) const
{
    CustomSceneManager* scene = GetSceneManager();
    const korin::scene::ICameraSceneNode* camera = scene ? scene->getActiveCamera() : nullptr;
    if (!camera)
        return 0.f;
    const korin::core::vector3d<float> eye = camera->getAbsolutePosition();
    const korin::core::vector3d<float> view = camera->getTarget() - eye;
    const korin::core::vector3d<float> toPoint = point - eye;
    const float viewElevation = std::atan2(view.Y, std::sqrt(view.X * view.X + view.Z * view.Z));
    const float pointElevation = std::atan2(toPoint.Y, std::sqrt(toPoint.X * toPoint.X + toPoint.Z * toPoint.Z));
    return (pointElevation - viewElevation) * k_radiansToDegrees;
}

// ---- the frame

void Hud::UpdateControls(int dt, bool restricted)
{
    m_frameTime = dt;
    // 1 for a frame of 33.3 ms and 0.5 for one half as long, so fixed steps can be scaled to the
    // frame time.
    m_frameFactor = static_cast<float>(dt) / 33.333332f;

    if (m_matchStartPending)
        StartPendingMatch();
    if (DetectEvent(GetConstant(57, 20), true))
    {
        Pause(true, true);
        return;
    }
    if (DetectEvent(GetConstant(57, 34), true))
        GameSettings::GetInstance()->ToggleShowDebugInfo();
    // Input gathered while paused is dropped, so the view does not jump when play resumes.
    if (Gameplay::s_instance && Gameplay::s_instance->IsPaused())
    {
        m_cameraInputX = 0.f;
        m_cameraInputY = 0.f;
        return;
    }
    if (m_multiplayer)
    {
        UpdateMPStatsButton();
        // Only the draw pass updates the reticle.
        if (HUDControl* reticle = m_controls[k_reticle])
            reticle->DeActivate();
    }

    if (restricted)
    {
        // The fade that follows a skip request; once opaque the world fast-forwards.
        if (m_skipFade > 0.f && m_skipFade < 255.f)
        {
            // The step is per call, not per millisecond: from 5 the fade reaches 255 after ten
            // calls. At 255 the outer test fails, so skipping is switched on once per fade.
            m_skipFade += 25.f;
            if (m_skipFade >= 255.f)
            {
                m_skipFade = 255.f;
                if (World* world = CurrentWorld())
                    world->SetSkipping(true);
                if (SoundManager::s_instance)
                    SoundManager::s_instance->StopAllSounds(4, false);
            }
        }
        // The starting value must be above 0, or the fade above would not run. As this test comes
        // after the fade, the first step is taken on the next call.
        if (DetectEvent(GetConstant(57, 24), true))
            m_skipFade = 5.f;
    }

    // Only one of the two is updated in a frame. This comes before the camera and movement steps,
    // so those read the sticks after the engine's update.
    if (m_qteType > GetConstant(50, 0) && !IsCustomizingInterface())
        UpdateGyroscopicQTEInputs();
    else if (m_hudEngine)
        m_hudEngine->Update(dt);

    // The elapsed time grows first, so the clip shows this frame's progress. A duration of 0 or
    // less means there is nothing to advance.
    if (m_actionMeterDuration > 0)
    {
        addTime(m_actionMeterElapsed, dt);
        if (HUDControl* meter = m_controls[k_actionMeter])
            meter->SetClip(GetConstant(26, 9), GetActionMeterPct());
    }

    // The restricted frame leaves out walking, recentring and the context buttons, and does not
    // refresh the view copies from the player. It clears the camera sums itself because it returns
    // early.
    if (restricted)
    {
        UpdateCameraControls(dt);
        UpdateCameraMovement(dt, true);
        RefreshDamage(dt);
        UpdateActions(dt);
        m_cameraInputX = 0.f;
        m_cameraInputY = 0.f;
        return;
    }

    Character* player = m_attachedCharacter;
    HUDControl* grenadeThrow = m_controls[k_grenadeThrow];
    if (grenadeThrow && grenadeThrow->IsActive() && grenadeThrow->HasValidTouchPoint())
        if (World* world = CurrentWorld())
        {
            const HUDControl::Point& touch = grenadeThrow->GetTouchPosition();
            // Converting a float outside int's range directly to int is undefined in C++, so the
            // touch position goes through clampToInt.
            world->UpdateGrenadeDestPos(clampToInt(static_cast<double>(touch.X)),
                                        clampToInt(static_cast<double>(touch.Y)));
        }
    if (player)
    {
        if (Weapon* weapon = player->GetCurrentWeapon())
        {
            weapon->UpdateConeRadius(dt);
            if (ReticleTargetter* targetter = dynamic_cast<ReticleTargetter*>(m_controls[k_reticleTargetter]))
                targetter->AttachWeapon(weapon);
        }
        // Pitch and rotation are read afresh so that turns made elsewhere are kept. With stale
        // copies, the write-back in UpdateCameraMovement would undo them.
        if (const FPArms* arms = player->GetFPArms())
            m_pitch = arms->m_pitch;
        m_rotation = player->GetRotation();
    }
    UpdateContextButtons();
    RefreshDamageDirection(dt);
    UpdateGrenadesInProximity(dt);
    UpdateCameraControls(dt);
    // Comes after UpdateCameraControls, which restarts the recentre timer on input, and before
    // UpdateCameraMovement, which spends the pull added here.
    UpdateCameraRecenter(dt);
    UpdateMovementControls(dt);
    UpdateActions(dt);
    UpdateCameraMovement(dt, false);

    // The sums are built with +=, so a leftover would be applied again next frame.
    m_cameraInputX = 0.f;
    m_cameraInputY = 0.f;
}

// ---- movement

void Hud::UpdateMovementControls(int dt)
{
    // With three layouts, numbers 1, 4 and 7 use the container. The count is tested first to avoid
    // a modulo by zero. The choice only decides which control must be active; the axes come from
    // the move stick either way.
    const bool container = m_layoutCount > 0 && m_currentLayout >= 0 && m_currentLayout % m_layoutCount == 1;
    const HUDControl* stick = m_controls[container ? k_moveThumbstickContainer : k_thumbstickMove];
    korin::core::vector2d<float> axes;
    if (stick && stick->IsActive())
        axes = GetMoveJoystickValue();

    Character* player = m_attachedCharacter;
    if (!player)
    {
        m_movementMagnitude = 0.f;
        return;
    }
    // The constant is a percentage: 50 would halve the axes. Scaling here also lowers the
    // magnitude and the value tested for the run timer.
    if (player->IsInIronSight())
        axes *= GetConstant(27, 44) * 0.01f;
    korin::core::vector3d<float> movement;
    // Stick Y is negated, so -1 on the stick becomes +1 along Z, the direction that the run timer
    // counts.
    if (m_joystickActive)
        movement = korin::core::vector3d<float>(axes.X, 0.f, -axes.Y);
    m_movementMagnitude = movement.getLength();
    // The timer measures an unbroken push: one frame at or below the threshold sets it back to 0.
    // The test uses Z before the cover rotation and the weapon's slowdown.
    if (movement.Z > GetConstant(6, 65) * 0.01f)
        addTime(player->m_runTimer, dt);
    else
        player->m_runTimer = 0;

    // On a turret the magnitude and run timer are still kept up to date, but the character is not
    // moved.
    if (player->GetTurret())
        return;

    const CoverZone* zone = player->m_coverZone;
    if (player->m_coverState != 0 && zone && zone->GetZoneType() == GetConstant(9, 1))
    {
        // Into the cover zone's frame.
        const FPArms* arms = player->GetFPArms();
        // Yaw is held in radians and the zone's in degrees, hence the conversion. A player at 90
        // in a zone at 60 has the movement rotated by 30.
        const float yaw = (arms ? arms->m_yaw : player->GetRotation().Y) * k_radiansToDegrees;
        movement.rotateXZBy(yaw - zone->GetYawDegrees());

        int& sideways = m_coverTimers[k_coverSidewaysTime];
        int& push = m_coverTimers[k_coverPushTime];
        int& noEnemy = m_coverTimers[k_coverNoEnemyTime];
        int& block = m_coverTimers[k_coverExitBlockTime];
        // A copy of the state at entry, so changing m_coverState below does not affect the later
        // tests in this frame.
        const int state = player->m_coverState;
        // A tie counts as forward or back, so a stick at rest, 0 against 0, takes this branch too.
        const bool forwardOrBack = std::fabs(movement.Z) >= std::fabs(movement.X);
        if (forwardOrBack)
        {
            if (state == 3)
                push = 0;
            else if (state == 1)
            {
                block = 0;
                // All three conditions must hold on every frame of the push; one failure restarts
                // the count.
                if (player->IsFacingCoverZone() && player->IsNearFrontCoverZone() && player->CanExitCoverFront())
                    addTime(push, dt);
                else
                    push = 0;
            }
            else
            {
                block = 0;
                push = 0;
                if (state == 2)
                    addTime(sideways, dt);
            }
        }
        else
        {
            push = 0;
            if (state == 2)
            {
                block = 0;
                addTime(sideways, dt);
            }
            else if (state == 3)
                player->m_coverState = 0;
        }
        if (player->GetNumVisibleEnemies() > 0)
            noEnemy = 0;
        else
            addTime(noEnemy, dt);
        // Z at or below 0 ends state 1 and discards push time added above, so that time builds up
        // only while Z is positive.
        if (forwardOrBack && movement.Z <= 0.f && state == 1)
        {
            player->m_coverState = 0;
            push = 0;
        }
    }

    const Weapon* weapon = player->GetCurrentWeapon();
    // A slowdown of 0.2 leaves 0.8 of the movement; without a weapon it is unchanged.
    movement *= weapon ? 1.f - weapon->GetMovementSlowdown() : 1.f;
    player->Move(movement);
}

// ---- camera

void Hud::UpdateCameraControls(int dt)
{
    const GameSettings* settings = GameSettings::GetInstance();
    const float invert = settings->IsInvertedYAxis() ? -1.f : 1.f;
    Character* player = m_attachedCharacter;
    const bool ironSight = IsPlayerInIronSight();
    // In the sights the recentre timer is refilled every frame, so it can lose no more than one
    // frame's time.
    if (ironSight)
        ResetCameraRecenterTimer();

    const CustomSceneManager* scene = GetSceneManager();
    // Keeps the flag's value from before this frame's check, so the frame in which the zoom ends
    // can still be told apart.
    m_previousZoom = m_ironSightZoom;
    if (m_ironSightZoom && (!scene || scene->IsInterpolationFOVComplete()))
        m_ironSightZoom = false;

    // Until the camera arrives, this branch returns early and the sticks and gyroscope are not
    // read. Without a scene the move counts as finished, so the flag cannot stay stuck.
    if (m_ironSightCameraMove)
    {
        ResetCameraRecenterTimer();
        if (!scene || scene->IsInterpolationComplete())
            m_ironSightCameraMove = false;
        else
        {
            // The view turns by a fixed step while the camera moves to or from the sights.
            if (player)
            {
                // 0.0095 radians per 33.3 ms: a frame half as long turns by 0.00475. Yaw and pitch
                // move in opposite directions, and both reverse when leaving the sights.
                const float step = 0.0095f * m_frameFactor;
                korin::core::vector3d<float> rotation = player->GetRotation();
                rotation.Y += ironSight ? step : -step;
                player->SetRotation(rotation);
                if (FPArms* arms = player->GetFPArms())
                    arms->m_pitch += ironSight ? -step : step;
            }
            return;
        }
    }
    else
        countDown(m_ironSightLockWindow, dt);

    Thumbstick* camera = dynamic_cast<Thumbstick*>(m_controls[k_thumbstickCamera]);
    if (!camera)
        return;
    korin::core::vector2d<float> axes = camera->Get_Thumbstick_AxisValues();
    float x = axes.X;
    float y = invert * axes.Y;
    if (Thumbstick* second = dynamic_cast<Thumbstick*>(m_controls[k_thumbstickCamera2]))
    {
        axes = second->Get_Thumbstick_AxisValues();
        x += axes.X;
        y += axes.Y;
    }

    const Application* app = Application::s_instance;
    const GyroscopeBase* gyroscope = app ? app->GetGyroscope() : nullptr;
    if (gyroscope && app->IsGyroscopeEnabled() && settings->IsGyroscopicAiming())
    {
        m_gyroscopePitchAccumulator += gyroscope->getDPitchSmoothed();
        m_gyroscopeRollAccumulator += gyroscope->getDRollSmoothed();
        // Small readings are saved up rather than lost: 0.0002 per frame passes the threshold on
        // the third frame, at 0.0006. The whole total is then used and cleared.
        if (std::fabs(m_gyroscopePitchAccumulator) > 0.0005f)
        {
            y += GetConstant(27, 40) * 0.01f * k_radiansToDegrees * m_gyroscopePitchAccumulator;
            m_gyroscopePitchAccumulator = 0.f;
        }
        // The roll never steers.
        if (std::fabs(m_gyroscopeRollAccumulator) > 0.0005f)
            m_gyroscopeRollAccumulator = 0.f;
    }

    // Written as a negated test so that a NaN also counts as no input. Only such quiet frames run
    // the auto-aim and recentre timers down.
    if (!(x * x + y * y > 0.f))
    {
        countDown(m_autoAimDelayTimer, dt);
        countDown(m_recentreTimer, dt);
        return;
    }
    // Input is halved while the lock window lasts. The window runs down only on frames when the
    // sights' camera move is not under way.
    if (m_ironSightLockWindow != 0)
    {
        x *= 0.5f;
        y *= 0.5f;
    }
    m_cameraInputX += x;
    m_cameraInputY += y;
    ResetCameraRecenterTimer();
    ResetAutoAimDelayTimer();
    // Only a mostly vertical push counts: y of -0.5 against x of 0.3 sets the first flag, while
    // equal sizes set neither.
    if (m_reticleOverTarget)
    {
        if (y < 0.f && -y > std::fabs(x))
            m_lookUpSteering = true;
        if (y > 0.f && y > std::fabs(x))
            m_lookDownSteering = true;
    }
}

// Each step of the chain passes on null, so the offset is zero unless the player is shooting and
// arms, scene and camera all exist.
HUDControl::Point Hud::ReticleRecoilOffset() const
{
    const Character* player = m_attachedCharacter;
    const FPArms* arms = player && player->IsPerformingAction_Shoot() ? player->GetFPArms() : nullptr;
    const CustomSceneManager* scene = arms ? GetSceneManager() : nullptr;
    const korin::scene::ICameraSceneNode* camera = scene ? scene->getActiveCamera() : nullptr;
    const float fov = camera ? camera->getFOV() : 0.f;
    if (!(fov > 0.f))
        return HUDControl::Point(0.f, 0.f);
    // A positive field of view implies that arms is not null. Recoil of 0.02 at a field of view of
    // 1 gives -6.1, and a narrower view gives a larger shift.
    return HUDControl::Point(0.f, -(305.f / fov) * arms->GetCameraRecoil());
}

// Shared by UpdateCameraRecenter, which divides by it, and UpdateCameraMovement, which multiplies
// by it, so both must get the same value within a frame. The sights' factor is left out on a
// turret.
float Hud::GetCameraMovementGain() const
{
    const Character* player = m_attachedCharacter;
    const Weapon* weapon = player ? player->GetCurrentWeapon() : nullptr;
    float gain = m_cameraGain * (weapon ? 1.f - weapon->GetAimSlowdown() : 1.f);
    if (player && !player->GetTurret() && player->IsInIronSight())
    {
        const int type = weapon ? weapon->GetType() : 0;
        if (weapon && (type == GetConstant(71, 25) || type == GetConstant(71, 5)))
            gain *= GetConstant(27, 45) * 0.01f;
        else
            gain *= m_ironSightGain;
    }
    return gain;
}

void Hud::UpdateCameraRecenter(int dt)
{
    if (m_recentreTimer != 0)
        return;
    // The target constants are in tenths of a degree: 50 means 5 degrees. The step constant is in
    // degrees per second.
    const float target =
        (IsPlayerInIronSight() ? GetConstant(27, 26) : GetConstant(27, 25)) * 0.1f * k_degreesToRadians;
    const float step = GetConstant(27, 23) * static_cast<float>(dt) / 1000.f * k_degreesToRadians;
    float delta = 0.f;
    // The last step is cut short: at 5.4 degrees, with a target of 5 and a step of 1, delta is
    // -0.4.
    if (m_pitch > target)
        delta = m_pitch - step < target ? target - m_pitch : -step;
    else if (m_pitch < target)
        delta = m_pitch + step > target ? target - m_pitch : step;
    // The camera's movement turns the input into pitch through its gain: divided by the same
    // gain, the pitch moves by exactly delta and never passes the target.
    const float gain = GetCameraMovementGain();
    // The sign is flipped because the movement subtracts input times gain: a delta of -0.01 at
    // gain 0.5 adds 0.02, which lowers the pitch by 0.01. A gain of 0 skips the division.
    if (gain > 0.f)
        m_cameraInputY -= delta / gain;
}

// Works out the new view or turns the turret, stores the result on the player, then passes the
// change to the weapon. Expects the camera sums to be complete for this frame.
void Hud::UpdateCameraMovement(int dt, bool restricted)
{
    const bool recoil = IsRecoilEnable();
    const float x = m_cameraInputX;
    const float y = m_cameraInputY;
    if (std::sqrt(x * x + y * y) <= 0.0001f && !recoil)
        return;
    Character* player = m_attachedCharacter;
    if (!player)
        return;
    const float gain = GetCameraMovementGain();
    // Kept so that the weapon can be given the change over this call, recoil and clamping
    // included.
    const float yawAtEntry = m_rotation.Y;
    const float pitchAtEntry = m_pitch;
    FPArms* arms = player->GetFPArms();

    if (Turret* turret = player->GetTurret())
    {
        float horizontal = gain * x;
        float vertical = -gain * y;
        if (recoil)
        {
            const korin::core::vector2d<float> attenuation = player->GetRecoilAttenuation(dt);
            horizontal += player->m_recoil.X + attenuation.X;
            vertical -= player->m_recoil.Y + attenuation.Y;
            // The stored recoil is cleared once used, so one kick is not applied on several
            // frames.
            player->m_recoil = korin::core::vector2d<float>();
        }
        const float f = static_cast<float>(dt) / 33.333333f;
        turret->RotateTurret(korin::core::vector3d<float>(vertical * f, horizontal * f, 0.f));
    }
    else if (arms && arms->HasCameraFocus() && player->m_scriptedCameraIndex < 0)
    {
        float low = 0.f;
        float high = 0.f;
        if (restricted && m_restrictedLookLimits[0] >= 0.f)
        {
            low = -m_restrictedLookLimits[0];
            high = m_restrictedLookLimits[0];
        }
        else if (player->m_coverState != 0 && player->IsCrouched())
        {
            low = GetConstant(6, 8) * k_degreesToRadians;
            high = GetConstant(6, 7) * k_degreesToRadians;
        }
        else
        {
            low = GetConstant(6, 43) * k_degreesToRadians;
            high = GetConstant(6, 36) * k_degreesToRadians;
        }
        m_pitch -= y * gain;
        m_rotation.Y += gain * x;
        if (recoil)
        {
            const korin::core::vector2d<float> attenuation = player->GetRecoilAttenuation(dt);
            m_rotation.Y += player->m_recoil.X + attenuation.X;
            m_pitch -= player->m_recoil.Y + attenuation.Y;
            player->m_recoil = korin::core::vector2d<float>();
        }
        // Clamped after recoil, so a kick cannot push the pitch past its limits. Yaw has no limits
        // and wraps instead: 3.2 becomes about -3.083.
        m_pitch = clampFloat(m_pitch, low, high);
        m_rotation.Y = wrapAngle(m_rotation.Y);
    }

    // While the counter is above 0, neither the player nor the weapon gets the new view; the next
    // unrestricted frame reads the player's own values again.
    if (arms && arms->m_actionLockCounter > 0)
        return;
    if (restricted)
    {
        if (arms)
        {
            const float horizontal = gain * x;
            const float vertical = -gain * y;
            const float h = m_restrictedLookLimits[0];
            const float v = m_restrictedLookLimits[1];
            // A negative limit means no limit, while 0 holds the offset at 0. The offsets are
            // replaced on each call, not added up, so they follow the current input.
            arms->m_horizontalLookOffset = h < 0.f ? horizontal : clampFloat(horizontal, -h, h);
            arms->m_verticalLookOffset = v < 0.f ? vertical : clampFloat(vertical, -v, v);
        }
    }
    else if (player->m_scriptedCameraIndex < 0)
    {
        player->SetRotation(m_rotation);
        if (arms)
            arms->m_pitch = m_pitch;
    }

    // Wrapping keeps a small turn small across ±π: from 3.1 to -3.1 the plain difference is 6.2,
    // but the weapon gets about -0.083.
    if (Weapon* weapon = player->GetCurrentWeapon())
        weapon->Turn(korin::core::vector2d<float>(wrapAngle(yawAtEntry - m_rotation.Y), pitchAtEntry - m_pitch));
}
