// The soldier's frame update and its 3D synchronisation, health (maximum, regeneration, the
// player's low-health sounds), the aim timer, the push-away that keeps characters apart, the
// objects that obstruct path finding while this character searches a path, the path cost it
// leaves on the tiles where it stands, and the position queries of the automat and movement.
//
// The update calls the operations of the subjects it runs through (upper body, cover, jumping
// down, remote legs, actions, awareness, turrets); each answers for itself.

#include "game/characters/Character.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/core/korinMath.h"
#include "engine/core/line3d.h"
#include "engine/scene/ISceneNode.h"
#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/app/Diagnostics.h"
#include "game/app/GameSettings.h"
#include "game/characters/AwarenessInfo.h"
#include "game/characters/AwarenessManager.h"
#include "game/characters/CharacterManager.h"
#include "game/characters/FPArms.h"
#include "game/characters/PathFinding.h"
#include "game/multiplayer/RanksMP.h"
#include "game/multiplayer/WorldSynchronizer.h"
#include "game/objects/Turret.h"
#include "game/objects/Weapon.h"
#include "game/sound/SoundManager.h"
#include "game/ui/Hud.h"
#include "game/world/Gameplay.h"
#include "game/world/SceneObject.h"
#include "game/world/SceneRoom.h"
#include "game/world/World.h"
#include "src/libs/tamber/src/TamberEngine.h"

using korin::core::vector2d;
using korin::core::vector3d;

namespace {

constexpr float k_pi = korin::core::PI;
// The low-health sounds: low (level 1) and critical (level 2).
constexpr int k_lowHealthSound = 4848;
constexpr int k_criticalHealthSound = 4842;
// The path cost marks tiles of this size (the 100-unit cells of the position).
constexpr float k_pathCostCell = 100.f;
// Farther from the origin than any level reaches: a match peer can put a character anywhere, and
// the cell's index must fit the integer it is counted in.
constexpr float k_pathCostFarthest = 1.0e15f;
// Moved less than 0.1 since the previous frame.
constexpr float k_stillDistanceSQ = 0.01f;
// A rotation change above this (sum of the squared component differences) counts as a move.
constexpr float k_turnedSQ = 0.0005f;
// The turret's yaw counts as aimed within this of the wanted yaw (π/16).
constexpr float k_turretAimTolerance = 0.19634955f;
// The character sits this far behind the turret gun it uses.
constexpr float k_turretSeatDistance = 105.f;
// The dead player looks this much beside the killer in a match (k_camFollowOffset).
constexpr float k_camFollowOffset = 0.3f;
// Action ids: Melee and GrabTurret.
constexpr int k_actionMelee = 2;
constexpr int k_actionGrabTurret = 21;
constexpr float k_degToRad = k_pi / 180.f;

Gameplay* gameplay() { return Gameplay::s_instance; }

// A match runs while the gameplay state has a world synchroniser.
WorldSynchronizer* synchronizer() { return gameplay() ? gameplay()->GetWorldSynchronizer() : nullptr; }

Hud* hud() { return gameplay() ? gameplay()->GetHud() : nullptr; }

// Bit 4 of the match settings.
bool matchAllowsRegeneration()
{
    GameSettings* settings = GameSettings::GetInstance();
    return settings && settings->Multiplayer().IsRegeneration();
}

// Counters that run down (or up) every frame stop at the int range instead of wrapping.
void countDown(int& value, int dt)
{
    value = value < INT_MIN + std::max(dt, 0) ? INT_MIN : value - dt;
}

void countUp(int& value, int dt)
{
    value = value > INT_MAX - std::max(dt, 0) ? INT_MAX : value + dt;
}

// The yaw that faces from `from` toward `to` (0 faces +Z).
float yawToward(const vector3d<float>& from, const vector3d<float>& to)
{
    return std::atan2(to.Z - from.Z, to.X - from.X) - k_pi / 2.f;
}

// A vector of the character's frame turned into world axes by a yaw, as root motion is.
vector3d<float> turnByYaw(const vector3d<float>& v, float yaw)
{
    const float c = std::cos(yaw);
    const float s = std::sin(yaw);
    return vector3d<float>(v.X * c - v.Z * s, v.Y, v.X * s + v.Z * c);
}

// Into (−π, π].
float wrapAngle(float a)
{
    if (!std::isfinite(a))
        return 0.f;
    a = std::fmod(a, 2.f * k_pi);
    if (a > k_pi)
        a -= 2.f * k_pi;
    else if (a <= -k_pi)
        a += 2.f * k_pi;
    return a;
}

// ---- what the update asks of its neighbours
// The world's awareness manager lends the records; a record reports the close enemies and the
// active enemies the push-away counts.
AwarenessInfo* lendAwarenessInfo(Character& character)
{
    World* world = character.GetWorld();
    AwarenessManager* manager = world ? world->GetAwarenessManager() : nullptr;
    return manager ? manager->GetAwarenessInfo(&character) : nullptr;
}
bool hasEnemyInCloseShootingRange(const AwarenessInfo* info) { return info && info->m_closeEnemy; }
int activeEnemies(const AwarenessInfo* info, Character** out, int capacity)
{
    int found = 0;
    for (int i = 0; info && i < AwarenessInfo::k_maxActiveEnemies && found < capacity; ++i)
        if (info->m_activeEnemies[i])
            out[found++] = info->m_activeEnemies[i];
    return found;
}
// The arms move the view themselves while they warp.
bool armsWarp(const FPArms* arms) { return arms && arms->GetWarpElapsed() >= 0; }
// The weapon goes into the player's hands once the HUD can show it.
bool hudWeaponDisplayReady(const Hud* hud) { return hud && hud->IsWeaponDisplayReady(); }
// The turret gun's heat, its cooling, its side limit and its aim offsets: the gun's own yaw and
// the base's spin.
float turretHeat(const Turret& gun) { return gun.GetHeat(); }
void coolTurret(Turret& gun, int dt) { gun.UpdateHeat(dt); }
float turretMaxSideRotation(const Turret& gun) { return gun.GetMaxTotalSideRotation(); }
float turretAimOffsets(const Turret& gun) { return gun.GetTurretRotationY() - gun.GetRotation().Y; }

} // namespace

