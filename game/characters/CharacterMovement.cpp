// How a soldier moves and finds its way: the player's stick input, the goal a non-player
// character walks to and the path it follows on the path-finding grids, facing and animation
// speed in the move state, automatic shooting on the move, the line-of-sight test, the walk,
// run and sprint classes and the multiplayer spawn walk.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/core/aabbox3d.h"
#include "engine/core/triangle3d.h"
#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/app/Diagnostics.h"
#include "game/characters/Character.h"
#include "game/characters/CharacterYaw.h"
#include "game/characters/FPArms.h"
#include "game/characters/PathFinding.h"
#include "game/multiplayer/RanksMP.h"
#include "game/objects/CoverZone.h"
#include "game/objects/IterationCondition.h"
#include "game/objects/ObjectStates.h"
#include "game/objects/SpawnPointMP.h"
#include "game/objects/Weapon.h"
#include "game/ui/Hud.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/Gameplay.h"
#include "game/world/SceneObject.h"
#include "game/world/SceneRoom.h"
#include "game/world/World.h"

using korin::core::vector3d;

namespace {

constexpr float k_pi = 3.14159265358979f;
// A partial or refused path stays in force this long before new orders are taken.
constexpr int k_pathRefreshMs = 2000;
// The smallest speed factor a turn or a start-up ramp leaves.
constexpr float k_minSpeedFactor = 0.04f;
// The most visible enemies the automatic shot looks at.
constexpr int k_maxAutoShootCandidates = 24;

// The check makes the static cast valid; null passes through as null.
Character* AsCharacter(GameObject* object)
{
    return object && object->IsCharacter() ? static_cast<Character*>(object) : nullptr;
}

bool IsClassOf(const GameObject* object, int index) { return object && object->GetClassId() == GetConstant(21, index); }

// Height is ignored, since paths and goals are compared on the ground plane.
float FlatDistanceSQ(const vector3d<float>& a, const vector3d<float>& b)
{
    const float dx = a.X - b.X;
    const float dz = a.Z - b.Z;
    return dx * dx + dz * dz;
}

// Gives -1 when there is no state or it is of another class, so callers can compare without a null
// test.
int StateType(const GameObject& object)
{
    const GameObjectState* state = dynamic_cast<const GameObjectState*>(object.GetCurrentState());
    return state ? state->GetType() : -1;
}

// The walk fraction: the share of the full speed below which a character walks.
float WalkFraction() { return static_cast<float>(GetConstant(6, 76)) * 0.01f; }

// The HUD's movement-stick deflection, 0 without a HUD.
float StickDeflection()
{
    const Hud* hud = Gameplay::s_instance ? Gameplay::s_instance->GetHud() : nullptr;
    return hud ? hud->m_movementMagnitude : 0.f;
}

bool OneHanded(const Weapon* weapon) { return weapon && weapon->GetRecord() && weapon->GetRecord()->oneHanded != 0; }

// The place the cover zone gives the character; an object of a zone class that is no cover
// zone offers its own position.
vector3d<float> CoverZoneBestPosition(const GameObject& zone, Character& character)
{
    const CoverZone* cover = dynamic_cast<const CoverZone*>(&zone);
    return cover ? cover->GetBestCoverPosition(&character) : zone.GetPosition();
}

// The blocking triangle of an earlier test still stands between the ends of the segment.
bool TriangleBlocksSegment(const korin::core::triangle3d<float>& triangle, const vector3d<float>& from,
                           const vector3d<float>& v)
{
    const vector3d<float> to = from + v;
    korin::core::aabbox3d<float> segmentBox(from);
    segmentBox.addInternalPoint(to);
    korin::core::aabbox3d<float> triangleBox(triangle.pointA);
    triangleBox.addInternalPoint(triangle.pointB);
    triangleBox.addInternalPoint(triangle.pointC);
    // The box test is the cheap way out before the exact intersection.
    if (!segmentBox.intersectsWithBox(triangleBox))
        return false;
    vector3d<float> point;
    if (!triangle.getIntersectionWithLine(from, v, point))
        return false;
    const float lengthSQ = v.getLengthSQ();
    // The intersection is with the endless line, so the hit must lie nearer to both ends than the
    // segment is long. On a segment from 0 to 10, a hit at 4 passes (16 and 36 against 100), while
    // one at 12 fails (144). A hit exactly on an end does not block.
    return point.getDistanceFromSQ(from) < lengthSQ && point.getDistanceFromSQ(to) < lengthSQ;
}

} // namespace

