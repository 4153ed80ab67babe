/*
 * Builds a game object's node tree from a shared COLLADA resource, then animates it, extracts its
 * root motion and picks its level of detail. Update drives the main layer: it steps a running
 * fade, performs a pending motion reset, advances the time, poses the nodes through Animate and
 * reads the motion node through UpdateMotion. The background layer has its own selector and clock,
 * which UpdateBackgroundAnim advances, but its pose is applied by the same Animate. The animation
 * set must be found before the animator trees are created, and the batch and its segment group
 * must be set before levels are bound to them. A failed load leaves m_root null, which the methods
 * working on nodes check for.
 */
#include "game/world/SceneObject.h"
#include "game/world/ManualBatch.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <typeinfo>
#include <vector>

#include "engine/IDevice.h"
#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaSceneNodes.h"
#include "engine/collada/CResFileManager.h"
#include "engine/collada/CSkinnedMesh.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/ICameraSceneNode.h"
#include "engine/scene/IMeshSceneNode.h"
#include "engine/scene/ISceneNode.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/Application.h"
#include "game/app/CustomReadFile.h"
#include "game/app/Diagnostics.h"
#include "game/app/FileManager.h"
#include "game/world/CustomColladaFactory.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/LODSelector.h"
#include "game/world/SceneAnimationSet.h"

using korin::scene::ISceneNode;

namespace {

// The quaternion of a rotation by `angle` radians about the vertical axis.
korin::core::quaternion yawRotation(float angle)
{
    korin::core::quaternion q;
    q.set(0.0f, angle, 0.0f);
    return q;
}

// The yaw of a rotation: the angle of its local X axis in the X–Z plane.
float yawOf(const korin::core::quaternion& q)
{
    // These are the cosine and sine of the yaw, scaled alike when the rotation is tilted as well.
    // For a pure yaw a, Y is sin(a/2) and W is cos(a/2), so m0 is 1 - 2 sin²(a/2) = cos a, m2 is 2
    // sin(a/2) cos(a/2) = sin a, and atan2 gives back a between -pi and pi.
    const float m0 = 1.0f - 2.0f * (q.Y * q.Y + q.Z * q.Z);
    const float m2 = 2.0f * (q.X * q.Z + q.Y * q.W);
    return std::atan2(m2, m0);
}

// Interleaved buffers count their vertices; separate streams leave the count to the range the
// buffer draws (its end is one past the last vertex).
std::uint64_t vertexCountOf(const korin::scene::CMeshBuffer& buffer)
{
    if (buffer.getVertexStreams() && buffer.getVertexStreams()->getVertexCount() > 0)
        return buffer.getVertexStreams()->getVertexCount();
    const korin::video::CPrimitiveStream& range = buffer.getPrimitiveStream();
    // A range from 10 to 34 counts 24 vertices. An empty or reversed range, or an end of
    // 0xFFFFFFFF, counts as 0, so the unsigned subtraction cannot wrap.
    return range.getVertexEnd() > range.getVertexStart() && range.getVertexEnd() != 0xFFFFFFFFu
               ? range.getVertexEnd() - range.getVertexStart()
               : 0;
}

// A layer's time after a step: it stops at the ends of int instead of overflowing, since a
// state's animation speed can make a step of any size and a looping layer runs for the whole
// time an object lives.
int AddSaturated(int time, long long dtMs)
{
    // The sum is formed in long long before it is clamped, so INT_MAX plus a step of 16 gives
    // INT_MAX and not a negative time.
    return static_cast<int>(std::clamp(static_cast<long long>(time) + dtMs, static_cast<long long>(INT_MIN),
                                       static_cast<long long>(INT_MAX)));
}

} // namespace

// Null when the resource file manager or its device does not exist, so callers have to test the
// result.
korin::scene::CSceneManager* SceneObject::GetSceneManager()
{
    korin::collada::CResFileManager* files = korin::collada::CResFileManager::Inst;
    korin::IDevice* device = files ? files->getDevice() : nullptr;
    return device ? device->getSceneManager() : nullptr;
}

korin::collada::CResFile* SceneObject::LoadSharedResFile(int resourceId)
{
    korin::collada::CResFileManager* files = korin::collada::CResFileManager::Inst;
    const char* path = FileManager::s_mgr ? FileManager::s_mgr->_GetDvdName(resourceId) : nullptr;
    if (!files || !path)
        return nullptr;
    // A file that is already loaded is handed out again, so objects made from the same resource
    // share one CResFile.
    if (korin::collada::CResFile* file = files->get(path, true))
        return file;
    CustomReadFile* read = new CustomReadFile(resourceId);
    korin::collada::CResFile* file = read->isOpen() ? files->load(read, false, nullptr) : nullptr;
    // Gives up the reference that came with new, on the failure path too; the result is null when
    // the file did not open or did not load.
    read->drop();
    return file;
}

