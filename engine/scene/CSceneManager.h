#pragma once
// The scene manager: one scene, a tree of nodes under a root of its own, the active camera,
// the node and animator factories and the mesh loaders. Once per frame drawAll culls the
// visible nodes against the active camera, lets them register entries into per-pass render
// lists, sorts each list by its own rule and draws the lists in a fixed order: cameras,
// lights (the nearest ones the driver can take), sky boxes, solid, shadow volumes with the
// shadow quad, the pass-6 list and transparent geometry far to near. Nodes queued for
// deletion during the frame are removed at its end.

#include <cstdint>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "engine/core/IEventReceiver.h"
#include "engine/core/IReferenceCounted.h"
#include "engine/core/aabbox3d.h"
#include "engine/core/vector3d.h"
#include "engine/io/IAttributeExchangingObject.h"
#include "engine/io/IFileSystem.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/ESceneNodeTypes.h"
#include "engine/scene/IMesh.h"
#include "engine/scene/IMeshWriter.h"
#include "engine/scene/ISceneNodeAnimator.h"
#include "engine/video/CMaterial.h"
#include "engine/video/SColor.h"

namespace korin {

namespace io {
class CAttributes;
class IReadFile;
class IWriteFile;
} // namespace io
namespace video {
class CBatchDriver;
class IVideoDriver;
} // namespace video
namespace gui {
class ICursorControl;
class IGUIEnvironment;
} // namespace gui

namespace scene {

class CBatchSceneNode;
class CSceneManager;
class ISceneUserDataSerializer;
class ICameraSceneNode;
class CSceneCollisionManager;
class ISceneCollisionManager;
class ISegmentCompileCallback;
class ISplitSegmentChoiceCallback;
class IMeshCache;
class IMeshLoader;
class ISceneNode;
class ISceneNodeFactory;
class ISceneNodeAnimatorFactory;
class IShadowReceiverTarget;

// The root of a manager's tree: an empty node that hands its attributes to its manager.
class CSceneManagerRootNode : public CEmptySceneNode
{
public:
    explicit CSceneManagerRootNode(CSceneManager* manager) : CEmptySceneNode(-1), Manager(manager) {}

    E_SCENE_NODE_TYPE getType() const override { return ESNT_SCENE_MANAGER; }
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

protected:
    ~CSceneManagerRootNode() override = default;

    CSceneManager* Manager;
};

// One counter however many counted interfaces the manager implements: the counted base comes
// through the virtual base io::IAttributeExchangingObject. Counter 1 at construction; the
// device holds that reference.
class CSceneManager : public IObject, public virtual io::IAttributeExchangingObject
{
public:
    // The layer that makes an entry take its node's own rendering layer.
    static constexpr std::int32_t NodeRenderingLayer = 0x7FFFFFFF;
    // The time that makes update take the system timer's time instead of adding.
    static constexpr float UpdateFromTimer = -123456.0f;

    // An entry of the lists drawn in registration order or sorted by render data.
    struct SUnsortedNodeEntry
    {
        ISceneNode* Node;
        void* RenderData;
    };

    struct SRenderDataSortNodeEntry : SUnsortedNodeEntry
    {
        // Entries that share render data follow each other.
        bool operator<(const SRenderDataSortNodeEntry& other) const
        {
            return reinterpret_cast<std::uintptr_t>(RenderData) < reinterpret_cast<std::uintptr_t>(other.RenderData);
        }
    };

    // A light: nearer first, a large light counting as nearer by half its squared diagonal.
    struct SDistanceNodeEntry
    {
        bool operator<(const SDistanceNodeEntry& other) const { return Key < other.Key; }

        ISceneNode* Node;
        void* RenderData;
        double Key;
    };

    // One entry of a solid render list.
    struct SDefaultNodeEntry
    {
        // Takes a reference to the material (which may be null). A layer of NodeRenderingLayer
        // asks the node for its own.
        SDefaultNodeEntry(ISceneNode* node, const boost::intrusive_ptr<video::CMaterial>& material, void* renderData,
                          std::int32_t layer);

