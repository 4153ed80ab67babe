// What a hit does to a soldier, how it dies and how it comes back: the damage rules, the kind of
// death, the attackers and the killer it remembers, what a dead or unspawned soldier forgets,
// and the respawn (also the first appearance of a match player, who stays hidden until then).

#include "game/characters/Character.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "game/app/Constants.h"
#include "game/app/Diagnostics.h"
#include "game/app/GameSettings.h"
#include "game/characters/AwarenessInfo.h"
#include "game/characters/AwarenessManager.h"
#include "game/characters/FPArms.h"
#include "game/characters/PathFinding.h"
#include "game/multiplayer/WorldSynchronizer.h"
#include "game/objects/CoverZone.h"
#include "game/objects/SpawnPoint.h"
#include "game/objects/Weapon.h"
#include "game/sound/SoundManager.h"
#include "game/app/TouchScreenBase.h"
#include "game/ui/HUDEngine.h"
#include "game/ui/Hud.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/SceneObject.h"
#include "engine/scene/ISceneNode.h"
#include "game/world/Gameplay.h"
#include "game/world/World.h"

using korin::core::vector3d;

namespace {

constexpr int k_actionShoot = 1;
constexpr int k_actionMelee = 2;
constexpr int k_actionGrabGrenade = 13;
// Played when the player dies, and at a match player's first appearance.
constexpr int k_playerDeathSound = 4660;
constexpr int k_firstSpawnSound = 4686;
// The player's low-health warnings, stopped at death.
constexpr int k_lowHealthSound = 4848;
constexpr int k_criticalHealthSound = 4842;

Gameplay* gameplay() { return Gameplay::s_instance; }
WorldSynchronizer* synchronizer() { return gameplay() ? gameplay()->GetWorldSynchronizer() : nullptr; }
Hud* hud() { return gameplay() ? gameplay()->GetHud() : nullptr; }

// The match type whose round is played around the bomb.
constexpr int k_modeBomb = 3;
int matchMode() { return GameSettings::GetInstance() ? GameSettings::GetInstance()->Multiplayer().GetMatchType() : -1; }

bool godMode()
{
    GameSettings* settings = GameSettings::GetInstance();
    return settings && settings->IsInGodMode();
}

bool isClass(const GameObject* object, int index) { return object && object->GetClassId() == GetConstant(21, index); }

Character* asCharacter(GameObject* object)
{
    return object && object->IsCharacter() ? static_cast<Character*>(object) : nullptr;
}

} // namespace

// ---- hits

