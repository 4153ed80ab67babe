#pragma once
// The game's scene manager over the engine's. It keeps everything the engine manager does and
// adds the level's rooms and portals with the camera's room, its own frame draw (fixed passes
// in depth-range slices, a near layer drawn over everything with its own field of view and a
// far layer with its own near and far planes, a glow re-draw of flagged meshes), timed camera
// changes through an interpolation camera, a sky box that follows the camera, the projection
// of world points to the screen and a queue of debug shapes.
//
// Each frame registers only what the camera can see: the room it is in and the rooms seen
// through chains of open portals, each at most once, the portal view narrowed at each step.
// The static room geometry is registered node by node until the level's batch exists.

#include <cstdint>
#include <cstring>
#include <typeinfo>
#include <vector>

#include "engine/core/aabbox3d.h"
#include "engine/core/line2d.h"
#include "engine/core/line3d.h"
#include "engine/core/matrix4.h"
#include "engine/core/rect.h"
#include "engine/core/vector2d.h"
#include "engine/core/vector3d.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/ICameraSceneNode.h"
#include "engine/video/IVideoDriver.h"
#include "engine/video/SColor.h"
#include "game/app/Application.h"
#include "game/world/SceneRoom.h"

class CustomCameraSceneNode;
class DataStream;
class GameObject;
class GameObjectManager;
class SceneObject;
namespace Structs {
struct RoomDescriptor;
}
class GraphicalPool;
struct BatchSegmentGroup;
class ManualBatchSceneNode;
class ManualBatchSceneNodeInstance;
class SceneRoomMap;
class World;

class CustomSceneManager : public korin::scene::CSceneManager
{
public:
    enum ESpecialLayer
    {
        k_layerNone = -1,
        k_layerFar = 0,
        k_layerNear = 1
    };

    // Registration flags of the room walk.
    enum
    {
        k_registerLights = 0x1,
        k_registerFollowPortals = 0x10
    };

    // One queued debug shape.
    struct SDebugListItem
    {
        enum Kind
        {
            k_box = 0,
            k_rectangle = 1,
            k_line = 2
        };
        std::int32_t kind;
        // Box or 3D rectangle: min x, y, z, max x, y, z; 2D rectangle: left, top (0, 1), right,
        // bottom (3, 4).
        float area[6];
        float lineStart[3];
        float lineEnd[3];
        korin::video::SColor colour;
    };

    // A 3D rectangle given like a box (min x, y, z, max x, y, z): its bottom face is drawn.
    struct rect3df
    {
        float minX, minY, minZ, maxX, maxY, maxZ;
    };

    // With the null driver (which never flushes) each debug queue holds at most this many
    // shapes; later ones are dropped.
    static constexpr std::size_t k_maxDebugItems = 4096;

    CustomSceneManager(korin::video::IVideoDriver* driver,
                       const boost::intrusive_ptr<korin::io::IFileSystem>& fileSystem,
                       korin::gui::ICursorControl* cursorControl, korin::gui::IGUIEnvironment* gui);
    ~CustomSceneManager() override;

    // ---- Set-up
    // Per level: the interpolation camera, the always-render node, no active camera.
    void Init(World* world);
    // Back to the constructed state: rooms, cameras, sky box and the scene tree are released.
    void clear() override;
    World* GetWorld() const { return m_world; }

    // ---- Cameras
    virtual void setActiveCamera(korin::scene::ICameraSceneNode* camera);
    // Moves from the active camera to `camera` through the interpolation camera over the time.
    void setActiveCameraWithInterpolation(korin::scene::ICameraSceneNode* camera, int durationMs);
    // Makes `camera` active at once and blends its field of view to the target over the time.
    void setActiveCameraWithFOVInterpolation(korin::scene::ICameraSceneNode* camera, int durationMs, float targetFov);
    // The interpolation camera follows `camera`, each update the fraction 1 − smoothness of
    // the remaining way.
    void setActiveCameraWithSmoothness(korin::scene::ICameraSceneNode* camera, float smoothness);
    // The camera a move heads for while one runs, else the active camera.
    korin::scene::ICameraSceneNode* getFinalActiveCamera() const;
    static void CloneCamera(korin::scene::ICameraSceneNode* dst, korin::scene::ICameraSceneNode* src);
    CustomCameraSceneNode* GetInterpolationCamera() const { return m_interpolationCamera; }

