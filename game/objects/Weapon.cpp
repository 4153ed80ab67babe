/*
 * Runs a weapon: it turns the record into working values, tracks ammunition, spread cone, recoil
 * and muzzle flash, answers how accurate and damaging a shot is, and says which objects must be
 * pooled. Load has to come before Initialize, because it fills the tables and resolves the
 * animations that Initialize starts. Shoot and Turn widen the cone, while UpdateConeRadius moves
 * it toward a value for the owner's stance and motion, helped by the steady timer that Update
 * keeps. The queries look at the owner as a character and have a fallback for when there is none.
 * A small ring of hits at the end measures how far the firing strays from the shoot animation's
 * rhythm.
 */
#include "game/objects/Weapon.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/core/os.h"
#include "engine/scene/ICameraSceneNode.h"
#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/app/Diagnostics.h"
#include "game/characters/Character.h"
#include "game/characters/FPArms.h"
#include "game/multiplayer/RanksMP.h"
#include "game/objects/GameObjectList.h"
#include "game/ui/Hud.h"
#include "game/world/BulletTraceManager.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/Gameplay.h"
#include "game/world/World.h"

using korin::core::vector2d;
using korin::core::vector3d;

namespace
{

constexpr float k_pi = 3.14159265358979f;
// Recoil amplitudes are whole hundredths of a degree: 150 is 1.5 degrees, about 0.026 radian.
constexpr float k_hundredthDegree = k_pi / 180.f * 0.01f;
// Cone rates are in hundredths of a radius unit per animation frame.
constexpr float k_frameMs = 33.333332f;

// Changes the caller's own buffer, and only the letters A to Z; null is passed through.
char* lowerInPlace(char* text)
{
    for (char* c = text; c && *c; ++c)
        if (*c >= 'A' && *c <= 'Z')
            *c = static_cast<char>(*c - 'A' + 'a');
    return text;
}

// A draw of 0 … 32767: the flash's jitter and scale are scaled for that range, whatever the C
// library's own.
float draw15() { return static_cast<float>(std::rand() % 32768); }

// rand() % span, computed wide so that spans past the int range hold too (a negative span
// gives 0 up to its size, as the remainder takes the draw's sign).
std::int64_t randomBelow(std::int64_t span) { return static_cast<std::int64_t>(std::rand()) % span; }

void disableLightingByPrefix(korin::scene::ISceneNode* node, const char* prefix)
{
    // The node itself is tested first and then its whole subtree, so matches are found at any
    // depth. A node without a name is passed over, but its children are still visited.
    if (!node)
        return;
    const char* name = node->getName();
    if (name && std::strncmp(name, prefix, std::strlen(prefix)) == 0)
        SceneObject::DisableLighting(node);
    for (const korin::scene::ISceneNode& child : node->getChildren())
        disableLightingByPrefix(const_cast<korin::scene::ISceneNode*>(&child), prefix);
}

bool inFamily(const Weapon& w, std::initializer_list<int> indices)
{
    for (const int index : indices)
        if (w.IsTypeIndex(index))
            return true;
    return false;
}

// Raises the pool's count of a metatype constant to at least `minimum`.
void raisePool(GameObjectPool& pool, int metatypeIndex, int minimum)
{
    const int metatype = GetConstant(38, metatypeIndex);
    // A negative metatype stands for none: there is nothing to pool.
    if (metatype < 0)
        return;
    int held = 0;
    bool found = false;
    for (int i = 0; i < pool.GetLength(); ++i)
        if (pool.GetPair(i).metatype == metatype)
        {
            held = pool.GetPair(i).count;
            found = true;
            break;
        }
    // A metatype not pooled yet first gets an entry of 0. Only the shortfall is added after that:
    // 1 held with a minimum of 4 adds 3, and a second weapon asking for 4 adds nothing.
    if (!found)
        pool.Add(0, metatype);
    if (held < minimum)
        pool.Add(minimum - held, metatype);
}

} // namespace

// The record is the weapon's own copy, allocated by the first Load.
Weapon::~Weapon() { delete m_record; }

// ---- life cycle