// The initial values matter because both early returns leave the object with them: no root, no
// animation and a box from -1 to 1. Such an object can still be asked for its box and destroyed.
SceneObject::SceneObject(int resourceId, bool withAnimation)
    : m_textureFlags(0), m_resourceId(resourceId), m_batchNode(nullptr), m_driver(nullptr), m_root(nullptr),
      m_singleMeshNode(nullptr), m_initialBox(-1, -1, -1, 1, 1, 1), m_segmentGroup(nullptr), m_firstAnim(-1),
      m_currentAnim(-1), m_backgroundAnim(-1), m_time(0), m_backgroundTime(0), m_loop(true), m_motionNode(nullptr),
      m_motionResetPending(false), m_motionRotates(false), m_motionAngleOffset(0.0f), m_motionYaw(0.0f),
      m_motionYawDelta(0.0f), m_animationSet(nullptr), m_ownAnimator(nullptr), m_backgroundSelector(nullptr),
      m_blendRemaining(0), m_blendTotal(0), m_backgroundBlendRemaining(0), m_backgroundBlendTotal(0),
      m_motionFilterOn(false), m_filterStateAnimated(false), m_animate(true), m_forcedInterpolation(false),
      m_blendDistanceSQ(-1.0f), m_lod(nullptr), m_lodFactor(1.0f), m_refilledSegment(-1)
{
    korin::scene::CSceneManager* scene = GetSceneManager();
    korin::collada::CResFile* file = LoadSharedResFile(resourceId);
    if (!scene || !file)
        return;
    const korin::collada::CColladaDatabase database(file, &CustomColladaFactory::factory);
    m_root = database.constructScene(scene->getVideoDriver());
    if (!m_root)
        return;
    // Runs before any node pointer is taken from the tree, so m_singleMeshNode and the animator
    // binding below refer to the tree in its optimized form.
    OptimizeHierarchy(m_root);
    CallRecursively(
        [](ISceneNode* node, void*) {
            node->setAutomaticCulling(korin::scene::EAC_OFF);
            return true;
        },
        nullptr, m_root);
    ComputeBoundingBox();
    // Copied after ComputeBoundingBox has measured the tree, so it keeps the box of the pose the
    // object was built in.
    m_initialBox = m_root->getBoundingBox();
    std::vector<ISceneNode*> meshes;
    scene->getSceneNodesFromType(korin::scene::ESNT_COLLADA_MESH, meshes, m_root);
    // Set only when the tree has exactly one mesh. With several meshes it stays null, and the
    // skinning and box methods turn to the current level of detail instead.
    if (meshes.size() == 1)
        m_singleMeshNode = meshes[0];
    if (withAnimation)
    {
        m_ownAnimator = database.constructAnimator();
        // An animator shorter than 1 has no usable length: GetAnimLength would truncate it to 0.
        // It is dropped, and animation 0 then has no animator.
        if (m_ownAnimator && m_ownAnimator->getLength() < 1.0f)
        {
            m_ownAnimator->drop();
            m_ownAnimator = nullptr;
        }
        if (m_ownAnimator)
        {
            // The timeline control is taken off because Animate passes the time in itself, from
            // m_time.
            m_ownAnimator->setTimelineCtrl(nullptr);
            m_ownAnimator->onBind(m_root);
        }
    }
}

// The order matters. The refilled segment holds pointers to a buffer and box of a level's mesh, so
// it is detached while the batch node is still held and before the node tree goes away.
SceneObject::~SceneObject()
{
    DetachRefilledSegment();
    if (m_batchNode)
        m_batchNode->drop();
    delete m_backgroundSelector;
    delete m_lod;
    if (m_ownAnimator)
        m_ownAnimator->drop();
    if (m_root)
    {
        // The extra reference keeps the node alive while remove() takes it out of its parent. The
        // first drop undoes this grab and the second gives up the object's own reference.
        m_root->grab();
        m_root->remove();
        m_root->drop();
        m_root->drop();
    }
    DiscardGlowMaterial();
}

void SceneObject::InitBatch(ManualBatchSceneNode* batch, CustomSceneManager* sceneManager)
{
    // Setting the same batch again refreshes only the driver; the segment group and any refilled
    // segment stay valid.
    if (batch == m_batchNode)
    {
        m_driver = sceneManager ? sceneManager->getVideoDriver() : nullptr;
        return;
    }
    // m_refilledSegment is an index into the old batch's mesh, so it has to be cleared there
    // before m_batchNode changes.
    DetachRefilledSegment();
    // The object may outlive the scene's hold on the batch (or the other way round): it keeps
    // the node, and with it the mesh its segment lives in, until it lets go.
    if (batch)
        batch->grab();
    if (m_batchNode)
        m_batchNode->drop();
    m_batchNode = batch;
    // The group belonged to the previous batch. InitSegmentGroup has to be called again before
    // RefillSegment can do anything.
    m_segmentGroup = nullptr;
    m_driver = sceneManager ? sceneManager->getVideoDriver() : nullptr;
}

void SceneObject::InitSegmentGroup()
{
    // The batch finds the group by the object's root node, so InitBatch has to come first; without
    // a batch or a root the group is null.
    m_segmentGroup = m_batchNode && m_root ? m_batchNode->GetSegmentGroup(m_root) : nullptr;
}

// ---- Animation, main layer ----------------------------------------------------------------------

void SceneObject::InitAnimators(bool mixed, bool transitions)
{
    // Does nothing until FindAnim has found the animation set, so an animation has to be looked up
    // before the trees are created.
    if (m_animationSet && m_root)
        m_selector.CreateTrees(this, mixed, transitions);
}

int SceneObject::FindAnim(int resourceId)
{
    if (resourceId == -1 || !m_root)
        return -1;
    // The set is looked up from the name of the first animation asked for and then kept, so later
    // ids are searched in that same set. While no set is found, the next call tries again.
    if (!m_animationSet)
    {
        const char* name = FileManager::s_mgr ? FileManager::s_mgr->_GetName(resourceId) : nullptr;
        m_animationSet = SceneAnimationSet::GetAnimationSetFromAnimName(name);
    }
    return m_animationSet ? m_animationSet->FindAnim(resourceId) : -1;
}

int SceneObject::FindAndLoadAnim(int resourceId)
{
    const int index = FindAnim(resourceId);
    if (index >= 0 && m_animationSet)
        m_animationSet->LoadAnim(index);
    return index;
}

int SceneObject::FindMixedAnim(int a, int b)
{
    return m_animationSet && m_root ? m_animationSet->FindMixedAnim(a, b) : -1;
}

int SceneObject::GetNumAnims() const { return m_animationSet ? m_animationSet->GetNumAnims() : 0; }

