// The level object's script instructions: an identifier of constants group 58 and one integer
// argument, run when an automat state is entered, from a dope-sheet event or by a derived
// class. The identifier is compared with the constants in one fixed order and the first equal
// one decides, so that two indices holding the same value always resolve the same way.

#include <cstdlib>
#include <vector>

#include "game/app/Constants.h"
#include "game/app/GameSettings.h"
#include "game/app/StringMgr.h"
#include "game/characters/Character.h"
#include "game/characters/FPArms.h"
#include "game/objects/GameObject.h"
#include "game/objects/GameObjectManager.h"
#include "game/objects/IterationCondition.h"
#include "game/objects/SpawnPoint.h"
#include "game/objects/Turret.h"
#include "game/objects/Weapon.h"
#include "game/objects/WeaponRack.h"
#include "game/sound/SoundManager.h"
#include "game/ui/Hud.h"
#include "game/ui/MenuBase.h"
#include "game/ui/MenuManager.h"
#include "game/world/Gameplay.h"
#include "game/world/SceneObject.h"
#include "game/world/SceneRoom.h"
#include "game/world/World.h"
#include "game/world/WorldDescriptor.h"

using korin::core::vector3d;

namespace {

// Every instruction index the object knows, in the order the identifier is compared with them.
constexpr short k_order[] = {
    // objects and flags
    0, 67, 6, 68, 7, 69, 242, 125, 257, 130, 157, 70, 158, 71, 159, 56, 226, 343, 205, 236, 345, 235, 344, 5, 55,
    53, 54, 350, 351, 199, 339, 184, 247, 32,
    // triggers
    317, 318, 319, 320, 321, 322, 323, 324, 325, 328, 329, 330, 331, 332, 333, 334, 335, 336, 337, 338,
    // transform and following
    358, 357, 356, 114, 143, 306, 307, 290, 30, 74, 120,
    // spawning
    262, 264,
    // damage and effects
    62, 116, 137, 135, 61, 112, 113, 111, 80, 81, 241, 284, 292, 150,
    // sounds
    177, 174, 175, 176, 294, 295,
    // main character and weapons
    190, 153, 154, 194, 152, 155, 229, 118, 119, 142, 146, 151, 141, 145, 148, 149, 197, 147, 305, 207, 233,
    // multiplayer objectives
    45, 192, 206, 44, 276, 43, 304,
    // world and mission
    275, 96, 285, 293, 48, 46, 47, 109, 224, 216, 280, 291, 217, 218,
    // HUD
    277, 288, 223, 286, 296, 160, 258, 266, 287, 4, 220, 221, 249, 244, 248, 260, 251, 255, 250, 256, 34, 31, 33,
    41, 37, 39, 35, 36, 13, 10, 11, 12, 29, 15, 27, 14, 16, 28, 20, 17, 18, 19, 26, 22, 24, 21, 23, 25};

// The HUD element slots, blink slots and animated element names, by instruction index.
struct IndexValue
{
    short index;
    short value;
};
// Slot 0 is a real slot, which is why a failed lookup is -1 and not 0. Slot 2 has no instruction
// in this table or in the blink table.
constexpr IndexValue k_elements[] = {{249, 0}, {244, 1}, {248, 3}, {260, 4}, {251, 5}, {255, 6}, {250, 7}};
constexpr IndexValue k_blinks[] = {{34, 0}, {31, 1}, {33, 3}, {41, 4}, {37, 5}, {39, 6}, {35, 7}, {36, 8}};
// This list and the two index tables below belong together by position. Index 12 and index 19 both
// stand at position 3 and so animate "crouch", once or in a loop. An entry added to one must be
// added at the same place in the others.
constexpr const char* k_animatedNames[] = {"Thumbstick_move", "Thumbstick_camera", "compass_base", "crouch",
                                           "weapon_selector", "iron_sight",        "Fire",         "grenade_selector",
                                           "leftRight",       "upDown"};
constexpr short k_animateOnce[] = {13, 10, 11, 12, 29, 15, 27, 14, 16, 28};
constexpr short k_animateLoop[] = {20, 17, 18, 19, 26, 22, 24, 21, 23, 25};

// The worlds whose statistics screen reads the level-statistics flag a script clears.
constexpr int k_statsFlagWorlds[] = {2968, 3023};
// The level-statistics flag cleared by a level script.
constexpr int k_scriptClearedStatsFlag = 1;
constexpr int k_flashSound = 4053;
// How long a character target is blinded by a script (ms).
constexpr int k_targetFlashMs = 6500;
constexpr int k_failSound = 4816;

// Returns the value of the first row with this index, or -1 when the table has none. Callers test
// for 0 or more.
template <std::size_t N>
int ValueOf(const IndexValue (&table)[N], int index)
{
    for (const IndexValue& row : table)
        if (row.index == index)
            return row.value;
    return -1;
}

template <std::size_t N>
int PositionOf(const short (&table)[N], int index)
{
    for (std::size_t i = 0; i < N; ++i)
        if (table[i] == index)
            return static_cast<int>(i);
    return -1;
}

Hud* CurrentHud() { return Gameplay::s_instance ? Gameplay::s_instance->GetHud() : nullptr; }

// Vehicles are characters too: the class test covers both.
Character* AsCharacter(GameObject* object)
{
    // The static cast is valid only because IsCharacter was asked first; null and other objects
    // give null.
    return object && object->IsCharacter() ? static_cast<Character*>(object) : nullptr;
}

// 58/116: the target character takes script damage from the object.
void DamageTargetByScript(GameObject& self, int arg)
{
    Character* character = AsCharacter(self.GetTarget());
    if (!character)
        return;
    // The amount comes from the argument, else from the object's melee damage, else from the
    // weapon the object holds if it is a character. If all are 0 the target is still hit, with a
    // damage of 0.
    int damage = arg != 0 ? arg : self.GetMeleeDamage();
    if (damage == 0)
        if (const Character* holder = AsCharacter(&self))
            if (const Weapon* weapon = holder->GetCurrentWeapon())
                damage = weapon->GetDamage();
    character->DamageHealth(&self, static_cast<float>(damage), Character::DAMAGE_SCRIPT);
}

// The main character's arms: a shake, a shake that repeats until stopped, and the measure of
// how far the view has turned.
void RunArmsInstruction(const World* world, int index, int arg)
{
    Character* main = world ? world->GetMainCharacter() : nullptr;
    FPArms* arms = main ? main->GetFPArms() : nullptr;
    if (!arms)
        return;
    // The last branch stands for index 150, the only other one that RunActorInstruction sends
    // here.
    if (index == 241)
        arms->Shake(arg);
    else if (index == 284)
        arms->StartShake(arg);
    else if (index == 292)
        arms->StopShake();
    else
        arms->RotationCheck(arg != 0);
}

// A match objective started by the character that triggered the object: the character asks the
// host (or, on the host, does it) and the flag or the bomb follows.
struct MatchObjective
{
    short index;
    // A pointer to a member function, so that one loop can start any objective on the character.
    // The returned bool is not used by the loop.
    bool (Character::*start)();
};
constexpr MatchObjective k_matchObjectives[] = {
    {45, &Character::CaptureFlag},       {192, &Character::RescueFlag},      {206, &Character::ReturnFlag},
    {44, &Character::CancelReturnFlag}, {276, &Character::StartDefuseBomb}, {43, &Character::CancelDefuseBomb}};

void RunMatchObjectiveInstruction(GameObject* triggerer, int index)
{
    // The character is the one that triggered the object, not the object's target. If the
    // triggerer is missing or is no character, nothing starts.
    Character* character = AsCharacter(triggerer);
    for (const MatchObjective& objective : k_matchObjectives)
        if (character && objective.index == index)
            (character->*objective.start)();
}

// The main character's weapons, stance and health regeneration.
void RunMainCharacterInstruction(const World* world, int index, int arg)
{
    // Every case acts on the main character, so without a world or a main character the
    // instruction is dropped. An index without a case here does nothing.
    Character* main = world ? world->GetMainCharacter() : nullptr;
    if (!main)
        return;
    switch (index)
    {
    case 190:
        main->RemoveWeapons();
        return;
    case 152:
        main->SetCanChangeStance(arg);
        return;
    case 155:
        // It crouches even when an earlier script had already forbidden stance changes.
        main->SetCanChangeStance(1);
        main->Crouch();
        main->SetCanChangeStance(0);
        return;
    case 118:
    case 119:
        // Both indices hand over the weapon named by the argument and differ only in the second
        // parameter, which is true for 118.
        main->StartAction_ReceiveWeapon(arg, index == 118);
        return;
    case 142:
        // A slot outside the row would make the switch wrap round to some other weapon.
        if (arg < 0 || arg >= main->GetWeaponSlotCount())
            return;
        // The slot is unlocked before the switch to it is asked for.
        main->SetUnlockedWeapons(arg, true);
        main->PerformAction_SwitchWeapon(arg);
        return;
    case 146:
        main->SetUnlockedWeapons(arg, false);
        return;
    case 151:
        main->SetUnlockedAllWeapons(arg >= 1);
        return;
    case 141:
        // The ammunition goes to the type used by the slot in hand at this moment, so a weapon
        // switch earlier in the script decides which type is filled.
        main->AddAmmo(main->GetSlotAmmoType(main->GetCurrentWeaponSlot()), arg);
        return;
    case 147:
        main->m_canRegenerate = arg != 0;
        return;
    default:
        return;
    }
}

} // namespace

