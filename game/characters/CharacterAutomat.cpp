// The soldier as the owner of its state automat: the condition leaves its transitions test (the
// soldier's own ids, every other id is the level object's), what entering, updating and leaving
// a state does, and the active command the conditions read.
//
// Some conditions change the soldier when they hold (take cover once, the one-shot commands,
// the cover decision, the generic actions, the hit by a kind of weapon, the last attacker
// becoming the detected enemy): they are events, so a transition that tests one fires once per
// event.

#include <cmath>
#include <cstdlib>

#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/characters/Character.h"
#include "game/characters/FPArms.h"
#include "game/objects/CoverZone.h"
#include "game/objects/InteractionZone.h"
#include "game/objects/ObjectStates.h"
#include "game/objects/SpawnPoint.h"
#include "game/objects/Weapon.h"
#include "game/world/SceneRoom.h"
#include "game/world/World.h"

using korin::core::vector3d;

namespace {

constexpr float k_pi = 3.14159265358979f;
constexpr float k_halfPi = 1.57079632679490f;
// Condition 81's cone: 5 degrees.
constexpr float k_fiveDegrees = 0.08726646f;
// Condition 57's ring around the objective position.
constexpr float k_coverShotNear = 340.f;
constexpr float k_coverShotFar = 370.f;
// The awareness record's visible slots.
constexpr int k_visibleSlots = 24;

// The running action's ids.
enum ActionId
{
    // These values have to equal those in CharacterActions.cpp, which sets the m_actionId compared
    // here. The weapon picks, 9 to 11, have no name in this list.
    k_actionNone = 0,
    k_actionShoot = 1,
    k_actionMelee = 2,
    k_actionKick = 3,
    k_actionReload = 4,
    k_actionGeneric = 5,
    k_actionSwapCurrentWeapon = 12,
    k_actionGrabGrenade = 13,
    k_actionReleaseGrenade = 14,
    k_actionThrowGrenade = 15,
    k_actionSwitchWeapon = 16,
    k_actionSwapWeapon = 17,
    k_actionReceiveWeapon = 18,
    k_actionSwitchHand = 19,
    k_actionDropCurrentWeapon = 20,
    k_actionGrabTurret = 21,
    k_actionReleaseTurret = 22
};
constexpr int k_genericActions = 4;

// State types are matched through a constant table, so the index here is a position in table 59
// and not the type itself.
bool IsStateType(int type, int index) { return type == GetConstant(59, index); }

int StateType(const StateAutomat::State& state)
{
    const Structs::SA_State* record = state.GetRecord();
    return record ? record->type : -1;
}

// Null and objects that are no characters both give null, so callers may pass an unset target
// straight in.
Character* AsCharacter(GameObject* object)
{
    return object && object->IsCharacter() ? static_cast<Character*>(object) : nullptr;
}

// Squared, so callers compare it with a squared range and need no square root.
float DistanceSQ(const vector3d<float>& a, const vector3d<float>& b) { return a.getDistanceFromSQ(b); }

// The yaw that faces `to` from `from`.
float YawToward(const vector3d<float>& from, const vector3d<float>& to)
{
    // A point straight along +Z gives atan2 = π/2 and so yaw 0; one along +X gives -π/2. The
    // result can go below -π, so callers compare it through GetAngleDeltaRad instead of
    // subtracting.
    return std::atan2(to.Z - from.Z, to.X - from.X) - k_halfPi;
}

// The weapon's maximum range: the last distance of its range bands; 0 without bands.
float MaxRange(const Weapon& weapon)
{
    const Structs::Weapon* record = weapon.GetRecord();
    return record && !record->rangeBands.empty() ? static_cast<float>(record->rangeBands.back()) : 0.f;
}

// The caller picks both the field and the answer for a missing weapon or record, so that answer
// should be one its test does not mistake for a match.
int WeaponRecordValue(const Weapon* weapon, std::int32_t Structs::Weapon::*field, int none)
{
    const Structs::Weapon* record = weapon ? weapon->GetRecord() : nullptr;
    return record ? record->*field : none;
}

} // namespace

// ---- conditions

