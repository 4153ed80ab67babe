// The frame's registration walk of the game's scene manager: from the camera's room through
// the open portals in view, and the room lookups of a position.

#include <cmath>
#include <cstring>

#include "engine/scene/ICameraSceneNode.h"
#include "engine/scene/ISceneNode.h"
#include "game/app/Application.h"
#include "game/objects/GameObject.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/ManualBatch.h"
#include "game/world/SceneObject.h"
#include "game/world/SceneRoomMap.h"
#include "game/world/World.h"

using korin::core::aabbox3d;
using korin::core::vector3d;
using korin::scene::ICameraSceneNode;
using korin::scene::ISceneNode;

namespace {

// Portals farther than this (squared, horizontally) are not followed, and a multi-room object
// this far goes to the far layer.
constexpr float k_farDistanceSQ = 6500.0f * 6500.0f;
constexpr float k_mainLayerDistance = 6500.0f;

bool beginsWith(const char* name, const char* prefix)
{
    return name && std::strncmp(name, prefix, std::strlen(prefix)) == 0;
}

} // namespace

// Works in a fixed order: the camera's position and room first, then the engine's own registration
// of the rig, then the room walk, which gathers the segments that the batch nodes register at the
// end. Without a camera room the root's children are walked instead.
void CustomSceneManager::registerSceneNodes(ISceneNode*)
{
    GetNewFrameId();
    if (!ActiveCamera)
        return;

    // The camera rig: the ancestor of the final camera that sits right under the root.
    m_cameraRigNode = nullptr;
    // Climbs from the camera's parent until a node sits right under the root; a camera that is
    // itself a child of the root therefore leaves the rig null.
    if (ICameraSceneNode* finalCamera = getFinalActiveCamera())
        for (ISceneNode* node = finalCamera->getParent(); node; node = node->getParent())
            if (node->getParent() == Root)
            {
                m_cameraRigNode = node;
                break;
            }
    if (m_cameraRigNode)
        m_cameraRigNode->onAnimate(m_lastTime);

    CameraPosition = ActiveCamera->getAbsolutePosition();
    // Needs the last frame's position too: a known room changes when the step between the two
    // positions crosses a portal, so the old position is replaced only afterwards.
    m_cameraRoom = UpdateRoomByPortal(m_previousCameraPosition, CameraPosition, m_cameraRoom);
    m_previousCameraPosition = CameraPosition;

    if (m_world)
        m_world->PrepareRenderForCameraDependentObjects();

    // Without a rig the engine's walk starts at the root and takes the whole tree.
    CSceneManager::registerSceneNodes(m_cameraRigNode);

    m_portalViewFrustum = SPortalViewFrustum(*ActiveCamera->getViewFrustum());
    OnRegisterSkyBoxSceneNode();
    m_roomsDrawn = 0;

    if (m_cameraRoom)
    {
        const bool batched = m_batchingEnabled && m_mainBatchNode;
        if (batched)
        {
            // Has to precede the room walk, which hands segments to these nodes; their own
            // registration follows once the segments are in.
            m_mainBatchNode->BeginRegistering();
            if (m_farBatchNode)
                m_farBatchNode->BeginRegistering();
        }
        // The camera's room starts the recursion at distance 0 with a mask of −1, whose 32 bits
        // are all set, so none of its portals is masked out.
        ManuallyRegisterSceneRoom(m_cameraRoom, 0.0f, m_portalViewFrustum, 0x16, -1);
        if (m_alwaysRenderNode)
            for (const ISceneNode& child : m_alwaysRenderNode->getChildren())
                ManuallyRegisterSceneNode(const_cast<ISceneNode*>(&child), m_portalViewFrustum, 0x7, 0);
        for (GameObject* object : m_unroomedObjects)
            if (object && object->ShouldRender())
                ManuallyRegisterGameObject(object, m_portalViewFrustum, 0x6);
        if (batched)
        {
            if (m_mainBatchNode->isVisible() && !isCulled(m_mainBatchNode))
                m_mainBatchNode->onRegisterSceneNode();
            // ManuallyRegisterSegmentGroup and TestCulling read this layer, so it goes back to
            // none as soon as the far node is done.
            m_currentSpecialLayer = k_layerFar;
            if (m_farBatchNode && m_farBatchNode->isVisible() && !isCulled(m_farBatchNode))
                m_farBatchNode->RegisterListed();
            m_currentSpecialLayer = k_layerNone;
        }
    }
    else
    {
        for (auto it = Root->getChildren().begin(); it != Root->getChildren().end();)
        {
            // The next one first: a node's animation may take itself out of the tree.
            ISceneNode* child = const_cast<ISceneNode*>(&*it);
            ++it;
            ManuallyRegisterSceneNode(child, m_portalViewFrustum, 0x7, 0);
        }
    }
}

