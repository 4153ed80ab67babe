/*
 * Runs the frame draw, the camera changes and the two special layers. update() advances the clock,
 * then steps the field-of-view blend and the camera move, each with its own progress from 0 to 1
 * but sharing the source camera. drawAll() registers the nodes through the active camera, then
 * draws list after list in its own depth slice and empties it. While nodes register,
 * registerNodeForRendering() decides between the engine's lists and a special layer. Init() has to
 * run before a camera move can pass through the interpolation camera, and clear() gives up the
 * references Init() took.
 */
#include "game/world/CustomSceneManager.h"

#include <cstring>
#include <limits>

#include "engine/core/os.h"
#include "engine/io/heapsort.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/ICameraSceneNode.h"
#include "engine/scene/IMeshSceneNode.h"
#include "engine/scene/ISceneNode.h"
#include "engine/video/CGlobalMaterialParameterManager.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/world/CustomCameraSceneNode.h"
#include "game/world/ManualBatch.h"
#include "game/world/SceneObject.h"
#include "game/world/SceneRoomMap.h"

using korin::core::vector3d;
using korin::scene::E_SCENE_NODE_RENDER_PASS;
using korin::scene::ICameraSceneNode;
using korin::scene::ISceneNode;

namespace {

// A camera move or blend asked for 0 ms or less ends at the next update.
constexpr float k_instantRate = -1.0f;

// Sorts in place by the entries' own ordering. A list of zero or one entry is already in order, so
// the heapsort never gets an empty array's pointer.
template <class List> void sortEntries(List& list)
{
    if (list.size() > 1)
        korin::core::heapsort(list.data(), static_cast<int>(list.size()));
}

// Fallback for entry types without an overload below, such as lights: they publish 0. For the
// solid and transparent entries the plain functions win over the template, so those publish their
// layer.
template <class Entry> std::int32_t publishedValue(const Entry&) { return 0; }
std::int32_t publishedValue(const korin::scene::CSceneManager::SDefaultNodeEntry& e) { return e.Layer; }
std::int32_t publishedValue(const korin::scene::CSceneManager::STransparentNodeEntry& e) { return e.Layer; }

bool isGlowMesh(const ISceneNode* node)
{
    const korin::scene::E_SCENE_NODE_TYPE type = node->getType();
    return (SceneObject::GetGameFlags(node) & SceneObject::k_glow) &&
           (type == korin::scene::ESNT_COLLADA_MESH || type == korin::scene::ESNT_COLLADA_SKIN_MESH);
}

// Particle systems and layer-1111 nodes are drawn appended into one driver batch.
bool isAppendedDraw(const ISceneNode* node)
{
    return node && (node->getType() == korin::scene::ESNT_COLLADA_PARTICLE_SYSTEM || node->getRenderingLayer() == 1111);
}

// Turns the float clock into whole milliseconds. Converting a float outside the target's range is
// undefined in C++, so both ends are clamped before the cast.
std::uint32_t clockOf(float time)
{
    // Written as a negated comparison so that NaN lands here too, along with zero and negative
    // times.
    if (!(time > 0.0f))
        return 0;
    // The largest 32-bit value rounds up to 4294967296 as a float, so the equal case has to be
    // caught as well: that value no longer fits.
    if (time >= static_cast<float>(std::numeric_limits<std::uint32_t>::max()))
        return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(time);
}

// The point a camera looks at: its target node's position when it has one.
vector3d<float> aimOf(ICameraSceneNode* camera)
{
    if (const ISceneNode* target = camera->getTargetNode())
        return target->getAbsolutePosition();
    return camera->getTarget();
}

} // namespace

