/*
 * Takes a scene graph through a frame: the tree is walked, nodes register themselves into per-pass
 * lists, and the lists are then sorted, drawn in a fixed order and emptied. The target driver and
 * the camera are set before the walk, because culling and the distances stored in the entries
 * depend on them. Compiling sends the same lists through the batch driver, so that what the nodes
 * draw is gathered into one batch node. The current driver, the current pass and the published
 * current and next entries are the state shared between these steps. Helpers such as factories,
 * loaders and the mesh cache are held by counted references that the destructor gives back.
 */
#include "engine/scene/CSceneManager.h"

#include <strings.h>

#include <functional>
#include <limits>

#include "engine/collada/CColladaBinaryFileLoader.h"
#include "engine/core/os.h"
#include "engine/gui/ICursorControl.h"
#include "engine/gui/IGUIEnvironment.h"
#include "engine/io/CAttributes.h"
#include "engine/io/IReadFile.h"
#include "engine/io/heapsort.h"
#include "engine/IDevice.h"
#include "engine/scene/CAppendMeshBuffer.h"
#include "engine/scene/CBatchSceneNode.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CMeshCache.h"
#include "engine/scene/CSceneCollisionManager.h"
#include "engine/scene/IMeshLoader.h"
#include "engine/scene/IMeshSceneNode.h"
#include "engine/scene/ISceneNode.h"
#include "engine/scene/CDefaultSceneNodeFactory.h"
#include "engine/scene/ISceneNodeFactory.h"
#include "engine/scene/IShadowReceiverTarget.h"
#include "engine/scene/IShadowVolumeSceneNode.h"
#include "engine/scene/sceneCompile.h"
#include "engine/scene/CBatchDriver.h"
#include "engine/video/CGlobalMaterialParameterManager.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/IVideoDriver.h"
#include "engine/video/SRenderPass.h"

namespace korin {
namespace scene {

// Static, so all managers add to the same counters. Both drawAll overloads publish and reset them;
// a compile does neither, so its registrations show up in the figures of the next drawAll.
CSceneManager::SStats CSceneManager::Stats;

namespace {

std::int32_t vertexCountOf(const ISceneNode* node, void* renderData)
{
    // Compared signed: a node that does not say (0xFFFFFFFF) sorts as −1.
    return node ? static_cast<std::int32_t>(node->getRenderVertexCount(renderData)) : 0;
}

// The part of both orders that follows the materials once they are found alike or not:
// entries without a material come first and among themselves by node address.
bool lessWithoutMaterial(const CSceneManager::SDefaultNodeEntry& a, const CSceneManager::SDefaultNodeEntry& b)
{
    // Callers come here when at least one material is missing. If just one is missing, that entry
    // is the lesser one.
    if (a.Material || b.Material)
        return !a.Material && b.Material;
    // std::less gives a total order even for pointers to unrelated objects, which the built-in <
    // does not promise.
    return std::less<const ISceneNode*>()(a.Node, b.Node);
}

core::vector3d<float> translationOf(const ISceneNode* node)
{
    // Elements 12 to 14 hold the translation. It is as current as the node's last update of its
    // absolute transformation.
    const core::CMatrix4<float>& m = node->getAbsoluteTransformation();
    return core::vector3d<float>(m[12], m[13], m[14]);
}

// Fallback for entry types without a layer; they publish 0.
template <class Entry> std::int32_t publishedValue(const Entry&) { return 0; }
std::int32_t publishedValue(const CSceneManager::SDefaultNodeEntry& e) { return e.Layer; }
// Needed although the type derives from SDefaultNodeEntry: without it the template would be the
// exact match, beat the conversion to the base, and publish 0 instead of the layer.
std::int32_t publishedValue(const CSceneManager::STransparentNodeEntry& e) { return e.Layer; }

template <class List> void sortList(List& list)
{
    // A heap sort does not keep equal entries in the order they were added, so nothing may rely on
    // registration order within a sorted list.
    if (list.size() > 1)
        core::heapsort(list.data(), static_cast<int>(list.size()));
}

// The six overlap tests of a box against the frustum's box, then the corner test against the
// frustum's planes that the mode asks for.
bool isBoxCulled(const core::aabbox3d<float>& box, E_CULLING_TYPE type, const SViewFrustum& frustum)
{
    // The frustum tests answer whether the box is inside or touched, so each result is negated. A
    // type without a test of its own counts as visible.
    switch (type)
    {
    case EAC_BOX:
        return !frustum.overlapsBoundingBox(box);
    case EAC_FRUSTUM_BOX:
        return !frustum.intersects(box);
    case EAC_FRUSTUM_BOX_3:
        return !frustum.intersects3(box);
    default:
        return false;
    }
}

} // namespace

// ---- Render-list entries ---------------------------------------------------------------------

CSceneManager::SDefaultNodeEntry::SDefaultNodeEntry(ISceneNode* node,
                                                     const boost::intrusive_ptr<video::CMaterial>& material,
                                                     void* renderData, std::int32_t layer)
    : Node(node), RenderData(renderData), Material(material), Layer(layer)
{
    // NodeRenderingLayer is a marker for "ask the node", resolved once here so that sorting
    // compares plain numbers. With a null node the marker stays as the layer.
    if (Layer == NodeRenderingLayer && Node)
        Layer = Node->getRenderingLayer();
}

// Order for solid entries: layer, then material, then vertex count. Equal materials end up side by
// side, which keeps material changes between neighbours low.
bool CSceneManager::SDefaultNodeEntry::operator<(const SDefaultNodeEntry& other) const
{
    // Higher layers sort first: entries with layers 0, 5 and -1 come out as 5, 0, -1.
    if (Layer != other.Layer)
        return Layer > other.Layer;
    if (Material && other.Material)
    {
        // Read fresh: a material changed since the entry was made has a new code. Materials of
        // different codes order by them, as the material order itself does.
        const std::uint32_t hash = Material->getHashCode(), otherHash = other.Material->getHashCode();
        // Within one material the node with fewer vertices comes first.
        if (hash == otherHash)
            return vertexCountOf(Node, RenderData) < vertexCountOf(other.Node, other.RenderData);
        return hash < otherHash;
    }
    return lessWithoutMaterial(*this, other);
}

// The distance is fixed at registration, so CameraPosition must be set by then; a camera that
// moves later does not change the order.
CSceneManager::STransparentNodeEntry::STransparentNodeEntry(ISceneNode* node, const core::vector3d<float>& cameraPosition,
                                                             const boost::intrusive_ptr<video::CMaterial>& material,
                                                             void* renderData, const core::vector3d<float>* position,
                                                             std::int32_t layer)
    : SDefaultNodeEntry(node, material, renderData, layer), Distance(0.f)
{
    // An explicit position lets one node register several parts that sort by their own places
    // rather than by the node's origin.
    if (position)
        Distance = position->getDistanceFromSQ(cameraPosition);
    else if (node)
        Distance = translationOf(node).getDistanceFromSQ(cameraPosition);
    // The offset is added to a squared distance, so its effect shrinks with range. A node 10 units
    // away has 100; an offset of 21 makes it 121, as if it stood 11 away.
    if (node)
        Distance += node->getCameraOffset();
}

// Order for transparent entries: distance outranks material here, since blending needs
// back-to-front drawing more than it needs few material changes.
bool CSceneManager::STransparentNodeEntry::operator<(const STransparentNodeEntry& other) const
{
    if (Layer != other.Layer)
        return Layer > other.Layer;
    // Farthest first: an entry at squared distance 400 is drawn before one at 100.
    if (Distance != other.Distance)
        return Distance > other.Distance;
    if (Material && other.Material)
    {
        // Compares the materials themselves, where the solid order compares their hash codes.
        if (*Material == *other.Material)
            return vertexCountOf(Node, RenderData) < vertexCountOf(other.Node, other.RenderData);
        return *Material < *other.Material;
    }
    return lessWithoutMaterial(*this, other);
}

// ---- Root node -------------------------------------------------------------------------------

void CSceneManagerRootNode::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    // The scene's own settings travel as the attributes of the root node, so saving the root saves
    // them too.
    if (Manager)
        Manager->serializeAttributes(out, options);
}

void CSceneManagerRootNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    if (Manager)
        Manager->deserializeAttributes(in, options);
}