// ---- the frame update

void Character::Update(int dt)
{
    const bool main = IsMainCharacter();
    World* world = m_world;
    WorldSynchronizer* match = synchronizer();

    // A newcomer makes room for itself when the level is full.
    if (m_firstUpdate)
    {
        m_firstUpdate = false;
        CharacterManager* manager = world ? world->GetCharacterManager() : nullptr;
        if (manager && IsHuman() && !IsAllyCharacter() && !manager->HasRoomForSpawn())
            manager->UnspawnActiveCharacter();
    }

    // 1. The path cost this character leaves where it stands.
    if (!main)
        UpdatePathCost();

    // 2. The awareness record.
    if (!m_awarenessInfo && m_health > 0.f && !IsUnspawned() && IsHuman() && (!match || main))
        m_awarenessInfo = lendAwarenessInfo(*this);

    // 3.
    Validate3DObject();
    if (Weapon* weapon = GetCurrentWeapon())
        weapon->Validate3DObject();

    // 4.
    m_stanceChanged = m_crouched != m_wasCrouched;
    m_wasCrouched = m_crouched;
    const vector3d<float> rotationBefore = m_rotation;

    // 5. The motion filter smooths the root motion, except while a cut-scene drives the scene.
    if (m_sceneObject)
    {
        const bool cutscene = world && world->GetCutsceneId() > 0;
        if (cutscene)
            m_sceneObject->SetMotionFilterEnabled(false);
        else if (!m_3dObjectSynchronized)
            m_sceneObject->SetMotionFilterEnabled(true);
    }

    // 6. Timers.
    if (m_slowMotionTimer > 0)
    {
        m_slowMotionTimer -= dt;
        if (m_slowMotionTimer < 1 && world)
            world->SetSpeedFactor(1.f);
    }
    if (m_grenadeCooldown > 0)
        m_grenadeCooldown -= dt;
    if (m_advanceTimer >= 0)
        countUp(m_advanceTimer, dt);
    countDown(m_rerollTimer, dt);

    // 7.
    RestoreUpperBodyBeforeSwitchAnim();

    // 8. A remote copy moves by what the network says; hidden, it does nothing more.
    if (m_syncRecord && HasFlag(18))
    {
        if (!IsVisible())
            return;
        if (m_sceneObject && m_3dObjectSynchronized)
            m_sceneObject->EnableAnimate(true);
        UpdateSlaveLegAnim();
    }

    // 9.
    m_3dObjectSynchronized = false;
    GameObject::Update(dt);
    UpdateUpperBody(dt);
    m_moved = false;

    // 10. Falling from a jump-down, or the root motion and the push-away.
    if (m_jumpingDown && m_jumpType == GetConstant(34, 4))
    {
        m_jumpVelocity.Y -= 4.f * static_cast<float>(GetConstant(33, 11)) * static_cast<float>(dt) / 1000.f;
        SnapOnFloor(true);
        MoveFromAnimationMotion(vector3d<float>(static_cast<float>(dt) * m_jumpVelocity.X, 0.f,
                                                static_cast<float>(dt) * m_jumpVelocity.Z),
                                dt);
        m_position.Y += static_cast<float>(dt) / 1000.f * m_jumpVelocity.Y;
        bool landed = false;
        if (m_position.Y < m_floor.position.Y &&
            static_cast<int>(m_floor.position.Y) != m_jumpStartFloorHeight)
        {
            m_position.Y = m_floor.position.Y;
            landed = true;
        }
        m_onFloor = Land(GetConstant(33, 14), landed);
    }
    else
    {
        if (main && m_warpElapsed < 0 && !armsWarp(m_arms) && !IsArmsInKillCam())
            MoveFromAnimationMotion(dt);
        if (!IsInCutscene() && HasCharacterFlag(1) && (HasFlag(21) || match))
        {
            const vector3d<float> push = GetEnemiesPosModifier();
            if (push.X != 0.f || push.Y != 0.f || push.Z != 0.f)
            {
                m_moved = true;
                if (!MoveFromAnimationMotion(push, dt))
                    m_motionToggle = !m_motionToggle;
            }
        }
    }

    // 11.
    countDown(m_pathRefreshTimer, dt);
    UpdateHealth(dt);

    // 12. The flash.
    if (m_blindnessCounter > 0)
        m_blindnessCounter = std::max(m_blindnessCounter - dt, 0);

    // 13.
    UpdateAim(dt);
    countDown(m_awarenessTimer, dt);

    if (main)
    {
        // 14. The gun of the turret the player got off cools down.
        Turret* gun = m_turretGun;
        GameObject* released = m_releasedTurret;
        if (released && gun && (!released->GetUser() || released->GetUser() == this))
        {
            if (turretHeat(*gun) > 0.f)
                coolTurret(*gun, dt);
        }
        else
            m_releasedTurret = nullptr;
    }
    else
        UpdateOtherCharacter(dt);

    // 16.
    if (m_onFloor && !IsInCutscene() && !(main && m_onTurret))
        SnapOnFloor(false);

    // 17.
    if (m_detectedEnemy && m_detectedEnemy->IsUnspawned())
        m_detectedEnemy = nullptr;

    // 18. What the character carries goes with it from room to room.
    if (m_room)
    {
        if (Weapon* weapon = GetCurrentWeapon())
            weapon->UpdateRoom(false);
        for (GameObject* carried : {m_sideArm, m_knife, m_leg})
            if (carried && carried->IsVisible())
                carried->UpdateRoom(true);
    }

    // 19.
    if (main)
        UpdateMainCharacterWeapon();

    // 20. An alerted character keeps its room awake while the player is near enough.
    Character* player = world ? world->GetMainCharacter() : nullptr;
    if (!main && m_awarenessLevel == 3 && m_room && player && player->GetRoom() && player->GetRoom() != m_room &&
        m_roomActivationDepth > 0 && m_room->IsAdjacent(player->GetRoom(), m_roomActivationDepth))
        m_room->Activate(this);

    // 21.
    countUp(m_moveStateTime, dt);
    if (!main && m_meleeTarget)
        countDown(m_meleeCooldown, dt);

    // 22.
    m_wasHit = false;

    // 23.
    if (!main && m_positionDelta.getLengthSQ() <= k_stillDistanceSQ)
        UpdateMoveAutoShoot();

    // 24.
    if (!main && !m_moved)
    {
        const vector3d<float> d = m_rotation - rotationBefore;
        if (d.X * d.X + d.Y * d.Y + d.Z * d.Z > k_turnedSQ)
            m_moved = true;
    }

    // 25. The dead player turns toward the killer.
    if (m_faceKiller && m_health <= 0.f && main)
    {
        if (match)
            if (const Character* killer = m_killer && m_killer->IsCharacter() ? dynamic_cast<const Character*>(m_killer)
                                                                              : nullptr)
                m_killerPosition = killer->GetHeadPosition();
        float turn = yawToward(m_position, m_killerPosition) - m_rotation.Y;
        if (match && !IsArmsInKillCam())
            turn += k_camFollowOffset;
        const float limit = static_cast<float>(GetConstant(6, 15)) * k_degToRad;
        turn = std::clamp(wrapAngle(turn), -std::fabs(limit), std::fabs(limit));
        m_rotation.Y += turn;
        if (m_arms)
            m_arms->SetRotation(m_rotation);
    }

    // 26.
    if (main && m_knife && m_knife->IsVisible() && GetAction() != k_actionMelee)
        ShowKnife(false);

    // 27. A follower keeps its place on what it follows.
    if (m_followObject)
        m_followOffset = m_followObject->GetLocalPosition(m_position, m_followNode);

    // 28. Shot sounds that ended give their handles back.
    tamber::TamberEngine* engine = tamber::TamberEngine::s_tamberEngine;
    for (int i = 0; i < (main ? 2 : 1); ++i)
    {
        tamber::EmitterHandle& emitter = m_fireEmitters[i];
        if (emitter.GetId() != -1 && !(engine && engine->IsPlaying(emitter)))
            emitter = tamber::EmitterHandle();
    }
}