CustomSceneManager::CustomSceneManager(korin::video::IVideoDriver* driver,
                                       const boost::intrusive_ptr<korin::io::IFileSystem>& fileSystem,
                                       korin::gui::ICursorControl* cursorControl, korin::gui::IGUIEnvironment* gui)
    : CSceneManager(driver, fileSystem, cursorControl, nullptr, gui), m_world(nullptr), m_roomMap(nullptr),
      m_roomLODDistanceSQ(0.0f), m_cameraRoom(nullptr), m_alwaysRenderNode(nullptr), m_dynamicRoot(nullptr),
      m_graphicalPool(nullptr), m_mainBatchNode(nullptr), m_farBatchNode(nullptr), m_currentSpecialLayer(k_layerNone),
      m_frameId(0), m_roomsDrawn(0), m_interpolationCamera(nullptr), m_sourceCamera(nullptr), m_targetCamera(nullptr),
      m_moveProgress(1.0f), m_moveRate(0.0f), m_fovProgress(1.0f), m_fovRate(0.0f), m_fovStart(0.0f),
      m_fovTarget(0.0f), m_lastTime(0), m_skyBox(nullptr), m_skyBoxFirstRegistration(true), m_cameraRigNode(nullptr),
      m_batchingEnabled(true), m_previousCameraPosition(0, 0, 0), m_nearLayerFOVScale(1.0f)
{
}

// Inside a destructor the virtual call runs this class's own clear(), which ends with the
// engine's. The debug queues and special lists are not touched there, so they are emptied here.
CustomSceneManager::~CustomSceneManager()
{
    clear();
    m_debug3D.clear();
    m_debug3D.shrink_to_fit();
    m_debug2D.clear();
    m_debug2D.shrink_to_fit();
    for (int layer = 0; layer < 2; ++layer)
    {
        m_specialSolid[layer].clear();
        m_specialTrans[layer].clear();
    }
}

void CustomSceneManager::Init(World* world)
{
    // May run again for a new level: the interpolation camera and always-render node of an earlier
    // call are taken out of the tree and released before new ones replace them.
    m_world = world;
    if (m_interpolationCamera)
    {
        m_interpolationCamera->remove();
        m_interpolationCamera->drop();
    }
    // The reference from creation stays with the manager, next to the one the tree takes. Init()
    // or clear() gives it up with drop().
    m_interpolationCamera = new CustomCameraSceneNode();
    Root->addChild(m_interpolationCamera);
    m_interpolationCamera->setName("interpolated_cam");
    m_interpolationCamera->setNearValue(7.0f);
    m_interpolationCamera->setFarValue(6500.0f);
    setActiveCamera(nullptr);
    m_previousCameraPosition.set(0, 0, 0);
    setMoveTarget(nullptr);
    m_fovProgress = 1.0f;
    // The constant is a percentage: 80 would give a scale of 0.8.
    m_nearLayerFOVScale = static_cast<float>(GetConstant(4, 0)) * 0.01f;

    if (m_alwaysRenderNode)
    {
        m_alwaysRenderNode->remove();
        m_alwaysRenderNode->drop();
    }
    ISceneNode* node = addSceneNode("empty", Root);
    if (!node)
    {
        node = new korin::scene::CEmptySceneNode();
        Root->addChild(node);
        // The tree now holds the node, so the creation reference can go. After the branch both
        // ways of getting the node stand alike: owned by the tree only.
        node->drop();
    }
    // The manager's own reference, matched by the drop() in clear() or in the next Init().
    node->grab();
    node->setName("AlwaysRenderNode");
    node->setAutomaticCulling(korin::scene::EAC_OFF);
    m_alwaysRenderNode = node;
    if (Driver)
        Driver->setOption(0x200, true);
}