int Character::SA_CheckCondition(const StateAutomat::State& state, int condition)
{
    // An enemy character: a character with no team bit in common.
    const auto enemy = [this](GameObject* object) {
        // Answers the character itself and not just yes, so the range test below can go on with
        // it. A null or non-character object gives null.
        Character* other = AsCharacter(object);
        return other && IsEnemyWith(other) ? other : nullptr;
    };
    const auto enemyWithinAttackRange = [this, &enemy](GameObject* object) {
        // The range is exclusive: an enemy at exactly the attack range does not count.
        const Character* other = enemy(object);
        const float range = GetAttackRange();
        return other && DistanceSQ(other->GetPosition(), m_position) < range * range;
    };
    const auto flag = [this](int index) { return HasCharacterFlag(index); };
    const auto action = [this](int id) { return m_actionId == id ? 1 : 0; };
    Character* main = m_world ? m_world->GetMainCharacter() : nullptr;
    Weapon* weapon = GetCurrentWeapon();

    if (condition >= 150 && condition <= 156)
    {
        // The table puts the conditions in the order of the death types: 152 stands for type 3,
        // 153 for type 5, and 156, the last, for type 4.
        static constexpr int k_deathTypes[] = {1, 2, 3, 5, 6, 7, 4};
        return m_deathType == k_deathTypes[condition - 150] ? 1 : 0;
    }
    if (condition >= 284 && condition <= 289)
    {
        // Only a character that the network drives has a received record; the others answer
        // false without anything being read.
        const int code = GetReceivedActionCode();
        // Conditions 284 to 289 stand for codes 1 to 6, so 286 holds on code 3.
        return code >= 1 && code == condition - 283 ? 1 : 0;
    }

    switch (condition)
    {
    case 18:
        // The weapon animation's end first: it is asked through the virtual operation, so that
        // a class of its own may answer it.
        if (!SA_CheckCondition(state, StateAutomat::k_conditionEndOfAnimAlt))
            return 0;
        // The qualified call goes to the base version; a virtual call with 18 would come back to
        // this case without end.
        return GameObject::SA_CheckCondition(state, 18);
    case 52:
        // For this one command the meaning turns round: the condition holds when the objective
        // cannot be reached. With other commands it holds once the objective is reached.
        if (m_activeCommand == GetConstant(8, 6))
            return IsObjectiveReachable() ? 0 : 1;
        return IsObjectiveReached() ? 1 : 0;
    case 53:
        return IsObjectiveReachable() ? 1 : 0;
    case 54:
        // More than a quarter turn away means that the path point lies behind the soldier.
        return std::fabs(GetAngleDeltaRad(m_rotation.Y, YawToward(m_position, m_pathPoint))) > k_halfPi ? 1 : 0;
    case 55:
        // The difference never exceeds π: kept as the data expects, it always holds.
        return std::fabs(GetAngleDeltaRad(m_rotation.Y, YawToward(m_position, m_pathPoint))) < 10.f ? 1 : 0;
    case 56:
        return m_target && IsObjInFront(m_target, k_halfPi) ? 1 : 0;
    case 57:
    {
        if (!m_coverShootingRoll || !m_coverZone)
            return 0;
        // Compared as squares: the ring runs from 115600 to 136900, both excluded, so a distance
        // of 350 (122500) passes.
        const float d2 = DistanceSQ(m_position, m_objectivePosition);
        return d2 > k_coverShotNear * k_coverShotNear && d2 < k_coverShotFar * k_coverShotFar &&
                       IsObjInFront(m_coverZone, k_halfPi)
                   ? 1
                   : 0;
    }
    case 58:
        if (!m_takeCoverOnce)
            return 0;
        m_takeCoverOnce = false;
        return 1;
    case 59:
        // A chance of 100 or more skips the cooldown and always wins the roll, which gives 0 to
        // 99. The cooldown belongs to the world, so one soldier's flight also holds back others
        // with a lower chance.
        if (m_fleeChance >= 100 || (m_world && m_world->m_fleeCooldown < 1))
        {
            if (std::rand() % 100 < m_fleeChance)
            {
                // Fleeing uses up a pending request to take cover, so condition 58 does not fire
                // after it. The cooldown starts only here, so a lost roll may be repeated at the
                // next test.
                m_takeCoverOnce = false;
                if (m_world)
                    m_world->m_fleeCooldown = GetConstant(6, 52);
                return 1;
            }
        }
        return 0;
    case 60:
        return ShouldRun() ? 1 : 0;
    case 61:
        return main && main->IsCrouched() ? 1 : 0;
    case 62:
        return ShouldSprint() ? 1 : 0;
    case 63:
        return ShouldWalk() ? 1 : 0;
    case 64:
        return IsCrouched() || m_movementType == GetConstant(39, 0) ? 1 : 0;
    case 65:
        return !IsMainCharacter() && m_movementType == GetConstant(39, 4) ? 1 : 0;
    case 66:
        return ShouldJumpDown() ? 1 : 0;
    case 67:
        return 1;
    case 68:
        return IsWalking() ? 1 : 0;
    case 69:
        return IsRunning() ? 1 : 0;
    case 70:
        return IsSprinting() ? 1 : 0;
    case 71:
        return IsMoving() ? 1 : 0;
    case 75:
        return GetFPArms() ? 1 : 0;
    case 76:
    {
        // Only the weapon state has a weapon animation to wait for. Without that state, its
        // animation or the weapon's scene, the condition holds at once, so nothing waits for an
        // end that cannot come.
        const CharacterWeaponState* weaponState =
            IsStateType(StateType(state), 0) ? dynamic_cast<const CharacterWeaponState*>(&state) : nullptr;
        SceneObject* weaponScene = weapon ? weapon->GetSceneObject() : nullptr;
        if (!weaponState || !weaponState->HasWeaponAnim() || !weaponScene)
            return 1;
        // Looping goes off first, so that the time can come to rest at the end. An animation of
        // length 500 counts as ended from 499 on, and only after blending is over.
        weaponScene->SetAnimLoopEnabled(false);
        return weaponScene->GetBlendRemaining() <= 0 && weaponScene->GetTime() >= weaponScene->GetAnimLength() - 1 ? 1
                                                                                                                  : 0;
    }
    case 77:
        return m_stanceChanged ? 1 : 0;
    case 78:
        return m_movementTypeChanged ? 1 : 0;
    case 79:
        return m_loopTargets ? 1 : 0;
    // Health as a whole percentage with the fraction dropped: 45 of 60 gives 75, and 1 of 3 gives
    // 33.
    case 80:
        // No maximum: nothing to divide by.
        return m_maxHealth > 0 ? static_cast<int>(m_health * 100.f / static_cast<float>(m_maxHealth)) : 0;
    case 81:
        // Without a detected enemy there is nothing to turn to, so the soldier counts as facing
        // it.
        return !m_detectedEnemy || IsObjInFront(m_detectedEnemy, k_fiveDegrees) ? 1 : 0;
    case 82:
        return DetectedEnemyDistanceValue();
    case 84:
        return IsMainCharacter() ? 1 : 0;
    case 85:
        return IsAllyCharacter() ? 1 : 0;
    case 86:
        return IsEnemyCharacter() ? 1 : 0;
    case 87:
        return IsHuman() ? 1 : 0;
    case 88:
        return enemyWithinAttackRange(m_target) ? 1 : 0;
    case 89:
        return enemyWithinAttackRange(m_shootTarget) ? 1 : 0;
    case 90:
        return m_awarenessInfo && HasCloseShootEnemy() ? 1 : 0;
    case 91:
        return GetRandomVisibleEnemy(weapon ? MaxRange(*weapon) : static_cast<float>(m_attackRange)) ? 1 : 0;
    case 92:
        return m_meleeTarget ? 1 : 0;
    case 93:
        return enemy(m_target) ? 1 : 0;
    case 94:
        return enemy(m_shootTarget) ? 1 : 0;
    case 95:
    case 214:
        // The first test matters when there is no main character: two null pointers would
        // otherwise count as a match.
        return m_shootTarget && m_shootTarget == main ? 1 : 0;
    case 96:
        return HasEnemyInAim() ? 1 : 0;
    case 97:
        return m_wasHit ? 1 : 0;
    case 98:
        return m_awarenessLevel;
    case 99:
        return m_alerted ? 1 : 0;
    case 100:
        return static_cast<int>(m_health);
    case 103:
        return m_activeCommand == GetConstant(8, 4) ? 1 : 0;
    case 104:
        return m_activeCommand == GetConstant(8, 6) ? 1 : 0;
    case 105:
    case 106:
        // Taking the command sets it to -1, so a second test of the same command answers 0.
        // Conditions 103, 104, 107 and 109 read a command and leave it active.
        if (m_activeCommand != GetConstant(8, condition == 105 ? 8 : 0))
            return 0;
        m_activeCommand = -1;
        return 1;
    case 107:
        return m_activeCommand == GetConstant(8, 7) ? 1 : 0;
    case 108:
        // The command stays active, so the sights are left again at each test that holds.
        if (m_activeCommand != GetConstant(8, 1))
            return 0;
        ExitIronSight(250);
        return 1;
    case 109:
        return m_activeCommand == GetConstant(8, 2) ? 1 : 0;
    case 110:
        return m_world ? m_world->GetCutsceneId() : 0;
    case 111:
    {
        int count = 0;
        // The call fills in the count. The condition asks whether one of these enemies has this
        // soldier as its target; empty entries are skipped.
        Character* const* enemies = m_world ? m_world->GetCharacterEnemies(this, count) : nullptr;
        for (int i = 0; enemies && i < count; ++i)
            if (enemies[i] && enemies[i]->GetTarget() == this)
                return 1;
        return 0;
    }
    case 112:
        return m_awarenessInfo ? GetNumVisibleEnemies() : 0;
    case 113:
        return m_heardSound ? 1 : 0;
    case 114:
        if (!m_awarenessInfo || GetNumVisibleEnemies() < 1)
            return 0;
        // All 24 slots are searched, not just as many as there are visible enemies, because an
        // enemy may sit in any slot. Empty ones fail the enemy test.
        for (int i = 0; i < k_visibleSlots; ++i)
            if (enemyWithinAttackRange(GetVisibleEnemy(i)))
                return 1;
        return 0;
    case 115:
        // Testing this is not a mere question: LandAfterJump carries out the landing that belongs
        // to the jump.
        return LandAfterJump() ? 1 : 0;
    case 116:
        return m_coverZone ? 1 : 0;
    case 117:
        return m_coverZone && CoverPositionValid(m_coverZone, false) ? 1 : 0;
    case 118:
        return m_coverZone && m_coverZone->TestInZone(this) ? 1 : 0;
    case 119:
        return m_coverZone && m_coverZone->TestInZone(this) && m_coverZone->IsLowCover() ? 1 : 0;
    case 120:
    case 121:
    case 122:
    case 123:
    {
        // The first two conditions are crossed against the constant table: 120 reads entry 1 and
        // 121 entry 0, while 122 and 123 read 2 and 3.
        static constexpr int k_kinds[] = {1, 0, 2, 3};
        const Structs::CoverZone* record = m_coverZone ? m_coverZone->GetRecord() : nullptr;
        return record && record->coverKind == GetConstant(9, k_kinds[condition - 120]) ? 1 : 0;
    }
    case 124:
        return m_coverSearchIndex == 0 ? 1 : 0;
    case 125:
        return m_enteredCover ? 1 : 0;
    case 126:
        return m_snappedToCover ? 1 : 0;
    case 127:
        return m_antiJumpRailingZoneCount > 0 ? 1 : 0;
    case 128:
    case 129:
        // Rolled anew at each test: a chance of 0 never holds, 100 always does, and 30 holds on
        // rolls 0 to 29.
        return std::rand() % 100 < m_coverChance ? 1 : 0;
    case 130:
        return m_coverFire ? 1 : 0;
    case 131:
        // Waits until the cover timer has run below 0, and a negative bound switches the decision
        // off. The flag set below keeps the condition from holding again until something clears
        // it.
        if (m_coverDecided || m_coverTimeMin < 0 || m_coverTimeMax < 0 || m_coverTimer >= 0)
            return 0;
        m_coverDecided = true;
        return 1;
    case 132:
        // Needs the same timer state as condition 131 and also an enemy in view within the given
        // distance. With a chance of 30, a roll of 50 leaves the decision open, so the condition
        // can hold again at the next test.
        if (m_coverDecided || !GetClosestVisibleEnemy(static_cast<float>(GetConstant(6, 16)), false) ||
            m_coverTimeMin < 0 || m_coverTimeMax < 0 || m_coverTimer >= 0)
            return 0;
        // The roll only decides; the condition holds either way.
        if (std::rand() % 100 < m_coverChance)
            m_coverDecided = true;
        return 1;
    case 133:
        return m_coverDecided ? 1 : 0;
    case 134:
    {
        // Once the alarm need not be rung, it is dropped as the target, or the soldier would keep
        // a target it has no more use for. Other targets stay.
        const bool ring = ShouldRingAlarm();
        if (!ring && m_alarm && m_target == m_alarm)
            SetTarget(nullptr);
        return ring ? 1 : 0;
    }
    case 135:
    {
        const GameObject* reference = m_shootTarget ? m_shootTarget : (m_lostTarget ? m_lostTarget : m_detectedEnemy);
        // An enemy already near enough holds the soldier back until the advance time is up. After
        // that, or with no enemy known or a distant one, the chance alone decides.
        if (m_advanceTimer < m_advanceLimit && reference &&
            DistanceSQ(reference->GetPosition(), m_position) < static_cast<float>(m_advanceDistanceSquared))
            return 0;
        return std::rand() % 100 < m_advanceChance ? 1 : 0;
    }
    case 136:
        return AdvanceLimitReached() ? 1 : 0;
    case 137:
    case 142:
        return 0;
    case 138:
        return GetNumGrenades(GetConstant(25, 2));
    case 139:
        // The hands have to be free: no action, no attachment and no grenade held. Besides the
        // soldier's own grenade, the world must have at least two of the object available.
        return m_actionId == k_actionNone && !IsAttached() && !m_heldGrenade &&
                       GetNumGrenades(GetConstant(25, 2)) >= 1 && m_world &&
                       m_world->CountAvailableObject(GetConstant(38, 793)) >= 2
                   ? 1
                   : 0;
    case 140:
    {
        if (m_grenadeCooldown >= 1)
            return 0;
        // The shoot target comes first; the detected enemy serves only if the soldier had it in
        // view.
        const GameObject* at = m_shootTarget;
        if (!at && m_detectedEnemy && WasVisible(m_detectedEnemy))
            at = m_detectedEnemy;
        if (!at)
            return 0;
        const float d2 = DistanceSQ(at->GetPosition(), m_position);
        const float nearest = static_cast<float>(GetConstant(6, 71));
        const float farthest = static_cast<float>(GetConstant(6, 70));
        if (d2 < nearest * nearest || d2 > farthest * farthest)
            return 0;
        // Restarted before the roll, so a lost roll also costs the full wait. A target too near or
        // too far returned earlier and costs nothing.
        m_grenadeCooldown = GetConstant(6, 69);
        return std::rand() % 100 < m_grenadeThrowChance ? 1 : 0;
    }
    case 141:
        // Reads the world's cooldown, not the soldier's own as condition 140 does, and restarts
        // neither.
        return GetNumGrenades(GetConstant(25, 1)) >= 1 && m_actionId != k_actionReload && m_world &&
                       m_world->m_grenadeCooldown < 1 && m_grenadeChance >= std::rand() % 100 && m_detectedEnemy &&
                       WasVisible(m_detectedEnemy)
                   ? 1
                   : 0;
    case 143:
        return ShouldFlinch() ? 1 : 0;
    case 144:
        return m_lastHitPart == 2 ? 1 : 0;
    case 145:
        return ShouldFlinchSmall() ? 1 : 0;
    case 146:
        return ShouldFlinchMedium() ? 1 : 0;
    case 147:
        return ShouldFlinchBig() ? 1 : 0;
    case 148:
        return ShouldFlinchMelee() ? 1 : 0;
    case 149:
        return LastAttackerSide();
    case 157:
        return GetConstant(15, 3);
    case 158:
        return m_blindnessCounter >= 1 ? 1 : 0;
    case 159:
        return m_inCutscene ? 1 : 0;
    case 160:
        return IsCrouched() ? 1 : 0;
    case 163:
        return m_onTurret ? 1 : 0;
    case 169:
        return ShouldFindTurret() ? 1 : 0;
    case 170:
        return ShouldReleaseTurret() ? 1 : 0;
    case 171:
        return WaitsForMainCharacter(main) ? 1 : 0;
    case 172:
        return CanGrabTurret() ? 1 : 0;
    case 173:
        return m_onTurret && m_shootTarget && m_turretAimed ? 1 : 0;
    case 174:
        return !flag(7) && !flag(4) ? 1 : 0;
    case 175:
        return m_actionId != k_actionReload && !flag(7) && !flag(4) && m_meleeCooldown < 1 ? 1 : 0;
    case 176:
        return flag(4) ? 1 : 0;
    case 177:
        return flag(7) ? 1 : 0;
    case 178:
        return m_shootTarget && !flag(7) && !flag(4) && m_fleeTimeout < m_closeEnemyTime ? 1 : 0;
    case 179:
        return !flag(7) && !flag(4) && m_roomActivationDepth > 0 ? 1 : 0;
    case 180:
        // One roll serves for a whole interval, so repeated tests agree instead of flickering: a
        // roll of 40 against a threshold of 50 holds until the timer runs below 0 and a new number
        // is drawn.
        if (m_rerollTimer < 0)
        {
            m_rerollTimer = m_rerollInterval;
            m_rolledChance = std::rand() % 100;
        }
        return m_rolledChance < m_rolledChanceThreshold ? 1 : 0;
    case 181:
        return IsAimedByMC() ? 1 : 0;
    case 182:
        return m_incomingGrenade ? 1 : 0;
    case 183:
    {
        SceneRoom* room = GetRoom();
        // The main character must be in another room and not have this soldier in front of it. The
        // last test then rejects adjacent rooms; a soldier without a room counts as not adjacent.
        if (!main || room == main->GetRoom() || main->IsObjInFront(this, k_halfPi))
            return 0;
        return !(room && room->IsAdjacent(main->GetRoom(), 1)) ? 1 : 0;
    }
    case 186:
        return m_moved ? 1 : 0;
    case 187:
        return m_automat && IsStateType(m_automat->GetCurrentStateType(), 12) ? 1 : 0;
    case 190:
    {
        // Needs the main character as the last attacker, and also a reason to turn: either it is
        // out of sight, or the soldier is aiming at someone else who is not its follow target.
        if (!main || m_lastAttacker != main)
            return 0;
        const bool unseen = !IsInVisibles(main);
        const bool busyElsewhere = m_shootTarget && m_shootTarget != main && m_shootTarget != m_followTarget;
        if (!unseen && !busyElsewhere)
            return 0;
        // The attacker becomes the one to look for; no new aim is started.
        m_detectedEnemy = main;
        m_shootTarget = nullptr;
        m_lostTarget = nullptr;
        return 1;
    }
    case 191:
        return m_turnSpeed <= 0.f ? 1 : 0;
    case 192:
        return m_availableWeaponCount;
    case 193:
    case 194:
    case 195:
    {
        // The order differs from the constant table: 193 reads entry 0, 194 entry 2 and 195 entry
        // 1.
        static constexpr int k_ricochets[] = {0, 2, 1};
        return weapon && WeaponRecordValue(weapon, &Structs::Weapon::ricochetKind, -1) ==
                             GetConstant(14, k_ricochets[condition - 193])
                   ? 1
                   : 0;
    }
    case 196:
    case 197:
        return weapon && WeaponRecordValue(weapon, &Structs::Weapon::weaponCategory, -1) ==
                             GetConstant(51, condition - 196)
                   ? 1
                   : 0;
    case 198:
        return weapon && weapon->IsReloadComplete() ? 1 : 0;
    case 199:
        return WeaponRecordValue(weapon, &Structs::Weapon::oneHanded, 0) != 0 ? 1 : 0;
    case 200:
        return IsInInteractionZone() ? 1 : 0;
    case 201:
        return ShouldInteractWithZone() ? 1 : 0;
    case 208:
        return IsPressingTrigger() ? 1 : 0;
    case 209:
        return action(k_actionShoot);
    case 210:
        return action(k_actionMelee);
    case 211:
        return action(k_actionKick);
    case 212:
        return action(k_actionReload);
    case 213:
        // Reads the target's running action, not the soldier's own.
        return m_shootTarget && m_shootTarget->m_actionId == k_actionReload ? 1 : 0;
    case 215:
    case 216:
    case 217:
    case 218:
    case 219:
    {
        // 215 accepts any generic action, ids 5 to 8, and 216 to 219 one each: 218 wants id 7.
        const bool runs = condition == 215
                              ? m_actionId >= k_actionGeneric && m_actionId < k_actionGeneric + k_genericActions
                              : m_actionId == k_actionGeneric + (condition - 216);
        if (!runs)
            return 0;
        // The test uses the action up. If 215 is asked before 217, it ends the action and 217
        // finds none.
        EndAction();
        return 1;
    }
    case 232:
        return action(k_actionSwapCurrentWeapon);
    case 233:
        return action(k_actionSwitchWeapon);
    case 234:
        return action(k_actionSwapWeapon);
    case 235:
        return action(k_actionReceiveWeapon);
    case 236:
        return action(k_actionSwitchHand);
    case 237:
        return action(k_actionGrabGrenade);
    case 238:
        return action(k_actionReleaseGrenade);
    case 239:
        return action(k_actionThrowGrenade);
    case 240:
        return action(k_actionDropCurrentWeapon);
    case 242:
        return action(k_actionGrabTurret);
    case 243:
        return action(k_actionReleaseTurret);
    case 247:
        return IsInIronSight() ? 1 : 0;
    case 248:
    case 249:
    case 250:
    case 251:
    case 252:
    case 253:
    {
        static constexpr int k_types[] = {6, 0, 24, 25, 17, 13};
        return weapon && weapon->GetType() == GetConstant(71, k_types[condition - 248]) ? 1 : 0;
    }
    case 254:
        return weapon && weapon->IsRocketLauncher() ? 1 : 0;
    case 263:
    case 264:
    case 265:
    case 266:
    case 267:
    case 268:
    case 269:
        return HitByWeaponKind(condition) ? 1 : 0;
    case 271:
        return FriendInLineOfFire() ? 1 : 0;
    case 279:
        // While the kill camera runs, the main character's weapon is not reported as empty.
        if (IsMainCharacter() && IsArmsInKillCam())
            return 0;
        if (!weapon)
            return 0;
        // A launcher counts as empty when no rocket is in the hand, whatever its ammo count says.
        if (weapon->IsRocketLauncher())
            return m_heldRocket ? 0 : 1;
        return weapon->GetAmmo() < 1 ? 1 : 0;
    case 280:
        return GetWeaponAmmo();
    case 282:
    {
        // The soldier's stock of the current weapon's ammo type; no weapon or a negative type
        // gives 0.
        const int type = weapon ? weapon->GetAmmoType() : -1;
        return type >= 0 ? GetAmmo(type) : 0;
    }
    default:
        return GameObject::SA_CheckCondition(state, condition);
    }
}

