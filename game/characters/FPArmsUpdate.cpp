// The arms' frame: the crouch height, shakes, the turn measurement, the kill cam and footsteps.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/app/StateAutomat.h"
#include "game/characters/Character.h"
#include "game/characters/FPArms.h"
#include "game/objects/Weapon.h"
#include "game/sound/SoundManager.h"
#include "game/ui/Hud.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/Gameplay.h"
#include "game/world/World.h"
#include "engine/scene/ICameraSceneNode.h"
#include "engine/scene/ISceneNode.h"

using korin::core::quaternion;
using korin::core::vector3d;

namespace {

constexpr float k_pi = 3.14159265358979f;

int worldTime(const World* world) { return world ? world->GetElapsedGameTime() : 0; }

Gameplay* gameplay() { return Gameplay::s_instance; }

Hud* currentHud() { return gameplay() ? gameplay()->GetHud() : nullptr; }

// The two weapon types whose own post effect (the scope's) the kill cam's effect replaces.
bool hasOwnPostEffect(const Weapon* weapon)
{
    return weapon && (weapon->GetType() == GetConstant(71, 25) || weapon->GetType() == GetConstant(71, 5));
}

} // namespace

// Runs the arms' frame in a fixed order. The crouch offset comes before the rig because
// SnapThisToOwner adds it to the height. The kill cam comes after the rig because UpdateVisibility
// may have just shown the hands that it hides. The previous pitch and yaw are stored after the rig
// has used the old ones for its sway.
void FPArms::Update(int dt)
{
    GameObject::Update(dt);
    m_rotationApplied = false;
    UpdateCrouchOffset(dt);
    UpdateRig(dt);
    // Counts down and stops at 0: with 10 ms left, a 16 ms frame gives 0, not -6.
    m_killCamCooldown = m_killCamCooldown > dt ? m_killCamCooldown - dt : 0;
    UpdateShake(dt);
    if (m_rotationCheck)
    {
        // Only the part not yet counted is added. With a start pitch of 1.0, a pitch of 0.8 and
        // 0.15 already in the total, 0.05 goes into GetAngleDeltaRad.
        m_totalXRotation += GetAngleDeltaRad(0.f, m_rotationCheckStartPitch - m_pitch - m_totalXRotation);
        m_totalYRotation += GetAngleDeltaRad(0.f, m_rotationCheckStartYaw - m_yaw - m_totalYRotation);
    }
    UpdateKillCam(dt);
    m_previousPitch = m_pitch;
    m_previousYaw = m_yaw;
    if (const Character* owner = GetOwnerCharacter(); owner && owner->IsMainCharacter())
        UpdateStepSounds(dt);
}

// Moves m_crouchOffset between 0 (standing) and minus the depth (crouched), and returns early once
// the end being aimed for is reached.
void FPArms::UpdateCrouchOffset(int dt)
{
    const Character* owner = GetOwnerCharacter();
    const int depth = GetConstant(6, 12);
    const int time = GetConstant(6, 14);
    const bool down = owner && owner->IsCrouched();
    if (down ? m_crouchOffset <= -depth : m_crouchOffset >= 0)
        return;
    // dt × depth ÷ time whole units a frame. Without a crouch time the view moves at once.
    const std::int64_t step =
        time > 0 ? static_cast<std::int64_t>(std::max(dt, 0)) * depth / time : static_cast<std::int64_t>(depth);
    if (down)
        m_crouchOffset = static_cast<int>(std::max<std::int64_t>(m_crouchOffset - step, -depth));
    else
        m_crouchOffset = static_cast<int>(std::min<std::int64_t>(m_crouchOffset + step, 0));
}