void CustomSceneManager::clear()
{
    // The order matters: cameras and other references are given up first, then the rooms, then the
    // batch nodes, and the engine's clear() takes the scene tree down last, when nothing here
    // points into it any more.
    m_currentSpecialLayer = k_layerNone;
    m_world = nullptr;
    setActiveCamera(nullptr);
    setMoveTarget(nullptr);
    setSourceCamera(nullptr);
    m_fovProgress = 1.0f;
    m_cameraRoom = nullptr;
    m_skyBoxFirstRegistration = true;
    m_skyBox = nullptr;
    m_cameraRigNode = nullptr;
    if (m_interpolationCamera)
        m_interpolationCamera->drop();
    m_interpolationCamera = nullptr;
    if (m_alwaysRenderNode)
        m_alwaysRenderNode->drop();
    m_alwaysRenderNode = nullptr;
    // The rooms' oct-trees read the batch mesh: the rooms go first.
    for (SceneRoom* room : m_rooms)
        delete room;
    m_rooms.clear();
    for (korin::scene::ISceneNode* batch : {static_cast<korin::scene::ISceneNode*>(m_farBatchNode),
                                            static_cast<korin::scene::ISceneNode*>(m_mainBatchNode)})
        if (batch)
        {
            // Two separate steps: remove() takes the node out of its parent, drop() gives up the
            // manager's own reference.
            batch->remove();
            batch->drop();
        }
    m_mainBatchNode = nullptr;
    m_farBatchNode = nullptr;
    delete m_roomMap;
    m_roomMap = nullptr;
    m_unroomedObjects.clear();
    m_dynamicRoot = nullptr;
    CSceneManager::clear();
}

// ---- Cameras ----------------------------------------------------------------------------------

void CustomSceneManager::setActiveCamera(ICameraSceneNode* camera) { CSceneManager::setActiveCamera(camera); }

// Swaps the counted reference to the camera a move heads for. The new camera is grabbed before the
// old one is dropped, so a camera kept alive only through the old one survives the swap. Null ends
// the move, since update() steps it only while a target is set.
void CustomSceneManager::setMoveTarget(ICameraSceneNode* camera)
{
    if (camera == m_targetCamera)
        return;
    if (camera)
        camera->grab();
    if (m_targetCamera)
        m_targetCamera->drop();
    m_targetCamera = camera;
}

// Same counted swap as setMoveTarget(), for the camera a move or a field-of-view blend starts
// from.
void CustomSceneManager::setSourceCamera(ICameraSceneNode* camera)
{
    if (camera == m_sourceCamera)
        return;
    if (camera)
        camera->grab();
    if (m_sourceCamera)
        m_sourceCamera->drop();
    m_sourceCamera = camera;
}

// Sets up a timed move that update() carries out. The source has to be taken from the active
// camera before the interpolation camera replaces it, and the clone makes the first frame look the
// same as the last one before the move.
void CustomSceneManager::setActiveCameraWithInterpolation(ICameraSceneNode* camera, int durationMs)
{
    // A blend still running works on the active camera, which is about to change. It is given its
    // final field of view now, so it is not left at a value in between.
    if (m_fovProgress < 1.0f && ActiveCamera)
        ActiveCamera->setFOV(m_fovTarget);
    m_moveProgress = 0.0f;
    setMoveTarget(camera);
    setSourceCamera(ActiveCamera);
    // Progress per second: 500 ms gives a rate of 2, so a 16 ms update adds 0.032. Durations of
    // zero or less would divide by zero or run backwards, so they take the negative marker
    // instead.
    m_moveRate = durationMs > 0 ? 1000.0f / static_cast<float>(durationMs) : k_instantRate;
    // Without an interpolation camera the active camera stays for now. The target is already set,
    // and the next update() ends the move by switching straight to it.
    if (!m_interpolationCamera)
        return;
    CloneCamera(m_interpolationCamera, m_sourceCamera);
    setActiveCamera(m_interpolationCamera);
}

// Unlike a move, this switches cameras at once and blends only the angle. The start value has to
// be read from the old camera before the switch. With no active camera the blend starts at its
// target, so nothing visibly changes.
void CustomSceneManager::setActiveCameraWithFOVInterpolation(ICameraSceneNode* camera, int durationMs, float targetFov)
{
    if (m_fovProgress < 1.0f && ActiveCamera)
        ActiveCamera->setFOV(m_fovTarget);
    m_fovProgress = 0.0f;
    setSourceCamera(ActiveCamera);
    m_fovRate = durationMs > 0 ? 1000.0f / static_cast<float>(durationMs) : k_instantRate;
    m_fovStart = m_sourceCamera ? m_sourceCamera->getFOV() : targetFov;
    m_fovTarget = targetFov;
    setActiveCamera(camera);
}