int Character::DetectedEnemyDistanceValue() const
{
    // 0 is also the answer for an enemy at the nearest distance, so the value alone does not tell
    // the two apart.
    if (!m_detectedEnemy)
        return 0;
    // The class id is tested before the cast, so an owner of another kind is simply no spawner. A
    // soldier spawned already alerted gets 0 at any distance.
    const SpawnPoint* spawner =
        m_owner && m_owner->GetClassId() == GetConstant(21, 11) ? dynamic_cast<const SpawnPoint*>(m_owner) : nullptr;
    if (spawner && spawner->GetRecord().spawnAlerted != 0)
        return 0;
    const float d = std::sqrt(DistanceSQ(m_detectedEnemy->GetPosition(), m_position));
    const float nearest = static_cast<float>(GetConstant(6, 60));
    const float farthest = static_cast<float>(GetConstant(6, 58));
    const int full = GetConstant(6, 59);
    // The two bounds answer first, so equal bounds leave no span to divide by.
    if (d <= nearest)
        return 0;
    if (d >= farthest)
        return full;
    // Here nearest < d < farthest, so the span is positive.
    const float start = static_cast<float>(GetConstant(6, 61));
    // A straight line between the two bounds. If nearest were 100, farthest 500, start 20 and full
    // 100, a distance of 300 would give 20 + 0.5 * 80 = 60. Just past nearest the value begins at
    // start, not at 0.
    return static_cast<int>(start + (d - nearest) / (farthest - nearest) * (static_cast<float>(full) - start));
}

