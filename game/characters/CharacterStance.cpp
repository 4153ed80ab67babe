// The soldier's small state machines that shape its body and view rather than its position: the
// stance, the sights, the bend of the upper body toward what it aims at, the flinch and death
// types that the damage code raises and the automat reads, and the first-person knife and leg.

#include "game/characters/Character.h"

#include <algorithm>
#include <cmath>

#include "engine/core/korinMath.h"
#include "engine/core/quaternion.h"
#include "engine/scene/ICameraSceneNode.h"
#include "engine/scene/ISceneNode.h"
#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/characters/FPArms.h"
#include "game/objects/Weapon.h"
#include "game/ui/Hud.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/Gameplay.h"
#include "game/world/World.h"

namespace {

constexpr float k_degToRad = korin::core::PI / 180.f;
// Below this the upper body counts as straight: the bone is left to the animation.
constexpr float k_straightPitch = 0.01f;
// The bend closes one fifth of the gap per 33 ms frame.
constexpr float k_bendFrameMs = 33.333f;
constexpr float k_bendPerFrame = 0.2f;
// The arms pitch of the network record: a signed nibble.
constexpr int k_syncPitchMin = -8;
constexpr int k_syncPitchSteps = 15;

enum FlinchType
{
    k_flinchNone = 0,
    k_flinchSmall = 1,
    k_flinchMedium = 2,
    k_flinchBig = 3,
    k_flinchMelee = 4,
};

} // namespace

// ---- stance

bool Character::CanChangeStance() const { return m_canChangeStance; }

void Character::SetCanChangeStance(int mode)
{
    if (mode == 2)
        m_canChangeStance = !m_canChangeStance;
    else
        m_canChangeStance = mode != 0;
}

void Character::Crouch()
{
    if (!m_canChangeStance || m_crouched || HasCharacterFlag(7))
        return;
    m_crouched = true;
    m_stanceChanged = true;
}

void Character::Stand()
{
    if (!m_canChangeStance || !m_crouched || HasCharacterFlag(4))
        return;
    m_crouched = false;
    m_stanceChanged = true;
}

// ---- sights
// Aiming through the sights is the current weapon's camera taking the focus from the arms'.

namespace {

Hud* sightsHud() { return Gameplay::s_instance ? Gameplay::s_instance->GetHud() : nullptr; }

// Weapons of the scoped type draw the scope over the view while in the sights.
bool IsScoped(const Weapon& weapon) { return weapon.GetType() == GetConstant(71, 25); }

} // namespace

// Two-handed weapons move to the left hand's hold while the view zooms in or out, so that the
// weapon rides with the camera through the transition; the frame update puts them back on the
// gun hold.
void Character::HoldWeaponForSights(Weapon& weapon, int ms)
{
    Hud* hud = sightsHud();
    if (ms <= 0 || weapon.IsOneHanded() || weapon.GetClassId() == GetConstant(21, 15) || !hud || !hud->m_ironSightZoom)
        return;
    weapon.AttachToOwner("HandLeftGunHold");
    m_weaponAttachedToArms = false;
    hud->m_leftHandHold = true;
    hud->m_gunHold = false;
}

bool Character::IsInIronSight() const
{
    const Weapon* weapon = GetCurrentWeapon();
    return weapon && weapon->HasCameraFocus();
}

void Character::EnterIronSight(int ms)
{
    FPArms* arms = GetFPArms();
    Weapon* weapon = GetCurrentWeapon();
    korin::scene::ICameraSceneNode* sights = weapon ? weapon->GetCamera() : nullptr;
    CustomSceneManager* scene = m_world ? m_world->GetSceneManager() : nullptr;
    if (!arms || !arms->HasCameraFocus() || !sights || !scene)
        return;
    if (Hud* hud = sightsHud())
        hud->SetPendingIronSightToggle(false);
    HoldWeaponForSights(*weapon, ms);
    const float fov = weapon->GetIronSightZoom();
    if (weapon->IsUsingFPArmWeaponCamera())
    {
        // The weapon camera starts where the arms' camera is and only narrows its view.
        korin::scene::ICameraSceneNode* eyes = arms->GetCamera();
        CustomSceneManager::CloneCamera(sights, eyes);
        sights->setRelativeTransformation(eyes->getRelativeTransformation());
        scene->setActiveCameraWithFOVInterpolation(sights, ms, fov);
    }
    else
    {
        if (fov > 0.f)
            sights->setFOV(fov);
        scene->setActiveCameraWithInterpolation(sights, ms);
    }
    if (IsScoped(*weapon) && Gameplay::s_instance)
        Gameplay::s_instance->StartPostEffect(GetConstant(49, 3));
}

