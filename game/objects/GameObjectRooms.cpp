// A level object's room and portal, the floor under it, its bounding volumes and the rectangle
// it blocks in the path-finding grid.

#include <algorithm>
#include <cmath>

#include "game/app/Constants.h"
#include "game/characters/Character.h"
#include "game/characters/FPArms.h"
#include "game/characters/PathFinding.h"
#include "game/characters/PathFindingGrid.h"
#include "game/characters/PhysicalMap.h"
#include "game/objects/GameObject.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/SceneRoom.h"
#include "game/world/World.h"

using korin::core::aabbox3d;
using korin::core::vector3d;

namespace {

// Floors are cast from this far above the object's position.
constexpr float k_floorCastHeight = 50.f;
// The main character stands this high over its floor while it has no 3D object.
constexpr float k_mainCharacterEyeHeight = 94.2f;
// A marking moved by no more than this (sum of the squared differences) stays as it is.
constexpr float k_obstructionTolerance = 0.1f;

// The result keeps the queried point as its position and carries a distance of -1.
// CollideGridFloor starts from it and replaces only the height on success, so X and Z must stay
// those of the query.
PhysicalMap::CollisionResult miss(const vector3d<float>& point)
{
    PhysicalMap::CollisionResult result;
    result.position = point;
    result.distance = -1.f;
    result.type = PhysicalMap::k_hitNone;
    result.index = 0;
    result.triangle = korin::core::triangle3d<float>();
    return result;
}

// Whether the segment start → start + segment meets the box (slab test, ends included).
bool segmentMeetsBox(const vector3d<float>& start, const vector3d<float>& segment, const aabbox3d<float>& box)
{
    // t0 and t1 bound the part of the segment that lies inside the slabs tested so far. It begins
    // as the whole segment, 0 to 1, and each axis can only shrink it.
    float t0 = 0.f;
    float t1 = 1.f;
    const float origin[3] = {start.X, start.Y, start.Z};
    const float step[3] = {segment.X, segment.Y, segment.Z};
    const float lo[3] = {box.MinEdge.X, box.MinEdge.Y, box.MinEdge.Z};
    const float hi[3] = {box.MaxEdge.X, box.MaxEdge.Y, box.MaxEdge.Z};
    for (int axis = 0; axis < 3; ++axis)
    {
        // A segment that does not move along this axis would divide by zero below. It is either
        // between the two faces for its whole length or never.
        if (step[axis] == 0.f)
        {
            if (origin[axis] < lo[axis] || origin[axis] > hi[axis])
                return false;
            continue;
        }
        // For example, from 0 with a step of 10, a slab from 2 to 4 gives 0.2 and 0.4. Walking the
        // other way, from 10 with a step of -10, gives 0.8 and 0.6, hence the swap.
        float a = (lo[axis] - origin[axis]) / step[axis];
        float b = (hi[axis] - origin[axis]) / step[axis];
        if (a > b)
            std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        if (t0 > t1)
            return false;
    }
    return true;
}

} // namespace

// ---- rooms

void GameObject::InitRoom()
{
    CustomSceneManager* scene = m_world ? m_world->GetSceneManager() : nullptr;
    if (!scene || HasFlag(12))
        return;
    SceneRoom* room = scene->PickRoom(m_position);
    if (!room)
        return;
    // An object already in the picked room is not added a second time.
    if (room != m_room)
        room->AddObject(this);
    // Props and zones standing in a doorway are recorded in its portal once, at their first
    // initialisation; moving objects keep their rooms themselves.
    if ((IsClass(0) || IsClass(14)) && m_spawnTime == 0 && !HasFlag(2))
    {
        ScenePortal* portal = room->PickPortal(m_position);
        if (portal && portal != m_portal)
            portal->AddObject(this);
    }
}