// Translates an identifier from the level data into an instruction index, or -1 if no constant
// matches. The result is the stored index, such as 68 for the fourth entry, not the position 3. A
// new instruction needs an entry in the table as well as a case, or it is never reached.
int GameObject::FindScriptInstruction(int id)
{
    for (const short index : k_order)
        if (GetConstant(58, index) == id)
            return index;
    return -1;
}

// Offers the instruction to each group in turn until one returns true. A group returns true for an
// index it knows even when it could do nothing, for example without a target, so that later groups
// do not see it. The HUD comes last and takes whatever is left.
void GameObject::ProcessScriptInstruction(int id, int arg)
{
    const int index = FindScriptInstruction(id);
    if (index < 0)
        return;
    if (RunObjectInstruction(index, arg) || RunTriggerInstruction(index, arg) || RunMotionInstruction(index, arg) ||
        RunEffectInstruction(index, arg) || RunWorldInstruction(index, arg))
        return;
    RunHudInstruction(index, arg);
}

// Carries flag bits that affect drawing over to the 3D object. Without a root node nothing is
// passed on, and only the bits in m_flags change.
void GameObject::ApplyRenderingFlags(int mask, bool on)
{
    korin::scene::ISceneNode* root = m_sceneObject ? m_sceneObject->GetRootNode() : nullptr;
    if (!root)
        return;
    if (mask & GetConstant(19, 24))
        SceneObject::EnableAutomaticCullingFrustum(root, on);
    if (mask & GetConstant(19, 6))
        SceneObject::EnableDrawOverlay(root, on);
    if (mask & GetConstant(19, 15))
        m_sceneObject->EnableGlow(on);
}