void Character::UpdatePathCost()
{
    PathFinding* paths = m_world ? m_world->GetPathFinding() : nullptr;
    const int grid = m_floor.IsHit() && m_floor.type == PhysicalMap::k_hitFloor ? m_floor.index : -1;
    if (!paths || grid < 0 || grid >= paths->GetNumGrids())
        return;
    // The integer part of the coordinate ÷ 100 (so the cell at 0 spans −100 to 100).
    const auto cell = [](float v) { return static_cast<long long>(v / k_pathCostCell); };
    const auto onMap = [](float v) { return std::isfinite(v) && std::fabs(v) < k_pathCostFarthest; };
    if (!onMap(m_position.X) || !onMap(m_position.Z) || !onMap(m_previousPosition.X) || !onMap(m_previousPosition.Z))
        return;
    if (cell(m_position.X) == cell(m_previousPosition.X) && cell(m_position.Z) == cell(m_previousPosition.Z))
        return;
    const int falloff = GetConstant(6, 72);
    const int cost = GetConstant(6, 73);
    const int radius = GetConstant(6, 74);
    m_pathCostIndex = (m_pathCostIndex + 1) % k_pathCostHistory;
    if (m_pathCostIndex < 0)
        m_pathCostIndex = 0;
    float* place = m_pathCostPositions[m_pathCostIndex];
    int& placeGrid = m_pathCostGrids[m_pathCostIndex];
    if (placeGrid != -1)
        paths->UpdateTileCost(placeGrid, place[0], place[1], -cost, radius, falloff);
    place[0] = m_position.X;
    place[1] = m_position.Z;
    placeGrid = grid;
    paths->UpdateTileCost(grid, m_position.X, m_position.Z, cost, radius, falloff);
}

