/*
 * Reads automat state records and turns the animation names in them into ids that the states hand
 * out. An id list resolves in two steps, from a name to file ids and from those to animation ids
 * on the object's scene, and stores them in an array that ends with a sentinel. The state classes
 * own several such lists, fill them in ResolveAnims and then choose by direction, hand or weapon
 * type. Until a list is filled, asking it for an id gives -1.
 */
#include "game/objects/ObjectStates.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "game/app/Constants.h"
#include "game/app/DataStream.h"
#include "game/app/FileManager.h"
#include "game/characters/Character.h"
#include "game/characters/FPArms.h"
#include "game/objects/GameObject.h"
#include "game/objects/Turret.h"
#include "game/objects/Weapon.h"
#include "game/sound/SoundManager.h"
#include "game/world/SceneObject.h"

namespace {

// Marks the slot after the last of an economic array.
constexpr std::uint32_t k_sentinel = 0xCAFEBABEu;

// Counts the slots in front of the sentinel, so {5, -1, sentinel} gives 2. The array must come
// from ReallocateEconomicArray: without the sentinel the walk would run past its end.
int Capacity(const int* array)
{
    if (!array)
        return 0;
    int n = 0;
    while (static_cast<std::uint32_t>(array[n]) != k_sentinel)
        ++n;
    return n;
}

// The sound that instruction plays when the state has none of its own.
constexpr int k_fixedStateSound = 4714;

} // namespace

// ---- records

namespace Structs {

// A virtual call in a destructor does not reach derived classes, so each record class frees its
// own names in its own destructor. FreeNames nulls what it deletes, which lets the base destructor
// run it again without a double delete.
GameObjectState::~GameObjectState() { GameObjectState::FreeNames(); }

void GameObjectState::Read(DataStream& stream)
{
    // The order of the reads is the layout of the stream, and derived records append their fields
    // after these. The pointers are overwritten, so a record that already holds names needs
    // FreeNames before it is read again.
    SA_State::Read(stream);
    stateAnimName = stream.ReadAndAllocateString();
    animSpeedPercent = stream.ReadInt();
    blendTime = stream.ReadInt();
    instructionArgument = stream.ReadInt();
    instructionId = stream.ReadInt();
    secondaryAnimName = stream.ReadAndAllocateString();
    stateTargetName = stream.ReadAndAllocateString();
}

void GameObjectState::FreeNames()
{
    delete[] stateAnimName;
    delete[] secondaryAnimName;
    delete[] stateTargetName;
    stateAnimName = secondaryAnimName = stateTargetName = nullptr;
}

MoveState::~MoveState() { MoveState::FreeNames(); }

void MoveState::Read(DataStream& stream)
{
    GameObjectState::Read(stream);
    backAnimName = stream.ReadAndAllocateString();
    negXAnimName = stream.ReadAndAllocateString();
    posXAnimName = stream.ReadAndAllocateString();
    blendMoveAnims = stream.ReadInt();
}

void MoveState::FreeNames()
{
    GameObjectState::FreeNames();
    delete[] backAnimName;
    delete[] negXAnimName;
    delete[] posXAnimName;
    backAnimName = negXAnimName = posXAnimName = nullptr;
}

ExtraAnimState::~ExtraAnimState() { ExtraAnimState::FreeNames(); }

void ExtraAnimState::Read(DataStream& stream)
{
    GameObjectState::Read(stream);
    extraAnimName = stream.ReadAndAllocateString();
}

void ExtraAnimState::FreeNames()
{
    GameObjectState::FreeNames();
    delete[] extraAnimName;
    extraAnimName = nullptr;
}

} // namespace Structs

// ---- economic arrays

int* ReallocateEconomicArray(int* array, int n)
{
    // The array only grows: a request that fits returns the same pointer, and the slots beyond the
    // request keep their old values. Callers must store the result, since growing frees the old
    // array.
    if (n < 1 && !array)
        return nullptr;
    const int capacity = Capacity(array);
    if (capacity >= n)
        return array;
    // One extra slot holds the sentinel: growing {7, 8} to 4 gives {7, 8, -1, -1, sentinel}. If
    // the allocation fails the old, smaller array comes back, so callers check Capacity before
    // they write.
    int* grown = new (std::nothrow) int[static_cast<std::size_t>(n) + 1];
    if (!grown)
        return array;
    // The ids already held are kept: without the copy they would read as 0, "self".
    for (int i = 0; i < n; ++i)
        grown[i] = i < capacity ? array[i] : -1;
    grown[n] = static_cast<int>(k_sentinel);
    delete[] array;
    return grown;
}