// Registers a room's objects, dynamic nodes and geometry, then the rooms behind its portals, in
// mutual recursion with ManuallyRegisterScenePortal. cameraDistanceSQ is squared and belongs to
// the portal the room was entered by; bit i of portalMask allows portal i.
void CustomSceneManager::ManuallyRegisterSceneRoom(SceneRoom* room, float cameraDistanceSQ,
                                                   const SPortalViewFrustum& frustum, int flags,
                                                   std::int32_t portalMask)
{
    if (!room)
        return;
    // Marked before the portals are followed, so a portal leading back here finds the room done
    // and the recursion ends.
    room->FlagAsRendered(m_frameId);
    ++m_roomsDrawn;
    room->Activate(nullptr);

    for (GameObject* object = room->GetFirst(); object;)
    {
        if (object->ShouldRender())
            ManuallyRegisterGameObject(object, frustum, flags);
        // The object chain can run on into another room's objects, so the first one with a
        // different room ends the loop.
        GameObject* next = object->GetNext();
        object = next && next->GetRoom() == room ? next : nullptr;
    }

    if (m_dynamicRoot)
        room->AnimateDynamicNode(m_dynamicRoot, m_lastTime);
    for (ISceneNode* node : room->GetDynamicNodes())
        ManuallyRegisterSceneNode(node, frustum, flags, 0);

    ISceneNode* geometry = room->GetSceneNode();
    BatchSegmentGroup* group = room->GetSegmentGroup();
    // Once the room nodes have left the scene the LOD lives on as its segment group.
    if ((room->GetLODSceneNode() || room->GetLODSegmentGroup()) && m_roomLODDistanceSQ < cameraDistanceSQ)
    {
        geometry = room->GetLODSceneNode();
        group = room->GetLODSegmentGroup();
    }
    // 6500 squared is 42,250,000, so a multi-room object entered through a portal 7000 away
    // (49,000,000) goes to the far layer, where TestCulling applies no distance limit.
    if (room->GetType() == SceneRoom::k_typeMultiRoomObject && cameraDistanceSQ > k_farDistanceSQ)
        m_currentSpecialLayer = k_layerFar;
    // Once the level's batch exists the room's geometry is its segments.
    if (m_batchingEnabled && group)
        ManuallyRegisterSegmentGroup(group, frustum, flags);
    else if (geometry)
        ManuallyRegisterSceneNode(geometry, frustum, flags, 0);
    // Cleared before the portals are followed, or the rooms behind them could inherit the far
    // layer.
    m_currentSpecialLayer = k_layerNone;

    if (!(flags & k_registerFollowPortals))
        return;
    ScenePortal* const* portals = room->GetPortals();
    const int count = room->GetNumPortals();
    // The mask has 32 bits, so portals from index 32 on are not followed. A mask of 5 (binary 101)
    // lets through portals 0 and 2.
    for (int i = 0; i < count && i < 32; ++i)
    {
        if (!(static_cast<std::uint32_t>(portalMask) & (1u << i)))
            continue;
        ScenePortal* portal = portals[i];
        // Links of another type count only in the camera's room, and the follow flag is removed so
        // that the walk stops at their destination.
        if (portal->GetType() == ScenePortal::k_typePortal)
            ManuallyRegisterScenePortal(portal, frustum, flags);
        else if (room == m_cameraRoom)
            ManuallyRegisterScenePortal(portal, frustum, flags & ~k_registerFollowPortals);
    }
}