// ---- input and facing

bool Character::Move(const vector3d<float>& input)
{
    m_movementInput[k_moveStep] = input;
    float length = input.getLength();
    // One bad component would spread through the speed factor and direction into the position, so
    // such input counts as a released stick.
    if (!std::isfinite(length))
    {
        appDebugLog("Character %s: movement input is not finite; it stops\n", m_name ? m_name : "");
        m_movementInput[k_moveStep] = vector3d<float>();
        length = 0.f;
    }
    if (IsHuman())
        m_speedFactor = length;
    // Leaves before the divisions by length below.
    if (length == 0.f)
    {
        m_movementInput[k_moveDirection] = vector3d<float>();
        return false;
    }
    const float c = std::cos(m_rotation.Y);
    const float s = std::sin(m_rotation.Y);
    // Turns the stick by the yaw and scales it to length 1. At yaw 0 an input of (0.3, 0, 0.4),
    // length 0.5, becomes (-0.6, 0, 0.8). The main character's is then scaled back to the
    // deflection, giving (-0.3, 0, 0.4), so a half-pushed stick stays half as strong.
    vector3d<float> direction((-input.Z * s - input.X * c) / length, -input.Y / length, (input.Z * c - input.X * s) / length);
    if (IsMainCharacter())
    {
        direction.normalize();
        direction *= length;
    }
    m_movementInput[k_moveDirection] = direction;
    return true;
}

void Character::FaceObject(GameObject* object)
{
    if (!object)
        return;
    m_rotation.Y = YawToward(m_position, object->GetPosition(), m_rotation.Y);
    // The arms keep a yaw of their own, which SnapToFPArm copies back to the body; left behind, it
    // would undo the turn.
    if (m_arms)
        m_arms->m_yaw = m_rotation.Y;
}

// ---- goals

void Character::SelectGoToPosition(const vector3d<float>& p, int, GameObject*)
{
    // A partial path holds for a while: the same order again would only search again.
    if (m_pathRefreshTimer > 0 && m_target == m_pathTarget)
        return;
    m_pathRefreshTimer = -1;
    m_objectivePosition = p;
    // The goal is taken to lie on the floor grid the character stands on now.
    m_objectiveGrid = GetFloorIndex();
    m_objectiveKind = 0;
    m_activeCommand = GetConstant(8, 4);
}

// Making the own position the goal lets RefreshPathFinding find the character exactly on it, so no
// search is made. Commands other than 8/4 and 8/6 stay in force.
void Character::StopGoTo()
{
    m_objectivePosition = m_position;
    m_objectiveGrid = GetFloorIndex();
    if (m_activeCommand == GetConstant(8, 4) || m_activeCommand == GetConstant(8, 6))
        m_activeCommand = -1;
}

void Character::StopMove() { StopGoTo(); }

