// The level object as the owner of its state automat: the state records it reads, the state
// objects it makes, the condition leaves it answers, and what it does when a state is entered
// and updated (the state's animation, target and script instruction).

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <typeinfo>

#include "game/app/Constants.h"
#include "game/app/DataStream.h"
#include "game/characters/Character.h"
#include "game/characters/FPArms.h"
#include "game/characters/PathFinding.h"
#include "game/multiplayer/RanksMP.h"
#include "game/objects/GameObject.h"
#include "game/objects/ObjectStates.h"
#include "game/objects/TriggerZone.h"
#include "game/objects/Weapon.h"
#include "game/ui/Hud.h"
#include "game/world/Gameplay.h"
#include "game/world/SceneObject.h"
#include "game/world/World.h"

using korin::core::vector3d;

namespace {

// Milliseconds scaled by a state's animation speed. Speed and blend time come from the level
// file, so the product is kept within what the animation clock can add up (a NaN gives 0).
int ScaledMs(int ms, float speed)
{
    const double scaled = static_cast<double>(ms) * static_cast<double>(speed);
    if (std::isnan(scaled))
        return 0;
    return static_cast<int>(std::clamp(scaled, -1.0e9, 1.0e9));
}

bool IsType(int type, int index) { return type == GetConstant(59, index); }

// The record kinds by state type.
enum class RecordKind
{
    None,
    Plain,
    Move,
    Extra
};

RecordKind KindOf(int type)
{
    if (IsType(type, 1) || IsType(type, 5) || IsType(type, 6) || IsType(type, 14))
        return RecordKind::Plain;
    if (IsType(type, 2) || IsType(type, 15) || IsType(type, 19))
        return RecordKind::Move;
    if (IsType(type, 0) || IsType(type, 3) || IsType(type, 12))
        return RecordKind::Extra;
    return RecordKind::None;
}

Character* AsCharacter(GameObject* object)
{
    return object && object->IsCharacter() ? static_cast<Character*>(object) : nullptr;
}

Character* MainCharacter(const World* world) { return world ? world->GetMainCharacter() : nullptr; }

// A match's reload speed skill quickens a weapon state of a holder that reloads.
float ReloadSkillFactor(const Character* holder)
{
    if (!holder || holder->m_mpSkill != SkillsMP::SKILL_RELOAD_SPEED || !holder->IsPerformingAction_Reload())
        return 1.f;
    return 1.f + static_cast<float>(SkillsMP::GetSkill(SkillsMP::SKILL_RELOAD_SPEED, holder->m_mpSkillLevel).value) / 100.f;
}

// The state as an object state: most states are exactly that class, told by one comparison
// before the general cast (states gain focus and answer conditions every tick).
template <typename Target, typename Source> Target* AsObjectState(Source& state)
{
    if (typeid(state) == typeid(GameObjectState))
        return static_cast<Target*>(&state);
    return dynamic_cast<Target*>(&state);
}

Hud* CurrentHud() { return Gameplay::s_instance ? Gameplay::s_instance->GetHud() : nullptr; }

// Horizontal (x–z) distance.
float FlatDistance(const vector3d<float>& a, const vector3d<float>& b)
{
    const float dx = a.X - b.X;
    const float dz = a.Z - b.Z;
    return std::sqrt(dx * dx + dz * dz);
}

// Turns a vector about the vertical axis by `angle` radians.
vector3d<float> TurnY(const vector3d<float>& v, float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return vector3d<float>(v.X * c - v.Z * s, v.Y, v.X * s + v.Z * c);
}

constexpr float k_quarter = 1.5707963267948966f;
// A step that climbs or drops more than this is no step.
constexpr float k_maxStepHeight = 150.f;

// The walking state's direction of a character in its own frame (x to its right, z ahead):
// its movement direction, turned from blocked steps; without one, its rotation as it is.
vector3d<float> WalkingDirection(Character& character)
{
    const vector3d<float>& moving = character.m_movementInput[Character::k_moveDirection];
    const float length = moving.getLength();
    if (!(length > 0.f) || !std::isfinite(length))
        return character.GetRotation();
    const World* world = character.GetWorld();
    PathFinding* paths = world ? world->GetPathFinding() : nullptr;
    const float tile = paths ? static_cast<float>(paths->GetTileSize()) : 1.f;
    // What stands in the character's way counts while the step ahead is looked at.
    character.ApplyLocalObstructors();
    vector3d<float> d = character.FindFreeStepDirection(moving * (tile / length));
    character.UnApplyLocalObstructors();
    d.Y = 0.f;
    d.normalize();
    d = TurnY(d, -character.GetRotation().Y);
    d.X = -d.X;
    return d;
}

bool WeaponOfType(const Character* character, int typeIndex)
{
    const Weapon* weapon = character ? character->GetCurrentWeapon() : nullptr;
    return weapon && weapon->GetType() == GetConstant(71, typeIndex);
}

// The flag of a team when the world holds one, and whether its holder is the triggerer.
bool FlagHeldBy(const World* world, int teamIndex, const GameObject* triggerer, bool& found)
{
    const GameObject* flag = world ? world->MP_GetFlag(GetConstant(66, teamIndex)) : nullptr;
    found = flag != nullptr;
    return flag && triggerer && flag->GetOwner() == triggerer;
}

} // namespace

