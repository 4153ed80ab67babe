// The soldier's cover, jump-down and zones: the search for a cover zone and taking its spot,
// the player's cover controls and leaving cover to the front, keeping off tile edges, jumping
// down a ledge and landing, where a dying soldier can fall, the anti-jump zones, the
// interaction zone and the alarm decision.

#include <cmath>
#include <cstdlib>

#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/characters/Character.h"
#include "game/characters/CharacterYaw.h"
#include "game/characters/FPArms.h"
#include "game/characters/PathFinding.h"
#include "game/objects/CoverZone.h"
#include "game/objects/GameObjectList.h"
#include "game/objects/InteractionZone.h"
#include "game/objects/ObjectStates.h"
#include "game/objects/TriggerZone.h"
#include "game/ui/Hud.h"
#include "game/world/Gameplay.h"
#include "game/world/World.h"

using korin::core::vector3d;

namespace {

constexpr float k_pi = 3.14159265358979f;
constexpr float k_halfPi = k_pi * 0.5f;
// How far inside its tile MoveAwayFromEdge puts a character.
constexpr int k_edgeMargin = 15;
// The point ahead of a player in cover that must lie outside the zone to leave it forward.
constexpr float k_frontProbe = 15.f;
// Floor probes start this far above the point, as the floor keeping does.
constexpr float k_probeLift = 50.f;

float squaredDistance(const GameObject& a, const GameObject& b)
{
    return a.GetPosition().getDistanceFromSQ(b.GetPosition());
}

float stepHeight() { return static_cast<float>(GetConstant(6, 50)); }

PathFinding* pathFinder(const World* world) { return world ? world->GetPathFinding() : nullptr; }

// The point `distance` ahead of `from` along a yaw given in degrees.
vector3d<float> aheadAlong(const vector3d<float>& from, float distance, float yawDegrees)
{
    // The offset has no height, so the point keeps the Y of the start and callers add their own
    // lift.
    vector3d<float> offset(0.f, 0.f, distance);
    offset.rotateXZBy(yawDegrees);
    return from + offset;
}

bool onGrid(const PhysicalMap::CollisionResult& floor)
{
    // The index must be valid as well as the hit, because callers pass it on to the tile queries
    // of the path finder.
    return floor.IsHit() && floor.type == PhysicalMap::k_hitFloor && floor.index >= 0;
}

// One coordinate moved 15 units inside its tile of size s.
float awayFromEdge(float c, int s)
{
    // The remainder takes the sign of the coordinate, hence two branches for each sign. With s =
    // 100, 205 moves to 215, 295 to 285, -5 to -15 and -95 to -85. Coordinates already inside the
    // margin come back unchanged.
    const int r = static_cast<int>(c) % s;
    const int m = k_edgeMargin;
    if (r >= 0 && r <= m - 1)
        return c + static_cast<float>(m - r);
    if (r >= s - (m - 1))
        return c + static_cast<float>(s - m - r);
    if (r >= -(m - 1) && r < 0)
        return c + static_cast<float>(-r - m);
    if (r < m - s)
        return c + static_cast<float>(m - s - r);
    return c;
}

Hud* currentHud() { return Gameplay::s_instance ? Gameplay::s_instance->GetHud() : nullptr; }

} // namespace

// ---- the cover zone

void Character::SetCoverZone(CoverZone* zone)
{
    // Just the pointer changes here. Taking or freeing a spot in the zone is left to the caller,
    // as FindCover and ExitCover do.
    m_coverZone = zone;
    m_coverSpotFlag = false;
}

void Character::SetIsInCoverSpot(bool in)
{
    // The old state is saved before it is overwritten, so the two fields together show whether the
    // soldier has just entered or left the spot.
    m_coverSpotFlag = m_inCoverSpot;
    m_inCoverSpot = in;
}