void FPArms::Shake(int kind)
{
    // A running shake is not restarted or replaced by a new request.
    if (m_shakeTimeLeft > 0)
        return;
    // Kind, amplitude, chance, duration.
    static constexpr int k_kinds[][4] = {{6, 0, 16, 22},  {7, 1, 17, 23},  {10, 2, 18, 24},
                                         {14, 3, 19, 25}, {15, 4, 20, 26}, {28, 5, 21, 27}};
    // The rows hold indexes into constant group 61, not the values themselves. For the second row
    // the kind is compared with constant 7, the amplitude comes from constant 1, the chance from
    // 17 and the duration from 23.
    for (const auto& row : k_kinds)
    {
        if (kind != GetConstant(61, row[0]))
            continue;
        int duration = GetConstant(61, row[3]);
        float amplitude = static_cast<float>(GetConstant(61, row[1]));
        // Through the sights the view is zoomed: the weapon decides how much of the shake shows.
        const Character* owner = GetOwnerCharacter();
        if (owner && owner->IsInIronSight())
        {
            duration = static_cast<int>(static_cast<float>(duration) * static_cast<float>(GetConstant(61, 13)) * 0.01f);
            const Weapon* weapon = owner->GetCurrentWeapon();
            // The constant is a percentage, and without a weapon the amplitude becomes 0.
            amplitude *= static_cast<float>(GetConstant(61, 11)) * 0.01f * (weapon ? weapon->GetIronSightShake() : 0.f);
        }
        // The roll lies between 0 and 99, so a chance of 0 never starts a shake and one of 100
        // always does.
        if (std::rand() % 100 < GetConstant(61, row[2]))
        {
            m_shakeDuration = duration;
            m_shakeTimeLeft = m_shakeDuration;
            m_shakeAmplitude = amplitude;
            m_shakeStartTime = worldTime(m_world);
        }
        // The first matching row ends the search, even if its roll failed.
        return;
    }
}

// Sets the flag that makes UpdateShake refill the time whenever it runs out, until StopShake
// clears it. The flag is set whether or not Shake's roll succeeds.
void FPArms::StartShake(int kind)
{
    m_forcedShake = true;
    Shake(kind);
}

// UpdateShake also calls this in each frame without a shake, so any other rotation set directly on
// these cameras is overwritten then.
void FPArms::StopShake()
{
    m_forcedShake = false;
    m_shakeTimeLeft = 0;
    m_shakeAngles = {};
    for (korin::scene::ICameraSceneNode* camera : ShakenCameras())
        if (camera)
            camera->setRotation(quaternion());
}

std::array<korin::scene::ICameraSceneNode*, 2> FPArms::ShakenCameras() const
{
    // The camera the scene draws through (the weapon's in the sights) and the arms' own.
    CustomSceneManager* scene = m_world ? m_world->GetSceneManager() : nullptr;
    korin::scene::ICameraSceneNode* active = scene ? scene->getActiveCamera() : nullptr;
    // The second entry is null when both are the same camera; otherwise that camera would be
    // turned twice in one frame. Either entry may be null, so callers test them.
    return {active, active == m_camera ? nullptr : m_camera};
}

void FPArms::UpdateShake(int dt)
{
    if (m_shakeTimeLeft > 0)
    {
        // The strength fades evenly with the time left and is taken as tenths of a degree. Halfway
        // through, an amplitude of 10 gives 0.5 degrees, about 0.0087 radians. Shake sets time and
        // duration to the same value, so a positive time left implies a divisor above zero.
        const float amplitude = static_cast<float>(m_shakeTimeLeft) / static_cast<float>(m_shakeDuration) *
                                m_shakeAmplitude * k_pi / 180.f * 0.1f;
        // Starts at 0 and runs negative, -0.1 after 100 ms, so both sines begin at zero and the
        // shake sets in without a jump.
        const float s = static_cast<float>(m_shakeTimeLeft - m_shakeDuration) * 0.001f;
        m_shakeAngles = {amplitude * std::sin(static_cast<float>(GetConstant(61, 8)) * s),
                         amplitude * std::sin(static_cast<float>(GetConstant(61, 9)) * s), 0.f};
        for (korin::scene::ICameraSceneNode* camera : ShakenCameras())
        {
            if (!camera)
                continue;
            const vector3d<float> turn = camera->getRotation() * m_shakeAngles;
            quaternion rotation;
            rotation.set(turn.X, turn.Y, turn.Z);
            camera->setRotation(rotation);
        }
        m_shakeTimeLeft -= dt;
    }
    else if (m_forcedShake && m_shakeDuration > 0)
        m_shakeTimeLeft = m_shakeDuration;
    else
        StopShake();
}

