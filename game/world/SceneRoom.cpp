/*
 * Divides a level into rooms joined by portals, and answers which portals the camera sees through,
 * where a ray hits a room and which game objects stand in it. A room owns its portals and
 * remembers only its first object; the others follow that one in the world's object list. Portals
 * are upright rectangles that lead to a destination room, and linking two of them settles their
 * normals and boxes with the help of the manager's room lookup. A visibility walk hands one
 * frustum from portal to portal, each narrowing its sides. Segment groups must be set before the
 * collision tree, and scene nodes freed after both.
 */
#include "game/world/SceneRoom.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/ISceneNodeAnimator.h"
#include "engine/core/os.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/COctTreeTriangleSelector.h"
#include "engine/scene/ICameraSceneNode.h"
#include "engine/scene/IMeshSceneNode.h"
#include "engine/scene/ISceneCollisionManager.h"
#include "engine/scene/ISceneNode.h"
#include "engine/scene/SViewFrustum.h"
#include "game/app/Application.h"
#include "game/objects/GameObject.h"
#include "game/objects/GameObjectList.h"
#include "game/world/CustomColladaFactory.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/SceneNodeWalk.h"
#include "game/world/SceneObject.h"
#include "game/world/CustomOctTreeTriangleSelector.h"
#include "game/world/ManualBatch.h"
#include "game/world/RoomDescriptor.h"
#include "game/world/World.h"

using korin::core::aabbox3d;
using korin::core::vector3d;
using korin::scene::ISceneNode;

namespace {

// The portal walk and the visibility masks stop at the far layer's distance.
constexpr float k_farDistanceSQ = 6500.0f * 6500.0f;

// Depth first: a child is tested before its own subtree, and that subtree before the next sibling.
// The starting node itself is not tested.
const ISceneNode* firstNodeOfType(const ISceneNode* node, korin::scene::E_SCENE_NODE_TYPE type)
{
    if (!node)
        return nullptr;
    for (const ISceneNode& child : node->getChildren())
    {
        if (child.getType() == type)
            return &child;
        if (const ISceneNode* found = firstNodeOfType(&child, type))
            return found;
    }
    return nullptr;
}

// Null when the manager, its world or the world's list is missing, so callers need a single check.
GameObjectList* worldObjectList(const CustomSceneManager* manager)
{
    World* world = manager ? manager->GetWorld() : nullptr;
    return world ? world->GetGameObjectList() : nullptr;
}

} // namespace

// ---- Portal frustum ---------------------------------------------------------------------------

SPortalViewFrustum::SPortalViewFrustum(const korin::scene::SViewFrustum& frustum)
{
    // Portals are upright and are tested only against near, left and right, so the top, bottom and
    // far planes are left out. Narrowing works on these copies and not on the camera's frustum.
    planes[k_near] = frustum.planes[korin::scene::SViewFrustum::VF_NEAR_PLANE];
    planes[k_left] = frustum.planes[korin::scene::SViewFrustum::VF_LEFT_PLANE];
    planes[k_right] = frustum.planes[korin::scene::SViewFrustum::VF_RIGHT_PLANE];
}

// ---- Boxed node -------------------------------------------------------------------------------

BoxedNode::BoxedNode(ISceneNode* node, CustomSceneManager* manager)
    : m_sceneManager(manager), m_node(node), m_segmentGroup(nullptr), m_position(0, 0, 0),
      m_box(-1, -1, -1, 1, 1, 1)
{
    // Without a node, as for a bypass portal, the object keeps position zero and the box from -1
    // to 1.
    if (!m_node)
        return;
    // This reference is given back in FreeSceneNode. Position and box are taken once here, so they
    // remain usable after the node is freed but do not follow a node that moves later.
    m_node->grab();
    m_position = m_node->getAbsolutePosition();
    m_box = m_node->getTransformedBoundingBox();
}

// Derived parts are already gone at this point, so the base version is named outright. After an
// earlier FreeSceneNode the call does nothing.
BoxedNode::~BoxedNode() { BoxedNode::FreeSceneNode(); }

void BoxedNode::InitSegmentGroup(ManualBatchSceneNode& batch)
{
    m_segmentGroup = m_node ? batch.GetSegmentGroup(m_node) : nullptr;
}

void BoxedNode::FreeSceneNode()
{
    if (!m_node)
        return;
    // remove() makes the parent let go of the node; the reference taken in the constructor keeps
    // it alive until drop(). Clearing the pointer makes a second call harmless.
    m_node->remove();
    m_node->drop();
    m_node = nullptr;
}

// ---- Room -------------------------------------------------------------------------------------