void FreeEconomicArray(int* array) { delete[] array; }

// ---- animation-id lists

GameObjectStateAnimId::~GameObjectStateAnimId() { FreeEconomicArray(m_ids); }

bool GameObjectStateAnimId::ResolveAnimNames(const char* name, GameObject& object, AnimNames& out,
                                             bool skipIfResolved) const
{
    SceneObject* scene = object.GetSceneObject();
    // This exit leaves the output untouched; its false result tells the caller to keep the list it
    // has.
    if (skipIfResolved && m_count > 0 && scene && scene->GetAnimationSet())
        return false;
    out.count = 0;
    if (!name || !name[0])
        return false;
    if (std::strcmp(name, "self") == 0 || std::strcmp(name, "&") == 0)
    {
        // Both words become marker values instead of file ids, and ResolveAnimIds turns them into
        // fixed animation ids.
        out.ids[0] = name[0] == '&' ? k_nameBase : k_nameSelf;
        out.count = 1;
        return true;
    }
    FileManager* files = FileManager::s_mgr;
    if (!files)
        return false;
    char full[256];
    const char* prefix = object.GetAnimPrefix() ? object.GetAnimPrefix() : "";
    const int written = std::snprintf(full, sizeof(full), "%s%s", prefix, name);
    // Eight characters are held back for the longest suffix, \"_1h_bdae\". The longest text let
    // through has 247 characters, and 247 + 8 + the terminating zero fills the 256 bytes exactly.
    if (written < 0 || written >= static_cast<int>(sizeof(full)) - 8)
        return false;
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF.
    for (char* p = full; *p; ++p)
        *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));

    // Everything from the star on is dropped, so \"walk_*\" searches for \"walk_\". The first id
    // found serves only to give the folder in which the names with that prefix are collected.
    if (char* star = std::strchr(full, '*'))
    {
        *star = '\0';
        const int shortest = files->_GetShortestIdFromPrefix(full);
        if (shortest < 0)
            return false;
        char folder[256];
        files->_GetDvdFolder(shortest, folder, sizeof(folder));
        const int found = files->_GetResIdsFromDvdFolderAndPrefix(folder, full, out.ids, k_maxNames);
        // The count is capped in case the search reports more matches than the array can hold.
        out.count = found < k_maxNames ? found : k_maxNames;
        return out.count > 0;
    }
    const int length = static_cast<int>(std::strlen(full));
    std::strcpy(full + length, "_bdae");
    // The plain name takes slot 0 and the \"_1h\" one slot 1, the order GetAnimId relies on. With
    // prefix \"man_\" and name \"run\" they are \"man_run_bdae\" and \"man_run_1h_bdae\".
    out.ids[out.count++] = files->_GetId(full);
    const bool handed = object.IsCharacter() || object.GetClassId() == GetConstant(21, 3);
    if (handed)
    {
        // Writing at the same offset replaces the first suffix.
        std::strcpy(full + length, "_1h_bdae");
        out.ids[out.count++] = files->_GetId(full);
    }
    return true;
}

void GameObjectStateAnimId::ResolveAnimIds(GameObject& object, const AnimNames& names, bool keepSlots)
{
    // The count can be negative after a failed search, so it is clamped at both ends before it
    // sizes the array.
    const int wanted = names.count < 0 ? 0 : (names.count > k_maxNames ? k_maxNames : names.count);
    m_ids = ReallocateEconomicArray(m_ids, wanted);
    // A failed allocation returned the smaller array; the list is emptied rather than filled past
    // its end.
    if (Capacity(m_ids) < wanted)
    {
        m_count = 0;
        return;
    }
    // The slots past the ids held are unresolved, whatever a longer list left in them.
    for (int i = std::max(m_count, 0); i < wanted; ++i)
        m_ids[i] = -1;
    SceneObject* scene = object.GetSceneObject();
    const bool hasSet = scene && scene->GetAnimationSet();
    int count = 0;
    for (int j = 0; j < wanted; ++j)
    {
        // An id already held is kept while the animation set is loaded. Without a set it is looked
        // up again.
        if (m_ids[j] != -1 && hasSet)
        {
            ++count;
            continue;
        }
        const int name = names.ids[j];
        int id = -1;
        // The markers get the fixed ids 0 and 1 without a search, so they resolve even on an
        // object without a scene.
        if (name == k_nameSelf)
            id = 0;
        else if (name == k_nameBase)
        {
            (void)object.GetBaseAnimId();
            id = 1;
        }
        else if (name != -1 && scene)
            id = scene->FindAndLoadAnim(name);
        if (id == -1)
        {
            // With keepSlots a failed name still uses up its slot, so the index keeps its meaning.
            // On a new list, results 12, -1, 15 stay as three slots; without keepSlots they close
            // up to 12, 15 with a count of 2.
            if (keepSlots)
                ++count;
            continue;
        }
        m_ids[count++] = id;
    }
    m_count = count;
}