// Follows without a time limit by using the move step with a rate of 0. Progress then stays at 1 −
// smoothness, and the source is the interpolation camera itself, so each update covers that
// fraction of what remains. With smoothness 0.9 and 100 units to go, the steps are 10, then 9,
// then 8.1. Smoothness 0 gives progress 1, and the next update ends the follow on the target
// camera.
void CustomSceneManager::setActiveCameraWithSmoothness(ICameraSceneNode* camera, float smoothness)
{
    m_moveRate = 0.0f;
    setMoveTarget(camera);
    setSourceCamera(m_interpolationCamera);
    m_moveProgress = 1.0f - smoothness;
    if (!m_interpolationCamera)
        return;
    // Copied while the old camera is still the active one, so the follow starts from the current
    // view.
    CloneCamera(m_interpolationCamera, ActiveCamera);
    // update() reads this camera's absolute position as the start of the next step, so it has to
    // match the position just cloned.
    m_interpolationCamera->updateAbsolutePosition(false);
    CSceneManager::setActiveCamera(m_interpolationCamera);
}

ICameraSceneNode* CustomSceneManager::getFinalActiveCamera() const
{
    return m_targetCamera ? m_targetCamera : ActiveCamera;
}

// Copies the aim point, position and field of view; near and far values stay as they are. The
// source's absolute position becomes the position relative to the destination's parent, which
// suits a camera hanging directly under an untransformed root. Null or identical cameras leave
// everything alone.
void CustomSceneManager::CloneCamera(ICameraSceneNode* dst, ICameraSceneNode* src)
{
    if (!dst || !src || dst == src)
        return;
    dst->setTarget(src->getTarget());
    dst->setPosition(src->getAbsolutePosition());
    if (dst->getFOV() != src->getFOV())
        dst->setFOV(src->getFOV());
}

// ---- Frame ------------------------------------------------------------------------------------

void CustomSceneManager::update(float time, bool)
{
    if (time == UpdateFromTimer)
        SceneClock = static_cast<float>(korin::os::Timer::getTime());
    else
        SceneClock += time;
    const std::uint32_t now = clockOf(SceneClock);
    // Signed: a clock set back from the timer gives no step instead of a wrapped one.
    const float elapsed = static_cast<float>(static_cast<std::int64_t>(now) - static_cast<std::int64_t>(m_lastTime));

    if (m_fovProgress < 1.0f)
    {
        // A negative rate ends the blend in this step whatever time has passed. Otherwise
        // milliseconds become seconds and are multiplied by the progress per second.
        m_fovProgress = m_fovRate < 0.0f ? 1.0f : m_fovProgress + elapsed * 0.001f * m_fovRate;
        if (m_fovProgress > 1.0f)
            m_fovProgress = 1.0f;
        // Linear mix: from 1.0 to 0.6 at progress 0.25 gives 0.15 + 0.75 = 0.9. At progress 1 the
        // result is the target value itself.
        if (ActiveCamera)
            ActiveCamera->setFOV(m_fovProgress * m_fovTarget + (1.0f - m_fovProgress) * m_fovStart);
    }

    if (m_targetCamera)
    {
        m_moveProgress = m_moveRate < 0.0f ? 1.0f : m_moveProgress + elapsed * 0.001f * m_moveRate;
        // The move also ends early when either end of the interpolation is missing, since there is
        // nothing to mix then.
        if (m_moveProgress >= 1.0f || !m_sourceCamera || !m_interpolationCamera)
        {
            // An early end still has to count as complete, because IsInterpolationComplete() reads
            // this value.
            m_moveProgress = m_moveProgress < 1.0f ? 1.0f : m_moveProgress;
            ICameraSceneNode* target = m_targetCamera;
            // setMoveTarget(nullptr) drops the manager's reference, which could be the last one.
            // The extra grab keeps the camera alive until it has been made active.
            target->grab();
            setMoveTarget(nullptr);
            setActiveCamera(target);
            target->drop();
        }
        else
        {
            const float t = m_moveProgress;
            ICameraSceneNode* source = m_sourceCamera;
            ICameraSceneNode* target = m_targetCamera;
            // Both ends are read anew in each update, so the move stays right when the source or
            // target camera itself is moving.
            const vector3d<float> from = source->getAbsolutePosition(), to = target->getAbsolutePosition();
            m_interpolationCamera->setPosition(from + (to - from) * t);
            const vector3d<float> aimFrom = aimOf(source), aimTo = aimOf(target);
            m_interpolationCamera->setTarget(aimFrom + (aimTo - aimFrom) * t);
            const float fovFrom = source->getFOV(), fovTo = target->getFOV();
            if (fovFrom != fovTo)
                m_interpolationCamera->setFOV(fovFrom + (fovTo - fovFrom) * t);
            // Animated here by hand with the new clock, after its position and aim were set for
            // this step.
            m_interpolationCamera->onAnimate(now);
        }
    }
    // Kept last: the steps above measure their elapsed time against the previous value.
    m_lastTime = now;
}

