// The soldier's script instructions: an identifier of constants group 58 and one integer
// argument. The identifier is compared with the character's constants in one fixed order and
// the first equal one runs, so that two indices holding the same value always resolve the same
// way; an identifier that is none of them is the level object's instruction.
//
// The instructions reach the character's weapons, shooting, cover, awareness and arms through
// their own operations; what they change in the character itself is done here.

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>

#include "game/app/Constants.h"
#include "game/app/Diagnostics.h"
#include "game/app/FileManager.h"
#include "game/characters/AwarenessManager.h"
#include "game/characters/Character.h"
#include "game/characters/CharacterYaw.h"
#include "game/characters/FPArms.h"
#include "game/objects/CoverZone.h"
#include "game/objects/GameObjectManager.h"
#include "game/objects/ObjectStates.h"
#include "game/objects/SpawnPoint.h"
#include "game/objects/SpawnPointMP.h"
#include "game/objects/Turret.h"
#include "game/objects/Weapon.h"
#include "game/ui/Hud.h"
#include "game/world/Gameplay.h"
#include "game/world/SceneObject.h"
#include "game/world/World.h"

using korin::core::vector3d;

namespace {

constexpr float k_pi = 3.14159265358979f;
// Degrees per second in the argument, radians per millisecond in the character.
constexpr float k_degreesPerSecondToRadiansPerMs = k_pi / 180.f / 1000.f;
// The side arm's animation resource: its base animation with this suffix.
constexpr const char* k_sideArmAnimSuffix = "_bdae";

// Every character instruction index, in the order the identifier is compared with them.
constexpr short k_order[] = {
    222, 342, 138, 108, 104, 105, 282, 99,  107, 52,  50,  49,  237, 136, 239, 219, 191, 9,   354, 140, 51,  358,
    356, 309, 115, 265, 59,  231, 212, 234, 209, 283, 196, 211, 208, 210, 110, 355, 348, 302, 303, 301, 300, 308,
    62,  97,  100, 123, 189, 227, 225, 299, 101, 60,  173, 193, 84,  124, 77,  83,  132, 297, 8,   347, 182, 270,
    271, 273, 268, 267, 272, 168, 163, 162, 167, 122, 42,  188, 170, 169, 164, 161, 269, 166, 165, 88,  87,  92,
    91,  94,  93,  89,  95,  86,  90,  85,  289, 200, 230, 263, 228, 278, 106, 139, 252, 117};

// Null and non-character objects both come back as null, so callers need one test only. The
// static_cast relies on IsCharacter() being true for nothing but Character objects.
Character* AsCharacter(GameObject* object)
{
    return object && object->IsCharacter() ? static_cast<Character*>(object) : nullptr;
}

// The animation a state plays is the object's own field; the character sets its side arm's.
struct StateAnimAccess : GameObject
{
    // Naming the member through the derived struct satisfies the access check, while the resulting
    // pointer still has the type of a GameObject member. That lets it apply to any GameObject, not
    // just to a StateAnimAccess.
    static void Set(GameObject& object, int anim) { object.*(&StateAnimAccess::m_stateAnimId) = anim; }
};

constexpr int k_orderCount = static_cast<int>(sizeof(k_order) / sizeof(k_order[0]));

// The identifiers of group 58 indexed by value, built again whenever the constants are loaded:
// the fixed compare order costs one constant lookup per index tried, and instructions run for
// every state entered by every character. An identifier keeps the first index of the order that
// holds it, so the index answers what the compare order would. When group 58 lacks an index,
// the table stops before it and the compare goes on from there as before (and ends the process
// on the missing constant as any lookup does).
class InstructionIndex
{
public:
    // Returns the index within group 58, not a position in k_order, or -1 when no index holds the
    // identifier. The hash table answers for the first m_covered entries of the order, and the
    // loop after it for the rest.
    int Find(int id)
    {
        // The m_built test is needed besides the generation: both counters could be 0 before the
        // first build, and the zero-filled m_index would read as a table with no empty slot, on
        // which the probe below might never end.
        if (m_generation != constants_detail::g_generation || !m_built) [[unlikely]]
            Build();
        // Linear probing, wrapping from slot 255 to slot 0. It ends because the table is at most
        // half full, so an empty slot is always reached.
        for (std::uint32_t slot = Slot(id);; slot = (slot + 1) & k_mask)
        {
            if (m_index[slot] < 0)
                break;
            if (m_ids[slot] == id)
                return m_index[slot];
        }
        // Runs no iteration when the table holds the whole order, so an unknown identifier then
        // costs only the probe.
        for (int i = m_covered; i < k_orderCount; ++i)
            if (GetConstant(58, k_order[i]) == id)
                return k_order[i];
        return -1;
    }

private:
    // Twice the order's length at least, so that a probe ends soon on an empty slot.
    static constexpr std::uint32_t k_slots = 256;
    // Works as a wrap-around mask only while k_slots is a power of two.
    static constexpr std::uint32_t k_mask = k_slots - 1;
    static_assert(k_slots >= 2 * sizeof(k_order) / sizeof(k_order[0]));