const char* SceneObject::GetAnimName(int index) const
{
    // The object's own animator (0) and no animation (-1) both go by the name of the object's own
    // resource.
    if (index == 0 || index == -1)
    {
        const char* name = FileManager::s_mgr ? FileManager::s_mgr->_GetName(m_resourceId) : nullptr;
        return name ? name : "";
    }
    if (index == 1)
        return "&";
    return m_animationSet ? m_animationSet->GetAnimName(index) : "";
}

// Advances a fade of either layer, whose counters come in by reference. True means that the
// weights or the tree changed and the pose may have shifted; Update then asks for a motion reset,
// so that the shift is not taken for movement.
bool SceneObject::StepBlend(AnimatorTreeSelector& selector, int& remaining, int& total, int dtMs)
{
    CustomSceneNodeAnimatorBlender* transition = selector.GetTransitionBlender();
    if (!transition || remaining <= 0)
        return false;
    // A step back in time (an animation played at a negative speed) does not take the fade back,
    // nor the remaining time past what an int holds.
    if (dtMs > 0)
        remaining -= dtMs;
    if (remaining <= 0)
    {
        // The fade is over: the plain tree goes on with the same animations and weights.
        remaining = total = 0;
        selector.SelectTree(selector.IsMixed(), false, true);
        return true;
    }
    // x is the share of the fade still to run. With a total of 200 and 150 remaining, x is 0.75,
    // so input 0 gets 0.25 and input 1, which fades out, gets 0.75. The total cannot be 0 here,
    // since both counters are set to the same value and remaining is above 0.
    const float x = static_cast<float>(remaining) / static_cast<float>(total);
    std::vector<float>& weights = transition->getWeights();
    if (weights.size() == 2)
    {
        weights[0] = 1.0f - x;
        weights[1] = x;
    }
    return true;
}

int SceneObject::BlendTimeFor(int blendMs, const AnimatorTreeSelector& selector) const
{
    // Returning 0 means a hard cut: there is no transition tree to fade with, or no time was asked
    // for.
    if (blendMs <= 0 || !selector.HasTree(AnimatorTreeSelector::k_treeTransition))
        return 0;
    // A limit of zero or less, such as the initial -1, allows fades at any distance. With a limit
    // set, an object that is behind the camera, hidden or too far away switches without a fade.
    // The distance compared is the one scaled by the field of view and m_lodFactor.
    if (m_blendDistanceSQ > 0.0f)
    {
        const float d2 = GetFrontDistanceSQFromCamera();
        if (d2 < 0.0f || d2 > m_blendDistanceSQ)
            return 0;
    }
    return blendMs;
}

// Sets up the tree for a record of the animation set: a record of more than one part uses the
// mixed tree and fills both sets, any other uses the first set alone.
void SceneObject::SelectRecord(AnimatorTreeSelector& selector, int index, bool blending)
{
    const SceneAnimationSet::Anim* record = m_animationSet ? m_animationSet->GetAnim(index) : nullptr;
    if (!record)
        return;
    const bool mixed = record->partCount > 1;
    selector.SelectTree(mixed, blending, false);
    if (CustomSceneNodeAnimatorSet* first = selector.GetFirstSet())
        first->setCurrentAnimation(record->firstEngineAnim);
    if (mixed)
        if (CustomSceneNodeAnimatorSet* second = selector.GetSecondSet())
            second->setCurrentAnimation(record->secondEngineAnim);
    if (blending && selector.GetSnapShot())
    {
        // UpdateMotion leaves the motion node at the origin, possibly with its yaw taken out. Its
        // last animated position and rotation are put back before the capture, so that the fade
        // starts from the real pose and not from the stripped one.
        if (m_motionNode)
        {
            m_motionNode->setPosition(m_motionPosition);
            m_motionNode->setRotation(m_motionRotation);
        }
        selector.GetSnapShot()->CaptureFrame();
    }
}

void SceneObject::SwitchAnim(int index, int blendMs, TimeBehavior behaviour)
{
    if (!m_root)
        return;
    // An index outside the set switches to no animation.
    if (index < -1 || (index >= 2 && (!m_animationSet || index >= m_animationSet->GetNumAnims())))
        index = -1;
    // The own animator (0) and "&" (1) change only the current animation and the time.
    const bool record = index != 0 && index != 1;
    if (record)
    {
        // Worked out before SelectRecord, which needs to know whether there will be a fade.
        // Remaining and total start equal, so the fade begins with the old pose at full weight.
        m_blendRemaining = m_blendTotal = BlendTimeFor(blendMs, m_selector);
        // Remembers the first animation that was switched to, which ResetToInitialState plays to
        // get back to the starting pose.
        if (m_firstAnim == -1)
            m_firstAnim = index;
    }
    m_currentAnim = index;
    if (index >= 2)
        SelectRecord(m_selector, index, m_blendRemaining > 0);
    switch (behaviour)
    {
    case k_timeRestart:
        m_time = 0;
        m_loop = true;
        break;
    // Lines the main layer up with the background clock, so that both play on from the same time.
    case k_timeFromBackground:
        m_loop = true;
        m_time = m_backgroundTime;
        break;
    case k_timeKeep:
        break;
    }
    // The new animation can hold the motion node somewhere else. Without a new base, the next
    // delta would contain the jump between the two animations.
    if (record)
        NeedsResetMotion();
}

void SceneObject::SetAnimStateFrom(const SceneObject& other)
{
    // Indices have a meaning only within one animation set, so the state is copied just between
    // objects that share it.
    if (!m_animationSet || m_animationSet != other.m_animationSet)
        return;
    SwitchAnim(other.m_currentAnim, 0, k_timeRestart);
    // Has to follow SwitchAnim, which sets the time to 0 for a restart.
    m_time = other.m_time;
}

void SceneObject::ResetToInitialState()
{
    if (!m_root)
        return;
    SetMotionFilterEnabled(false);
    if (m_firstAnim != -1)
    {
        // The first animation is posed at time 0 before switching to none. Switching alone would
        // leave the nodes in whatever pose they had last.
        SwitchAnim(m_firstAnim, 0, k_timeRestart);
        Update(0);
    }
    SwitchAnim(-1, 0, k_timeRestart);
    if (m_motionNode)
        ResetMotion();
    ResetLOD();
}