// Draws a list in its present order. Before each render the current and the following entry are
// published in CurrentRendered and NextRendered, so a node can see what comes after it, for
// example to join draws. Both are blank once the list is done.
template <class Entry> void CustomSceneManager::drawRenderList(E_SCENE_NODE_RENDER_PASS pass, array<Entry>& list)
{
    CurrentRenderPass = pass;
    CurrentRendered = NextRendered;
    // Taken once: entries that a render appends to this list are not drawn by this call.
    const std::size_t count = list.size();
    NextRendered = count ? SRenderedNode{list[0].Node, list[0].RenderData, publishedValue(list[0])} : SRenderedNode();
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
        // The filter comes after publishing, so a skipped entry has still been shown to the one
        // before it as its next entry.
        if (!Application::DrawIdEnabled(node))
            continue;
        node->render(renderData);
        if (isGlowMesh(node))
        {
            SceneObject::PushGlowEffect(node);
            node->render(renderData);
            SceneObject::PopGlowEffect(node);
        }
        else if (m_mainBatchNode && node == m_mainBatchNode)
        {
            // A solid batch of the main batch node (render data = batch number) whose glow flag
            // is set is drawn again with the glow; the far layer's node draws its batches once.
            const std::uintptr_t batch = reinterpret_cast<std::uintptr_t>(renderData);
            // The range test comes before the narrowing cast, which would otherwise cut a larger
            // pointer value down to some unrelated batch number.
            if (batch <= 0xFFFFFFFFu && m_mainBatchNode->GetGlow(static_cast<std::uint32_t>(batch)))
            {
                // Holding the mesh by a counted pointer keeps it alive from the push of the glow
                // to its pop.
                const boost::intrusive_ptr<korin::scene::IMesh> mesh = m_mainBatchNode->getMesh();
                SceneObject::PushGlowEffect(mesh, static_cast<int>(batch - 1));
                node->render(renderData);
                SceneObject::PopGlowEffect(mesh, static_cast<int>(batch - 1));
            }
        }
    }
    CurrentRendered = SRenderedNode();
    NextRendered = SRenderedNode();
}