SceneRoom::SceneRoom(ISceneNode* node, CustomSceneManager* manager)
    : BoxedNode(node, manager), m_firstObject(nullptr), m_portals(), m_portalCount(0), m_lodNode(nullptr),
      m_lodSegmentGroup(nullptr), m_dynamicAnimator(nullptr), m_collisionNode(nullptr), m_renderedFrame(-1),
      m_collidedFrame(-1), m_active(false), m_descriptor(nullptr)
{
    const Application* app = Application::s_instance;
    // Without drawing there is no room batch to take the collision from: the room's own mesh
    // gives it at once.
    if (app && app->IsNullDriver())
    {
        if (ISceneNode* meshNode = FindMeshNode())
        {
            korin::scene::IMeshSceneNode* meshSceneNode = dynamic_cast<korin::scene::IMeshSceneNode*>(meshNode);
            const boost::intrusive_ptr<korin::scene::IMesh> mesh =
                meshSceneNode ? meshSceneNode->getMesh() : boost::intrusive_ptr<korin::scene::IMesh>();
            if (mesh)
                if (ISceneNode* collision = CreateCollisionNode(meshNode))
                {
                    // The new selector starts with one reference held here. Dropping it after the
                    // hand-over leaves the collision node as its owner.
                    auto* selector = new korin::scene::COctTreeTriangleSelector(mesh.get(), collision, 32, false);
                    collision->setTriangleSelector(selector);
                    selector->drop();
                }
        }
    }
    // With no application object the HD nodes are hidden as well; they stay only when room detail
    // is expressly on.
    if (m_node && !(app && app->UseRoomDetail()))
        SceneObject::HideNodesWithSubStr(m_node, "HD");
}

SceneRoom::~SceneRoom()
{
    // Each portal's destructor unhooks its partner in the neighbouring room and the objects
    // standing in it, so neither is left pointing at a deleted portal.
    for (int i = 0; i < m_portalCount; ++i)
        delete m_portals[i];
    m_portalCount = 0;
    delete m_descriptor;
    m_descriptor = nullptr;
    if (m_dynamicAnimator)
        m_dynamicAnimator->drop();
    m_dynamicAnimator = nullptr;
    // The collision node hangs under the scene root and not under the room's node, so freeing the
    // room's node does not take it along. The drop answers the grab in CreateCollisionNode.
    if (m_collisionNode)
    {
        m_collisionNode->remove();
        m_collisionNode->drop();
        m_collisionNode = nullptr;
    }
}

ISceneNode* SceneRoom::FindMeshNode() const
{
    if (!m_node)
        return nullptr;
    // For a node named "room_hall_a" the search starts below "room_hall_a_PIVOT"; if no such node
    // exists, it covers the whole room.
    const std::string pivotName = std::string(m_node->getName()) + "_PIVOT";
    const ISceneNode* under = m_node->getSceneNodeFromName(pivotName.c_str());
    if (!under)
        under = m_node;
    return const_cast<ISceneNode*>(firstNodeOfType(under, korin::scene::ESNT_COLLADA_MESH));
}

// Overwrites m_collisionNode, so it may run only while the room has none: the constructor starts
// from null and InitOctTree checks first.
ISceneNode* SceneRoom::CreateCollisionNode(ISceneNode* meshNode)
{
    if (!m_sceneManager || !meshNode)
        return nullptr;
    ISceneNode* root = m_sceneManager->getRootSceneNode();
    ISceneNode* collision = m_sceneManager->addSceneNode("empty", root);
    if (!collision)
    {
        // The manager made no node, so one is built by hand; after the drop it is held by the root
        // alone, as a child should be.
        collision = new korin::scene::CEmptySceneNode();
        root->addChild(collision);
        collision->drop();
    }
    collision->setName("RoomCollision");
    // The parent is the scene root, so the mesh's absolute transformation can serve as the
    // relative one. The update that follows brings the node's absolute transformation in line at
    // once.
    collision->setRelativeTransformation(meshNode->getAbsoluteTransformation());
    collision->updateAbsolutePosition(false);
    collision->grab();
    m_collisionNode = collision;
    return collision;
}

// Does nothing if the constructor has already made a collision node from the room's own mesh.
// InitSegmentGroup has to come first, because m_segmentGroup is the fallback when the mesh node
// has no group in the batch.
void SceneRoom::InitOctTree(ManualBatchSceneNode& batch)
{
    if (GetType() != k_typeRoom || m_collisionNode)
        return;
    ISceneNode* meshNode = FindMeshNode();
    const BatchSegmentGroup* group = meshNode ? batch.GetSegmentGroup(meshNode) : nullptr;
    if (!group)
        group = m_segmentGroup;
    if (!group)
        return;
    ISceneNode* collision = CreateCollisionNode(meshNode ? meshNode : m_node);
    if (!collision)
        return;
    auto* selector = new CustomOctTreeTriangleSelector(batch.getBatchMesh().get(), group);
    collision->setTriangleSelector(selector);
    selector->drop();
}