    // Multiplicative hash; the shift by 24 keeps the top 8 of 32 bits, which gives 0 to 255.
    // Identifier 1 lands in slot 158 and identifier 2 in slot 60. The shift is tied to k_slots:
    // resizing the table means changing both.
    static std::uint32_t Slot(int id) { return (static_cast<std::uint32_t>(id) * 2654435761u) >> 24; }

    // Fills the table from the front of k_order, so the earliest index holding a value is the one
    // inserted. Reads the group's values directly and checks the bounds itself, instead of looking
    // each constant up.
    void Build()
    {
        using namespace constants_detail;
        // An empty slot is marked by a negative index, since any integer may be a real identifier
        // and 0 is a possible index.
        for (short& index : m_index)
            index = -1;
        // If group 58 is not loaded at all the count is 0, nothing is inserted, and Find() falls
        // back entirely on the constant lookups.
        const std::uint32_t available = g_groupViewCount > 58 ? g_groupViews[58].count : 0;
        m_covered = 0;
        for (const short index : k_order)
        {
            // Stops rather than skipping, so that the table stays an unbroken prefix of the order.
            // With 350 values in the group the build stops at index 354 with m_covered at 18,
            // although later, smaller indices would fit; Find() then compares from 354 on.
            if (static_cast<std::uint32_t>(index) >= available)
                break;
            Insert(g_groupViews[58].values[index], index);
            ++m_covered;
        }
        m_generation = g_generation;
        m_built = true;
    }

    // Must follow the same probe sequence as Find(). Needs a free slot to end, which the
    // static_assert on k_slots guarantees.
    void Insert(int id, short index)
    {
        std::uint32_t slot = Slot(id);
        while (m_index[slot] >= 0)
        {
            if (m_ids[slot] == id)
                return; // an earlier index of the order holds it
            slot = (slot + 1) & k_mask;
        }
        m_ids[slot] = id;
        m_index[slot] = index;
    }

    // An entry means something only where m_index at the same slot is not negative; Build() leaves
    // old identifiers in place and resets only the indices.
    std::int32_t m_ids[k_slots] = {};
    short m_index[k_slots] = {};
    // How many indices of the order, from the first, the table holds.
    int m_covered = 0;
    // The generation of the constants the table was built from; a difference from the current one
    // makes Find() rebuild.
    std::uint32_t m_generation = 0;
    bool m_built = false;
};

// Shared by all characters, as the constants are the same for each of them. A lookup may rewrite
// it.
InstructionIndex g_instructionIndex;

} // namespace

// Lets a caller resolve an identifier once and pass the result to RunCharacterInstruction(). A
// negative result means the identifier is not a character instruction.
int Character::FindCharacterInstruction(int id)
{
    return g_instructionIndex.Find(id);
}

void Character::ProcessScriptInstruction(int id, int argument)
{
    const int index = FindCharacterInstruction(id);
    if (index < 0)
    {
        GameObject::ProcessScriptInstruction(id, argument);
        return;
    }
    RunCharacterInstruction(index, argument);
}

