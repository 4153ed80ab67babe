/*
 * Plays a frame-animated mesh by deriving the current frame from the clock instead of counting
 * updates. Setting a mesh, a frame loop or a frame moves StartTime, and onAnimate turns the time
 * elapsed since then into CurrentFrame. Registration then sorts the mesh's materials into solid
 * and transparent and queues the node for the passes it needs. In a pass, render fetches the
 * static mesh for CurrentFrame and draws the buffers whose material belongs to that pass. Shadow
 * and EndCallback are counted references, taken and released by hand.
 */
#include "engine/scene/CAnimatedMeshSceneNode.h"

#include <cmath>

#include "engine/core/os.h"
#include "engine/io/IAttributes.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/CShadowVolumeSceneNode.h"
#include "engine/scene/IMeshCache.h"
#include "engine/scene/IMeshSceneNode.h"
#include "engine/video/IVideoDriver.h"

namespace korin {
namespace scene {

void drawMeshBuffer(video::IVideoDriver* driver, IMesh& materials, std::uint32_t i,
                    const boost::intrusive_ptr<CMeshBuffer>& buffer, const boost::intrusive_ptr<video::CMaterial>& material);

namespace {
// Kept at namespace scope because getBoundingBox returns a reference, which would dangle if it
// named a local box.
const core::aabbox3d<float> ZeroBox(0, 0, 0, 0, 0, 0);
// Stencil shadow volumes need this driver feature.
constexpr auto StencilFeature = static_cast<video::E_VIDEO_DRIVER_FEATURE>(3);
} // namespace

CAnimatedMeshSceneNode::CAnimatedMeshSceneNode(const boost::intrusive_ptr<IAnimatedMesh>& mesh, std::int32_t id,
                                               const core::vector3d<float>& position,
                                               const core::quaternion& rotation, const core::vector3d<float>& scale)
    : IAnimatedMeshSceneNode(id, position, rotation, scale), StartTime(static_cast<std::int32_t>(os::Timer::getTime())),
      StartFrame(0), EndFrame(0), Speed(0.025f), CurrentFrame(0.f), Reserved(0), TransitionRate(0.f),
      TransitionBlend(0.f), Looping(true), EndCallback(nullptr), RenderCount(0), Shadow(nullptr),
      RenderFromIdentity(false)
{
    // Runs after the initialiser list because setMesh ends in setCurrentFrame, which reads Speed.
    // A null mesh leaves the frame range at 0 to 0.
    setMesh(mesh);
}

CAnimatedMeshSceneNode::~CAnimatedMeshSceneNode()
{
    // This is the node's own reference, held in addition to the one the list of children has.
    if (Shadow)
        Shadow->drop();
    if (EndCallback)
        EndCallback->drop();
}

void CAnimatedMeshSceneNode::setMesh(const boost::intrusive_ptr<IAnimatedMesh>& mesh)
{
    if (!mesh)
        return;
    Mesh = mesh;
    // The frame count is one past the last frame, and setFrameLoop clamps it: a mesh of 30 frames
    // plays 0 to 29. A mesh without frames leaves the previous range in place.
    setFrameLoop(0, static_cast<std::int32_t>(Mesh->getFrameCount()));
}

bool CAnimatedMeshSceneNode::setFrameLoop(std::int32_t begin, std::int32_t end)
{
    // A loop needs a frame to show.
    if (!Mesh || Mesh->getFrameCount() == 0)
        return false;
    // Reversed bounds are swapped before clamping. With 30 frames, begin 40 and end 10 give low 10
    // and high 40, so the loop becomes 10 to 29.
    const std::int32_t last = static_cast<std::int32_t>(Mesh->getFrameCount()) - 1;
    const std::int32_t low = end < begin ? end : begin;
    const std::int32_t high = end < begin ? begin : end;
    StartFrame = std::min(std::max(low, 0), last);
    EndFrame = std::min(std::max(high, StartFrame), last);
    // Must follow both assignments, since setCurrentFrame clamps against the new range. It also
    // restarts the clock, so playback begins anew at StartFrame.
    setCurrentFrame(static_cast<float>(StartFrame));
    return true;
}

void CAnimatedMeshSceneNode::setCurrentFrame(float frame)
{
    CurrentFrame = frame;
    if (CurrentFrame < static_cast<float>(StartFrame))
        CurrentFrame = static_cast<float>(StartFrame);
    if (CurrentFrame > static_cast<float>(EndFrame))
        CurrentFrame = static_cast<float>(EndFrame);
    // Converts the frame into the milliseconds needed to reach it and backdates StartTime by that
    // much, or the next onAnimate would overwrite the choice. With StartFrame 10 and Speed 0.025,
    // frame 20 lies 400 ms in, and buildFrameNr then gets 10 + 0.025 * 400 = 20.
    const float offset = Speed != 0.f ? (CurrentFrame - static_cast<float>(StartFrame)) / Speed : 0.f;
    StartTime = static_cast<std::int32_t>(os::Timer::getTime()) - static_cast<std::int32_t>(offset);
}

float CAnimatedMeshSceneNode::buildFrameNr(std::uint32_t timeMs)
{
    // Unsigned subtraction stays correct when the millisecond timer wraps around or StartTime was
    // backdated below zero. timeMs has to come from the same clock as StartTime.
    const std::uint32_t elapsedTicks = timeMs - static_cast<std::uint32_t>(StartTime);
    const float elapsed = static_cast<float>(elapsedTicks);
    // The blend grows linearly with the elapsed time. Once it passes 1, both values return to
    // zero, which ends the transition and skips this block from then on.
    if (TransitionRate != 0.f)
    {
        TransitionBlend = TransitionRate * elapsed;
        if (TransitionBlend > 1.f)
            TransitionRate = TransitionBlend = 0.f;
    }
    // Also protects the division by Speed below.
    if (StartFrame == EndFrame || Speed == 0.f)
        return static_cast<float>(StartFrame);
    if (Looping)
    {
        // Length of one pass in milliseconds, positive for backward playback too. Frames 0 to 29
        // at 0.025 take 1160 ms.
        const std::uint32_t length = static_cast<std::uint32_t>(
            std::abs(static_cast<std::int32_t>(static_cast<float>(EndFrame - StartFrame) / Speed)));
        // A loop shorter than a millisecond shows its first frame.
        if (length == 0)
            return static_cast<float>(StartFrame);
        // The remainder is taken on integers, so a long-running loop doesn't lose precision to
        // float. At 1500 ms with a length of 1160, within is 340 and the forward frame is 8.5.
        const float within = static_cast<float>(elapsedTicks % length);
        // A negative speed counts down from EndFrame: 340 ms at -0.025 from frame 29 gives 20.5.
        return Speed > 0.f ? static_cast<float>(StartFrame) + Speed * within
                           : static_cast<float>(EndFrame) + Speed * within;
    }
    if (Speed > 0.f)
    {
        const float frame = static_cast<float>(StartFrame) + Speed * elapsed;
        if (frame > static_cast<float>(EndFrame))
        {
            // The callback runs before onAnimate stores the returned frame, so a frame it sets is
            // overwritten for this update, while a changed StartTime takes effect at the next one.
            if (EndCallback)
                EndCallback->onAnimationEnd(this);
            return static_cast<float>(EndFrame);
        }
        return frame;
    }
    // Backward playback without looping begins at EndFrame and finishes at StartFrame.
    const float frame = static_cast<float>(EndFrame) + Speed * elapsed;
    if (frame < static_cast<float>(StartFrame))
    {
        if (EndCallback)
            EndCallback->onAnimationEnd(this);
        return static_cast<float>(StartFrame);
    }
    return frame;
}

void CAnimatedMeshSceneNode::onAnimate(std::uint32_t timeMs)
{
    CurrentFrame = buildFrameNr(timeMs);
    ISceneNode::onAnimate(timeMs);
}

bool CAnimatedMeshSceneNode::onRegisterSceneNode()
{
    // Restarts the count so that render can recognise its first call after this registration.
    RenderCount = 0;
    bool solid = false, transparent = false;
    // Stops as soon as both kinds are found. A mesh with mixed materials is registered for both
    // passes, and render filters the buffers again.
    for (std::uint32_t i = 0, n = getMaterialCount(); i < n && !(solid && transparent); ++i)
    {
        // A buffer without a material has nothing to be drawn with.
        const boost::intrusive_ptr<video::CMaterial> material = getMaterial(i);
        if (!material)
            continue;
        if (isMaterialTransparent(material.get()))
            transparent = true;
        else
            solid = true;
    }
    if (SceneManager)
    {
        if (solid)
            SceneManager->registerNodeForRendering(this, nullptr, nullptr, ESNRP_SOLID, nullptr,
                                                   CSceneManager::NodeRenderingLayer);
        if (transparent)
            SceneManager->registerNodeForRendering(this, nullptr, nullptr, ESNRP_TRANSPARENT, nullptr,
                                                   CSceneManager::NodeRenderingLayer);
        if (Mesh && (Flags & EF_SHADOW_CASTER))
            SceneManager->registerNodeForRendering(this, nullptr, nullptr, ESNRP_SHADOW_CASTER, nullptr,
                                                   CSceneManager::NodeRenderingLayer);
    }
    return true;
}

void CAnimatedMeshSceneNode::render(void*)
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
    if (!Mesh || !driver)
        return;
    // Any pass other than the transparent one, the shadow caster pass included, draws the
    // non-transparent buffers.
    const bool transparentPass = SceneManager->getSceneNodeRenderPass() == ESNRP_TRANSPARENT;
    ++RenderCount;
    // The fraction of the frame number is cut off, so 8.5 asks for frame 8.
    const boost::intrusive_ptr<IMesh> frameMesh =
        Mesh->getMesh(static_cast<std::int32_t>(getFrameNr()), 255, StartFrame, EndFrame);
    driver->setTransform(video::ETS_WORLD, AbsoluteTransformation);
    // A node drawn in several passes updates its shadow volumes just once per registration.
    if (Shadow && RenderCount == 1)
        Shadow->updateShadowVolumes();
    if (!frameMesh)
        return;
    for (std::uint32_t i = 0; i < frameMesh->getMeshBufferCount(); ++i)
    {
        // Materials come from Mesh and geometry from frameMesh, so index i must mean the same
        // buffer in both. Registration tested these same materials.
        const boost::intrusive_ptr<video::CMaterial> material = Mesh->getMaterial(i);
        if (!material || transparentPass != isMaterialTransparent(material.get()))
            continue;
        if (RenderFromIdentity)
            driver->setTransform(video::ETS_WORLD, core::CMatrix4<float>(core::EM4CONST_IDENTITY));
        drawMeshBuffer(driver, *Mesh, i, frameMesh->getMeshBuffer(i), material);
    }
}

const core::aabbox3d<float>& CAnimatedMeshSceneNode::getBoundingBox() const
{
    return Mesh ? Mesh->getBoundingBox() : ZeroBox;
}

boost::intrusive_ptr<video::CMaterial> CAnimatedMeshSceneNode::getMaterial(std::uint32_t index) const
{
    // Without a mesh the count is zero, so this test also keeps Mesh from being dereferenced when
    // null.
    return index < getMaterialCount() ? Mesh->getMaterial(index) : nullptr;
}

std::uint32_t CAnimatedMeshSceneNode::getMaterialCount() const { return Mesh ? Mesh->getMeshBufferCount() : 0; }

void CAnimatedMeshSceneNode::setAnimationEndCallback(IAnimationEndCallBack* callback)
{
    // Grabbing before dropping keeps the callback alive when the same one is set again and this
    // node holds its last reference. Null just clears it.
    if (callback)
        callback->grab();
    if (EndCallback)
        EndCallback->drop();
    EndCallback = callback;
}

IShadowVolumeSceneNode* CAnimatedMeshSceneNode::addShadowVolumeSceneNode(const boost::intrusive_ptr<const IMesh>& shadowMesh,
                                                                         std::int32_t id, bool zfailMethod,
                                                                         float infinity)
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
    if (!driver || !driver->queryFeature(StencilFeature))
        return nullptr;
    if (Shadow)
    {
        os::Printer::log("This node already has a shadow.", ELL_WARNING);
        return nullptr;
    }
    // Without a separate shadow mesh, the node's own mesh casts the shadow.
    const boost::intrusive_ptr<const IMesh> mesh = shadowMesh ? shadowMesh : boost::intrusive_ptr<const IMesh>(Mesh);
    // The reference from new stays with Shadow, and addChild accounts for the children's. The
    // returned pointer carries no extra reference for the caller.
    Shadow = new CShadowVolumeSceneNode(driver, mesh, id, zfailMethod ? ESVT_ZFAIL : ESVT_ZPASS, infinity);
    addChild(Shadow);
    return Shadow;
}