void Character::UpdateOtherCharacter(int dt)
{
    // 15. Cover search, scripted turning, facing, close enemies and the turret.
    if (m_coverSearchIndex != 0)
        FindCover();
    countDown(m_coverTimer, dt);

    if (m_turnSpeed > 0.f && !IsInInteractionZone())
    {
        const vector3d<float>* toward = m_turnTarget ? &m_turnTarget->GetPosition()
                                                     : (m_heardSound ? &m_heardSoundPosition : nullptr);
        if (!toward)
            m_turnSpeed = 0.f;
        else
        {
            const float wanted = yawToward(m_position, *toward);
            const float left = GetAngleDeltaRad(m_rotation.Y, wanted);
            const float step = m_turnSpeed * static_cast<float>(dt);
            if (std::fabs(left) <= step)
            {
                m_rotation.Y = wanted;
                m_turnSpeed = 0.f;
            }
            else
                m_rotation.Y += left > 0.f ? step : -step;
        }
    }
    else if (m_shootTarget && IsPerformingAction_Shoot() && !m_faceCover)
        m_rotation.Y = yawToward(m_position, m_shootTarget->GetPosition());
    else if (HasCharacterFlag(5))
        if (Character* player = m_world ? m_world->GetMainCharacter() : nullptr)
            FaceObject(player);

    if (!m_coverZone)
        m_faceCover = false;
    if (hasEnemyInCloseShootingRange(m_awarenessInfo))
        countUp(m_closeEnemyTime, dt);

    if (m_onTurret && m_turretGun && m_turretInUse)
    {
        Turret& gun = *m_turretGun;
        const float wanted =
            wrapAngle(m_shootTarget ? yawToward(gun.GetPosition(), m_shootTarget->GetPosition()) : gun.GetRotation().Y);
        const float initial = m_turretInUse->GetInitialRotation().Y;
        const float side = turretMaxSideRotation(gun);
        const float clamped = std::clamp(wanted, initial - side, initial + side);
        m_turretAimed = std::fabs(clamped - wanted) <= k_turretAimTolerance;
        vector3d<float> gunRotation = gun.GetRotation();
        gunRotation.Y = clamped;
        gun.SetRotation(gunRotation);
        SetPosition(gun.GetPosition() + turnByYaw(vector3d<float>(0.f, 0.f, -k_turretSeatDistance), clamped));
        SetRotation(gun.GetRotation());
        SnapOnFloor(true);
    }
}