// ---- Construction ----------------------------------------------------------------------------

CSceneManager::CSceneManager(video::IVideoDriver* driver, const boost::intrusive_ptr<io::IFileSystem>& fileSystem,
                             gui::ICursorControl* cursorControl, IMeshCache* meshCache, gui::IGUIEnvironment* gui)
    : Root(nullptr), BatchDriver(nullptr), CurrentDriver(driver), Driver(driver), FileSystem(fileSystem), GUIEnvironment(gui),
      CursorControl(cursorControl), ActiveCamera(nullptr), CameraPosition(0, 0, 0), AmbientLight(0.f, 0.f, 0.f, 0.f),
      Parameters(nullptr), MeshCache(meshCache), CurrentRenderPass(ESNRP_NONE), CullingEnabled(true), SceneClock(0.f),
      HierarchyChanged(true), VisibilityChanged(true), Compiling(false)
{
    for (video::SColor& colour : ShadowColors)
        colour = video::SColor(150, 0, 0, 0);

    // Created without any condition, because drawInit and drawAll use it without a null check.
    Parameters = new io::CAttributes(nullptr);

    if (Driver)
    {
        Driver->setClearStencil(127);
        const SCreationParameters defaults;
        // A driver without a device still gets a batch driver, sized by the default creation
        // parameters.
        const SCreationParameters& parameters =
            Driver->getDevice() ? Driver->getDevice()->getCreationParameters() : defaults;
        // Exists only together with a driver. compileInternal checks for it and returns a batch
        // node without drawing when it is null.
        BatchDriver = new video::CBatchDriver(parameters.BatchDriverVertexBufferSize,
                                              parameters.BatchDriverIndexBufferSize, Driver);
    }

    // The reference from new belongs to Root and is dropped in the destructor.
    CSceneManagerRootNode* root = new CSceneManagerRootNode(this);
    root->setSceneManager(this);
    Root = root;

    // Each object passed in is grabbed here and dropped in the destructor, so the caller keeps its
    // own reference.
    if (Driver)
        Driver->grab();
    if (CursorControl)
        CursorControl->grab();
    if (GUIEnvironment)
        GUIEnvironment->grab();
    // A cache passed in is shared and grabbed; one made here already carries its first reference.
    // Either way the manager holds exactly one, so the destructor needs no distinction.
    if (MeshCache)
        MeshCache->grab();
    else
        MeshCache = new CMeshCache(Driver);
    CollisionManager = new CSceneCollisionManager(this, Driver);
    // Resource files add their whole scene; loaders added later are asked first.
    MeshLoaders.push_back(new collada::CColladaBinaryFileLoader(this, FileSystem));
    // Node factories are asked from the back of the list, so the default one is the fallback for
    // those registered later.
    NodeFactories.push_back(new CDefaultSceneNodeFactory(this, CursorControl, FileSystem));
    AnimatorFactories.push_back(new CDefaultSceneNodeAnimatorFactory(this, CursorControl));
}

CSceneManager::~CSceneManager()
{
    // Comes first, because removing the queued nodes needs the tree and the drivers still in
    // place.
    clearDeletionList();
    if (CursorControl)
        CursorControl->drop();
    if (CollisionManager)
        CollisionManager->drop();
    CollisionManager = nullptr;
    if (GUIEnvironment)
        GUIEnvironment->drop();
    for (IMeshLoader* loader : MeshLoaders)
        loader->drop();
    MeshLoaders.clear();
    if (ActiveCamera)
        ActiveCamera->drop();
    // Nulled because the tree is still alive during the steps below, and code reached from there
    // must not find a released camera.
    ActiveCamera = nullptr;
    if (MeshCache)
        MeshCache->drop();
    for (ISceneNodeFactory* factory : NodeFactories)
        factory->drop();
    for (ISceneNodeAnimatorFactory* factory : AnimatorFactories)
        factory->drop();
    // The targets hold counted references, let go here while the driver and the tree still exist.
    ShadowReceiverTargets.clear();
    if (Root)
    {
        // Nodes may outlive the manager through references held elsewhere: they forget it.
        Root->setSceneManager(nullptr);
        // Gives back the manager's own reference; the tree goes with it unless someone else holds
        // the root.
        Root->drop();
    }
    Root = nullptr;
    // The render lists hold materials that release into the driver: they go while it is whole,
    // not after this body has let go of it.
    ShadowCasterList.clear();
    CameraList.clear();
    LightList.clear();
    ShadowVolumeList.clear();
    AfterShadowList.clear();
    SkyBoxList.clear();
    SolidList.clear();
    TransparentList.clear();
    // Dropped before Driver, which it was constructed on.
    if (BatchDriver)
        BatchDriver->drop();
    if (Driver)
        Driver->drop();
    if (Parameters)
        Parameters->drop();
}