// Like drawRenderList(), but without the glow re-draw and with the driver's batching option
// switched along the way. The option goes on only where two appended draws follow each other and
// off at the first other node. For particles A and B followed by mesh C it is on for A and B and
// off before C; a lone particle system never turns it on.
void CustomSceneManager::drawTransparentList(array<STransparentNodeEntry>& list)
{
    korin::video::IVideoDriver* driver = CurrentDriver;
    const std::uint32_t appendOption = korin::video::EVDO_BATCHING;
    const bool wasOn = driver && (driver->getOptions() & appendOption) != 0;
    CurrentRenderPass = korin::scene::ESNRP_TRANSPARENT;
    const std::size_t count = list.size();
    for (std::size_t i = 0; i < count; ++i)
    {
        ISceneNode* node = list[i].Node;
        void* renderData = list[i].RenderData;
        CurrentRendered = SRenderedNode{node, renderData, list[i].Layer};
        if (i + 1 < count)
            NextRendered = SRenderedNode{list[i + 1].Node, list[i + 1].RenderData, list[i + 1].Layer};
        else
            NextRendered = SRenderedNode();
        if (!Application::DrawIdEnabled(node))
            continue;
        // When the caller already had batching on, the option is left alone for the whole list.
        if (driver && !wasOn)
        {
            const bool on = (driver->getOptions() & appendOption) != 0;
            const bool appended = isAppendedDraw(node);
            if (on && !appended)
                driver->setOption(appendOption, false);
            else if (!on && appended && i + 1 < count && isAppendedDraw(list[i + 1].Node))
                driver->setOption(appendOption, true);
        }
        node->render(renderData);
    }
    CurrentRendered = SRenderedNode();
    NextRendered = SRenderedNode();
    // With one draw picked out, a batch's transparent segments wait for a next entry of their
    // node that the filter may have left out: what they gathered is drawn now.
    if (Application::s_drawId != -1 && driver)
        for (korin::scene::CBatchSceneNode* batch : {static_cast<korin::scene::CBatchSceneNode*>(m_mainBatchNode),
                                                     static_cast<korin::scene::CBatchSceneNode*>(m_farBatchNode)})
            if (batch)
                batch->flushTransparentBatch(driver);
    // Puts the option back as the caller had it, also when the list ended on an appended draw.
    if (driver)
        driver->setOption(appendOption, wasOn);
}