// Picks a candidate room by the first rule that fits: the owner's room, the character's or moving
// object's own position, or the portal the object stands in. A candidate that stays null leaves
// the object where it is.
void GameObject::UpdateRoom(bool force)
{
    CustomSceneManager* scene = m_world ? m_world->GetSceneManager() : nullptr;
    if (!scene || HasFlag(12))
        return;
    SceneRoom* candidate = nullptr;
    if (force || IsClass(3) || IsClass(17) || IsClass(15))
        candidate = m_owner ? m_owner->GetRoom() : nullptr;
    else if (IsCharacter())
    {
        const Character* character = dynamic_cast<const Character*>(this);
        const FPArms* arms = character ? character->GetFPArms() : nullptr;
        // While the arms hold the camera focus the character belongs to the camera's room.
        // Otherwise the search uses the position together with the current room.
        candidate = arms && arms->HasCameraFocus() ? scene->GetCameraRoom() : scene->UpdateRoom(m_position, m_room);
    }
    else if (HasFlag(2))
        candidate = scene->UpdateRoom(m_position, m_room);
    else if (ScenePortal* portal = m_portal)
    {
        // An object recorded in a portal changes sides only while it is inside the portal's box
        // and the portal does not face the camera. Once outside the box it leaves the portal and
        // keeps its room.
        if (portal->GetBox().isPointInside(m_position))
        {
            if (!portal->IsFacingCamera())
            {
                candidate = portal->GetDestination();
                // The partner portal takes the object over before the room changes below, while
                // m_room can still be compared with the destination.
                if (candidate != m_room && portal->GetPartner())
                    portal->GetPartner()->AddObject(this);
            }
        }
        else
            portal->RemoveObject(this);
    }
    if (candidate && candidate != m_room)
    {
        candidate->AddObject(this);
        ReAddAttachedObject(candidate);
    }
}

void GameObject::ChangeRoom(SceneRoom* room)
{
    if (!room || room == m_room)
        return;
    room->AddObject(this);
    ReAddAttachedObject(room);
}

void GameObject::ReAddAttachedObject(SceneRoom* room)
{
    // Only an attached object that is already in the same room is taken out and added again; one
    // in another room is left alone.
    if (m_attachedObject && m_attachedObject->GetRoom() == room)
    {
        room->RemoveObject(m_attachedObject);
        room->AddObject(m_attachedObject);
    }
}

// ---- floors

void GameObject::InitFloor()
{
    // Starting above the object lets the cast find a floor even if the object is placed slightly
    // below it, up to 50 units.
    const vector3d<float> start = m_position + vector3d<float>(0.f, k_floorCastHeight, 0.f);
    m_floor = CollideSafeFloor(start, nullptr, -1, false);
    // When neither the cast nor the path-finding grid gives a floor, the highest floor the
    // physical map finds for the point is taken instead.
    if (!m_floor.IsHit())
        if (const PhysicalMap* map = m_world ? m_world->GetPhysicalMap() : nullptr)
            m_floor = map->CollideHighestFloor(start);
}

void GameObject::UpdateFloor(bool keepPrevious)
{
    // Other objects keep the floor that InitFloor gave them.
    if (!IsCharacter() && !IsClass(3))
        return;
    // A remote player jumping down falls by what the network says: the floor it left stays its
    // floor until it lands.
    if (m_syncRecord && HasFlag(18))
        if (const Character* self = IsCharacter() ? dynamic_cast<const Character*>(this) : nullptr; self && self->IsJumpingDown())
            return;
    const vector3d<float> start = m_position + vector3d<float>(0.f, k_floorCastHeight, 0.f);
    if (!keepPrevious)
        m_floor = CollideSafeFloor(start, nullptr, -1, true);
    else if (m_syncRecord && HasFlag(18))
    {
        // The signed high nibble of the record's last byte.
        const int index = static_cast<std::int8_t>(m_syncRecord->bytes[5]) >> 4;
        // A nibble of 3 asks for floor 3 alone, while a last byte of 0xF0 gives -16 >> 4 = -1,
        // which asks for any floor.
        const PhysicalMap::CollisionResult previous = m_floor;
        m_floor = CollideSafeFloor(start, &previous, index, false);
    }
    else
    {
        const PhysicalMap::CollisionResult previous = m_floor;
        m_floor = CollideSafeFloor(start, &previous, -1, true);
    }
}

