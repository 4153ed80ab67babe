/*
 * Runs a spawner in two stages: IncReadyObjects reserves pooled objects in a ready list, and
 * Update later moves them one at a time into the alive list, where IncSpawnedObjects places and
 * respawns them. Load and Initialize must come first, since they fill the limits, the targets and
 * the group link that the frame code reads. Open and Close keep the character manager's count of
 * open points in step with `m_open`, while Kill ends the work but leaves living objects alone.
 * DecSpawnedObjects has to be told of each object that is gone, because the limits and the group
 * count depend on the alive list.
 */
#include "game/objects/SpawnPoint.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/korinMath.h"
#include "engine/scene/ICameraSceneNode.h"
#include "game/app/Constants.h"
#include "game/app/FileManager.h"
#include "game/characters/Character.h"
#include "game/characters/CharacterManager.h"
#include "game/objects/CoverZone.h"
#include "game/objects/GameObjectList.h"
#include "game/objects/GameObjectManager.h"
#include "game/objects/IterationCondition.h"
#include "game/objects/ObjectStates.h"
#include "game/objects/SpawnGroup.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/Objective.h"
#include "game/world/SceneObject.h"
#include "game/world/World.h"

using korin::core::vector3d;

namespace
{

// Accepts null and gives null back, so callers can pass a lookup result or an unset pointer
// straight in.
Character* asCharacter(GameObject* object)
{
    return object && object->IsCharacter() ? dynamic_cast<Character*>(object) : nullptr;
}

} // namespace

SpawnPoint::~SpawnPoint() = default;

// ---- loading

void SpawnPoint::Load(Structs::SpawnPoint& record)
{
    GameObject::Load(record);
    m_batchSize = record.batchSize;
    m_maxAlive = record.maxAlive;
    // Both object arrays have k_maxObjects slots, so a record asking for 12 works with 8. Only the
    // member is clamped: the kept record still says 12, so read GetMaxAlive for the limit in
    // force.
    if (m_maxAlive > k_maxObjects)
        m_maxAlive = k_maxObjects;
    m_totalLimit = record.totalLimit;
    m_maxConcurrent = record.maxConcurrent;
    m_waitForEmpty = record.waitForEmpty != 0;
    m_minDelay = record.minDelay;
    m_maxDelay = record.maxDelay;
    m_metatypes = record.metatypes;
    m_weight = record.weight;
    m_spawnAlerted = record.spawnAlerted != 0;
    m_requireFacing = record.requireFacing != 0;
    m_weaponMetatype = record.weaponMetatype;
    m_dropGift = record.dropGift != 0;
    m_coverChance = record.coverChance;
    m_coverFireChance = record.coverFireChance;
    m_advanceChance = record.advanceChance;
    m_advanceDistance = record.advanceDistance;
    // Compared with squared distances; a distance whose square no int holds keeps the largest
    // one, as the characters it spawns do.
    if (m_advanceDistance >= 1)
        m_advanceDistance = static_cast<std::int32_t>(std::min<std::int64_t>(
            static_cast<std::int64_t>(m_advanceDistance) * m_advanceDistance, INT32_MAX));
    m_advanceLimit = record.advanceLimit;
    m_rolledChanceThreshold = record.rolledChanceThreshold;
    m_rerollInterval = record.rerollInterval;
    m_playerTargetChance = record.playerTargetChance;
    m_grenadeCounts = record.grenadeCounts;
    m_characterFlags = record.characterFlags;
    m_objectFlags = record.objectFlags;
    m_grenadeThrowChance = record.grenadeThrowChance;
    m_grenadeChance = record.grenadeChance;
    // TakeRecord moves strings and lists out of `record` and leaves the lists it moves empty. The
    // copies of `metatypes` and `grenadeCounts` above therefore have to be made before this call.
    Structs::TakeRecord(m_record, record);
    // Animation names are matched lower-case.
    if (m_record.baseAnim)
        for (char* c = m_record.baseAnim; *c; ++c)
            *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    m_baseAnimId = -1;
}