void GameObjectStateAnimId::ResolveAnims(const char* name, GameObject& object)
{
    // A list already resolved on a loaded animation set stays as it is.
    SceneObject* scene = object.GetSceneObject();
    if (m_count > 0 && scene && scene->GetAnimationSet())
        return;
    AnimNames names;
    // The result can be ignored: a name that fails gives no file ids, and the next call then sets
    // the count to 0.
    ResolveAnimNames(name, object, names, false);
    ResolveAnimIds(object, names, false);
}

int GameObjectStateAnimId::GetAnimId(bool oneHanded, int avoid) const
{
    if (m_count <= 0 || !m_ids)
        return -1;
    // A single id is returned whatever the hand, and even when it is the one to avoid.
    if (m_count == 1)
        return m_ids[0];
    // Two ids with nothing to avoid are taken as the plain and one-handed pair, in the order
    // ResolveAnimNames writes them.
    if (m_count == 2 && avoid < 0)
        return oneHanded ? m_ids[1] : m_ids[0];
    // Other lists are drawn at random, stepping to the next id when the draw hits the one to
    // avoid. In {4, 7, 9} with 7 to avoid, drawing index 1 gives 9, and drawing index 2 with 9 to
    // avoid wraps round to 4.
    int i = std::rand() % m_count;
    if (m_ids[i] == avoid)
        i = (i + 1) % m_count;
    return m_ids[i];
}

int GameObjectStateAnimId::GetAnimId(int index) const
{
    // An index out of range gives -1, the same answer as an unresolved slot.
    return index >= 0 && index < m_count && m_ids ? m_ids[index] : -1;
}

void GameObjectStateAnimId::SetAnimIds(const GameObjectStateAnimId& other)
{
    if (&other != this)
        SetIds(other.m_ids, other.m_count);
}

void GameObjectStateAnimId::SetIds(const int* ids, int count)
{
    if (count < 0 || !ids)
        count = 0;
    m_ids = ReallocateEconomicArray(m_ids, count);
    // If the array could not grow, the list ends up empty instead of holding part of the ids.
    if (Capacity(m_ids) < count)
    {
        m_count = 0;
        return;
    }
    for (int i = 0; i < count; ++i)
        m_ids[i] = ids[i];
    m_count = count;
}

// ---- states

GameObjectState::GameObjectState(const Structs::SA_State& record)
    : State(record), m_objectRecord(dynamic_cast<Structs::GameObjectState*>(m_record))
{
}

void GameObjectState::FreeData()
{
    // The names are freed while the record is still at hand, before the base class does its own
    // freeing.
    if (Structs::GameObjectState* record = GetObjectRecord())
        record->FreeNames();
    State::FreeData();
}

void GameObjectState::ResolveSounds(GameObject& object)
{
    const Structs::GameObjectState* record = GetObjectRecord();
    if (!record || !SoundManager::s_instance)
        return;
    const int id = record->instructionId;
    // These four instructions share one rule for their sound, which is loaded here together with
    // the state's resources. Instructions not listed in this method load nothing.
    if (id == GetConstant(58, 174) || id == GetConstant(58, 175) || id == GetConstant(58, 176) ||
        id == GetConstant(58, 177))
    {
        // The instruction's argument names the sound; 0 takes the object's default one.
        const int sound = record->instructionArgument != 0 ? record->instructionArgument
                                                            : object.GetDefaultScriptArgument();
        SoundManager::s_instance->LoadSound(sound);
    }
    else if (id == GetConstant(58, 256))
        SoundManager::s_instance->LoadSound(k_fixedStateSound);
}

void GameObjectState::ResolveAnims(GameObject& object)
{
    const Structs::GameObjectState* record = GetObjectRecord();
    if (!record)
        return;
    m_primary.ResolveAnims(record->stateAnimName, object);
    m_secondary.ResolveAnims(record->secondaryAnimName, object);
}