// Also null when the constructor built the engine's own selector, since the cast then fails.
const CustomOctTreeTriangleSelector* SceneRoom::GetOctTree() const
{
    return m_collisionNode ? dynamic_cast<const CustomOctTreeTriangleSelector*>(m_collisionNode->getTriangleSelector())
                           : nullptr;
}

void SceneRoom::InitSegmentGroup(ManualBatchSceneNode& batch)
{
    BoxedNode::InitSegmentGroup(batch);
    m_lodSegmentGroup = m_lodNode ? batch.GetSegmentGroup(m_lodNode) : nullptr;
}

// Frees the nodes of the room and its portals but keeps the objects themselves, which go on
// working from stored boxes and corners. Whatever reads the node's name or children, such as
// FindMeshNode and InitDynamicNodeAnimator, has to run before. The collision node stays, so rays
// still hit the room.
void SceneRoom::FreeSceneNode()
{
    BoxedNode::FreeSceneNode();
    if (m_lodNode)
    {
        m_lodNode->remove();
        m_lodNode = nullptr;
    }
    for (int i = 0; i < m_portalCount; ++i)
        m_portals[i]->FreeSceneNode();
}

// Takes ownership of the portal even when it refuses it: a portal beyond the limit is deleted, so
// the caller must not touch the pointer after false.
bool SceneRoom::AddPortal(ScenePortal* portal)
{
    if (!portal)
        return false;
    if (m_portalCount >= k_maxPortals)
    {
        // The visibility masks name at most 32 portals of a room.
        korin::os::Printer::log("SceneRoom::AddPortal: a room holds at most 32 portals; portal refused",
                                m_node ? m_node->getName() : "", korin::ELL_WARNING);
        delete portal;
        return false;
    }
    m_portals[m_portalCount++] = portal;
    return true;
}

void SceneRoom::AddDynamicNode(ISceneNode* node)
{
    if (node)
        m_dynamicNodes.push_back(node);
}

void SceneRoom::InitDynamicNodeAnimator(ISceneNode* dynamicRoot, korin::collada::CColladaDatabase& database)
{
    // The room name's second token: "room_hall_x" gives "_hall".
    const char* name = m_node ? m_node->getName() : "";
    const char* first = std::strchr(name, '_');
    std::string filter = "_";
    if (first)
    {
        // Without a second underscore the rest of the name is taken, so "room_hall" also gives
        // "_hall". With no underscore the filter stays "_".
        const char* end = std::strchr(first + 1, '_');
        filter.append(first + 1, end ? static_cast<std::size_t>(end - (first + 1)) : std::strlen(first + 1));
    }
    // The filter sits on a factory shared by the whole program, so it is set just around this one
    // construction and reset before any return; otherwise later animators would be filtered too.
    CustomColladaFactory::factory.setAnimatorStaticFilter(filter.c_str());
    korin::scene::ISceneNodeAnimator* built = database.constructAnimator();
    CustomColladaFactory::factory.resetAnimatorStaticFilter();
    korin::collada::ISceneNodeAnimator* animator = dynamic_cast<korin::collada::ISceneNodeAnimator*>(built);
    if (!animator || animator->getLength() < 1.0f)
    {
        // The drop goes through built, as animator is null when the cast failed. An animator from
        // an earlier call stays in use.
        if (built)
            built->drop();
        return;
    }
    if (m_dynamicAnimator)
        m_dynamicAnimator->drop();
    // Keeps the reference that came from constructAnimator; the destructor or the next successful
    // call drops it.
    m_dynamicAnimator = animator;
    m_dynamicAnimator->setTimelineCtrl(nullptr);
    m_dynamicAnimator->onBind(dynamicRoot);
}

void SceneRoom::AnimateDynamicNode(ISceneNode* node, std::uint32_t timeMs)
{
    if (m_dynamicAnimator)
        m_dynamicAnimator->animateNode(node, timeMs);
}

// distanceSQ is purely a result: the first portal is taken whatever value came in, and it stays
// unchanged when null is returned. On equal distances the portal added first wins.
ScenePortal* SceneRoom::FindClosestPortal(const vector3d<float>& point, float& distanceSQ) const
{
    ScenePortal* closest = nullptr;
    for (int i = 0; i < m_portalCount; ++i)
    {
        ScenePortal* portal = m_portals[i];
        if (portal->GetType() != ScenePortal::k_typePortal)
            continue;
        const float d = portal->GetDistanceSQFromPosition(point);
        if (!closest || d < distanceSQ)
        {
            closest = portal;
            distanceSQ = d;
        }
    }
    return closest;
}