// ---- records and states

Structs::SA_State* GameObject::SA_CreateStateData(int type, DataStream& stream)
{
    switch (KindOf(type))
    {
    case RecordKind::Plain:
    {
        Structs::GameObjectState* record = new Structs::GameObjectState();
        record->Read(stream);
        return record;
    }
    case RecordKind::Move:
    {
        Structs::MoveState* record = new Structs::MoveState();
        record->Read(stream);
        return record;
    }
    case RecordKind::Extra:
    {
        Structs::ExtraAnimState* record = new Structs::ExtraAnimState();
        record->Read(stream);
        return record;
    }
    case RecordKind::None:
        break;
    }
    // The rest of the record cannot be read without its layout; the automat finds no state.
    return nullptr;
}

StateAutomat::State* GameObject::SA_CreateState(StateAutomat&, const Structs::SA_State& record)
{
    const int type = record.type;
    GameObjectState* state = nullptr;
    // A record made by another owner has none of the object's fields: no state for it.
    if (!dynamic_cast<const Structs::GameObjectState*>(&record))
        state = nullptr;
    else if (IsType(type, 1) || IsType(type, 5) || IsType(type, 6))
        state = new GameObjectState(record);
    else if (IsType(type, 14))
        state = new InteractionState(record);
    else if (IsType(type, 2) || IsType(type, 15) || IsType(type, 19))
        state = dynamic_cast<const Structs::MoveState*>(&record) ? new MoveState(record) : nullptr;
    else if (IsType(type, 12))
        state = new IdleState(record);
    else if (IsType(type, 0))
        state = new CharacterWeaponState(record);
    else if (IsType(type, 3))
        state = new FPEyeLidsState(record);
    if (!state)
        return nullptr;
    state->ResolveSounds(*this);
    return state;
}

void GameObject::SA_RecycleState(StateAutomat&, StateAutomat::State& state)
{
    if (GameObjectState* own = dynamic_cast<GameObjectState*>(&state))
        own->ResolveSounds(*this);
}

void GameObject::ResolveStateAnims()
{
    if (m_automat && m_sceneObject)
        ResolveStateAnimsR(*m_automat);
}

void GameObject::ResolveWeaponStateAnims()
{
    if (m_automat && m_sceneObject)
        ResolveStateAnimsR(*m_automat, true);
}