        // Higher layers first; then, within a layer, entries without a material, ordered by
        // node address; then materials in their own order, and entries of materials with the
        // same hash code by the vertex count they draw, fewest first.
        bool operator<(const SDefaultNodeEntry& other) const;

        // The node to draw (not owned).
        ISceneNode* Node;
        // Handed back to the node when it draws this entry.
        void* RenderData;
        boost::intrusive_ptr<video::CMaterial> Material;
        std::int32_t Layer;
    };

    // One entry of a transparent render list: a solid entry and its sort distance.
    struct STransparentNodeEntry : SDefaultNodeEntry
    {
        // The distance is the squared distance from the camera to `position`, or to the
        // node's absolute translation when `position` is null, plus the node's camera offset.
        STransparentNodeEntry(ISceneNode* node, const core::vector3d<float>& cameraPosition,
                              const boost::intrusive_ptr<video::CMaterial>& material, void* renderData,
                              const core::vector3d<float>* position, std::int32_t layer);

        // Higher layers first; within a layer far entries before near ones; at one distance,
        // entries without a material by node address, then materials in their own order, and
        // equal materials by the vertex count drawn, fewest first.
        bool operator<(const STransparentNodeEntry& other) const;

        float Distance;
    };

    // Registration counters of the process, shared by every manager: drawAll publishes them
    // as the parameters "calls" and "culled" and resets them.
    struct SStats
    {
        std::uint32_t Calls = 0;
        std::uint32_t Culled = 0;
    };
    static SStats Stats;

    // A null mesh cache makes the manager create a CMeshCache of its own on the driver.
    CSceneManager(video::IVideoDriver* driver, const boost::intrusive_ptr<io::IFileSystem>& fileSystem,
                  gui::ICursorControl* cursorControl, IMeshCache* meshCache, gui::IGUIEnvironment* gui);

    // ---- Virtual operations -------------------------------------------------------------------

    // "Name" and "Id" of the root, "AmbientLight".
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    // The root's name, id and the ambient light; the root's placement is reset.
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;
    ~CSceneManager() override;

    // Searches from `start` (the root when null), depth first, start node first.
    virtual ISceneNode* getSceneNodeFromId(std::int32_t id, ISceneNode* start = nullptr);
    virtual ISceneNode* getSceneNodeFromUID(const char* uid, ISceneNode* start = nullptr);
    virtual ISceneNode* getSceneNodeFromName(const char* name, ISceneNode* start = nullptr);
    virtual ISceneNode* getSceneNodeFromType(E_SCENE_NODE_TYPE type, ISceneNode* start = nullptr);
    virtual void getSceneNodesFromType(E_SCENE_NODE_TYPE type, std::vector<ISceneNode*>& out,
                                       ISceneNode* start = nullptr);

    // Files one entry in the pass's list. False, counted as culled, for a pass above 8 and for
    // a camera already in the camera list.
    virtual bool registerNodeForRendering(ISceneNode* node, const boost::intrusive_ptr<video::CMaterial>& material,
                                          void* renderData, E_SCENE_NODE_RENDER_PASS pass,
                                          const core::vector3d<float>* position, std::int32_t layer);
    // Walks the subtree of `start` (the root when null) without recursion: visible unculled
    // nodes register, and their children follow when they accept.
    virtual void registerSceneNodes(ISceneNode* start = nullptr);
    virtual void registerSceneNodes(const std::vector<ISceneNode*>& nodes);
    virtual void drawAll(const std::vector<ISceneNode*>& nodes);
    virtual void drawAll(ISceneNode* start = nullptr);
    virtual void drawInit(video::IVideoDriver* driver);
    virtual void setupCamera();
    virtual void renderLists(video::IVideoDriver* driver);
    virtual void drawShadowReceivers();
    // Advances the scene clock by `time` ms (or sets it from the timer for UpdateFromTimer)
    // and walks the tree: onUpdateTime when `onlyTime`, else onAnimate.
    virtual void update(float time, bool onlyTime);
    // The active camera's answer to the event; false without an active camera.
    virtual bool postEventFromUser(const SEvent& event);
    // Removes every node and every shadow-receiver target.
    virtual void clear();
    // Asks the node factories, the latest registered first; the parent is the root when null.
    virtual ISceneNode* addSceneNode(const char* typeName, ISceneNode* parent = nullptr);
    // A manager on the same driver, file system, cursor, mesh cache and GUI; with `copyScene`
    // it starts with a copy of this scene. One reference for the caller.
    virtual CSceneManager* createNewSceneManager(bool copyScene);

