#pragma once
// The states of a level object's automat and what they carry: lists of animation ids resolved
// from names (one picked at random, by one-handed weapon, by walking direction or by the
// holder's weapon type) and the sounds a state plays. The object creates a state of the class
// that its state type (constants group 59) asks for; the records are read by the object too.
//
// An animation id is an animation index of the object's 3D object; 0 stands for the object's
// own animation ("self"), 1 for its base animation ("&"), −1 for an unresolved slot.

#include <cstdint>

#include "engine/core/vector3d.h"
#include "game/app/StateAutomat.h"
#include "game/app/Structs.h"

class Character;
class DataStream;
class GameObject;
class Weapon;

namespace Structs {

// The record of a plain object state; the strings are owned (new[]).
struct GameObjectState : SA_State
{
    GameObjectState() = default;
    ~GameObjectState() override;

    // The common fields, then this record's own. A short stream leaves zeros and null names.
    void Read(DataStream& stream);
    // Frees the names (safe to call again).
    virtual void FreeNames();

    char* stateAnimName = nullptr;
    std::int32_t animSpeedPercent = 100;
    std::int32_t blendTime = 0;
    // 0: the object's default script argument.
    std::int32_t instructionArgument = 0;
    // Constants group 58; −1 none.
    std::int32_t instructionId = -1;
    char* secondaryAnimName = nullptr;
    char* stateTargetName = nullptr;
};

// Walking states: the backwards and sideways names, and whether to build the blends.
struct MoveState : GameObjectState
{
    ~MoveState() override;
    void Read(DataStream& stream);
    void FreeNames() override;

    char* backAnimName = nullptr;
    char* negXAnimName = nullptr;
    char* posXAnimName = nullptr;
    std::int32_t blendMoveAnims = 0;
};

// Per-weapon, eyelid and alternative idle states: one more animation name.
struct ExtraAnimState : GameObjectState
{
    ~ExtraAnimState() override;
    void Read(DataStream& stream);
    void FreeNames() override;

    char* extraAnimName = nullptr;
};

} // namespace Structs

// An int array that knows its capacity from the sentinel after its last slot. Growing keeps
// the ids already held (copied); the slots past them are the caller's to fill.
int* ReallocateEconomicArray(int* array, int n);
// Frees an array made by ReallocateEconomicArray.
void FreeEconomicArray(int* array);

class GameObjectStateAnimId
{
public:
    static constexpr int k_maxNames = 32;
    // Resource names resolve to these before ids are looked up.
    static constexpr int k_nameSelf = -2;
    static constexpr int k_nameBase = -3;

    struct AnimNames
    {
        int ids[k_maxNames] = {};
        int count = 0;
    };

    GameObjectStateAnimId() = default;
    ~GameObjectStateAnimId();
    GameObjectStateAnimId(const GameObjectStateAnimId&) = delete;
    GameObjectStateAnimId& operator=(const GameObjectStateAnimId&) = delete;

    // Names to resource identifiers; true when something was found. The object's prefix is
    // put before the name.
    bool ResolveAnimNames(const char* name, GameObject& object, AnimNames& out, bool skipIfResolved) const;
    // Resource identifiers to loaded animation ids; with `keepSlots` slot i belongs to name i.
    void ResolveAnimIds(GameObject& object, const AnimNames& names, bool keepSlots);
    void ResolveAnims(const char* name, GameObject& object);

    // One of the ids: the one-handed variant of a pair, or a random one other than `avoid`.
    int GetAnimId(bool oneHanded, int avoid) const;
    // −1 outside 0 … count − 1.
    int GetAnimId(int index) const;
    void SetAnimIds(const GameObjectStateAnimId& other);
    // Replaces the ids (tests and callers that build lists themselves).
    void SetIds(const int* ids, int count);
    int GetCount() const { return m_count; }
    bool IsEmpty() const { return m_count <= 0; }

private:
    int m_count = 0;
    int* m_ids = nullptr;
};

class GameObjectState : public StateAutomat::State
{
public:
    explicit GameObjectState(const Structs::SA_State& record);

    void FreeData() override;
    // Loads the sound that the state's instruction plays.
    virtual void ResolveSounds(GameObject& object);
    virtual void ResolveAnims(GameObject& object);