// Takes the index found by FindCharacterInstruction(), not the script's identifier. The case
// labels are therefore positions in group 58, and the meaning of the argument (switch, amount,
// mask, type or nothing) depends on the case.
void Character::RunCharacterInstruction(int index, int arg)
{
    // Null when the character holds no weapon, so each case tests it before use. It is fetched
    // once, and a case that changes weapons does not refresh it.
    Weapon* weapon = GetCurrentWeapon();
    switch (index)
    {
    case 8:
        if (m_shootTarget)
            AimEnemy();
        break;
    case 9:
        if (AwarenessManager* manager = m_world ? m_world->GetAwarenessManager() : nullptr)
            manager->UpdateGroupAwareness(this, m_awarenessLevel);
        break;
    case 191:
        if (AwarenessManager* manager = m_world ? m_world->GetAwarenessManager() : nullptr; manager && !m_awarenessInfo)
            manager->GetAwarenessInfo(this);
        break;
    // The argument is a switch for one fixed flag: nonzero sets it, 0 clears it. Cases 222 and 342
    // instead take the argument itself as the mask.
    case 42: {
        const auto flag = static_cast<std::uint32_t>(GetConstant(7, 1));
        m_characterFlags = arg != 0 ? (m_characterFlags | flag) : (m_characterFlags & ~flag);
        break;
    }
    case 49:
        m_alarm = nullptr;
        break;
    case 50:
        m_heardSound = false;
        break;
    case 51:
        m_incomingGrenade = nullptr;
        break;
    case 52:
        // Cleared without a new aim.
        m_lostTarget = nullptr;
        m_shootTarget = nullptr;
        break;
    case 59:
        Crouch();
        break;
    case 60:
        m_inCutscene = arg != 0;
        // Entering: the player's view starts the cut scene from where the body stands.
        if (m_inCutscene)
        {
            if (IsMainCharacter() && m_arms)
                m_arms->SnapThisToOwner();
        }
        else
            ScriptLeaveCutscene();
        break;
    case 62:
        ScriptDamageTarget(arg);
        break;
    case 77:
        if (weapon)
            weapon->SetVisible(arg != 0);
        break;
    case 83:
        DropGift();
        if (!IsMainCharacter() && weapon)
            weapon->SetVisible(false);
        break;
    case 84:
        if (!IsMainCharacter() && weapon)
            PerformAction_DropCurrentWeapon();
        break;
    case 85:
        EndAction();
        break;
    case 86:
        EndAction_GrabTurret();
        // The button is turned on for the player only, and not in rail mode.
        if (IsMainCharacter() && !(m_world && m_world->IsInRailMode()))
            if (Hud* hud = Gameplay::s_instance ? Gameplay::s_instance->GetHud() : nullptr)
                hud->ActivateButton("ExitTurret", true);
        break;
    case 87:
        EndAction_Kick();
        break;
    case 88:
        EndAction_Melee();
        break;
    case 89:
        EndAction_ReceiveWeapon();
        break;
    case 90:
        EndAction_ReleaseTurret();
        break;
    case 91:
        EndAction_Reload();
        break;
    case 92:
        EndAction_Shoot();
        break;
    case 93:
        EndAction_SwapWeapon();
        break;
    case 94:
        EndAction_SwitchWeapon();
        break;
    case 95:
        EndAction_ThrowGrenade();
        break;
    case 97:
        EndExitCover();
        break;
    case 99:
        m_faceCover = false;
        break;
    case 100:
    case 193:
        m_activeCommand = -1;
        break;
    case 101:
        if (IsMainCharacter())
            ExitCover();
        else if (m_coverZone)
        {
            m_coverZone->FreeCoverSpot(this);
            // Compared while m_coverZone is still set; clearing the zone first would leave the
            // character with the freed zone as its target.
            if (m_target == m_coverZone)
                SetTarget(nullptr);
            m_coverZone = nullptr;
        }
        break;
    case 104:
        // Takes over the alarm's own yaw, which is not the same as turning toward the alarm.
        if (m_alarm)
            m_rotation.Y = m_alarm->GetRotation().Y;
        break;
    case 105:
        // A nonzero argument sets a speed and a target for a gradual turn; 0 turns at once. Only
        // the immediate turn falls back on the last heard sound when no enemy is detected.
        m_turnSpeed = static_cast<float>(arg) * k_degreesPerSecondToRadiansPerMs;
        if (arg != 0)
            m_turnTarget = m_detectedEnemy;
        else if (m_detectedEnemy)
            FaceObject(m_detectedEnemy);
        else if (m_heardSound)
            m_rotation.Y = YawToward(m_position, m_heardSoundPosition, m_rotation.Y);
        break;
    case 106: {
        const float dx = m_fallTargetPosition.X - m_position.X;
        const float dz = m_fallTargetPosition.Z - m_position.Z;
        // atan2 measures from the X axis while yaw 0 points along +Z, hence the quarter turn taken
        // off. A target straight along +Z gives pi/2 - pi/2 = 0, and one along +X gives -pi/2.
        const vector3d<float> rotation(m_rotation.X, std::atan2(dz, dx) - k_pi * 0.5f, m_rotation.Z);
        // A duration of 0 jumps at once.
        StartWarp(m_fallEdgePosition, rotation, GetConstant(33, 5));
        break;
    }
    case 107:
        if (m_shootTarget)
            m_rotation.Y = YawToward(m_position, m_shootTarget->GetPosition(), m_rotation.Y);
        break;
    case 108:
        // As in case 105, nonzero turns gradually and 0 at once, but toward the general target
        // instead of the detected enemy.
        m_turnSpeed = static_cast<float>(arg) * k_degreesPerSecondToRadiansPerMs;
        if (arg != 0)
            m_turnTarget = m_target;
        else
            FaceObject(m_target);
        break;
    case 110:
        // The roll is 0 to 99, so a chance of 0 never sets the flag and a chance of 100 always
        // does.
        m_coverFire = std::rand() % 100 < m_coverFireChance;
        FindCover();
        break;
    case 115:
        m_autoShoot = arg != 0;
        break;
    case 117:
        Land(0, true);
        break;
    case 122:
        ScriptShowSideArm();
        break;
    case 123:
        // Runs the start and perform steps of grabbing the turret within one instruction. If the
        // assigned object is missing or is not a Turret, the cast gives null and nothing happens.
        if (Turret* turret = dynamic_cast<Turret*>(m_assignedTurret))
        {
            StartAction_GrabTurret(turret);
            turret->Trigger(this, 0, nullptr);
            PerformAction_GrabTurret(0);
        }
        break;
    case 124:
        if (!IsMainCharacter() && !weapon)
            PerformAction_GrabCurrentWeapon();
        break;
    case 132:
        // The spawn point's count is lowered only if the owner has the expected class identifier
        // and also passes the cast. The time of death is recorded whatever the owner is.
        if (m_owner && m_owner->GetClassId() == GetConstant(21, 11))
            if (auto* point = dynamic_cast<SpawnPoint*>(m_owner))
                point->DecSpawnedObjects(this);
        if (m_world)
            m_deathTime = m_world->GetWorldClock();
        break;
    case 136:
        // The damage equals the health the target has left, so the amount adapts to any target.
        if (m_shootTarget)
            m_shootTarget->DamageHealth(this, m_shootTarget->m_health, DAMAGE_NORMAL);
        break;
    case 138:
        m_position.Y = 0.f;
        m_activeCommand = -1;
        break;
    case 139:
        if (m_world)
            m_health = m_world->GetAllyHealth();
        break;
    case 140:
        // The argument is inverted: 0 enables melee and any other value disables it.
        m_meleeEnabled = arg == 0;
        break;
    case 161:
        PerformAction_GrabTurret(arg);
        break;
    case 162:
        PerformAction_Kick();
        break;
    case 163:
        PerformAction_Melee();
        break;
    case 164:
        PerformAction_ReceiveWeapon();
        break;
    case 165:
        PerformAction_ReleaseGrenade();
        break;
    case 166:
        PerformAction_ReleaseTurret(arg);
        break;
    case 167:
        PerformAction_Reload(arg);
        break;
    case 168:
        if (weapon)
            PerformAction_Shoot(-1);
        break;
    case 169:
        PerformAction_SwapWeapon();
        break;
    case 170:
        PerformAction_SwitchWeapon(-1);
        break;
    case 173:
        // The count test also protects the modulo, which would divide by zero on an empty list.
        if (m_sounds && m_soundCount > 0)
            PlaySound(m_sounds[std::rand() % m_soundCount], false, false, 0, 1.f);
        break;
    case 182:
        PressTrigger();
        break;
    case 188:
        // Undoes ScriptShowSideArm(): the side arm is hidden with its animation set to -1, and the
        // held weapon is shown again.
        if (m_sideArm)
        {
            m_sideArm->SetVisible(false);
            m_sideArm->SwitchAnim(-1, 0, SceneObject::TimeBehavior(0));
        }
        if (weapon)
            weapon->SetVisible(true);
        break;
    case 189:
        // All three phases of the release run here in one call, so the character is not left
        // waiting for an animation state to finish it.
        if (m_assignedTurret)
        {
            StartAction_ReleaseTurret(m_assignedTurret, true, false);
            PerformAction_ReleaseTurret(0);
            EndAction_ReleaseTurret();
        }
        break;
    case 196:
        // An argument of 1 stops the timer unconditionally; otherwise it stops only once the limit
        // is reached. With a limit of 3000 and the timer at 2000, argument 0 changes nothing. -1
        // means stopped, which case 283 relies on.
        if (arg == 1 || m_advanceTimer >= m_advanceLimit)
            m_advanceTimer = -1;
        break;
    case 200:
        Respawn();
        break;
    case 208:
        ScriptStepAside();
        break;
    case 209:
        ScriptMoveTowardEnemy();
        break;
    case 210:
        ScriptRetreat();
        break;
    case 211:
        if (m_world)
            SetTarget(m_world->MP_GetRandomSpawnPoint(this, false));
        break;
    case 212:
        ScriptChooseShootTarget();
        break;
    case 219:
        SetAwarenessLevel(arg);
        break;
    case 222:
        // Adds the bits of the argument and leaves the others: 6 sets bits 1 and 2. Case 342
        // clears bits the same way.
        m_characterFlags |= static_cast<std::uint32_t>(arg);
        break;
    case 225:
        m_health = static_cast<float>(GetMaxHealthPoints());
        break;
    case 227: {
        // Lowering is script damage (it can kill); raising is not clamped to the maximum.
        const float wanted = static_cast<float>(arg);
        // With a health of 80, an argument of 50 deals 30 damage, while 120 is stored directly.
        if (wanted < m_health)
            DamageHealth(nullptr, m_health - wanted, DAMAGE_SCRIPT);
        else
            m_health = wanted;
        break;
    }
    case 228:
        m_jumpType = arg;
        break;
    case 230:
        // The argument is a percentage: 150 gives a factor of 1.5.
        m_speedFactor = static_cast<float>(arg) / 100.f;
        break;
    case 231:
        SetMovementType(arg);
        break;
    case 234:
        SetShootTarget(m_followTarget);
        break;
    case 237:
        if (m_target)
            m_target->SetUser(this);
        break;
    case 239:
        // A target that is not a character leaves the previous follow target in place.
        if (Character* character = AsCharacter(m_target))
            m_followTarget = character;
        break;
    case 252:
        ShowKnife(arg != 0);
        break;
    case 263:
        ScriptSpawn(arg);
        break;
    case 265:
        Stand();
        break;
    case 267:
        StartAction_Kick();
        break;
    case 268:
        StartAction_Melee();
        break;
    case 269:
        StartAction_ReleaseTurret(m_target, true, false);
        break;
    case 270:
        StartAction_Reload();
        break;
    case 271:
        StartAction_Shoot();
        break;
    case 272:
        StartAction_SwitchWeapon();
        break;
    case 273:
        // Stored for every grenade type; only the type matching the constant also sets the world
        // timer.
        m_selectedGrenadeType = arg;
        // A scripted flash grenade times the scene that follows it on the world's first timer.
        if (arg == GetConstant(25, 1) && m_world)
            m_world->SetScriptTimer(0, GetConstant(24, 0));
        StartAction_ThrowGrenade(nullptr, -1);
        break;
    case 278:
        m_jumpingDown = true;
        // Both heights are cut to whole units toward zero, so 12.9 is kept as 12.
        m_jumpStartFloorHeight = static_cast<int>(m_floor.position.Y);
        m_jumpStartHeight = static_cast<int>(m_position.Y);
        break;
    case 282:
        if (m_coverZone)
        {
            m_faceCover = true;
            FaceObject(m_coverZone);
        }
        break;
    case 283:
        // Starts the timer from 0 if it is stopped; a timer already running is restarted only when
        // the argument is 1.
        if (arg == 1 || m_advanceTimer == -1)
            m_advanceTimer = 0;
        break;
    case 289:
        // Stops the flinch.
        m_flinchType = 0;
        break;
    case 297:
        PerformAction_SwitchHand(arg == 1);
        break;
    case 299:
        TakeCover();
        break;
    case 300:
        SetTarget(m_alarm);
        m_shootTarget = nullptr;
        FaceObject(m_target);
        break;
    case 301: {
        // Without a world this is null, and both the detected enemy and the target are then
        // cleared.
        Character* main = m_world ? m_world->GetMainCharacter() : nullptr;
        m_detectedEnemy = main;
        SetTarget(main);
        break;
    }
    case 302:
        SetTarget(m_coverZone);
        break;
    case 303:
        m_movementType = GetConstant(39, 3);
        SetTarget(m_detectedEnemy);
        break;
    case 308:
        TargetTurret();
        break;
    case 309:
        TestReachability(m_target);
        break;
    case 342:
        m_characterFlags &= ~static_cast<std::uint32_t>(arg);
        break;
    case 347:
        UnaimEnemy();
        break;
    case 348:
        m_snappedToCover = false;
        break;
    case 354:
        // Unlike the other switches, a negative argument counts as off.
        m_forceRun = arg > 0;
        break;
    case 355:
        ScriptSnapToCover();
        break;
    case 356:
        // Here the target is moved to this character; case 358 does the reverse and moves this
        // character to the target.
        if (m_target)
            m_target->WarpToObject(this, arg);
        break;
    case 358:
        if (m_target)
            WarpToObject(m_target, arg);
        break;
    default:
        break;
    }
}