    // ---- Frame
    // Advances the scene time by `time` ms (UpdateFromTimer: takes the engine timer's time),
    // then steps the field-of-view blend and the camera move. The flag is not used.
    void update(float time, bool flag) override;
    // The scene time (ms).
    float GetAnimationTime() const { return SceneClock; }
    std::uint32_t GetLastTime() const { return m_lastTime; }
    void drawAll(korin::scene::ISceneNode* node = nullptr) override;
    bool registerNodeForRendering(korin::scene::ISceneNode* node,
                                  const boost::intrusive_ptr<korin::video::CMaterial>& material, void* renderData,
                                  korin::scene::E_SCENE_NODE_RENDER_PASS pass,
                                  const korin::core::vector3d<float>* position, std::int32_t layer) override;
    // The room walk.
    void registerSceneNodes(korin::scene::ISceneNode* node = nullptr) override;

    // ---- Special layers
    virtual void drawSpecialLayerSolid(int layer);
    virtual void drawSpecialLayerTrans(int layer);
    virtual bool hasSpecialLayerSolid(int layer) const;
    virtual bool hasSpecialLayerTrans(int layer) const;
    virtual void clearSpecialLayerSolid(int layer);
    virtual void clearSpecialLayerTrans(int layer);

    // ---- Batch compilation (the last of the class's own slots)
    // Registers every room's nodes and, while a graphical pool is held (during CompileBatch),
    // the root of every pooled object marked for batching, and draws the solid and transparent
    // lists unsorted: the batch compilation's draw.
    virtual void drawAllCompileBatch();

    // ---- Camera moves: whether the move and the field-of-view blend have ended
    virtual bool IsInterpolationComplete() const { return m_moveProgress >= 1.0f; }
    virtual bool IsInterpolationFOVComplete() const { return m_fovProgress >= 1.0f; }
    int GetCurrentSpecialLayer() const { return m_currentSpecialLayer; }
    // The near layer's field of view is the camera's times this scale (the front end sets its own).
    void SetNearLayerFOVScale(float scale) { m_nearLayerFOVScale = scale; }
    float GetNearLayerFOVScale() const { return m_nearLayerFOVScale; }
    void SetCurrentSpecialLayer(int layer) { m_currentSpecialLayer = layer; }
    std::size_t GetSpecialLayerSolidCount(int layer) const;
    std::size_t GetSpecialLayerTransCount(int layer) const;

    // ---- Sky box and always-drawn nodes
    void AddSkyBox(korin::scene::ISceneNode* node, korin::scene::ISceneNode* parent = nullptr);
    korin::scene::ISceneNode* GetSkyBox() const { return m_skyBox; }
    void OnRegisterSkyBoxSceneNode();
    korin::scene::ISceneNode* GetAlwaysRenderNode() const { return m_alwaysRenderNode; }
    int GetNewFrameId() { return ++m_frameId; }
    int GetFrameId() const { return m_frameId; }
    void EnableBatching(bool on) { m_batchingEnabled = on; }
    bool IsBatchingEnabled() const { return m_batchingEnabled; }

    // ---- Rooms
    // Takes ownership of a room built for the level (in sorted order).
    void AddRoom(SceneRoom* room);
    SceneRoom** GetRooms() { return m_rooms.empty() ? nullptr : m_rooms.data(); }
    int GetNumRooms() const { return static_cast<int>(m_rooms.size()); }
    // Objects drawn whatever the room (not owned).
    void AddUnroomedObject(GameObject* object);
    int GetNumUnroomedObjects() const { return static_cast<int>(m_unroomedObjects.size()); }
    // Null outside the list.
    GameObject* GetUnroomedObject(int index) const
    {
        return index >= 0 && index < GetNumUnroomedObjects() ? m_unroomedObjects[static_cast<std::size_t>(index)] : nullptr;
    }
    // Beyond this squared distance a room is drawn with its LOD node.
    void SetRoomLODDistanceSQ(float distanceSQ) { m_roomLODDistanceSQ = distanceSQ; }
    korin::scene::ISceneNode* GetDynamicRoot() const { return m_dynamicRoot; }
    void SetDynamicRoot(korin::scene::ISceneNode* node) { m_dynamicRoot = node; }
    SceneRoom* PickRoom(const korin::core::vector3d<float>& point) const;
    SceneRoom* PickRoomByName(const char* name) const;
    SceneRoom* UpdateRoom(const korin::core::vector3d<float>& point, SceneRoom* room) const;
    SceneRoom* UpdateRoomByPortal(const korin::core::vector3d<float>& from, const korin::core::vector3d<float>& to,
                                  SceneRoom* room) const;
    SceneRoom* GetCameraRoom() const { return m_cameraRoom; }
    const char* GetCameraRoomName() const;
    void ResetCameraRoom() { m_cameraRoom = nullptr; }
    static bool IsRoom(const korin::scene::ISceneNode* node);
    static bool IsPortal(const korin::scene::ISceneNode* node);
    static bool IsMultiRoomObject(const korin::scene::ISceneNode* node);
    korin::core::aabbox3d<float> GetGlobalBox() const;
    // Moves a point across a portal onto the nearest tile border of the room map (along X
    // when the normal has an X part, else along Z); nothing without a room map.
    void SnapBetweenRoomTiles(korin::core::vector3d<float>& point, const korin::core::vector3d<float>& normal) const;
    int GetRoomsDrawn() const { return m_roomsDrawn; }
    korin::scene::ISceneNode* GetCameraRigNode() const { return m_cameraRigNode; }
    const SPortalViewFrustum& GetPortalViewFrustum() const { return m_portalViewFrustum; }