void GameObject::ResolveStateAnimsR(StateAutomat& automat, bool weaponStatesOnly)
{
    const int count = automat.GetStateCount();
    for (int i = 0; i < count; ++i)
    {
        StateAutomat::State* state = automat.GetState(i);
        if (!state)
            continue;
        if (weaponStatesOnly)
        {
            if (CharacterWeaponState* own = dynamic_cast<CharacterWeaponState*>(state))
                own->ResolveAnims(*this);
        }
        else if (GameObjectState* own = dynamic_cast<GameObjectState*>(state))
            own->ResolveAnims(*this);
        const Structs::SA_State* record = state->GetRecord();
        if (record && record->subAutomat != -1)
            if (StateAutomat* sub = automat.FindSubAutomat(record->subAutomat))
                if (sub != &automat)
                    ResolveStateAnimsR(*sub, weaponStatesOnly);
    }
}

bool GameObject::SA_OnEnterAnimCanLoop(StateAutomat::State& state)
{
    const Structs::SA_State* record = state.GetRecord();
    if (!record || !record->transitions || !record->tokenCounts)
        return true;
    for (int t = 0; t < record->transitionCount; ++t)
    {
        const int* tokens = record->transitions[t];
        const int count = record->tokenCounts[t];
        if (!tokens || count < 2)
            continue;
        // Operators and numbers never read as conditions, so every token but the last (the
        // target state) may be looked at in turn.
        for (int i = 0; i < count - 1; ++i)
            if (StateAutomat::HasEndOfAnimCondition(tokens[i]))
                return false;
    }
    return true;
}

// ---- choosing the animation

bool GameObject::IsStepBlocked(const vector3d<float>& d) const
{
    std::uint32_t tile = 0;
    const vector3d<float> ahead = m_position + d;
    const PhysicalMap::CollisionResult floor = CollideGridFloor(ahead, tile, GetFloorIndex());
    return floor.type != PhysicalMap::k_hitFloor || floor.index < 0 || !(tile & 1u) ||
           std::fabs(ahead.Y - floor.position.Y) > k_maxStepHeight;
}

vector3d<float> GameObject::FindFreeStepDirection(const vector3d<float>& d)
{
    if (!IsStepBlocked(d))
        return d;
    PathFinding* paths = m_world ? m_world->GetPathFinding() : nullptr;
    const float tile = paths ? static_cast<float>(paths->GetTileSize()) : 1.f;
    vector3d<float> v = d;
    const float length = std::sqrt(v.X * v.X + v.Y * v.Y + v.Z * v.Z);
    if (length > 0.f)
        v = v * (tile / length);
    if (!IsStepBlocked(v))
        return v;
    int angle = (std::rand() % 4) * 90;
    v = TurnY(v, static_cast<float>(angle / 90) * k_quarter);
    for (int tries = 0; tries < 3; ++tries)
    {
        if (!IsStepBlocked(v))
            return v;
        angle += 90;
        if (angle % 360 == 0)
        {
            // Back where it began, which is blocked: the opposite way instead.
            v = TurnY(v, 2.f * k_quarter);
            angle = 90;
        }
        else
            v = TurnY(v, k_quarter);
    }
    return d;
}