bool Character::LandAfterJump()
{
    // The kind of jump picks the landing, and the first match wins. This one also needs the
    // jump-down flag; the others go by the jump type alone.
    if (m_jumpingDown && m_jumpType == GetConstant(34, 4))
        return Land(GetConstant(33, 14), false);
    if (m_jumpType == GetConstant(34, 3))
        return Land(GetConstant(33, 13), false);
    if (m_jumpType == GetConstant(34, 0))
        return Land(GetConstant(33, 2), false);
    if (m_jumpType == GetConstant(34, 2))
        return Land(GetConstant(33, 4), false);
    if (m_jumpType == GetConstant(34, 1))
        return Land(GetConstant(33, 3), false);
    // No known jump type means there is nothing to land from, so condition 115 holds at once.
    return true;
}

bool Character::AdvanceLimitReached() const
{
    // Until the time is up, nothing else is looked at.
    if (m_advanceTimer < m_advanceLimit)
        return false;
    const GameObject* reference = m_shootTarget;
    if (!reference)
        reference = m_lostTarget;
    if (!reference)
        reference = m_detectedEnemy;
    if (!reference)
    {
        // The general target may be a zone or an alarm as well, so it serves as reference only if
        // it is an enemy character.
        const Character* target = AsCharacter(m_target);
        if (target && IsEnemyWith(target))
            reference = target;
    }
    // The last resort is the objective's object, for objective kind 3 only, and again only if it
    // is an enemy.
    if (!reference && m_objectiveKind == 3)
    {
        const Character* followed = AsCharacter(m_objectiveObject);
        if (followed && IsEnemyWith(followed))
            reference = followed;
    }
    // With no enemy to measure against, the limit does not count as reached, however long the time
    // has run.
    if (!reference)
        return false;
    // While enemies are in sight (or nothing is known of them) the enemy must be near enough;
    // a soldier that sees none of the enemies it knows advances as soon as the time is up.
    if (!m_awarenessInfo || GetNumVisibleEnemies() >= 1)
        return DistanceSQ(reference->GetPosition(), m_position) < static_cast<float>(m_advanceDistanceSquared);
    return true;
}