    // ---- Building the level's rooms
    // Room map, rooms, portals and visibility masks from the level's room file. False, with a
    // log line, when the file cannot be opened (nothing is built then); a refused map leaves
    // the rooms picked by their boxes.
    bool CreateRoomsAndPortalsFromFile(korin::scene::ISceneNode* mainRoot, int resourceId);
    bool CreateRoomsAndPortalsFromStream(korin::scene::ISceneNode* mainRoot, DataStream& stream);
    // The producing side: rooms, a map computed from their collision, portals and masks.
    // False when the map cannot be computed (the rooms and portals are built all the same).
    bool CreateRoomsAndPortalsToExport(korin::scene::ISceneNode* mainRoot, int tileSize);
    void CreateRooms(korin::scene::ISceneNode* mainRoot);
    void CreatePortals(korin::scene::ISceneNode* mainRoot);
    static bool CompareRooms(const SceneRoom* a, const SceneRoom* b);
    void CreateRoomsLOD(korin::scene::ISceneNode* lodRoot, float lodDistance);
    void CreateRoomsDynamic(SceneObject* dynamicObject);
    // The part of CreateRoomsDynamic that hands each "dynamic_<room>" child of the root to
    // its room ("dynamic_HD_<room>" only with the high-detail flag).
    void AddDynamicNodes(korin::scene::ISceneNode* dynamicRoot);
    void CreateRoomsDescriptors(int resourceId, const Structs::RoomDescriptor* defaultRecord, SceneObject* weather);
    void CreateRoomsDescriptorsFromStream(DataStream& stream, const Structs::RoomDescriptor* defaultRecord,
                                          SceneObject* weather);
    // The objects drawn whatever their room. Without the object lists it stays empty.
    void CreateUnroomedObjectsList(GameObjectManager* objectManager);
    SceneRoomMap* GetRoomMap() const { return m_roomMap; }

    // ---- The level's batch
    // Compiles every room's node, its LOD node and the pool's objects marked for batching
    // into one batch mesh drawn by the main and far batch nodes; every room gets its segment
    // groups and its collision oct-tree. The pool is held only while it compiles.
    void CompileBatch(GraphicalPool* pool = nullptr);
    void EnableFogOnBatch(bool on);
    // The room, LOD and portal nodes leave the scene once their geometry is in the batch.
    void FreeRoomSceneNodes();
    ManualBatchSceneNode* GetMainBatchNode() const { return m_mainBatchNode; }
    ManualBatchSceneNodeInstance* GetFarBatchNode() const { return m_farBatchNode; }

    // ---- The walk's parts
    void ManuallyRegisterSceneRoom(SceneRoom* room, float cameraDistanceSQ, const SPortalViewFrustum& frustum, int flags,
                                   std::int32_t portalMask);
    void ManuallyRegisterScenePortal(ScenePortal* portal, const SPortalViewFrustum& frustum, int flags);
    void ManuallyRegisterGameObject(GameObject* object, const SPortalViewFrustum& frustum, int flags);
    // The group's segments whose boxes are in view, into the far batch node in the far layer,
    // else the main one; nothing when the group's box is out of view.
    void ManuallyRegisterSegmentGroup(BatchSegmentGroup* group, const SPortalViewFrustum& frustum, int flags);
    // 1 when something was registered.
    int ManuallyRegisterSceneNode(korin::scene::ISceneNode* node, const SPortalViewFrustum& frustum, int flags, int depth);
    // True when culled.
    bool TestCulling(const korin::scene::ISceneNode* node, const SPortalViewFrustum& frustum) const;
    bool TestCulling(const korin::core::aabbox3d<float>& box, const SPortalViewFrustum& frustum) const;
    static bool TestCulling(const korin::core::vector3d<float>& point, const SPortalViewFrustum& frustum);
    bool IsPositionInCameraFrustum(const korin::core::vector3d<float>& point) const;