// Opaque lists go from the nearest depth slice to the farthest, then the sky, then the transparent
// lists from far to near, so that blended surfaces find what lies behind them already drawn. The
// slices keep the layers apart: a near-layer depth of at most 0.1 stays in front of the main
// scene's 0.1 to 0.8. The draw mask can switch off single passes.
void CustomSceneManager::drawAll(ISceneNode* node)
{
    korin::video::IVideoDriver* driver = CurrentDriver;
    if (!driver || !ActiveCamera)
        return;
    const int mask = Application::s_drawMask;

    // The camera goes first and its position is stored before the walk, because transparent
    // entries are built with CameraPosition while the nodes register.
    ActiveCamera->onRegisterSceneNode();
    CameraPosition = ActiveCamera->getAbsolutePosition();
    registerSceneNodes(node ? node : Root);

    drawRenderList(korin::scene::ESNRP_CAMERA, CameraList);
    CameraList.clear();

    driver->deleteAllDynamicLights();
    if (korin::video::CGlobalMaterialParameterManager* globals = driver->getGlobalMaterialParameterManager())
    {
        // An id of 0xFFFF counts as no such parameter, and the ambient light is then not set.
        const std::uint16_t ambient = driver->getSceneAmbientGlobalParameterId();
        if (ambient != 0xFFFF)
            globals->setParameter(ambient, 0, AmbientLight);
    }
    // The first lights registered are kept, then sorted.
    const std::size_t maxLights = driver->getMaxDynamicLightCount();
    if (LightList.size() > maxLights)
        LightList.erase(LightList.begin() + static_cast<std::ptrdiff_t>(maxLights), LightList.end());
    sortEntries(LightList);
    drawRenderList(korin::scene::ESNRP_LIGHT, LightList);
    LightList.clear();

    if ((mask & 0x10) && hasSpecialLayerSolid(k_layerNear))
    {
        SScaleCameraFOV scaled(ActiveCamera, m_nearLayerFOVScale);
        driver->setDepthRange(0.0f, 0.1f);
        drawSpecialLayerSolid(k_layerNear);
    }
    // Emptied outside the mask test, here and after the other passes: a pass that is switched off
    // must not carry its entries into the next frame.
    clearSpecialLayerSolid(k_layerNear);

    if (mask & 0x2)
    {
        driver->setDepthRange(0.1f, 0.8f);
        sortEntries(SolidList);
        drawRenderList(korin::scene::ESNRP_SOLID, SolidList);
    }
    SolidList.clear();

    if ((mask & 0x100) && hasSpecialLayerSolid(k_layerFar))
    {
        SSetCameraNearFar farPlanes(ActiveCamera);
        driver->setDepthRange(0.8f, 0.97f);
        drawSpecialLayerSolid(k_layerFar);
    }
    clearSpecialLayerSolid(k_layerFar);

    if (mask & 0x1)
    {
        driver->setDepthRange(0.97f, 0.99f);
        // The sky is drawn in registration order; unlike the main solid and transparent lists, it
        // is not sorted.
        drawRenderList(korin::scene::ESNRP_SKY_BOX, SkyBoxList);
    }
    SkyBoxList.clear();

    if ((mask & 0x200) && hasSpecialLayerTrans(k_layerFar))
    {
        SSetCameraNearFar farPlanes(ActiveCamera);
        driver->setDepthRange(0.8f, 0.97f);
        drawSpecialLayerTrans(k_layerFar);
    }
    clearSpecialLayerTrans(k_layerFar);

    if (mask & 0x4)
    {
        driver->setDepthRange(0.1f, 0.8f);
        sortEntries(TransparentList);
        drawTransparentList(TransparentList);
    }
    TransparentList.clear();

    if ((mask & 0x20) && hasSpecialLayerTrans(k_layerNear))
    {
        SScaleCameraFOV scaled(ActiveCamera, m_nearLayerFOVScale);
        driver->setDepthRange(0.0f, 0.1f);
        drawSpecialLayerTrans(k_layerNear);
    }
    clearSpecialLayerTrans(k_layerNear);

    // Left until the lists drawn above are empty, so none of them still names a node that is
    // deleted here.
    clearDeletionList();
    CurrentRenderPass = static_cast<E_SCENE_NODE_RENDER_PASS>(9);
    driver->setDepthRange(0.99f, 1.0f);
}

// Diverts solid and transparent nodes to a special layer. The overlay flag puts a node in the near
// layer whatever layer is current; otherwise the current special layer decides. Without a valid
// layer, and for passes such as camera, light or sky box, the engine's own registration takes
// over.
bool CustomSceneManager::registerNodeForRendering(ISceneNode* node,
                                                  const boost::intrusive_ptr<korin::video::CMaterial>& material,
                                                  void* renderData, E_SCENE_NODE_RENDER_PASS pass,
                                                  const vector3d<float>* position, std::int32_t layer)
{
    const int special = node && (SceneObject::GetGameFlags(node) & SceneObject::k_drawOverlay) ? k_layerNear
                                                                                                 : m_currentSpecialLayer;
    if (!node || !isLayerIndex(special))
        return CSceneManager::registerNodeForRendering(node, material, renderData, pass, position, layer);
    bool transparent;
    switch (pass)
    {
    case korin::scene::ESNRP_SOLID:
        transparent = false;
        break;
    case korin::scene::ESNRP_TRANSPARENT:
        transparent = true;
        break;
    case korin::scene::ESNRP_AUTOMATIC:
        // The automatic pass names no list, so the material decides between the two.
        transparent = korin::scene::isMaterialTransparent(material.get());
        break;
    default:
        return CSceneManager::registerNodeForRendering(node, material, renderData, pass, position, layer);
    }
    if (transparent)
        m_specialTrans[special].push_back(
            STransparentNodeEntry(node, CameraPosition, material, renderData, position, layer));
    else
        m_specialSolid[special].push_back(SDefaultNodeEntry(node, material, renderData, layer));
    return true;
}