bool CAnimatedMeshSceneNode::removeChild(ISceneNode* child)
{
    if (child && child == Shadow)
    {
        // The node forgets its shadow and releases its own reference; the shadow stays among
        // the children, which hold theirs, until it is removed again as an ordinary child.
        Shadow = nullptr;
        child->drop();
        return true;
    }
    return ISceneNode::removeChild(child);
}

ISceneNode* CAnimatedMeshSceneNode::clone()
{
    CAnimatedMeshSceneNode* node = new CAnimatedMeshSceneNode(Mesh, ID, Position, Rotation, Scale);
    node->cloneMembers(this);
    // The constructor's setMesh has reset the range and the clock, so these copies must come after
    // it. Sharing StartTime keeps the clone in step with this node.
    node->StartTime = StartTime;
    node->StartFrame = StartFrame;
    node->EndFrame = EndFrame;
    node->Speed = Speed;
    node->CurrentFrame = CurrentFrame;
    node->Reserved = Reserved;
    node->TransitionRate = TransitionRate;
    node->TransitionBlend = TransitionBlend;
    node->Looping = Looping;
    // Goes through the setter so that the clone takes its own reference, which its destructor
    // later drops.
    node->setAnimationEndCallback(EndCallback);
    node->RenderCount = RenderCount;
    node->Matrices = Matrices;
    node->RenderFromIdentity = RenderFromIdentity;
    return node;
}