    // ---- Projection and debug shapes
    // The active camera's projection × view; null without an active camera. Kept while the
    // camera's matrices stay the same (see refreshViewProjection).
    const korin::core::CMatrix4<float>* GetCameraViewProjection() const
    {
        const korin::scene::ICameraSceneNode* camera = ActiveCamera;
        if (!camera)
            return nullptr;
        const std::uint64_t stamp = camera->getMatricesStamp();
        // The kept stamp is never 0, so a camera that does not stamp (0) never matches.
        if (stamp == m_projectionCache.stamp) [[likely]]
            return &m_projectionCache.product;
        return refreshViewProjection(*camera, stamp);
    }
    // The driver's current viewport; empty without a driver. Kept while the viewport stamp
    // stays (see refreshViewport).
    const korin::core::rect<std::int32_t>& GetCurrentViewport() const { return currentViewport().viewport; }
    // Half the screen's width and height in whole pixels, as floats: the application's screen,
    // or without an application the driver's viewport (0 without either).
    void GetScreenHalves(float& halfWidth, float& halfHeight) const
    {
        if (const Application* app = Application::s_instance)
        {
            halfWidth = static_cast<float>(app->GetScreenWidth() / 2);
            halfHeight = static_cast<float>(app->GetScreenHeight() / 2);
            return;
        }
        // Without a driver the kept viewport is the empty one, so the halves are 0.
        const SViewportCache& cache = currentViewport();
        halfWidth = cache.halfWidth;
        halfHeight = cache.halfHeight;
    }
    // Screen pixels of the application; (−1, −1) behind the camera.
    korin::core::vector2d<float> GetScreenPosition(const korin::core::vector3d<float>& point) const
    {
        const korin::core::CMatrix4<float>* product = GetCameraViewProjection();
        if (!product)
            return korin::core::vector2d<float>(-1, -1);
        float w, h;
        GetScreenHalves(w, h);
        const ClipVector clip = clipOfPoint(*product, point);
        if (clip[3] < 0)
            return korin::core::vector2d<float>(-1, -1);
        const float f = clip[3] == 0 ? 1.0f : 1.0f / clip[3];
        return korin::core::vector2d<float>(w + w * clip[0] * f, h - h * clip[1] * f);
    }
    // Whole pixels of the driver's viewport from its top-left corner; false behind the camera
    // (the output is then left alone).
    virtual bool GetScreenPosition(const korin::core::vector3d<float>& point, korin::core::vector2d<float>& out);
    void RenderDebug(const korin::core::vector3d<float>& point, korin::video::SColor colour);
    void RenderDebug(const korin::core::aabbox3d<float>& box, korin::video::SColor colour);
    void RenderDebug(const rect3df& rectangle, korin::video::SColor colour);
    void RenderDebug(const korin::core::line3d<float>& line, korin::video::SColor colour);
    virtual void RenderDebug(const korin::core::rect<float>& rectangle, korin::video::SColor colour);
    void RenderDebug(const korin::core::line2d<float>& line, korin::video::SColor colour);
    // Draw and empty a queue.
    virtual void FlushRenderDebug();
    virtual void FlushRenderDebug2D();
    const std::vector<SDebugListItem>& GetDebugQueue3D() const { return m_debug3D; }
    const std::vector<SDebugListItem>& GetDebugQueue2D() const { return m_debug2D; }

protected:
    // CMatrix4::transformVect of (x, y, z, 1) into four components, the four computed side by
    // side: each lane takes the same products and sums in the same order, so the results are
    // the same bits, in about a third of the instructions.
    using ClipVector = float __attribute__((vector_size(16)));
    static ClipVector clipOfPoint(const korin::core::CMatrix4<float>& matrix, const korin::core::vector3d<float>& point)
    {
        const auto column = [&matrix](int i) {
            ClipVector c;
            std::memcpy(&c, matrix.pointer() + 4 * i, sizeof c);
            return c;
        };
        const ClipVector x = {point.X, point.X, point.X, point.X};
        const ClipVector y = {point.Y, point.Y, point.Y, point.Y};
        const ClipVector z = {point.Z, point.Z, point.Z, point.Z};
        return x * column(0) + y * column(1) + z * column(2) + column(3);
    }
    // The clip coordinates of a point through the active camera's projection × view; false
    // without an active camera.
    bool clipOf(const korin::core::vector3d<float>& point, float clip[4]) const;
    // GetCameraViewProjection's slow road: the camera's matrices read and, when they changed,
    // multiplied again.
    const korin::core::CMatrix4<float>* refreshViewProjection(const korin::scene::ICameraSceneNode& camera,
                                                              std::uint64_t stamp) const;
    struct SViewportCache;
    const SViewportCache& currentViewport() const
    {
        const SViewportCache& cache = m_viewportCache;
        // The stamp is never 0, so the empty cache never matches.
        if (cache.stamp == korin::video::IRenderTarget::getViewportStamp() && cache.driver == CurrentDriver) [[likely]]
            return cache;
        return refreshViewport();
    }
    // currentViewport's slow road: the driver asked again.
    const SViewportCache& refreshViewport() const;
    template <class Entry> void drawRenderList(korin::scene::E_SCENE_NODE_RENDER_PASS pass, array<Entry>& list);
    void drawTransparentList(array<STransparentNodeEntry>& list);
    void queueDebug(std::vector<SDebugListItem>& queue, const SDebugListItem& item);
    void setMoveTarget(korin::scene::ICameraSceneNode* camera);
    void setSourceCamera(korin::scene::ICameraSceneNode* camera);
    bool isLayerIndex(int layer) const { return layer == k_layerFar || layer == k_layerNear; }