// The first match in order of adding wins. Boxes of paired portals are deeper than the opening, so
// a point slightly in front of it counts as inside.
ScenePortal* SceneRoom::PickPortal(const vector3d<float>& point) const
{
    for (int i = 0; i < m_portalCount; ++i)
        if (m_portals[i]->GetType() == ScenePortal::k_typePortal && m_portals[i]->GetBox().isPointInside(point))
            return m_portals[i];
    return nullptr;
}

// Depth 0 looks at the room's own portals only. With A joined to B and B to C, A finds C at depth
// 1 through B. Visited rooms are not marked, so a path may turn back, and depth alone ends the
// recursion; the work grows steeply with it. Closed portals count as well.
bool SceneRoom::IsAdjacent(const SceneRoom* room, int depth) const
{
    for (int i = 0; i < m_portalCount; ++i)
        if (m_portals[i]->GetDestination() == room)
            return true;
    if (depth < 1)
        return false;
    for (int i = 0; i < m_portalCount; ++i)
    {
        const SceneRoom* next = m_portals[i]->GetDestination();
        if (next && next->IsAdjacent(room, depth - 1))
            return true;
    }
    return false;
}

bool SceneRoom::CollideRay(const vector3d<float>& origin, const vector3d<float>& direction, float& distance,
                           korin::core::triangle3d<float>& triangle, vector3d<float>& point)
{
    korin::scene::ITriangleSelector* selector = m_collisionNode ? m_collisionNode->getTriangleSelector() : nullptr;
    if (!selector)
        return false;
    // The length of direction is the reach of the ray: it is not normalised, and nothing beyond
    // origin + direction is hit.
    const korin::core::line3d<float> segment(origin, origin + direction);
    // The batch's oct-tree tests the segment itself; the engine's (null driver) goes through
    // the collision manager.
    if (auto* batched = dynamic_cast<CustomOctTreeTriangleSelector*>(selector))
    {
        if (!batched->getOneTriangle(segment, point, triangle))
            return false;
    }
    else
    {
        korin::scene::ISceneCollisionManager* collision =
            m_sceneManager ? m_sceneManager->getSceneCollisionManager() : nullptr;
        if (!collision || !collision->getCollisionPoint(segment, selector, point, triangle))
            return false;
    }
    // A plain distance, not a squared one as in the portal methods; it is written only on a hit.
    distance = origin.getDistanceFrom(point);
    return true;
}

// Keeps a room's objects side by side in the world list, which GetObjectRun depends on. With F
// first and the run F, A, adding C gives F, C, A.
void SceneRoom::AddObject(GameObject* object)
{
    if (!object)
        return;
    // The old room must let go first: it may have to choose a new first object, or take this one
    // out of its run, while the links are still as it knows them.
    if (SceneRoom* previous = object->GetRoom())
        previous->RemoveObject(object);
    object->SetRoom(this);
    if (m_firstObject && m_firstObject != object)
    {
        if (GameObjectList* list = worldObjectList(m_sceneManager))
        {
            list->Remove(object);
            list->InsertAfter(object, m_firstObject);
        }
    }
    else
        m_firstObject = object;
}

// Rebuilt only when the link generation has changed since the last call. The walk stops at the
// first object recorded in another room, so an object outside the unbroken run would be missed.
// The reference shows new contents after a rebuild.
const std::vector<GameObject*>& SceneRoom::GetObjectRun()
{
    const std::uint64_t generation = GameObject::GetLinkGeneration();
    if (m_objectRunGeneration != generation)
    {
        m_objectRun.clear();
        for (GameObject* object = m_firstObject; object && object->GetRecordedRoom() == this; object = object->GetNext())
            m_objectRun.push_back(object);
        m_objectRunGeneration = generation;
    }
    return m_objectRun;
}

void SceneRoom::RemoveObject(GameObject* object)
{
    if (!object)
        return;
    if (object == m_firstObject)
    {
        GameObject* next = object->GetNext();
        // The first object can stay where it is in the list, because the run now simply starts one
        // later. If the next object belongs to another room, this room is empty.
        m_firstObject = next && next->GetRoom() == this ? next : nullptr;
    }
    else if (GameObjectList* list = worldObjectList(m_sceneManager))
    {
        // An object inside the run has to be moved away: in F, O, A a roomless O would end the
        // walk from F and hide A.
        list->Remove(object);
        list->Add(object, false);
    }
    object->SetRoom(nullptr);
}