MoveState::MoveState(const Structs::SA_State& record) : GameObjectState(record) {}

void MoveState::SetBlendedId(int slot, int id)
{
    // A slot out of range is ignored.
    if (slot >= 0 && slot < k_blendCount)
        m_blended[slot] = id;
}

void MoveState::ResolveAnims(GameObject& object)
{
    GameObjectState::ResolveAnims(object);
    const Structs::MoveState* record = dynamic_cast<const Structs::MoveState*>(m_record);
    // The mixes are cleared on every call, even when the record is of another type, so none
    // outlives the lists it was made from.
    for (int& id : m_blended)
        id = -1;
    if (!record)
        return;
    m_back.ResolveAnims(record->backAnimName, object);
    m_negX.ResolveAnims(record->negXAnimName, object);
    m_posX.ResolveAnims(record->posXAnimName, object);
    SceneObject* scene = object.GetSceneObject();
    // Mixing needs all four directions. If one is missing the slots stay at -1 and GetAnimFromDir
    // uses the single animations.
    if (!record->blendMoveAnims || !scene || m_primary.IsEmpty() || m_back.IsEmpty() || m_negX.IsEmpty() ||
        m_posX.IsEmpty())
        return;
    for (int handed = 0; handed < 2; ++handed)
    {
        const bool one = handed == 1;
        const int forward = m_primary.GetAnimId(one, -1);
        const int back = m_back.GetAnimId(one, -1);
        const int negX = m_negX.GetAnimId(one, -1);
        const int posX = m_posX.GetAnimId(one, -1);
        // The slots are four pairs, plain then one-handed: forward with positive X at 0, forward
        // with negative X at 2, back with positive X at 4, back with negative X at 6.
        // GetAnimFromDir computes the same layout, so the two must change together.
        m_blended[0 + handed] = scene->FindMixedAnim(forward, posX);
        m_blended[2 + handed] = scene->FindMixedAnim(forward, negX);
        m_blended[4 + handed] = scene->FindMixedAnim(back, posX);
        m_blended[6 + handed] = scene->FindMixedAnim(back, negX);
    }
}

bool MoveState::HasBlendedAnims() const
{
    // One mix is enough.
    for (const int id : m_blended)
        if (id >= 0)
            return true;
    return false;
}

int MoveState::GetAnimFromDir(const korin::core::vector3d<float>& dir, bool oneHanded, float& speed, float& weightZ,
                              float& weightX) const
{
    // Only X and Z decide the animation. The weights are their shares of the sum: a direction with
    // X 3 and Z 1 gives weightX 0.75 and weightZ 0.25.
    const float az = std::fabs(dir.Z);
    const float ax = std::fabs(dir.X);
    const float sum = az + ax;
    if (sum > 0.f)
    {
        weightZ = az / sum;
        weightX = ax / sum;
    }
    else
    {
        // No direction at all: forward, without any sideways part.
        weightZ = 1.f;
        weightX = 0.f;
    }
    // A share under 0.1 on either axis counts as straight movement and takes a single animation.
    if (sum > 0.f && HasBlendedAnims() && weightZ >= 0.1f && weightX >= 0.1f)
    {
        // Z of 1 with X of -3 gives 0 + 2, slot 2, and slot 3 for one hand. If the one-handed mix
        // is missing, the plain one is used.
        const int slot = (dir.Z > 0.f ? 0 : 4) + (dir.X > 0.f ? 0 : 2);
        int id = m_blended[slot];
        if (oneHanded && m_blended[slot + 1] >= 0)
            id = m_blended[slot + 1];
        // Here the speed depends on the angle alone, not on the length of the direction. Equal
        // weights of 0.5 give 1 / sqrt(0.5), about 1.41, and the factor falls towards 1 near an
        // axis.
        speed = 1.f / std::sqrt(weightZ * weightZ + weightX * weightX);
        return id;
    }
    // For a single animation the speed is the full length of the direction, Y included, so it is 0
    // when there is no movement.
    speed = std::sqrt(dir.X * dir.X + dir.Y * dir.Y + dir.Z * dir.Z);
    // On a tie the Z axis wins.
    if (az < ax)
    {
        if (dir.X > 0.f && !m_posX.IsEmpty())
            return m_posX.GetAnimId(oneHanded, -1);
        if (dir.X < 0.f && !m_negX.IsEmpty())
            return m_negX.GetAnimId(oneHanded, -1);
    }
    else
    {
        if (dir.Z > 0.f && !m_primary.IsEmpty())
            return m_primary.GetAnimId(oneHanded, -1);
        if (dir.Z < 0.f && !m_back.IsEmpty())
            return m_back.GetAnimId(oneHanded, -1);
    }
    // Reached when the chosen side has no animation of its own or the direction is zero; the
    // forward list then serves, and gives -1 if it is empty too.
    return m_primary.GetAnimId(oneHanded, -1);
}

