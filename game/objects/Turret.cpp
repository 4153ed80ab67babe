/*
 * Turns the record's degrees and percentages into radians and fractions, then works the gun from
 * Update. For the main character, Update first runs the heat, then feeds the change in the mount's
 * angles through a lag velocity into RotateTurret, and last writes the clamped angles to the gun
 * node. Shoot and UpdateHeat meet in the time since the last shot, which decides between heating
 * and cooling. The base's spin is eased separately and reaches the scene through
 * Synchronize3dObject while the gun is attached.
 */
#include "game/objects/Turret.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/core/matrix4.h"
#include "engine/core/quaternion.h"
#include "engine/scene/ISceneNode.h"
#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/sound/SoundManager.h"
#include "game/world/World.h"

using korin::core::quaternion;
using korin::core::vector3d;

namespace {

constexpr float k_degToRad = 3.14159265358979f / 180.f;
constexpr float k_radToDeg = 180.f / 3.14159265358979f;
constexpr float k_pi = 3.14159265358979f;
// The base spin closes a tenth of its gap per animation frame.
constexpr float k_frameMs = 33.333332f;
// The level statistics' trophy flag that an overheated turret sets (the fifth).
constexpr int k_overheatTrophyFlag = 4;

// The magnitude shrinks by `loss`, never past 0.
float shrinkTowardZero(float v, float loss)
{
    if (v > 0.f)
        return std::max(0.f, v - loss);
    return std::min(0.f, v + loss);
}

// dt over a time of the heat table; a time of 0 or less moves the heat all the way at once.
float heatStep(int dt, int ms) { return ms > 0 ? static_cast<float>(dt) / static_cast<float>(ms) : 1.f; }

} // namespace

void Turret::Load(Structs::Turret& record)
{
    // Made at the turret's own size before the base loads, because the casts to Structs::Turret
    // below and in GetTurretRecord rely on that type.
    if (!m_record)
        m_record = new Structs::Turret;
    Weapon::Load(record);
    m_pitchMin = static_cast<float>(record.pitchMin) * k_degToRad;
    m_sideLimit = static_cast<float>(record.sideLimit) * k_degToRad;
    m_pitchMax = static_cast<float>(record.pitchMax) * k_degToRad;
    m_damping = static_cast<float>(record.damping) / 100.f;
    m_follow = static_cast<float>(record.follow) / 100.f;
    m_friction = static_cast<float>(record.friction) / 100.f;
    // The fields are copied only when the caller's record is not already the one kept here.
    if (Structs::Turret* own = static_cast<Structs::Turret*>(m_record); own != &record)
    {
        own->pitchMin = record.pitchMin;
        own->sideLimit = record.sideLimit;
        own->pitchMax = record.pitchMax;
        own->damping = record.damping;
        own->follow = record.follow;
        own->friction = record.friction;
    }
    if (SoundManager::s_instance)
        SoundManager::s_instance->LoadSound(k_overheatSound);
}

void Turret::Initialize()
{
    Weapon::Initialize();
    // The next attached update then only records the mount's angles, so there is no jump from
    // stale ones.
    m_firstUpdate = true;
    m_gunNode = FindDummy("MasterTurret");
}

GameObject* Turret::GetEffectiveUser() const { return m_user ? m_user : m_owner; }

void Turret::Update(int dt)
{
    Weapon::Update(dt);
    GameObject* user = GetEffectiveUser();
    const bool main = user && user->IsMainCharacter();
    if (main)
        UpdateHeat(dt);

    if (!main)
    {
        if (user)
            SetRotation(user->GetRotation());
    }
    else
    {
        if (m_attachedNode)
        {
            const vector3d<float> a = ComputeAttachmentRotation();
            if (!m_firstUpdate)
            {
                const float dPitch = GetAngleDeltaRad(m_mountAngles.X, a.X);
                const float dYaw = GetAngleDeltaRad(m_mountAngles.Y, a.Y);
                // Turning the gun itself eats into the lag it carries.
                m_lagVelocity.X = shrinkTowardZero(m_lagVelocity.X, m_friction * std::fabs(m_pitch - m_previousRotation.X));
                m_lagVelocity.Y = shrinkTowardZero(m_lagVelocity.Y, m_friction * std::fabs(m_yaw - m_previousRotation.Y));
                const float t = static_cast<float>(dt) / 1000.f;
                // With no lag yet, a yaw change of 0.2, follow 0.5, damping 1 and 100 ms, the lag
                // velocity becomes 0.1, the step 0.01 and the lag left 0.09. The gun's yaw then
                // changes by 0.01 - 0.2 = -0.19.
                m_lagVelocity.X += dPitch * m_follow;
                m_lagVelocity.Y += dYaw * m_follow;
                const vector3d<float> step = m_lagVelocity * (t * m_damping);
                m_lagVelocity -= step;
                RotateTurret(vector3d<float>(step.X - dPitch, step.Y - dYaw, step.Z));
            }
            m_firstUpdate = false;
            m_mountAngles = a;
            // Stored after the lag's own turn, so the friction in the next update counts only
            // turns made in between.
            m_previousRotation = vector3d<float>(m_pitch, m_yaw, m_roll);
        }
        SetGunNodeRotation();
    }

    // The step grows linearly with dt: 33 ms closes a tenth of the gap, 333 ms all of it.
    m_baseSpin += static_cast<float>(dt) / k_frameMs * 0.1f * (m_targetBaseSpin - m_baseSpin);
}