int FPArms::GetStateTime() const { return m_automat ? m_automat->GetCurrentStateTime() : 0; }

// Both switching on and switching off clear the totals, so they have to be read before the check
// is turned off.
void FPArms::RotationCheck(bool on)
{
    m_rotationCheck = on;
    m_totalXRotation = 0.f;
    m_totalYRotation = 0.f;
    m_rotationCheckStartPitch = m_pitch;
    m_rotationCheckStartYaw = m_yaw;
}

// The cast drops the fraction: 0.5 radians is 28.6 degrees and returns 28.
int FPArms::GetTotalXRotation() const { return static_cast<int>(m_totalXRotation * 180.f / k_pi); }

int FPArms::GetTotalYRotation() const { return static_cast<int>(m_totalYRotation * 180.f / k_pi); }

// Counts kills that follow each other closely. With two needed and a window of 1000 ms, kills at
// 5000 and 5600 give true; a next one at 7000 comes 1400 ms later, restarts the count at 1 and
// gives false. A last kill time of -1 means there is no earlier kill to compare with.
bool FPArms::CountKill()
{
    ++m_killCount;
    const int now = worldTime(m_world);
    const int needed = GetConstant(37, 2);
    if (needed > 0 && m_lastKillTime != -1 && now - m_lastKillTime > GetConstant(37, 0))
    {
        m_lastKillTime = now;
        m_killCount = 1;
        return false;
    }
    m_lastKillTime = now;
    return m_killCount >= needed;
}

bool FPArms::TryStartKillCam(Character* victim, bool allowed)
{
    if (!m_world || m_world->IsMultiplayerWorld() || (gameplay() && gameplay()->GetWorldSynchronizer()) || !victim ||
        !victim->m_headNode)
        return false;
    if (const Hud* hud = currentHud(); hud && hud->m_leftHandHold)
        return false;
    // CountKill stands first so that a kill still counts toward the streak when the kill cam is
    // not allowed for it.
    if (!CountKill() || !allowed)
        return false;
    const Character* owner = GetOwnerCharacter();
    if (hasOwnPostEffect(owner ? owner->GetCurrentWeapon() : nullptr))
        return false;
    const float nearest = static_cast<float>(GetConstant(37, 1));
    if (victim->GetPosition().getDistanceFromSQ(m_position) < nearest * nearest)
        return false;
    // The remaining cooldown mixes the two chances. With 5000 of 10000 left and chances of 10
    // (37/5) and 50 (37/4), the result is 5 + 25 = 30.
    const double cooldown = m_killCamCooldown;
    const double full = GetConstant(37, 3);
    // A full cooldown gives the 37/5 chance, none the 37/4 one.
    const int chance =
        full > 0 ? static_cast<int>(GetConstant(37, 5) * cooldown / full + GetConstant(37, 4) * (full - cooldown) / full)
                 : GetConstant(37, 4);
    if (chance < std::rand() % 100)
        return false;
    StartKillCam(victim);
    return true;
}

// The zoom is applied to the camera the player looks through, which in the sights is the weapon's
// if it has one.
korin::scene::ICameraSceneNode* FPArms::KillCamCamera() const
{
    const Character* owner = GetOwnerCharacter();
    const Weapon* weapon = owner ? owner->GetCurrentWeapon() : nullptr;
    if (owner && owner->IsInIronSight() && weapon && weapon->GetCamera())
        return weapon->GetCamera();
    return m_camera;
}