bool Character::CoverPositionValid(CoverZone* zone, bool inFront)
{
    if (!zone)
        return false;
    Character* enemy = GetClosestVisibleEnemy(-1.f, true);
    // A visible enemy rules the zone out if it is not in front of the zone or stands too close to
    // it.
    if (enemy && (!zone->IsObjInFront(enemy, k_halfPi) || squaredDistance(*zone, *enemy) < m_coverEnemyDistanceSquared))
        return false;
    if (squaredDistance(*this, *zone) > m_coverReachDistanceSquared)
        return false;
    // The remaining tests apply to a zone ahead of the soldier while an enemy is visible;
    // otherwise reach alone decides.
    if (!enemy || !inFront)
        return true;
    const float toEnemy = squaredDistance(*this, *enemy);
    // The zone may not be farther away than the enemy, and the enemy must be no farther from the
    // zone than from the soldier. With the soldier at 0 and the enemy at 10 on a line, a zone at 6
    // passes: 100 against 36, then 100 against 16.
    if (toEnemy < squaredDistance(*this, *zone))
        return false;
    return toEnemy >= squaredDistance(*zone, *enemy);
}

void Character::RestartCoverTimer()
{
    // Both limits must be positive, otherwise the timer keeps its present value.
    if (m_coverTimeMin <= 0 || m_coverTimeMax <= 0)
        return;
    m_coverTimer = m_coverTimeMin;
    if (m_coverTimeMin < m_coverTimeMax)
        m_coverTimer = 2 * m_coverTimeMin + std::rand() % (m_coverTimeMax - m_coverTimeMin);
}

int Character::ComputeCoverPath(CoverZone* zone, float& length)
{
    // The path itself is thrown away; callers get the result code and the length, which is 0
    // without a path finder. The zone must not be null.
    Path path;
    const int result = ComputePathTo(zone->GetPosition().X, zone->GetPosition().Z, zone->GetFloorIndex(), &path, false);
    const PathFinding* finder = pathFinder(m_world);
    length = finder ? finder->GetPathLength(&path) : 0.f;
    return result;
}

CoverZone* Character::ChooseCover() const
{
    // With at least one list filled, the choice below lands on a non-empty one, so neither
    // remainder divides by zero.
    if (m_coverCandidatesInFrontCount == 0 && m_coverCandidatesBehindCount == 0)
        return nullptr;
    if (m_useBestCover && m_bestCoverZone)
        return m_bestCoverZone;
    // With m_coverFire set, a zone in front is taken whenever there is one. Without it, zones
    // behind are preferred and the front list serves when there are none.
    const bool front =
        m_coverFire ? m_coverCandidatesInFrontCount > 0 : m_coverCandidatesBehindCount == 0;
    if (front)
        return m_coverZonesInFront[std::rand() % m_coverCandidatesInFrontCount];
    return m_coverZonesBehind[std::rand() % m_coverCandidatesBehindCount];
}