// ---- Portal -----------------------------------------------------------------------------------

ScenePortal::ScenePortal(ISceneNode* node, SceneRoom* destination, CustomSceneManager* manager)
    : BoxedNode(node, manager), m_destination(destination), m_partner(nullptr), m_visibilityMask(-1), m_normal(0, 0, 1),
      m_cameraDistanceSQ(0.0f), m_open(true), m_borderObjects(), m_borderObjectCount(0)
{
    // Gives the corners their first values. The normal's sign is provisional until LinkPortals
    // finds out on which side each room lies.
    SetQuadFromBox(m_box);
}

ScenePortal::~ScenePortal()
{
    // Objects standing in the opening forget it.
    for (int i = 0; i < m_borderObjectCount; ++i)
        if (m_borderObjects[i] && m_borderObjects[i]->GetPortal() == this)
            m_borderObjects[i]->SetPortal(nullptr);
    // The partner is cleared only if it still points back here, so that a pairing it has since
    // made with another portal survives.
    if (m_partner && m_partner->m_partner == this)
        m_partner->m_partner = nullptr;
}

// Flattens the box to an upright rectangle halfway through its thinner horizontal side: 200 wide
// in X and from 40 to 60 in Z gives a rectangle at z = 50 facing along Z. Equal sides take the X
// normal. Corners 0 and 3 are always the two lower ends, which the distance test relies on.
void ScenePortal::SetQuadFromBox(const aabbox3d<float>& box)
{
    const vector3d<float>& lo = box.MinEdge;
    const vector3d<float>& hi = box.MaxEdge;
    if (hi.X - lo.X > hi.Z - lo.Z)
    {
        const float z = (lo.Z + hi.Z) * 0.5f;
        m_normal.set(0, 0, 1);
        m_corners[0].set(lo.X, lo.Y, z);
        m_corners[1].set(lo.X, hi.Y, z);
        m_corners[2].set(hi.X, hi.Y, z);
        m_corners[3].set(hi.X, lo.Y, z);
    }
    else
    {
        const float x = (lo.X + hi.X) * 0.5f;
        m_normal.set(1, 0, 0);
        m_corners[0].set(x, lo.Y, lo.Z);
        m_corners[1].set(x, hi.Y, lo.Z);
        m_corners[2].set(x, hi.Y, hi.Z);
        m_corners[3].set(x, lo.Y, hi.Z);
    }
}

vector3d<float> ScenePortal::CameraPosition() const
{
    const korin::scene::ICameraSceneNode* camera = m_sceneManager ? m_sceneManager->getActiveCamera() : nullptr;
    return camera ? camera->getAbsolutePosition() : vector3d<float>(0, 0, 0);
}

void ScenePortal::Open()
{
    // Along the partner chain from this portal, up to the first that already is open.
    for (ScenePortal* p = this; p && !p->m_open; p = p->m_partner)
        p->m_open = true;
}

// Two paired portals point at each other; the loop still ends, because it comes back to a portal
// whose flag it has already changed.
void ScenePortal::Close()
{
    for (ScenePortal* p = this; p && p->m_open; p = p->m_partner)
        p->m_open = false;
}

bool ScenePortal::AddObject(GameObject* object)
{
    if (!object)
        return false;
    // Leaving the old portal first keeps an object in one portal at a time and lets it re-enter a
    // full one it already stood in. If the new portal is full, the object ends up in none.
    if (ScenePortal* previous = object->GetPortal())
        previous->RemoveObject(object);
    if (m_borderObjectCount >= k_maxBorderObjects)
    {
        korin::os::Printer::log("ScenePortal::AddObject: a portal holds at most 16 objects; object refused",
                                korin::ELL_WARNING);
        return false;
    }
    m_borderObjects[m_borderObjectCount++] = object;
    object->SetPortal(this);
    return true;
}

void ScenePortal::RemoveObject(GameObject* object)
{
    for (int i = 0; i < m_borderObjectCount; ++i)
        if (m_borderObjects[i] == object)
        {
            // The last entry fills the gap, so the array stays dense but its order changes. An
            // object that is not here is left alone.
            m_borderObjects[i] = m_borderObjects[--m_borderObjectCount];
            m_borderObjects[m_borderObjectCount] = nullptr;
            object->SetPortal(nullptr);
            return;
        }
}

// Moves the corners only. m_box stays where it is until PairWithPortal rebuilds it, and
// LinkPortals makes use of that.
void ScenePortal::MoveCenter(const vector3d<float>& point)
{
    const vector3d<float> delta = point - GetCenter();
    for (vector3d<float>& corner : m_corners)
        corner += delta;
}