void Character::RefreshObjectivePosition()
{
    // Without a target the goal set by SelectGoToPosition or StopGoTo stands.
    if (!m_target)
        return;
    if (m_pathRefreshTimer > 0 && m_target == m_pathTarget)
        return;
    m_pathRefreshTimer = -1;

    if (m_coverZone && m_coverZone != m_target)
    {
        // A spot held in another zone is given back before the character heads elsewhere, so that
        // others can take it.
        m_coverZone->FreeCoverSpot(this);
        m_coverZone = nullptr;
    }

    if (m_target == m_lostTarget)
    {
        // An enemy out of sight is followed only as far into the rooms as the character's
        // activation depth reaches (the rooms' own adjacency count); a depth of 0 follows nowhere.
        const SceneRoom* targetRoom = m_target->GetRoom();
        if (!m_room || m_roomActivationDepth <= 0 ||
            (targetRoom != m_room && !m_room->IsAdjacent(targetRoom, m_roomActivationDepth)))
        {
            StopGoTo();
            return;
        }
    }

    const int type = m_target->GetMovementType();
    // The target dictates how it is approached, with two exceptions: type 39/1 changes nothing,
    // and type 39/4 is not taken over while there is an enemy to shoot.
    if (type != GetConstant(39, 1) && !(type == GetConstant(39, 4) && m_shootTarget))
        SetMovementType(type);

    if (IsClassOf(m_target, 2) || IsClassOf(m_target, 6) || IsClassOf(m_target, 7))
    {
        // A zone is a goal only for a character that holds it; without one the target is dropped
        // as well.
        if (!m_coverZone)
        {
            StopGoTo();
            SetTarget(nullptr);
            return;
        }
        m_objectivePosition = CoverZoneBestPosition(*m_target, *this);
    }
    else
        m_objectivePosition = m_target->GetPosition();
    m_objectiveGrid = m_target->GetFloorIndex();
    m_objectiveKind = 0;
}

// Searches from the character's own place and grid. When either grid is missing or there is no
// path finder, the path is emptied, so a caller can read its count whatever the result.
int Character::ComputePathTo(float x, float z, int grid, Path* path, bool flag)
{
    PathFinding* finder = m_world ? m_world->GetPathFinding() : nullptr;
    const int own = GetFloorIndex();
    if (grid < 0 || own < 0 || !finder)
    {
        if (path)
        {
            path->count = 0;
            path->items = nullptr;
        }
        return PathFinding::k_noPath;
    }
    const int result = finder->ComputePath(m_position.X, m_position.Z, own, x, z, grid, path, flag);
    finder->RoundPathCorners(m_position.X, m_position.Z, own, path);
    return result;
}

bool Character::RefreshPathFinding()
{
    // Remembers which target this path belongs to; the refresh delay and the test for a changed
    // target compare against it.
    m_pathTarget = m_target;
    // Paired with the call at the end; a return added in between would have to undo it too.
    ApplyLocalObstructors();
    PathFinding* finder = m_world ? m_world->GetPathFinding() : nullptr;
    const int own = GetFloorIndex();
    // Exact equality is enough: StopGoTo and a refused path copy the position itself.
    const bool onGoal = m_position.X == m_objectivePosition.X && m_position.Z == m_objectivePosition.Z;

    // Three cases need no search: command 8/6, standing on the goal, and a non-human. Other
    // characters but the main one test the straight way first and search only if it is blocked;
    // for the main character the previous result decides.
    if (m_activeCommand == GetConstant(8, 6) || onGoal || !IsHuman())
        m_pathResult = PathFinding::k_goalReached;
    else if (!IsMainCharacter())
        m_pathResult = finder && finder->IsPathClear(m_position.X, m_position.Z, own, m_objectivePosition.X,
                                                     m_objectivePosition.Z, m_objectiveGrid)
                           ? PathFinding::k_goalReached
                           : PathFinding::k_noPath;

    if (m_pathResult == PathFinding::k_goalReached)
    {
        m_pathPoint = m_objectivePosition;
        m_pathPointValid = true;
        m_pathLength = std::sqrt(FlatDistanceSQ(m_position, m_objectivePosition));
    }
    else
    {
        // The goal character and a followed one must not block their own tiles.
        Character* targetCharacter = AsCharacter(m_target);
        // When the followed character is also the target it is left out here, so its obstructors
        // are not handled twice.
        Character* followed = m_followTarget != targetCharacter ? m_followTarget : nullptr;
        if (targetCharacter)
            targetCharacter->ApplyLocalObstructors();
        if (followed)
            followed->ApplyLocalObstructors();
        Path path;
        m_pathResult = ComputePathTo(m_objectivePosition.X, m_objectivePosition.Z, m_objectiveGrid, &path,
                                     !IsAllyCharacter());
        if (followed)
            followed->UnApplyLocalObstructors();
        if (targetCharacter)
            targetCharacter->UnApplyLocalObstructors();

        if (path.count > 0 && (m_pathResult & PathFinding::k_partialPath) != 0 && finder)
        {
            // The goal moves to the last node that could be reached, and the timer keeps the
            // orders from replacing it for two seconds.
            finder->GetNodePosition(path.items[path.count - 1], m_objectivePosition.X, m_objectivePosition.Z);
            m_pathRefreshTimer = k_pathRefreshMs;
        }
        else if (path.count > 0 && m_pathResult == PathFinding::k_noPath)
        {
            // Given up for a while: the goal is where the character stands. A search that gave
            // no nodes leaves the goal as it was.
            m_objectivePosition = m_position;
            m_pathRefreshTimer = k_pathRefreshMs;
        }
        if (m_pathResult != PathFinding::k_noPath && finder)
        {
            // Heading for the farthest node with a clear line skips the nodes between, so the
            // character does not zigzag from tile to tile.
            const PathNode* node = finder->FindFarthestClearNode(m_position.X, m_position.Z, own, &path);
            m_pathPointValid = node != nullptr;
            if (node)
            {
                finder->GetNodePosition(node, m_pathPoint.X, m_pathPoint.Z);
                // Nodes give only X and Z; the own height keeps the point level with the
                // character.
                m_pathPoint.Y = m_position.Y;
            }
            m_pathLength = finder->GetPathLength(&path);
        }
    }

    // Without a valid point the old heading stays, rather than a turn toward a stale place.
    if (IsObjectiveReachable() && m_pathPointValid)
        m_objectiveRotation.Y = YawToward(m_position, m_pathPoint, m_rotation.Y);
    UnApplyLocalObstructors();
    return IsObjectiveReachable();
}