void Weapon::Load(Structs::Weapon& record)
{
    GameObject::Load(record);
    if (!m_record)
        m_record = new Structs::Weapon;
    // The values below are read from the weapon's own copy, not from the caller's record.
    Structs::TakeRecord(*m_record, record);
    Structs::Weapon& r = *m_record;

    // The model pattern and the holder prefix are not copied: the members point at the record's
    // strings and last only as long as those do.
    m_modelPattern = lowerInPlace(r.modelPattern);
    m_holderPrefix = r.holderPrefix;
    m_type = r.weaponType;

    // 600 rounds per minute are 10 per second, so 100 ms between shots. A rate of zero or less
    // gives 0 instead of a division by zero.
    if (r.roundsPerMinute > 0)
        m_fireInterval = static_cast<int>(1000.f / (static_cast<float>(r.roundsPerMinute) / 60.f));
    else
        m_fireInterval = 0;
    m_ironSightRecoil = static_cast<float>(r.ironSightRecoil) / 100.f;
    m_recoilRecovery = static_cast<float>(r.recoilRecovery) * 0.1f;
    m_penetration = static_cast<float>(r.penetrationPercent) / 100.f;
    m_clipSize = r.clipSize;
    // A rocket launcher starts unloaded. The test reads m_type, which therefore has to be set
    // above.
    m_ammo = IsRocketLauncher() ? 0 : m_clipSize;
    m_ammoType = r.ammoType;
    m_recoilSide = r.recoilSide;
    m_recoilUpMax = r.recoilUpMax;
    m_recoilCrouchedSide = r.recoilCrouchedSide;
    m_recoilCrouchedUpMax = r.recoilCrouchedUpMax;
    m_recoilUpMin = r.recoilUpMin;
    m_recoilCrouchedUpMin = r.recoilCrouchedUpMin;
    m_traceValue = r.traceValue;
    m_traceLength = r.traceLength;
    m_spareValue = r.spareValue;
    m_ricochetKind = r.ricochetKind;
    m_weaponCategory = r.weaponCategory;
    m_aimTime = r.aimTime;
    m_spareFlag = r.spareFlag != 0;
    m_silenced = r.silenced != 0;
    m_oneHanded = r.oneHanded != 0;
    m_traceCycle = r.traceCycle;
    if (m_traceCycle > 1)
    {
        // A larger divisor makes traces more frequent: a cycle of 6 with a divisor of 2 becomes
        // every third shot.
        const float divisor = Application::s_instance ? Application::s_instance->GetTraceDivisor() : 1.f;
        m_traceCycle = static_cast<int>(static_cast<float>(m_traceCycle) / divisor);
    }
    // The cycle test divides by it.
    if (m_traceCycle < 1)
        m_traceCycle = 1;
    m_impactCycle = r.impactCycle;
    m_steadyTime = r.steadyTime;
    m_steadyTimer = 0;
    m_damageMultipliers = r.damageMultipliers;
    m_backDamageMultiplier = r.backDamageMultiplier;
    m_headShotType = r.headShotFlag != 0;
    m_movementSlowdown = static_cast<float>(r.moveSlowdown) / 100.f;
    m_aimSlowdown = static_cast<float>(r.turnSlowdown) / 100.f;
    m_ironSightShake = static_cast<float>(r.ironSightShake) / 100.f;
    m_weaponRange = r.weaponRange;
    m_lockRange = r.lockRange;
    m_lockRangeIronSight = r.lockRangeIronSight;
    CopyRangesForHud();
    m_mcDamage = r.mcDamage;
    m_mcDamageFar = r.mcDamageFar;
    m_falloffStart = r.mcFalloffStart;
    m_falloffEnd = r.mcFalloffEnd;
    m_ironSightBonus = r.mcIronSightBonus;
    m_ironSightZoom = static_cast<float>(r.ironSightZoom) / 100.f;
    m_bulletsPerShot = r.bulletsPerShot;

    m_bands = std::vector<int>(r.rangeBands.begin(), r.rangeBands.end());
    m_accuracy = std::vector<int>(r.accuracyTable.begin(), r.accuracyTable.end());
    m_damage = std::vector<int>(r.damageTable.begin(), r.damageTable.end());
    // The bands are expected in ascending order, so the last one is the farthest; GetAccuracy caps
    // the distance to it.
    m_maxRange = m_bands.empty() ? 0 : m_bands.back();
    // A list that is too short reads as 0 rather than past its end.
    const auto modifier = [&r](std::size_t i) { return i < r.accuracyModifiers.size() ? r.accuracyModifiers[i] : 0; };
    m_walkModifier = modifier(0);
    m_crouchModifier = modifier(1);
    m_runModifier = modifier(2);
    // The values now live in members, so the record's list is emptied and its memory given back,
    // as with the cone lists below.
    r.accuracyModifiers.clear();
    r.accuracyModifiers.shrink_to_fit();

    if (m_sceneObject)
        disableLightingByPrefix(m_sceneObject->GetRootNode(), "muzzle_");

    // This order must match the numbers from GetOwnerCharacterStance: 0 crouched, 1 standing, 2
    // crouched in the sights, 3 standing in the sights.
    std::vector<std::int32_t>* cones[k_stances] = {&r.coneCrouched, &r.coneStanding, &r.coneCrouchedAiming,
                                                   &r.coneStandingAiming};
    for (int s = 0; s < k_stances; ++s)
    {
        std::vector<std::int32_t>& list = *cones[s];
        for (int k = 0; k < k_coneValues; ++k)
            m_cone[s][k] = static_cast<std::size_t>(k) < list.size() ? list[static_cast<std::size_t>(k)] : 0;
        list.clear();
        list.shrink_to_fit();
    }
    // The cone starts at the resting size of the standing stance, whatever the owner is doing.
    m_coneRadius = static_cast<float>(m_cone[1][CONE_REST]);

    // The animation prefix: the weapon's own, the owner's, then the model pattern.
    const char* own = m_animPrefix ? m_animPrefix : "";
    const char* owner = m_owner && m_owner->GetAnimPrefix() ? m_owner->GetAnimPrefix() : "";
    const char* pattern = m_modelPattern ? m_modelPattern : "";
    const std::size_t length = std::strlen(own) + std::strlen(owner) + std::strlen(pattern);
    char* prefix = new char[length + 1];
    std::strcpy(prefix, own);
    std::strcat(prefix, owner);
    std::strcat(prefix, pattern);
    // The old prefix may only go now, because `own` pointed into it while the new one was being
    // put together.
    delete[] m_animPrefix;
    m_animPrefix = prefix;

    const Character* holder = GetOwnerCharacter();
    // A holder with first-person arms needs the animations made for them. The prefix is already in
    // place when the weapon is handed to ResolveAnims.
    const bool arms = holder && holder->GetFPArms();
    m_shootAnims.ResolveAnims(arms ? "Shoot_fp" : "Shoot", *this);
    m_idleAnims.ResolveAnims(arms ? "Idle_fp" : "Idle", *this);
}