// Advances the main layer and poses the nodes. True means that the animation passed its end and
// started again during this step.
bool SceneObject::Update(int dtMs)
{
    if (!m_root)
        return false;
    if (m_selector.IsSetUp())
    {
        // Poses are interpolated when that is forced, when two animations are mixed, or when the
        // step is shorter than the spacing of the exported frames; a step of 0 does not ask for it
        // by itself.
        const bool interpolate = m_forcedInterpolation || m_selector.IsMixed() ||
                                 (dtMs > 0 && static_cast<float>(dtMs) < k_animExportDT);
        m_selector.EnableInterpolation(interpolate);
        if (StepBlend(m_selector, m_blendRemaining, m_blendTotal, dtMs))
            NeedsResetMotion();
    }
    // Done before the time moves on, so the base comes from the new animation at its current time
    // and the delta below covers just this step.
    if (m_motionNode && m_motionResetPending)
    {
        ResetMotion();
        m_motionResetPending = false;
    }
    const int old = m_time;
    const int length = GetAnimLength();
    m_time = AddSaturated(m_time, dtMs);
    // An animation that does not loop rests on its last millisecond: with a length of 500 the time
    // stays at 499, which is what IsAnimFinished tests for.
    if (!m_loop && m_time >= length)
        m_time = length - 1;
    Animate();
    // A looping time is not wrapped, so a loop shows as a higher quotient. With a length of 1000,
    // going from 980 to 1020 changes it from 0 to 1.
    const bool looped = length > 0 && old / length < m_time / length;
    if (m_motionNode)
        UpdateMotion(!looped);
    return looped;
}

// Poses the nodes for the current times without advancing them. The background goes first and the
// main animation is applied over it; true means that at least one of them was applied. Negative
// times are read as 0.
bool SceneObject::Animate()
{
    if (!m_animate || !m_root)
        return false;
    bool applied = false;
    if (m_backgroundAnim != -1 && m_backgroundSelector)
    {
        // Every background index, 0 included, plays the background selector's current animation.
        korin::collada::ISceneNodeAnimator* background = m_backgroundSelector->GetCurrentAnimator();
        if (background)
        {
            background->animateNode(m_root, static_cast<std::uint32_t>(std::max(m_backgroundTime, 0)));
            m_filterStateAnimated = m_motionFilterOn;
            SetSkinningDirty(true);
            applied = true;
        }
    }
    korin::collada::ISceneNodeAnimator* animator = GetCurrentAnimator();
    if (!animator)
        return applied;
    SetSkinningDirty(true);
    animator->animateNode(m_root, static_cast<std::uint32_t>(std::max(m_time, 0)));
    m_filterStateAnimated = m_motionFilterOn;
    // No animator writes this node, so it would still hold the zero position that UpdateMotion
    // gave it. Putting the start pose back lets UpdateMotion read the real one again.
    if (m_motionNode && m_motionNode->getBindedAnimators().empty())
    {
        m_motionNode->setPosition(m_motionStartPosition);
        m_motionNode->setRotation(m_motionStartRotation);
    }
    return true;
}

void SceneObject::ForceInterpolation(bool on)
{
    // The flag is kept as well as applied, because Update works the setting out anew at each call.
    m_forcedInterpolation = on;
    if (m_selector.IsSetUp())
        m_selector.EnableInterpolation(on);
}

void SceneObject::SetAnimLoopEnabled(bool on)
{
    // A looping time keeps growing, and Update would clamp it straight to the end once looping is
    // off. Folding it into one pass keeps the place: 3250 with a length of 1000 becomes 250. A
    // length of 0 is left out to avoid dividing by it.
    if (m_loop && !on)
    {
        const int length = GetAnimLength();
        if (length != 0)
            m_time %= length;
    }
    m_loop = on;
}

int SceneObject::GetCurrentMasterAnim() const
{
    if (m_currentAnim == -1)
        return -1;
    const SceneAnimationSet::Anim* record = m_animationSet ? m_animationSet->GetAnim(m_currentAnim) : nullptr;
    // A record of two parts answers with its master animation; any other index stands for itself.
    return record && record->partCount == 2 ? record->master : m_currentAnim;
}

korin::collada::ISceneNodeAnimator* SceneObject::GetCurrentAnimator() const
{
    if (m_currentAnim == -1)
        return nullptr;
    // Index 0 is the animator built from the object's own resource, and it may be null. The other
    // indices, 1 included, play whatever the selector has current.
    if (m_currentAnim == 0)
        return m_ownAnimator;
    return m_selector.GetCurrentAnimator();
}

int SceneObject::GetAnimLength() const
{
    korin::collada::ISceneNodeAnimator* animator = GetCurrentAnimator();
    return animator ? static_cast<int>(animator->getLength()) : 0;
}

int SceneObject::GetAnimLength(int index) const { return m_animationSet ? m_animationSet->GetAnimLength(index) : 0; }

int SceneObject::FrameOf(int time, int length) const
{
    if (length <= 0)
        return -1;
    // The modulus is length + 1 so that a time equal to the length still gives the last frame.
    // With a length of 1000, time 1000 stays 1000 and 1001 becomes 0.
    return static_cast<int>(static_cast<float>(time % (length + 1)) / k_animExportDT);
}

int SceneObject::GetAnimFrame() const { return FrameOf(m_time, GetAnimLength()); }

bool SceneObject::IsAnimFinished() const { return !m_loop && m_time >= GetAnimLength() - 1; }

void SceneObject::SetMixedAnimWeight(int, float w0, float w1)
{
    CustomSceneNodeAnimatorBlender* blender = m_selector.GetMixedBlender();
    if (!blender || blender->getWeights().size() != 2)
        return;
    blender->getWeights()[0] = w0;
    blender->getWeights()[1] = w1;
    // New weights move the motion node without any time passing, so the base is taken again to
    // keep that shift out of the delta.
    NeedsResetMotion();
}