bool Character::RefreshObjectivePositionAndPathfinding(bool force)
{
    // After a change of target the character first reaches the point it walks to.
    if (m_target != m_pathTarget && !force && !IsMainCharacter() && m_pathPointValid &&
        !IsPositionInTrajectory(m_pathPoint, 5.f))
    {
        // The old path point stays in use and no search is made in this frame; true tells the
        // caller that there is still somewhere to go.
        m_objectiveRotation.Y = YawToward(m_position, m_pathPoint, m_rotation.Y);
        return true;
    }
    // The goal must be refreshed first, because the path search reads its position and grid.
    RefreshObjectivePosition();
    return RefreshPathFinding();
}

// Runs a forced search with the object as a passing target. Only the target is put back: goal,
// path point and path result keep the values found for the object until the next refresh, and a
// cover spot in another zone may have been given up.
bool Character::TestReachability(GameObject* object)
{
    GameObject* previous = m_target;
    SetTarget(object);
    const bool reachable = RefreshObjectivePositionAndPathfinding(true);
    SetTarget(previous);
    return reachable;
}

bool Character::IsObjectiveReachable() const { return m_pathResult != PathFinding::k_noPath; }

bool Character::IsObjectiveReached()
{
    if (m_activeCommand == GetConstant(8, 6))
        return false;
    // A usable path with no length and no next point means there is nowhere left to walk.
    if (IsObjectiveReachable() && m_pathLength == 0.f && !m_pathPointValid)
        return true;
    Character* targetCharacter = AsCharacter(m_target);
    if (!targetCharacter)
        return IsPositionInTrajectory(m_objectivePosition, 15.f);
    float reach = 0.f;
    // One unit inside the attack range, so the character stops where it can already strike. A
    // range of 101 gives a reach of 100, compared as 10000 with the squared flat distance.
    if (IsEnemyWith(targetCharacter))
        reach = GetAttackRange() - 1.f;
    else if (m_pathResult == PathFinding::k_partialPath)
        return IsPositionInTrajectory(m_objectivePosition, 50.f);
    else
        reach = static_cast<float>(m_objectiveReachRange);
    return reach * reach >= FlatDistanceSQ(m_position, m_objectivePosition);
}