void Character::UpdateMainCharacterWeapon()
{
    // 19.
    Weapon* weapon = GetCurrentWeapon();
    Hud* h = hud();
    if (weapon)
    {
        if (!IsPerformingAction_Shoot())
            weapon->ResetTraceCycle();
        if (!m_weaponAttachedToArms && hudWeaponDisplayReady(h))
        {
            weapon->AttachToOwner("HandGunHold");
            m_weaponAttachedToArms = true;
        }
        if (m_onTurret && m_turretGun)
        {
            Turret& gun = *m_turretGun;
            if (m_followObject && gun.GetAttachedObject() != m_followObject)
                gun.AttachToObject(m_followObject, m_followNode ? m_followNode->getName() : nullptr);
            if (GetAction() != k_actionGrabTurret)
                m_rotation.Y = gun.GetRotation().Y + turretAimOffsets(gun);
        }
    }
    else if (m_availableWeaponCount == 0 && m_turretGun)
    {
        m_turretGun->SetPosition(m_position);
        m_turretGun->SetRotation(m_rotation);
        StartAction_GrabTurret(m_turretGun);
    }
    // The hold flags the arms read follow the weapon: on the gun hold, and moved to the left hand
    // by a sights transition for as long as that runs.
    if (h)
    {
        h->m_gunHold = weapon && m_weaponAttachedToArms;
        if (!h->m_ironSightZoom && !h->m_ironSightCameraMove)
            h->m_leftHandHold = false;
    }
}

void Character::Synchronize3dObject()
{
    if (HasCharacterFlag(9))
    {
        // The drawn yaw follows the real one a fifth of the way each frame.
        m_displayYaw += 0.2f * GetAngleDeltaRad(m_displayYaw, m_rotation.Y);
        const float yaw = m_rotation.Y;
        m_rotation.Y = m_displayYaw;
        GameObject::Synchronize3dObject();
        m_rotation.Y = yaw;
    }
    else
        GameObject::Synchronize3dObject();
    m_3dObjectSynchronized = true;
}