// ---- Attributes ------------------------------------------------------------------------------

void CSceneManager::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const
{
    if (!out)
        return;
    // Root is used without a check: the constructor sets it, and it is not null again until the
    // destructor.
    out->addString("Name", Root->getName());
    out->addInt("Id", Root->getID());
    out->addColorf("AmbientLight", AmbientLight);
}

void CSceneManager::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*)
{
    if (!in)
        return;
    Root->setName(in->getString("Name"));
    Root->setID(in->getInt("Id"));
    AmbientLight = in->getColorf("AmbientLight");

    // The root's transform is not among the saved attributes, so it goes back to identity.
    // Children then keep their own positions as world positions.
    Root->setPosition(core::vector3d<float>(0, 0, 0));
    Root->setRotation(core::quaternion(0, 0, 0, 1));
    Root->setScale(core::vector3d<float>(1, 1, 1));
    Root->setVisible(true);
    // With culling on, a root box outside the frustum would end the walk at the root and hide the
    // whole scene.
    Root->setAutomaticCulling(EAC_OFF);
    Root->setIsDebugObject(false);
    // Must follow the setters above, so that the absolute transformation reflects the reset
    // values.
    Root->updateAbsolutePosition(false);
}

// ---- Searches --------------------------------------------------------------------------------

ISceneNode* CSceneManager::getRootSceneNode() const { return Root; }

ISceneCollisionManager* CSceneManager::getSceneCollisionManager() const { return CollisionManager; }

// Depth first, with a parent tested before its children. If several nodes share the id, the first
// one met is returned; a null start searches the whole scene.
ISceneNode* CSceneManager::getSceneNodeFromId(std::int32_t id, ISceneNode* start)
{
    ISceneNode* node = start ? start : Root;
    if (node->getID() == id)
        return node;
    for (const ISceneNode& child : node->getChildren())
        if (ISceneNode* found = getSceneNodeFromId(id, const_cast<ISceneNode*>(&child)))
            return found;
    return nullptr;
}

ISceneNode* CSceneManager::getSceneNodeFromUID(const char* uid, ISceneNode* start)
{
    // A null start means the whole scene, here and in the searches below.
    return (start ? start : Root)->getSceneNodeFromUID(uid);
}

ISceneNode* CSceneManager::getSceneNodeFromName(const char* name, ISceneNode* start)
{
    return (start ? start : Root)->getSceneNodeFromName(name);
}

ISceneNode* CSceneManager::getSceneNodeFromType(E_SCENE_NODE_TYPE type, ISceneNode* start)
{
    return (start ? start : Root)->getSceneNodeFromType(type);
}

void CSceneManager::getSceneNodesFromType(E_SCENE_NODE_TYPE type, std::vector<ISceneNode*>& out, ISceneNode* start)
{
    (start ? start : Root)->getSceneNodesFromType(type, out);
}

// ---- Cameras, culling ------------------------------------------------------------------------

void CSceneManager::setActiveCamera(ICameraSceneNode* camera)
{
    // Setting the same camera again leaves VisibilityChanged alone.
    if (camera == ActiveCamera)
        return;
    // The new camera is grabbed before the old one is dropped, in case the old one held the last
    // reference to it. Null is allowed and leaves the scene without a camera, and so without
    // culling.
    if (camera)
        camera->grab();
    if (ActiveCamera)
        ActiveCamera->drop();
    ActiveCamera = camera;
    VisibilityChanged = true;
}

bool CSceneManager::isCulled(const ISceneNode* node) const
{
    // Whatever cannot be tested counts as visible.
    if (!CullingEnabled || !ActiveCamera || !node)
        return false;
    const E_CULLING_TYPE type = node->getAutomaticCulling();
    // Settled before the box is asked for, so nodes without a culling type do not cost a
    // transformed box.
    if (type != EAC_BOX && type != EAC_FRUSTUM_BOX && type != EAC_FRUSTUM_BOX_3)
        return false;
    return isBoxCulled(node->getTransformedBoundingBox(), type, *ActiveCamera->getViewFrustum());
}

// Tests a box that belongs to no node, with the mode chosen by the caller. CullingEnabled is not
// consulted here, unlike in the overload for nodes.
bool CSceneManager::isCulled(const core::aabbox3d<float>& worldBox, E_CULLING_TYPE type) const
{
    if (!ActiveCamera)
        return false;
    return isBoxCulled(worldBox, type, *ActiveCamera->getViewFrustum());
}

void CSceneManager::setShadowColor(video::SColor colour)
{
    for (video::SColor& corner : ShadowColors)
        corner = colour;
}

E_SCENE_NODE_RENDER_PASS CSceneManager::setSceneNodeRenderPass(E_SCENE_NODE_RENDER_PASS pass)
{
    // Handed back so that a caller can switch the pass for a while and restore it.
    const E_SCENE_NODE_RENDER_PASS previous = CurrentRenderPass;
    CurrentRenderPass = pass;
    return previous;
}

// Meaningful while renderList is calling a node; outside it the entry is empty. The value is the
// layer for solid and transparent entries and 0 for the other lists. Both out parameters may be
// null.
ISceneNode* CSceneManager::getCurrentRenderedNode(void** renderData, std::int32_t* value) const
{
    if (renderData)
        *renderData = CurrentRendered.RenderData;
    if (value)
        *value = CurrentRendered.Value;
    return CurrentRendered.Node;
}