// ---- line of sight

bool Character::TestLineOfSight(GameObject* target, const vector3d<float>& v, const vector3d<float>& from,
                                PhysicalMap::CollisionResult& result)
{
    // The wall that hid the target last time is the likeliest to hide it again.
    if (result.distance > 0.f && !(result.type == PhysicalMap::k_hitGameObject && result.object) &&
        TriangleBlocksSegment(result.triangle, from, v))
        return false;
    // With no world there is nothing to hide behind, so the target counts as seen.
    if (!m_world)
    {
        result = PhysicalMap::CollisionResult();
        return true;
    }
    const int blocking = GetConstant(19, 23);
    const IterationConditionFlag flagged(blocking);
    const IterationConditionNotIsCharacter noCharacter;
    const IterationCondition* both[] = {&flagged, &noCharacter};
    const IterationConditionAnd flaggedObjects(both, 2);
    // Other characters can block a non-player's view, but the main character's ray leaves them
    // out.
    const IterationCondition* filter = IsMainCharacter() ? static_cast<const IterationCondition*>(&flaggedObjects)
                                                         : static_cast<const IterationCondition*>(&flagged);
    // Neither end hides itself.
    const int ownFlags = GetFlags();
    const int targetFlags = target ? target->GetFlags() : 0;
    // The blocking flag is taken off both ends for the length of the ray test. The saved flags
    // must be put back before any return, or the objects would stop blocking for everyone else.
    // When the target is the character itself, one save and restore is enough.
    SetFlags(ownFlags & ~blocking);
    if (target && target != this)
        target->SetFlags(targetFlags & ~blocking);
    // The result is also the memory for the next call, whose first test tries this triangle again.
    result = m_world->CollideRay(this, from, v, filter);
    if (target && target != this)
        target->SetFlags(targetFlags);
    SetFlags(ownFlags);
    return result.distance <= 0.f;
}

int Character::TestLineOfSight(GameObject* target, vector3d<float>* v, int n, const vector3d<float>& from,
                               PhysicalMap::CollisionResult* results)
{
    if (!v || !results || n <= 0)
        return 0;
    const int blocking = GetConstant(19, 23);
    // Only a target that carries the blocking flag is tested at all; for others the answer is 0.
    for (int j = 0; j < n && target && (target->GetFlags() & blocking) != 0; ++j)
    {
        if (!TestLineOfSight(target, v[j], from, results[j]))
            continue;
        for (int k = j + 1; k < n; ++k)
            results[k] = results[j];
        // The first clear ray ends the tests, and the rest count as clear unseen. With n = 4 and
        // rays 0 blocked and 1 clear, results 2 and 3 are copies of result 1 and the answer is 3.
        return n - j;
    }
    return 0;
}

// ---- moving in the move state