void GameObject::SetFlagsByScript(int mask)
{
    ApplyRenderingFlags(mask, true);
    // The bits are stored before the calls below, because UpdateObstruction reads the object's
    // flags to decide whether to mark its rectangle.
    m_flags |= static_cast<std::uint32_t>(mask);
    if (mask & GetConstant(19, 21))
        UpdateObstruction();
    if ((mask & GetConstant(19, 11)) && m_world)
        m_world->CacheForceActivateRoomObjs();
    // The floor is searched without regard to the previous one. UpdateFloor does this only for
    // characters and class 3; other objects return from it at once.
    if (mask & GetConstant(19, 25))
        UpdateFloor(false);
}

// The counterpart of SetFlagsByScript, with the same order of steps. Clearing the bit of constant
// 25 needs no extra step, so the stored floor remains as it was.
void GameObject::ClearFlagsByScript(int mask)
{
    ApplyRenderingFlags(mask, false);
    m_flags &= ~static_cast<std::uint32_t>(mask);
    if (mask & GetConstant(19, 21))
        UpdateObstruction();
    if ((mask & GetConstant(19, 11)) && m_world)
        m_world->CacheForceActivateRoomObjs();
}

// Handles the instructions on the object itself, its targets and their flags. Most cases come in
// pairs that share one body, where the first index switches on and the second off.
bool GameObject::RunObjectInstruction(int index, int arg)
{
    GameObject* target = m_target;
    switch (index)
    {
    case 0:
    case 67:
        Activate(this, index == 0);
        return true;
    case 6:
    case 68:
        if (target)
            target->Activate(this, index == 6);
        return true;
    case 7:
    case 69:
        // Entries of the target list may be null and are skipped one by one.
        for (int i = 0; i < m_targetCount; ++i)
            if (m_targets[i])
                m_targets[i]->Activate(this, index == 7);
        return true;
    case 242:
    case 125:
        SetVisible(index == 242);
        return true;
    case 257:
    case 130:
        if (target)
            target->SetVisible(index == 257);
        return true;
    case 157:
    case 70:
        SetObstruct(index == 157);
        return true;
    case 158:
    case 71:
        // The object stands in the target character's way when it plans a path.
        if (Character* character = AsCharacter(target))
        {
            if (index == 158)
                character->AddLocalObstructor(this);
            else
                character->RemoveLocalObstructor(this);
        }
        return true;
    case 159:
    case 56:
        // Only an object recorded in a portal can open or close one; for others the instruction
        // passes without effect.
        if (m_portal)
        {
            if (index == 159)
                m_portal->Open();
            else
                m_portal->Close();
        }
        return true;
    case 226:
        SetFlagsByScript(arg);
        return true;
    case 343:
        ClearFlagsByScript(arg);
        return true;
    case 205: {
        const auto mask = static_cast<std::uint32_t>(arg);
        // Brings flags back to their state at the start. With arg 4, a bit that was set at first
        // and is clear now is set again, one that was clear and is set now is cleared, and one
        // that agrees is left alone.
        if ((m_initialFlags & mask) && !(m_flags & mask))
            SetFlagsByScript(arg);
        else if (!(m_initialFlags & mask) && (m_flags & mask))
            ClearFlagsByScript(arg);
        return true;
    }
    // The target's bits are written directly. Unlike 226 and 343, this does not touch its
    // rendering, its obstruction or the world's list of forced rooms.
    case 236:
    case 345:
        // Level data must name a target; without one there is nothing to change.
        if (target)
            target->m_flags = index == 236 ? (target->m_flags | static_cast<std::uint32_t>(arg))
                                           : (target->m_flags & ~static_cast<std::uint32_t>(arg));
        return true;
    case 235:
    case 344:
        // Level data must name a character target.
        if (Character* character = AsCharacter(target))
            character->m_characterFlags = index == 235 ? (character->m_characterFlags | static_cast<std::uint32_t>(arg))
                                                       : (character->m_characterFlags & ~static_cast<std::uint32_t>(arg));
        return true;
    case 5:
        // Flag 25 is what SnapOnFloor asks for when it is not forced, and InitFloor gives it a
        // floor to snap to.
        SetFlag(25, true);
        InitFloor();
        return true;
    case 55:
        ClearTriggers();
        return true;
    case 53:
        SetTarget(nullptr);
        return true;
    case 54:
        // Only the count is reset. The old pointers remain in the array, but the loops here stop
        // at m_targetCount and no longer reach them.
        m_targetCount = 0;
        return true;
    case 350:
        Unspawn(false);
        return true;
    case 351:
        if (target)
            target->Unspawn(false);
        return true;
    case 199:
        Unspawn(false);
        NeedsRespawn();
        return true;
    // These indices are recognised but do nothing here. Returning true keeps them from being
    // offered to the other groups.
    case 339:
    case 184:
    case 247:
    case 32:
        return true;
    default:
        return false;
    }
}