void Weapon::Initialize()
{
    GameObject::Initialize();
    Character* owner = GetOwnerCharacter();
    // Only the main character's weapon gets a camera: the one in its own model if there is one,
    // otherwise the one borrowed from the arms.
    if (owner && owner->IsMainCharacter())
    {
        korin::scene::ISceneNode* root = m_sceneObject ? m_sceneObject->GetRootNode() : nullptr;
        korin::scene::ISceneNode* camera =
            root ? root->getSceneNodeFromType(korin::scene::ESNT_COLLADA_CAMERA) : nullptr;
        m_camera = static_cast<korin::scene::ICameraSceneNode*>(camera);
        if (m_camera)
        {
            m_camera->setNearValue(7.0f);
            m_camera->setFarValue(6500.0f);
            m_upNode = root->getSceneNodeFromName("UpVector");
        }
        else
            UseArmsWeaponCamera();
    }
    FindNodes();
    // Each shot turns and scales the flash from this rest pose, so it has to be stored before the
    // first one.
    if (m_muzzle)
    {
        m_muzzleRestRotation = m_muzzle->getRotation();
        m_muzzleRestScale = m_muzzle->getScale();
    }
    FindHolder();
    if (m_redDot)
        SceneObject::DisableLighting(m_redDot);
    SwitchToDefaultAnim();
}

void Weapon::FindHolder()
{
    // When the prefix, the world or the list is missing, m_holder keeps what it had.
    if (m_holderPrefix && *m_holderPrefix && m_world && m_world->GetGameObjectList())
        m_holder = m_world->GetGameObjectList()->GetGameObjectByPrefix(m_holderPrefix);
}

void Weapon::Respawn()
{
    // A pooled weapon outlives a checkpoint restart, which deletes its holder and loads the
    // level's objects anew: it hangs on the new holder once it is handed out again.
    if (!m_holder)
        FindHolder();
    GameObject::Respawn();
}

void Weapon::ForgetObject(GameObject* deleted)
{
    GameObject::ForgetObject(deleted);
    // Drops the pointer before it can dangle; Respawn then looks for a holder with the same
    // prefix.
    if (deleted && m_holder == deleted)
        m_holder = nullptr;
}

void Weapon::FindNodes()
{
    // Without a model every node becomes null, which the users of these pointers test for.
    m_redDot = m_sceneObject ? m_sceneObject->FindNodeByPrefix("red_dot") : nullptr;
    m_redDot2 = m_sceneObject ? m_sceneObject->FindNodeByPrefix("reddot") : nullptr;
    // The first muzzle of the model in walk order, as the one an initialised object hides.
    m_muzzle = m_sceneObject ? m_sceneObject->FindFirstNodeByPrefix("muzzle_") : nullptr;
}

void Weapon::On3dObjectChanged()
{
    GameObject::On3dObjectChanged();
    // The nodes belong to the model, so a new model needs a new search.
    FindNodes();
}

void Weapon::SetOwner(Character* owner)
{
    GameObject::SetOwner(owner);
    // A new owner has to stand still for the full steady time again.
    m_steadyTimer = 0;
}

Character* Weapon::GetOwnerCharacter() const
{
    // The cast is made only after IsCharacter agrees. The result is null both without an owner and
    // for an owner of another kind.
    return m_owner && m_owner->IsCharacter() ? static_cast<Character*>(m_owner) : nullptr;
}

void Weapon::Update(int dt)
{
    GameObject::Update(dt);
    Character* owner = GetOwnerCharacter();
    // Tried again on each update until the weapon is attached, since AttachToOwner may decline.
    if (!IsAttached() && GetFollowNodeName())
    {
        AttachToOwner(GetFollowNodeName());
        if (owner)
            owner->m_weaponAttachedToArms = true;
    }
    if (m_redDot && owner && owner->IsMainCharacter())
    {
        CustomSceneManager* scene = m_world ? m_world->GetSceneManager() : nullptr;
        bool visible = true;
        // While the camera moves to or from the sights, the dot shows for the sights' move
        // under way on the HUD or once in the sights.
        if (scene && !(scene->IsInterpolationComplete() && scene->IsInterpolationFOVComplete()))
        {
            const Hud* hud = Gameplay::s_instance ? Gameplay::s_instance->GetHud() : nullptr;
            visible = (hud && (hud->m_ironSightCameraMove || hud->m_ironSightZoom)) || owner->IsInIronSight();
        }
        m_redDot->setVisible(visible);
        if (m_redDot2)
            m_redDot2->setVisible(visible);
    }
    // A flash shows for the frame drawn after this update, however long the frame.
    if (m_muzzleTime >= 1)
    {
        if (m_muzzle)
            m_muzzle->setVisible(true);
        m_muzzleTime = std::max(0, m_muzzleTime - std::max(0, dt));
    }
    else if (m_muzzle)
        m_muzzle->setVisible(false);
    // Moving starts the wait over. With a steady time of 500, standing still for 500 ms fills the
    // timer, and UpdateConeRadius then aims for the steady cone instead of the resting one.
    if (owner && owner->IsMoving())
        m_steadyTimer = 0;
    else if (m_steadyTimer < m_steadyTime)
        m_steadyTimer = std::min(m_steadyTime, m_steadyTimer + std::max(0, dt));
}