int Character::LastAttackerSide() const
{
    if (!m_lastAttacker)
        return 0;
    // Runs from the attacker to the soldier, so its signs are opposite to the direction in which
    // the attacker stands.
    vector3d<float> v = m_position - m_lastAttacker->GetPosition();
    // The stored rotation is in radians and is converted, because the turn is given in degrees.
    v.rotateXZBy(m_rotation.Y * 180.0 / k_pi);
    // The longer axis decides, and a tie goes to Z: X 5 with Z -2 gives 2, while X 3 with Z 3
    // gives 1. The answer 0 is shared with the case of no attacker.
    if (std::fabs(v.Z) >= std::fabs(v.X))
        return v.Z > 0.f ? 1 : 0;
    return v.X > 0.f ? 2 : 3;
}

bool Character::WaitsForMainCharacter(const Character* main) const
{
    // Flag 25 is a precondition; entering an interaction state clears it unless the zone's record
    // keeps it.
    if (!main || !HasFlag(25) || IsAllyCharacter())
        return false;
    const int seen = GetNumVisibleEnemies();
    // The one enemy seen may sit in any slot of the record.
    if (seen > 1 || (seen == 1 && !IsInVisibles(main)))
        return false;
    // A main character in front ends the wait, so what remains is one to the side or behind,
    // within reach.
    if (IsObjInFront(main, k_halfPi))
        return false;
    const float reach = static_cast<float>(GetConstant(6, 40));
    return DistanceSQ(main->GetPosition(), m_position) <= reach * reach;
}