bool GameObject::RunTriggerInstruction(int index, int arg)
{
    // The index carries the trigger number: 317 and 318 both give 0, 319 gives 1 and 325 gives 7.
    // The argument is not used.
    if (index >= 317 && index <= 325)
    {
        Trigger(this, index == 317 ? 0 : index - 318, nullptr);
        return true;
    }
    if (index >= 328 && index <= 336)
    {
        GameObject* target = m_target;
        if (!target)
            return true;
        // The same numbering for the target: 328 and 329 give 0, and 336 gives 7.
        target->Trigger(this, index == 328 ? 0 : index - 329, nullptr);
        World* world = Gameplay::s_instance ? Gameplay::s_instance->GetWorld() : m_world;
        // Without a running game the id is -1, which equals neither listed world, so the
        // statistics stay untouched.
        const int worldId = Gameplay::s_instance ? Gameplay::s_instance->GetLevelResId() : -1;
        if (world && target->GetMetatypeId() == GetConstant(38, 3))
            for (const int statsWorld : k_statsFlagWorlds)
                if (worldId == statsWorld)
                    world->GetLevelStats().m_trophyFlags[k_scriptClearedStatsFlag] = false;
        // The checkpoint is written after the target has been triggered, so whatever Trigger
        // changes at once has already happened by then.
        if (arg == GetConstant(67, 0) && m_world)
            m_world->SaveCheckPointFile(false, nullptr, false);
        return true;
    }
    if (index == 337)
    {
        // A filled target list takes precedence, and the single target is triggered only when the
        // list is empty.
        if (m_targetCount > 0)
        {
            for (int i = 0; i < m_targetCount; ++i)
                if (m_targets[i])
                    m_targets[i]->Trigger(this, arg, nullptr);
        }
        else if (m_target)
            m_target->Trigger(this, arg, nullptr);
        return true;
    }
    if (index == 338)
    {
        // The count is tested first, as a remainder by 0 is undefined. With three targets the pick
        // is 0, 1 or 2; if the picked entry is null, nothing is triggered and no other is tried.
        if (GameObject* pick = m_targetCount > 0 ? m_targets[std::rand() % m_targetCount] : nullptr)
            pick->Trigger(this, arg, nullptr);
        return true;
    }
    return false;
}

bool GameObject::RunMotionInstruction(int index, int arg)
{
    GameObject* target = m_target;
    switch (index)
    {
    case 358: {
        if (!target)
            return true;
        const vector3d<float> d = target->GetPosition() - m_position;
        const float limit = static_cast<float>(GetConstant(6, 34));
        // A negative time, or a target beyond the limit, means an immediate jump. Squares are
        // compared to spare the root: with a limit of 100, a distance of 120 gives 14400 against
        // 10000 and jumps.
        if (arg < 0 || d.getLengthSQ() > limit * limit)
        {
            SetPosition(target->GetPosition());
            SetRotation(target->GetRotation());
            // The room is looked up after the move, since UpdateRoom works from the new position.
            UpdateRoom(false);
            return true;
        }
        // For a gradual warp only the two ends and the duration are stored, and the position does
        // not change in this call. An argument of 0 takes the duration from the constants.
        m_warpFromPosition = m_position;
        m_warpFromRotation = m_rotation;
        m_warpToPosition = target->GetPosition();
        m_warpToRotation = target->GetRotation();
        m_warpElapsed = 0;
        m_warpDuration = arg != 0 ? arg : GetConstant(6, 78);
        return true;
    }
    case 357:
        SetPosition(m_initialPosition);
        SetRotation(m_initialRotation);
        // The initial height is corrected to the floor only if the object has flag 25 and follows
        // nothing.
        SnapOnFloor(false);
        return true;
    case 356:
        // The roles are reversed here: the target is the one that moves, towards this object.
        if (target)
            target->WarpToObject(this, arg);
        return true;
    // The follow instructions differ in who follows whom. In 114 this object follows its target,
    // in 143 the main character follows the target, and in 306 the target follows this object.
    case 114:
        FollowByScript(this, target);
        return true;
    case 143:
        if (target && m_world && m_world->GetMainCharacter())
            FollowByScript(m_world->GetMainCharacter(), target);
        return true;
    case 306:
        if (target)
            FollowByScript(target, this);
        return true;
    case 307:
        if (target)
        {
            // A null leader ends the following, and the target's floor is then searched anew from
            // where it was left.
            FollowByScript(target, nullptr);
            target->UpdateFloor(false);
        }
        return true;
    case 290:
        // This clears the object's own two fields directly instead of going through
        // SetFollowObject.
        m_followObject = nullptr;
        m_followNode = nullptr;
        return true;
    case 30:
        if (target)
            AttachToObject(target, m_followNodeName);
        return true;
    case 74:
        if (IsAttached())
            Detach();
        return true;
    case 120:
        if (m_sceneObject && m_stateAnimId >= 0)
        {
            const int length = m_sceneObject->GetAnimLength();
            const int time = m_sceneObject->GetTime();
            // Jumps to one unit before the end of the animation. With a length of 1000 and a time
            // of 300 it advances by 699 and stands at 999, so the end itself is not yet reached.
            m_sceneObject->Update(length - time - 1);
            NeedsSync();
        }
        return true;
    default:
        return false;
    }
}