void Character::FindCover()
{
    // The roll compares a constant with a number from 0 to 99. A constant of 30 gives true for 31
    // to 99, which is 69 cases in 100.
    const auto rollCoverShooting = [this] { m_coverShootingRoll = GetConstant(6, 57) < std::rand() % 100; };

    // The initial zone is tried once. If it has no room or is not valid it is forgotten, and the
    // ordinary search below runs in the same call.
    if (CoverZone* initial = m_initialCoverZone)
    {
        if (!initial->HasRoom(this))
            m_initialCoverZone = nullptr;
        else
        {
            const bool valid = CoverPositionValid(initial, false);
            // Any search in progress is dropped, so the next one starts at index 0 and empties its
            // candidate lists.
            m_coverSearchIndex = 0;
            m_bestCoverPathLength = -1;
            m_initialCoverZone = nullptr;
            if (valid)
            {
                if (initial->TakeCoverSpot(this, true))
                {
                    m_coverZone = initial;
                    SetTarget(initial);
                }
                rollCoverShooting();
                // The call ends here even if the spot could not be taken; a later call then
                // searches all the zones.
                return;
            }
        }
    }

    // Index 0 marks a new search. The lists and the best zone must survive between calls, since
    // one search can stretch over several of them.
    if (m_coverSearchIndex == 0)
    {
        m_coverCandidatesInFrontCount = 0;
        m_coverCandidatesBehindCount = 0;
        m_bestCoverZone = nullptr;
        RestartCoverTimer();
        rollCoverShooting();
    }

    int count = 0;
    GameObject* const* zones = m_world ? m_world->GetCoverZones(count) : nullptr;
    while (zones && m_coverSearchIndex < count)
    {
        CoverZone* zone = dynamic_cast<CoverZone*>(zones[m_coverSearchIndex]);
        ++m_coverSearchIndex;
        // The zone already held is skipped, so a search can only end in a change of zone or in
        // keeping the old one for lack of candidates.
        if (!zone || zone == m_coverZone)
            continue;
        const int side = zone->GetSide();
        // One side value is open to everybody; others must share a bit with the team mask. A side
        // of 3 matches mask 2, while a side of 1 does not.
        if (side != GetConstant(13, 2) && (static_cast<std::uint32_t>(side) & m_teamMask) == 0)
            continue;
        if (!zone->HasRoom(this))
            continue;
        // Only height above the soldier counts here: a zone of this class lying lower is still
        // accepted.
        if (zone->GetClassId() == GetConstant(21, 7) && zone->GetPosition().Y - m_position.Y > stepHeight())
            continue;
        const float facing = YawToward(m_position, zone->GetPosition(), m_rotation.Y);
        const bool inFront = std::fabs(GetAngleDeltaRad(m_rotation.Y, facing)) < k_halfPi;
        if (!CoverPositionValid(zone, inFront))
            continue;

        // The first candidate ends this step.
        float length = 0.f;
        // The break below is reached whether or not a path exists, so one call computes at most
        // one path and the next call resumes at the following zone.
        if (ComputeCoverPath(zone, length) == PathFinding::k_goalReached)
        {
            CoverZone** list = inFront ? m_coverZonesInFront : m_coverZonesBehind;
            int& listCount = inFront ? m_coverCandidatesInFrontCount : m_coverCandidatesBehindCount;
            // A full list drops the zone, but it can still become the best one below.
            if (listCount < k_maxCoverCandidates)
                list[listCount++] = zone;
            const int whole = static_cast<int>(length);
            // Only zones on the side that m_coverFire asks for compete for the best. Lengths are
            // cut to whole numbers, so 120.9 and 120.2 tie and the earlier zone stays.
            if (inFront == m_coverFire && (m_bestCoverPathLength == -1 || whole < m_bestCoverPathLength))
            {
                m_bestCoverZone = zone;
                m_bestCoverPathLength = whole;
            }
        }
        break;
    }

    // The index has already moved past the candidate. With five zones, a candidate in the last one
    // leaves it at 5, and the choice follows in the same call.
    if (m_coverSearchIndex < count)
        return;
    m_coverSearchIndex = 0;
    m_bestCoverPathLength = -1;
    m_coverDecided = false;
    CoverZone* chosen = ChooseCover();
    // Without candidates the soldier keeps the zone and spot it has.
    if (!chosen)
        return;
    // The old spot is given up before the new one is requested. If the request fails, the soldier
    // ends with no cover zone.
    if (m_coverZone)
        m_coverZone->FreeCoverSpot(this);
    m_coverZone = nullptr;
    if (chosen->TakeCoverSpot(this, true))
    {
        m_coverZone = chosen;
        SetTarget(chosen);
    }
}

// ---- the player's cover controls

bool Character::IsFacingCoverZone() const
{
    if (!m_coverZone)
        return false;
    const float limit = static_cast<float>(GetConstant(6, 10)) * k_pi / 180.f;
    return std::fabs(GetAngleDeltaRad(m_rotation.Y, m_coverZone->GetRotation().Y)) < limit;
}