// Moves the turn and height that the cut scene's animation left in the motion node back into the
// character, so that normal movement continues from the pose on screen.
void Character::ScriptLeaveCutscene()
{
    m_onFloor = true;
    CancelAction_Reload();
    EndAction();
    const bool alive = m_health > 0.f;
    if (m_sceneObject)
    {
        // Must be read before the node's rotation is reset below, or the turn made during the cut
        // scene would be lost. A dead character keeps both its own yaw and the node's.
        if (alive)
            m_rotation.Y = m_sceneObject->GetMotionNodeRotation();
        // The node keeps only the height above the floor: a position at 120 over a floor at 100
        // leaves an offset of 20, with X and Z back at 0.
        m_sceneObject->SetMotionNodePosition(vector3d<float>(0.f, m_position.Y - m_floor.position.Y, 0.f));
        if (alive)
            m_sceneObject->SetMotionNodeRotation(0.f);
    }
    // Copied last so that it includes a yaw just taken from the motion node.
    m_displayYaw = m_rotation.Y;
    if (!IsMainCharacter() && m_target)
        RefreshObjectivePositionAndPathfinding(true);
}

void Character::ScriptDamageTarget(int arg)
{
    // An argument of 0 means the default amount: the melee damage, or if that is 0 too, the damage
    // of the current weapon. With no weapon either, the amount stays 0.
    int damage = arg;
    if (damage == 0)
        damage = m_meleeDamage;
    if (damage == 0)
        damage = GetCurrentWeapon() ? GetWeaponDamage() : m_meleeDamage;
    Character* target = AsCharacter(m_target);
    if (!target)
        return;
    // Sampled before the hit so that only the blow that kills clears the shooting targets; hitting
    // a target already dead leaves them alone.
    const bool wasAlive = target->IsAlive();
    target->DamageHealth(this, static_cast<float>(damage), DAMAGE_NORMAL);
    if (wasAlive && !target->IsAlive())
    {
        m_shootTarget = nullptr;
        m_lostTarget = nullptr;
    }
}