bool GameObject::RunEffectInstruction(int index, int arg)
{
    GameObject* target = m_target;
    switch (index)
    {
    case 262:
        SpawnFromScript(arg, false);
        return true;
    case 264:
        // SpawnFromScript reads the target's position without a test of its own when atTarget is
        // true, so the target must be checked here.
        if (target)
            SpawnFromScript(arg, true);
        return true;
    case 137:
        if (!target)
            return true;
        // Each kind of target is removed in its own way: a character loses all its health with
        // this object as the cause, an active spawn point is killed, and anything else is
        // unspawned.
        if (Character* character = AsCharacter(target))
            character->DamageAllHealth(this);
        else if (target->IsClass(11))
        {
            if (auto* point = dynamic_cast<SpawnPoint*>(target); point && point->IsPointActive())
                point->Kill();
        }
        else
            target->Unspawn(false);
        // The target is dropped in all of these cases, so a later instruction no longer acts on
        // it.
        SetTarget(nullptr);
        return true;
    case 111:
        // The three effects do not depend on each other. Without a HUD the sound still plays, and
        // without either the main character is still flashed.
        if (Hud* hud = CurrentHud())
            hud->Flash();
        if (SoundManager::s_instance)
            SoundManager::s_instance->PlayEx(k_flashSound, nullptr, false, 1.f, 1.f, 0, false, nullptr, -1);
        if (Character* main = m_world ? m_world->GetMainCharacter() : nullptr)
            HandFlash(*main, GetConstant(24, 8));
        return true;
    // RunActorInstruction returns nothing, so this list decides what counts as handled. An index
    // added there or in RunMainCharacterInstruction must also be named here, otherwise it goes on
    // to the world and HUD groups.
    case 62:
    case 116:
    case 135:
    case 61:
    case 112:
    case 113:
    case 80:
    case 81:
    case 241:
    case 284:
    case 292:
    case 150:
    case 177:
    case 174:
    case 175:
    case 176:
    case 294:
    case 295:
    case 190:
    case 153:
    case 154:
    case 194:
    case 152:
    case 155:
    case 229:
    case 118:
    case 119:
    case 142:
    case 146:
    case 151:
    case 141:
    case 145:
    case 148:
    case 149:
    case 197:
    case 147:
    case 305:
    case 45:
    case 192:
    case 206:
    case 44:
    case 276:
    case 43:
    case 304:
        RunActorInstruction(index, arg);
        return true;
    case 207:
        if (target && target->IsCharacter() && m_world)
            m_world->SaveAllyHP(static_cast<Character*>(target));
        return true;
    case 233:
        // Back to the health 58/207 (or the last checkpoint) remembered for the ally.
        if (m_world)
            m_world->SetAllyHP(static_cast<int>(m_world->GetAllyHealth()));
        return true;
    default:
        return false;
    }
}

// Brings an object of the given metatype into the level, preferring one that already exists over a
// new one. A metatype outside the manager's range is ignored.
void GameObject::SpawnFromScript(int metatype, bool atTarget)
{
    GameObjectManager* manager = m_world ? m_world->GetGameObjectManager() : nullptr;
    if (!manager || metatype < 0 || metatype >= manager->GetMetatypeCount())
        return;
    if (atTarget)
    {
        if (GameObject* pooled = m_world->GetAvailableObject(metatype))
        {
            // A reused object gets the target's position and a zero rotation before it respawns,
            // while a newly made one is placed and then initialised. If neither can be had,
            // nothing appears.
            pooled->SetPosition(m_target->GetPosition());
            pooled->SetRotation(vector3d<float>());
            pooled->Respawn();
        }
        else if (GameObject* made = manager->SpawnGameObject(metatype, this))
        {
            made->SetPosition(m_target->GetPosition());
            made->Initialize();
        }
        return;
    }
    GameObject* object = m_world->GetAvailableObject(metatype);
    if (!object)
    {
        // When no object is free, the oldest one of the same metatype is taken, even though it may
        // still be in use. Only if there is none is a new one made.
        const IterationConditionMetatype sameType(metatype);
        object = m_world->GetOldestObject(sameType, true);
    }
    if (!object)
    {
        object = manager->SpawnGameObject(metatype, this);
        if (!object)
            return;
        object->Initialize();
        // A new object is taken out again right after its initialisation, so that it goes through
        // the same placing and Respawn as a reused one.
        object->Unspawn(false);
    }
    object->SetPosition(m_position);
    // An object of class 5 passes on its position but not its rotation; the spawned object keeps
    // the one it had.
    if (!IsClass(5))
        object->SetRotation(m_rotation);
    object->Respawn();
}