void SpawnPoint::PreloadBaseAnimations()
{
    GameObject::PreloadBaseAnimations();
    const char* base = m_record.baseAnim;
    // Only the first metatype is used to resolve the names, so an empty metatype list leaves
    // nothing to do.
    if (!base || !*base || m_metatypes.empty() || !m_world)
        return;
    // Any object of the metatype serves to resolve the names: the pooled ones are looked at
    // without being taken (the pool's own choice would unspawn an idle spawned one).
    GameObject* object = nullptr;
    if (const GameObjectList* list = m_world->GetGameObjectList())
        for (GameObject* o = list->GetFirstObject(); o && !object; o = o->GetNext())
            if (o->GetMetatypeId() == m_metatypes[0])
                object = o;
    SceneObject* scene = object ? object->Validate3DObject() : nullptr;
    if (!scene)
        return;
    PreloadBaseAnimationsOf(base, *object, *scene, true, m_baseAnimId);
}

void SpawnPoint::Initialize()
{
    GameObject::Initialize();
    if (SpawnGroup* group = GetGroup())
    {
        // Matched by the single RemovePoint in LeaveGroup; `m_inGroup` remembers that this point
        // owes one.
        group->AddPoint();
        m_inGroup = true;
    }
    // Emptied first, so that initialising again does not list the same targets twice.
    m_coverZones.clear();
    m_waypoints.clear();
    const auto sort = [this](GameObject* object)
    {
        if (!object)
            return;
        // Cover zones are told by class and waypoints by metatype; a target that is neither goes
        // into no list.
        if (object->GetClassId() == GetConstant(21, 2))
            m_coverZones.push_back(object);
        else if (object->GetMetatypeId() == GetConstant(38, 1470) || object->GetMetatypeId() == GetConstant(38, 1472))
            m_waypoints.push_back(object);
    };
    if (m_targetCount > 0)
        for (int i = 0; i < m_targetCount; ++i)
            sort(m_targets[i]);
    else
    {
        // The turret is recognised only as a single target. In a target list an object of that
        // metatype is passed over by the sort.
        sort(m_target);
        if (m_target && m_target->GetMetatypeId() == GetConstant(38, 899))
            m_turret = m_target;
    }
    if (m_record.alarmName && *m_record.alarmName && m_world)
    {
        int count = 0;
        m_alarm = m_world->GetGameObjectByName(nullptr, count, m_record.alarmName);
    }
}

void SpawnPoint::CollectGameObjectPool(GameObjectPool& pool)
{
    GameObject::CollectGameObjectPool(pool);
    const int d = GetMaxConcurrentObjects();
    const int t = m_totalLimit;
    for (const int metatype : m_metatypes)
    {
        int g = 0;
        bool found = false;
        for (int i = 0; i < pool.GetLength() && !found; ++i)
            if (pool.GetPair(i).metatype == metatype)
            {
                g = pool.GetPair(i).count;
                found = true;
            }
        // `d` is the concurrent limit, `t` the total limit and `g` what the pool already holds of
        // this metatype. With d = 6, t = -1 and m_maxAlive = 4, an empty pool gets min(4, 6) = 4.
        // A second such point finds g = 4 and wants min(8, 6) = 6, so it adds 2. A total limit of
        // 3 would hold the first request to 3. With g = 7 the result is 7, and nothing is added.
        const int r = g != 0 || t < 1 ? std::max(d, g) : std::min(d, t);
        const int wanted = std::min(m_maxAlive + g, r);
        // Add adds to the metatype's pair (or appends one): the pair ends at the wanted count.
        pool.Add(found ? wanted - g : wanted, metatype);
    }
}

// ---- the frame