// Lets a node look ahead while it renders; at the last entry of a list the result is an empty
// entry.
ISceneNode* CSceneManager::getNextRenderedNode(void** renderData, std::int32_t* value) const
{
    if (renderData)
        *renderData = NextRendered.RenderData;
    if (value)
        *value = NextRendered.Value;
    return NextRendered.Node;
}

// ---- Registration ----------------------------------------------------------------------------

bool CSceneManager::registerNodeForRendering(ISceneNode* node, const boost::intrusive_ptr<video::CMaterial>& material,
                                             void* renderData, E_SCENE_NODE_RENDER_PASS pass,
                                             const core::vector3d<float>* position, std::int32_t layer)
{
    // Counts rejected calls too, so "calls" minus "culled" is the number accepted. Nodes skipped
    // by the walk never get here and appear in neither figure.
    ++Stats.Calls;
    // The range test relies on the enum values of the passes lying between ESNRP_CAMERA and
    // ESNRP_TRANSPARENT.
    if (!node || pass < ESNRP_CAMERA || pass > ESNRP_TRANSPARENT)
    {
        ++Stats.Culled;
        return false;
    }

    switch (pass)
    {
    case ESNRP_CAMERA:
        // The active camera is asked to register before the walk, which may then meet it again in
        // the tree, so a second entry is refused. The other lists accept several entries for one
        // node, told apart by renderData.
        for (const SUnsortedNodeEntry& entry : CameraList)
            if (entry.Node == node)
            {
                ++Stats.Culled;
                return false;
            }
        CameraList.push_back(SUnsortedNodeEntry{node, renderData});
        break;
    case ESNRP_LIGHT:
    {
        // The sort key is the squared distance to the camera less half the squared box diagonal,
        // so lights with large boxes rank as nearer. At 10 units with a 4 x 4 x 2 box: 100 - 0.5 *
        // 36 = 82. The key can be negative.
        const float d2 = translationOf(node).getDistanceFromSQ(CameraPosition);
        const core::aabbox3d<float>& box = node->getBoundingBox();
        const float e2 = (box.MaxEdge - box.MinEdge).getLengthSQ();
        LightList.push_back(SDistanceNodeEntry{node, renderData, double(d2) - 0.5 * double(e2)});
        break;
    }
    case ESNRP_SKY_BOX:
        SkyBoxList.push_back(SUnsortedNodeEntry{node, renderData});
        break;
    case ESNRP_AUTOMATIC:
    {
        // While compiling, transparent entries join the solid list: a compiled batch is kept
        // across camera positions, so an order by distance to the present camera would be of no
        // use, while an order by material groups the geometry.
        if (isMaterialTransparent(material.get()) && !Compiling)
            TransparentList.push_back(STransparentNodeEntry(node, CameraPosition, material, renderData, position, layer));
        else
            SolidList.push_back(SDefaultNodeEntry(node, material, renderData, layer));
        break;
    }
    // An explicit solid pass is taken at its word, whatever the material says.
    case ESNRP_SOLID:
        SolidList.push_back(SDefaultNodeEntry(node, material, renderData, layer));
        break;
    case ESNRP_SHADOW_VOLUME:
        ShadowVolumeList.push_back(SRenderDataSortNodeEntry{{node, renderData}});
        break;
    case ESNRP_AFTER_SHADOW:
        AfterShadowList.push_back(SRenderDataSortNodeEntry{{node, renderData}});
        break;
    case ESNRP_SHADOW_CASTER:
        ShadowCasterList.push_back(SUnsortedNodeEntry{node, renderData});
        break;
    case ESNRP_TRANSPARENT:
        if (Compiling)
            SolidList.push_back(SDefaultNodeEntry(node, material, renderData, layer));
        else
            TransparentList.push_back(STransparentNodeEntry(node, CameraPosition, material, renderData, position, layer));
        break;
    default:
        break;
    }
    return true;
}

void CSceneManager::registerSceneNodes(ISceneNode* start) { walkRegistration(start, true); }

// Walks depth first without recursion or a stack, finding its way by parent and sibling links. For
// A with children B and C, and D under B, the order is A, B, D; then it climbs from D to B, steps
// to C, climbs to A and stops. The compile walk passes cull as false so that the result does not
// depend on the camera.
void CSceneManager::walkRegistration(ISceneNode* start, bool cull)
{
    ISceneNode* const top = start ? start : Root;
    ISceneNode* node = top;
    while (node)
    {
        // Stays false for an invisible or culled node, which skips its whole subtree. A node can
        // also refuse its children by returning false from onRegisterSceneNode.
        bool descend = false;
        if (node->isVisible() && !(cull && isCulled(node)))
            descend = node->onRegisterSceneNode();
        if (descend && !node->getChildren().empty())
        {
            node = const_cast<ISceneNode*>(&node->getChildren().front());
            continue;
        }
        // The next sibling, else that of the nearest ancestor below the start node.
        while (node != top)
        {
            // No parent below the start node means the node has been detached, for example by its
            // own registration; there is no way back to the rest of the tree, so the walk ends.
            ISceneNode* parent = node->getParent();
            if (!parent)
                return;
            // The position comes from the node's own list hook, so no search through the siblings
            // is needed.
            auto next = parent->getChildren().iterator_to(*node);
            ++next;
            if (next != parent->getChildren().end())
            {
                // Leaves the climbing loop with a node still to visit, which is not top, so the
                // test below lets the outer loop go on.
                node = const_cast<ISceneNode*>(&*next);
                break;
            }
            node = parent;
        }
        // Reached when the climb is back at the start node or when the start node has nothing
        // below it. Its own siblings are outside the walk.
        if (node == top)
            return;
    }
}

void CSceneManager::registerSceneNodes(const std::vector<ISceneNode*>& nodes)
{
    // Null entries must be skipped: passed on, a null would mean Root and register the whole
    // scene.
    for (ISceneNode* node : nodes)
        if (node)
            registerSceneNodes(node);
}

// ---- Drawing ---------------------------------------------------------------------------------