// Runs the instructions listed in RunEffectInstruction that concern characters, weapons and
// sounds. Those without a case here are passed on to the main character at the end.
void GameObject::RunActorInstruction(int index, int arg)
{
    GameObject* target = m_target;
    switch (index)
    {
    case 62: {
        if (!target || !target->IsCharacter())
            return;
        // The target is forgotten only when HandDamage returns true. An argument of 0 uses the
        // object's own melee damage.
        if (HandDamage(*target, arg != 0 ? arg : m_meleeDamage))
            SetTarget(nullptr);
        return;
    }
    case 116:
        DamageTargetByScript(*this, arg);
        return;
    case 135: {
        int count = 0;
        Character* const* hostile = m_world ? m_world->GetBadCharacters(count) : nullptr;
        // A death may change the world's character lists: the victims are taken first.
        const std::vector<Character*> victims(hostile, hostile ? hostile + count : hostile);
        // Only the human ones among the hostile characters lose their health; null entries are
        // skipped.
        for (Character* victim : victims)
            if (victim && victim->IsHuman())
                victim->DamageAllHealth(this);
        return;
    }
    case 304: {
        // The user's enemy becomes what the spawn points give their alerted characters.
        const Character* user = m_user && m_user->IsCharacter() ? dynamic_cast<const Character*>(m_user) : nullptr;
        GameObject* enemy = user ? user->m_detectedEnemy : nullptr;
        if (!enemy)
            return;
        // Every spawn point in the target list receives the enemy, and other targets are passed
        // over. With an argument of 1 the single target receives it too, if it is a spawn point.
        for (int i = 0; i < m_targetCount; ++i)
            if (m_targets[i] && m_targets[i]->IsClass(11))
                if (auto* point = dynamic_cast<SpawnPoint*>(m_targets[i]))
                    point->SetAlertTarget(enemy);
        if (arg == 1 && target && target->IsClass(11))
            if (auto* point = dynamic_cast<SpawnPoint*>(target))
                point->SetAlertTarget(enemy);
        return;
    }
    case 61: {
        // Without a radius of its own a character reaches as far as it attacks.
        const Character* self = AsCharacter(this);
        // For a character an argument of 0 or less is replaced by its attack range. For any other
        // object the argument is used as it is.
        const int radius = arg <= 0 && self ? self->m_attackRange : arg;
        int damage = m_meleeDamage;
        // An object of class 9 deals its owner's melee damage if the owner has the class named by
        // the constant and a damage above 0. Otherwise its own value stands.
        if (IsClass(9) && m_owner && m_owner->GetClassId() == GetConstant(21, 16) && m_owner->GetMeleeDamage() > 0)
            damage = m_owner->GetMeleeDamage();
        DamageCharactersInRange(damage, radius);
        return;
    }
    case 112:
        FlashCharactersInRange(arg != 0 ? arg : GetConstant(24, 7));
        return;
    case 153:
    case 154:
    case 194:
        // The main character enters, leaves or resets an anti-jump zone (a railing one with arg).
        if (Character* main = m_world ? m_world->GetMainCharacter() : nullptr)
        {
            if (index == 153)
                main->EnterAntiJumpZone(arg != 0);
            else if (index == 154)
                main->ExitAntiJumpZone(arg != 0);
            else
                main->ResetAntiJumpZone(arg != 0);
        }
        return;
    case 113:
        // Level data must name a character target.
        if (target && target->IsCharacter())
        {
            // The argument is not used here, as the duration is fixed. After flag 11 is set the
            // world's list of forced rooms is rebuilt, as SetFlagsByScript also does.
            HandFlash(*target, k_targetFlashMs);
            target->SetFlag(11, true);
            if (m_world)
                m_world->CacheForceActivateRoomObjs();
        }
        return;
    case 80:
    case 81:
        DropBomb(arg, index == 81);
        return;
    case 145:
    case 148:
    case 149:
    case 197:
        RunTurretInstruction(index);
        return;
    case 229:
        // The weapon swap: a rack offers the weapon of its button arg and is where the dropped
        // weapon goes back to; any other object names the weapon type itself.
        if (Character* main = m_world ? m_world->GetMainCharacter() : nullptr)
        {
            int weaponType = arg;
            if (IsClass(18) || IsClass(13))
            {
                const auto* rack = dynamic_cast<const WeaponRack*>(this);
                if (!rack)
                    return;
                // The rack is noted as the main character's triggerer before the swap begins. Only
                // then is the button number translated into a weapon type.
                static_cast<GameObject*>(main)->m_triggerer = this;
                weaponType = rack->GetWeaponIdFromButton(arg);
            }
            main->StartAction_SwapWeapon(weaponType);
        }
        return;
    case 177:
        PlaySound(arg, false, false, 0, 1.f);
        return;
    case 174:
        PlaySound(arg, false, true, 0, 1.f);
        return;
    case 175:
        PlaySound(arg, true, false, 0, 1.f);
        return;
    case 176:
        // This index passes 1000 where 175 passes 0, and 295 does the same in contrast to 294 when
        // stopping a sound.
        PlaySound(arg, true, false, 1000, 1.f);
        return;
    case 294:
    case 295:
        StopSound(arg, index == 294 ? 0 : 1000);
        return;
    case 241:
    case 284:
    case 292:
    case 150:
        RunArmsInstruction(m_world, index, arg);
        return;
    case 45:
    case 192:
    case 206:
    case 44:
    case 276:
    case 43:
        RunMatchObjectiveInstruction(m_triggerer, index);
        return;
    case 305:
        if (Character* character = AsCharacter(target))
            character->m_showHealthBar = arg != 0;
        return;
    default:
        RunMainCharacterInstruction(m_world, index, arg);
        return;
    }
}