void SpawnPoint::Activate(GameObject* user, bool on)
{
    // Objects prepared but not yet spawned are given up while the point still counts as active, so
    // they do not stay reserved for a point that is switched off.
    if (!on && m_active)
        ReleaseReadyObjects();
    GameObject::Activate(user, on);
}

void SpawnPoint::Update(int ms)
{
    // A point with a follow object goes on updating even while inactive.
    if (!m_active && !m_followObject)
        return;
    GameObject::Update(ms);
    // Carries out a Close(true) from an earlier moment. Open clears `m_reopen`, so it happens
    // once, and the test of `shouldOpen` below can still close the point again in this same frame.
    if (m_reopen && !m_open)
        Open();

    // A trigger zone's trigger 0 stops the point; any other trigger toggles it.
    const std::uint32_t triggers = GetTriggers();
    if (triggers)
    {
        // All pending triggers are cleared together, so several arriving in one frame toggle the
        // point only once.
        ClearTriggers();
        if ((triggers & 1u) && m_user && m_user->GetClassId() == GetConstant(21, 14))
        {
            Kill();
            return;
        }
        m_enabled = !m_enabled;
    }

    if (m_requireFacing && m_enabled)
        m_mcFacing = IsMcFacing();
    const bool shouldOpen = m_enabled && (!m_requireFacing || m_mcFacing);
    // Acts on a change only. Open and Close each report to the manager, so calling them every
    // frame would upset its count.
    if (shouldOpen != m_open)
    {
        if (shouldOpen)
            Open();
        else
            Close(false);
    }

    CharacterManager* manager = m_world ? m_world->GetCharacterManager() : nullptr;
    // The batch counts ready and alive objects together: with a batch size of 3 and one alive, two
    // must be ready. Spawning moves an object from one count to the other, so the sum holds and
    // the rest of the batch can follow. At most one object spawns per frame, and the timer is
    // drawn anew after each, so the delay also separates the members of a batch.
    if (m_numReady > 0 && m_spawnTimer <= 0 && m_numReady + m_numAlive >= m_batchSize &&
        !(m_waitForEmpty && m_numAlive > 0) && manager && manager->HasRoomForSpawn())
    {
        IncSpawnedObjects(DecReadyObjects());
        ResetRandomTimer();
    }

    // The delay stands still while the point is closed or has its full number alive; it resumes
    // from where it stopped.
    if (m_open && m_numAlive < m_maxAlive && m_spawnTimer > 0)
        m_spawnTimer -= ms;

    const std::uint32_t forced = static_cast<std::uint32_t>(GetConstant(19, 11));
    const bool followForced = m_followObject && (static_cast<std::uint32_t>(m_followObject->GetFlags()) & forced);
    // The flag is not timed out when the point had it from the start or its follow object carries
    // it.
    if (m_room && m_forceActivateTimer > 0 && !followForced && !(m_initialFlags & forced))
    {
        m_forceActivateTimer -= ms;
        if (m_forceActivateTimer <= 0)
        {
            SetFlag(11, false);
            RecacheForceActivate();
        }
    }
}

void SpawnPoint::Unspawn(bool flag)
{
    ReleaseReadyObjects();
    // The test keeps the manager's count right: a closed point has already been taken off it.
    if (m_open)
        Close(false);
    GameObject::Unspawn(flag);
}

void SpawnPoint::Respawn()
{
    ReleaseReadyObjects();
    if (m_open)
        Close(false);
    GameObject::Respawn();
    ClearTriggers();
    // Undoes the `m_active = false` of Kill, so the point can work again.
    m_active = true;
}

// ---- opening and closing

void SpawnPoint::RecacheForceActivate()
{
    if (m_world)
        m_world->CacheForceActivateRoomObjs();
}

void SpawnPoint::Open()
{
    // Does not test `m_open` itself. Callers check it first, so that each IncNumOpened is paired
    // with one DecNumOpened.
    if (CharacterManager* manager = m_world ? m_world->GetCharacterManager() : nullptr)
        manager->IncNumOpened(this);
    // A longest delay of 5000 ms gives 7000 ms here, so the room stays updated beyond the wait for
    // the next spawn.
    m_forceActivateTimer = m_maxDelay + k_forceActivateExtraMs;
    SetFlag(11, true);
    RecacheForceActivate();
    m_open = true;
    m_reopen = false;
}