    // Scene compilation: the subtrees are drawn once into the batch driver, which merges
    // their geometry into the batch node's mesh (a new node with id -1, and one reference for
    // the caller, when none is given). Blended geometry is merged too. The size form splits
    // draw calls by a limit, the grid form by a cell size; 0 and (0, 0, 0) keep them whole.
    virtual CBatchSceneNode* compile(const std::vector<ISceneNode*>& nodes, CBatchSceneNode* batchNode,
                                     bool skipPostCompile, ISegmentCompileCallback* segmentCallback,
                                     ISplitSegmentChoiceCallback* splitCallback, const core::vector3d<float>& cellSize);
    virtual CBatchSceneNode* compile(const std::vector<ISceneNode*>& nodes, CBatchSceneNode* batchNode,
                                     bool skipPostCompile, ISegmentCompileCallback* segmentCallback,
                                     ISplitSegmentChoiceCallback* splitCallback, std::uint32_t splitLimit);
    virtual CBatchSceneNode* compile(ISceneNode* start, CBatchSceneNode* batchNode, bool skipPostCompile,
                                     ISegmentCompileCallback* segmentCallback,
                                     ISplitSegmentChoiceCallback* splitCallback, const core::vector3d<float>& cellSize);
    virtual CBatchSceneNode* compile(ISceneNode* start, CBatchSceneNode* batchNode, bool skipPostCompile,
                                     ISegmentCompileCallback* segmentCallback,
                                     ISplitSegmentChoiceCallback* splitCallback, std::uint32_t splitLimit);
    // The walk of registerSceneNodes without culling.
    virtual void registerSceneNodesCompile(ISceneNode* start = nullptr);
    virtual void registerSceneNodesCompile(const std::vector<ISceneNode*>& nodes);

    // ---- Non-virtual operations ---------------------------------------------------------------

    ISceneNode* getRootSceneNode() const;
    // The driver of the current draw (the one the manager was made with between draws).
    video::IVideoDriver* getVideoDriver() const { return CurrentDriver; }
    const boost::intrusive_ptr<io::IFileSystem>& getFileSystem() const { return FileSystem; }
    gui::ICursorControl* getCursorControl() const { return CursorControl; }
    gui::IGUIEnvironment* getGUIEnvironment() const { return GUIEnvironment; }
    IMeshCache* getMeshCache() const { return MeshCache; }
    // Owned by the manager, made on its driver.
    ISceneCollisionManager* getSceneCollisionManager() const;
    io::CAttributes* getParameters() const { return Parameters; }

    ICameraSceneNode* getActiveCamera() const { return ActiveCamera; }
    // Takes a reference to the new camera before dropping the old one.
    void setActiveCamera(ICameraSceneNode* camera);
    const core::vector3d<float>& getCameraPosition() const { return CameraPosition; }

    void setAmbientLight(const video::SColorf& ambient) { AmbientLight = ambient; }
    const video::SColorf& getAmbientLight() const { return AmbientLight; }
    // All four corners of the shadow quad.
    void setShadowColor(video::SColor colour);
    const video::SColor* getShadowColors() const { return ShadowColors; }