void SceneObject::KillAllParticles()
{
    // Runs the nodes' animation a minute ahead of the current time, so that particles whose life
    // ends before then expire. m_time itself does not change.
    if (m_root)
        m_root->onAnimate(static_cast<std::uint32_t>(std::max(m_time, 0)) + 60000u);
}

// ---- Animation, background layer ----------------------------------------------------------------

void SceneObject::InitBackgroundAnimators(bool mixed, bool transitions)
{
    // The selector is made once and kept until the object is destroyed; further calls change
    // nothing.
    if (!m_animationSet || !m_root || m_backgroundSelector)
        return;
    m_backgroundSelector = new AnimatorTreeSelector();
    m_backgroundSelector->CreateTrees(this, mixed, transitions);
}

void SceneObject::SwitchBackgroundAnim(int index, int blendMs)
{
    if (!m_backgroundSelector)
        return;
    if (index < -1 || (index >= 2 && (!m_animationSet || index >= m_animationSet->GetNumAnims())))
        index = -1;
    m_backgroundAnim = index;
    // The background clock is left running, so a new background animation joins at the current
    // m_backgroundTime and not at its start.
    m_backgroundBlendRemaining = m_backgroundBlendTotal = BlendTimeFor(blendMs, *m_backgroundSelector);
    if (index >= 2)
        SelectRecord(*m_backgroundSelector, index, m_backgroundBlendRemaining > 0);
}

bool SceneObject::UpdateBackgroundAnim(int dtMs)
{
    if (!m_backgroundSelector)
        return false;
    StepBlend(*m_backgroundSelector, m_backgroundBlendRemaining, m_backgroundBlendTotal, dtMs);
    const int old = m_backgroundTime;
    // The clock also advances while no background animation is chosen, which keeps it usable for
    // k_timeFromBackground. Nodes are not posed here; that happens in the next Animate.
    m_backgroundTime = AddSaturated(m_backgroundTime, dtMs);
    if (m_backgroundAnim == -1)
        return false;
    korin::collada::ISceneNodeAnimator* animator = m_backgroundSelector->GetCurrentAnimator();
    const int length = animator ? static_cast<int>(animator->getLength()) : 0;
    return length > 0 && old / length < m_backgroundTime / length;
}

void SceneObject::SetBackgroundMixedAnimWeight(int, float w0, float w1)
{
    CustomSceneNodeAnimatorBlender* blender = m_backgroundSelector ? m_backgroundSelector->GetMixedBlender() : nullptr;
    if (!blender || blender->getWeights().size() != 2)
        return;
    blender->getWeights()[0] = w0;
    blender->getWeights()[1] = w1;
}

int SceneObject::GetCurrentBackgroundMasterAnim() const
{
    if (m_backgroundAnim == -1)
        return -1;
    const SceneAnimationSet::Anim* record = m_animationSet ? m_animationSet->GetAnim(m_backgroundAnim) : nullptr;
    return record && record->partCount == 2 ? record->master : m_backgroundAnim;
}

int SceneObject::GetCurrentBackgroundAnimFrame() const
{
    if (m_backgroundAnim == -1 || !m_backgroundSelector)
        return -1;
    korin::collada::ISceneNodeAnimator* animator = m_backgroundSelector->GetCurrentAnimator();
    return FrameOf(m_backgroundTime, animator ? static_cast<int>(animator->getLength()) : 0);
}

// ---- Root motion ------------------------------------------------------------------------------------

void SceneObject::InitMotion(const char* nodeName, bool rotates, float angleOffset)
{
    // The first node found stays the motion node for good. If the name was not found, a later call
    // can try again.
    if (m_motionNode || !m_root)
        return;
    korin::scene::CSceneManager* scene = GetSceneManager();
    m_motionNode = scene && nodeName ? scene->getSceneNodeFromName(nodeName, m_root) : nullptr;
    m_motionRotates = rotates;
    m_motionAngleOffset = angleOffset;
    if (!m_motionNode)
        return;
    // The start pose has to be saved before UpdateMotion moves the node to the origin.
    m_motionStartPosition = m_motionNode->getPosition();
    m_motionStartRotation = m_motionNode->getRotation();
    UpdateMotion(false);
    m_selector.CompileFilter(m_motionNode->getName());
    // Measured again because UpdateMotion has just moved the motion node, and the boxes of its
    // parents depend on its place.
    ComputeBoundingBox();
}

// Takes a new base for the motion from the pose at the current time, without producing a delta.
void SceneObject::ResetMotion()
{
    if (!m_motionNode)
        return;
    bool animated;
    if (m_selector.IsSetUp())
    {
        // The filter is switched on for this one pose and then returned to the state that
        // SetMotionFilterEnabled chose.
        m_selector.EnableFilter(true);
        animated = Animate();
        m_selector.EnableFilter(m_motionFilterOn);
    }
    else
        animated = Animate();
    if (animated)
        UpdateMotion(false);
    else
        m_motionPosition = m_motionStartPosition;
}