int GameObject::GetStateAnim(StateAutomat::State& state, Weapon* weapon, float& weight0, float& weight1)
{
    GameObjectState* own = dynamic_cast<GameObjectState*>(&state);
    if (!own)
        return -1;
    const int type = own->GetType();
    const bool arms = IsClass(3);
    Character* self = AsCharacter(this);
    Character* holder = arms ? AsCharacter(m_owner) : self;
    const bool crouched = !arms && self && self->IsCrouched();
    const Weapon* held = holder ? holder->GetCurrentWeapon() : nullptr;
    const bool oneHanded = held && held->GetRecord() && held->GetRecord()->oneHanded != 0;
    const bool characterOneHanded = self && oneHanded;

    if (IsType(type, 0))
    {
        CharacterWeaponState* weaponState = dynamic_cast<CharacterWeaponState*>(own);
        if (!weapon || !weaponState)
            return -1;
        if (crouched)
        {
            const int secondary = weaponState->GetSecAnimIdFromWeapon(*weapon);
            if (secondary >= 0)
                return secondary;
        }
        return weaponState->GetAnimIdFromWeapon(*weapon);
    }
    if (IsType(type, 12))
    {
        const IdleState* idle = dynamic_cast<IdleState*>(own);
        const bool alternative = self && self->GetNumVisibleEnemies() == 0;
        return idle ? idle->GetAnimId(alternative, crouched, oneHanded) : -1;
    }
    if (IsType(type, 2))
    {
        const MoveState* move = dynamic_cast<MoveState*>(own);
        if (!move)
            return -1;
        vector3d<float> direction = self ? WalkingDirection(*self) : m_rotation;
        float speed = 1.f;
        return move->GetAnimFromDir(direction, characterOneHanded, speed, weight0, weight1);
    }
    if (IsType(type, 5))
        return own->GetAnimId(false, m_sceneObject ? m_sceneObject->GetCurrentAnim() : -1);
    if (IsType(type, 15))
    {
        const MoveState* move = dynamic_cast<MoveState*>(own);
        if (!move)
            return -1;
        vector3d<float> direction;
        if (!m_target)
            direction.X = std::rand() % 2 ? 1.f : -1.f;
        else if (std::rand() % 2 == 0 && !own->Primary().IsEmpty() && !own->Secondary().IsEmpty())
            direction.Z = std::rand() % 2 ? 1.f : -1.f;
        else
        {
            const vector3d<float> local = TurnY(m_target->GetPosition() - m_position, -m_rotation.Y);
            direction.X = local.X > 0.f ? -1.f : 1.f;
        }
        float speed = 1.f;
        return move->GetAnimFromDir(direction, characterOneHanded, speed, weight0, weight1);
    }
    if (crouched)
    {
        const int secondary = own->GetSecAnimId();
        if (secondary >= 0)
            return secondary;
    }
    if (oneHanded)
    {
        const int handed = own->GetOneHandedAnimId();
        if (handed >= 0)
            return handed;
        const int normal = own->GetAnimId(false, -1);
        if (normal >= 0)
            return normal;
    }
    return own->GetAnimId(false, -1);
}

// ---- entry and update

inline bool GameObject::PlaysStateAnimations(const Structs::GameObjectState& record) const
{
    // A character's or the arms' entry also puts the weapon in hand to its animation.
    return m_sceneObject || IsType(record.type, 0) || (m_syncRecord && HasFlag(18) && m_stateAnimId != -1) ||
           IsCharacter() || IsClass(3);
}

void GameObject::SA_OnFocusGain(StateAutomat::State& state)
{
    // Many entries are of plain object states that name no target, play nothing and run no
    // instruction: they are told apart here, where nothing is called (the type by its
    // object, which is one per type in this program; any other goes the general way).
    if (&typeid(state) == &typeid(GameObjectState))
    {
        const Structs::GameObjectState* record = static_cast<GameObjectState&>(state).GetObjectRecord();
        if (!record)
            return;
        const char* targetName = record->stateTargetName;
        if (!(targetName && targetName[0]) && record->instructionId == -1 && !PlaysStateAnimations(*record))
            return;
    }
    EnterObjectState(state);
}

void GameObject::EnterObjectState(StateAutomat::State& state)
{
    GameObjectState* own = AsObjectState<GameObjectState>(state);
    const Structs::GameObjectState* record = own ? own->GetObjectRecord() : nullptr;
    if (!record)
        return;
    SetTargetByName(record->stateTargetName);

    const bool weaponState = IsType(record->type, 0);
    if (PlaysStateAnimations(*record))
        PlayStateAnimations(state, own, record, weaponState);

    if (record->instructionId != -1)
        ProcessScriptInstruction(record->instructionId,
                                 record->instructionArgument != 0 ? record->instructionArgument : m_defaultScriptArgument);
}