void Character::On3dObjectChanged()
{
    GameObject::On3dObjectChanged();
    m_headNode = FindDummy("Bip01_Head");
    m_rightUpperArmNode = FindDummy("Bip01_R_UpperArm");
    m_leftUpperArmNode = FindDummy("Bip01_L_UpperArm");
    m_rightCalfNode = FindDummy("Bip01_R_Calf");
    m_leftCalfNode = FindDummy("Bip01_L_Calf");
    m_rightFootNode = FindDummy("Bip01_R_Foot");
    m_leftFootNode = FindDummy("Bip01_L_Foot");
    m_spineNode = FindDummy("Bip01_Spine");
    m_upperSpineNode = FindDummy("Bip01_Spine1");
}

// ---- health

int Character::GetMaxHealthPoints() const
{
    if (m_mpSkill != SkillsMP::SKILL_MAX_HEALTH)
        return m_maxHealth;
    const int value = SkillsMP::GetSkill(SkillsMP::SKILL_MAX_HEALTH, m_mpSkillLevel).value;
    const float scaled = static_cast<float>(m_maxHealth) * (1.f + static_cast<float>(value) / 100.f);
    return scaled >= static_cast<float>(INT_MAX) ? INT_MAX : static_cast<int>(scaled);
}

float Character::GetHealthRegen() const
{
    // The movement stick's deflection slows regeneration (every character's, as it is read).
    float m = 0.f;
    if (const Hud* h = hud())
        m = std::min(static_cast<float>(h->GetMoveJoystickValue().getLength()), 1.f);
    const float kept = static_cast<float>(GetConstant(6, 44)) / 100.f;
    float rate = m_regenRate * (1.f - m) + m_regenRate * kept * m;
    if (m_mpSkill == SkillsMP::SKILL_HEALTH_REGEN && synchronizer())
        rate *= 1.f + static_cast<float>(SkillsMP::GetSkill(SkillsMP::SKILL_HEALTH_REGEN, m_mpSkillLevel).value) / 100.f;
    return rate;
}

int Character::GetLowHealthLevel() const
{
    // Dead, or without a maximum to compare with: no warning.
    const int maximum = GetMaxHealthPoints();
    if (m_health <= 0.f || maximum <= 0)
        return 0;
    const float percent = m_health * 100.f / static_cast<float>(maximum);
    const int p = percent >= static_cast<float>(INT_MAX) ? INT_MAX : static_cast<int>(percent);
    if (p < GetConstant(6, 67))
        return 2;
    if (p < GetConstant(6, 68))
        return 1;
    return 0;
}

void Character::UpdateHealth(int dt)
{
    const bool main = IsMainCharacter();
    if (main && m_world && m_world->IsMissionFailed())
        return;
    WorldSynchronizer* match = synchronizer();
    if (m_health > 0.f)
    {
        m_regenTimer -= static_cast<float>(dt);
        if (m_regenTimer <= 0.f)
        {
            m_regenTimer = 0.f;
            const bool allowed = !match || (matchAllowsRegeneration() && match->IsServer());
            const float maximum = static_cast<float>(GetMaxHealthPoints());
            if (m_regenRate > 0.f && m_canRegenerate && allowed && m_health < maximum)
                m_health = std::min(maximum, m_health + static_cast<float>(dt) * GetHealthRegen() * 0.001f);
        }
    }
    // The low-health warning is the player's; a death ends it too.
    if (!main)
        return;
    SoundManager* sound = SoundManager::s_instance;
    const int level = GetLowHealthLevel();
    if (level != m_lowHealthLevel)
    {
        m_lowHealthLevel = level;
        if (sound)
        {
            const int fade = GetConstant(6, 47);
            const int value = GetConstant(6, 46);
            if (level == 0)
            {
                sound->Stop(k_lowHealthSound, fade);
                sound->Stop(k_criticalHealthSound, fade);
            }
            else if (level == 1)
            {
                sound->Stop(k_criticalHealthSound, fade);
                sound->Play(k_lowHealthSound, true, value);
            }
            else
            {
                sound->Stop(k_lowHealthSound, fade);
                sound->Play(k_criticalHealthSound, true, value);
            }
        }
    }
    // Without regeneration in a match the warning would never end: it is cut after a while.
    if (sound && match && !matchAllowsRegeneration() && level != 0)
    {
        const int id = level == 1 ? k_lowHealthSound : k_criticalHealthSound;
        if (sound->GetPlayingTime(id) > GetConstant(6, 48))
            sound->Stop(id, GetConstant(6, 47));
    }
}