// True when the camera is on the side the normal points away from, or exactly level with the
// opening; height is ignored. With normal (0, 0, 1), centre z = 50 and camera z = 0 the product is
// -50, so it faces.
bool ScenePortal::IsFacingCamera() const
{
    const vector3d<float> camera = CameraPosition();
    const vector3d<float> centre = GetCenter();
    return !(m_normal.X * (camera.X - centre.X) + m_normal.Z * (camera.Z - centre.Z) > 0);
}

// Horizontal distance only: the point is clamped to the span between corners 0 and 3. For a
// rectangle from x = 0 to 100 at z = 50, the point x = 130, z = 10 gives 40² + 30² = 2500.
float ScenePortal::GetDistanceSQFromPosition(const vector3d<float>& p) const
{
    const vector3d<float>& c0 = m_corners[0];
    const vector3d<float>& c3 = m_corners[3];
    if (m_normal.X == 0)
    {
        const float x = std::min(std::max(p.X, std::min(c0.X, c3.X)), std::max(c0.X, c3.X));
        return (c0.Z - p.Z) * (c0.Z - p.Z) + (x - p.X) * (x - p.X);
    }
    const float z = std::min(std::max(p.Z, std::min(c0.Z, c3.Z)), std::max(c0.Z, c3.Z));
    return (z - p.Z) * (z - p.Z) + (c0.X - p.X) * (c0.X - p.X);
}

// Tests the padded box rather than the rectangle, then whether the end point is on the side of the
// normal. Where the movement started is not checked.
bool ScenePortal::IsCrossingPortal(const vector3d<float>& from, const vector3d<float>& to) const
{
    float enter = 0, leave = 1;
    if (!m_box.intersectsWithSegment(korin::core::line3d<float>(from, to), enter, leave))
        return false;
    return (to - GetCenter()).dotProduct(m_normal) > 0;
}

bool ScenePortal::GetIntersectionWithLine(const korin::core::line3d<float>& line, vector3d<float>& point,
                                          float& distanceSQ, korin::core::triangle3d<float>& triangle) const
{
    float enter = 0, leave = 1;
    if (!m_box.intersectsWithSegment(line, enter, leave))
        return false;
    korin::core::triangle3d<float> halves[2];
    // The corner order is picked so that the cross product of a triangle's edges points the way of
    // the portal's normal; the triangle handed back keeps that facing.
    if (m_normal.X > 0 || m_normal.Z < 0)
    {
        halves[0].set(m_corners[0], m_corners[1], m_corners[2]);
        halves[1].set(m_corners[2], m_corners[3], m_corners[0]);
    }
    else
    {
        halves[0].set(m_corners[1], m_corners[0], m_corners[2]);
        halves[1].set(m_corners[3], m_corners[2], m_corners[0]);
    }
    const float lengthSQ = line.getLengthSQ();
    vector3d<float> direction = line.getVector();
    direction.normalize();
    for (const korin::core::triangle3d<float>& half : halves)
    {
        vector3d<float> hit;
        if (!half.getIntersectionWithLine(line.start, direction, hit))
            continue;
        // The triangle test takes an endless line, so a hit must be nearer than the segment's
        // length to both ends. With length 10, a hit 3 behind the start passes the first test (9 <
        // 100) but fails the second (169).
        if (hit.getDistanceFromSQ(line.start) < lengthSQ && hit.getDistanceFromSQ(line.end) < lengthSQ)
        {
            point = hit;
            distanceSQ = hit.getDistanceFromSQ(line.start);
            triangle = half;
            return true;
        }
    }
    return false;
}

// Steps along direction until a room is found, then on until it ends. Null means neither of the
// two rooms was met first, or the walk passed straight from one into the other. Both walks share
// one distance budget, and step must be positive, as it alone ends them. The caller's point is
// moved along.
SceneRoom* ScenePortal::ChooseRoom(vector3d<float>& point, const vector3d<float>& direction, float step,
                                   float maxDistance, SceneRoom* roomX, SceneRoom* roomY, CustomSceneManager& manager)
{
    SceneRoom* room = manager.PickRoom(point);
    float travelled = 0;
    while (!room && travelled < maxDistance && maxDistance > 0)
    {
        point += direction * step;
        room = manager.PickRoom(point);
        travelled += step;
    }
    if (room != roomX && room != roomY)
        return nullptr;
    while (travelled < maxDistance)
    {
        point += direction * step;
        SceneRoom* next = manager.PickRoom(point);
        travelled += step;
        if (next != room)
        {
            if ((room == roomX && next == roomY) || (room == roomY && next == roomX))
                return nullptr;
            return room;
        }
    }
    return room;
}