bool Character::IsNearFrontCoverZone() const
{
    // The probe follows the yaw of the zone, not that of the character, so turning the view does
    // not change the answer.
    return m_coverZone && !m_coverZone->IsPointInside(aheadAlong(m_position, k_frontProbe, m_coverZone->GetYawDegrees()));
}

bool Character::CanExitCoverFront() const
{
    if (!m_coverZone || m_coverZone->GetCoverKind() != GetConstant(9, 1))
        return false;
    vector3d<float> ahead =
        aheadAlong(m_position, static_cast<float>(GetConstant(6, 11)), m_coverZone->GetYawDegrees());
    // The probe starts above the point so that a floor slightly higher than the character is still
    // found beneath it.
    ahead.Y += k_probeLift;
    std::uint32_t tile = 0;
    const PhysicalMap::CollisionResult floor = CollideGridFloor(ahead, tile, -1);
    // The floor ahead may differ by less than one step, up or down; larger differences are
    // refused.
    return floor.IsHit() && std::fabs(floor.position.Y - m_floor.position.Y) < stepHeight();
}

void Character::TakeCover()
{
    if (!IsMainCharacter() || !m_coverZone)
        return;
    StopMove();
    m_activeCommand = GetConstant(8, 7);
}

void Character::StartExitCoverFront()
{
    // Leaving is refused during a shot or a reload, before anything has been changed.
    if (IsPerformingAction_Shoot() || IsPerformingAction_Reload())
        return;
    m_activeCommand = GetConstant(8, 1);
    // The character is moved first, because the arms are then placed from its position.
    MoveAwayFromEdge();
    if (FPArms* arms = GetFPArms())
    {
        arms->SetRotation(m_rotation);
        arms->m_yaw = m_rotation.Y;
        arms->m_pitch = 0.f;
        // Not yet in the cut scene: the arms take their place beside the character, at the
        // height they keep every frame.
        arms->SnapThisToOwner();
    }
    m_inCutscene = true;
    // The yaw difference must be taken before ExitCover, which clears the zone of a soldier other
    // than the main character.
    if (m_coverZone)
    {
        const float armsYaw = GetFPArms() ? GetFPArms()->m_yaw : m_rotation.Y;
        m_coverExitYawDifference = GetAngleDeltaRad(armsYaw, m_coverZone->GetRotation().Y);
    }
    ExitCover();
    Stand();
}

void Character::ExitCover()
{
    // The main character keeps its zone pointer and just drops the cover state; other soldiers
    // give back their spot and forget the zone.
    if (IsMainCharacter())
    {
        if (Hud* hud = currentHud())
            hud->DeactivateCoverButton();
        m_coverState = 0;
        return;
    }
    if (m_coverZone)
        m_coverZone->FreeCoverSpot(this);
    m_coverZone = nullptr;
}

void Character::EndExitCover()
{
    m_inCutscene = false;
    m_activeCommand = -1;
    m_onFloor = true;
    EndAction();
    // The character takes over the place of the arms first. The edge correction and the floor
    // update then work from that final position; done earlier, they would apply to the old one.
    if (FPArms* arms = GetFPArms())
        arms->SnapOwnerToThis();
    MoveAwayFromEdge();
    UpdateFloor(false);
}

bool Character::IsExitingCover() const
{
    // −1: no command at all.
    if (m_activeCommand == -1)
        return false;
    return m_activeCommand == GetConstant(8, 1) || m_activeCommand == GetConstant(8, 2);
}

void Character::MoveAwayFromEdge()
{
    const PathFinding* finder = pathFinder(m_world);
    // A missing path finder gives size 0, and the return below keeps awayFromEdge from dividing by
    // it.
    const int s = finder ? finder->GetTileSize() : 0;
    if (s <= 0)
        return;
    m_position.X = awayFromEdge(m_position.X, s);
    m_position.Z = awayFromEdge(m_position.Z, s);
}

// ---- jumping down