bool Character::DamageHealth(GameObject* source, float damage, int damageType)
{
    // A NaN would pass every "at or below 0" test and poison the health for good.
    if (!std::isfinite(damage))
    {
        appDebugLog("character \"%s\": refused a non-finite damage\n", GetName() ? GetName() : "");
        return false;
    }
    if (WorldSynchronizer* match = synchronizer())
    {
        int hitType = damageType == DAMAGE_HEADSHOT ? 1 : damageType == DAMAGE_MELEE ? 4 : 0;
        // A grenade stands for its thrower, a rocket for its shooter (none when it has none).
        if (source && (isClass(source, 5) || isClass(source, 9)))
        {
            hitType = isClass(source, 5) ? 2 : 3;
            source = source->GetThrower();
        }
        if (!match->RequestHit(this, source, damage, hitType))
            return false;
        if (MP_IsNetworkServer())
            m_lastHitType = hitType;
    }
    if (m_health <= 0.f)
        return true;
    const bool main = IsMainCharacter();
    if (main && damageType != DAMAGE_SCRIPT && (m_inCutscene || IsArmsInKillCam()))
        return false;
    Character* sourceCharacter = asCharacter(source);
    if (source)
    {
        AddAttacker(source);
        if (!main && sourceCharacter && sourceCharacter->IsHuman())
        {
            m_detectedEnemy = sourceCharacter;
            m_awarenessLevel = 3;
        }
    }
    if (main && m_onTurret && source && isClass(source, 5))
        damage = damage * static_cast<float>(GetConstant(6, 26)) / 100.f;
    if (damage <= 0.f)
        return false;
    if (source)
    {
        m_lastAttacker = source;
        m_wasHit = true;
        m_lastAttackerWeapon = sourceCharacter ? static_cast<GameObject*>(sourceCharacter->GetCurrentWeapon()) : source;
        if (main && !synchronizer() && source->GetMetatypeId() == GetConstant(38, 793) && m_world)
        {
            m_slowMotionTimer = GetConstant(6, 20);
            m_world->SetSpeedFactor(static_cast<float>(GetConstant(6, 19)) / 100.f);
        }
    }
    if (HasCharacterFlag(2))
        m_health -= damage;

    Character* detector = nullptr;
    if (sourceCharacter && sourceCharacter->IsHuman())
        detector = sourceCharacter;
    else if (source && (isClass(source, 9) || isClass(source, 5)) && asCharacter(source->GetThrower()))
        detector = asCharacter(source->GetThrower());
    else if (m_world && IsEnemyWith(m_world->GetMainCharacter()))
        detector = m_world->GetMainCharacter();
    if (detector && IsHuman())
        TestDetectEnemy(detector);
    m_regenTimer = m_regenDelay;

    if (main)
    {
        if (Hud* h = hud())
            h->StopActionMeter();
        if (gameplay() && gameplay()->GetPostEffectControl().GetRunningEffect() < 0)
            gameplay()->StartPostEffect(GetConstant(49, 1));
        if ((godMode() || m_inCutscene) && m_health <= 1.f)
            m_health = 1.f;
    }
    else
        SelectDieDir(source, 0);

    if (isClass(this, 16))
        SetFlinchType(1);
    else if (sourceCharacter && !m_onTurret && !m_inCutscene)
    {
        if (sourceCharacter->IsPerformingAction_Melee())
            SetFlinchType(4);
        else
        {
            if (!main && IsPerformingAction_Reload())
            {
                PerformAction_Reload(0);
                EndAction_Reload();
            }
            if (std::rand() % 100 < m_flinchChance)
                SetFlinchType(damage > static_cast<float>(GetConstant(15, 1))   ? 2
                              : damage > static_cast<float>(GetConstant(15, 0)) ? 3
                                                                                : 1);
        }
    }
    if (m_showHealthBar && m_displayName)
        if (Hud* h = hud())
            h->UpdateCharaterHealthBar(this);
    if (source)
        source->IncHits(this, damage);

    // Health 0.5 truncates to 0: dead.
    if (static_cast<int>(m_health) > 0)
    {
        if (main && m_arms && source && (isClass(source, 5) || isClass(source, 9)))
            m_arms->Shake(GetConstant(61, 10));
        return false;
    }
    Die(source, damage, damageType);
    return true;
}