// Moves the motion out of the node tree: it reads the animated pose, optionally takes the
// difference to the last one as the delta, stores the pose as the new base and puts the node back
// at the origin. The mesh thus stays in place, and the movement is found in m_motionDelta and
// m_motionYawDelta.
void SceneObject::UpdateMotion(bool computeDelta)
{
    if (!m_motionNode)
        return;
    const korin::core::vector3d<float> p = m_motionNode->getPosition();
    const korin::core::quaternion q = m_motionNode->getRotation();
    const float yaw = yawOf(q) - m_motionAngleOffset;
    if (computeDelta)
    {
        m_motionDelta = p - m_motionPosition;
        if (m_motionRotates)
        {
            // Turns the step by the previous yaw, so it is relative to the way the node faced when
            // the step began. The factor converts radians to degrees: a yaw of pi/2 turns it by
            // -90. This has to come before m_motionYaw is overwritten below.
            m_motionDelta.rotateXZBy(-m_motionYaw * 57.295776f);
            m_motionYawDelta = GetAngleDeltaRad(m_motionYaw, yaw);
        }
    }
    m_motionPosition = p;
    m_motionRotation = q;
    m_motionYaw = yaw;
    m_motionNode->setPosition(korin::core::vector3d<float>(0, 0, 0));
    // Takes out the yaw and leaves the tilt of the pose. The angle offset stays in: with an
    // animated yaw of 1.5 and an offset of 0.5, yaw is 1.0 and the node keeps 0.5.
    if (m_motionRotates)
        m_motionNode->setRotation(yawRotation(-yaw) * q);
}

void SceneObject::SetMotionNodePosition(const korin::core::vector3d<float>& p)
{
    if (!m_motionNode)
        return;
    m_motionNode->setPosition(p);
    // The base moves along with the node, so the next delta is counted from p and does not contain
    // this placement.
    m_motionPosition = p;
}

void SceneObject::SetMotionNodeRotation(float yaw)
{
    if (!m_motionNode)
        return;
    const korin::core::quaternion rotation = yawRotation(yaw - m_motionYaw) * m_motionNode->getRotation();
    m_motionNode->setRotation(rotation);
    m_motionRotation = rotation;
    m_motionYaw = yaw;
}

void SceneObject::SetMotionFilterEnabled(bool on)
{
    m_motionFilterOn = on;
    m_selector.EnableFilter(on);
}

namespace {

// Where the active camera keeps its position and target. Every object of a frame asks for its
// distance to the same camera, so the two are read through the references the camera's
// accessors answer (members of the camera itself, live whenever they are read) instead of two
// virtual calls per object. A camera at another address or of another class is asked again:
// the same class at the same address keeps its members at the same places.
struct CameraPlaces
{
    const korin::scene::ICameraSceneNode* camera = nullptr;
    const std::type_info* type = nullptr;
    const korin::core::CMatrix4<float>* absolute = nullptr;
    const korin::core::vector3d<float>* target = nullptr;
};

const CameraPlaces& cameraPlaces(const korin::scene::ICameraSceneNode* camera)
{
    // One entry serves all objects, and it is filled again when the active camera changes.
    static CameraPlaces places;
    const std::type_info& type = typeid(*camera);
    if (places.camera != camera || places.type != &type)
    {
        places.camera = camera;
        places.type = &type;
        places.absolute = &camera->getAbsoluteTransformation();
        places.target = &camera->getTarget();
    }
    return places;
}

// Inlined into the per-frame level-of-detail update of every object.
[[gnu::always_inline]] inline float frontDistanceSQ(korin::scene::CSceneManager* scene,
                                                    const korin::scene::ISceneNode* root, float factor)
{
    // A negative result is a signal and not a distance: there is no camera or root, the object is
    // hidden, or it lies behind the camera. Callers test for it before comparing.
    korin::scene::ICameraSceneNode* camera = scene ? scene->getActiveCamera() : nullptr;
    if (!camera || !root || !root->isVisible())
        return -1.0f;
    // Both calls first, so that no value is kept across a call.
    const korin::core::CMatrix4<float>& object = root->getAbsoluteTransformation();
    const float fov = camera->getFOV();
    const CameraPlaces& places = cameraPlaces(camera);
    const korin::core::CMatrix4<float>& eye = *places.absolute;
    // Elements 12 to 14 of the matrices hold the translation, here the world positions of the
    // camera and the object.
    const korin::core::vector3d<float> c(eye[12], eye[13], eye[14]);
    const korin::core::vector3d<float> o(object[12], object[13], object[14]);
    const korin::core::vector3d<float> to = o - c;
    // A narrow field of view enlarges what is seen, so objects count as nearer. A value of 1 or
    // more leaves the distance alone, 0.5 gives 1 - 0.5 * 1.2 = 0.4, and very small values give 0.
    const float z = std::clamp(1.0f - (1.0f - fov) * 1.2f, 0.0f, 1.0f);
    const float d2 = to.getLengthSQ() * z * factor;
    // A negative dot product with the viewing direction means that the object is behind the plane
    // through the camera.
    return to.dotProduct(*places.target - c) < 0.0f ? -1.0f : d2;
}

} // namespace

// ---- Level of detail ------------------------------------------------------------------------------

void SceneObject::InitLOD()
{
    delete m_lod;
    m_lod = nullptr;
    m_lodFactor = 1.0f;
    if (m_root && LODSelector::HasLOD(m_root))
        m_lod = new LODSelector(m_root, nullptr, 0);
}

void SceneObject::InitLOD(float factor, float* distances, int count)
{
    delete m_lod;
    m_lod = nullptr;
    // Stored even when no selector is made, since the factor also scales the distance that
    // BlendTimeFor compares.
    m_lodFactor = factor;
    if (count > 0 && m_root && LODSelector::HasLOD(m_root))
        m_lod = new LODSelector(m_root, distances, count);
    // Has an effect only if InitBatch has already supplied the batch and the driver.
    BindLevelsToBatch();
}

void SceneObject::UpdateLOD()
{
    if (!m_lod || !m_root || !m_root->isVisible())
        return;
    const float d2 = frontDistanceSQ(GetSceneManager(), m_root, m_lodFactor);
    // An object behind the camera gets level 0, as does one without an active camera; the others
    // choose by distance. Both calls tell whether the level changed, so the work below is skipped
    // on most quiet frames.
    if (d2 < 0.0f ? m_lod->SelectLevelIfChanged(0) : m_lod->SelectLevelByDistanceSQ(d2))
    {
        // The newly shown level may not have been skinned for the current pose, and the batch
        // still holds the geometry of the old level.
        SetSkinningDirty(true);
        RefillSegment();
    }
}