bool ScenePortal::LinkPortals(ScenePortal& a, ScenePortal& b)
{
    CustomSceneManager* manager = a.m_sceneManager;
    if (!manager)
        return false;
    // Crosswise on purpose: b leads back to the room that a stands in.
    SceneRoom* roomA = b.m_destination;
    SceneRoom* roomB = a.m_destination;
    const vector3d<float> middle = a.GetCenter();
    vector3d<float> normal = a.m_normal;
    vector3d<float> snapped = middle;
    manager->SnapBetweenRoomTiles(snapped, normal);
    a.MoveCenter(snapped);
    b.MoveCenter(snapped);

    SceneRoom* found = nullptr;
    for (int i = 0; i < 2 && !found; ++i)
        for (int j = 0; j < 2 && !found; ++j)
        {
            // The normal flips after each failure, so the probes start 50 ahead, 50 behind, 150
            // ahead and 150 behind the snapped centre.
            vector3d<float> probe = snapped + normal * ((static_cast<float>(i) + 0.5f) * 100.0f);
            found = ChooseRoom(probe, normal, 100.0f, 400.0f, roomA, roomB, *manager);
            if (!found)
                normal = -normal;
        }
    // Neither room on either side: the portals stay unpaired, with the normals they were built
    // with, on the snapped centre.
    if (!found)
        return false;

    ScenePortal* tested;
    if (found == roomB)
    {
        // The normal points into the room that was found. Each portal gets the direction leading
        // into its own destination, which the facing tests rely on.
        a.m_normal = normal;
        b.m_normal = -normal;
        tested = &b;
    }
    else
    {
        a.m_normal = -normal;
        b.m_normal = normal;
        tested = &a;
    }
    vector3d<float> probe = snapped + tested->m_normal * 50.0f;
    // ChooseRoom has moved probe. If it walked all four steps without meeting a room, probe went
    // from 50 to 450 and the portal's centre shifts by 400, so that the pair spans the gap.
    if (!ChooseRoom(probe, tested->m_normal, 100.0f, 400.0f, roomA, roomB, *manager))
        tested->MoveCenter(probe - tested->m_normal * 50.0f);

    // Pairing must come before the move back: the boxes are built around the snapped, perhaps
    // separated rectangles and keep that extent while the corners return to the original middle.
    a.PairWithPortal(b);
    b.PairWithPortal(a);
    a.MoveCenter(middle);
    b.MoveCenter(middle);
    return true;
}

// Sets one direction of the link only. The box encloses both rectangles, plus 75 along the normal
// and 25 sideways: rectangles at z = 50 from x = 0 to 100 give z from -25 to 125 and x from -25 to
// 125. The height is not padded.
void ScenePortal::PairWithPortal(ScenePortal& other)
{
    m_partner = &other;
    aabbox3d<float> box(m_corners[0]);
    for (int i = 1; i < 4; ++i)
        box.addInternalPoint(m_corners[i]);
    for (const vector3d<float>& corner : other.m_corners)
        box.addInternalPoint(corner);
    if (std::fabs(m_normal.X) > std::fabs(m_normal.Z))
    {
        box.MinEdge.X -= 75;
        box.MaxEdge.X += 75;
        box.MinEdge.Z -= 25;
        box.MaxEdge.Z += 25;
    }
    else
    {
        box.MinEdge.Z -= 75;
        box.MaxEdge.Z += 75;
        box.MinEdge.X -= 25;
        box.MaxEdge.X += 25;
    }
    m_box = box;
}