bool Character::HitByWeaponKind(int condition)
{
    // Both the fresh hit and the weapon that made it are needed; condition 97 reads the same hit
    // flag without clearing it.
    if (!m_wasHit || !m_lastAttackerWeapon)
        return false;
    const GameObject* by = m_lastAttackerWeapon;
    bool holds = false;
    if (condition <= 267)
    {
        static constexpr int k_types[] = {6, 0, 24, 17, 13};
        // The class id guards the cast. Conditions 263 to 267 then read the table in order, so 265
        // compares with entry 24 of constant table 71.
        const Weapon* gun = by->GetClassId() == GetConstant(21, 17) ? dynamic_cast<const Weapon*>(by) : nullptr;
        holds = gun && gun->GetType() == GetConstant(71, k_types[condition - 263]);
    }
    else if (condition == 268)
        holds = by->IsRocketLauncher() || by->GetClassId() == GetConstant(21, 9);
    else
        holds = by->GetClassId() == GetConstant(21, 5);
    // Only a match uses up the hit, so asking for the wrong kind leaves it for the next condition.
    // After a match, condition 97 and the other kinds answer 0.
    if (holds)
        m_wasHit = false;
    return holds;
}

bool Character::FriendInLineOfFire() const
{
    // The line is drawn to the lost target, and only while that character is among the visible
    // ones again.
    const Character* lost = AsCharacter(m_lostTarget);
    if (!lost || !IsInVisibles(lost))
        return false;
    const PhysicalMap::CollisionResult ray = GetLasCollisionResult(lost, 0);
    // A ray that ends on anything but a game object has met no character.
    if (ray.type != PhysicalMap::k_hitGameObject)
        return false;
    const Character* between = AsCharacter(ray.object);
    // An object that is no character gives false, and so does an enemy, which includes the ray
    // reaching an enemy target itself.
    return between && !IsEnemyWith(between);
}

