#pragma once
// Rooms and portals: a level is cut into rooms (scene nodes named "room_…", and large objects
// named "multi_…" that belong to several rooms) joined by portals (nodes named "portal_…" in
// the openings). Each opening gives two portal objects, one listed in each room and leading
// to the other; a bypass portal has no node and makes its destination always visible from
// the room that holds it. The rooms decide what is drawn (only rooms seen through open
// portals), which room a point or a moving object is in, which objects are considered per
// room, and how rays are tested against the level.
//
// Coordinates are world units; up is Y and rooms lie in the horizontal X–Z plane.

#include <cstdint>
#include <vector>

#include "engine/core/aabbox3d.h"
#include "engine/core/line3d.h"
#include "engine/core/plane3d.h"
#include "engine/core/triangle3d.h"
#include "engine/core/vector3d.h"

namespace korin {
namespace collada {
class CColladaDatabase;
class ISceneNodeAnimator;
} // namespace collada
namespace scene {
class ISceneNode;
struct SViewFrustum;
} // namespace scene
} // namespace korin

class CustomSceneManager;
class DataStream;
class GameObject;
class SceneObject;
namespace Structs {
struct RoomDescriptor;
}
class ManualBatchSceneNode;
class CustomOctTreeTriangleSelector;
class ScenePortal;
struct BatchSegmentGroup;


// The camera's near, left and right planes (normals out of the view): the portal walk clips
// horizontally only.
struct SPortalViewFrustum
{
    enum
    {
        k_near = 0,
        k_left = 1,
        k_right = 2
    };
    // A point is outside a plane when its signed distance exceeds this.
    static constexpr float k_tolerance = 1e-6f;

    SPortalViewFrustum() = default;
    explicit SPortalViewFrustum(const korin::scene::SViewFrustum& frustum);

    korin::core::plane3d<float> planes[3];
};

// What rooms and portals share: a node (counted reference), its absolute position and its
// world box, both taken at construction, and its group in the room batch.
class BoxedNode
{
public:
    BoxedNode(korin::scene::ISceneNode* node, CustomSceneManager* manager);
    virtual ~BoxedNode();
    BoxedNode(const BoxedNode&) = delete;
    BoxedNode& operator=(const BoxedNode&) = delete;

    // Looks the node up in the room batch; the batch nodes come with the batching of the
    // static geometry, until then no node has a group.
    virtual void InitSegmentGroup(ManualBatchSceneNode& batch);
    // Removes the node from the scene and lets go of it; the box and position stay.
    virtual void FreeSceneNode();

    korin::scene::ISceneNode* GetSceneNode() const { return m_node; }
    BatchSegmentGroup* GetSegmentGroup() const { return m_segmentGroup; }
    const korin::core::vector3d<float>& GetPosition() const { return m_position; }
    const korin::core::aabbox3d<float>& GetBox() const { return m_box; }
    CustomSceneManager* GetSceneManager() const { return m_sceneManager; }

protected:
    CustomSceneManager* m_sceneManager;
    korin::scene::ISceneNode* m_node;
    BatchSegmentGroup* m_segmentGroup;
    korin::core::vector3d<float> m_position;
    korin::core::aabbox3d<float> m_box;
};

class SceneRoom : public BoxedNode
{
public:
    // A room sees other rooms through at most this many portals (the visibility masks are
    // 32-bit).
    static constexpr int k_maxPortals = 32;

    enum Type
    {
        k_typeRoom = 0,
        k_typeMultiRoomObject = 1
    };

    SceneRoom(korin::scene::ISceneNode* node, CustomSceneManager* manager);
    ~SceneRoom() override;

    // Once per room: the "RoomCollision" node with the collision oct-tree over the segments of
    // the room's mesh node (the room node's without one) in the level's batch; rays then test it.
    virtual void InitOctTree(ManualBatchSceneNode& batch);
    // The collision node's oct-tree over the batch; null before InitOctTree.
    const CustomOctTreeTriangleSelector* GetOctTree() const;
    virtual int GetType() const { return k_typeRoom; }
    void InitSegmentGroup(ManualBatchSceneNode& batch) override;
    // Also removes the LOD node and frees the portals' nodes.
    void FreeSceneNode() override;

    // Takes ownership. False, with a log line, past k_maxPortals (the portal is deleted).
    bool AddPortal(ScenePortal* portal);
    ScenePortal* const* GetPortals() const { return m_portals; }
    int GetNumPortals() const { return m_portalCount; }