void GameObject::PlayStateAnimations(StateAutomat::State& state, GameObjectState* own,
                                     const Structs::GameObjectState* record, bool weaponState)
{
    float speed = static_cast<float>(record->animSpeedPercent) * 0.01f;
    const bool arms = IsClass(3);
    if (weaponState)
        speed *= ReloadSkillFactor(AsCharacter(m_owner));

    // The weapon in hand: a character's own, or for the arms their owner's.
    Character* holder = arms ? AsCharacter(m_owner) : AsCharacter(this);
    Weapon* weapon = holder ? holder->GetCurrentWeapon() : nullptr;
    bool switched = false;
    if (m_sceneObject && own->HasAnim())
    {
        int current = m_sceneObject->GetCurrentAnim();
        if (m_sceneObject->IsAnimFinished())
            current = -1;
        m_stateAnimId = -1;
        float w0 = 1.f;
        float w1 = 0.f;
        if (weaponState && !IsClass(17) && weapon)
            m_stateAnimId = GetStateAnim(state, weapon, w0, w1);
        if (m_stateAnimId == -1)
            m_stateAnimId = GetStateAnim(state, nullptr, w0, w1);
        if (m_stateAnimId == 1)
            m_stateAnimId = GetBaseAnimId();
        if (m_stateAnimId != -1 && m_stateAnimId != current)
        {
            SwitchAnim(m_stateAnimId, ScaledMs(record->blendTime, speed), SceneObject::TimeBehavior(0));
            m_animSpeed = speed;
            m_motionScale = 1.f;
            if (m_sceneObject->IsInMixedAnim())
                m_sceneObject->SetMixedAnimWeight(0, w0, w1);
            if (!SA_OnEnterAnimCanLoop(state))
                SA_CheckCondition(state, StateAutomat::k_conditionEndOfAnim);
            switched = true;
        }
    }
    else if (m_syncRecord && HasFlag(18) && m_stateAnimId != -1)
    {
        m_stateAnimId = -1;
        SwitchAnim(-1, 0, SceneObject::TimeBehavior(0));
    }

    if (!weapon)
        return;
    CharacterWeaponState* perWeapon = weaponState ? dynamic_cast<CharacterWeaponState*>(own) : nullptr;
    SceneObject* weaponScene = weapon->GetSceneObject();
    if (perWeapon && perWeapon->HasWeaponAnim() && weaponScene)
    {
        int wcurrent = weaponScene->GetCurrentAnim();
        if (weaponScene->IsAnimFinished())
            wcurrent = -1;
        const int id = perWeapon->GetWeaponAnimIdFromWeapon(*weapon);
        // The weapon's update plays its state animation on (a weapon has no automat of its own).
        weapon->m_stateAnimId = id;
        if (id != -1 && (switched || (wcurrent != id && wcurrent != -1) || (arms && wcurrent == -1)))
        {
            weapon->SwitchAnim(id, ScaledMs(record->blendTime, speed), SceneObject::TimeBehavior(0));
            weapon->m_animSpeed = speed;
        }
    }
    else if (arms || !IsMainCharacter())
        // A state that does not play the weapon leaves it at rest, except in the player's own
        // body, whose weapon the arms play.
        weapon->SwitchToDefaultAnim();
}

void GameObject::SA_OnUpdate(StateAutomat::State& state, int dt)
{
    // Most level objects without a 3D object have nothing to step: they return before the
    // step's frame is set up.
    if (m_sceneObject)
        UpdateStateAnimation(state, dt);
}

void GameObject::UpdateStateAnimation(StateAutomat::State& state, int dt)
{
    const GameObjectState* own = AsObjectState<GameObjectState>(state);
    if (own && own->HasAnim())
    {
        const bool looped = m_sceneObject->Update(ScaledMs(dt, m_animSpeed));
        // The main character walks by the stick in its own update, once a frame; moving it
        // here as well would carry it twice its speed.
        if (m_sceneObject->GetMotionNode() && !IsMainCharacter())
            MoveFromAnimationMotion(dt);
        if (m_animScript)
            AdvanceAnimScript(looped);
        NeedsSync();
        return;
    }
    if (m_sceneObject->GetBackgroundSelector() && m_sceneObject->GetCurrentBackgroundMasterAnim() != -1)
    {
        m_sceneObject->UpdateBackgroundAnim(0);
        NeedsSync();
    }
    else if (!(m_syncRecord && HasFlag(18)) && !m_sceneObject->IsMotionFilterOn() &&
             m_sceneObject->WasAnimatedFiltered() && m_sceneObject->GetCurrentAnim() != -1)
        m_sceneObject->Animate();
}