void Character::UpdateMove(MoveState& state)
{
    // The order matters: the path gives the wanted heading, the facing is chosen next, and the
    // angle between the two then decides speed and animation.
    RefreshObjectivePositionAndPathfinding(false);
    if (m_activeCommand == GetConstant(8, 4) && IsObjectiveReached())
        m_activeCommand = -1;

    const bool main = IsMainCharacter();
    const bool interacting = StateType(*this) == GetConstant(59, 14);
    if (m_activeCommand != GetConstant(8, 6) && !main && !interacting)
    {
        // On the way to its alarm a character looks where it walks, even with an enemy in view.
        // Otherwise it faces the enemy it shoots at, then the one it lost, and walks sideways or
        // backward if the path leads elsewhere.
        if (m_target && m_target == m_alarm)
            m_rotation.Y = m_objectiveRotation.Y;
        else if (m_shootTarget)
            FaceObject(m_shootTarget);
        else if (m_lostTarget)
            FaceObject(m_lostTarget);
        else
            m_rotation.Y = m_objectiveRotation.Y;
    }

    if (m_autoShootDelay > 0 && m_movementType != GetConstant(39, 4))
        UpdateMoveAutoShoot();

    const float g = GetAngleDeltaRad(m_rotation.Y, m_objectiveRotation.Y);
    // The walking direction as seen from the body: angle 0 gives (0, 0, 1), straight ahead; a
    // quarter turn gives (1, 0, 0), and a half turn (0, 0, -1).
    const vector3d<float> d(std::sin(g), 0.f, std::cos(g));
    const float w = WalkFraction();
    const bool human = IsHuman();

    if (main)
        m_speedFactor = std::max(k_minSpeedFactor, m_speedFactor / (std::fabs(std::sin(g)) + std::fabs(std::cos(g))));
    else if (human && m_shootTarget && IsInVisibles(m_shootTarget))
    {
        const bool running = m_movementType == GetConstant(39, 2);
        // With an enemy in view, a path more than 0.8 radians (about 46 degrees) off the facing is
        // taken at walking pace, unless the movement type is running.
        m_speedFactor = !running && (d.Z < 0.f || std::fabs(g) > 0.8f) ? w : 1.f;
        const int ramp = GetConstant(6, 75);
        // Start-up ramp: with a ramp of 400 ms, 100 ms into the state, a factor of 1 becomes 0.25.
        // The lower bound keeps the first frame from standing still.
        if (!running && ramp > 0 && m_moveStateTime < ramp)
            m_speedFactor = std::max(k_minSpeedFactor,
                                     static_cast<float>(m_moveStateTime) * m_speedFactor / static_cast<float>(ramp));
    }
    else if (human)
        m_speedFactor = 1.f;

    const Structs::GameObjectState* record = state.GetObjectRecord();
    const float percent = record ? static_cast<float>(record->animSpeedPercent) * 0.01f : 1.f;
    if (m_sceneObject)
    {
        float speed = 1.f, weightZ = 1.f, weightX = 0.f;
        int anim = state.GetAnimFromDir(d, OneHanded(GetCurrentWeapon()), speed, weightZ, weightX);
        // Id 1 stands for the character's own base animation.
        if (anim == 1)
            anim = GetBaseAnimId();
        if (anim >= 0)
        {
            // Switched only on a change; calling it every frame would start the blend over and
            // over.
            if (anim != m_sceneObject->GetCurrentAnim())
            {
                const int blend = record ? static_cast<int>(static_cast<float>(record->blendTime) * percent) : 0;
                SwitchAnim(anim, blend, SceneObject::k_timeKeep);
                m_stateAnimId = anim;
            }
            // A blend of two directions covers less ground than either; its speed makes up for it.
            m_motionScale = speed;
            // Set every frame, as the direction can change while the animation stays the same.
            if (m_sceneObject->IsInMixedAnim())
                m_sceneObject->SetMixedAnimWeight(0, weightZ, weightX);
        }
    }

    // The main character's animation speed is left alone unless a command moves it.
    if ((human && !main) || m_activeCommand != -1)
    {
        float k = 1.f;
        if (w > 0.f)
        {
            const float run = static_cast<float>(GetConstant(6, 77)) * 0.01f;
            // Up to the walk fraction the speed grows in proportion; beyond it the running scale
            // starts afresh. With w = 0.5 and run = 0.6, a factor of 0.25 gives 0.5 and 0.5 gives
            // 1, then 0.75 gives 0.8 and 1 gives 1 again.
            k = m_speedFactor <= w ? m_speedFactor / w : run + (1.f - run) * (m_speedFactor - w) / w;
        }
        m_animSpeed = k * percent;
    }
}

