/*
 * Builds floor colliders from the meshes of the loaded resources and answers how far below a point
 * the floor lies. The constructor fills two fixed arrays: the resources own the scenes, and the
 * floors point at nodes inside them. CollideFloor casts onto one floor or all of them and keeps
 * the nearest hit; CollideHighestFloor feeds it a start above every floor. RetestFloor takes an
 * earlier result and tries its triangle before casting again. Casts may first pass through
 * OffsetGridEdge, which reads the path finder of the current world.
 */
#include "game/characters/PhysicalMap.h"

#include <cmath>
#include <vector>

#include "engine/core/line3d.h"
#include "engine/scene/COctTreeTriangleSelector.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/IMeshSceneNode.h"
#include "engine/scene/ISceneCollisionManager.h"
#include "game/app/Diagnostics.h"
#include "game/characters/PathFinding.h"
#include "game/characters/PathFindingGrid.h"
#include "game/world/Gameplay.h"
#include "game/world/SceneObject.h"
#include "game/world/World.h"

using korin::core::aabbox3d;
using korin::core::triangle3d;
using korin::core::vector3d;

// ---- Floor --------------------------------------------------------------------------------------

PhysicalMap::Floor::Floor(korin::scene::IMeshSceneNode* node, korin::scene::CSceneManager* sceneManager)
    : m_node(node), m_box(-1, -1, -1, 1, 1, 1), m_sceneManager(sceneManager)
{
    // Without a node the placeholder box stays, and Collide reports a miss.
    if (!m_node)
        return;
    // The box is read once, so a node that moves later leaves it behind.
    m_box = m_node->getTransformedBoundingBox();
    const boost::intrusive_ptr<korin::scene::IMesh> mesh = m_node->getMesh();
    if (!mesh)
        return;
    auto* selector = new korin::scene::COctTreeTriangleSelector(mesh.get(), m_node, 32, false);
    m_node->setTriangleSelector(selector);
    // The node keeps the only lasting reference.
    selector->drop();
}

PhysicalMap::Floor::~Floor() {}

bool PhysicalMap::Floor::Collide(const vector3d<float>& start, float& distance, triangle3d<float>& triangle) const
{
    if (!m_node || !m_sceneManager || !m_sceneManager->getSceneCollisionManager())
        return false;
    // The extra 10 lets the segment cross a flat floor lying exactly on the box's bottom instead
    // of ending on it. From a start more than 10 below the box the segment runs upward, but it
    // still ends short of the floor.
    const korin::core::line3d<float> segment(start, vector3d<float>(start.X, m_box.MinEdge.Y - 10.f, start.Z));
    vector3d<float> hit;
    if (!m_sceneManager->getSceneCollisionManager()->getCollisionPoint(segment, m_node->getTriangleSelector(), hit,
                                                                       triangle))
        return false;
    distance = hit.getDistanceFrom(start);
    return true;
}

// ---- Map ----------------------------------------------------------------------------------------

PhysicalMap::PhysicalMap(int resourceCount, const int* resourceIds, korin::scene::CSceneManager* sceneManager)
    : m_floors(), m_numFloors(0), m_resources(), m_numResources(0)
{
    bool dropped = false;
    for (int i = 0; i < resourceCount && resourceIds; ++i)
    {
        if (m_numResources == k_maxFloors)
        {
            dropped = true;
            break;
        }
        SceneObject* resource = new SceneObject(resourceIds[i], true);
        // Stored before the checks below, so the destructor also frees a resource that yields no
        // floor.
        m_resources[m_numResources++] = resource;
        if (!sceneManager || !resource->GetRootNode())
            continue;
        // Must come before the floors are made, since each stores its node's transformed box on
        // construction.
        resource->GetRootNode()->updateAbsolutePosition(true);
        std::vector<korin::scene::ISceneNode*> nodes;
        sceneManager->getSceneNodesFromType(korin::scene::ESNT_COLLADA_MESH, nodes, resource->GetRootNode());
        for (korin::scene::ISceneNode* node : nodes)
        {
            if (m_numFloors == k_maxFloors)
            {
                dropped = true;
                // Leaves only the node loop: later resources are still loaded and kept, up to
                // their own limit.
                break;
            }
            m_floors[m_numFloors++] = new Floor(static_cast<korin::scene::IMeshSceneNode*>(node), sceneManager);
        }
    }
    // The fixed arrays hold eight; the path finder's grids must then match the first eight.
    if (dropped)
        appDebugLog("PhysicalMap: more than %d floors or floor resources; the rest are left out\n", k_maxFloors);
}