void Weapon::AttachToOwner(const char* nodeName)
{
    // A holder object takes precedence over the owner.
    if (m_holder)
    {
        AttachToObject(m_holder, nodeName);
        return;
    }
    // This state bit of the owner keeps the weapon from being attached to it.
    if (!m_owner || (m_owner->GetState() & static_cast<std::uint32_t>(GetConstant(20, 2))) != 0)
        return;
    Character* owner = GetOwnerCharacter();
    FPArms* arms = owner ? owner->GetFPArms() : nullptr;
    // The arms carry the weapon only while their camera has the view; otherwise it goes to the
    // owner's body.
    if (arms && arms->HasCameraFocus())
        AttachToObject(arms, nodeName);
    else
        AttachToObject(m_owner, nodeName);
}

void Weapon::UseArmsWeaponCamera()
{
    const Character* owner = GetOwnerCharacter();
    const FPArms* arms = owner ? owner->GetFPArms() : nullptr;
    // Without arms or without their weapon camera, m_camera and m_upNode stay as they are.
    if (!arms || !arms->GetWeaponCamera())
        return;
    m_camera = arms->GetWeaponCamera();
    m_upNode = arms->GetCameraUpNode();
}

void Weapon::UpdateAfterProcessedCamera()
{
    // The arms may make their weapon camera after the weapon was initialised.
    if (!m_camera)
        if (const Character* owner = GetOwnerCharacter(); owner && owner->IsMainCharacter())
            UseArmsWeaponCamera();
    if (!m_upNode || !m_camera)
        return;
    // The up direction runs from the camera to its up node, so the view rolls along with the
    // animation.
    m_camera->setUpVector(m_upNode->getAbsolutePosition() - m_camera->getAbsolutePosition());
    // Past this test the owner and its arms are known to exist, which is why the chain below needs
    // no null checks.
    if (!IsUsingFPArmWeaponCamera())
        return;
    // The borrowed camera aims where the arms' camera looks: 100 ahead of it along its -Z.
    if (korin::scene::ICameraSceneNode* eyes = GetOwnerCharacter()->GetFPArms()->GetCamera())
    {
        korin::core::vector3d<float> target(0.f, 0.f, -100.f);
        eyes->getAbsoluteTransformation().transformVect(target);
        m_camera->setTarget(target);
    }
}

void Weapon::CopyRangesForHud()
{
    m_shootingRange = static_cast<float>(m_weaponRange);
    m_headShotRangeHip = static_cast<float>(m_lockRange);
    m_headShotRangeIronSight = static_cast<float>(m_lockRangeIronSight);
}

bool Weapon::IsUsingFPArmWeaponCamera() const
{
    const Character* owner = GetOwnerCharacter();
    const FPArms* arms = owner ? owner->GetFPArms() : nullptr;
    // Comparing pointers tells the borrowed camera from one found in the weapon's own model.
    return arms && m_camera && m_camera == arms->GetWeaponCamera();
}

bool Weapon::HasCameraFocus() const
{
    CustomSceneManager* scene = m_world ? m_world->GetSceneManager() : nullptr;
    return m_camera && scene && scene->getFinalActiveCamera() == m_camera;
}

// ---- the shot

void Weapon::Shoot()
{
    --m_ammo;
    // For an owner with a sync record and this flag the count is held at 1 instead of reaching 0.
    if (m_ammo <= 0 && m_owner && m_owner->GetSyncRecord() && (m_owner->GetFlags() & GetConstant(19, 18)) != 0)
        m_ammo = 1;
    // This count drives the trace and impact cycles.
    ++m_shotCounter;
    const int s = GetOwnerCharacterStance();
    // The stance is read once, so the growth and its cap come from the same row of the table.
    m_coneRadius = ClampCone(m_coneRadius + static_cast<float>(m_cone[s][CONE_PER_SHOT]), s);
    m_muzzleTime = static_cast<int>(SceneObject::k_animExportDT);
    // Adding 1 to 3 modulo 4 always gives another quarter turn than the last shot's: from 3 it
    // leads to 0, 1 or 2.
    m_muzzleQuarter = (m_muzzleQuarter + 1 + std::rand() % 3) % 4;
    if (m_muzzle)
    {
        // The quarter turn is blurred by up to 0.05 radian either way.
        const float roll = static_cast<float>(m_muzzleQuarter) * k_pi * 0.5f + (draw15() * 0.1f / 32767.f - 0.05f);
        korin::core::quaternion q;
        q.set(roll, 0.f, 0.f);
        // Built on the rest rotation rather than the current one, so that turns do not add up from
        // shot to shot; the scale below works alike and lies between 0.95 and 1.2 times the rest
        // scale.
        m_muzzle->setRotation(q * m_muzzleRestRotation);
        m_muzzle->setScale(m_muzzleRestScale * (0.95f + draw15() * 0.25f / 32767.f));
    }
}

float Weapon::ClampCone(float radius, int stance) const
{
    // Only the upper end is limited here; the way down is governed by UpdateConeRadius.
    return std::min(radius, static_cast<float>(m_cone[stance][CONE_MAX]));
}

void Weapon::Turn(const vector2d<float>& step)
{
    const int s = GetOwnerCharacterStance();
    // Aiming quickly costs precision: a step of length 3 with a per-turn value of 2 widens the
    // cone by 6, up to the stance's maximum.
    m_coneRadius = ClampCone(m_coneRadius + static_cast<float>(m_cone[s][CONE_PER_TURN]) * step.getLength(), s);
}

int Weapon::GetOwnerCharacterStance() const
{
    const Character* owner = GetOwnerCharacter();
    // Without a character as owner the weapon counts as standing and out of the sights.
    if (!owner)
        return 1;
    const int crouched = owner->IsCrouched() ? 1 : 0;
    return owner->IsInIronSight() ? 2 + (1 - crouched) : 1 - crouched;
}