// Calls the engine's registerSceneNodes() by its qualified name to get around this class's room
// walk, which would register only what the camera can see. Both the normal and the LOD node of a
// room are registered, since the batch needs the geometry of each.
void CustomSceneManager::drawAllCompileBatch()
{
    for (SceneRoom* room : m_rooms)
    {
        if (room->GetSceneNode())
            CSceneManager::registerSceneNodes(room->GetSceneNode());
        if (room->GetLODSceneNode())
            CSceneManager::registerSceneNodes(room->GetLODSceneNode());
    }
    for (SceneObject* object : PooledObjectsToBatch())
        CSceneManager::registerSceneNodes(object->GetRootNode());
    drawRenderList(korin::scene::ESNRP_SOLID, SolidList);
    SolidList.clear();
    // Uses the general list draw instead of drawTransparentList(), so the driver's batching option
    // is not switched here.
    drawRenderList(korin::scene::ESNRP_TRANSPARENT, TransparentList);
    TransparentList.clear();
}

// ---- Special layers ---------------------------------------------------------------------------

void CustomSceneManager::drawSpecialLayerSolid(int layer)
{
    if (isLayerIndex(layer))
        drawRenderList(korin::scene::ESNRP_SOLID, m_specialSolid[layer]);
}

void CustomSceneManager::drawSpecialLayerTrans(int layer)
{
    if (isLayerIndex(layer))
        drawRenderList(korin::scene::ESNRP_TRANSPARENT, m_specialTrans[layer]);
}

bool CustomSceneManager::hasSpecialLayerSolid(int layer) const
{
    return isLayerIndex(layer) && !m_specialSolid[layer].empty();
}

bool CustomSceneManager::hasSpecialLayerTrans(int layer) const
{
    return isLayerIndex(layer) && !m_specialTrans[layer].empty();
}

void CustomSceneManager::clearSpecialLayerSolid(int layer)
{
    if (isLayerIndex(layer))
        m_specialSolid[layer].clear();
}

void CustomSceneManager::clearSpecialLayerTrans(int layer)
{
    if (isLayerIndex(layer))
        m_specialTrans[layer].clear();
}

std::size_t CustomSceneManager::GetSpecialLayerSolidCount(int layer) const
{
    return isLayerIndex(layer) ? m_specialSolid[layer].size() : 0;
}

std::size_t CustomSceneManager::GetSpecialLayerTransCount(int layer) const
{
    return isLayerIndex(layer) ? m_specialTrans[layer].size() : 0;
}

// ---- Sky box ----------------------------------------------------------------------------------

void CustomSceneManager::AddSkyBox(ISceneNode* node, ISceneNode* parent)
{
    if (!node)
        return;
    if (!parent)
        parent = Root;
    m_skyBox = node;
    SceneObject::EnableAutomaticCullingFrustum(node, false);
    SceneObject::DisableLighting(node);
    parent->addChild(node);
}

void CustomSceneManager::OnRegisterSkyBoxSceneNode()
{
    if (!m_skyBox)
        return;
    // The node's own registration runs once; clear() arms it again. Later frames only move,
    // animate and register it through SceneObject.
    if (m_skyBoxFirstRegistration)
    {
        m_skyBox->onRegisterSceneNode();
        m_skyBoxFirstRegistration = false;
    }
    // Moving the sky along with the camera keeps its distance constant, so the viewer never gets
    // closer to it. This comes before the animate call, which then already works with this frame's
    // position.
    if (ActiveCamera)
        m_skyBox->setPosition(ActiveCamera->getAbsolutePosition());
    m_skyBox->onAnimate(m_lastTime);
    SceneObject::OnRegisterSkyBox(m_skyBox);
}