void Character::Die(GameObject* source, float damage, int damageType)
{
    const bool headShot = damageType == DAMAGE_HEADSHOT;
    m_health = 0.f;
    DropCarriedFlag();
    const bool main = IsMainCharacter();
    if (main)
        ShowKillSignature(source);
    if (source)
    {
        // A knife kill counts in the player's career and unlocks the signatures that wait for it.
        source->IncKills(this, headShot, damageType == DAMAGE_MELEE);
        CountAirStrikeKill(*source);
    }
    SetDeathType(1);
    if (headShot)
    {
        SetDeathType(4);
        if (source && source->IsMainCharacter() && m_world)
            m_world->GetLevelStats().IncHeadShots();
    }
    else if (damage > static_cast<float>(GetConstant(10, 0)))
        SetDeathType(3);
    else if (damage > static_cast<float>(GetConstant(10, 1)))
        SetDeathType(2);
    if (!m_crouched && !main && (!headShot || std::rand() % 100 > 50))
    {
        const int fall = CanDieHeight(m_fallEdgePosition, m_fallTargetPosition);
        if (fall == 1)
        {
            if (TestIsInAntiJumpRailingZone())
                SetDeathType(7);
            else if (!TestIsInAntiJumpZone())
                SetDeathType(5);
        }
        else if (fall == 2 && !TestIsInAntiJumpZone())
            SetDeathType(6);
    }
    if (m_onTurret)
    {
        EndAction();
        // The gunner stays on the turret while the world rides its rail, whoever it is.
        if (!(m_world && m_world->IsInRailMode()))
        {
            StartAction_ReleaseTurret(m_assignedTurret, true, false);
            PerformAction_ReleaseTurret(0);
        }
    }
    if (m_coverZone)
    {
        m_coverZone->FreeCoverSpot(this);
        m_coverZone = nullptr;
    }
    ResetAll();
    if (main)
    {
        if (m_world)
        {
            m_world->SetFailTextId(0);
            m_world->SetSpeedFactor(static_cast<float>(GetConstant(6, 19)) * 0.01f);
        }
        m_slowMotionTimer = GetConstant(6, 20);
        if (SoundManager* sound = SoundManager::s_instance)
            sound->Play(k_playerDeathSound, false, 0);
        GameObject* killer = asCharacter(source) ? source : nullptr;
        if (!killer && source && asCharacter(source->GetOwner()))
            killer = source->GetOwner();
        if (killer && killer != this)
        {
            m_faceKiller = true;
            m_killer = killer;
            m_killerPosition = killer->GetPosition();
        }
    }
}

void Character::ShowKillSignature(GameObject* source)
{
    Hud* h = hud();
    if (!h)
        return;
    // In a match the player sees the mark its killer chose.
    Character* killer = asCharacter(source);
    WorldSynchronizer* match = synchronizer();
    const std::uint32_t signature = match && killer && killer != this ? match->GetPlayerKillSignature(killer) : 0xFFFFFFFFu;
    if (signature != 0xFFFFFFFFu)
    {
        h->SetKillSignatureVisible(true);
        h->StartKillSignature(static_cast<int>(signature), killer);
    }
    else
        h->SetKillSignatureVisible(false);
}

void Character::CountAirStrikeKill(const GameObject& source)
{
    // The two levels with a tank and an air strike count the tanks the strike's rockets destroy.
    Gameplay* game = gameplay();
    const int level = game ? game->GetLevelResId() : -1;
    if ((level == k_airStrikeLevels[0] || level == k_airStrikeLevels[1]) && m_world &&
        source.GetMetatypeId() == GetConstant(38, 516) && m_world->IsAirStrikeSelected() && isClass(this, 16))
        m_world->GetLevelStats().IncTankKillsWithAirStrike();
}

void Character::DamageAllHealth(GameObject* source) { DamageHealth(source, m_health, DAMAGE_NORMAL); }

void Character::SelectDieDir(GameObject* attacker, int)
{
    m_dieDirection = attacker ? m_position - attacker->GetPosition() : m_position;
    m_dieRotation = m_objectiveKind != 0 || !m_objectiveObject ? m_rotation : m_objectiveRotation;
}

bool Character::AddAttacker(GameObject* attacker)
{
    if (m_attackerCount >= k_maxAttackers)
        return false;
    m_attackers[m_attackerCount++] = attacker;
    return true;
}

void Character::ClearAttackers()
{
    for (int i = 0; i < m_attackerCount; ++i)
        m_attackers[i] = nullptr;
    m_attackerCount = 0;
}

int Character::GetNumAttackers() const { return m_attackerCount; }

Character* Character::GetAttacker(int index) const
{
    // The HUD asks only below the count; anything else answers none rather than reading past.
    if (index < 0 || index >= m_attackerCount)
        return nullptr;
    return asCharacter(m_attackers[index]);
}

bool Character::Flash(GameObject*, int ms)
{
    m_blindnessCounter = ms;
    if (IsMainCharacter() && gameplay())
        gameplay()->StartPostEffect(GetConstant(49, 0));
    return true;
}

// ---- forgetting