void CAnimatedMeshSceneNode::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    ISceneNode::serializeAttributes(out, options);
    if (!out)
        return;
    const char* name = SceneManager && SceneManager->getMeshCache() && Mesh
                           ? SceneManager->getMeshCache()->getMeshFilename(static_cast<const IAnimatedMesh*>(Mesh.get()))
                           : nullptr;
    // An empty name stands for an unknown mesh, and deserializeAttributes then keeps the mesh it
    // has.
    out->addString("Mesh", name ? name : "");
    out->addBool("Looping", Looping);
    out->addFloat("FramesPerSecond", Speed);
}

void CAnimatedMeshSceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    ISceneNode::deserializeAttributes(in, options);
    if (!in)
        return;
    const char* current = SceneManager && SceneManager->getMeshCache() && Mesh
                              ? SceneManager->getMeshCache()->getMeshFilename(static_cast<const IAnimatedMesh*>(Mesh.get()))
                              : nullptr;
    const core::stringc name = in->getString("Mesh");
    Looping = in->getBool("Looping");
    // Assigned directly because the stored value is already per millisecond; setAnimationSpeed
    // would scale it by 0.001 again.
    Speed = in->getFloat("FramesPerSecond");
    // The mesh is replaced only if its name differs, since setMesh would reset the frame range and
    // restart playback. If loading yields null, the old mesh stays.
    if (SceneManager && !name.empty() && name != (current ? current : ""))
        if (boost::intrusive_ptr<IAnimatedMesh> mesh = SceneManager->getMesh(name.c_str()))
            setMesh(mesh);
}

} // namespace scene
} // namespace korin