void Weapon::UpdateConeRadius(int dt)
{
    Character* owner = GetOwnerCharacter();
    if (!owner)
        return;
    // One row holds all the values for the present stance, so a change of stance changes target
    // and rate at once while the radius moves there gradually.
    const int* t = m_cone[GetOwnerCharacterStance()];
    int rate = t[CONE_RATE];
    float target;
    if (owner->IsWalking())
        target = static_cast<float>(t[CONE_WALK]);
    else if (owner->IsRunning() || owner->IsSprinting())
        target = static_cast<float>(t[CONE_RUN]);
    else if (m_steadyTimer < m_steadyTime)
        target = static_cast<float>(t[CONE_REST]);
    else
    {
        target = static_cast<float>(t[CONE_STEADY]);
        // The recovery rate covers only the last stretch, from the resting size down to the steady
        // one; a wider cone still shrinks at the normal rate.
        if (m_coneRadius <= static_cast<float>(t[CONE_REST]))
            rate = t[CONE_RECOVERY_RATE];
    }
    if (owner->m_mpSkill == SkillsMP::SKILL_WEAPON_CONE)
    {
        const SkillsMP::Skill skill = SkillsMP::GetSkill(SkillsMP::SKILL_WEAPON_CONE, owner->m_mpSkillLevel);
        // A skill value of 25 turns a target of 40 into 30; fractions are cut off.
        target = static_cast<float>(static_cast<int>(target * (1.f - static_cast<float>(skill.value) / 100.f)));
    }
    // Partial movement input gives a partial effect: with a rest size of 20, a target of 60 and an
    // input length of 0.5, the target becomes 40. No input leaves the target chosen above.
    const float m = owner->m_movementInput[Character::k_moveStep].getLength();
    if (m > 0.f)
    {
        const float rest = static_cast<float>(t[CONE_REST]);
        target = static_cast<float>(static_cast<int>(rest + m * (target - rest)));
    }
    if (m_coneRadius == target)
        return;
    // A negative rate or time would move the radius away from its target.
    const float step = std::max(0.f, static_cast<float>(dt) / k_frameMs * static_cast<float>(rate) * 0.01f);
    // min and max stop the radius exactly at the target, so the equality test above can end the
    // work. A rate of 300 moves it by about 3 units in 33 ms.
    if (m_coneRadius < target)
        m_coneRadius = std::min(target, m_coneRadius + step);
    else
        m_coneRadius = std::max(target, m_coneRadius - step);
}

vector2d<float> Weapon::GetRecoil(bool crouched) const
{
    // Held in 64 bits, because twice the side amplitude or the difference of the bounds could
    // leave the int range.
    const std::int64_t side = crouched ? m_recoilCrouchedSide : m_recoilSide;
    const std::int64_t upper = crouched ? m_recoilCrouchedUpMax : m_recoilUpMax;
    const std::int64_t lower = crouched ? m_recoilCrouchedUpMin : m_recoilUpMin;
    // A side amplitude of 50 draws from -50 to 49 hundredths of a degree; bounds of 80 and 120
    // draw from 80 to 119, the upper one being left out.
    vector2d<float> kick;
    // The remainder of a draw by a negative span lies between 0 and the span's size, as with a
    // positive one: reversed bounds and a negative side amplitude draw one way only.
    kick.X = side ? static_cast<float>(randomBelow(2 * side) - side) * k_hundredthDegree : 0.f;
    // Equal bounds give a fixed kick.
    const std::int64_t up = upper != lower ? randomBelow(upper - lower) + lower : lower;
    // The sign is turned, so a positive upward amplitude gives a negative Y.
    kick.Y = -static_cast<float>(up) * k_hundredthDegree;
    const Character* owner = GetOwnerCharacter();
    // The sights scale both axes, and only for a human owner.
    if (owner && owner->IsHuman() && owner->IsInIronSight())
        kick *= m_ironSightRecoil;
    return kick;
}

// ---- accuracy and damage

float Weapon::GetBaseAccuracy(float d) const
{
    const std::size_t n = m_bands.size();
    // An accuracy table shorter than the bands reads as 0 for the entries it lacks.
    const auto accuracy = [this](std::size_t i) { return i < m_accuracy.size() ? m_accuracy[i] : 0; };
    for (std::size_t i = 0; i < n; ++i)
    {
        if (d > static_cast<float>(m_bands[i]))
            continue;
        // At or below the first band, and between two equal bands, the band's own accuracy.
        if (i == 0 || m_bands[i] == m_bands[i - 1])
            return static_cast<float>(accuracy(i));
        // `t` is the percentage of the way from the previous band to this one. Bands of 1000 and
        // 2000 with accuracies 80 and 40 give t = 50 at a distance of 1500, and so 60.
        const float t = (d - static_cast<float>(m_bands[i - 1])) * 100.f /
                        static_cast<float>(static_cast<std::int64_t>(m_bands[i]) - m_bands[i - 1]);
        return static_cast<float>((static_cast<double>(accuracy(i)) * t + (100.0 - t) * accuracy(i - 1)) / 100.0);
    }
    // Reached past the last band or with no bands; GetAccuracy caps the distance, so from there
    // only an empty table leads here.
    return 0.f;
}