PhysicalMap::~PhysicalMap()
{
    // Floors go first because they hold plain pointers to nodes in the resources' scenes.
    for (int i = 0; i < m_numFloors; ++i)
        delete m_floors[i];
    for (int i = 0; i < m_numResources; ++i)
        delete m_resources[i];
}

PhysicalMap::Floor* PhysicalMap::GetFloor(int index) const
{
    return index >= 0 && index < m_numFloors ? m_floors[index] : nullptr;
}

void PhysicalMap::GetBoundingBox(aabbox3d<float>& box) const
{
    if (m_numFloors == 0)
    {
        box = aabbox3d<float>(0, 0, 0, 0, 0, 0);
        return;
    }
    // Starting from a real box keeps the origin out of the union when no floor reaches it.
    box = m_floors[0]->GetBoundingBox();
    for (int i = 1; i < m_numFloors; ++i)
        box.addInternalBox(m_floors[i]->GetBoundingBox());
}

void PhysicalMap::Clear(CollisionResult& result)
{
    // The index, object, room and portal are left alone, so a cleared copy of an older result
    // still carries them.
    result.position = vector3d<float>(0, 0, 0);
    result.triangle = triangle3d<float>();
    result.distance = -1.f;
    result.type = k_hitNone;
}

PhysicalMap::CollisionResult PhysicalMap::CollideFloor(const vector3d<float>& start, int floor, bool offsetEdge) const
{
    CollisionResult result;
    Clear(result);
    int first = 0;
    // Without floors this is -1 and the loop below never runs.
    int last = m_numFloors - 1;
    vector3d<float> cast = start;
    if (floor != -1)
    {
        if (floor < 0 || floor >= m_numFloors)
            return result;
        first = last = floor;
        // The caller's height is ignored here. With a box top of 50 the cast starts at 60, so a
        // surface at 48 gives distance 12.
        cast.Y = m_floors[floor]->GetBoundingBox().MaxEdge.Y + 10.f;
    }
    bool found = false;
    for (int i = first; i <= last; ++i)
    {
        if (offsetEdge)
        {
            // Each floor has its own grid, so the shift made for the previous floor is undone
            // first.
            cast.X = start.X;
            cast.Z = start.Z;
            OffsetGridEdge(cast, i);
        }
        float distance = 0.f;
        triangle3d<float> triangle;
        if (!m_floors[i]->Collide(cast, distance, triangle))
            continue;
        // On equal distances the lower floor stays.
        if (!found || distance < result.distance)
        {
            found = true;
            result.distance = distance;
            result.index = i;
            result.type = k_hitFloor;
            result.triangle = triangle;
        }
    }
    result.position = vector3d<float>(cast.X, cast.Y - result.distance, cast.Z);
    return result;
}

PhysicalMap::CollisionResult PhysicalMap::CollideHighestFloor(const vector3d<float>& point) const
{
    if (m_numFloors == 0)
    {
        CollisionResult result;
        Clear(result);
        return result;
    }
    float top = m_floors[0]->GetBoundingBox().MaxEdge.Y;
    for (int i = 1; i < m_numFloors; ++i)
        top = std::fmax(top, m_floors[i]->GetBoundingBox().MaxEdge.Y);
    // The margin of 10 keeps the distance above 0 even at the very top; IsHit counts a distance of
    // 0 as a miss.
    return CollideFloor(vector3d<float>(point.X, top + 10.f, point.Z), -1, false);
}