void SpawnPoint::StartForceUpdate()
{
    if (!m_room)
        return;
    if (m_followObject &&
        (static_cast<std::uint32_t>(m_followObject->GetFlags()) & static_cast<std::uint32_t>(GetConstant(19, 11))))
        return;
    m_forceActivateTimer = m_maxDelay + k_forceActivateExtraMs;
    SetFlag(11, true);
    RecacheForceActivate();
}

void SpawnPoint::Close(bool reopen)
{
    // With `reopen` true, the next Update that runs opens the point again.
    m_reopen = reopen;
    m_open = false;
    ReleaseReadyObjects();
    if (CharacterManager* manager = m_world ? m_world->GetCharacterManager() : nullptr)
        manager->DecNumOpened(this);
}

void SpawnPoint::LeaveGroup()
{
    // Both Kill and DecSpawnedObjects can get here; the flag makes sure the group's count drops
    // once.
    if (!m_inGroup)
        return;
    m_inGroup = false;
    if (m_group)
        m_group->RemovePoint();
}

void SpawnPoint::Kill()
{
    m_active = false;
    ReleaseReadyObjects();
    if (m_open)
    {
        m_open = false;
        if (CharacterManager* manager = m_world ? m_world->GetCharacterManager() : nullptr)
            manager->DecNumOpened(this);
    }
    // With objects still alive the point stays counted in its group, and DecSpawnedObjects leaves
    // the group when the last one goes.
    if (m_numAlive == 0)
        LeaveGroup();
}

void SpawnPoint::ResetRandomTimer()
{
    // A longest delay of zero or less means no wait, whatever the minimum says. Otherwise the
    // maximum itself is never drawn: 1000 to 3000 gives 1000 + rand() % 2000, which is 1000 to
    // 2999.
    if (m_maxDelay <= 0)
        m_spawnTimer = 0;
    // An empty range has no span to draw from: the minimum is the delay.
    else if (m_maxDelay == m_minDelay)
        m_spawnTimer = m_minDelay;
    // A reversed range draws up from the minimum by less than its gap (the remainder of a
    // negative span takes the draw's sign). Wide, so that no gap overflows.
    else
        m_spawnTimer = static_cast<std::int32_t>(std::clamp<std::int64_t>(
            m_minDelay + static_cast<std::int64_t>(std::rand()) %
                             (static_cast<std::int64_t>(m_maxDelay) - m_minDelay),
            INT32_MIN, INT32_MAX));
}

// ---- the group and the limits

SpawnGroup* SpawnPoint::GetGroup()
{
    if (!m_groupLooked && m_world && m_record.groupName && *m_record.groupName)
    {
        int count = 0;
        GameObject* found = m_world->GetGameObjectByName(nullptr, count, m_record.groupName);
        // A found object of another class gives null here, and the point then counts as ungrouped.
        m_group = dynamic_cast<SpawnGroup*>(found);
        // Looked up once the world can answer: the object list exists.
        m_groupLooked = m_world->GetGameObjectList() != nullptr;
    }
    return m_group;
}

int SpawnPoint::GetMaxConcurrentObjects()
{
    // The group's limit replaces the point's own entirely; the two are not combined.
    if (SpawnGroup* group = GetGroup())
        return group->GetMaxConcurrent();
    return m_maxConcurrent;
}

// ---- ready objects