// ---- aim

void Character::SetShootTarget(Character* target)
{
    if (target != m_shootTarget)
        m_mustAim = true;
    m_shootTarget = target;
}

void Character::ClearShootTarget()
{
    m_mustAim = true;
    m_shootTarget = nullptr;
}

void Character::UnaimEnemy() { m_mustAim = true; }

GameObject* Character::AimEnemy()
{
    if (!m_mustAim)
        return this;
    Weapon* weapon = GetCurrentWeapon();
    if (weapon)
    {
        const Structs::Weapon* record = weapon->GetRecord();
        const float ms = static_cast<float>(record ? record->aimTime : 0) * m_aimTimeFactor;
        m_aimTimer = !(ms > 0.f) ? 0 : ms >= static_cast<float>(INT_MAX) ? INT_MAX : static_cast<int>(ms);
        m_mustAim = false;
    }
    return weapon;
}

void Character::UpdateAim(int dt) { m_aimTimer = m_aimTimer - dt > 0 ? m_aimTimer - dt : 0; }

bool Character::HasEnemyInAim() const { return m_aimTimer == 0; }

// ---- the push-away

vector3d<float> Character::GetEnemyPosModifier(Character* other) const
{
    const float r = static_cast<float>(GetConstant(6, 28));
    // No radius, no push (and nothing to divide by).
    if (!other || !(r > 0.f))
        return vector3d<float>();
    const vector3d<float> away = m_position - other->GetPosition();
    const float dSQ = static_cast<float>(away.getLengthSQ());
    if (!(dSQ < r * r))
        return vector3d<float>();
    const float d = std::sqrt(dSQ);
    const float h = (k_pi - std::fabs(GetAngleDeltaRad(m_rotation.Y, yawToward(m_position, other->GetPosition())))) / k_pi;
    const float k = (r - d) / r;
    return away * (h * h * k * k);
}

vector3d<float> Character::GetEnemiesPosModifier()
{
    vector3d<float> sum;
    World* world = m_world;
    if (!world)
        return sum;
    if (synchronizer())
    {
        int count = 0;
        Character* const* all = world->GetAllCharacters(count);
        for (int i = 0; all && i < count; ++i)
            if (all[i] && all[i] != this && !all[i]->IsUnspawned() && all[i]->m_health > 0.f)
                sum += GetEnemyPosModifier(all[i]);
    }
    else if (IsMainCharacter())
    {
        if (!m_awarenessInfo)
            return sum;
        Character* enemies[24];
        const int found = activeEnemies(m_awarenessInfo, enemies, 24);
        for (int i = 0; i < found; ++i)
            if (enemies[i] && enemies[i]->IsHuman() && enemies[i]->HasFlag(21))
                sum += GetEnemyPosModifier(enemies[i]);
        int count = 0;
        Character* const* allies = world->GetCharacterAllies(this, count);
        for (int i = 0; allies && i < count; ++i)
            if (allies[i] && allies[i] != this && !allies[i]->IsUnspawned() && allies[i]->HasFlag(21))
                sum += GetEnemyPosModifier(allies[i]);
    }
    else
    {
        // The player walking into a character pushes it aside.
        Character* player = world->GetMainCharacter();
        if (!player || player == this)
            return sum;
        const vector3d<float> step = player->GetPositionDelta();
        if (step.X == 0.f && step.Y == 0.f && step.Z == 0.f)
            return sum;
        const float reach = static_cast<float>(GetConstant(6, 29));
        const vector3d<float> now = player->GetPosition();
        const vector3d<float> before = now - step;
        if (!(m_position.getDistanceFromSQ(now) < reach * reach) ||
            !(m_position.getDistanceFromSQ(now) < m_position.getDistanceFromSQ(before)))
            return sum;
        const float aside = static_cast<float>(GetConstant(6, 51)) * k_degToRad;
        sum = turnByYaw(vector3d<float>(step.X, 0.f, step.Z), m_motionToggle ? -aside : aside);
        if (IsEnemyWith(player) && m_awarenessLevel <= 2)
        {
            SetAwarenessLevel(3);
            if (!m_detectedEnemy)
                m_detectedEnemy = player;
        }
    }
    sum.Y = 0.f;
    return sum;
}