void CSceneManager::drawAll(ISceneNode* start)
{
    drawInit(Driver);
    // Must precede registration: the frustum decides what is culled, and CameraPosition goes into
    // light and transparent entries as they are made.
    setupCamera();
    registerSceneNodes(start);
    // Runs after registration, which fills the caster list, and before the main passes, so that
    // the shadow targets are ready when the scene is drawn.
    drawShadowReceivers();
    renderLists(Driver);
    CurrentRenderPass = ESNRP_NONE;
    // Published before the counters are cleared, so the parameters hold the figures of the frame
    // just drawn.
    Parameters->setAttribute("calls", static_cast<int>(Stats.Calls));
    Parameters->setAttribute("culled", static_cast<int>(Stats.Culled));
    Stats = SStats();
}

void CSceneManager::drawAll(const std::vector<ISceneNode*>& nodes)
{
    // Draws to CurrentDriver, which differs from Driver while a compile has the batch driver in
    // place.
    drawInit(CurrentDriver);
    setupCamera();
    registerSceneNodes(nodes);
    drawShadowReceivers();
    renderLists(CurrentDriver);
    CurrentRenderPass = ESNRP_NONE;
    Parameters->setAttribute("calls", static_cast<int>(Stats.Calls));
    Parameters->setAttribute("culled", static_cast<int>(Stats.Culled));
    Stats = SStats();
}

void CSceneManager::drawInit(video::IVideoDriver* driver)
{
    CurrentDriver = driver;
    Parameters->setAttribute("drawn", 0);
    // Read again at each draw, so a change to the parameter takes effect from the next one.
    if (driver)
        driver->setOption(0x80, Parameters->getBool("Allow_ZWrite_On_Transparent"));
}

void CSceneManager::setupCamera()
{
    // Without a camera, distances are measured from the origin.
    CameraPosition.set(0, 0, 0);
    if (!ActiveCamera)
        return;
    // Asked directly rather than left to the walk, so the camera registers even when drawing
    // starts at a branch that does not contain it.
    ActiveCamera->onRegisterSceneNode();
    CameraPosition = ActiveCamera->getAbsolutePosition();
}

// Draws one list in order and publishes each entry with its successor. For entries A, A, B the
// first A sees A as next and can hold back its draw; the second sees B and flushes; B sees an
// empty entry.
template <class Entry>
void CSceneManager::renderList(E_SCENE_NODE_RENDER_PASS pass, array<Entry>& list, bool clearAfter, bool cullEach)
{
    CurrentRenderPass = pass;
    // Published so that a node that batches its draws can see whether the next entry is
    // itself and delay its flush until the last of its consecutive entries.
    CurrentRendered = NextRendered;
    // Fixed before the loop: entries that a render adds to this same list are not drawn in this
    // pass, and are discarded with it when clearAfter is set.
    const std::size_t count = list.size();
    if (count)
        NextRendered = SRenderedNode{list[0].Node, list[0].RenderData, publishedValue(list[0])};
    else
        NextRendered = SRenderedNode();
    for (std::size_t i = 0; i < count; ++i)
    {
        // By index: a node's render may add entries to the lists.
        ISceneNode* node = list[i].Node;
        void* renderData = list[i].RenderData;
        CurrentRendered = SRenderedNode{node, renderData, publishedValue(list[i])};
        if (i + 1 < count)
            NextRendered = SRenderedNode{list[i + 1].Node, list[i + 1].RenderData, publishedValue(list[i + 1])};
        else
            NextRendered = SRenderedNode();
        // Tested at draw time against the camera active now. Shadow casters need this, since they
        // were registered under the scene's camera and are drawn from that of a target.
        if (cullEach && isCulled(node))
            continue;
        node->render(renderData);
    }
    // Emptied so that queries between passes do not return a node that may be gone by then.
    CurrentRendered = SRenderedNode();
    NextRendered = SRenderedNode();
    // The caster list is kept by its caller, because it is drawn once for each target and render.
    if (clearAfter)
        list.clear();
}

// The passes depend on their order: camera and lights set up what follows, shadow volumes come
// after the solids, and transparent entries come last so that they blend over the rest. It works
// for the real driver and the batch driver alike.
void CSceneManager::renderLists(video::IVideoDriver* driver)
{
    // Drawn first so that the camera is in place for the passes after it.
    renderList(ESNRP_CAMERA, CameraList, true, false);

    if (driver)
    {
        // The lights of the last frame go before the light pass adds this frame's.
        driver->deleteAllDynamicLights();
        if (video::CGlobalMaterialParameterManager* globals = driver->getGlobalMaterialParameterManager())
        {
            const std::uint16_t ambient = driver->getSceneAmbientGlobalParameterId();
            // 0xFFFF is the id of a parameter that does not exist.
            if (ambient != 0xFFFF)
                globals->setParameter(ambient, 0, AmbientLight);
        }
    }

    sortList(LightList);
    // Only the nearest lights reach the driver.
    const std::size_t maxLights = driver ? driver->getMaxDynamicLightCount() : 0;
    // With 12 lights and a limit of 8, the last 4 in the sorted order are erased. Without a driver
    // the limit is 0 and none remain.
    if (LightList.size() > maxLights)
        LightList.erase(LightList.begin() + static_cast<std::ptrdiff_t>(maxLights), LightList.end());
    renderList(ESNRP_LIGHT, LightList, true, false);

    renderList(ESNRP_SKY_BOX, SkyBoxList, true, false);

    sortList(SolidList);
    renderList(ESNRP_SOLID, SolidList, true, false);

    // Noted now, because drawing the list also empties it.
    const bool shadows = !ShadowVolumeList.empty();
    // With the colour mask off the volumes leave the picture untouched; it is switched back on
    // before the quad, which has to be visible.
    if (driver)
        driver->setColorMask(false, false, false, false);
    sortList(ShadowVolumeList);
    renderList(ESNRP_SHADOW_VOLUME, ShadowVolumeList, true, false);
    if (driver)
        driver->setColorMask(true, true, true, true);
    if (shadows && driver)
    {
        const boost::intrusive_ptr<video::CMaterial>& material = IShadowVolumeSceneNode::Material;
        // The quad draws the shadow zone itself: an active technique map does not redirect it.
        if (material)
            material->setBaseTechnique(IShadowVolumeSceneNode::TechniqueDraw);
        driver->setMaterial(material, material ? IShadowVolumeSceneNode::TechniqueDraw : 0xFF);
        driver->drawFullScreenQuad(ShadowColors);
    }

    // Drawn after the shadow quad, so the quad does not darken these entries.
    sortList(AfterShadowList);
    renderList(ESNRP_AFTER_SHADOW, AfterShadowList, true, false);

    sortList(TransparentList);
    renderList(ESNRP_TRANSPARENT, TransparentList, true, false);

    // Waits until the lists are drawn and emptied, so a node queued during drawing is not removed
    // while a pass may still reach it.
    clearDeletionList();
}