void Character::ScriptShowSideArm()
{
    if (m_sideArm)
    {
        m_sideArm->SetVisible(true);
        // Stays -1 if the name does not fit, or if the file manager or scene object is absent; the
        // side arm is still shown.
        int anim = -1;
        const char* base = m_sideArm->GetBaseAnim();
        char name[k_maxPatternName];
        // snprintf returns the length the full name needs, so a result equal to the buffer size or
        // larger means the name was cut. A cut name is logged and not looked up.
        const int length = std::snprintf(name, sizeof(name), "%s%s", base ? base : "", k_sideArmAnimSuffix);
        if (length < 0 || length >= static_cast<int>(sizeof(name)))
            appDebugLog("Character: the side arm's animation name of \"%s\" is too long\n", GetName() ? GetName() : "?");
        else if (FileManager::s_mgr && m_sideArm->GetSceneObject())
            anim = m_sideArm->GetSceneObject()->FindAnim(FileManager::s_mgr->_GetId(name));
        // The state's animation and the one playing are set to the same value, so the two agree.
        StateAnimAccess::Set(*m_sideArm, anim);
        m_sideArm->SwitchAnim(anim, 0, SceneObject::TimeBehavior(0));
    }
    if (Weapon* weapon = GetCurrentWeapon())
        weapon->SetVisible(false);
}