void GameObject::SA_OnFocusLost(StateAutomat::State&) {}

// ---- conditions

int GameObject::SA_CheckCondition(const StateAutomat::State& constState, int condition)
{
    // The object's own value, activity and target are what most transitions ask of it, for
    // every object every tick: they are answered here, before the rest of the table is set up.
    switch (condition)
    {
    case 11:
        return m_conditionValue;
    case 24:
        return IsActive() ? 1 : 0;
    case 83:
        return m_target ? 1 : 0;
    default:
        return SA_CheckOtherCondition(constState, condition);
    }
}

int GameObject::SA_FieldConditions(StateAutomat::FieldCondition* out, int capacity) const
{
    // The answers of SA_CheckCondition above, read where they are kept: the objects' fields
    // live as long as the objects, and the activity flag's bit is fixed once the constants
    // are loaded (before any level object).
    using Field = StateAutomat::FieldCondition;
    const Field fields[] = {
        {&m_conditionValue, 11, 0, Field::Value},
        {&m_flags, 24, static_cast<std::uint32_t>(GetConstant(19, 0)), Field::AnyBit},
        {&m_target, 83, 0, Field::NotNull},
    };
    int count = 0;
    for (const Field& field : fields)
    {
        if (count == capacity)
            break;
        // Activity is false without a world, and read through the constants while they are
        // not loaded.
        if (field.condition == 24 && (!m_world || field.mask == 0))
            continue;
        out[count++] = field;
    }
    return count;
}

int GameObject::WithoutFieldCondition(StateAutomat::FieldCondition* out, int count, int condition)
{
    int kept = 0;
    for (int i = 0; i < count; ++i)
        if (out[i].condition != condition)
            out[kept++] = out[i];
    return kept;
}