// ---- focus

void Character::SA_OnFocusGain(StateAutomat::State& state)
{
    // Happens on entering any state, not only the interaction state handled below.
    m_autoShoot = false;
    InteractionZone* zone = m_interactionZone;
    if (zone && IsStateType(StateType(state), 14))
    {
        const Structs::InteractionZone* record = zone->GetInteractionRecord();
        // A zone without a record counts as one that does not keep the flag, so the flag is
        // cleared. WaitsForMainCharacter needs it set.
        if (!(record && record->keepFlag != 0))
            SetFlag(25, false);
        if (record && record->alignRotation != 0)
            SetRotation(zone->GetRotation());
        // A zone whose animation was never resolved (the world resolves the animations of plain
        // interaction zones only, so a jump-down ledge's list stays empty) leaves the state its
        // own animation: taking the empty list would leave the state nothing to play, and the
        // jump would end on the spot, the soldier walking off the ledge at its height.
        InteractionState* interaction = dynamic_cast<InteractionState*>(&state);
        // Both the state's class and a filled list are required. The animation is set before the
        // base call at the end, so the base class already meets the state with it.
        if (interaction && !zone->GetInteractionAnims().IsEmpty())
            interaction->SetInteractionAnim(zone->GetInteractionAnims());
        zone->ExecuteInteraction();
        // The zone has been reached and used, so it is no longer something to head for.
        if (m_target == zone)
            SetTarget(nullptr);
        if (m_coverZone == zone)
        {
            // The spot is given back while the zone is still at hand; once the pointer is cleared,
            // the soldier could no longer name the zone to free it.
            zone->FreeCoverSpot(this);
            m_coverZone = nullptr;
        }
        if (zone->GetClassId() == GetConstant(21, 7))
        {
            // The start heights are taken here, before the jump moves the soldier, and cut to
            // whole units: 12.9 is stored as 12.
            m_shouldJumpDown = true;
            m_jumpStartFloorHeight = static_cast<int>(m_floor.position.Y);
            m_jumpStartHeight = static_cast<int>(m_position.Y);
        }
        m_interactionDone = true;
    }
    GameObject::SA_OnFocusGain(state);
}