// Puts the object at its floor's height and tells whether it did. Without force, an object that
// follows another or lacks flag 25 is not moved. The floor used is the stored one, so it must be
// up to date before the call.
bool GameObject::SnapOnFloor(bool force)
{
    if (!force && (m_followObject || !HasFlag(25)))
        return false;
    if (!m_floor.IsHit())
        return false;
    vector3d<float> position = m_position;
    position.Y = m_floor.position.Y;
    // The position is not always at the feet: the motion node's height, or the eye height without
    // a 3D object, is added on top of the floor.
    if (m_sceneObject)
        position.Y += m_sceneObject->GetMotionNodePosition().Y;
    else if (IsMainCharacter())
        position.Y += k_mainCharacterEyeHeight;
    SetPosition(position);
    return true;
}

// Looks for a floor in order of trust: the previous floor tested again, a new cast, the
// path-finding grid, and at last the previous result unchanged. An index of -1 accepts any floor,
// another index asks for that one. Without a physical map the result is a miss.
PhysicalMap::CollisionResult GameObject::CollideSafeFloor(const vector3d<float>& start,
                                                          const PhysicalMap::CollisionResult* previous, int index,
                                                          bool edge) const
{
    const PhysicalMap* map = m_world ? m_world->GetPhysicalMap() : nullptr;
    if (!map)
        return miss(start);
    const float step = static_cast<float>(GetConstant(6, 50));
    const bool hadPrevious = previous && previous->IsHit();
    if (hadPrevious)
    {
        const PhysicalMap::CollisionResult again = map->RetestFloor(start, *previous, false);
        if (again.IsHit())
        {
            // With no index asked for, the old floor is kept while its height changes by less than
            // a step, which avoids a new search. With an index, the floor must be that very one,
            // whatever its height.
            if (index == -1 && std::fabs(again.position.Y - previous->position.Y) < step)
                return again;
            if (index != -1 && again.type == PhysicalMap::k_hitFloor && again.index == index)
                return again;
        }
    }
    const PhysicalMap::CollisionResult floor = map->CollideFloor(start, index, edge);
    std::uint32_t tile = 0;
    if (floor.IsHit())
    {
        // Only a drop is doubted. With a step of 30 and a previous height of 100, a floor at 80 is
        // taken, and so is one at 160, but one at 40 goes on to the grid check.
        if (index != -1 || !hadPrevious || previous->position.Y - floor.position.Y <= step)
            return floor;
        // A deeper drop than a step is believed only when the grid says it is the same floor.
        const PhysicalMap::CollisionResult grid = CollideGridFloor(start, tile, -1);
        if (grid.IsHit())
        {
            const bool previousIndexed = previous->type == PhysicalMap::k_hitFloor;
            if (previousIndexed ? grid.index == previous->index : grid.type != PhysicalMap::k_hitFloor)
                return grid;
        }
        // An unconfirmed drop leaves the object on its old floor, with the old height.
        return *previous;
    }
    // The cast found nothing, so the grid is asked for the same index as the cast was.
    const PhysicalMap::CollisionResult grid = CollideGridFloor(start, tile, index);
    if (grid.IsHit())
        return grid;
    return hadPrevious ? *previous : floor;
}