    E_SCENE_NODE_RENDER_PASS getSceneNodeRenderPass() const { return CurrentRenderPass; }
    // Returns the previous pass.
    E_SCENE_NODE_RENDER_PASS setSceneNodeRenderPass(E_SCENE_NODE_RENDER_PASS pass);

    // The node being drawn and the one drawn after it; each out pointer may be null.
    ISceneNode* getCurrentRenderedNode(void** renderData = nullptr, std::int32_t* value = nullptr) const;
    ISceneNode* getNextRenderedNode(void** renderData = nullptr, std::int32_t* value = nullptr) const;

    void notifyHierarchyChanged()
    {
        HierarchyChanged = true;
        VisibilityChanged = true;
    }
    void notifyVisibilityChanged() { VisibilityChanged = true; }
    bool isHierarchyChanged() const { return HierarchyChanged; }
    bool isVisibilityChanged() const { return VisibilityChanged; }

    // Removed at the end of the frame's drawing; a node queued twice is removed twice.
    void addToDeletionQueue(ISceneNode* node);
    void clearDeletionList();

    // True when the node is outside the active camera's view by its culling mode; never
    // without an active camera or while culling is switched off.
    bool isCulled(const ISceneNode* node) const;
    // The same test of a world box with the given mode; ignores the culling switch.
    bool isCulled(const core::aabbox3d<float>& worldBox, E_CULLING_TYPE type) const;
    void setCullingEnabled(bool enabled) { CullingEnabled = enabled; }
    bool isCullingEnabled() const { return CullingEnabled; }

    void registerSceneNodeFactory(ISceneNodeFactory* factory);
    void registerSceneNodeAnimatorFactory(ISceneNodeAnimatorFactory* factory);
    std::uint32_t getRegisteredSceneNodeFactoryCount() const { return static_cast<std::uint32_t>(NodeFactories.size()); }
    std::uint32_t getRegisteredSceneNodeAnimatorFactoryCount() const
    {
        return static_cast<std::uint32_t>(AnimatorFactories.size());
    }
    const char* getSceneNodeTypeName(E_SCENE_NODE_TYPE type) const;
    const char* getAnimatorTypeName(E_SCENE_NODE_ANIMATOR_TYPE type) const;
    // Null past the count; index 0 is the engine's own factory.
    ISceneNodeFactory* getSceneNodeFactory(std::uint32_t index) const
    {
        return index < NodeFactories.size() ? NodeFactories[index] : nullptr;
    }
    ISceneNodeAnimatorFactory* getSceneNodeAnimatorFactory(std::uint32_t index) const
    {
        return index < AnimatorFactories.size() ? AnimatorFactories[index] : nullptr;
    }

    // The whole scene as a "korin_scene" XML document (CSceneFile.cpp). The serializer may be
    // null. Loading adds the file's nodes below the root and keeps what a faulty file let it build.
    bool saveScene(const char* fileName, ISceneUserDataSerializer* serializer = nullptr);
    bool saveScene(io::IWriteFile* file, ISceneUserDataSerializer* serializer = nullptr);
    bool loadScene(const char* fileName, ISceneUserDataSerializer* serializer = nullptr);
    bool loadScene(io::IReadFile* file, ISceneUserDataSerializer* serializer = nullptr);
    // No mesh writer exists: always null.
    virtual IMeshWriter* createMeshWriter(EMESH_WRITER_TYPE) { return nullptr; }

    void addExternalMeshLoader(IMeshLoader* loader);
    std::uint32_t getMeshLoaderCount() const { return static_cast<std::uint32_t>(MeshLoaders.size()); }
    boost::intrusive_ptr<IAnimatedMesh> getMesh(const char* fileName);
    boost::intrusive_ptr<IAnimatedMesh> getMesh(io::IReadFile* file);

    void addShadowReceiverTarget(const boost::intrusive_ptr<IShadowReceiverTarget>& target);
    void removeShadowReceiverTarget(const boost::intrusive_ptr<IShadowReceiverTarget>& target);
    void removeShadowReceiverTarget(const boost::intrusive_ptr<video::ITexture>& texture);
    std::uint32_t getShadowReceiverTargetCount() const { return static_cast<std::uint32_t>(ShadowReceiverTargets.size()); }