// ---- local obstructors

void Character::AddLocalObstructor(GameObject* object)
{
    if (!object)
        return;
    // An object already in the table keeps its one slot.
    for (int i = 0; i < m_localObstructorCount; ++i)
        if (m_localObstructors[i] == object)
            return;
    for (int i = 0; i < m_localObstructorCount; ++i)
        if (!m_localObstructors[i])
        {
            m_localObstructors[i] = object;
            return;
        }
    if (m_localObstructorCount >= k_maxLocalObstructors)
    {
        appDebugLog("Character: \"%s\" has %d local obstructors already; \"%s\" is refused\n", m_name ? m_name : "",
                    k_maxLocalObstructors, object->GetName() ? object->GetName() : "");
        return;
    }
    m_localObstructors[m_localObstructorCount++] = object;
}

void Character::RemoveLocalObstructor(GameObject* object)
{
    for (int i = 0; i < m_localObstructorCount; ++i)
        if (m_localObstructors[i] == object)
        {
            m_localObstructors[i] = nullptr;
            break;
        }
    while (m_localObstructorCount > 0 && !m_localObstructors[m_localObstructorCount - 1])
        --m_localObstructorCount;
}

void Character::ApplyLocalObstructors()
{
    // Applied again while applied: the first application holds until the last is taken off.
    if (m_localObstructorsApplied++ > 0)
        return;
    const std::uint32_t obstructs = static_cast<std::uint32_t>(GetConstant(19, 21));
    if (m_initialFlags & obstructs)
    {
        SetObstruct(false);
        UpdateObstruction();
    }
    // An object that obstructs already (a closed door) stays as it is, so that taking the
    // obstructors off again does not open its tiles to everyone.
    m_localObstructorsTurnedOn = 0;
    for (int i = 0; i < m_localObstructorCount; ++i)
        if (GameObject* object = m_localObstructors[i];
            object && !(static_cast<std::uint32_t>(object->GetFlags()) & obstructs))
        {
            object->SetObstruct(true);
            object->UpdateObstruction();
            m_localObstructorsTurnedOn |= 1u << i;
        }
}

void Character::UnApplyLocalObstructors()
{
    if (m_localObstructorsApplied == 0 || --m_localObstructorsApplied > 0)
        return;
    if (m_health > 0.f && (m_initialFlags & static_cast<std::uint32_t>(GetConstant(19, 21))))
    {
        SetObstruct(true);
        UpdateObstruction();
    }
    for (int i = 0; i < m_localObstructorCount; ++i)
        if (GameObject* object = m_localObstructors[i]; object && (m_localObstructorsTurnedOn & (1u << i)))
        {
            object->SetObstruct(false);
            object->UpdateObstruction();
        }
    m_localObstructorsTurnedOn = 0;
}

void Character::GetObstructBox(korin::core::aabbox3d<float>& box) const
{
    // A soldier blocks only the tile it stands on.
    if (IsHuman())
        box = korin::core::aabbox3d<float>(m_position, m_position);
    else
        GameObject::GetObstructBox(box);
}

korin::scene::ICameraSceneNode* Character::GetFirstPersonCamera() const
{
    return m_arms ? m_arms->GetCamera() : nullptr;
}

// ---- position queries

bool Character::IsPositionInRange(const vector3d<float>& p, float radius) const
{
    const float dx = p.X - m_position.X;
    const float dz = p.Z - m_position.Z;
    return radius * radius >= dx * dx + dz * dz;
}

bool Character::IsPositionInTrajectory(const vector3d<float>& p, float radius) const
{
    if (m_positionDelta.getLengthSQ() < k_stillDistanceSQ)
        return IsPositionInRange(p, radius);
    const korin::core::line3d<float> step(m_position - m_positionDelta, m_position);
    const vector3d<float> closest = step.getClosestPoint(p);
    const float dx = p.X - closest.X;
    const float dz = p.Z - closest.Z;
    return radius * radius >= dx * dx + dz * dz;
}

float Character::GetAttackRange() const
{
    if (const Weapon* weapon = GetCurrentWeapon())
        return weapon->GetShootingRange();
    return static_cast<float>(m_attackRange);
}