void CSceneManager::drawShadowReceivers()
{
    if (ShadowCasterList.empty())
        return;
    video::IVideoDriver* driver = CurrentDriver;
    if (ShadowReceiverTargets.empty() || !driver)
    {
        // The casters have to go even when nothing is drawn, or they would pile up from frame to
        // frame and outlast their nodes.
        ShadowCasterList.clear();
        return;
    }

    ICameraSceneNode* savedCamera = ActiveCamera;
    // Switching to a target's camera drops the manager's reference, which could be the last one.
    if (savedCamera)
        savedCamera->grab();
    const video::SColor savedClear = driver->getClearColor();

    // A copy: a target may remove itself while it renders.
    const array<boost::intrusive_ptr<IShadowReceiverTarget>> targets = ShadowReceiverTargets;
    for (const boost::intrusive_ptr<IShadowReceiverTarget>& target : targets)
    {
        driver->setClearColor(target->ClearColor);
        // Makes the culling in renderList use the target's view. A target without a camera draws
        // its casters unculled.
        setActiveCamera(target->Camera);
        target->beginRender(driver);
        const int renders = target->getRenderCount();
        for (int i = 0; i < renders; ++i)
        {
            // Comes before the camera is read, so that whatever the target changes for render i is
            // already in place.
            target->setCurrentRender(i);
            if (ICameraSceneNode* camera = target->Camera)
            {
                // Brought up to date by hand, since this camera need not be part of the tree that
                // was walked.
                camera->updateAbsolutePosition(false);
                if (CCameraSceneNode* own = dynamic_cast<CCameraSceneNode*>(camera))
                    own->recalculateMatrices();
                // Mirrored along x.
                core::CMatrix4<float> projection = camera->getProjectionMatrix();
                // A matrix still flagged as identity could be treated as one, and the edits below
                // would be ignored.
                projection.setDefinitelyIdentityMatrix(false);
                // These four elements produce the x of a projected point, so negating them flips x
                // and nothing else: a point that landed at x = 0.25 now lands at -0.25.
                for (int k : {0, 4, 8, 12})
                    projection[k] = -projection[k];
                camera->setProjectionMatrix(projection, false);
                camera->render(nullptr);
            }
            target->prepareRender(driver);
            // Follows prepareRender, so that the clear acts on what the target has set up.
            driver->clearBuffers(1 | 2);
            // The list is kept for the next render, and each caster is culled against the target's
            // camera.
            renderList(ESNRP_SHADOW_CASTER, ShadowCasterList, false, true);
            target->endRender(driver);
        }
    }
    ShadowCasterList.clear();

    driver->setClearColor(savedClear);
    // Takes a new reference for the manager; the one held by this method is given back just after.
    setActiveCamera(savedCamera);
    if (savedCamera)
        savedCamera->drop();
}

void CSceneManager::addToDeletionQueue(ISceneNode* node)
{
    if (!node)
        return;
    // Keeps the node alive until the queue is cleared, even if its parent lets go of it first. A
    // node queued twice holds two references, and both are dropped.
    node->grab();
    DeletionList.push_back(node);
}

void CSceneManager::clearDeletionList()
{
    // Taken first: a node's removal may queue further nodes, which go at the next clear.
    array<ISceneNode*> queued;
    queued.swap(DeletionList);
    for (ISceneNode* node : queued)
    {
        // Removed before the drop, which may free the node.
        node->remove();
        node->drop();
    }
}

// ---- Frame update, events, scene ---------------------------------------------------------

void CSceneManager::update(float time, bool onlyTime)
{
    // An exact comparison, so callers must pass the constant itself. It sets the clock to the
    // timer's absolute time, while other values are steps added to it.
    if (time == UpdateFromTimer)
        SceneClock = static_cast<float>(os::Timer::getTime());
    else
        SceneClock += time;
    // The clock as unsigned milliseconds; a clock driven below 0 or past the range is held at
    // its end instead of converting out of range.
    std::uint32_t clock = 0;
    // As a float the limit rounds up to 4294967296, one more than fits. The next float below is
    // 4294967040, which converts safely, so >= is the exact test. A clock that is not a number
    // fails both tests and gives 0.
    if (SceneClock >= static_cast<float>(std::numeric_limits<std::uint32_t>::max()))
        clock = std::numeric_limits<std::uint32_t>::max();
    else if (SceneClock > 0.f)
        clock = static_cast<std::uint32_t>(SceneClock);
    // Both calls start at the root and hand on the same clock; onlyTime chooses the time update in
    // place of animation.
    if (onlyTime)
        Root->onUpdateTime(clock);
    else
        Root->onAnimate(clock);
}

bool CSceneManager::postEventFromUser(const SEvent& event)
{
    // The active camera is the sole receiver; without one the event is reported as not handled.
    return ActiveCamera ? ActiveCamera->onEvent(event) : false;
}

void CSceneManager::clear()
{
    // Empties the tree but keeps the root itself. The active camera stays set, kept alive by the
    // manager's reference.
    Root->removeAll();
    ShadowReceiverTargets.clear();
}

ISceneNode* CSceneManager::addSceneNode(const char* typeName, ISceneNode* parent)
{
    if (!parent)
        parent = Root;
    // Newest factory first, so a later one can take over a type name. A factory that returns null
    // passes the request on.
    for (auto it = NodeFactories.rbegin(); it != NodeFactories.rend(); ++it)
        if (ISceneNode* node = (*it)->addSceneNode(typeName, parent))
            return node;
    return nullptr;
}