// Tells whether the portal can be seen through, and if so narrows the frustum's sides to the
// opening for the portals behind it. The squared camera distance is stored on the way, also when
// the answer is false.
bool ScenePortal::IntersectViewFrustum(SPortalViewFrustum& frustum)
{
    const vector3d<float> camera = CameraPosition();
    // A camera standing in the opening sees through it whatever the planes say, and the frustum is
    // left as it is.
    if (m_box.isPointInside(camera))
    {
        m_cameraDistanceSQ = 0;
        return true;
    }
    const vector3d<float> centre = GetCenter();
    m_cameraDistanceSQ = (camera.X - centre.X) * (camera.X - centre.X) + (camera.Z - centre.Z) * (camera.Z - centre.Z);
    if (m_cameraDistanceSQ > k_farDistanceSQ)
        return false;

    const float tolerance = SPortalViewFrustum::k_tolerance;
    int codes[4];
    int flags = 0;
    for (int k = 0; k < 4; ++k)
    {
        const float d0 = frustum.planes[SPortalViewFrustum::k_near].getDistanceTo(m_corners[k]);
        const float d1 = frustum.planes[SPortalViewFrustum::k_left].getDistanceTo(m_corners[k]);
        const float d2 = frustum.planes[SPortalViewFrustum::k_right].getDistanceTo(m_corners[k]);
        int code;
        // Positive distances lie outside a plane. A corner past the near plane gets 1 (out on the
        // left), 4 (out on the right) or 2 (in view). One short of it gets 8, plus 0x10 if out on
        // the left and 0x20 if out on the right.
        if (!(d0 > tolerance))
            code = d1 > tolerance ? 1 : d2 > tolerance ? 4 : 2;
        else
        {
            code = d1 > tolerance ? 24 : 8;
            if (d2 > tolerance)
                code |= 0x20;
        }
        codes[k] = code;
        flags |= code;
    }
    // Only the bits of corners past the near plane remain; zero means that all four are short of
    // it.
    const int front = flags & ~0x38;
    if (front == 0)
        return false;
    // The camera is on the destination's side, so the portal is seen from behind. The test is
    // skipped when a corner is short of the near plane, since the camera may be right at the
    // opening.
    if ((flags & 0x38) == 0 && m_normal.X * (camera.X - centre.X) + m_normal.Z * (camera.Z - centre.Z) > 0)
        return false;
    // Every corner past the near plane is out on the left, so the opening can cross the view only
    // if a nearer corner is out on the right. The next test mirrors this.
    if (front == 1)
        return (flags & 0x20) != 0;
    if (front == 4)
        return (flags & 0x10) != 0;

    // A portal that reaches beyond a side plane cannot narrow that side; if it passes both, the
    // frustum is already tight.
    const bool leftOut = (flags & 1) || (flags & 0x10);
    const bool rightOut = (flags & 4) || (flags & 0x20);
    if (leftOut && rightOut)
        return true;

    // The corners in view are projected only now that a side plane is to be narrowed: most
    // portals are settled before. Only the clip x and w of a corner are read.
    const korin::core::CMatrix4<float>* viewProjection =
        m_sceneManager ? m_sceneManager->GetCameraViewProjection() : nullptr;
    static const korin::core::CMatrix4<float> identity;
    if (!viewProjection)
        viewProjection = &identity;
    const float* m = viewProjection->pointer();
    float projectedX[4] = {0, 0, 0, 0};
    int leftmost = -1, rightmost = -1;
    for (int k = 0; k < 4; ++k)
    {
        // Corners out of view or short of the near plane are left out, because dividing by their w
        // could put them on the wrong side. If none is in view, both planes stay.
        if (codes[k] != 2)
            continue;
        const vector3d<float>& p = m_corners[k];
        const float clipX = p.X * m[0] + p.Y * m[4] + p.Z * m[8] + m[12];
        const float clipW = p.X * m[3] + p.Y * m[7] + p.Z * m[11] + m[15];
        projectedX[k] = clipW != 0 ? clipX / clipW : clipX;
        if (leftmost < 0 || projectedX[k] < projectedX[leftmost])
            leftmost = k;
        if (rightmost < 0 || projectedX[k] > projectedX[rightmost])
            rightmost = k;
    }
    if (!leftOut && leftmost >= 0)
    {
        const vector3d<float> corner = m_corners[leftmost];
        // Camera, corner and a point straight above it span an upright plane. The right side uses
        // a point below instead, which turns its normal the other way, so outside stays positive
        // for both.
        frustum.planes[SPortalViewFrustum::k_left].setPlane(camera, corner, corner + vector3d<float>(0, 10, 0));
    }
    if (!rightOut && rightmost >= 0)
    {
        const vector3d<float> corner = m_corners[rightmost];
        frustum.planes[SPortalViewFrustum::k_right].setPlane(camera, corner, corner - vector3d<float>(0, 10, 0));
    }
    return true;
}

// ---- Bypass portal ----------------------------------------------------------------------------

ScenePortalBypass::ScenePortalBypass(SceneRoom* destination, CustomSceneManager* manager)
    : ScenePortal(nullptr, destination, manager)
{
}

// Lets the walk through from anywhere: no facing, distance or plane test, and the frustum is
// passed on unchanged. The stored distance is measured to the destination room's position, or to
// the origin without one.
bool ScenePortalBypass::IntersectViewFrustum(SPortalViewFrustum&)
{
    const vector3d<float> camera = CameraPosition();
    const vector3d<float> room = m_destination ? m_destination->GetPosition() : vector3d<float>(0, 0, 0);
    m_cameraDistanceSQ = (camera.X - room.X) * (camera.X - room.X) + (camera.Z - room.Z) * (camera.Z - room.Z);
    return true;
}