// A room that can be reached by two ways is registered through the first portal that gets there;
// later ones find it marked with this frame's id.
void CustomSceneManager::ManuallyRegisterScenePortal(ScenePortal* portal, const SPortalViewFrustum& frustum, int flags)
{
    SceneRoom* destination = portal ? portal->GetDestination() : nullptr;
    if (!destination || !portal->IsOpen() || destination->WasRendered(m_frameId))
        return;
    // A copy, since the caller goes on using its own frustum for its remaining portals.
    SPortalViewFrustum narrowed = frustum;
    if (!portal->IntersectViewFrustum(narrowed))
        return;
    const Application* app = Application::s_instance;
    if (app && app->IsPortalDebugEnabled())
    {
        const vector3d<float>* c = portal->GetCorners();
        const korin::video::SColor green(0xFF00FF00);
        for (int k = 0; k < 4; ++k)
            RenderDebug(korin::core::line3d<float>(c[k], c[(k + 1) % 4]), green);
        RenderDebug(portal->GetBox(), korin::video::SColor(0xFF007F00));
    }
    ManuallyRegisterSceneRoom(destination, portal->GetCameraDistanceSQ(), narrowed, flags,
                              portal->GetVisibilityMask());
}

// Culls the whole group by its box first, then each segment by its own. The far node takes the
// survivors only when the layer is far and that node exists.
void CustomSceneManager::ManuallyRegisterSegmentGroup(BatchSegmentGroup* group, const SPortalViewFrustum& frustum,
                                                      int)
{
    if (!group || !m_mainBatchNode || TestCulling(group->box, frustum))
        return;
    ManualBatchSceneNodeBase* target = m_mainBatchNode;
    if (m_currentSpecialLayer == k_layerFar && m_farBatchNode)
        target = m_farBatchNode;
    korin::scene::CBatchMesh* mesh = m_mainBatchNode->getBatchMesh().get();
    // The far layer's node draws the main node's mesh: a segment looked up for its box is the
    // one to register.
    if (!mesh || target->getBatchMesh().get() != mesh)
    {
        for (std::uintptr_t id : group->segmentIds)
            if (!TestCulling(m_mainBatchNode->GetSegmentBoundingBox(id), frustum))
                target->RegisterSegmentId(id);
        return;
    }
    for (std::uintptr_t id : group->segmentIds)
    {
        korin::scene::CBatchMesh::SSegment* segment = mesh->getSegment(static_cast<std::uint32_t>(id));
        if (!TestCulling(ManualBatchSceneNodeBase::GetSegmentBoundingBox(segment), frustum))
            target->RegisterSegment(segment);
    }
}

// The object's batch segments are registered only if its root node was, and without a culling test
// of their own.
void CustomSceneManager::ManuallyRegisterGameObject(GameObject* object, const SPortalViewFrustum& frustum, int flags)
{
    SceneObject* sceneObject = object ? object->GetSceneObject() : nullptr;
    ISceneNode* root = sceneObject ? sceneObject->GetRootNode() : nullptr;
    if (root && ManuallyRegisterSceneNode(root, frustum, flags, 0))
    {
        // A batched object's static part is drawn by the batch.
        BatchSegmentGroup* group = m_batchingEnabled ? sceneObject->GetSegmentGroup() : nullptr;
        if (group && m_mainBatchNode)
            for (std::uintptr_t id : group->segmentIds)
                m_mainBatchNode->RegisterSegmentId(id);
        sceneObject->SetSkinningDirty(false);
        object->OnRegisteredForRendering();
    }
    m_currentSpecialLayer = k_layerNone;
}

