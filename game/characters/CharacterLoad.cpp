// The character's life cycle up to its first frame: loading from its record, what the loader
// asks of it (dependencies, pool needs, state animations), initialisation, and the weapon set
// it starts with.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/app/Diagnostics.h"
#include "game/app/GameSettings.h"
#include "game/app/StringMgr.h"
#include "game/characters/Character.h"
#include "game/characters/FPArms.h"
#include "game/multiplayer/Comms.h"
#include "game/objects/CoverZone.h"
#include "game/objects/GameObjectList.h"
#include "game/objects/GameObjectManager.h"
#include "game/objects/Turret.h"
#include "game/objects/Weapon.h"
#include "game/sound/SoundManager.h"
#include "game/world/SceneObject.h"
#include "game/world/World.h"

namespace {

// Characters that spawn objects while they load, which may be characters loading in turn.
int g_spawnDepth = 0;
// A character's load may spawn a character (depth 1), whose own load may still spawn its objects
// (depth 2); anything those would spawn is refused. This ends a chain of records that name each
// other.
constexpr int k_maxSpawnDepth = 2;
// Tables sized by a constant: no more entries than any level uses by far.
constexpr int k_maxTableEntries = 256;
// The localised display name's buffer.
constexpr int k_nameBufferSize = 128;

// The order is tied to the node table in step 17 of Load, which pairs the entries by index; change
// both together.
constexpr const char* k_bodyNodes[9] = {"Bip01_Head",   "Bip01_R_UpperArm", "Bip01_L_UpperArm",
                                        "Bip01_R_Calf", "Bip01_L_Calf",     "Bip01_R_Foot",
                                        "Bip01_L_Foot", "Bip01_Spine",      "Bip01_Spine1"};

// Float to int by truncation, saturating where the float lies outside the int's range.
int truncateToInt(float value)
{
    // NaN fails both comparisons below and would reach the cast, whose result is undefined for it.
    if (std::isnan(value))
        return 0;
    // The bound is 2 to the power of 31, which a float holds exactly; the largest int is one less
    // and has no exact float, hence >= on this value.
    if (value >= 2147483648.f)
        return std::numeric_limits<int>::max();
    if (value <= -2147483648.f)
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

// Lets callers calculate in 64 bits and store an int: 50000 squared is 2,500,000,000 and becomes
// 2,147,483,647 instead of overflowing.
int saturate(std::int64_t value)
{
    return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// A table size from a constant: 0 for a negative one, capped (and logged) past the limit.
int tableSize(int group, int index)
{
    const int n = GetConstant(group, index);
    if (n < 0)
        return 0;
    if (n > k_maxTableEntries)
    {
        appDebugLog("Character: constant %d/%d asks for %d table entries; %d are kept\n", group, index, n,
                    k_maxTableEntries);
        return k_maxTableEntries;
    }
    return n;
}

// A fresh array of `count` entries: the list's first ones, 0 for those it lacks.
template <class T, class From> T* copyList(const std::vector<From>& list, int count)
{
    // A count of 0 or less gives null, which delete[] accepts. The caller owns the array and frees
    // it with delete[].
    if (count <= 0)
        return nullptr;
    // The trailing parentheses zero the array; without them the entries past the end of the list
    // would be undefined.
    T* out = new T[static_cast<std::size_t>(count)]();
    const int n = std::min(count, static_cast<int>(list.size()));
    for (int i = 0; i < n; ++i)
        out[i] = static_cast<T>(list[static_cast<std::size_t>(i)]);
    return out;
}

// Moves ownership: the old text is freed, and the source is set to null so that the record does
// not hold the same buffer. Both must come from new[]. A null source empties the field, which is
// why some callers test it first.
template <class T> void takeString(T*& field, T*& from)
{
    delete[] field;
    field = from;
    from = nullptr;
}

// Tells whether a connection is active right now; no application or no communication object counts
// as none.
bool matchConnected()
{
    Comms* comms = Application::s_instance ? Application::s_instance->GetComms() : nullptr;
    return comms && comms->IsActive();
}

void loadSound(int id)
{
    if (SoundManager* sounds = SoundManager::s_instance)
        sounds->LoadSound(id);
}

// Falls back to 0 without settings, which is a valid index, so the first entry of a difficulty
// table applies then.
int difficultySetting()
{
    const GameSettings* settings = GameSettings::GetInstance();
    return settings ? settings->GetDifficulty() : 0;
}

} // namespace

GameObject* Character::GetSlotWeapon(int slot) const
{
    // Null covers a missing table, a slot outside it and a slot whose weapon could not be spawned,
    // so callers need just one test.
    return m_weapons && slot >= 0 && slot < m_weaponSlotCount ? m_weapons[slot] : nullptr;
}

GameObject* Character::SpawnOwnedObject(int metatype)
{
    // Negative metatypes stand for no object, so record fields can be passed in unchecked.
    if (metatype < 0 || !m_world)
        return nullptr;
    GameObjectManager* manager = m_world->GetGameObjectManager();
    if (!manager)
        return nullptr;
    if (g_spawnDepth >= k_maxSpawnDepth)
    {
        appDebugLog("Character: %s would spawn metatype %d while %d characters spawn theirs; nothing spawned\n",
                    m_name ? m_name : "a character", metatype, g_spawnDepth);
        return nullptr;
    }
    // Raised just around the spawn call, because the new object may be a character whose Load
    // comes back into this method before the call returns.
    ++g_spawnDepth;
    GameObject* object = manager->SpawnGameObject(metatype, this);
    --g_spawnDepth;
    // The object starts at the character's place. The result may be null, so users of the members
    // filled from here test them.
    if (object)
        object->SetPosition(m_position);
    return object;
}

// ---- loading

void Character::Load(Structs::Character& record)
{
    // 1. The object's part; a character keeps only its yaw.
    GameObject::Load(record);
    m_rotation.X = m_rotation.Z = 0.f;
    m_initialRotation.X = m_initialRotation.Z = 0.f;

    // 2.
    m_teamMask = static_cast<std::uint32_t>(record.teamMask);
    m_showHealthBar = record.showHealthBar != 0;

    // 3. A difficulty the list has no entry for leaves the record's health.
    m_health = static_cast<float>(record.health);
    if (!record.healthPerDifficulty.empty())
    {
        // Difficulty 1 with the list {80, 100, 150} gives a health of 100.
        const int difficulty = difficultySetting();
        if (difficulty >= 0 && difficulty < static_cast<int>(record.healthPerDifficulty.size()))
            m_health = static_cast<float>(record.healthPerDifficulty[static_cast<std::size_t>(difficulty)]);
        // The record is used up as it is read: lists are emptied and strings moved out, so a
        // second Load from the same record would not find them.
        record.healthPerDifficulty.clear();
        record.healthPerDifficulty.shrink_to_fit();
    }

    // 4. One entry per body part: head, chest, legs.
    delete[] m_bodyPartResistance;
    // Fixed at three whatever the record lists: a shorter list is filled up with 0, and further
    // entries are dropped.
    m_bodyPartResistanceCount = 3;
    m_bodyPartResistance = copyList<float>(record.bodyPartResistance, m_bodyPartResistanceCount);
    record.bodyPartResistance.clear();

    // 5.
    m_regenRate = static_cast<float>(record.regenRate);
    // The second copy keeps the record's flags, since m_characterFlags changes later, for example
    // at the end of Initialize.
    m_characterFlags = m_initialCharacterFlags = static_cast<std::uint32_t>(record.characterFlags);
    // Taken after the choice by difficulty, so the maximum matches the health the character starts
    // with. Initialize works it out again if it scales the health.
    m_maxHealth = truncateToInt(m_health);
    m_objectiveReachRange = record.objectiveReachRange;
    m_attackRange = record.attackRange;
    m_shootRange = m_defaultShootRange = record.shootRange;
    m_autoShootDelay = record.autoShootDelay;
    m_regenDelay = static_cast<float>(record.regenDelay);

    // 6.
    if (record.armsMetatype != -1)
    {
        GameObject* arms = SpawnOwnedObject(record.armsMetatype);
        // An object of another class leaves m_arms null, and the character then goes on as one
        // without arms: the side arm, for example, hangs on its body.
        m_arms = dynamic_cast<FPArms*>(arms);
        if (arms && !m_arms)
            appDebugLog("Character: arms metatype %d of %s makes no arms\n", record.armsMetatype,
                        m_name ? m_name : "a character");
    }

    // 7.
    m_useBestCover = record.usePreferredCover != 0;
    m_coverChance = record.coverChance;
    m_coverFireChance = record.coverFireChance;
    m_advanceChance = record.advanceChance;
    m_advanceLimit = record.advanceLimit;
    m_rolledChanceThreshold = record.rolledChanceThreshold;
    m_rerollInterval = record.rerollInterval;
    // Kept squared so that it can be compared with squared lengths, without a root. The product is
    // made in 64 bits and then limited, as two large ints would overflow.
    m_advanceDistanceSquared =
        saturate(static_cast<std::int64_t>(record.advanceDistance) * static_cast<std::int64_t>(record.advanceDistance));
    // Here each factor becomes a float before the multiplication, so no int product can overflow.
    m_coverReachDistanceSquared =
        static_cast<float>(record.coverReachDistance) * static_cast<float>(record.coverReachDistance);
    m_coverEnemyDistanceSquared =
        static_cast<float>(record.coverEnemyDistance) * static_cast<float>(record.coverEnemyDistance);

    // 8. Twice the minimum, as the cover search re-arms it.
    m_coverTimeMin = record.coverTimeMin;
    m_coverTimeMax = record.coverTimeMax;
    // If either time is 0 or less the timer is left as it was.
    if (m_coverTimeMin > 0 && m_coverTimeMax > 0)
    {
        m_coverTimer = m_coverTimeMin;
        // With 1000 and 3000 the timer lies between 2000 and 3999. The test also keeps the divisor
        // of the remainder above zero; with equal or reversed times the plain minimum stays.
        if (m_coverTimeMin < m_coverTimeMax)
            m_coverTimer = saturate(2 * static_cast<std::int64_t>(m_coverTimeMin) +
                                    std::rand() % (static_cast<std::int64_t>(m_coverTimeMax) - m_coverTimeMin));
    }

    // 9. One weapon object per slot.
    delete[] m_weapons;
    // Frees just the tables of pointers and flags, not the weapon objects. The pointers are then
    // set to null, since a record without weapons allocates no new ones.
    delete[] m_weaponAvailable;
    m_weapons = nullptr;
    m_weaponAvailable = nullptr;
    m_weaponSlotCount = static_cast<int>(std::min<std::size_t>(record.weapons.size(), k_maxTableEntries));
    if (record.weapons.size() > static_cast<std::size_t>(k_maxTableEntries))
        appDebugLog("Character: %s lists %zu weapons; %d slots are kept\n", m_name ? m_name : "a character",
                    record.weapons.size(), k_maxTableEntries);
    if (m_weaponSlotCount > 0)
    {
        // Zeroed so that slots not yet reached read as null while the spawns below run. A failed
        // spawn leaves its slot null, and the later slots keep the numbers they have in the
        // record.
        m_weapons = new GameObject*[static_cast<std::size_t>(m_weaponSlotCount)]();
        m_weaponAvailable = new int[static_cast<std::size_t>(m_weaponSlotCount)]();
        for (int i = 0; i < m_weaponSlotCount; ++i)
            m_weapons[i] = SpawnOwnedObject(record.weapons[static_cast<std::size_t>(i)]);
    }
    record.weapons.clear();

    // 10. The record's count (−1: every slot); it is only counted and compared with 0.
    m_availableWeaponCount = record.numAvailableWeapons;
    // With no slots or a count of 0 the current slot stays as it was, and GetSlotWeapon turns an
    // invalid one into null.
    if (m_weaponSlotCount > 0 && m_availableWeaponCount != 0)
        m_currentWeaponSlot = 0;

    // 11.
    if (record.turretGunMetatype >= 0)
    {
        GameObject* gun = SpawnOwnedObject(record.turretGunMetatype);
        // As with the arms, an object of the wrong class is logged and the member stays null.
        m_turretGun = dynamic_cast<Turret*>(gun);
        if (gun && !m_turretGun)
            appDebugLog("Character: turret gun metatype %d of %s makes no turret\n", record.turretGunMetatype,
                        m_name ? m_name : "a character");
    }
    if (record.followTargetName)
        takeString(m_followTargetName, record.followTargetName);

    // 12.
    if (record.sideArmMetatype >= 0)
    {
        m_sideArm = SpawnOwnedObject(record.sideArmMetatype);
        if (m_sideArm)
        {
            // The side arm takes the hand, so the weapon of the current slot is hidden first.
            if (GameObject* current = GetSlotWeapon(m_currentWeaponSlot))
                current->SetVisible(false);
            // The cast gives both branches of the conditional one type; FPArms* and Character*
            // have no common one that the compiler would choose by itself.
            m_sideArm->AttachToObject(m_arms ? static_cast<GameObject*>(m_arms) : this, "HandGunHold");
        }
    }

    // 13.
    delete[] m_ammo;
    delete[] m_maxAmmo;
    delete[] m_grenades;
    delete[] m_maxGrenades;
    // The tables are sized by game constants, not by the record's lists, so that they can be
    // indexed by ammo or grenade type.
    m_ammoTypeCount = tableSize(1, 1);
    m_grenadeTypeCount = tableSize(25, 3);
    m_ammo = m_ammoTypeCount > 0 ? new int[static_cast<std::size_t>(m_ammoTypeCount)]() : nullptr;
    m_maxAmmo = m_ammoTypeCount > 0 ? new int[static_cast<std::size_t>(m_ammoTypeCount)]() : nullptr;
    m_grenades = m_grenadeTypeCount > 0 ? new int[static_cast<std::size_t>(m_grenadeTypeCount)]() : nullptr;
    m_maxGrenades = m_grenadeTypeCount > 0 ? new int[static_cast<std::size_t>(m_grenadeTypeCount)]() : nullptr;
    m_grenadeThrowChance = record.grenadeThrowChance;
    // Its place matters: the four tables are allocated by now, and the record's ammo and grenade
    // lists, emptied just below, are still filled.
    SetAvailableWeapons(record);
    record.startAmmo.clear();
    record.maxAmmo.clear();
    record.startGrenades.clear();
    record.maxGrenades.clear();

    // 14.
    m_aimTimeFactor = static_cast<float>(record.aimTimePercent) * 0.01f;
    m_flinchChance = record.flinchChance;
    m_roomActivationDepth = record.roomActivationDepth;
    m_playerTargetChance = record.playerTargetChance;

    // 15.
    ResolveStateAnims();
    // A random start from 0 to 499 keeps characters loaded together from all running their
    // awareness timer in step.
    SetAwarenessTimer(std::rand() % 500);

    // 16.
    if (record.groupName)
        takeString(m_groupName, record.groupName);
    m_canDropGift = record.canDropGift != 0;
    m_canBeFlashed = record.canBeFlashed != 0;

    // 17. The main character looks through its arms.
    const bool main = IsMainCharacter();
    if (m_sceneObject)
    {
        // Nine members in the order of k_bodyNodes. A node the model lacks may come back null, and
        // without a scene object none of the nine is written.
        korin::scene::ISceneNode** nodes[9] = {&m_headNode,     &m_rightUpperArmNode, &m_leftUpperArmNode,
                                               &m_rightCalfNode, &m_leftCalfNode,      &m_rightFootNode,
                                               &m_leftFootNode,  &m_spineNode,         &m_upperSpineNode};
        for (int i = 0; i < 9; ++i)
            *nodes[i] = FindDummy(k_bodyNodes[i]);
        // Replaces the body's head node found just before, so this has to come after the loop.
        if (main && m_arms)
            m_headNode = m_arms->FindDummy("FPSCamCutscene");
    }

    // 18. A remote player carries its flag model in the knife's place.
    if (!main && matchConnected())
    {
        // Steps 18 and 19 both fill m_knife, but one needs main to be false and the other true, so
        // a load spawns at most one of them.
        m_knife = SpawnOwnedObject(GetConstant(38, 855));
        if (m_knife)
            m_knife->SetVisible(false);
        for (int id : {4775, 4776, 4777, 4779})
            loadSound(id);
    }

    // 19.
    if (main)
    {
        m_knife = SpawnOwnedObject(GetConstant(38, 856));
        // The main character starts with the weapon of its current slot hidden, like the knife and
        // leg models spawned here.
        if (GameObject* current = GetSlotWeapon(m_currentWeaponSlot))
            current->SetVisible(false);
        m_leg = SpawnOwnedObject(GetConstant(38, 857));
        if (m_knife)
            m_knife->SetVisible(false);
        if (m_leg)
            m_leg->SetVisible(false);
        loadSound(4660);
        loadSound(4053);
    }

    // 20.
    m_grenadeChance = record.grenadeChance;
    m_autoLockZoneScale = record.autoLockZoneScale;
    m_autoLockDistanceMin = record.autoLockDistanceMin;
    m_autoLockDistanceMax = record.autoLockDistanceMax;

    // 21. The localised name is copied as text into its buffer, never used as a format.
    takeString(m_displayName, record.displayName);
    // The localised name replaces one from the record: a character without a record name stays
    // unnamed even if it has a string id.
    if (record.nameStringId >= 0 && m_displayName)
    {
        const StringMgr* strings = StringMgr::Get();
        const char* localised = strings ? strings->GetString(record.nameStringId) : nullptr;
        if (localised)
        {
            char buffer[k_nameBufferSize];
            // The buffer's size bounds the copy: a longer name is cut to 127 bytes plus the
            // terminator.
            std::snprintf(buffer, sizeof buffer, "%s", localised);
            SetCharacterName(buffer);
        }
    }

    // 22. Negative distances stay negative: unlimited.
    m_visibilityHalfAngle = static_cast<float>(record.visibilityAngle) * 0.017453292f * 0.5f;
    const auto squaredUnlessNegative = [](std::int32_t d) {
        // Squaring -1 would give 1 and turn an unlimited view into a very short one.
        return d < 0 ? static_cast<float>(d) : static_cast<float>(d) * static_cast<float>(d);
    };
    m_visibilityDistanceSquared = squaredUnlessNegative(record.visibilityDistance);
    m_alertVisibilityDistanceSquared = squaredUnlessNegative(record.alertVisibilityDistance);
    // Multiplied in 64 bits, since the square of a large range does not fit into 32.
    m_hearingRangeSquared =
        static_cast<float>(static_cast<std::int64_t>(record.hearingRange) * static_cast<std::int64_t>(record.hearingRange));

    // 23.
    delete[] m_sounds;
    // Limited like the weapon slots; copyList then returns null for an empty list, and the sound
    // loop in Initialize runs zero times.
    m_soundCount = static_cast<int>(std::min<std::size_t>(record.sounds.size(), k_maxTableEntries));
    m_sounds = copyList<int>(record.sounds, m_soundCount);
    record.sounds.clear();
    m_fleeChance = record.fleeChance;
    m_bleeds = record.bleeds != 0;
}

// ---- what the loader asks

void Character::GetDependencies(GameObject** out, int& count, int capacity)
{
    // The caller provides the array and its capacity; what does not fit is left out without
    // notice. Weapons come first, then the turret gun and the arms, so the arms are the first to
    // be lost.
    count = 0;
    const auto put = [&](GameObject* object) {
        // Null entries, such as slots whose spawn failed, are skipped, so the filled part of the
        // array has no gaps.
        if (object && out && count < capacity)
            out[count++] = object;
    };
    for (int i = 0; i < m_weaponSlotCount; ++i)
        put(m_weapons[i]);
    put(m_turretGun);
    put(m_arms);
}

void Character::CollectGameObjectPool(GameObjectPool& pool)
{
    // One line of the table below: if the character carries the given grenade type, the pool
    // should hold at least `minimum` objects of the metatype. Both numbers are constant indices,
    // not the values themselves.
    struct Need
    {
        int grenadeType;
        int metatype;
        int minimum;
    };
    // Each type has three lines, so a single grenade of the type behind index 2 asks for 2, 4 and
    // 8 objects of three metatypes.
    const Need needs[6] = {{2, 1365, 2}, {2, 793, 4}, {2, 665, 8}, {1, 1366, 2}, {1, 791, 4}, {1, 664, 8}};
    GameObjectPool wanted;
    for (const Need& need : needs)
    {
        // The stored count: the grenades the character carries from its record.
        // A negative metatype stands for none: there is nothing to pool.
        const int type = GetConstant(25, need.grenadeType);
        const int metatype = GetConstant(38, need.metatype);
        // The range tests stand before the access on purpose: the type comes from a constant, and
        // m_grenades is null when the table has no entries.
        if (type >= 0 && type < m_grenadeTypeCount && m_grenades[type] >= 1 && metatype >= 0)
            wanted.Add(need.minimum, metatype);
    }
    // The needs are collected in a pool of their own and merged in one step; a character with no
    // such grenades leaves the shared pool untouched.
    if (!wanted.IsEmpty())
        pool.MergeMax(wanted);
}

void Character::ResolveStateAnims()
{
    // The base class resolves the character's own animations first. The rest goes through the
    // arms, weapons and turret gun, which is why Load calls this after spawning them.
    GameObject::ResolveStateAnims();
    InitAnimScripts();
    if (m_arms)
    {
        // Arms that already have a script are not resolved a second time; their scripts are still
        // initialised below.
        if (!m_arms->GetAnimScript())
            m_arms->ResolveStateAnims();
        m_arms->InitAnimScripts();
    }
    for (int i = 0; i < m_weaponSlotCount; ++i)
        if (m_weapons[i])
            m_weapons[i]->InitAnimScripts();
    if (m_turretGun)
        m_turretGun->InitAnimScripts();
}

// ---- initialisation

void Character::Initialize()
{
    // 1.
    Validate3DObject();
    // Objective and path point start where the character stands, so until something sets them
    // there is no distance to cover.
    m_objectivePosition = m_position;
    m_pathPoint = m_position;
    m_displayYaw = m_rotation.Y;

    // 2.
    GameObject::Initialize();

    // 3.
    if (m_target && m_target->GetClassId() == GetConstant(21, 2))
        m_initialCoverZone = dynamic_cast<CoverZone*>(m_target);
    // Load stored just the name; the character behind it is looked up here. An object of another
    // class leaves the follow target null.
    if (m_followTargetName)
        m_followTarget = dynamic_cast<Character*>(GetTargetByName(m_followTargetName));
    // Recognised by metatype alone and kept as a plain object, without a cast to Turret.
    if (m_target && m_target->GetMetatypeId() == GetConstant(38, 899))
        m_assignedTurret = m_target;

    // 4. Standing wins over crouching.
    if (HasCharacterFlag(7))
        Stand();
    else if (HasCharacterFlag(4))
        Crouch();

    // 5.
    for (GameObject* held : {m_sideArm, m_knife, m_leg})
        if (held)
            held->SetVisible(false);
    UpdateWeaponSpawn();

    // 6. A difficulty outside the table leaves health as it is.
    if (HasCharacterFlag(10) && (IsMainCharacter() || !IsAllyCharacter()))
    {
        // These are constant indices in group 12, not percentages: difficulty 1 reads index 7 for
        // the main character and index 3 for others.
        static constexpr int k_mainPercent[4] = {4, 7, 6, 5};
        static constexpr int k_otherPercent[4] = {0, 3, 2, 1};
        const int difficulty = difficultySetting();
        if (difficulty >= 0 && difficulty < 4)
        {
            const int percent =
                GetConstant(12, IsMainCharacter() ? k_mainPercent[difficulty] : k_otherPercent[difficulty]);
            // Works on the health that Load has already chosen by difficulty: 200 at 80 percent
            // becomes 160. It scales the current value, so running it again would scale it again.
            m_health = m_health * static_cast<float>(percent) / 100.f;
        }
        // Follows the scaling, so that the maximum does not stay above the reduced starting
        // health.
        m_maxHealth = truncateToInt(m_health);
    }

    // 7.
    for (int i = 0; i < m_soundCount; ++i)
        loadSound(m_sounds[i]);

    // 8. Leg animation sets of a network-driven copy.
    if (HasFlag(18))
    {
        // One row per stance, its five numbers handed to SlaveStance::Init in this order. The row
        // count is tied to k_slaveStanceCount, which also sizes the array and the loop.
        static constexpr int k_sets[k_slaveStanceCount][5] = {{540, 538, 545, 543, 255}, {643, 641, 647, 645, 161},
                                                              {631, 629, 635, 633, 178}, {539, 537, 544, 542, 255},
                                                              {642, 640, 646, 644, 161}, {630, 628, 634, 632, 178}};
        // Frees the set of an earlier initialisation before the pointer is overwritten.
        delete[] m_slaveStances;
        m_slaveStances = new SlaveStance[k_slaveStanceCount];
        for (int i = 0; i < k_slaveStanceCount; ++i)
            m_slaveStances[i].Init(m_sceneObject, k_sets[i][0], k_sets[i][1], k_sets[i][2], k_sets[i][3], k_sets[i][4]);
    }

    // 9.
    if (m_groupName && m_world)
        if (const GameObjectList* objects = m_world->GetGameObjectList())
            m_group = objects->GetGameObjectByName(m_groupName);

    // 10.
    if (!IsHuman() && HasCharacterFlag(1))
        m_characterFlags &= ~static_cast<std::uint32_t>(GetConstant(7, 1));
}

// Adds nothing of the character's own; the base class does the work.
void Character::OnObjectCreated(GameObject* object) { GameObject::OnObjectCreated(object); }