GameObject* SpawnPoint::IncReadyObjects()
{
    // Ready and alive together stay below `m_maxAlive`, which Load clamps to the array size, so
    // the objects reserved here also have room in the alive list later.
    if (!m_active || m_numReady + m_numAlive >= m_maxAlive || m_numReady >= k_maxObjects || !m_world)
        return nullptr;
    // Nothing to choose from: nothing is prepared.
    if (m_metatypes.empty())
        return nullptr;
    const int count = static_cast<int>(m_metatypes.size());
    // One metatype is drawn at random first. Only if none of it is free are all the allowed ones
    // tried.
    GameObject* object = m_world->GetAvailableObject(m_metatypes[static_cast<std::size_t>(std::rand() % count)]);
    if (!object && count > 1)
        object = m_world->GetAvailableObject(m_metatypes.data(), count);
    if (!object)
    {
        // Every pooled object is in use: the one farthest behind the camera is taken over.
        object = m_world->GetFarthestBehindObject(IterationConditionMetatypes(m_metatypes.data(), count));
        if (object)
            object->Unspawn(false);
    }
    // An object that keeps itself spawned (flag 19/1) cannot be taken over.
    if (!object || !object->IsUnspawned())
        return nullptr;
    // Ownership marks the reservation; ReleaseReadyObjects checks it before letting the object go.
    object->SetOwner(this);
    if (Character* character = asCharacter(object))
        character->m_deathTime = -1;
    m_readyObjects[m_numReady++] = object;
    return object;
}

GameObject* SpawnPoint::DecReadyObjects()
{
    if (m_numReady <= 0)
        return nullptr;
    GameObject* first = m_readyObjects[0];
    // Taking A from A, B, C leaves C, B. With a single object the slot is copied onto itself and
    // then cleared by the next line.
    m_readyObjects[0] = m_readyObjects[m_numReady - 1];
    m_readyObjects[--m_numReady] = nullptr;
    return first;
}

void SpawnPoint::DecReadyObject(GameObject* object)
{
    for (int i = 0; i < m_numReady; ++i)
        if (m_readyObjects[i] == object)
        {
            // Closes the gap by shifting: removing A from A, B, C leaves B, C. The owner is left
            // untouched, so the caller decides what becomes of the object.
            std::copy(m_readyObjects + i + 1, m_readyObjects + m_numReady, m_readyObjects + i);
            m_readyObjects[--m_numReady] = nullptr;
            return;
        }
}

void SpawnPoint::ReleaseReadyObjects()
{
    for (int i = 0; i < m_numReady; ++i)
    {
        // An object that has meanwhile got another owner keeps it.
        if (m_readyObjects[i] && m_readyObjects[i]->GetOwner() == this)
            m_readyObjects[i]->SetOwner(nullptr);
        m_readyObjects[i] = nullptr;
    }
    m_numReady = 0;
}

// ---- spawning

vector3d<float> SpawnPoint::GetSpawnPosition() const
{
    std::uint32_t tile = 0;
    const PhysicalMap::CollisionResult centre = CollideGridFloor(m_position, tile, -1);
    if (centre.type == PhysicalMap::k_hitFloor)
        return m_position;
    // The neighbour must lie on the grid of the point's own floor, when it has one.
    const int grid = GetFloorIndex();
    // The neighbours are tried in a fixed order and the first hit wins: for a point at X 1000, Z
    // 1000 that is (800, 800), (800, 1000), (800, 1200), then (1000, 800) and so on. If none hits,
    // the point's own position is used after all.
    const float step = static_cast<float>(k_neighbourDistance);
    for (int dx = -1; dx <= 1; ++dx)
        for (int dz = -1; dz <= 1; ++dz)
        {
            if (dx == 0 && dz == 0)
                continue;
            const vector3d<float> at(m_position.X + dx * step, m_position.Y, m_position.Z + dz * step);
            if (CollideGridFloor(at, tile, grid).type == PhysicalMap::k_hitFloor)
                return at;
        }
    return m_position;
}