PhysicalMap::CollisionResult PhysicalMap::RetestFloor(const vector3d<float>& start, const CollisionResult& previous,
                                                      bool offsetEdge) const
{
    CollisionResult result = previous;
    const int floor = previous.index;
    // A stale triangle of a miss, or a floor index from elsewhere, must not be trusted.
    if (!previous.IsHit() || previous.type != k_hitFloor || floor < 0 || floor >= m_numFloors)
    {
        Clear(result);
        return result;
    }
    vector3d<float> cast = start;
    if (offsetEdge)
        OffsetGridEdge(cast, floor);
    vector3d<float> hit;
    // This spares the tree search while the point stays over the same triangle; index, type and
    // triangle then carry over from the copy.
    if (previous.triangle.getIntersectionWithLine(cast, vector3d<float>(0, -1, 0), hit))
    {
        result.position = hit;
        result.distance = hit.getDistanceFrom(cast);
        return result;
    }
    float distance = -1.f;
    // Only the previous floor is tried, so a point that has moved onto another floor gets a miss
    // here. A hit replaces the stored triangle for the next retest.
    if (m_floors[floor]->Collide(cast, distance, result.triangle))
    {
        result.distance = distance;
        result.position = vector3d<float>(cast.X, cast.Y - distance, cast.Z);
    }
    else
    {
        result.distance = -1.f;
        result.type = k_hitNone;
    }
    return result;
}

void PhysicalMap::OffsetGridEdge(vector3d<float>& point, int floor) const
{
    Gameplay* gameplay = Gameplay::s_instance;
    World* world = gameplay ? gameplay->GetWorld() : nullptr;
    PathFinding* finder = world ? world->GetPathFinding() : nullptr;
    // A tile size of at least 1 also keeps the divisions below valid.
    if (!finder || finder->GetTileSize() < 1)
        return;
    const float ts = static_cast<float>(finder->GetTileSize());
    auto walkable = [&](float x, float z) { return (*finder->GetRealTile(floor, x, z) & PathFindingGrid::k_walkable) != 0; };
    // Sampled once, 1 unit away from zero on both axes, before anything moves.
    const bool current = walkable(point.X > 0 ? point.X + 1 : point.X - 1, point.Z > 0 ? point.Z + 1 : point.Z - 1);

    // One axis: `value` is moved, `read` samples the neighbour with the moved value.
    auto offsetAxis = [&](float& value, const auto& read) {
        if (!std::isfinite(value))
            return;
        // Distance from the tile edge on the side nearer zero; edges are taken to lie at multiples
        // of the tile size.
        const float f = std::fabs(std::fmod(value, ts));
        const float whole = std::trunc(value / ts);
        // With tiles of 50, a value of 101 has f = 1 and whole = 2, so 99 is sampled. If only the
        // current tile is walkable the value becomes 102; if only the neighbour is, 98.
        if (f < 2.f)
        {
            const float step = value > 0 ? -2.f : 2.f;
            if (read(value + step) != current)
                value = ts * whole + (current ? -step : step);
        }
        else if (ts - f < 2.f)
        {
            // The edge farther from zero: 148.5 with tiles of 50 samples 150.5 against the edge at
            // 150, and ends at 148 or 152. Zero itself counts as negative, as in the sample above.
            const float step = value > 0 ? 2.f : -2.f;
            const float edge = ts * (whole + (value > 0 ? 1.f : -1.f));
            if (read(value + step) != current)
                value = edge + (current ? -step : step);
        }
    };
    offsetAxis(point.X, [&](float x) { return walkable(x, point.Z); });
    // Runs after X and reads the already shifted X, so at a corner the second test is made from
    // the corrected column.
    offsetAxis(point.Z, [&](float z) { return walkable(point.X, z); });
}