    World* m_world;
    std::vector<SceneRoom*> m_rooms;
    std::vector<GameObject*> m_unroomedObjects;
    SceneRoomMap* m_roomMap;
    float m_roomLODDistanceSQ;
    SceneRoom* m_cameraRoom;
    korin::scene::ISceneNode* m_alwaysRenderNode;
    korin::scene::ISceneNode* m_dynamicRoot;
    // The pooled scene objects marked for batching (their flag byte set when made), in pool
    // order; none while no pool is held.
    std::vector<SceneObject*> PooledObjectsToBatch() const;
    GraphicalPool* m_graphicalPool;
    ManualBatchSceneNode* m_mainBatchNode;
    ManualBatchSceneNodeInstance* m_farBatchNode;
    int m_currentSpecialLayer;
    array<SDefaultNodeEntry> m_specialSolid[2];
    array<STransparentNodeEntry> m_specialTrans[2];
    int m_frameId;
    int m_roomsDrawn;
    CustomCameraSceneNode* m_interpolationCamera;
    korin::scene::ICameraSceneNode* m_sourceCamera;
    korin::scene::ICameraSceneNode* m_targetCamera;
    SPortalViewFrustum m_portalViewFrustum;
    float m_moveProgress;
    float m_moveRate;
    float m_fovProgress;
    float m_fovRate;
    float m_fovStart;
    float m_fovTarget;
    std::uint32_t m_lastTime;
    korin::scene::ISceneNode* m_skyBox;
    bool m_skyBoxFirstRegistration;
    korin::scene::ISceneNode* m_cameraRigNode;
    bool m_batchingEnabled;
    korin::core::vector3d<float> m_previousCameraPosition;
    float m_nearLayerFOVScale;
    std::vector<SDebugListItem> m_debug3D;
    std::vector<SDebugListItem> m_debug2D;
    struct SProjectionCache
    {
        korin::core::CMatrix4<float> projection, view, product;
        // Where the camera of the last call keeps its two matrices (see refreshViewProjection).
        const korin::scene::ICameraSceneNode* camera = nullptr;
        const std::type_info* cameraType = nullptr;
        const korin::core::CMatrix4<float>* liveProjection = nullptr;
        const korin::core::CMatrix4<float>* liveView = nullptr;
        // The camera's stamp the product was made with; k_noStamp: none (compare the matrices).
        // Never 0, which is the stamp of a camera that does not stamp.
        static constexpr std::uint64_t k_noStamp = ~std::uint64_t(0);
        std::uint64_t stamp = k_noStamp;
    };
    mutable SProjectionCache m_projectionCache;
    struct SViewportCache
    {
        const korin::video::IVideoDriver* driver = nullptr;
        // The viewport stamp the copy was taken with; 0: none yet.
        std::uint64_t stamp = 0;
        korin::core::rect<std::int32_t> viewport;
        // Its integer half width and height, as floats.
        float halfWidth = 0, halfHeight = 0;
    };
    mutable SViewportCache m_viewportCache;
};