namespace {

// The first mesh buffer of a level's mesh node, with its mesh; null parts when there is none.
struct LevelBuffer
{
    boost::intrusive_ptr<korin::scene::IMesh> mesh;
    boost::intrusive_ptr<korin::scene::CMeshBuffer> buffer;
};

// Answers with counted pointers, so the mesh and its buffer stay alive while the caller works with
// them. Nodes that are not mesh nodes and meshes without buffers leave the buffer null.
LevelBuffer levelBuffer(ISceneNode* node)
{
    LevelBuffer out;
    auto* meshNode = dynamic_cast<korin::scene::IMeshSceneNode*>(node);
    out.mesh = meshNode ? meshNode->getMesh() : nullptr;
    if (out.mesh && out.mesh->getMeshBufferCount() > 0)
        out.buffer = out.mesh->getMeshBuffer(0);
    return out;
}

} // namespace

void SceneObject::BindLevelsToBatch()
{
    if (!m_batchNode || !m_lod || !m_driver)
        return;
    // Without a segment group the levels are still bound to the batch mesh, with 0xFFFFFFFF in
    // place of a segment.
    const std::uint32_t segment = m_segmentGroup && !m_segmentGroup->segmentIds.empty()
                                      ? static_cast<std::uint32_t>(m_segmentGroup->segmentIds.front())
                                      : 0xFFFFFFFFu;
    for (int level = 0; level < m_lod->GetNumLevels(); ++level)
    {
        const LevelBuffer found = levelBuffer(m_lod->GetMeshForLevel(level));
        // A buffer that already has a binding keeps it, so calling this again, or levels that
        // share a buffer, does not replace one.
        if (!found.buffer || found.buffer->getDriverBinding())
            continue;
        korin::video::CDriverBinding* binding = m_driver->createBinding();
        if (!binding)
            continue;
        binding->BatchMesh = m_batchNode->getBatchMesh().get();
        binding->BatchSegmentId = segment;
        *found.buffer->getDriverBindingSlot() = binding;
    }
}

// Copies the geometry of the current level into the object's segment of the batch. When anything
// needed is absent, or the level is too big, the segment keeps what it has.
void SceneObject::RefillSegment()
{
    if (!m_batchNode || !m_segmentGroup || m_segmentGroup->segmentIds.empty() || !m_lod || !m_driver)
        return;
    korin::scene::CBatchMesh* mesh = m_batchNode->getBatchMesh().get();
    const std::uintptr_t id = m_segmentGroup->segmentIds.front();
    // The id is compared at full width before it is cut to 32 bits, so one beyond the segment
    // count is refused and not truncated into a valid one.
    korin::scene::CBatchMesh::SSegment* segment =
        mesh && id < mesh->getSegmentCount() ? mesh->getSegment(static_cast<std::uint32_t>(id)) : nullptr;
    const LevelBuffer found = levelBuffer(m_lod->GetCurrentMeshNode());
    if (!segment || !found.buffer)
        return;
    // The segment's room in the batch was made for the level it was compiled from; a level
    // that needs more would be written over its neighbours.
    const korin::video::CPrimitiveStream& primitives = found.buffer->getPrimitiveStream();
    // Counted in 64 bits so that adding the start cannot wrap. A segment that starts at 100 with
    // its reserve ending at 140 takes 40 vertices but not 41.
    const std::uint64_t vertices = primitives.getVertexEnd() - std::uint64_t(primitives.getVertexStart());
    // Three indices per primitive, as in a triangle list.
    const std::uint64_t indices = 3ull * primitives.getPrimitiveCount();
    if (primitives.getVertexEnd() < primitives.getVertexStart() || segment->VertexStart + vertices > segment->VertexReserveEnd ||
        segment->IndexStart + indices > segment->IndexReserveEnd)
    {
        appDebugLog("SceneObject: level %d of resource %d does not fit its batch segment; the segment keeps its "
                    "geometry\n",
                    m_lod->GetCurrentLevel(), m_resourceId);
        return;
    }
    mesh->updateSegmentContent(static_cast<std::uint32_t>(id), found.buffer.get(), 0xFFFFFFFFu, false,
                               found.mesh->getMaterial(0), found.mesh->getMaterialVertexAttributeMap(0).get(), m_driver);
    // The segment only reads the box; the mesh keeps it.
    segment->setSourceBuffer(found.buffer.get(),
                             const_cast<korin::core::aabbox3d<float>*>(&found.mesh->getBoundingBox()));
    // Records that the segment now points into this object's mesh, so that DetachRefilledSegment
    // can clear those pointers before the mesh or the batch is let go.
    m_refilledSegment = static_cast<std::int64_t>(id);
    // The batch's cached visible indices were built from the old geometry and have to be gathered
    // again.
    m_batchNode->invalidateVisibleIndexCache(mesh->getSegmentInfo(static_cast<std::uint32_t>(id)).Batch);
}

// Clears the pointers that RefillSegment left in the batch, which can live on after this object.
// The id is checked against the segment count again, and a second call does nothing.
void SceneObject::DetachRefilledSegment()
{
    if (m_refilledSegment < 0)
        return;
    korin::scene::CBatchMesh* mesh = m_batchNode ? m_batchNode->getBatchMesh().get() : nullptr;
    if (mesh && static_cast<std::uint64_t>(m_refilledSegment) < mesh->getSegmentCount())
        if (korin::scene::CBatchMesh::SSegment* segment = mesh->getSegment(static_cast<std::uint32_t>(m_refilledSegment)))
            segment->setSourceBuffer(nullptr, nullptr);
    m_refilledSegment = -1;
}

void SceneObject::ResetLOD()
{
    if (m_lod)
        m_lod->SelectLevel(-1);
}

int SceneObject::GetCurrentLOD() const { return m_lod ? m_lod->GetCurrentLevel() : -1; }