// Returns 1 when the node counts as registered, 0 when it was skipped; a Collada parent returns 1
// if at least one child did. depth is 0 for the node handed in and grows by one per level of
// recursion.
int CustomSceneManager::ManuallyRegisterSceneNode(ISceneNode* node, const SPortalViewFrustum& frustum, int flags,
                                                  int depth)
{
    if (!node || !node->isVisible())
        return 0;
    const int content = SceneObject::FindContent(node);
    if (content == SceneObject::k_contentNothing)
        return 0;
    // The rig already went through the engine's walk in registerSceneNodes and the sky box has its
    // own call there, so neither is registered again.
    if (node == m_cameraRigNode || node->getType() == korin::scene::ESNT_SKY_BOX)
        return 1;
    if (content == SceneObject::k_contentLights)
    {
        if (!(flags & k_registerLights))
            return 0;
        CSceneManager::registerSceneNodes(node);
        return 1;
    }
    // A node with automatic culling on goes to the engine's walk as it is, without a test against
    // the portal frustum.
    if (node->getAutomaticCulling() != korin::scene::EAC_OFF)
    {
        if (depth == 0)
            node->onAnimate(m_lastTime);
        CSceneManager::registerSceneNodes(node);
        return 1;
    }
    if (depth == 0)
        node->onAnimate(m_lastTime);
    const korin::scene::E_SCENE_NODE_TYPE type = node->getType();
    if (type == korin::scene::ESNT_COLLADA_NODE || type == korin::scene::ESNT_COLLADA_ROOT)
    {
        int result = 0;
        for (auto it = node->getChildren().begin(); it != node->getChildren().end();)
        {
            ISceneNode* child = const_cast<ISceneNode*>(&*it);
            ++it;
            if (SceneObject::GetGameFlags(child) & SceneObject::k_stopIteration)
                continue;
            if (ManuallyRegisterSceneNode(child, frustum, flags, depth + 1))
                result = 1;
        }
        return result;
    }
    // As with onAnimate, depth decides: the node handed in is animated but not tested, while nodes
    // reached by recursion are tested but not animated here.
    if (depth > 0 && TestCulling(node, frustum))
        return 0;
    CSceneManager::registerSceneNodes(node);
    return 1;
}

// ---- Culling ----------------------------------------------------------------------------------

bool CustomSceneManager::TestCulling(const aabbox3d<float>& box, const SPortalViewFrustum& frustum) const
{
    const float tolerance = SPortalViewFrustum::k_tolerance;
    if (m_currentSpecialLayer != k_layerFar)
    {
        // Plane distances are positive outside the frustum, so the negated near-plane distance is
        // how far ahead the centre lies. Larger boxes are kept for longer: with edges of 1000, 500
        // and 1000 the allowance is 0.4 × 2500 = 1000, and the box is dropped once its centre is
        // more than 7500 ahead.
        const vector3d<float> extent = box.MaxEdge - box.MinEdge;
        const float ahead = -frustum.planes[SPortalViewFrustum::k_near].getDistanceTo(box.getCenter());
        if (ahead - 0.4f * (extent.X + extent.Y + extent.Z) > k_mainLayerDistance)
            return true;
    }
    vector3d<float> corners[8];
    box.getEdges(corners);
    // A box is culled only when all eight corners lie beyond the same plane by more than the
    // tolerance. One whose corners are outside by different planes is kept, so the test errs
    // towards drawing.
    for (const korin::core::plane3d<float>& plane : frustum.planes)
    {
        bool allOutside = true;
        for (const vector3d<float>& corner : corners)
            if (!(plane.getDistanceTo(corner) > tolerance))
            {
                allOutside = false;
                break;
            }
        if (allOutside)
            return true;
    }
    return false;
}

bool CustomSceneManager::TestCulling(const ISceneNode* node, const SPortalViewFrustum& frustum) const
{
    return node && TestCulling(node->getTransformedBoundingBox(), frustum);
}

bool CustomSceneManager::TestCulling(const vector3d<float>& point, const SPortalViewFrustum& frustum)
{
    for (const korin::core::plane3d<float>& plane : frustum.planes)
        if (plane.getDistanceTo(point) > SPortalViewFrustum::k_tolerance)
            return true;
    return false;
}

// Uses the frustum stored by the last registerSceneNodes that had an active camera, before any
// narrowing by portals.
bool CustomSceneManager::IsPositionInCameraFrustum(const vector3d<float>& point) const
{
    return !TestCulling(point, m_portalViewFrustum);
}