// Finds the highest usable tile not above the point over all grids, or the tile of one grid when
// index is 0 or more. The tile argument is written only on a hit, so the caller must give it a
// value first.
PhysicalMap::CollisionResult GameObject::CollideGridFloor(const vector3d<float>& point, std::uint32_t& tile,
                                                          int index) const
{
    PhysicalMap::CollisionResult result = miss(point);
    PathFinding* paths = m_world ? m_world->GetPathFinding() : nullptr;
    if (!paths)
        return result;
    const int grids = paths->GetNumGrids();
    // With three grids, an index of -1 searches 0 to 2 and an index of 1 searches 1 alone.
    const int first = index < 0 ? 0 : index;
    const int last = index < 0 ? grids - 1 : index;
    if (index >= grids)
        return result;
    bool found = false;
    float bestY = 0.f;
    int bestGrid = -1;
    PathFindingGrid::Tile bestTile = 0;
    for (int grid = first; grid <= last; ++grid)
    {
        const PathFindingGrid::Tile* word = paths->GetTile(grid, point.X, point.Z);
        if (!word)
            continue;
        // Bit 0 and bits 6 to 8 are tested. A word of 64 has bit 0 clear but is still accepted as
        // floor, while a word with none of these bits is skipped.
        const std::uint32_t bits = static_cast<std::uint32_t>(*word);
        // Walkable, or obstructed (the obstruction count).
        if (!(bits & 1u) && !(bits & (7u << 6)))
            continue;
        const float y = paths->GetTileY(grid, point.X, point.Z);
        // A tile above the point is refused only in the search over all grids. In a named grid it
        // is accepted, and the distance is then negative: a point at 100 and a tile at 120 give
        // -20.
        if (index < 0 && y > point.Y)
            continue;
        if (!found || (index < 0 && y > bestY))
        {
            found = true;
            bestY = y;
            bestGrid = grid;
            bestTile = *word;
        }
    }
    if (!found)
        return result;
    result.position.Y = bestY;
    result.type = PhysicalMap::k_hitFloor;
    result.index = bestGrid;
    result.distance = point.Y - bestY;
    tile = static_cast<std::uint32_t>(bestTile);
    return result;
}

// A hit reports the object's own position and its distance from the start, not the point where the
// segment enters the box. The triangle is the same point three times, so it has no usable normal.
PhysicalMap::CollisionResult GameObject::CollideSelf(const vector3d<float>& start, const vector3d<float>& segment)
{
    aabbox3d<float> box(-1.f, -1.f, -1.f, 1.f, 1.f, 1.f);
    GetBoundingVolume(box);
    PhysicalMap::CollisionResult result;
    if (!segmentMeetsBox(start, segment, box))
        return result;
    result.position = m_position;
    result.triangle = korin::core::triangle3d<float>(m_position, m_position, m_position);
    result.distance = static_cast<float>(m_position.getDistanceFrom(start));
    result.type = PhysicalMap::k_hitGameObject;
    result.object = this;
    return result;
}

// ---- bounding volumes

void GameObject::GetBoundingVolume(aabbox3d<float>& box) const
{
    if (m_sceneObject && m_sceneObject->GetRootNode() && m_useMeshBox && m_world && !HasState(2) && HasState(10))
    {
        if (IsMainCharacter())
        {
            // The main character's box is centred on its position and keeps only the size of the
            // local box. A local height from 0 to 180 gives 90 below and 90 above the position.
            const vector3d<float> half((m_localBox.v[3] - m_localBox.v[0]) * 0.5f,
                                       (m_localBox.v[4] - m_localBox.v[1]) * 0.5f,
                                       (m_localBox.v[5] - m_localBox.v[2]) * 0.5f);
            box = aabbox3d<float>(m_position - half, m_position + half);
        }
        else
            box = m_sceneObject->GetBoundingBox();
        return;
    }
    // The local box is only moved to the position; the object's rotation plays no part.
    box = aabbox3d<float>(m_position + m_localBox.Min(), m_position + m_localBox.Max());
}

void GameObject::GetObstructBox(aabbox3d<float>& box) const
{
    if (m_portal)
    {
        const vector3d<float>* corners = m_portal->GetCorners();
        // The box starts as the first corner alone and grows over the other three, so no leftover
        // value of the argument widens it.
        box.reset(corners[0]);
        for (int i = 1; i < 4; ++i)
            box.addInternalPoint(corners[i]);
        return;
    }
    if (!m_useMeshBox && m_sceneObject)
    {
        box = m_sceneObject->GetBoundingBox();
        return;
    }
    GetBoundingVolume(box);
}

// ---- obstruction