CSceneManager* CSceneManager::createNewSceneManager(bool copyScene)
{
    // The new manager shares the mesh cache and takes its own references. Its caller owns the
    // reference from new.
    CSceneManager* manager = new CSceneManager(CurrentDriver, FileSystem, CursorControl, MeshCache, GUIEnvironment);
    if (copyScene)
    {
        // If the clone fails, the new manager keeps its own empty root. The active camera, the
        // ambient light and the shadow targets are not carried over.
        if (ISceneNode* copy = Root->clone())
        {
            manager->Root->drop();
            manager->Root = copy;
            copy->setSceneManager(manager);
        }
    }
    return manager;
}

// ---- Scene compilation ------------------------------------------------------------------

void CSceneManager::registerSceneNodesCompile(ISceneNode* start) { walkRegistration(start, false); }

void CSceneManager::registerSceneNodesCompile(const std::vector<ISceneNode*>& nodes)
{
    // As in the culling version, a null passed on would stand for the whole scene.
    for (ISceneNode* node : nodes)
        if (node)
            registerSceneNodesCompile(node);
}

CBatchSceneNode* CSceneManager::compile(const std::vector<ISceneNode*>& nodes, CBatchSceneNode* batchNode,
                                        bool skipPostCompile, ISegmentCompileCallback* segmentCallback,
                                        ISplitSegmentChoiceCallback* splitCallback,
                                        const core::vector3d<float>& cellSize)
{
    // This overload clusters by cells of a given size, the one taking splitLimit by a k-d tree.
    // The choice stays on the batch driver, so each overload sets the mode as well as its value.
    if (BatchDriver)
    {
        BatchDriver->UseKdTreeClustering = false;
        BatchDriver->ClusterCellSize = cellSize;
    }
    return compileInternal(nullptr, &nodes, batchNode, skipPostCompile, segmentCallback, splitCallback);
}

CBatchSceneNode* CSceneManager::compile(const std::vector<ISceneNode*>& nodes, CBatchSceneNode* batchNode,
                                        bool skipPostCompile, ISegmentCompileCallback* segmentCallback,
                                        ISplitSegmentChoiceCallback* splitCallback, std::uint32_t splitLimit)
{
    if (BatchDriver)
    {
        BatchDriver->UseKdTreeClustering = true;
        BatchDriver->ClusterMaxSize = splitLimit;
    }
    return compileInternal(nullptr, &nodes, batchNode, skipPostCompile, segmentCallback, splitCallback);
}

CBatchSceneNode* CSceneManager::compile(ISceneNode* start, CBatchSceneNode* batchNode, bool skipPostCompile,
                                        ISegmentCompileCallback* segmentCallback,
                                        ISplitSegmentChoiceCallback* splitCallback,
                                        const core::vector3d<float>& cellSize)
{
    if (BatchDriver)
    {
        BatchDriver->UseKdTreeClustering = false;
        BatchDriver->ClusterCellSize = cellSize;
    }
    // A null start compiles the whole scene, as compileInternal falls back to it when no node list
    // is given.
    return compileInternal(start, nullptr, batchNode, skipPostCompile, segmentCallback, splitCallback);
}

CBatchSceneNode* CSceneManager::compile(ISceneNode* start, CBatchSceneNode* batchNode, bool skipPostCompile,
                                        ISegmentCompileCallback* segmentCallback,
                                        ISplitSegmentChoiceCallback* splitCallback, std::uint32_t splitLimit)
{
    if (BatchDriver)
    {
        BatchDriver->UseKdTreeClustering = true;
        BatchDriver->ClusterMaxSize = splitLimit;
    }
    return compileInternal(start, nullptr, batchNode, skipPostCompile, segmentCallback, splitCallback);
}

// Draws the nodes into the batch driver and collects the result in batchNode. One of start and
// nodes is used: a node list wins, and otherwise start is walked.
CBatchSceneNode* CSceneManager::compileInternal(ISceneNode* start, const std::vector<ISceneNode*>* nodes,
                                                CBatchSceneNode* batchNode, bool skipPostCompile,
                                                ISegmentCompileCallback* segmentCallback,
                                                ISplitSegmentChoiceCallback* splitCallback)
{
    // A node made here is attached to no parent, so its reference passes to the caller.
    if (!batchNode)
        batchNode = new CBatchSceneNode(-1);
    if (!BatchDriver)
    {
        batchNode->setup(skipPostCompile, Driver);
        return batchNode;
    }

    // Both callbacks live for this compile only.
    SDefaultSegmentCompileCallback segments(batchNode, this, segmentCallback);
    // Declared after the segment callback it points to, so it is also destroyed before it.
    SDefaultEndOfBatchCallback endOfBatch(batchNode, &segments, Driver);
    // The batch driver now points at locals of this method. They have to be taken out again before
    // the return.
    BatchDriver->EndOfBatchCallback = &endOfBatch;
    BatchDriver->SegmentCompileCallback = &segments;
    BatchDriver->SplitSegmentChoiceCallback = splitCallback;
    if (!BatchDriver->getAppendBuffer())
        BatchDriver->addAppendBuffer(new CAppendMeshBuffer(BatchDriver->AppendVertexBufferSize,
                                                           BatchDriver->AppendIndexBufferSize, BatchDriver,
                                                           video::EBU_CPU_ONLY, video::EVAM_ALL));

    // Makes the batch driver the current one, so the passes below go to it instead of the screen.
    drawInit(BatchDriver);
    // A compile started within another leaves the flag to the outer one, which would otherwise
    // register its remaining transparent entries as such.
    const bool setCompiling = !Compiling;
    Compiling = true;
    if (nodes)
        registerSceneNodesCompile(*nodes);
    else
        registerSceneNodesCompile(start);
    if (setCompiling)
        Compiling = false;
    // The full sequence runs here too, including the clearing of the deletion queue.
    renderLists(BatchDriver);
    CurrentRenderPass = ESNRP_NONE;

    // The order matters: the flush pushes out what is still pending while the callbacks are set,
    // finalize closes the last batch, and setup needs the batch node to be complete.
    BatchDriver->flush();
    endOfBatch.finalize();
    batchNode->setup(skipPostCompile, Driver);
    // Later drawing goes to the real driver again.
    CurrentDriver = Driver;

    // Released after each compile, so the next one creates its own buffer with the sizes set at
    // that time.
    if (BatchDriver->getAppendBuffer())
        BatchDriver->releaseAppendBuffers();
    BatchDriver->PendingBatch = nullptr;
    BatchDriver->EndOfBatchCallback = nullptr;
    BatchDriver->SegmentCompileCallback = nullptr;
    BatchDriver->SplitSegmentChoiceCallback = nullptr;
    // Reset so that nothing from this compile carries over into the next.
    BatchDriver->CompileInfo = SCompileInfo();
    BatchDriver->clearImplementationDependentData();
    return batchNode;
}