// ---- Rooms of a position ----------------------------------------------------------------------

void CustomSceneManager::AddRoom(SceneRoom* room)
{
    if (room)
        m_rooms.push_back(room);
}

void CustomSceneManager::AddUnroomedObject(GameObject* object)
{
    if (object)
        m_unroomedObjects.push_back(object);
}

SceneRoom* CustomSceneManager::PickRoom(const vector3d<float>& point) const
{
    // The room map, when the level has one, answers by tile.
    if (m_roomMap && m_roomMap->IsLoaded())
        return m_roomMap->PickRoom(point);
    // Where boxes overlap, the room added first wins.
    for (SceneRoom* room : m_rooms)
        if (room->GetBox().isPointInside(point))
            return room;
    return nullptr;
}

// Keeps the given room when the point is in none, so a moment outside the room boxes does not lose
// it.
SceneRoom* CustomSceneManager::UpdateRoom(const vector3d<float>& point, SceneRoom* room) const
{
    SceneRoom* picked = PickRoom(point);
    return picked ? picked : room;
}

// A room is left only by crossing one of its portals, even if the new point lies outside its box.
// Without a starting room the position alone decides.
SceneRoom* CustomSceneManager::UpdateRoomByPortal(const vector3d<float>& from, const vector3d<float>& to,
                                                  SceneRoom* room) const
{
    if (!room)
        return UpdateRoom(to, nullptr);
    ScenePortal* const* portals = room->GetPortals();
    for (int i = 0; i < room->GetNumPortals(); ++i)
        if (portals[i]->GetType() == ScenePortal::k_typePortal && portals[i]->IsCrossingPortal(from, to))
            return portals[i]->GetDestination();
    return room;
}

// Matches by prefix: the result is the first room added whose node name begins with the given
// text. A room without a node counts as having an empty name.
SceneRoom* CustomSceneManager::PickRoomByName(const char* name) const
{
    if (!name)
        return nullptr;
    const std::size_t length = std::strlen(name);
    for (SceneRoom* room : m_rooms)
    {
        const char* roomName = room->GetSceneNode() ? room->GetSceneNode()->getName() : "";
        if (std::strncmp(roomName ? roomName : "", name, length) == 0)
            return room;
    }
    return nullptr;
}

const char* CustomSceneManager::GetCameraRoomName() const
{
    if (!m_cameraRoom)
        return "";
    if (!m_cameraRoom->GetSceneNode())
        return "unnamed";
    return m_cameraRoom->GetSceneNode()->getName();
}

bool CustomSceneManager::IsRoom(const ISceneNode* node)
{
    return node && (beginsWith(node->getName(), "room_") || IsMultiRoomObject(node));
}

bool CustomSceneManager::IsPortal(const ISceneNode* node) { return node && beginsWith(node->getName(), "portal_"); }

bool CustomSceneManager::IsMultiRoomObject(const ISceneNode* node)
{
    return node && beginsWith(node->getName(), "multi_");
}

aabbox3d<float> CustomSceneManager::GetGlobalBox() const
{
    // With no rooms there is no box to start from, so a cube of edge 2 around the origin is
    // returned.
    if (m_rooms.empty())
        return aabbox3d<float>(-1, -1, -1, 1, 1, 1);
    aabbox3d<float> box = m_rooms[0]->GetBox();
    for (const SceneRoom* room : m_rooms)
        box.addInternalBox(room->GetBox());
    return box;
}

// The normal picks the axis: X is tested first, Z only when X is 0, and a normal with neither
// leaves the point alone.
void CustomSceneManager::SnapBetweenRoomTiles(vector3d<float>& point, const vector3d<float>& normal) const
{
    if (!m_roomMap || !m_roomMap->IsLoaded())
        return;
    if (std::fabs(normal.X) > 0)
        m_roomMap->SnapBetweenTilesX(point);
    else if (std::fabs(normal.Z) > 0)
        m_roomMap->SnapBetweenTilesZ(point);
}