void Character::ResetAll()
{
    if (m_actionId == k_actionShoot || m_actionId == k_actionMelee)
        EndAction();
    if (m_actionId == k_actionGrabGrenade)
    {
        if (IsMainCharacter())
            if (Hud* h = hud())
                h->ReleaseGrenade();
        PerformAction_ReleaseGrenade();
    }
    ClearShootTarget();
    m_lostTarget = nullptr;
    m_incomingGrenade = nullptr;
    m_pathTarget = nullptr;
    m_meleeTarget = nullptr;
    m_killer = nullptr;
    m_health = 0.f;
    if (AwarenessManager* awareness = m_world ? m_world->GetAwarenessManager() : nullptr)
        awareness->RemoveFromProximityLists(this);
    m_attackerCount = 0;
    m_pathRefreshTimer = -1;
    m_onFloor = true;
    m_faceKiller = false;
    m_slowMotionTimer = 0;
    m_heardSound = false;
    m_antiJumpZoneCount = 0;
    m_antiJumpRailingZoneCount = 0;
    m_jumpType = -1;
    m_jumpingDown = false;
    m_shouldJumpDown = false;
    m_jumpStartFloorHeight = 0;
    m_jumpStartHeight = 0;
    m_interactionZone = nullptr;
    m_respawnRefused = false;
    if (m_heldRocket)
    {
        m_heldRocket->Detach();
        m_heldRocket->Unspawn(false);
        m_heldRocket = nullptr;
    }
    if (IsMainCharacter())
    {
        if (SoundManager* sound = SoundManager::s_instance)
        {
            sound->Stop(k_lowHealthSound, GetConstant(6, 47));
            sound->Stop(k_criticalHealthSound, GetConstant(6, 47));
        }
        // A player killed in the sights comes back looking through its own eyes.
        CustomSceneManager* scene = m_world ? m_world->GetSceneManager() : nullptr;
        if (scene && m_arms && m_arms->GetCamera() && !m_world->IsInRailMode())
            scene->setActiveCamera(m_arms->GetCamera());
    }
    if (m_arms)
        m_arms->StopShake();
    else if (Weapon* weapon = GetCurrentWeapon())
        weapon->SwitchToDefaultAnim();
    EndAction();
}

void Character::ResetHP()
{
    m_health = static_cast<float>(GetMaxHealthPoints());
    m_lastAttacker = nullptr;
    m_lastAttackerWeapon = nullptr;
    m_wasHit = false;
}

void Character::OnObjectDeleted(GameObject* object)
{
    GameObject::OnObjectDeleted(object);
    if (object && object == m_shootTarget)
        SetShootTarget(nullptr);
    if (object && object == m_lostTarget)
        m_lostTarget = nullptr;
    for (int i = 0; i < m_localObstructorCount; ++i)
        if (m_localObstructors[i] == object)
            m_localObstructors[i] = nullptr;
}

void Character::OnCharacterSpawned(GameObject* character)
{
    GameObject::OnCharacterSpawned(character);
    if (!m_followTargetName || !character || (m_followTarget && !m_followTarget->IsUnspawned()))
        return;
    Character* spawned = asCharacter(character);
    const char* name = spawned ? spawned->GetName() : nullptr;
    if (name && strncasecmp(name, m_followTargetName, std::strlen(m_followTargetName)) == 0)
        m_followTarget = spawned;
}

// ---- leaving and coming back