void GameObject::UpdateObstruction()
{
    if (!m_world)
        return;
    bool obstructs = HasFlag(21);
    // An object that blocks nothing and has nothing marked ends here, before any box is computed.
    if (!m_obstruction.marked && !obstructs)
        return;
    aabbox3d<float> bounds(-1.f, -1.f, -1.f, 1.f, 1.f, 1.f);
    GetObstructBox(bounds);
    Box box;
    box.Set(bounds.MinEdge, bounds.MaxEdge);
    // Only while it stands on its floor; lifted away it blocks nothing below.
    if (obstructs && box.v[1] > m_floor.position.Y + static_cast<float>(GetConstant(6, 49)))
        obstructs = false;
    PathFinding* paths = m_world->GetPathFinding();
    if (m_obstruction.marked)
    {
        float moved = 0.f;
        for (int i = 0; i < 6; ++i)
        {
            const float d = box.v[i] - m_obstruction.box.v[i];
            moved += d * d;
        }
        // A shift of 0.2 along X changes both X edges, and 0.04 + 0.04 = 0.08 keeps the marking. A
        // shift of 0.3 gives 0.18 and the rectangle is marked anew.
        if (obstructs && moved <= k_obstructionTolerance)
            return;
        // The old marking is removed with the recorded box and grid, not the current ones, so that
        // exactly the tiles marked before are released.
        if (paths && m_obstruction.grid >= 0)
        {
            const Box& old = m_obstruction.box;
            paths->SetZoneObstructed(old.v[0], old.v[2], old.v[3], old.v[5], m_obstruction.grid, false);
        }
        m_obstruction = ObstructionRecord();
    }
    if (!obstructs)
        return;
    int grid = m_floor.IsHit() && m_floor.type == PhysicalMap::k_hitFloor ? m_floor.index : -1;
    // A floor without a grid of its own marks nothing.
    if (!paths || grid >= paths->GetNumGrids())
        grid = -1;
    if (grid >= 0)
        paths->SetZoneObstructed(box.v[0], box.v[2], box.v[3], box.v[5], grid, true);
    // The record is kept even with grid -1. The next call then sees an unmoved object and stops
    // early, and the removal above skips the grid.
    m_obstruction.marked = true;
    m_obstruction.box = box;
    m_obstruction.grid = grid;
}

// ---- tile edges

float GameObject::GetTileEdge(float p, float d) const
{
    const PathFinding* paths = m_world ? m_world->GetPathFinding() : nullptr;
    // Without a grid there are no tile borders to stop at.
    return paths ? GetTileEdge(p, d, paths->GetTileSize()) : d;
}

// Shortens a move of d from p so that it ends 2 units before the border through which it enters
// the tile of p + d. With tiles of 50, p = 90 and d = 20 reach 110, and the result 8 stops at 98;
// p = 110 and d = -20 give -8 and stop at 102.
float GameObject::GetTileEdge(float p, float d, int tileSize)
{
    // A tile size of 0 would divide by zero, and a huge or non-finite end would not fit the
    // integer conversion below.
    if (tileSize <= 0 || !std::isfinite(p + d) || std::fabs(p + d) > 1e15f)
        return d;
    const float t = static_cast<float>(tileSize);
    const float e = p + d;
    // The remainder takes the sign of the end point: 98 gives 48 and -48 gives -48 with tiles of
    // 50. These are the two stop positions for which the move is returned unchanged.
    const long long r = static_cast<long long>(std::trunc(e)) % tileSize;
    if (d >= 0.f)
    {
        if (e >= 0.f)
            return r == tileSize - 2 ? d : t * std::trunc(e / t) - 2.f - p;
        // Truncation rounds towards zero, so below zero one more tile is subtracted. From -60 with
        // d = 30 the end is -30, the border is -50 and the result 8 stops at -52.
        return t * std::trunc(e / t - 1.f) - 2.f - p;
    }
    if (e >= 0.f)
        return t * std::trunc(e / t + 1.f) + 2.f - p;
    return r == 2 - tileSize ? d : t * std::trunc(e / t) + 2.f - p;
}