void Character::ScriptGoTo(vector3d<float> point, GameObject* reference)
{
    // Raises the point by the torso's height above the character's position, so the floor search
    // starts from there: torso at 130 and position at 40 add 90.
    point.Y += GetTorsoPosition().Y - m_position.Y;
    const PhysicalMap::CollisionResult floor = CollideSafeFloor(point, nullptr, -1, false);
    // -1 tells the goal selection that no floor was hit; the goal is still passed on.
    const int grid = floor.type == PhysicalMap::k_hitFloor ? floor.index : -1;
    SelectGoToPosition(point, grid, reference);
}

void Character::ScriptStepAside()
{
    if (m_movementType == GetConstant(39, 4))
        m_movementType = GetConstant(39, 3);
    vector3d<float> offset;
    // Offsets are in the character's own frame. With a grenade near, X is -50 to -1 and Z is -19
    // to 0; otherwise the step is 200 units to one side or the other, chosen evenly.
    if (m_incomingGrenade)
        offset = vector3d<float>(static_cast<float>(-50 + std::rand() % 50), 0.f, static_cast<float>(-(std::rand() % 20)));
    else
        offset = vector3d<float>((std::rand() & 1) ? 200.f : -200.f, 0.f, 0.f);
    // The rotation takes degrees while the yaw is in radians: pi/2 becomes 90.
    offset.rotateXZBy(m_rotation.Y * 180.0 / k_pi);
    ScriptGoTo(m_position + offset, nullptr);
    // Whatever the goal search found, the character is now on the move.
    m_movementType = GetConstant(39, 2);
}