void Character::Unspawn(bool keepSpawnCount)
{
    InitFireEmitters();
    DropCarriedFlag();
    if (!keepSpawnCount)
    {
        // The spawn point that made the character counts it out (the unspawn below forgets it).
        if (m_owner && m_owner->GetClassId() == GetConstant(21, 11))
            if (auto* point = dynamic_cast<SpawnPoint*>(m_owner))
            {
                point->DecSpawnedObjects(this);
                point->DecReadyObject(this);
            }
        if (AwarenessManager* awareness = m_world ? m_world->GetAwarenessManager() : nullptr)
            awareness->RemoveFromProximityLists(this);
    }
    m_interactionZone = nullptr;
    m_inCutscene = false;
    m_incomingGrenade = nullptr;
    m_deathType = -1;
    m_currentWeaponSlot = -1;
    GameObject::Unspawn(keepSpawnCount);
    RemovePathCosts();
    if (m_onTurret)
    {
        StartAction_ReleaseTurret(m_assignedTurret, true, keepSpawnCount);
        PerformAction_ReleaseTurret(0);
    }
    if (m_coverZone)
    {
        m_coverZone->FreeCoverSpot(this);
        m_coverZone = nullptr;
    }
    m_coverSearchIndex = 0;
    for (GameObject*& obstructor : m_localObstructors)
        obstructor = nullptr;
    ReleaseAwarenessInfo();
}

void Character::Respawn()
{
    const bool main = IsMainCharacter();
    if (WorldSynchronizer* match = synchronizer())
    {
        // While the gameplay state holds the loadout back (a quit to the menu under way) nobody
        // comes back.
        if (gameplay()->IsHoldingMultiplayerLoadout())
            return;
        if (main)
            if (GameSettings* settings = GameSettings::GetInstance())
                m_mpSkill = static_cast<std::int16_t>(settings->GetSkill());
        if (GetMaxHealthPoints() > 0 && !match->RequestRespawn(this))
        {
            m_respawnRefused = true;
            return;
        }
        if (main && !match->IsMatchFinished())
        {
            gameplay()->SetWeaponSelectionCompleted(true);
            if (Hud* h = hud())
            {
                h->UnPause(false);
                h->HideDeathInterface();
            }
        }
    }
    Validate3DObject();
    ResetAll();
    SetTarget(nullptr);
    StopDeath();
    StopFlinch();
    m_releasedTurret = nullptr;
    m_activeCommand = -1;
    m_wasHit = false;
    m_lastAttacker = nullptr;
    m_lastAttackerWeapon = nullptr;
    m_inCutscene = false;
    m_crouched = false;
    m_faceCover = false;
    m_snappedToCover = false;
    m_autoShootTime = 0;
    if (main)
    {
        if (TouchScreenBase* touches = HUDEngine::GetTouchScreen())
            touches->Reset();
        if (Hud* h = hud())
        {
            h->ClearEvents();
            h->ResetHud();
            h->ClearDamage();
        }
        EndAction();
    }
    m_takeCoverOnce = std::rand() % 100 < GetConstant(6, 53);
    // The main character keeps slot 0: the slot is cleared and lent to it again at its next update.
    AwarenessManager* awareness = m_world ? m_world->GetAwarenessManager() : nullptr;
    if (main && awareness)
        awareness->ClearInfo(0);
    ReleaseAwarenessInfo();
    m_sprintValue = 0;
    m_canChangeStance = true;
    m_blindnessCounter = 0;
    m_deathTime = -1;
    if (main)
        if (Hud* h = hud())
            h->SetCrouchAnim(false);
    ResetHP();
    // Spawn points spawn through here too: either way the next update is a newcomer's.
    m_firstUpdate = true;
    m_displayYaw = m_rotation.Y;
    SetAwarenessTimer(std::rand() % 500);
    GameObject::Respawn();
    // The stance of the record: its flags come back below, so they are read from there.
    const auto initially = [this](int flag) {
        return m_initialCharacterFlags != 0 &&
               (m_initialCharacterFlags & static_cast<std::uint32_t>(GetConstant(7, flag))) != 0;
    };
    if (initially(7))
        m_crouched = false;
    else if (initially(4))
        m_crouched = true;

    if (m_weaponSlotCount > 0 && m_availableWeaponCount != 0 && m_weaponAvailable)
    {
        // A count of −1 is the record's "every weapon", as at load: a spawner's soldier comes back
        // armed. The record promises an available slot whenever the count is not 0; one cycle
        // finds it or proves the record wrong, and then the soldier simply has no weapon.
        m_currentWeaponSlot = -1;
        for (int i = 0; i < m_weaponSlotCount; ++i)
            if (m_weaponAvailable[i])
            {
                m_currentWeaponSlot = i;
                break;
            }
        if (Weapon* weapon = GetCurrentWeapon())
            weapon->Validate3DObject();
    }
    if (synchronizer())
    {
        for (int i = 0; i < m_weaponSlotCount; ++i)
            if (m_weapons && m_weapons[i] && !m_weapons[i]->IsUnspawned())
                m_weapons[i]->Unspawn(false);
        if (main && m_world)
            m_world->SetSpeedFactor(1.f);
        if (main && m_arms)
            m_arms->m_horizontalLookOffset = m_arms->m_verticalLookOffset = 0.f;
    }
    UpdateWeaponSpawn();
    SnapOnFloor(false);
    ClearAttackers();
    m_shootTarget = nullptr;
    m_lostTarget = nullptr;
    m_detectedEnemy = nullptr;
    m_heldGrenade = nullptr;
    m_characterFlags = m_initialCharacterFlags;
    m_awarenessLevel = 0;
    m_inCoverSpot = false;
    m_coverSpotFlag = false;
    for (GameObject* held : {m_sideArm, m_knife, m_leg})
        if (held)
            held->SetVisible(false);
    if (m_knife)
        m_knife->SetOwner(this);
    if (main)
    {
        ReleaseTrigger();
        EndAction();
        if (synchronizer())
        {
            SetMultiPlayerWeaponsAvailable(true);
            if (CustomSceneManager* scene = m_world ? m_world->GetSceneManager() : nullptr)
                scene->ResetCameraRoom();
            if (matchMode() == k_modeBomb && m_world)
                if (GameObject* bomb = m_world->MP_GetBomb())
                    bomb->Respawn();
        }
    }
    if (m_followTargetName && m_world)
        m_followTarget = asCharacter(GetTargetByName(m_followTargetName));
    if (WorldSynchronizer* match = synchronizer())
        if (GetMaxHealthPoints() > 0)
            match->OnPlayerRespawn(this);
    // A copy the network drives shows at its new place at once, not a frame later.
    if (HasFlag(18) && m_sceneObject && m_syncRecord)
    {
        Synchronize3dObject();
        if (korin::scene::ISceneNode* root = m_sceneObject->GetRootNode())
            root->updateAbsolutePosition(true);
    }
}