void SpawnPoint::SetUpCoverOrWaypoints(Character& character)
{
    const int zones = static_cast<int>(m_coverZones.size());
    if (zones > 0)
    {
        // Starts at a random zone and wraps round, so every zone is tried once: with 3 zones and a
        // start of 2 the order is 2, 0, 1.
        const int start = std::rand() % zones;
        for (int k = 0; k < zones; ++k)
        {
            auto* zone = dynamic_cast<CoverZone*>(m_coverZones[static_cast<std::size_t>((start + k) % zones)]);
            if (zone && zone->HasRoom(nullptr))
            {
                zone->TakeCoverSpot(&character, false);
                break;
            }
        }
        // A separate draw, so this zone may differ from the one whose spot was taken, and it is
        // set even when no zone had room.
        character.m_initialCoverZone =
            dynamic_cast<CoverZone*>(m_coverZones[static_cast<std::size_t>(std::rand() % zones)]);
    }
    else
        character.CopyTargetList(m_waypoints.data(), static_cast<int>(m_waypoints.size()));
    character.m_group = GetGroup();
}

void SpawnPoint::ApplyOverrides(Character& character)
{
    // Negative means the point has no say and the character keeps its own value; 0 is a real
    // override.
    const auto over = [](int value, int& field)
    {
        if (value >= 0)
            field = value;
    };
    over(m_coverChance, character.m_coverChance);
    over(m_coverFireChance, character.m_coverFireChance);
    over(m_advanceChance, character.m_advanceChance);
    // Already squared by Load, which leaves values below 1 alone: 300 arrives as 90000, while -1
    // stays -1 and still means no override.
    over(m_advanceDistance, character.m_advanceDistanceSquared);
    over(m_advanceLimit, character.m_advanceLimit);
    over(m_rolledChanceThreshold, character.m_rolledChanceThreshold);
    over(m_rerollInterval, character.m_rerollInterval);
    over(m_playerTargetChance, character.m_playerTargetChance);
    over(m_grenadeThrowChance, character.m_grenadeThrowChance);
    over(m_grenadeChance, character.m_grenadeChance);
    // A first entry of -1 switches the whole list off. The later entries are copied without such a
    // test.
    if (!m_grenadeCounts.empty() && m_grenadeCounts[0] != -1 && character.m_grenades)
    {
        // A shorter list overrides only the types it has.
        const int types =
            std::min({static_cast<int>(m_grenadeCounts.size()), character.m_grenadeTypeCount, GetConstant(25, 3)});
        for (int i = 0; i < types; ++i)
            character.m_grenades[i] = m_grenadeCounts[static_cast<std::size_t>(i)];
    }
}

void SpawnPoint::SetUpCharacter(Character& character)
{
    // Done before the respawn, so that the cover zone or waypoints and the group are in place when
    // it runs.
    SetUpCoverOrWaypoints(character);

    // The point's flags hold for the respawn only; the character keeps its own to come back to.
    const std::uint32_t ownCharacterFlags = character.m_initialCharacterFlags;
    const std::uint32_t ownObjectFlags = character.GetInitialFlags();
    // Any value from 0 up replaces the flags, so 0 respawns the character with none set.
    if (m_characterFlags >= 0)
        character.m_initialCharacterFlags = static_cast<std::uint32_t>(m_characterFlags);
    if (m_objectFlags >= 0)
        character.SetInitialObjectFlags(static_cast<std::uint32_t>(m_objectFlags));
    character.Respawn();
    character.m_initialCharacterFlags = ownCharacterFlags;
    character.SetInitialObjectFlags(ownObjectFlags);

    character.m_alarm = m_alarm;
    character.m_assignedTurret = m_turret;
    if (m_record.followTargetName && *m_record.followTargetName)
        if (GameObject* follow = GetTargetByName(m_record.followTargetName))
            character.m_followTarget = asCharacter(follow);
    if (m_weaponMetatype >= 0)
    {
        character.SetUnlockedWeapon(m_weaponMetatype);
        character.UpdateWeaponSpawn();
    }
    // Applied after the respawn, so the point's values are the ones that stand.
    ApplyOverrides(character);
    if (GameObjectManager* objects = m_world ? m_world->GetGameObjectManager() : nullptr)
        objects->OnCharacterSpawned(&character);
    if (ObjectiveEngine* objectives = m_world ? m_world->GetObjectiveEngine() : nullptr)
        objectives->OnCharacterSpawned(&character);

    SpawnGroup* group = GetGroup();
    if (m_alertTarget || m_spawnAlerted || (group && group->IsAlerted()))
    {
        // The chosen target is remembered in `m_alertTarget`, which is itself a reason to alert.
        // Later characters of this point are therefore alerted too, until the target is set to
        // null.
        if (!m_alertTarget && m_world)
            m_alertTarget = m_world->GetMainCharacter();
        // Set before the awareness level, so the enemy is known when the level changes.
        character.m_detectedEnemy = asCharacter(m_alertTarget);
        character.SetAwarenessLevel(3);
    }
}