    // The record as this class reads it; null when the record is not one of the object's.
    Structs::GameObjectState* GetObjectRecord() const { return m_objectRecord; }
    int GetType() const { return m_record ? m_record->type : -1; }
    bool HasAnim() const { return !m_primary.IsEmpty(); }
    int GetAnimId(bool oneHanded, int avoid) const { return m_primary.GetAnimId(oneHanded, avoid); }
    int GetSecAnimId() const { return m_secondary.GetAnimId(false, -1); }
    // The one-handed variant of the primary pair; −1 without one.
    int GetOneHandedAnimId() const { return m_primary.GetCount() == 2 ? m_primary.GetAnimId(1) : -1; }

    GameObjectStateAnimId& Primary() { return m_primary; }
    GameObjectStateAnimId& Secondary() { return m_secondary; }

protected:
    GameObjectStateAnimId m_primary;
    GameObjectStateAnimId m_secondary;

private:
    // Told once: every entry into the state reads it.
    Structs::GameObjectState* m_objectRecord;
};

class MoveState : public GameObjectState
{
public:
    explicit MoveState(const Structs::SA_State& record);

    void ResolveAnims(GameObject& object) override;
    bool HasBlendedAnims() const;
    // The animation for a walking direction in the object's frame, its speed factor and the
    // blend weights of the forward and sideways parts.
    int GetAnimFromDir(const korin::core::vector3d<float>& dir, bool oneHanded, float& speed, float& weightZ,
                       float& weightX) const;

    GameObjectStateAnimId& Back() { return m_back; }
    GameObjectStateAnimId& NegX() { return m_negX; }
    GameObjectStateAnimId& PosX() { return m_posX; }
    // Forward +x, one-handed; forward −x, one-handed; backwards +x, one-handed; backwards −x,
    // one-handed.
    static constexpr int k_blendCount = 8;
    void SetBlendedId(int slot, int id);
    int GetBlendedId(int slot) const { return slot >= 0 && slot < k_blendCount ? m_blended[slot] : -1; }

private:
    GameObjectStateAnimId m_back;
    GameObjectStateAnimId m_negX;
    GameObjectStateAnimId m_posX;
    int m_blended[k_blendCount] = {-1, -1, -1, -1, -1, -1, -1, -1};
};

class IdleState : public GameObjectState
{
public:
    explicit IdleState(const Structs::SA_State& record) : GameObjectState(record) {}

    void ResolveAnims(GameObject& object) override;
    int GetAnimId(bool alternative, bool secondary, bool oneHanded) const;
    GameObjectStateAnimId& Alternative() { return m_alternative; }

private:
    GameObjectStateAnimId m_alternative;
};

class CharacterWeaponState : public GameObjectState
{
public:
    // Weapon types 0 … 28 each have a list.
    static constexpr int k_weaponTypes = 29;

    explicit CharacterWeaponState(const Structs::SA_State& record) : GameObjectState(record) {}

    void ResolveAnims(GameObject& object) override;
    // The slot of the weapon's type in the primary or the secondary list; −1 for a type
    // outside 0 … 28.
    int GetAnimIdFromWeapon(const Weapon& weapon) const;
    int GetSecAnimIdFromWeapon(const Weapon& weapon) const;
    // A random pick from the list of the weapon's type.
    int GetWeaponAnimIdFromWeapon(const Weapon& weapon) const;
    bool HasWeaponAnim() const;
    // Per weapon of the character, the shortest of the names that contains its model pattern.
    static void SortByWeaponIds(const Character& character, const GameObjectStateAnimId::AnimNames& in,
                                GameObjectStateAnimId::AnimNames& out);
    // The list of a weapon type; null outside 0 … 28.
    GameObjectStateAnimId* WeaponList(int type);

private:
    GameObjectStateAnimId m_weapon[k_weaponTypes];
};

class FPEyeLidsState : public GameObjectState
{
public:
    explicit FPEyeLidsState(const Structs::SA_State& record) : GameObjectState(record) {}

    void ResolveAnims(GameObject& object) override;
    int GetEyeLidsAnim(bool oneHanded) const { return m_eyeLids.GetAnimId(oneHanded, -1); }
    GameObjectStateAnimId& EyeLids() { return m_eyeLids; }

private:
    GameObjectStateAnimId m_eyeLids;
};

class InteractionState : public GameObjectState
{
public:
    explicit InteractionState(const Structs::SA_State& record) : GameObjectState(record) {}

    void SetInteractionAnim(const GameObjectStateAnimId& anims) { m_primary.SetAnimIds(anims); }
};