void Character::ScriptMoveTowardEnemy()
{
    // Candidates are tried from the current shooting target to the lost one to the detected enemy.
    // The position of a heard sound serves only when all three are null, and with none of these
    // the method changes nothing.
    GameObject* reference = m_shootTarget;
    if (!reference)
        reference = m_lostTarget;
    if (!reference)
        reference = m_detectedEnemy;
    vector3d<float> point;
    if (reference)
    {
        const Character* ally = AsCharacter(reference);
        // The friend's movement type holds only while the goal is selected, because the method
        // ends by setting its own.
        if (ally && !IsEnemyWith(ally) && ally->m_movementType != GetConstant(39, 1))
            m_movementType = ally->m_movementType;
        point = reference->GetPosition();
    }
    else if (m_heardSound)
        point = m_heardSoundPosition;
    else
        return;
    const PhysicalMap::CollisionResult floor = CollideSafeFloor(point, nullptr, -1, false);
    SelectGoToPosition(point, floor.type == PhysicalMap::k_hitFloor ? floor.index : -1, reference);
    m_movementType = GetConstant(39, 3);
}

void Character::ScriptRetreat()
{
    if (m_movementType == GetConstant(39, 4))
        m_movementType = GetConstant(39, 3);
    // Sideways by -100 to 99 and 100 back along the character's own Z axis, so repeated retreats
    // do not follow one line.
    vector3d<float> offset(static_cast<float>(-100 + std::rand() % 200), 0.f, -100.f);
    offset.rotateXZBy(m_rotation.Y * 180.0 / k_pi);
    ScriptGoTo(m_position + offset, nullptr);
    // Tested after ScriptGoTo(), since it depends on the goal just chosen. A reachable goal gives
    // a timeout of 1000 and the movement type change; an unreachable one gives 5000 and keeps the
    // type.
    if (TestReachability(nullptr))
    {
        m_fleeTimeout = 1000;
        m_movementType = GetConstant(39, 3);
    }
    else
        m_fleeTimeout = 5000;
    m_closeEnemyTime = 0;
}