void Character::UpdateMoveAutoShoot()
{
    Weapon* weapon = GetCurrentWeapon();
    // A dead soldier's record may still list the enemy it saw: a corpse takes no shot.
    if (!weapon || m_health <= 0.f)
        return;
    // Without first-person arms the weapon's own animation shows the shot: it must finish and
    // return to the default before another.
    if (!m_arms && weapon->IsInShootAnim())
    {
        const SceneObject* scene = weapon->GetSceneObject();
        if (scene && !scene->IsAnimFinished())
            return;
        weapon->SwitchToDefaultAnim();
    }
    const int now = m_world ? m_world->GetWorldClock() : 0;
    // At most one attempt per length of the shooting animation.
    if (now - m_autoShootTime < weapon->GetShootAnimLength())
        return;
    if (!m_autoShoot)
    {
        // The time is stamped before the roll, so a failed roll also waits a full interval.
        // m_autoShootDelay is used as a percentage: 30 lets about 30 of 100 rolls through.
        m_autoShootTime = now;
        if (std::rand() % 100 >= m_autoShootDelay)
            return;
    }
    if (!m_shootTarget)
    {
        const vector3d<float> facing = GetDirection();
        const float threshold = std::cos(k_pi / 6.f);
        Character* best = nullptr;
        // Starting at the cosine of 30 degrees leaves out enemies outside that angle; of the
        // others the one nearest to the facing wins, not the closest.
        float bestDot = threshold;
        // Visible enemies may sit in any slot of the record, not only the first few.
        for (int i = 0; i < k_maxAutoShootCandidates; ++i)
        {
            Character* enemy = GetVisibleEnemy(i);
            if (!enemy)
                continue;
            vector3d<float> toward = enemy->GetPosition() - m_position;
            // An enemy on the very same spot has no direction to normalize.
            if (toward.getLengthSQ() <= 0.f)
                continue;
            toward.normalize();
            const float dot = facing.dotProduct(toward);
            if (dot > bestDot)
            {
                bestDot = dot;
                best = enemy;
            }
        }
        if (!best)
            return;
        // Kept as the shoot target, so the next UpdateMove turns the character toward it.
        SetShootTarget(best);
    }
    weapon->SwitchToShootAnim();
    // A looping animation would not finish, and the test at the top would hold back the following
    // shots.
    if (SceneObject* scene = weapon->GetSceneObject())
        scene->SetAnimLoopEnabled(false);
}

// ---- speed classes

bool Character::IsSprinting() const { return !IsCrouched() && m_sprintValue > GetConstant(6, 66); }

// For the main character any input direction counts, however strong, so walking and running can
// both be true for it. Others must be in state 59/19, where the speed factor puts them in one
// class or the other.
bool Character::IsWalking() const
{
    if (IsSprinting())
        return false;
    if (IsMainCharacter())
    {
        const vector3d<float>& d = m_movementInput[k_moveDirection];
        return d.X != 0.f || d.Y != 0.f || d.Z != 0.f;
    }
    return StateType(*this) == GetConstant(59, 19) && m_speedFactor <= WalkFraction();
}

bool Character::IsRunning() const
{
    if (IsSprinting())
        return false;
    if (IsMainCharacter())
        return StickDeflection() - 0.0001f > WalkFraction();
    return StateType(*this) == GetConstant(59, 19) && m_speedFactor > WalkFraction();
}

// More than 0.1 units since the previous position; squares are compared to spare the root.
bool Character::IsMoving() const { return m_position.getDistanceFromSQ(m_previousPosition) > 0.1f * 0.1f; }

bool Character::ShouldSprint() const
{
    if (IsMainCharacter())
        return !IsInIronSight() && IsSprinting() && !IsPerformingAction();
    // A non-player sprints only while it has no enemy in view and none to look for.
    return !m_shootTarget && !m_lostTarget;
}

bool Character::ShouldRun() const
{
    const bool main = IsMainCharacter();
    if (!main)
    {
        // Type 39/2 runs at any speed; of the others only 39/3 is decided by the speed below.
        if (m_movementType == GetConstant(39, 2))
            return true;
        if (m_movementType != GetConstant(39, 3))
            return false;
    }
    if (m_forceRun)
    {
        const Character* player = m_world ? m_world->GetMainCharacter() : nullptr;
        const float limit = static_cast<float>(GetConstant(6, 39));
        // Going by the test, m_forceRun stops running for a character farther from the player than
        // the limit.
        if (player && player->GetPosition().getDistanceFromSQ(m_position) > limit * limit)
            return false;
    }
    const float speed = main ? StickDeflection() : m_speedFactor;
    return speed - 0.0001f > WalkFraction();
}