void Character::MPFirstSpawn()
{
    const int maxHealth = m_maxHealth;
    m_maxHealth = 0;
    Respawn();
    m_maxHealth = maxHealth;
    SetVisible(false);
    if (!IsMainCharacter())
        return;
    if (SoundManager* sound = SoundManager::s_instance)
        sound->Play(k_firstSpawnSound, false, 0);
    // The HUD's first-spawn display also makes the weapon selection pending.
    if (Hud* h = hud())
        h->MPFirstSpawn(true);
    // A player already on the weapon selector stays where it is until it has chosen.
    if (synchronizer() && !gameplay()->IsInWeaponSelectorScreen())
        GoToSpawnPoint();
}

void Character::RemovePathCosts()
{
    PathFinding* paths = m_world ? m_world->GetPathFinding() : nullptr;
    for (int i = 0; i < k_pathCostHistory; ++i)
    {
        if (m_pathCostGrids[i] == -1)
            continue;
        if (paths)
            paths->UpdateTileCost(m_pathCostGrids[i], m_pathCostPositions[i][0], m_pathCostPositions[i][1],
                                  -GetConstant(6, 73), GetConstant(6, 74), GetConstant(6, 72));
        m_pathCostGrids[i] = -1;
    }
}

void Character::ReleaseAwarenessInfo()
{
    // A record already lent to someone else is no longer this character's to reset.
    if (m_awarenessInfo && m_awarenessInfo->m_owner == this)
        m_awarenessInfo->ResetAll();
    m_awarenessInfo = nullptr;
}