    void SetLODSceneNode(korin::scene::ISceneNode* node) { m_lodNode = node; }
    korin::scene::ISceneNode* GetLODSceneNode() const { return m_lodNode; }
    BatchSegmentGroup* GetLODSegmentGroup() const { return m_lodSegmentGroup; }
    void AddDynamicNode(korin::scene::ISceneNode* node);
    const std::vector<korin::scene::ISceneNode*>& GetDynamicNodes() const { return m_dynamicNodes; }
    // Builds the animator of the room's animated parts from the database: the tracks whose
    // target contains "_" and the room name's second token; one shorter than 1 ms is dropped.
    void InitDynamicNodeAnimator(korin::scene::ISceneNode* dynamicRoot, korin::collada::CColladaDatabase& database);
    void AnimateDynamicNode(korin::scene::ISceneNode* node, std::uint32_t timeMs);
    korin::collada::ISceneNodeAnimator* GetDynamicAnimator() const { return m_dynamicAnimator; }
    korin::scene::ISceneNode* GetCollisionNode() const { return m_collisionNode; }

    // ---- Lighting record
    // Keeps the record (owned): fields of −1 take the default's value; a weather animation
    // other than 0 becomes the weather object's index of that animation.
    void InitDescriptor(Structs::RoomDescriptor* record, const Structs::RoomDescriptor* defaultRecord,
                        SceneObject* weather);
    const Structs::RoomDescriptor* GetDescriptor() const { return m_descriptor; }
    // Fields 1–11 = int(b × (1 − t) + a × t); the weather animation is a's when t > 1 − t.
    static void InterpolateDescriptor(Structs::RoomDescriptor& out, const Structs::RoomDescriptor& a,
                                      const Structs::RoomDescriptor& b, float t);

    // ---- Portal visibility masks (one int32 per portal, in list order)
    // A stream cut short leaves the portals not read at −1 (everything visible). False then.
    bool LoadPortalToPortalMask(DataStream& stream);
    void SavePortalToPortalMask(DataStream& stream) const;
    // Sum of the portals' counts of portals found not visible; 0 for a multi-room object.
    int ComputePortalToPortalMask();
    // Whether one of 7 × 7 segments between the two portals' quads passes this room's
    // collision.
    bool ComputePortalVisibilityFrom(const ScenePortal& from, const ScenePortal& to);

    bool WasRendered(int frame) const { return m_renderedFrame == frame; }
    void FlagAsRendered(int frame) { m_renderedFrame = frame; }
    bool WasCollided(int frame) const { return m_collidedFrame == frame; }
    void FlagAsCollided(int frame) { m_collidedFrame = frame; }
    bool IsActive() const { return m_active; }
    void Activate(GameObject* /*by*/) { m_active = true; }
    void Desactivate() { m_active = false; }

    // Among the plain portals, the one nearest to the point (its bottom edge, horizontally);
    // the first wins ties; null when the room has none.
    ScenePortal* FindClosestPortal(const korin::core::vector3d<float>& point, float& distanceSQ) const;
    // The first plain portal whose box holds the point.
    ScenePortal* PickPortal(const korin::core::vector3d<float>& point) const;
    // Whether a portal (bypass portals included) leads to the room, or, for depth ≥ 1, leads
    // to a room adjacent to it at depth − 1.
    bool IsAdjacent(const SceneRoom* room, int depth) const;
    // The segment origin → origin + direction against the room's collision; false without one.
    bool CollideRay(const korin::core::vector3d<float>& origin, const korin::core::vector3d<float>& direction,
                    float& distance, korin::core::triangle3d<float>& triangle, korin::core::vector3d<float>& point);

    // Room membership: the room's objects are one run of the world's object list, starting at
    // the first object.
    void AddObject(GameObject* object);
    void RemoveObject(GameObject* object);
    GameObject* GetFirst() const { return m_firstObject; }
    // The room's run as an array, read again from the list when any object's links changed
    // since: the update walk looks a few objects ahead in it to fetch them early.
    const std::vector<GameObject*>& GetObjectRun();

protected:
    // The first mesh node under "<room name>_PIVOT", or under the room node without one.
    korin::scene::ISceneNode* FindMeshNode() const;
    // The empty "RoomCollision" node under the root, placed like the mesh node; null without
    // a mesh node.
    korin::scene::ISceneNode* CreateCollisionNode(korin::scene::ISceneNode* meshNode);

    GameObject* m_firstObject;
    std::vector<GameObject*> m_objectRun;
    std::uint64_t m_objectRunGeneration = ~std::uint64_t{0};
    ScenePortal* m_portals[k_maxPortals];
    int m_portalCount;
    korin::scene::ISceneNode* m_lodNode;
    BatchSegmentGroup* m_lodSegmentGroup;
    std::vector<korin::scene::ISceneNode*> m_dynamicNodes;
    korin::collada::ISceneNodeAnimator* m_dynamicAnimator;
    korin::scene::ISceneNode* m_collisionNode;
    int m_renderedFrame;
    int m_collidedFrame;
    bool m_active;
    Structs::RoomDescriptor* m_descriptor;
};