void FPArms::StartKillCam(Character* victim)
{
    Character* owner = GetOwnerCharacter();
    // The slowed view turns toward the victim: the player must not stand where it may fall.
    if (owner)
        owner->MoveAwayFromEdge();
    m_killCamTarget = victim ? victim->m_headNode : nullptr;
    const Weapon* weapon = owner ? owner->GetCurrentWeapon() : nullptr;
    // The saved field of view is where the zoom starts and what StopKillCam restores. A value of
    // zero or more also marks that a kill cam has run.
    if (owner && owner->IsInIronSight() && weapon)
        m_killCamSavedFieldOfView = weapon->GetIronSightZoom();
    else
        m_killCamSavedFieldOfView = m_camera ? m_camera->getFOV() : m_fieldOfView;
    // The total of the zoom-in, hold and zoom-out times, which KillCamFieldOfView splits up again.
    m_killCamTimeLeft = GetConstant(37, 10) + GetConstant(37, 12) + GetConstant(37, 11);
    if (m_world)
    {
        m_world->SetSpeedFactor(static_cast<float>(GetConstant(37, 7)) / 100.f);
        m_world->GetLevelStats().IncKillCams();
    }
    const bool single = !(m_world && m_world->IsMultiplayerWorld()) && !(gameplay() && gameplay()->GetWorldSynchronizer());
    if (single)
    {
        if (Hud* hud = currentHud())
            hud->StartCutscene(false, GetConstant(37, 6) != 0);
        if (hasOwnPostEffect(weapon) && gameplay())
            gameplay()->StopPostEffect(true);
        // The sights are kept, and so is the kill cam whose timer was just set.
        StartCutScene(false, true);
    }
    if (gameplay())
        gameplay()->StartPostEffect(GetConstant(49, 2));
    // A kill cam of no time would never reach the frame that ends it and leave the world slow.
    if (m_killCamTimeLeft <= 0)
        StopKillCam();
}

void FPArms::UpdateKillCam(int dt)
{
    if (m_killCamTimeLeft <= 0)
        return;
    m_killCamTimeLeft -= dt;
    if (m_killCamTimeLeft <= 0)
    {
        StopKillCam();
        return;
    }
    const Character* owner = GetOwnerCharacter();
    const bool sights = owner && owner->IsInIronSight();
    // The target constant is in thousandths: 500 stands for 0.5.
    m_fieldOfView = KillCamFieldOfView(m_killCamTimeLeft, m_killCamSavedFieldOfView,
                                       static_cast<float>(GetConstant(37, sights ? 9 : 8)) / 1000.f);
    if (korin::scene::ICameraSceneNode* camera = KillCamCamera())
        camera->setFOV(m_fieldOfView);
    // The victim is seen alone: no hands, no gun.
    if (Weapon* weapon = owner ? owner->GetCurrentWeapon() : nullptr)
        weapon->SetVisible(false);
    if (m_handsNode)
        m_handsNode->setVisible(false);
    if (m_hands2Node)
        m_hands2Node->setVisible(false);
}

// Ends the kill cam and resets the kill streak. The world's speed, the streak and the cooldown are
// reset on each call, while the view, hands, HUD and cut scene are restored only if a kill cam had
// run.
void FPArms::StopKillCam()
{
    m_killCamTimeLeft = 0;
    Character* owner = GetOwnerCharacter();
    Weapon* weapon = owner ? owner->GetCurrentWeapon() : nullptr;
    // Only a kill cam that ran saved a field of view to give back, and started what ends here.
    const bool ran = m_killCamSavedFieldOfView >= 0.f;
    if (ran)
    {
        m_fieldOfView = m_killCamSavedFieldOfView;
        if (korin::scene::ICameraSceneNode* camera = KillCamCamera())
            camera->setFOV(m_fieldOfView);
        if (weapon)
            weapon->SetVisible(true);
        if (m_handsNode)
            m_handsNode->setVisible(true);
        if (m_hands2Node)
            m_hands2Node->setVisible(true);
    }
    if (m_world)
        m_world->SetSpeedFactor(1.f);
    // Cleared only after the value has been tested and given back; a second call then finds it
    // negative and skips the restoring steps.
    m_killCamSavedFieldOfView = -1.f;
    m_killCamTarget = nullptr;
    m_killCount = 0;
    m_lastKillTime = -1;
    m_killCamCooldown = GetConstant(37, 3);
    const bool single = !(m_world && m_world->IsMultiplayerWorld()) && !(gameplay() && gameplay()->GetWorldSynchronizer());
    if (ran && single)
    {
        if (hasOwnPostEffect(weapon) && gameplay())
            gameplay()->StartPostEffect(GetConstant(49, 3));
        if (Hud* hud = currentHud())
            hud->EndCutscene();
        EndCutScene(false);
    }
}