void Character::SA_OnUpdate(StateAutomat::State& state, int dt)
{
    // Both the state's type and its class have to fit, or the update counts as not moving and sets
    // the move time back to 0. UpdateMove runs before the base update.
    MoveState* move = IsStateType(StateType(state), 19) ? dynamic_cast<MoveState*>(&state) : nullptr;
    if (move)
        UpdateMove(*move);
    else
        m_moveStateTime = 0;
    GameObject::SA_OnUpdate(state, dt);
}

void Character::SA_OnFocusLost(StateAutomat::State& state)
{
    GameObject::SA_OnFocusLost(state);
    // The base class has already run, so this skips only the weapon's pose: for a character with
    // arms of its own, and for states other than the move state.
    if (m_arms || !IsStateType(StateType(state), 19))
        return;
    // A shot fired on the move must not leave the weapon frozen in its shoot pose.
    Weapon* weapon = GetCurrentWeapon();
    // A weapon in another animation is left alone, so leaving the move state does not cut that
    // animation short.
    if (weapon && weapon->IsInShootAnim())
        weapon->SwitchToDefaultAnim();
}

int Character::GetActiveCommand() const { return m_activeCommand; }

// ---- actions the conditions end

void Character::EndAction() { m_actionId = k_actionNone; }

// ---- what the conditions ask of the arms

bool Character::IsArmsInKillCam() const { return m_arms && m_arms->GetKillCamTimeLeft() > 0; }