    float getSceneClock() const { return SceneClock; }
    // True while a compile draws the scene into the batch driver.
    bool isCompiling() const { return Compiling; }
    // Per-segment culling of batch scene nodes; on after construction. A batch node turns it
    // off while it culls its segments and back on afterwards.
    bool isSegmentCullingEnabled() const { return SegmentCullingEnabled; }
    void setSegmentCullingEnabled(bool enabled) { SegmentCullingEnabled = enabled; }
    video::CBatchDriver* getBatchDriver() const { return BatchDriver; }

protected:
    template <class T> using array = std::vector<T, core::SAllocator<T>>;

    // The node's `render` for every entry, publishing the current and next rendered node; with
    // `cullEach` culled nodes are skipped. The list is emptied with `clearAfter`.
    template <class Entry>
    void renderList(E_SCENE_NODE_RENDER_PASS pass, array<Entry>& list, bool clearAfter, bool cullEach);
    // What the four compile forms share: the subtree of `start`, or the nodes when given.
    CBatchSceneNode* compileInternal(ISceneNode* start, const std::vector<ISceneNode*>* nodes,
                                     CBatchSceneNode* batchNode, bool skipPostCompile,
                                     ISegmentCompileCallback* segmentCallback,
                                     ISplitSegmentChoiceCallback* splitCallback);
    // The registration walk below `start`, with or without the culling test.
    void walkRegistration(ISceneNode* start, bool cull);
    // The loading of getMesh under the given name from an open file.
    boost::intrusive_ptr<IAnimatedMesh> loadMesh(const char* name, io::IReadFile* file);

    struct SRenderedNode
    {
        ISceneNode* Node = nullptr;
        void* RenderData = nullptr;
        std::int32_t Value = 0;
    };

    // A CSceneManagerRootNode, or the copy of another scene's root.
    ISceneNode* Root;
    // Owned; null without a video driver.
    video::CBatchDriver* BatchDriver;
    video::IVideoDriver* CurrentDriver;
    video::IVideoDriver* Driver;
    boost::intrusive_ptr<io::IFileSystem> FileSystem;
    gui::IGUIEnvironment* GUIEnvironment;
    gui::ICursorControl* CursorControl;

    array<SUnsortedNodeEntry> ShadowCasterList;
    array<SUnsortedNodeEntry> CameraList;
    array<SDistanceNodeEntry> LightList;
    array<SRenderDataSortNodeEntry> ShadowVolumeList;
    array<SRenderDataSortNodeEntry> AfterShadowList;
    array<SUnsortedNodeEntry> SkyBoxList;
    array<SDefaultNodeEntry> SolidList;
    array<STransparentNodeEntry> TransparentList;

    array<boost::intrusive_ptr<IShadowReceiverTarget>> ShadowReceiverTargets;
    SRenderedNode CurrentRendered;
    SRenderedNode NextRendered;
    array<IMeshLoader*> MeshLoaders;
    array<ISceneNode*> DeletionList;
    array<ISceneNodeFactory*> NodeFactories;
    array<ISceneNodeAnimatorFactory*> AnimatorFactories;
    ICameraSceneNode* ActiveCamera;
    core::vector3d<float> CameraPosition;
    video::SColor ShadowColors[4];
    video::SColorf AmbientLight;
    io::CAttributes* Parameters;
    IMeshCache* MeshCache;
    E_SCENE_NODE_RENDER_PASS CurrentRenderPass;
    bool CullingEnabled;
    float SceneClock;
    bool HierarchyChanged;
    bool VisibilityChanged;
    // Set while static parts of the scene are compiled: transparent entries go solid.
    bool Compiling;
    CSceneCollisionManager* CollisionManager = nullptr;
    bool SegmentCullingEnabled = true;
};

} // namespace scene
} // namespace korin