void Character::ScriptChooseShootTarget()
{
    Character* chosen = nullptr;
    // The follow target wins whenever it is visible, even if an enemy is closer.
    if (m_followTarget && IsInVisibles(m_followTarget))
        chosen = m_followTarget;
    else if (HasCloseShootEnemy())
        chosen = GetClosestVisibleEnemy(static_cast<float>(m_shootRange), true);
    else
    {
        // The range is reset before the wider search and stays reset even if that search finds no
        // one.
        m_shootRange = m_defaultShootRange;
        chosen = GetClosestVisibleEnemy(-1.f, true);
    }
    if (!chosen)
        return;
    if (m_movementType == GetConstant(39, 4) && chosen->m_movementType != GetConstant(39, 1))
        m_movementType = chosen->m_movementType;
    SetShootTarget(chosen);
    // A character on a turret or in an interaction state gets the new target but is not turned
    // toward it.
    if (!m_onTurret && !dynamic_cast<InteractionState*>(GetCurrentState()))
        FaceObject(chosen);
}

void Character::ScriptSpawn(int metatype)
{
    if (metatype < 0 || !m_world)
        return;
    const vector3d<float> at = GetBellyPosition();
    // A pooled object is reused through Respawn(); only when none is available is a new one
    // created and initialized. In both paths the position is set first, so that the object starts
    // up where it belongs.
    if (GameObject* pooled = m_world->GetAvailableObject(metatype))
    {
        pooled->SetPosition(at);
        pooled->Respawn();
        return;
    }
    GameObjectManager* manager = m_world->GetGameObjectManager();
    GameObject* object = manager ? manager->SpawnGameObject(metatype, this) : nullptr;
    if (!object)
    {
        appDebugLog("Character: no object of metatype %d to spawn\n", metatype);
        return;
    }
    object->SetPosition(at);
    object->Initialize();
}

void Character::ScriptSnapToCover()
{
    if (!m_coverZone)
        return;
    // Only X and Z come from the zone; the height is settled by the floor steps below.
    const vector3d<float> zone = m_coverZone->GetPosition();
    m_position.X = zone.X;
    m_position.Z = zone.Z;
    if (Weapon* weapon = GetCurrentWeapon())
    {
        weapon->SetPosition(m_position);
        weapon->SetRotation(m_rotation);
        weapon->UpdateRoom(false);
    }
    // The floor under the new X and Z has to be found before snapping, or the character would be
    // set on the floor of its old place.
    UpdateFloor(false);
    SnapOnFloor(true);
    m_snappedToCover = true;
}