// Handles the instructions on the world, the game flow and the air strike. World, game and HUD are
// tested separately in each case, so a missing one skips only its own part.
bool GameObject::RunWorldInstruction(int index, int arg)
{
    World* world = m_world;
    Gameplay* gameplay = Gameplay::s_instance;
    Hud* hud = CurrentHud();
    switch (index)
    {
    case 275:
        // A script cannot end a cutscene with an argument of 0; that is left to index 96.
        if (arg >= 1 && world)
            world->SetCutscene(arg, this);
        return true;
    case 96:
        if (world)
            world->SetCutscene(0, nullptr);
        return true;
    case 285:
    case 293:
        if (world)
            world->SetSpeedFactor(index == 285 ? static_cast<float>(arg) / 100.f : 1.f);
        return true;
    case 48:
        if (world)
            world->SaveCheckPointFile(false, arg ? this : nullptr, false);
        return true;
    case 46:
    case 47:
        EndLevel(arg);
        return true;
    case 109:
        FailMissionByScript(arg);
        return true;
    case 224:
        if (world)
            world->SetFailTextId(arg);
        return true;
    case 216:
        if (world)
            world->SetMusicModeByScript(arg);
        return true;
    case 280:
        if (gameplay)
            gameplay->StartPostEffect(arg);
        return true;
    case 291:
        if (gameplay)
            gameplay->StopPostEffect(true);
        return true;
    case 217:
        if (hud)
        {
            if (arg)
                hud->ActivateButton("airstrike_selector", true);
            else
            {
                // A grenade still held is released before its button goes away.
                hud->ReleaseGrenade();
                hud->DesactivateButton("airstrike_selector", false);
            }
        }
        // The world learns the new state even when there is no HUD to show the button.
        if (world)
            world->SetAirStrikeByScript(arg != 0);
        return true;
    case 218:
        if (hud)
            hud->SetAirStrikeRecoveryTimer();
        if (world)
            world->ResetAirStrikeValueByScript();
        return true;
    default:
        return false;
    }
}

// Chooses what follows the current level: the next world of the chapter, the statistics screen
// after the chapter's last world, or the ending screen when the level belongs to no known chapter.
void GameObject::EndLevel(int arg)
{
    Gameplay* gameplay = Gameplay::s_instance;
    if (!gameplay)
        return;
    int chapter = -1;
    int position = -1;
    gameplay->GetIndexesForWorld(gameplay->GetLevelResId(), chapter, position);
    const Structs::Chapter* current = gameplay->GetChapterTable().GetChapter(chapter);
    // Positions count from 0. In a chapter of five worlds, position 3 gives 4 < 5 and the chapter
    // goes on, while position 4 gives 5 < 5 and it is finished.
    const bool sameChapter = current && position + 1 < current->worldCount;
    // The section flag is set before ChangeWorld is called further down.
    if (sameChapter && m_world)
        m_world->SetSectionFlag(true);
    if (!current)
        gameplay->PushEndingScreen();
    else if (sameChapter)
        gameplay->ChangeWorld(0, true);
    else
    {
        gameplay->PushStatsScreen(arg);
        // True for the last chapter only: with three chapters, chapter 2 gives 3 >= 3. Finishing
        // it unlocks one trophy, and a second one at difficulty 3.
        if (chapter + 1 >= gameplay->GetChapterTable().GetChapterCount())
            if (GameSettings* settings = GameSettings::GetInstance())
            {
                settings->UnlockTrophy(GetConstant(68, 5));
                if (settings->GetDifficulty() == 3)
                    settings->UnlockTrophy(GetConstant(68, 4));
            }
    }
    // This runs after each of the three outcomes above.
    if (Hud* hud = CurrentHud())
        hud->ReInitDisplayNames();
}