void Character::ExitIronSight(int ms)
{
    Weapon* weapon = GetCurrentWeapon();
    korin::scene::ICameraSceneNode* eyes = GetFirstPersonCamera();
    CustomSceneManager* scene = m_world ? m_world->GetSceneManager() : nullptr;
    if (!weapon || !weapon->HasCameraFocus() || !eyes || !scene)
        return;
    if (Hud* hud = sightsHud())
        hud->SetPendingIronSightToggle(false);
    if (ms < 1)
        scene->setActiveCamera(eyes);
    else
    {
        HoldWeaponForSights(*weapon, ms);
        if (weapon->IsUsingFPArmWeaponCamera())
            scene->setActiveCameraWithFOVInterpolation(eyes, ms, eyes->getFOV());
        else
            scene->setActiveCameraWithInterpolation(eyes, ms);
    }
    if (IsScoped(*weapon) && Gameplay::s_instance)
        Gameplay::s_instance->StopPostEffect(true);
}

// ---- upper body

float Character::GetWantedUpperBodyPitch() const
{
    if (m_syncRecord && HasFlag(18))
    {
        // A remote player bends as far as its owner's arms look, the record's 16 steps spread
        // over the range between the two limits.
        const float a = static_cast<float>(GetConstant(6, 43)) * k_degToRad;
        const float b = static_cast<float>(GetConstant(6, 36)) * k_degToRad;
        const int s = GetSyncArmsPitch(*m_syncRecord);
        const float pitch = a + static_cast<float>(s - k_syncPitchMin) * (b - a) / static_cast<float>(k_syncPitchSteps);
        return std::clamp(pitch, std::min(a, b), std::max(a, b));
    }
    if (!m_shootTarget)
        return 0.f;
    const korin::core::vector3d<float> target = m_shootTarget->GetPosition();
    const float dx = target.X - m_position.X;
    const float dz = target.Z - m_position.Z;
    return std::atan2(target.Y - m_position.Y, std::sqrt(dx * dx + dz * dz));
}

void Character::UpdateUpperBody(int ms)
{
    if (!m_upperSpineNode)
        return;
    const float wanted = GetWantedUpperBodyPitch();
    const float step = std::clamp(static_cast<float>(ms) / k_bendFrameMs * k_bendPerFrame, 0.f, 1.f);
    m_upperBodyPitch += GetAngleDeltaRad(m_upperBodyPitch, wanted) * step;
    if (std::fabs(m_upperBodyPitch) <= k_straightPitch)
        return;

    const korin::core::quaternion r = m_upperSpineNode->getRotation();
    m_upperBodyRotation[0] = r.X;
    m_upperBodyRotation[1] = r.Y;
    m_upperBodyRotation[2] = r.Z;
    m_upperBodyRotation[3] = r.W;
    korin::core::quaternion q;
    q.set(0.f, m_upperBodyPitch * 0.5f, m_upperBodyPitch * 0.5f);
    // The bend composed onto the animated pose.
    m_upperSpineNode->setRotation(q * r);
}

void Character::RestoreUpperBodyBeforeSwitchAnim()
{
    // The animation advances from the unbent pose.
    if (!m_upperSpineNode || std::fabs(m_upperBodyPitch) <= k_straightPitch)
        return;
    m_upperSpineNode->setRotation(korin::core::quaternion(m_upperBodyRotation[0], m_upperBodyRotation[1],
                                                          m_upperBodyRotation[2], m_upperBodyRotation[3]));
}

// ---- flinch and death type

void Character::SetFlinchType(int type)
{
    if (!HasFlag(23) || type <= m_flinchType)
        return;
    // On a turret the melee hit has no animation to play.
    if (type == k_flinchMelee && m_onTurret)
        return;
    m_flinchType = type;
}

void Character::StopFlinch() { m_flinchType = k_flinchNone; }
bool Character::ShouldFlinch() const { return m_flinchType > k_flinchNone; }
bool Character::ShouldFlinchSmall() const { return m_flinchType == k_flinchSmall; }
bool Character::ShouldFlinchMedium() const { return m_flinchType == k_flinchMedium; }
bool Character::ShouldFlinchBig() const { return m_flinchType == k_flinchBig; }
bool Character::ShouldFlinchMelee() const { return m_flinchType == k_flinchMelee; }

void Character::SetDeathType(int type) { m_deathType = std::max(m_deathType, type); }
void Character::StopDeath() { m_deathType = 0; }

// ---- first-person knife and leg

void Character::ShowKnife(bool show)
{
    if (!m_knife)
        return;
    m_knife->SetVisible(show);
    if (!show)
        m_knife->Detach();
    else if (m_arms)
        m_knife->AttachToObject(m_arms, "HandGunHoldLeft");
    else
        m_knife->AttachToObject(this, "HandLeftGunHold");
}

void Character::ShowLeg(bool show)
{
    // The leg takes the weapon's place in the view.
    if (Weapon* weapon = GetCurrentWeapon())
        weapon->SetVisible(!show);
    if (!m_leg)
        return;
    m_leg->SetVisible(show);
    if (!show)
        m_leg->Detach();
    else
        m_leg->AttachToObject(m_arms ? static_cast<GameObject*>(m_arms) : this, "HandGunHold");
}