void Turret::SetGunNodeRotation()
{
    if (!m_gunNode)
        return;
    vector3d<float> r(m_pitch, m_yaw, m_roll);
    // Turns the pitch and roll pair by the yaw and leaves the yaw itself alone. This call gets
    // degrees, while the quaternions below take the angles in radians.
    r.rotateXZBy(static_cast<double>(m_yaw * k_radToDeg));
    quaternion x, y, z;
    x.set(r.X, 0.f, 0.f);
    z.set(0.f, 0.f, r.Z);
    y.set(0.f, r.Y, 0.f);
    m_gunNode->setRotation(x * (z * y));
}

void Turret::UpdateHeat(int dt)
{
    // A negative dt would run the heat backwards and overflow INT_MAX - dt below.
    dt = std::max(dt, 0);
    const int firingWindow = GetConstant(69, 3);
    const int heatUpTime = GetConstant(69, 4);
    const int cooldownDelay = GetConstant(69, 0);
    const int coolTime = GetConstant(69, 1);
    const int pauseBeforeCooling = GetConstant(69, 2);
    const int t = m_timeSinceShot;
    if (t < firingWindow)
    {
        // With a heat-up time of 2000 ms, an update of 500 ms adds 0.25.
        m_heat += heatStep(dt, heatUpTime);
        if (m_heat >= 1.f)
        {
            m_heat = 1.f;
            if (SoundManager::s_instance)
                SoundManager::s_instance->PlayEx(k_overheatSound, nullptr, false, 1.f, 1.f, 0, false, nullptr, -1);
            if (m_world)
                m_world->GetLevelStats().m_trophyFlags[k_overheatTrophyFlag] = true;
        }
    }
    else if (m_heat >= 1.f)
    {
        // A full gun waits for the delay and the cooling time together: with 1000 and 3000 ms,
        // heat starts to fall once t + dt passes 4000. Below 1, later updates take the next
        // branch, with its shorter test.
        if (t > cooldownDelay && t + dt - cooldownDelay > coolTime)
            m_heat = std::max(0.f, m_heat - heatStep(dt, coolTime));
    }
    // The clip (worked out from the heat below) shows what the gun can still fire: once it shows
    // full the gun is cool enough.
    else if (m_ammo < m_clipSize && t > pauseBeforeCooling)
        m_heat = std::max(0.f, m_heat - heatStep(dt, coolTime));

    // The count saturates instead of wrapping on a gun left alone for weeks.
    m_timeSinceShot = t > INT_MAX - dt ? INT_MAX : t + dt;
    // Rounded down: in a clip of 100, heat 0.25 shows 75, heat 0.001 shows 99 and heat 1 shows 0.
    // The cooling test above reads this value from the update before.
    m_ammo = static_cast<int>((1.f - m_heat) * static_cast<float>(m_clipSize));
}

// Sets the clip at once rather than at the next UpdateHeat. The time since the last shot is kept,
// so a gun still within its firing window goes on heating.
void Turret::ResetHeat()
{
    m_heat = 0.f;
    m_ammo = m_clipSize;
}

void Turret::Shoot()
{
    // Added ahead of the base call to make up for the round that a shot takes from the clip.
    ++m_ammo;
    Weapon::Shoot();
    m_timeSinceShot = 0;
}

void Turret::RotateTurret(vector3d<float> delta)
{
    // std::clamp needs its bounds in order, so the side limit must not be negative and -m_pitchMin
    // must not exceed m_pitchMax.
    m_yaw = std::clamp(m_yaw + delta.Y, -m_sideLimit, m_sideLimit);
    m_pitch = std::clamp(m_pitch + delta.X, -m_pitchMin, m_pitchMax);
}

void Turret::ResetTurretRotation()
{
    m_pitch = 0.f;
    m_yaw = 0.f;
    m_roll = 0.f;
}

float Turret::GetTurretRotationY() const { return m_rotation.Y + m_yaw + m_baseSpin; }

// The target is not wrapped, so two calls add a full turn and the base keeps spinning the same
// way.
void Turret::Return() { m_targetBaseSpin += k_pi; }

vector3d<float> Turret::ComputeAttachmentRotation() const
{
    if (!m_attachedNode)
        return {};
    const korin::core::CMatrix4<float>& m = m_attachedNode->getAbsoluteTransformation();
    // Only ratios of the axis count, so its length does not matter. An axis of (0, 0, 1) gives
    // pitch 0 and yaw pi/2, as yaw is measured from x towards z.
    const float dx = m[8], dy = m[9], dz = m[10];
    return {std::atan2(dy, std::sqrt(dx * dx + dz * dz)), std::atan2(dz, dx), 0.f};
}

void Turret::AttachToNode(korin::scene::ISceneNode* node)
{
    GameObject::AttachToNode(node);
    // Taken again for the new node, or the next update would treat the difference between the two
    // mounts as a turn.
    m_mountAngles = ComputeAttachmentRotation();
}

void Turret::Synchronize3dObject()
{
    if (!m_attachedNode)
    {
        GameObject::Synchronize3dObject();
        return;
    }
    if (m_sceneObject)
    {
        Validate3DObject();
        if (korin::scene::ISceneNode* root = m_sceneObject->GetRootNode())
        {
            // While attached, the root gets the base's spin alone; the gun's pitch and yaw are set
            // on the gun node instead.
            root->setVisible(HasFlag(27));
            quaternion spin;
            spin.set(0.f, m_baseSpin, 0.f);
            root->setRotation(spin);
        }
    }
    SetState(5, false);
}