bool Character::CanJumpDown()
{
    // Backward input, or standing in an anti-jump zone of either sort, forbids the jump.
    if (m_movementInput[k_moveStep].Z < 0.f || m_antiJumpZoneCount > 0 || m_antiJumpRailingZoneCount > 0)
        return false;
    PathFinding* finder = pathFinder(m_world);
    if (!finder || !onGrid(m_floor))
        return false;
    std::uint32_t tile = 0;
    const PhysicalMap::CollisionResult here =
        CollideGridFloor(m_position + vector3d<float>(0.f, k_probeLift, 0.f), tile, -1);
    if (!onGrid(here))
        return false;

    vector3d<float> d = GetDirection();
    d.normalize();
    // The direction has unit length by now, so the constant is the true distance of the probe.
    vector3d<float> ahead = m_position + d * static_cast<float>(GetConstant(33, 9));
    ahead.Y += k_probeLift;
    const PhysicalMap::CollisionResult below = CollideGridFloor(ahead, tile, -1);
    if (!below.IsHit())
        return false;
    // A second point, one tile ahead, must not lie higher than the tile underfoot; equal height
    // passes.
    const vector3d<float> nextTile = m_position + d * static_cast<float>(finder->GetTileSize());
    if (finder->GetTileY(below.index, nextTile.X, nextTile.Z) > finder->GetTileY(m_floor.index, m_position.X, m_position.Z))
        return false;
    // Both bounds are exclusive. With a step of 40 and a limit of 300, drops of 40 and 300 are
    // refused and 41 is accepted.
    const float drop = m_floor.position.Y - below.position.Y;
    if (drop <= stepHeight() || drop >= static_cast<float>(m_world->GetJumpDownLimit()))
        return false;
    // The start heights are written only on success, cut to whole units. Land relies on both, and
    // StartJumpDown renews just the floor height, so this check has to come before the jump.
    m_jumpStartFloorHeight = static_cast<int>(m_floor.position.Y);
    m_jumpStartHeight = static_cast<int>(m_position.Y);
    return true;
}

void Character::StartJumpDown(vector3d<float> velocity)
{
    m_jumpStartFloorHeight = static_cast<int>(m_floor.position.Y);
    const float slowest = static_cast<float>(GetConstant(33, 17));
    const float fastest = static_cast<float>(GetConstant(33, 16));
    // The speed is brought between the two limits with its direction kept: 50 against a minimum of
    // 100 is doubled. A zero velocity has no direction to scale and stays zero.
    const float length = velocity.getLength();
    if (length > 0.f && length < slowest)
        velocity *= slowest / length;
    else if (length > fastest)
        velocity *= fastest / length;
    // The vertical speed is set after the scaling, so the limits do not alter it.
    velocity.Y = static_cast<float>(GetConstant(33, 12));
    m_jumpVelocity = velocity;
    m_jumpingDown = true;
    m_onFloor = false;
    m_jumpType = GetConstant(34, 4);
}

bool Character::Land(int offset, bool force)
{
    // Landing waits until the floor below is more than a step lower than at the start. From 200
    // with a step of 40, a floor at 160 is still the ledge and one at 159 can be landed on.
    if (!force && static_cast<int>(m_floor.position.Y) >= m_jumpStartFloorHeight - GetConstant(6, 50))
        return false;
    const float h = m_floor.position.Y + static_cast<float>(offset);
    // The start height is renewed on each call that stays in the air, so this is the fall since
    // the previous call.
    const float fallen = static_cast<float>(static_cast<int>(static_cast<float>(m_jumpStartHeight) - m_position.Y));
    // Landing comes early if twice the last fall would pass the landing height. With h = 100, a
    // fall from 150 to 130 gives 130 - 40 = 90 and lands now, while 170 to 150 gives 110 and goes
    // on. Forcing skips the test.
    if (!force && m_position.Y >= h && m_position.Y - 2.f * fallen >= h)
    {
        m_jumpStartHeight = static_cast<int>(m_position.Y);
        return false;
    }
    m_position.Y = h;
    m_deathType = -1;
    m_jumpType = -1;
    m_jumpingDown = false;
    m_shouldJumpDown = false;
    return true;
}