void IdleState::ResolveAnims(GameObject& object)
{
    GameObjectState::ResolveAnims(object);
    const Structs::ExtraAnimState* record = dynamic_cast<const Structs::ExtraAnimState*>(m_record);
    if (record)
        m_alternative.ResolveAnims(record->extraAnimName, object);
}

int IdleState::GetAnimId(bool alternative, bool secondary, bool oneHanded) const
{
    // The secondary request wins over the alternative one and has no fallback: an empty list gives
    // -1. A missing alternative falls back to the primary animation.
    if (secondary)
        return m_secondary.GetAnimId(oneHanded, -1);
    if (alternative)
    {
        const int id = m_alternative.GetAnimId(oneHanded, -1);
        if (id >= 0)
            return id;
    }
    return m_primary.GetAnimId(oneHanded, -1);
}

GameObjectStateAnimId* CharacterWeaponState::WeaponList(int type)
{
    return type >= 0 && type < k_weaponTypes ? &m_weapon[type] : nullptr;
}

int CharacterWeaponState::GetAnimIdFromWeapon(const Weapon& weapon) const
{
    const int type = weapon.GetType();
    // The primary and secondary lists are indexed by weapon type, which holds because ResolveAnims
    // fills them with keepSlots.
    return type >= 0 && type < k_weaponTypes ? m_primary.GetAnimId(type) : -1;
}

int CharacterWeaponState::GetSecAnimIdFromWeapon(const Weapon& weapon) const
{
    const int type = weapon.GetType();
    return type >= 0 && type < k_weaponTypes ? m_secondary.GetAnimId(type) : -1;
}

int CharacterWeaponState::GetWeaponAnimIdFromWeapon(const Weapon& weapon) const
{
    const int type = weapon.GetType();
    // Unlike the two lists above, m_weapon has a whole list for each type, so the id comes from
    // the general choice, asked for the plain hand.
    return type >= 0 && type < k_weaponTypes ? m_weapon[type].GetAnimId(false, -1) : -1;
}

bool CharacterWeaponState::HasWeaponAnim() const
{
    // This asks the record, not the lists, so it can be true before anything is resolved.
    const Structs::ExtraAnimState* record = dynamic_cast<const Structs::ExtraAnimState*>(m_record);
    return record && record->extraAnimName && record->extraAnimName[0];
}

namespace {

// Every weapon the character holds, whether in hand or not: each slot's weapon, then the turret
// gun. A weapon not in hand must have its animations ready for the moment it is taken out.
constexpr int k_maxHeldWeapons = 34;

int CharacterWeapons(const Character& character, const Weapon* out[k_maxHeldWeapons])
{
    int n = 0;
    const int slots = character.GetWeaponSlotCount();
    // Two places are held back for the turret gun and the weapon in hand, which leaves 32 for the
    // slots.
    for (int i = 0; i < slots && n < k_maxHeldWeapons - 2; ++i)
        if (const Weapon* weapon = dynamic_cast<const Weapon*>(character.GetSlotWeapon(i)))
            out[n++] = weapon;
    if (const Weapon* gun = character.GetTurretGun())
        out[n++] = gun;
    // A weapon in hand that no slot lists (a character without slots) is served all the same.
    if (const Weapon* held = character.GetCurrentWeapon())
    {
        bool listed = false;
        for (int i = 0; i < n && !listed; ++i)
            listed = out[i] == held;
        if (!listed && n < k_maxHeldWeapons)
            out[n++] = held;
    }
    return n;
}

} // namespace