float Weapon::GetAccuracy() const
{
    const Character* owner = GetOwnerCharacter();
    if (!m_owner)
        return 0.f;
    float d = GetDistanceToTarget();
    // GetDistanceToTarget reports a missing target as -1.
    if (d < 0.f)
        return 0.f;
    d = std::min(d, static_cast<float>(m_maxRange));
    const float base = GetBaseAccuracy(d);
    int modifier = 0;
    if (owner)
    {
        // Modifiers are percentages around 100 and their differences add up: crouching at 120 and
        // walking at 80 cancel out and leave the base accuracy. For the main character a cover
        // spot counts as crouching.
        if (owner->IsCrouched() || (owner->IsMainCharacter() && owner->m_inCoverSpot))
            modifier += m_crouchModifier - 100;
        if (owner->IsWalking())
            modifier += m_walkModifier - 100;
        else if (owner->IsRunning() || owner->IsSprinting())
            modifier += m_runModifier - 100;
    }
    return base * static_cast<float>(modifier + 100) / 100.f;
}

int Weapon::GetDamageAt(float d) const
{
    // Taking the shorter length keeps the band index valid in both tables.
    const std::size_t n = std::min(m_bands.size(), m_damage.size());
    if (m_damage.empty())
        return 0;
    if (n <= 1)
        return m_damage[0];
    // Damage goes in steps, with no blending: bands 0, 1000 and 2000 with damages 50, 30 and 10
    // give 30 at 1500. The first bound is never tested, so a nearer distance, or -1 for no target,
    // takes the first damage.
    std::size_t band = 0;
    for (std::size_t i = 1; i < n; ++i)
        if (static_cast<float>(m_bands[i]) <= d)
            band = i;
    return m_damage[band];
}

int Weapon::GetDamage() const
{
    const Character* owner = GetOwnerCharacter();
    // The main character's damage ignores the range bands; its loss over distance is a separate
    // factor, from GetMCDamageMultiplierAt.
    if (owner && owner->IsMainCharacter())
        return m_mcDamage + (owner->IsInIronSight() ? m_ironSightBonus : 0);
    return GetDamageAt(GetDistanceToTarget());
}

float Weapon::GetMCDamageMultiplierAt(float d) const
{
    // A negative start switches the falloff off, and a damage of 0 must not become the divisor
    // below.
    if (m_falloffStart < 0 || d <= static_cast<float>(m_falloffStart) || m_mcDamage == 0)
        return 1.f;
    const float m = static_cast<float>(m_mcDamageFar) / static_cast<float>(m_mcDamage);
    // An end at or before the start makes the falloff a single step down to the far value.
    if (m_falloffEnd <= m_falloffStart || d >= static_cast<float>(m_falloffEnd))
        return m;
    const float span = static_cast<float>(static_cast<std::int64_t>(m_falloffEnd) - m_falloffStart);
    // Damage 100 falling to 40 between 1000 and 2000 gives m = 0.4, and halfway, at 1500, 0.4 +
    // 0.6 * 0.5 = 0.7.
    return m + (1.f - m) * (1.f - (d - static_cast<float>(m_falloffStart)) / span);
}

float Weapon::GetMCDamageMultiplierFromDistance(const GameObject* target) const
{
    if (!m_owner || !target)
        return 1.f;
    return GetMCDamageMultiplierAt(m_owner->GetPosition().getDistanceFrom(target->GetPosition()));
}

float Weapon::GetMCDamageMultiplierFromOrientation(const GameObject* target) const
{
    if (!m_owner || !target)
        return 1.f;
    // Half of the constant's degrees is taken off a half turn: 90 would give pi minus a quarter of
    // pi. A target that does not have the owner within this angle takes the back multiplier.
    const float angle = k_pi - static_cast<float>(GetConstant(6, 38)) * k_pi / 360.f;
    return target->IsObjInFront(m_owner, angle) ? 1.f : m_backDamageMultiplier;
}

float Weapon::GetDistanceToTarget() const
{
    // A soldier's object target is where it walks (its cover zone, a path point); it shoots at
    // its shoot target, and the accuracy and damage of a shot go by the distance to that one.
    const Character* holder = GetOwnerCharacter();
    const GameObject* target = holder && holder->m_shootTarget ? holder->m_shootTarget
                               : m_owner                       ? m_owner->GetTarget()
                                                               : nullptr;
    // Past this test m_owner is certainly set, since both ways of finding a target go through it.
    // Callers read -1 as no target.
    if (!target)
        return -1.f;
    return m_owner->GetPosition().getDistanceFrom(target->GetPosition());
}

vector3d<float> Weapon::ComputeBulletOrigin()
{
    if (!m_muzzle)
        return m_position;
    // The stored position may be older than the latest animation or flash rotation, so it is
    // brought up to date before it is read.
    m_muzzle->updateAbsolutePosition(false);
    return m_muzzle->getAbsolutePosition();
}

bool Weapon::IsReloadComplete() const
{
    const Character* owner = GetOwnerCharacter();
    // Complete here means that nothing more can be loaded: the clip is full, the stock is empty,
    // or no character is there to supply it.
    if (!owner || m_ammo >= m_clipSize)
        return true;
    int stock = owner->GetAmmo(m_ammoType);
    // A negative stock stands for one that does not run out, so it counts as a full clip.
    if (stock < 0)
        stock = m_clipSize;
    return stock < 1;
}

// ---- animations