bool Character::IsJumpingDown() const
{
    if (m_jumpingDown)
        return true;
    // A soldier with a sync record also counts as jumping through its received action, even if the
    // local flag is not set.
    return m_syncRecord && HasFlag(18) && GetReceivedActionCode() == 6;
}

// ---- falling at death

int Character::CanFallInDirection(vector3d<float> from, vector3d<float> direction, float nearDistance,
                                  float farDistance)
{
    PathFinding* finder = pathFinder(m_world);
    // Unlike CanJumpDown, this ignores railing zones, so a railing does not prevent the fall.
    if (m_antiJumpZoneCount > 0 || !onGrid(m_floor) || !finder)
        return 0;
    direction.normalize();
    std::uint32_t tile = 0;
    const vector3d<float> nearPoint = from + direction * nearDistance;
    const vector3d<float> farPoint = from + direction * farDistance;
    const PhysicalMap::CollisionResult nearFloor = CollideGridFloor(nearPoint, tile, -1);
    const PhysicalMap::CollisionResult farFloor = CollideGridFloor(farPoint, tile, -1);
    if (!nearFloor.IsHit() || !farFloor.IsHit())
        return 0;
    const float own = m_floor.position.Y;
    // The near and the far floor must both be more than a step lower and above the limit depth.
    const auto within = [&](float limit) {
        const float a = own - nearFloor.position.Y;
        const float b = own - farFloor.position.Y;
        return a > stepHeight() && a < limit && b > stepHeight() && b < limit;
    };
    if (finder->IsHole(farPoint.X, farPoint.Z, m_floor.index, GetConstant(33, 6)))
        return 0;
    // The smaller class is tried first. With a step of 40 and limits of 200 and 400, drops of 150
    // and 180 give 1, 150 and 250 give 2, and 150 and 450 give 0.
    if (within(static_cast<float>(m_world->GetFallLimit1())))
        return 1;
    if (within(static_cast<float>(m_world->GetFallLimit2())))
        return 2;
    return 0;
}

int Character::CanDieHeight(vector3d<float>& edge, vector3d<float>& target)
{
    const PathFinding* finder = pathFinder(m_world);
    const int s = finder ? finder->GetTileSize() : 0;
    if (s <= 0)
        return 0;
    const float size = static_cast<float>(s);
    // −x, +x, +z, −z: the axis (0 x, 2 z) and the sign.
    static constexpr int k_axes[4] = {0, 0, 2, 2};
    static constexpr float k_signs[4] = {-1.f, 1.f, 1.f, -1.f};
    int classes[4] = {};
    vector3d<float> edges[4];
    vector3d<float> directions[4];
    int found = 0;
    for (int i = 0; i < 4; ++i)
    {
        vector3d<float> direction;
        (k_axes[i] == 0 ? direction.X : direction.Z) = k_signs[i] * size;
        std::uint32_t tile = 0;
        const PhysicalMap::CollisionResult beyond = CollideGridFloor(m_position + direction, tile, -1);
        // Only a neighbouring tile more than a step lower is worth the full test; a missing floor
        // rules the side out.
        if (!beyond.IsHit() || !(beyond.position.Y < m_position.Y - stepHeight()))
            continue;
        // The own coordinate (the probe's for +x and +z) less |own coordinate mod s|.
        vector3d<float> at = m_position;
        float& c = k_axes[i] == 0 ? at.X : at.Z;
        // With tiles of 100 and x at 230, +x gives 330 - 30 = 300 and -x gives 230 - 30 = 200, the
        // two borders of the tile.
        const float remainder = std::fabs(std::fmod(c, size));
        if (k_signs[i] > 0.f)
            c += size;
        c -= remainder;
        const int fall = CanFallInDirection(at, direction, static_cast<float>(GetConstant(33, 1)),
                                            static_cast<float>(GetConstant(33, 0)));
        if (fall <= 0)
            continue;
        // Usable sides are packed at the front of the three arrays under one index, so the random
        // pick below gives each the same share and keeps class, edge and direction together.
        classes[found] = fall;
        edges[found] = at;
        directions[found] = direction;
        ++found;
    }
    if (found == 0)
        return 0;
    const int pick = std::rand() % found;
    // The target lies one tile beyond the edge. Both outputs are left untouched when the result is
    // 0.
    edge = edges[pick];
    target = edges[pick] + directions[pick];
    return classes[pick];
}