void CharacterWeaponState::SortByWeaponIds(const Character& character, const GameObjectStateAnimId::AnimNames& in,
                                           GameObjectStateAnimId::AnimNames& out)
{
    // The output has one entry for each weapon type, with the type as its index and -1 where no
    // file matches.
    out.count = k_weaponTypes;
    for (int i = 0; i < k_weaponTypes; ++i)
        out.ids[i] = -1;
    const Weapon* weapons[k_maxHeldWeapons] = {};
    const int count = CharacterWeapons(character, weapons);
    FileManager* files = FileManager::s_mgr;
    for (int w = 0; w < count && files; ++w)
    {
        const int type = weapons[w]->GetType();
        const Structs::Weapon* record = weapons[w]->GetRecord();
        const char* pattern = record ? record->modelPattern : nullptr;
        // A weapon without a model pattern, or with a type outside the table, cannot be matched
        // and leaves its entry alone.
        if (type < 0 || type >= k_weaponTypes || !pattern || !pattern[0])
            continue;
        std::size_t best = 0;
        for (int i = 0; i < in.count && i < GameObjectStateAnimId::k_maxNames; ++i)
        {
            const char* name = files->_GetName(in.ids[i]);
            if (!name || !std::strstr(name, pattern))
                continue;
            const std::size_t length = std::strlen(name);
            // Among the names containing the pattern the shortest wins: for \"rifle\",
            // \"fire_rifle_bdae\" beats \"fire_rifle_long_bdae\". Since best restarts at 0 for
            // each weapon, a second weapon of the same type cannot replace a match already found.
            if (out.ids[type] == -1 || length < best)
            {
                out.ids[type] = in.ids[i];
                best = length;
            }
        }
    }
}

void CharacterWeaponState::ResolveAnims(GameObject& object)
{
    // The base version is not called, because it would fill the lists in name order instead of by
    // weapon type.
    const Structs::ExtraAnimState* record = dynamic_cast<const Structs::ExtraAnimState*>(m_record);
    if (!record)
        return;
    const Character* character = nullptr;
    // Objects of this class take the weapons of their owner, but the primary and secondary
    // animations are still resolved on the object itself.
    if (object.GetClassId() == GetConstant(21, 3))
        character = object.GetOwner() && object.GetOwner()->IsCharacter() ? static_cast<Character*>(object.GetOwner())
                                                                           : nullptr;
    else if (object.IsCharacter())
        character = static_cast<Character*>(&object);
    if (!character)
        return;
    const char* names[2] = {record->stateAnimName, record->secondaryAnimName};
    GameObjectStateAnimId* lists[2] = {&m_primary, &m_secondary};
    for (int k = 0; k < 2; ++k)
    {
        GameObjectStateAnimId::AnimNames found;
        // When nothing is found the list keeps what it had.
        if (!lists[k]->ResolveAnimNames(names[k], object, found, false) || found.count == 0)
            continue;
        GameObjectStateAnimId::AnimNames sorted;
        SortByWeaponIds(*character, found, sorted);
        // Slots already filled are kept on a loaded set, so a later call can add the animation of
        // a newly held weapon type.
        lists[k]->ResolveAnimIds(object, sorted, true);
    }
    const Weapon* weapons[k_maxHeldWeapons] = {};
    const int count = CharacterWeapons(*character, weapons);
    for (int w = 0; w < count; ++w)
    {
        GameObjectStateAnimId* list = WeaponList(weapons[w]->GetType());
        // The gathering function hands out const pointers, while resolving may load animations
        // into the weapon's scene.
        Weapon& weapon = const_cast<Weapon&>(*weapons[w]);
        GameObjectStateAnimId::AnimNames found;
        // These names are resolved on the weapon, with its own prefix and scene. Weapons of one
        // type share a list, and a list already resolved is skipped if the weapon's animation set
        // is loaded.
        if (list && list->ResolveAnimNames(record->extraAnimName, weapon, found, true))
            list->ResolveAnimIds(weapon, found, false);
    }
}

void FPEyeLidsState::ResolveAnims(GameObject& object)
{
    GameObjectState::ResolveAnims(object);
    const FPArms* arms = object.GetClassId() == GetConstant(21, 3) ? dynamic_cast<const FPArms*>(&object) : nullptr;
    // Other objects, and arms without eyelids, stop after the base lists.
    GameObject* eyelids = arms ? arms->GetEyelids() : nullptr;
    if (!eyelids)
        return;
    // The eyelids play their own animation of the state, named apart or else as the arms'.
    const Structs::GameObjectState* own = GetObjectRecord();
    const Structs::ExtraAnimState* record = dynamic_cast<const Structs::ExtraAnimState*>(own);
    const char* name = record && record->extraAnimName && record->extraAnimName[0] ? record->extraAnimName
                       : own                                                         ? own->stateAnimName
                                                                                     : nullptr;
    // The list is resolved on the eyelids object, so its ids belong to that object's scene and not
    // to the arms'.
    m_eyeLids.ResolveAnims(name, *eyelids);
}