bool Character::ShouldWalk() const
{
    const bool main = IsMainCharacter();
    if (!main && m_movementType != GetConstant(39, 3))
        return false;
    if (main && IsInIronSight())
        return true;
    const float speed = main ? StickDeflection() : m_speedFactor;
    // The exact opposite of the last test in ShouldRun, so one speed cannot satisfy both; the
    // small margin counts a stick right at the fraction as walking.
    return speed - 0.0001f <= WalkFraction();
}

// The first match decides, so crouching overrides walking and walking overrides sprinting; what is
// left takes the default speed.
float Character::GetMovementSpeed() const
{
    int constant = GetConstant(6, 30);
    if (IsCrouched())
        constant = GetConstant(6, 25);
    else if (ShouldWalk())
        constant = GetConstant(6, 32);
    else if (ShouldSprint())
        constant = GetConstant(6, 31);
    // The factors amount to a division by 360, so a constant of 360 gives 1. A movement skill of
    // value 10 then makes it 1.1.
    float speed = static_cast<float>(constant) * 100000.f / 36000000.f;
    if (m_mpSkill == SkillsMP::SKILL_MOVEMENT_SPEED)
        speed *= 1.f + static_cast<float>(SkillsMP::GetSkill(SkillsMP::SKILL_MOVEMENT_SPEED, m_mpSkillLevel).value) / 100.f;
    return speed;
}

void Character::SetMovementType(int type)
{
    // Raised on a real change only; setting the same type again does not lower it.
    if (type != m_movementType)
        m_movementTypeChanged = true;
    m_movementType = type;
}

// ---- waypoints, teams, arms and spawn points

void Character::SetWPReached()
{
    // Targets of other classes do not move the route along.
    if (!IsClassOf(m_target, 0))
        return;
    if (!m_targets || m_targetCount <= 0)
    {
        SetTarget(nullptr);
        return;
    }
    ++m_targetCursor;
    if (m_targetCursor >= m_targetCount)
    {
        if (!m_loopTargets)
        {
            // Held at the count, so the cursor marks a finished route: with three targets it stays
            // at 3, while a looping route goes back to 0.
            m_targetCursor = m_targetCount;
            SetTarget(nullptr);
            return;
        }
        m_targetCursor = 0;
    }
    SetTarget(GetTargetEntry(m_targetCursor));
}

// Sharing one team bit makes friends: masks 1 and 3 are allied, 1 and 2 are enemies. A mask of 0
// shares nothing and is an enemy to all; null is no enemy.
bool Character::IsEnemyWith(const Character* other) const { return other && (m_teamMask & other->m_teamMask) == 0; }

void Character::SnapToFPArm(vector3d<float> offset)
{
    if (!m_arms)
        return;
    // Here the body follows the arms. The floor is taken from them before the snap, which needs
    // the one under the new place.
    SetPosition(m_arms->GetPosition() - offset);
    m_floor = m_arms->GetFloor();
    SnapOnFloor(false);
    m_rotation.Y = m_arms->m_yaw;
}

void Character::GoToSpawnPoint()
{
    SpawnPointMP* point = m_world ? m_world->MP_GetRandomSpawnPoint(this, false) : nullptr;
    if (!point)
        return;
    SetPosition(point->GetPosition());
    SetRotation(point->GetRotation());
    // After the jump the old floor and room no longer fit, so both are found anew from the new
    // position; for the main character the camera's room is reset too.
    InitFloor();
    UpdateRoom(false);
    if (IsMainCharacter())
        if (CustomSceneManager* scene = m_world->GetSceneManager())
            scene->ResetCameraRoom();
}