void Weapon::SwitchToDefaultAnim()
{
    m_showingShot = false;
    // The shoot animation stops being the one the weapon's update advances.
    for (int i = 0; i < m_shootAnims.GetCount(); ++i)
        if (m_stateAnimId != -1 && m_shootAnims.GetAnimId(i) == m_stateAnimId)
            m_stateAnimId = -1;
    if (!m_idleAnims.IsEmpty())
        SwitchAnim(m_idleAnims.GetAnimId(false, -1), 0, SceneObject::TimeBehavior(0));
    else if (!m_shootAnims.IsEmpty())
    {
        // Without an idle animation the shoot animation is applied by an update of no time and
        // then switched off, so the weapon takes its pose without playing it.
        SwitchAnim(m_shootAnims.GetAnimId(false, -1));
        if (m_sceneObject)
            m_sceneObject->Update(0);
        SwitchAnim(-1);
    }
}

void Weapon::SwitchToShootAnim()
{
    m_showingShot = false;
    if (!m_shootAnims.IsEmpty())
    {
        SwitchAnim(m_shootAnims.GetAnimId(false, -1));
        // Without this the animation would never run on, nor its events fire, nor end.
        if (m_sceneObject && IsInShootAnim())
            m_stateAnimId = m_sceneObject->GetCurrentMasterAnim();
    }
    m_animSpeed = 1.0f;
}

void Weapon::ShowShot()
{
    // The order matters: SwitchToShootAnim clears the flag that is set after it.
    SwitchToShootAnim();
    m_showingShot = true;
}

bool Weapon::IsInShootAnim() const
{
    if (!m_sceneObject)
        return false;
    const int current = m_sceneObject->GetCurrentMasterAnim();
    // Any of the shoot animations counts, because the one played is picked from the set.
    for (int i = 0; i < m_shootAnims.GetCount(); ++i)
        if (m_shootAnims.GetAnimId(i) == current)
            return true;
    return false;
}

int Weapon::GetShootAnimLength() const
{
    // The fallback is 1 rather than 0, so the length is never zero for lack of an animation.
    // Otherwise the first shoot animation stands for them all.
    if (!m_sceneObject || m_shootAnims.IsEmpty())
        return 1;
    return m_sceneObject->GetAnimLength(m_shootAnims.GetAnimId(0));
}

// ---- traces and impacts

bool Weapon::ShouldNextBulletTrace() const { return m_shotCounter % std::max(1, m_traceCycle) == 0; }

// With a cycle of 3 the shots numbered 3, 6 and 9 leave an impact. A cycle of 0 or less means no
// impacts at all, whereas the trace cycle is raised to at least 1.
bool Weapon::ShouldNextBulletImpact() const { return m_impactCycle > 0 && m_shotCounter % m_impactCycle == 0; }

int Weapon::GetTraceEnds(const vector3d<float>& origin, const vector3d<float>& direction, vector3d<float>* ends) const
{
    const vector3d<float> end = origin + direction;
    // Only the two shotgun types fan out. They write six ends where others write one, so the
    // caller's array needs room for six.
    if (!IsTypeIndex(24) && !IsTypeIndex(14))
    {
        ends[0] = end;
        return 1;
    }
    const vector3d<float> up(0.f, 25.f, 0.f);
    vector3d<float> ahead = end - origin;
    ahead.normalize();
    ahead *= 300.f;
    // The cross product gives a sideways axis at right angles to the shot, scaled to 25 to match
    // the length of `up`.
    vector3d<float> side = up.crossProduct(ahead);
    side.normalize();
    side *= 25.f;
    for (int i = 0; i < 6; ++i)
    {
        // Both draws lie between -1 and 0.99, so the ends scatter up to about 25 to each side at
        // 300 ahead.
        const float u = static_cast<float>(std::rand() % 200) * 0.01f - 1.f;
        const float v = static_cast<float>(std::rand() % 200) * 0.01f - 1.f;
        ends[i] = origin + ahead + side * u + up * v;
    }
    return 6;
}

void Weapon::PlayBulletTrace(const vector3d<float>& origin, const vector3d<float>& direction)
{
    vector3d<float> ends[6];
    const int count = GetTraceEnds(origin, direction, ends);
    BulletTraceManager* traces = m_world ? m_world->GetBulletTraceManager() : nullptr;
    // Traces start at the muzzle node, so a model without one shows none.
    if (!traces || !m_muzzle)
        return;
    for (int i = 0; i < count; ++i)
        traces->PlayBulletTrace(m_muzzle, ends[i], m_traceValue, m_traceLength);
}

// ---- pools

void Weapon::CollectGameObjectPool(GameObjectPool& pool)
{
    GameObject::CollectGameObjectPool(pool);
    if (!m_world)
        return;
    // A world synchronizer selects the other metatype of each pair below.
    const bool match = Gameplay::s_instance && Gameplay::s_instance->GetWorldSynchronizer();
    if (m_ammoType == GetConstant(1, 3))
    {
        // An enemy's weapon does without these two pools, but still needs the three that follow.
        if (!(m_owner && m_owner->IsEnemyCharacter()))
        {
            raisePool(pool, 1306, 4);
            raisePool(pool, match ? 1307 : 1308, 4);
        }
        raisePool(pool, 1305, 4);
        raisePool(pool, match ? 1311 : 1312, 4);
        raisePool(pool, 1313, 2);
    }
    for (int index = 0; index < k_typeCount; ++index)
        if (IsTypeIndex(index))
        {
            // Not every type has a rack; -1 adds nothing to the pool.
            const int rack = RackMetatypeIndex(index);
            if (rack >= 0)
                raisePool(pool, rack, 2);
            if (m_world->IsMultiplayerWorld())
            {
                // In a multiplayer world these four types need a second metatype besides their
                // rack.
                const int second = index == 15   ? 1354
                                   : index == 16 ? 1355
                                   : index == 3  ? 1361
                                   : index == 14 ? 1358
                                                 : -1;
                if (second >= 0)
                    raisePool(pool, second, 2);
            }
            // A weapon has one type, so the search ends at the first match.
            break;
        }
}