// Works on the time left, so the phases are tested from the start of the kill cam to its end. With
// 300 ms in, 1000 hold and 200 out, 1350 left is halfway in: from 1.2 toward 0.4 that gives 0.8.
// From 1200 down to 200 it is 0.4, and at 100 it is 0.8 again on the way back.
float FPArms::KillCamFieldOfView(int timeLeft, float saved, float target)
{
    const int zoomIn = GetConstant(37, 10);
    const int zoomOut = GetConstant(37, 11);
    const int hold = GetConstant(37, 12);
    const float t = static_cast<float>(timeLeft);
    if (timeLeft > zoomOut + hold)
    {
        // Only a zoom-in longer than 0 ms leaves time above the other two phases.
        const float into = t - static_cast<float>(zoomOut + hold);
        return zoomIn > 0 ? ((static_cast<float>(zoomIn) - into) * target + into * saved) / static_cast<float>(zoomIn)
                          : target;
    }
    if (timeLeft > zoomOut)
        return target;
    if (zoomOut <= 0)
        return saved;
    return (saved * (static_cast<float>(zoomOut) - t) + t * target) / static_cast<float>(zoomOut);
}

// Plays a step when the owner runs or sprints and has either gone far enough since the last step
// or waited longer than the interval. Time spent standing adds to the timer too, so after a long
// enough pause the first stride sounds immediately.
void FPArms::UpdateStepSounds(int dt)
{
    const Character* owner = GetOwnerCharacter();
    if (!owner)
        return;
    // A cut scene's animation carries the body: its strides are not the player's own steps.
    if (owner->IsInCutscene())
    {
        m_stepTimer += dt;
        return;
    }
    const float distance = owner->GetPosition().getDistanceFrom(m_lastStepPosition);
    float volume = 0.f;
    if (owner->IsMoving() && owner->IsRunning() &&
        (distance > static_cast<float>(m_runStepDistance) || m_stepTimer > m_stepInterval))
        volume = static_cast<float>(m_runStepVolume) / 100.f;
    else if (owner->IsMoving() && owner->IsSprinting() &&
             (distance > static_cast<float>(m_sprintStepDistance) || m_stepTimer > m_stepInterval))
        volume = static_cast<float>(m_sprintStepVolume) / 100.f;
    else
        m_stepTimer += dt;
    // The position and timer restart only when a step was really due, so a step volume of 0 leaves
    // both untouched.
    if (volume > 0.f)
    {
        PlayStepSound(volume);
        m_lastStepPosition = owner->GetPosition();
        m_stepTimer = 0;
    }
}

void FPArms::PlayStepSound(float volume)
{
    if (m_world && m_world->IsSkipping())
        return;
    // One of the other sounds, never the one just heard.
    const int next = (m_lastStepSound + 1 + std::rand() % 2) % k_stepSoundCount;
    if (SoundManager* sound = SoundManager::s_instance)
    {
        // The previous step is stopped before the next begins, so two steps do not overlap.
        sound->Stop(k_firstStepSound + m_lastStepSound, 0);
        sound->PlayEx(k_firstStepSound + next, nullptr, false, volume, 1.0f, 0, false, &m_stepEmitter, 0);
    }
    // Remembered even without a sound manager, so the choice keeps moving on.
    m_lastStepSound = next;
}