// ---- Factories, meshes, shadow receivers -------------------------------------------------

void CSceneManager::registerSceneNodeFactory(ISceneNodeFactory* factory)
{
    if (!factory)
        return;
    // One reference per registration, dropped in the destructor; a factory registered twice is
    // held twice.
    factory->grab();
    NodeFactories.push_back(factory);
}

void CSceneManager::registerSceneNodeAnimatorFactory(ISceneNodeAnimatorFactory* factory)
{
    if (!factory)
        return;
    factory->grab();
    AnimatorFactories.push_back(factory);
}

const char* CSceneManager::getSceneNodeTypeName(E_SCENE_NODE_TYPE type) const
{
    // Same order as addSceneNode, so a name comes from the factory that is asked first to create
    // it.
    for (auto it = NodeFactories.rbegin(); it != NodeFactories.rend(); ++it)
        if (const char* name = (*it)->getCreateableSceneNodeTypeName(type))
            return name;
    return nullptr;
}

const char* CSceneManager::getAnimatorTypeName(E_SCENE_NODE_ANIMATOR_TYPE type) const
{
    // Asked in order of registration, so the default animator factory answers first, the reverse
    // of the node factories.
    for (ISceneNodeAnimatorFactory* factory : AnimatorFactories)
        if (const char* name = factory->getCreateableSceneNodeAnimatorTypeName(type))
            return name;
    return nullptr;
}

void CSceneManager::addExternalMeshLoader(IMeshLoader* loader)
{
    if (!loader)
        return;
    // The caller keeps its own reference. Being last in the list, the loader is asked before those
    // already there.
    loader->grab();
    MeshLoaders.push_back(loader);
}

boost::intrusive_ptr<IAnimatedMesh> CSceneManager::getMesh(const char* fileName)
{
    if (!fileName)
        return nullptr;
    // Looked up by the name as given, which is also the name loadMesh stores it under.
    if (MeshCache)
        if (boost::intrusive_ptr<IAnimatedMesh> cached = MeshCache->getMeshByFilename(fileName))
            return cached;
    io::IReadFile* file = FileSystem ? FileSystem->createAndOpenFile(fileName) : nullptr;
    if (!file)
    {
        os::Printer::log("Could not load mesh, because file could not be opened.", fileName, ELL_ERROR);
        return nullptr;
    }
    boost::intrusive_ptr<IAnimatedMesh> mesh = loadMesh(fileName, file);
    // The file was opened here, so it is dropped here. The overload taking a file leaves that to
    // its caller.
    file->drop();
    return mesh;
}

boost::intrusive_ptr<IAnimatedMesh> CSceneManager::getMesh(io::IReadFile* file)
{
    if (!file)
        return nullptr;
    const core::stringc name = file->getFileName() ? file->getFileName() : "";
    if (MeshCache)
        if (boost::intrusive_ptr<IAnimatedMesh> cached = MeshCache->getMeshByFilename(name.c_str()))
            return cached;
    return loadMesh(name.c_str(), file);
}

boost::intrusive_ptr<IAnimatedMesh> CSceneManager::loadMesh(const char* name, io::IReadFile* file)
{
    // Lowered for the extension test alone: "Ship.MESH" is tested as "ship.mesh" but cached and
    // logged as written. Just A to Z are changed, so the result does not depend on the locale.
    core::stringc lower = name;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');

    boost::intrusive_ptr<IAnimatedMesh> mesh;
    // Newest loader first. A loader that accepts the extension but returns no mesh does not end
    // the search.
    for (auto it = MeshLoaders.rbegin(); it != MeshLoaders.rend() && !mesh; ++it)
    {
        if (!(*it)->isALoadableFileExtension(lower.c_str()))
            continue;
        // Rewound for each attempt, since a loader that failed may have read part of the file.
        file->seek(0, false);
        mesh = (*it)->createMesh(file);
    }
    if (mesh)
    {
        if (MeshCache)
            MeshCache->addMesh(name, mesh);
        os::Printer::log("Loaded mesh", name, ELL_INFORMATION);
    }
    else
        os::Printer::log("Could not load mesh, file format seems to be unsupported", name, ELL_ERROR);
    return mesh;
}

void CSceneManager::addShadowReceiverTarget(const boost::intrusive_ptr<IShadowReceiverTarget>& target)
{
    if (!target)
        return;
    // A target listed twice would have its casters rendered twice in each frame.
    for (const auto& present : ShadowReceiverTargets)
        if (present == target)
            return;
    ShadowReceiverTargets.push_back(target);
}

// One match is enough, because adding refuses duplicates.
void CSceneManager::removeShadowReceiverTarget(const boost::intrusive_ptr<IShadowReceiverTarget>& target)
{
    for (auto it = ShadowReceiverTargets.begin(); it != ShadowReceiverTargets.end(); ++it)
        if (*it == target)
        {
            ShadowReceiverTargets.erase(it);
            return;
        }
}

// Removes the first target with this texture; others that share it stay. The return directly after
// the erase is needed, as the iterator is no longer valid.
void CSceneManager::removeShadowReceiverTarget(const boost::intrusive_ptr<video::ITexture>& texture)
{
    for (auto it = ShadowReceiverTargets.begin(); it != ShadowReceiverTargets.end(); ++it)
        if ((*it)->Texture == texture)
        {
            ShadowReceiverTargets.erase(it);
            return;
        }
}

} // namespace scene
} // namespace korin