int Weapon::RackMetatypeIndex(int typeIndex)
{
    // Indexed by the type's place in its constant group, so the order must follow that group. The
    // entry at 22 is -1, as that type has no rack.
    static constexpr int k_racks[] = {1335, 1333, 1334, 1337, 1336, 1338, 1345, 1341, 1340, 1339, 1343, 1342, 1344,
                                      1346, 1347, 1349, 1348, 1351, 1350, 1353, 1352, 1356, -1,   1357, 1359, 1360};
    if (typeIndex < 0 || typeIndex >= static_cast<int>(sizeof(k_racks) / sizeof(k_racks[0])))
        return -1;
    return k_racks[typeIndex];
}

// ---- families

bool Weapon::IsTypeIndex(int index) const
{
    // `index` is a place in the constant group, not the type value itself. Without a world no type
    // matches, so every family test is false as well.
    return m_world && m_type >= 0 && m_type < k_typeCount && m_type == GetConstant(71, index);
}

// The families do not overlap: each index appears in at most one list, and 21 and 22 appear in
// none.
bool Weapon::IsAssault() const { return inFamily(*this, {0, 1, 2, 6, 7, 8, 9, 10, 11, 12}); }
bool Weapon::IsPistol() const { return inFamily(*this, {3, 4, 15, 16}); }
bool Weapon::IsSniper() const { return inFamily(*this, {5, 25}); }
bool Weapon::IsHeavy() const { return inFamily(*this, {13}); }
bool Weapon::IsShotgun() const { return inFamily(*this, {14, 24}); }
bool Weapon::IsSubMachine() const { return inFamily(*this, {17, 18, 19, 20}); }
bool Weapon::IsRPG() const { return inFamily(*this, {23}); }
bool Weapon::IsRocketLauncher() const { return IsRPG(); }

void Weapon::OverrideMCParameters(const MCParameters& p)
{
    // k_keep marks a value that is to stay as loaded, so a caller can override some of them and
    // leave the rest.
    const auto take = [](int value, int& into)
    {
        if (value != k_keep)
            into = value;
    };
    take(p.damage, m_mcDamage);
    take(p.damageFar, m_mcDamageFar);
    take(p.falloffStart, m_falloffStart);
    take(p.falloffEnd, m_falloffEnd);
    take(p.ironSightBonus, m_ironSightBonus);
    if (p.moveSlowdownPercent != k_keep)
        m_movementSlowdown = static_cast<float>(p.moveSlowdownPercent) / 100.f;
    // One row replaces the cone of all stances, after which stance no longer affects the spread.
    // `cone` must point to k_coneValues numbers.
    if (p.cone)
        for (int s = 0; s < k_stances; ++s)
            std::copy(p.cone, p.cone + k_coneValues, m_cone[s]);
}

// ---- hit history

bool HitHistory::AddHit(const Weapon* weapon)
{
    // One slot always stays free, because an equal head and tail mean an empty ring. It therefore
    // holds k_size - 1 hits and refuses more until update drops old ones.
    if ((m_tail + 1) % k_size == m_head)
        return false;
    const int now = static_cast<int>(korin::os::Timer::getTime());
    int deviation = 0;
    if (GetHitCount() > 0 && m_lastWeapon)
    {
        // Adding k_size before the remainder keeps the index from going negative when the tail is
        // at 0.
        const Hit& previous = m_hits[(m_tail + k_size - 1) % k_size];
        // The next hit is expected one shoot animation after the last: a previous hit at 1000 with
        // a length of 100 and a new one at 1130 gives -30, so late hits are negative and early
        // ones positive.
        deviation = previous.time + m_lastWeapon->GetShootAnimLength() - now;
    }
    m_hits[m_tail] = {deviation, now};
    m_total += static_cast<float>(deviation);
    // Replaced only after the deviation was worked out with the previous weapon. The bare pointer
    // is used at the next AddHit, so the weapon has to live until then or Reset must come first.
    m_lastWeapon = weapon;
    m_tail = (m_tail + 1) % k_size;
    appDebugLog("Total Deviation : %f\n", static_cast<double>(m_total));
    return true;
}

void HitHistory::update(int)
{
    const int now = static_cast<int>(korin::os::Timer::getTime());
    // Hits are stored in time order, so the loop can stop at the first one still inside the
    // window.
    while (m_head != m_tail && now - m_hits[m_head].time > k_windowMs)
    {
        // Taking the deviation out again keeps m_total equal to the sum over the hits still held.
        m_total -= static_cast<float>(m_hits[m_head].deviation);
        m_head = (m_head + 1) % k_size;
    }
}

// A tail that has wrapped lies before the head: with a size of 8, head 6 and tail 1, the count is
// 1 - 6 + 8 = 3.
int HitHistory::GetHitCount() const { return m_tail < m_head ? m_tail - m_head + k_size : m_tail - m_head; }

float HitHistory::GetMeanDeviationFromNormalROF() const
{
    const int count = GetHitCount();
    // An empty history gives 0 instead of a division by zero.
    return count > 0 ? m_total / static_cast<float>(count) : 0.f;
}

void HitHistory::Reset()
{
    // Equal indices empty the ring, so the stored hits need no clearing.
    m_head = m_tail = 0;
    m_lastWeapon = nullptr;
    m_total = 0.f;
}