int GameObject::SA_CheckOtherCondition(const StateAutomat::State& constState, int condition)
{
    // The state's record is looked up only by the rows that read it: most conditions of the
    // data do not.
    const auto own = [&constState] { return AsObjectState<const GameObjectState>(constState); };
    const auto record = [&own] { return own() ? own()->GetObjectRecord() : nullptr; };
    const auto animated = [this, &own] { return m_sceneObject && own() && own()->HasAnim(); };
    GameObject* target = m_target;
    // The target's and the player's character are looked up only by the rows that read them:
    // each costs a virtual call, and every condition of every automat passes here each tick.
    const auto targetCharacter = [target] { return AsCharacter(target); };
    const auto main = [this] { return MainCharacter(m_world); };

    if (condition >= 39 && condition <= 46)
        return Triggered(condition - 39) ? 1 : 0;
    if (condition >= 220 && condition <= 227)
    {
        // A HUD button's pick or generic action, answered once: the object that sees it ends it,
        // so that the next press starts afresh.
        bool running = false;
        if (Character* character = targetCharacter())
        {
            running = condition <= 222   ? character->IsPerformingAction_PickWeapon(condition - 220)
                      : condition == 223 ? character->IsPerformingAction_Generic()
                                         : character->IsPerformingAction_Generic(condition - 224);
            if (running)
                character->EndAction();
        }
        return running ? 1 : 0;
    }
    if (condition == 229)
    {
        Character* player = main();
        const bool running = player && player->IsPerformingAction_Generic();
        if (running)
            player->EndAction();
        return running ? 1 : 0;
    }

    switch (condition)
    {
    case -1:
        if (own() && own()->HasAnim())
            return SA_CheckCondition(constState, StateAutomat::k_conditionEndOfAnim);
        if (record() && record()->instructionId == GetConstant(58, 358))
            return SA_CheckCondition(constState, 20);
        return 1;
    case 18:
        if (!animated())
            return 1;
        m_sceneObject->SetAnimLoopEnabled(false);
        return m_sceneObject->IsAnimFinished() ? 1 : 0;
    case 19:
    {
        if (!animated())
            return 1;
        // The animation's own clock against the cross-fade its switch started (none once over).
        if (m_sceneObject->GetTime() < m_sceneObject->GetBlendTotal())
            return m_sceneObject->IsAnimFinished() ? 1 : 0;
        return 1;
    }
    case 20:
        return m_warpElapsed < 0 ? 1 : 0;
    case 21:
        return target && target->GetSceneObject() && target->GetSceneObject()->IsAnimFinished() ? 1 : 0;
    case 23:
        return 1;
    case 25:
        if (target && m_world && target->GetClassId() == GetConstant(21, 10))
            return target->IsActive() ? 0 : 1;
        return targetCharacter() && targetCharacter()->m_health <= 0.f ? 1 : 0;
    case 27:
        return targetCharacter() && targetCharacter()->IsPerformingAction_Reload() ? 1 : 0;
    case 28:
        return targetCharacter() && targetCharacter()->IsInIronSight() ? 1 : 0;
    case 29:
        return targetCharacter() && targetCharacter()->IsPerformingAction_SwitchWeapon() ? 1 : 0;
    case 30:
        return targetCharacter() ? targetCharacter()->GetNumGrenades(GetConstant(25, 2)) : 0;
    case 31:
        return targetCharacter() ? targetCharacter()->GetCurrentGrenadeId() : 0;
    case 32:
        return IsClass(14) ? static_cast<TriggerZone*>(this)->GetNumObjectsInZone() : 0;
    case 33:
    case 34:
        return target && m_world && target->GetClassId() == GetConstant(21, 14)
                   ? static_cast<TriggerZone*>(target)->GetNumObjectsInZone()
                   : 0;
    case 35:
        return IsClass(10) && !IsActive() ? 1 : 0;
    case 36:
        return static_cast<int>(GetDegreesPerSeconds());
    case 37:
        return target ? static_cast<int>(GetDegreesPerSeconds()) : 0;
    case 38:
        return TriggeredAny() ? 1 : 0;
    case 47:
        return m_world ? m_world->GetCutsceneId() : 0;
    case 48:
        return Gameplay::s_instance && Gameplay::s_instance->GetWorldSynchronizer() ? 1 : 0;
    case 49:
        return Gameplay::s_instance && (Gameplay::s_instance->m_weaponSelectionCompleted ||
                                        Gameplay::s_instance->TimeLeftBeforeSpawn() <= 0)
                   ? 1
                   : 0;
    case 50:
        return GetBaseAnim() ? 1 : 0;
    case 51:
        return m_targetCount;
    case 74:
        return targetCharacter() && targetCharacter()->IsPerformingAction_Shoot() ? 1 : 0;
    case 101:
        return targetCharacter() ? static_cast<int>(targetCharacter()->m_health) : 0;
    case 102:
        return main() ? static_cast<int>(main()->m_health) : 0;
    case 161:
        return targetCharacter() && targetCharacter()->IsCrouched() ? 1 : 0;
    case 162:
        return m_world && m_world->IsInRailMode() ? 1 : 0;
    case 164:
        return main() && main()->GetTurret() ? 1 : 0;
    case 165:
        if (!m_user || m_user == main())
            return main() && main()->m_leaveTurretRequest ? 1 : 0;
        return SA_CheckCondition(constState, 168);
    case 168:
    {
        Character* user = AsCharacter(m_user);
        if (user && user != main())
            return user->GetTurret() ? 0 : 1;
        return 1;
    }
    case 184:
        return AsCharacter(m_user) && m_user != main() ? 1 : 0;
    case 185:
        return m_user && m_user == main() ? 1 : 0;
    case 188:
        return main() ? static_cast<int>(FlatDistance(main()->GetPosition(), m_position)) : 0;
    case 189:
        return main() && target ? static_cast<int>(FlatDistance(main()->GetPosition(), target->GetPosition())) : 0;
    case 205:
        return m_world && m_world->GetQTEResult() ? 1 : 0;
    case 206:
        return m_world && !m_world->IsQTERunning() && !m_world->GetQTEResult() ? 1 : 0;
    case 207:
        return m_world && !m_world->IsQTERunning() ? 1 : 0;
    case 228:
        return target ? target->GetExposedValue() : 0;
    case 230:
        return main() && main()->m_health <= 0.f ? 1 : 0;
    case 231:
    {
        if (!main())
            return 0;
        const float reach = static_cast<float>(GetConstant(6, 39));
        return main()->GetPosition().getDistanceFromSQ(m_position) <= reach * reach ? 1 : 0;
    }
    case 255:
        return WeaponOfType(targetCharacter(), 6) ? 1 : 0;
    case 256:
        return WeaponOfType(targetCharacter(), 0) ? 1 : 0;
    case 257:
        return WeaponOfType(targetCharacter(), 24) ? 1 : 0;
    case 258:
        return WeaponOfType(targetCharacter(), 25) ? 1 : 0;
    case 259:
        return WeaponOfType(targetCharacter(), 17) ? 1 : 0;
    case 260:
        return WeaponOfType(targetCharacter(), 13) ? 1 : 0;
    case 261:
    {
        const Weapon* weapon = targetCharacter() ? targetCharacter()->GetCurrentWeapon() : nullptr;
        return weapon && weapon->IsRocketLauncher() ? 1 : 0;
    }
    case 72:
        return targetCharacter() && targetCharacter()->IsWalking() ? 1 : 0;
    case 73:
        return targetCharacter() && targetCharacter()->IsRunning() ? 1 : 0;
    case 166:
        return main() && main()->IsPerformingAction_GrabTurret() ? 1 : 0;
    case 167:
        return main() && main()->IsPerformingAction_ReleaseTurret() ? 1 : 0;
    case 262:
        return main() && main()->IsWeaponUnlocked(GetConstant(71, 23)) ? 1 : 0;
    case 272:
    {
        // The kill camera's slow motion hides a failure until it ends.
        const FPArms* arms = main() ? main()->GetFPArms() : nullptr;
        if (arms && arms->GetKillCamTimeLeft() > 0)
            return 0;
        return m_world && m_world->IsMissionFailed() ? 1 : 0;
    }
    case 273:
    case 274:
    case 275:
    case 276:
    {
        const FPArms* arms = main() ? main()->GetFPArms() : nullptr;
        if (!arms)
            return 0;
        const int turn = condition == 273 || condition == 275 ? arms->GetTotalYRotation() : arms->GetTotalXRotation();
        return condition <= 274 ? turn : std::abs(turn);
    }
    case 277:
    {
        const Hud* hud = CurrentHud();
        return hud && hud->IsActionMeterRunning() ? 1 : 0;
    }
    case 278:
    {
        const Hud* hud = CurrentHud();
        return hud ? static_cast<int>(hud->GetActionMeterPct() * 100.f) : 0;
    }
    case 281:
        return targetCharacter() ? targetCharacter()->GetWeaponAmmo() : 0;
    case 283:
    {
        const Hud* hud = CurrentHud();
        return hud ? hud->m_countdownTimer : 0;
    }
    case 316:
        return target && target->IsActive() ? 1 : 0;
    case 319:
    {
        const Hud* hud = CurrentHud();
        return hud && hud->HasGrenadeInProximity() ? 1 : 0;
    }
    case 323:
    case 324:
    {
        const Character* triggerer = AsCharacter(m_triggerer);
        return triggerer && triggerer->GetTeam() == GetConstant(66, condition == 323 ? 1 : 2) ? 1 : 0;
    }
    case 325:
        return m_owner && m_world && m_owner->GetClassId() == GetConstant(21, 12) ? 1 : 0;
    case 326:
    {
        bool found = false;
        const bool held = FlagHeldBy(m_world, 1, m_triggerer, found);
        if (found)
            return held ? 1 : 0;
        return SA_CheckCondition(constState, 327);
    }
    case 327:
    {
        bool found = false;
        const bool held = FlagHeldBy(m_world, 2, m_triggerer, found);
        if (found)
            return held ? 1 : 0;
        return SA_CheckCondition(constState, -1);
    }
    default:
        return 0;
    }
}