void SpawnPoint::IncSpawnedObjects(GameObject* object)
{
    if (!object)
        return;
    if (m_numAlive >= k_maxObjects)
    {
        // No slot is left, so the reservation is dropped and the object is not spawned.
        object->SetOwner(nullptr);
        return;
    }
    m_aliveObjects[m_numAlive++] = object;
    object->SetPosition(GetSpawnPosition());
    object->SetRotation(m_rotation);
    if (Character* character = asCharacter(object))
        SetUpCharacter(*character);
    else
        object->Respawn();

    ++m_numSpawned;
    m_forceActivateTimer = m_maxDelay + k_forceActivateExtraMs;
    if (CharacterManager* manager = m_world ? m_world->GetCharacterManager() : nullptr)
        manager->OnObjectSpawned();
    // -1 means no limit. With a limit of 5 the fifth spawn stops the point; that object is already
    // in the alive list, so Kill does not leave the group yet.
    if (m_totalLimit != -1 && m_numSpawned >= m_totalLimit)
        Kill();
}

void SpawnPoint::DecSpawnedObjects(GameObject* object)
{
    for (int i = 0; i < m_numAlive; ++i)
        if (m_aliveObjects[i] == object)
        {
            // The last object fills the gap, so the order of the alive list is not kept.
            // `m_numSpawned` is not lowered: the total limit counts every spawn, not the living.
            m_aliveObjects[i] = m_aliveObjects[m_numAlive - 1];
            m_aliveObjects[--m_numAlive] = nullptr;
            if (!m_active && m_numAlive == 0)
                LeaveGroup();
            return;
        }
}

// ---- facing

bool SpawnPoint::IsMcFacing() const
{
    const Character* main = m_world ? m_world->GetMainCharacter() : nullptr;
    if (!main)
        return false;
    const vector3d<float>& mc = main->GetPosition();
    // The angle is turned so that a point straight along +Z gives 0 and one along +X gives -PI/2.
    // The main character faces the point when its Y rotation is less than a quarter turn from
    // that, to either side.
    const float a = std::atan2(m_position.Z - mc.Z, m_position.X - mc.X) - korin::core::PI / 2.f;
    // Compared without wrapping, as the level data were tuned with it.
    return std::fabs(main->GetRotation().Y - a) < korin::core::PI / 2.f;
}

bool SpawnPoint::WouldReallyLoveToSpawn() const
{
    if (m_numReady > 0 || m_numAlive > 0)
        return false;
    CustomSceneManager* scene = m_world ? m_world->GetSceneManager() : nullptr;
    const korin::scene::ICameraSceneNode* camera = scene ? scene->getActiveCamera() : nullptr;
    if (!camera)
        return false;
    const vector3d<float> eye = camera->getAbsolutePosition();
    // A positive product means the point lies in the half space ahead of the camera. Distance,
    // field of view and walls in between play no part.
    return (camera->getTarget() - eye).dotProduct(m_position - eye) > 0.f;
}