// ---- anti-jump zones

void Character::EnterAntiJumpZone(bool railing) { ++(railing ? m_antiJumpRailingZoneCount : m_antiJumpZoneCount); }

void Character::ExitAntiJumpZone(bool railing)
{
    // Zones are counted so that leaving one of two overlapping zones still leaves the other in
    // force. An exit without an entry stops at zero.
    int& count = railing ? m_antiJumpRailingZoneCount : m_antiJumpZoneCount;
    if (count > 0)
        --count;
}

void Character::ResetAntiJumpZone(bool railing) { (railing ? m_antiJumpRailingZoneCount : m_antiJumpZoneCount) = 0; }

bool Character::TestIsInZone(int metatype) const
{
    const GameObjectList* list = m_world ? m_world->GetGameObjectList() : nullptr;
    if (!list)
        return false;
    // This tests the position against the spawned trigger zones directly and does not consult the
    // entry counters.
    for (GameObject* object = list->GetFirstObject(); object; object = object->GetNext())
    {
        if (object->GetMetatypeId() != metatype || !object->IsTriggerZone() || object->IsUnspawned())
            continue;
        const TriggerZone* zone = dynamic_cast<const TriggerZone*>(object);
        if (zone && zone->TestInZone(m_position))
            return true;
    }
    return false;
}

bool Character::TestIsInAntiJumpZone() const { return TestIsInZone(GetConstant(38, 14)); }

bool Character::TestIsInAntiJumpRailingZone() const { return TestIsInZone(GetConstant(38, 17)); }

// ---- interaction zones

void Character::SetInteractionZone(InteractionZone* zone)
{
    // Setting the same zone again must not clear the done mark, or the interaction could start
    // over.
    if (zone == m_interactionZone)
        return;
    // The old zone is also dropped as target, while any other target stays. This has to happen
    // before the pointer is replaced.
    if (m_target && m_target == m_interactionZone)
        SetTarget(nullptr);
    m_interactionZone = zone;
    m_interactionDone = false;
}

bool Character::IsInInteractionZone() const { return m_interactionZone != nullptr; }

bool Character::IsInInteractionState() const
{
    const GameObjectState* state = dynamic_cast<const GameObjectState*>(GetCurrentState());
    return state && state->GetType() == GetConstant(59, 14);
}

bool Character::ShouldInteractWithZone() const
{
    if (!m_interactionZone || m_interactionDone || IsInInteractionState())
        return false;
    // A zone without a target is ready at once; one with a target waits until no other character
    // is in range.
    return !m_interactionZone->GetTarget() || !IsThereCharacterInRange(GetConstant(6, 23));
}

// ---- the alarm

bool Character::ShouldRingAlarm() const
{
    // An alarm that already has a user needs nobody else.
    if (!m_alarm || m_alarm->GetUser())
        return false;
    int count = 0;
    Character* const* allies = m_world ? m_world->GetCharacterAllies(this, count) : nullptr;
    for (int i = 0; allies && i < count; ++i)
    {
        const Character* ally = allies[i];
        if (!ally || ally == this || ally->GetTarget() != m_alarm)
            continue;
        // The first ally found heading for the alarm decides: this soldier goes only if it is
        // strictly nearer, so on equal distances the ally keeps the task.
        return squaredDistance(*this, *m_alarm) < squaredDistance(*ally, *m_alarm);
    }
    return true;
}