// A large object of several rooms, drawn from them through bypass portals, in the far layer
// when far away; never a tile of the room map and without collision.
class MultiRoomObject : public SceneRoom
{
public:
    using SceneRoom::SceneRoom;
    int GetType() const override { return k_typeMultiRoomObject; }
};

class ScenePortal : public BoxedNode
{
public:
    // Objects standing in the opening (the masks of the room walk name at most 32 portals,
    // this list at most 16 objects).
    static constexpr int k_maxBorderObjects = 16;

    enum Type
    {
        k_typePortal = 0,
        k_typeBypass = 1
    };

    // The quad and normal come from the node's world box: across the longer horizontal
    // extent, at the middle of the shorter one (ties go to X).
    ScenePortal(korin::scene::ISceneNode* node, SceneRoom* destination, CustomSceneManager* manager);
    ~ScenePortal() override;

    virtual int GetType() const { return k_typePortal; }
    // Whether the destination can be seen through the portal by the active camera; may
    // narrow the frustum's side planes to the portal.
    virtual bool IntersectViewFrustum(SPortalViewFrustum& frustum);

    // Opens (closes) this portal and then its partners along the chain, stopping at the first
    // that already is.
    void Open();
    void Close();
    bool IsOpen() const { return m_open; }

    // Records the object as standing in this opening (leaving the portal it was in). False,
    // with a log line, when the opening already holds k_maxBorderObjects.
    bool AddObject(GameObject* object);
    void RemoveObject(GameObject* object);
    GameObject* const* GetBorderObjects() const { return m_borderObjects; }
    int GetNumBorderObjects() const { return m_borderObjectCount; }

    korin::core::vector3d<float> GetCenter() const { return (m_corners[0] + m_corners[2]) * 0.5f; }
    void MoveCenter(const korin::core::vector3d<float>& point);
    bool IsFacingCamera() const;
    float GetDistanceSQFromPosition(const korin::core::vector3d<float>& point) const;
    bool IsCrossingPortal(const korin::core::vector3d<float>& from, const korin::core::vector3d<float>& to) const;
    // The segment against the quad's two triangles: a hit counts only strictly within the
    // segment, measured from both ends.
    bool GetIntersectionWithLine(const korin::core::line3d<float>& line, korin::core::vector3d<float>& point,
                                 float& distanceSQ, korin::core::triangle3d<float>& triangle) const;

    // Makes each normal of the two portal objects of one opening point into its destination,
    // by looking for the rooms on both sides; pairs them. False, leaving both unpaired with the
    // normals they were built with and their centres on the tile border snapped to, when no
    // room is found on either side.
    static bool LinkPortals(ScenePortal& a, ScenePortal& b);
    // Sets bit i of the mask for every portal i of the destination (neither the way back nor
    // a bypass portal) seen through this one; the number of those not seen.
    int ComputeOtherRoomPortalMask();
    // The partner is `other`; the box becomes the box of both quads, thickened by 75 along the
    // normal and 25 across on each side.
    void PairWithPortal(ScenePortal& other);
    // Steps from `point` along `direction` until a room is found, then on to see that the
    // walk stays in it; null when the room is neither of the two or the side is ambiguous.
    static SceneRoom* ChooseRoom(korin::core::vector3d<float>& point, const korin::core::vector3d<float>& direction,
                                 float step, float maxDistance, SceneRoom* roomX, SceneRoom* roomY,
                                 CustomSceneManager& manager);

    SceneRoom* GetDestination() const { return m_destination; }
    ScenePortal* GetPartner() const { return m_partner; }
    std::int32_t GetVisibilityMask() const { return m_visibilityMask; }
    void SetVisibilityMask(std::int32_t mask) { m_visibilityMask = mask; }
    const korin::core::vector3d<float>* GetCorners() const { return m_corners; }
    const korin::core::vector3d<float>& GetNormal() const { return m_normal; }
    void SetNormal(const korin::core::vector3d<float>& normal) { m_normal = normal; }
    float GetCameraDistanceSQ() const { return m_cameraDistanceSQ; }

protected:
    // The active camera's absolute position ((0, 0, 0) without one).
    korin::core::vector3d<float> CameraPosition() const;
    void SetQuadFromBox(const korin::core::aabbox3d<float>& box);

    SceneRoom* m_destination;
    ScenePortal* m_partner;
    std::int32_t m_visibilityMask;
    korin::core::vector3d<float> m_corners[4];
    korin::core::vector3d<float> m_normal;
    float m_cameraDistanceSQ;
    bool m_open;
    GameObject* m_borderObjects[k_maxBorderObjects];
    int m_borderObjectCount;
};

class ScenePortalBypass : public ScenePortal
{
public:
    ScenePortalBypass(SceneRoom* destination, CustomSceneManager* manager);

    int GetType() const override { return k_typeBypass; }
    // Always visible; the distance is that of the destination room's position.
    bool IntersectViewFrustum(SPortalViewFrustum& frustum) override;
};