ISceneNode* SceneObject::GetLODMesh(int level) const { return m_lod ? m_lod->GetMeshForLevel(level) : nullptr; }

// Chooses the level with the most vertices, summed over all of its buffers, whatever the distance.
void SceneObject::SelectBiggestLOD()
{
    if (!m_lod)
        return;
    int best = -1;
    std::uint64_t most = 0;
    for (int level = 0; level < m_lod->GetNumLevels(); ++level)
    {
        auto* node = dynamic_cast<korin::scene::IMeshSceneNode*>(m_lod->GetMeshForLevel(level));
        const boost::intrusive_ptr<korin::scene::IMesh> mesh = node ? node->getMesh() : nullptr;
        std::uint64_t vertices = 0;
        for (std::uint32_t b = 0; mesh && b < mesh->getMeshBufferCount(); ++b)
            if (const boost::intrusive_ptr<korin::scene::CMeshBuffer> buffer = mesh->getMeshBuffer(b))
                vertices += vertexCountOf(*buffer);
        // Strictly greater, so the earliest level wins a tie: counts of 900, 900 and 300 choose
        // level 0. If no level has vertices, best stays -1.
        if (vertices > most)
        {
            most = vertices;
            best = level;
        }
    }
    if (m_lod->SelectLevel(best))
        SetSkinningDirty(true);
}

float SceneObject::GetFrontDistanceSQFromCamera() const { return FrontDistanceSQ(GetSceneManager()); }

float SceneObject::FrontDistanceSQ(korin::scene::CSceneManager* scene) const
{
    return frontDistanceSQ(scene, m_root, m_lodFactor);
}

// ---- Rendering and boxes ----------------------------------------------------------------------------

void SceneObject::SetSkinningDirty(bool on)
{
    // The single mesh comes before the current level's mesh. An object with several meshes and no
    // levels of detail has no node to switch, and the call does nothing.
    ISceneNode* node = m_singleMeshNode ? m_singleMeshNode : (m_lod ? m_lod->GetCurrentMeshNode() : nullptr);
    if (auto* skinned = dynamic_cast<korin::collada::CSkinnedMeshSceneNode*>(node))
        skinned->setIsSkinningEnabled(on);
}

bool SceneObject::IsSkinnigDirty() const
{
    ISceneNode* node = m_singleMeshNode ? m_singleMeshNode : (m_lod ? m_lod->GetCurrentMeshNode() : nullptr);
    auto* skinned = dynamic_cast<korin::collada::CSkinnedMeshSceneNode*>(node);
    const auto* mesh = skinned ? dynamic_cast<const korin::collada::ISkinnedMesh*>(skinned->getMesh().get()) : nullptr;
    // Also true when there is no skinned mesh to ask.
    return !mesh || mesh->isSkinningEnabled();
}

// Prefers the mesh that is shown: the current level, then the single mesh, then the whole tree.
// The reference can point to another box after a level change, so it should not be kept across
// updates.
const korin::core::aabbox3d<float>& SceneObject::GetBoundingBox() const
{
    if (ISceneNode* lodMesh = m_lod ? m_lod->GetCurrentMeshNode() : nullptr)
        return lodMesh->getTransformedBoundingBox();
    if (m_singleMeshNode)
        return m_singleMeshNode->getTransformedBoundingBox();
    if (m_root)
        return m_root->getTransformedBoundingBox();
    return m_initialBox;
}

// Measures the tree with its root at the origin, unturned and unscaled, so the boxes do not depend
// on where the object stands. The root's own transformation is put back afterwards.
void SceneObject::ComputeBoundingBox()
{
    if (!m_root)
        return;
    const korin::core::vector3d<float> position = m_root->getPosition();
    const korin::core::quaternion rotation = m_root->getRotation();
    const korin::core::vector3d<float> scale = m_root->getScale();
    m_root->setPosition(korin::core::vector3d<float>(0, 0, 0));
    m_root->setRotation(korin::core::quaternion());
    m_root->setScale(korin::core::vector3d<float>(1, 1, 1));
    ComputeBoundingBox(m_root);
    m_root->setPosition(position);
    m_root->setRotation(rotation);
    m_root->setScale(scale);
}

// Gives container nodes a box in their own space, built from their children. False means that the
// node has no such box, because it is of another type or has no children; its parent then counts
// only its position.
bool SceneObject::ComputeBoundingBox(ISceneNode* node)
{
    if (!node)
        return false;
    // The node's absolute transformation is refreshed before the recursion, since those of its
    // children are built on it.
    node->updateAbsolutePosition(false);
    const auto type = node->getType();
    if (type != korin::scene::ESNT_COLLADA_NODE && type != korin::scene::ESNT_COLLADA_ROOT)
        return false;
    auto& box = const_cast<korin::core::aabbox3d<float>&>(node->getBoundingBox());
    box.reset(korin::core::aabbox3d<float>(-1, -1, -1, 1, 1, 1));
    korin::core::CMatrix4<float> inverse;
    node->getAbsoluteTransformation().getInverse(inverse);
    bool first = true;
    for (const ISceneNode& constChild : node->getChildren())
    {
        ISceneNode& child = const_cast<ISceneNode&>(constChild);
        korin::core::aabbox3d<float> part;
        if (ComputeBoundingBox(&child))
        {
            part = child.getTransformedBoundingBox();
            // The child's box comes in absolute coordinates and is brought back into this node's
            // space. A bare position needs no such step, as it is already relative to the parent.
            inverse.transformBox(part);
        }
        else
            part.reset(child.getPosition());
        // The first part replaces the placeholder box. Adding to it instead would always include
        // the range from -1 to 1: a single child at (5, 0, 0) must give a box at that point, not
        // one stretching from -1 to 5.
        if (first)
            box = part;
        else
            box.addInternalBox(part);
        first = false;
    }
    return !node->getChildren().empty();
}