void GameObject::FailMissionByScript(int arg)
{
    World* world = m_world;
    if (!world)
        return;
    // A quick-time event that runs or was answered already decided the failure.
    if (world->IsMissionFailed() && (world->IsQTERunning() || world->GetQTEResult()))
        return;
    // The mission is marked as failed before the HUD and the menu are touched, so the failure does
    // not depend on either.
    world->FailMission(true, arg);
    if (Hud* hud = CurrentHud())
        hud->Pause(false, false);
    // Without the menu the mission fails all the same.
    if (MenuManager* menus = MenuManager::s_instance)
        if (MenuBase* menu = menus->GetMenuByName("menu_fail"))
        {
            // The world's reason: the one given here, else one a script set before.
            const char* reason = "";
            const std::vector<int>& reasons = world->GetFailReasons();
            const int index = world->GetFailTextId();
            // The id is a position in the world's list of reasons, and the entry there is the text
            // to show. An id outside the list, or a missing string table, leaves the label empty.
            if (index >= 0 && index < static_cast<int>(reasons.size()))
                if (const StringMgr* strings = StringMgr::Get())
                    reason = strings->GetString(reasons[static_cast<std::size_t>(index)]);
            // The label is filled in before the menu is pushed, so it does not appear with an
            // older reason.
            menus->SetText("lblReason", reason ? reason : "", menu->GetClip());
            menus->PushMenu(menu);
        }
    world->StopAmbientMusic(GetConstant(62, 1));
    if (SoundManager* sounds = SoundManager::s_instance)
    {
        // All sounds are stopped first; in the other order the failure sound would be cut off as
        // well.
        sounds->StopAllSounds(-1, false);
        sounds->PlayEx(k_failSound, nullptr, false, 1.f, 1.f, 0, false, nullptr, -1);
    }
}

// Looks the index up in the element, blink and animation tables first and only then in the switch.
// Without a HUD the instruction is dropped, and an index found nowhere does nothing.
void GameObject::RunHudInstruction(int index, int arg)
{
    Hud* hud = CurrentHud();
    if (!hud)
        return;
    if (const int slot = ValueOf(k_elements, index); slot >= 0)
    {
        // Only an argument of exactly 1 switches the element on. Any other value, 2 as well as 0,
        // switches it off; the blink slots follow the same rule.
        if (arg == 1)
            hud->ActivateElement(slot);
        else
            hud->DesactivateElement(slot);
        return;
    }
    if (const int slot = ValueOf(k_blinks, index); slot >= 0)
    {
        if (arg == 1)
            hud->StartBlink(slot);
        else
            hud->StopBlink(slot);
        return;
    }
    if (const int i = PositionOf(k_animateOnce, index); i >= 0)
    {
        // The position found in the index table selects the name: index 27 stands at position 6
        // and animates "Fire". The last parameter is what separates a single run from a loop.
        hud->AnimateElement(k_animatedNames[i], arg, false);
        return;
    }
    if (const int i = PositionOf(k_animateLoop, index); i >= 0)
    {
        hud->AnimateElement(k_animatedNames[i], arg, true);
        return;
    }
    switch (index)
    {
    case 277:
        hud->StartDialog(arg);
        break;
    case 288:
        hud->StopDialog();
        break;
    case 223:
        hud->SetDialogFace(arg);
        break;
    case 286:
        // The script gives seconds and the timer takes milliseconds, so 90 becomes 90000.
        hud->StartTimer(arg * 1000);
        break;
    case 296:
        hud->StopTimer();
        break;
    case 160:
        hud->PauseTimer(arg != 0);
        break;
    case 258:
        hud->m_timerVisible = arg != 0;
        break;
    case 266:
        hud->StartActionMeter(arg);
        break;
    case 287:
        hud->StopActionMeter();
        break;
    case 4:
        hud->ActivateJoystick(arg != 0);
        break;
    case 220:
    case 221:
        // Degrees from the script are turned into radians, so 90 becomes about 1.571. Index 220
        // sets the first limit and 221 the second.
        hud->m_restrictedLookLimits[index == 220 ? 0 : 1] = static_cast<float>(arg) * 3.14159265f / 180.f;
        break;
    case 256:
        // A hidden button that stayed active would still catch the touches over it.
        if (arg == 1)
            hud->ActivateButton("tank_grenade_fire", true);
        else
            hud->DesactivateButton("tank_grenade_fire", false);
        break;
    default:
        break;
    }
}

void GameObject::FollowByScript(GameObject* follower, GameObject* leader)
{
    // Only the follower must exist. A null leader is passed on, which is how index 307 makes its
    // target stop following.
    if (follower)
        follower->SetFollowObject(leader);
}

// The main character gets on this turret, gets off it (its exit button goes), turns the turret
// gun's base half a turn, or forgets the turret it uses.
void GameObject::RunTurretInstruction(int index)
{
    Character* main = m_world ? m_world->GetMainCharacter() : nullptr;
    if (!main)
        return;
    switch (index)
    {
    case 145:
        // Only an object that really is a turret can be grabbed; for any other the cast gives null
        // and nothing happens.
        if (Turret* turret = dynamic_cast<Turret*>(this))
            main->StartAction_GrabTurret(turret);
        return;
    case 148:
        // Here the object is passed without a cast, and the button is removed whether or not the
        // main character was on this turret.
        main->StartAction_ReleaseTurret(this, true, false);
        if (Hud* hud = Gameplay::s_instance ? Gameplay::s_instance->GetHud() : nullptr)
            hud->DesactivateButton("ExitTurret", false);
        return;
    case 149:
        main->ReturnTurret();
        return;
    default:
        // Reached by index 197, the only other one that RunActorInstruction sends here.
        main->ResetTurret();
        return;
    }
}
