#pragma once
// One instance of a shared 3D resource: the node tree built from one binary resource file, and
// what the game does to it while it plays. The object owns its tree and its animation
// machinery: a main layer and an optional background layer, each an animator-tree selector
// over the shared animation set of its folder, with cross-fades from a captured pose, mixed
// playback, a root-motion ("motion") node whose movement is handed to the owner, levels of
// detail and bounding boxes. Static helpers work on any node tree: pruning after load, the
// content cache, moving nodes between trees, culling, lighting, fog, sky registration, texture
// variants and the glow effect.
//
// A resource that yields no scene leaves the object without a root; every operation then does
// nothing or answers none (−1, 0, false, null).

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "engine/core/aabbox3d.h"
#include "engine/core/quaternion.h"
#include "engine/core/vector3d.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/SColor.h"
#include "game/world/AnimatorTree.h"

namespace korin {
namespace collada {
class CResFile;
class ISceneNodeAnimator;
} // namespace collada
namespace scene {
class CSceneManager;
class ISceneNode;
class IMesh;
} // namespace scene
namespace video {
class IVideoDriver;
} // namespace video
} // namespace korin

class CustomSceneManager;
class LODSelector;
class ManualBatchSceneNode;
class SceneAnimationSet;
struct BatchSegmentGroup;

class SceneObject
{
public:
    static constexpr int k_animExportFramerate = 30;
    static constexpr float k_animExportDT = 1000.0f / 30.0f;

    enum TimeBehavior
    {
        k_timeRestart = 0,
        k_timeKeep = 1,
        k_timeFromBackground = 2
    };

    // Game-data bits of scene nodes.
    enum
    {
        k_contentMask = 0x0F,
        k_contentDrawable = 1,
        k_contentLights = 2,
        k_contentNothing = 4,
        k_drawOverlay = 0x10,
        k_stopIteration = 0x20,
        k_glow = 0x40
    };

    SceneObject(int resourceId, bool withAnimation);
    virtual ~SceneObject();
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;

    // The shared resource file of a resource id (loaded once for every object of the id); null
    // when it cannot be loaded.
    static korin::collada::CResFile* LoadSharedResFile(int resourceId);
    // The scene manager of the engine's device (null without one).
    static korin::scene::CSceneManager* GetSceneManager();

    void InitBatch(ManualBatchSceneNode* batch, CustomSceneManager* sceneManager);
    void InitSegmentGroup();
    BatchSegmentGroup* GetSegmentGroup() const { return m_segmentGroup; }

    // ---- Animation, main layer
    void InitAnimators(bool mixed, bool transitions);
    int FindAnim(int resourceId);
    int FindAndLoadAnim(int resourceId);
    int FindMixedAnim(int a, int b);
    int GetNumAnims() const;
    const char* GetAnimName(int index) const;
    void SwitchAnim(int index, int blendMs, TimeBehavior behaviour);
    void SetTransitionBlendingMaxDistance(float d) { m_blendDistanceSQ = d * d; }
    void SetAnimStateFrom(const SceneObject& other);
    void ResetToInitialState();
    bool Update(int dtMs);
    bool Animate();
    void EnableAnimate(bool on) { m_animate = on; }
    void ForceInterpolation(bool on);
    void SetAnimLoopEnabled(bool on);
    int GetCurrentMasterAnim() const;
    korin::collada::ISceneNodeAnimator* GetCurrentAnimator() const;
    int GetAnimLength() const;
    int GetAnimLength(int index) const;
    int GetAnimFrame() const;
    bool IsAnimFinished() const;
    bool IsInMixedAnim() const { return m_selector.IsMixed(); }
    void SetMixedAnimWeight(int unused, float w0, float w1);
    void KillAllParticles();

    // ---- Animation, background layer
    void InitBackgroundAnimators(bool mixed, bool transitions);
    void SwitchBackgroundAnim(int index, int blendMs);
    bool UpdateBackgroundAnim(int dtMs);
    void SetBackgroundMixedAnimWeight(int unused, float w0, float w1);
    int GetCurrentBackgroundMasterAnim() const;
    int GetCurrentBackgroundAnimFrame() const;

    // ---- Root motion
    void InitMotion(const char* nodeName, bool rotates, float angleOffset);
    // Whether the motion node's turn turns the object too (the first-person arms switch it on
    // for their cut scenes).
    void SetMotionRotates(bool rotates) { m_motionRotates = rotates; }
    bool IsMotionRotating() const { return m_motionRotates; }
    void NeedsResetMotion() { m_motionResetPending = true; }
    void ResetMotion();
    void UpdateMotion(bool computeDelta);
    korin::core::vector3d<float> GetMotionNodePosition() const { return m_motionPosition; }
    float GetMotionNodeRotation() const { return m_motionYaw; }
    void SetMotionNodePosition(const korin::core::vector3d<float>& p);
    void SetMotionNodeRotation(float yaw);
    void CompileFilter(const char** names, int count) { m_selector.CompileFilter(names, count); }
    void SetMotionFilterEnabled(bool on);
    const korin::core::vector3d<float>& GetMotionDelta() const { return m_motionDelta; }
    float GetMotionYawDelta() const { return m_motionYawDelta; }
    float GetMotionAngleOffset() const { return m_motionAngleOffset; }
    bool IsMotionFilterOn() const { return m_motionFilterOn; }
    bool WasAnimatedFiltered() const { return m_filterStateAnimated; }

    // ---- Level of detail
    void InitLOD();
    void InitLOD(float factor, float* distances, int count);
    void UpdateLOD();
    void ResetLOD();
    int GetCurrentLOD() const;
    korin::scene::ISceneNode* GetLODMesh(int level) const;
    void SelectBiggestLOD();
    float GetFrontDistanceSQFromCamera() const;
    LODSelector* GetLODSelector() const { return m_lod; }

    // ---- Rendering
    void SetSkinningDirty(bool on);
    bool IsSkinnigDirty() const;

    // ---- Bounding boxes
    const korin::core::aabbox3d<float>& GetBoundingBox() const;
    const korin::core::aabbox3d<float>& GetInitialBoundingBox() const { return m_initialBox; }
    void ComputeBoundingBox();
    static bool ComputeBoundingBox(korin::scene::ISceneNode* node);

    // ---- Node helpers over any tree (node and subtree unless said otherwise)
    static void CallRecursively(bool (*fn)(korin::scene::ISceneNode*, void*), void* data, korin::scene::ISceneNode* node);
    static int OptimizeHierarchy(korin::scene::ISceneNode* node);
    static int FindContent(korin::scene::ISceneNode* node);
    static void ResetContentCache(korin::scene::ISceneNode* node);
    static void AttachNodeTo(korin::scene::ISceneNode* node, korin::scene::ISceneNode* parent);
    static void DetachNodeFrom(korin::scene::ISceneNode* node, korin::scene::ISceneNode* parent);
    static void DisableLighting(korin::scene::ISceneNode* node);
    static void ForceMaterialType(korin::scene::ISceneNode* node, korin::video::E_MATERIAL_TYPE type);
    static void EnableAutomaticCullingFrustum(korin::scene::ISceneNode* node, bool on);
    static void EnableDrawOverlay(korin::scene::ISceneNode* node, bool on);
    static void EnableFog(korin::scene::ISceneNode* node, bool on);
    static void HideNodesWithSubStr(korin::scene::ISceneNode* node, const char* text);
    static void OnRegisterSkyBox(korin::scene::ISceneNode* node);
    static void ForceStopIteration(korin::scene::ISceneNode* node, bool on);
    static void EnableGlow(korin::scene::ISceneNode* node, bool on);
    static void SetGlowColor(const korin::video::SColor& colour);
    static void PushGlowEffect(korin::scene::ISceneNode* node);
    static void PushGlowEffect(const boost::intrusive_ptr<korin::scene::IMesh>& mesh, int buffer);
    static void PopGlowEffect(korin::scene::ISceneNode* node);
    static void PopGlowEffect(const boost::intrusive_ptr<korin::scene::IMesh>& mesh, int buffer);
    // The game-data word of a node as flags.
    static std::uint32_t GetGameFlags(const korin::scene::ISceneNode* node);
    static void SetGameFlags(korin::scene::ISceneNode* node, std::uint32_t flags);
    // Whether the shared glow material exists (built by the first push since the last object
    // went).
    static bool HasGlowMaterial();
    // Releases the shared glow material (every object's destruction does); the next push
    // builds it again with the current glow colour.
    static void DiscardGlowMaterial();

    // ---- Node helpers over the object's own tree
    // The last node of the depth-first walk whose name begins with the prefix; null when none.
    korin::scene::ISceneNode* FindNodeByPrefix(const char* prefix) const;
    // The first such node of the same walk (a parent before its children); null when none.
    korin::scene::ISceneNode* FindFirstNodeByPrefix(const char* prefix) const;
    void RemoveNodeByPrefix(const char* prefix);
    void EnableGlow(bool on);
    void UpdateTex(int flags);

    // ---- Accessors
    korin::scene::ISceneNode* GetRootNode() const { return m_root; }
    korin::scene::ISceneNode* GetSingleMeshNode() const { return m_singleMeshNode; }
    SceneAnimationSet* GetAnimationSet() const { return m_animationSet; }
    korin::collada::ISceneNodeAnimator* GetOwnAnimator() const { return m_ownAnimator; }
    AnimatorTreeSelector& GetSelector() { return m_selector; }
    AnimatorTreeSelector* GetBackgroundSelector() const { return m_backgroundSelector; }
    int GetResourceId() const { return m_resourceId; }
    int GetFirstAnim() const { return m_firstAnim; }
    int GetCurrentAnim() const { return m_currentAnim; }
    int GetBackgroundAnim() const { return m_backgroundAnim; }
    int GetTime() const { return m_time; }
    void SetTime(int t) { m_time = t; }
    int GetBackgroundTime() const { return m_backgroundTime; }
    bool IsLooping() const { return m_loop; }
    int GetBlendRemaining() const { return m_blendRemaining; }
    int GetBlendTotal() const { return m_blendTotal; }
    bool IsMotionResetPending() const { return m_motionResetPending; }
    korin::scene::ISceneNode* GetMotionNode() const { return m_motionNode; }
    int GetTextureFlags() const { return m_textureFlags; }
    float GetLODFactor() const { return m_lodFactor; }

private:
    // Both layers: the blend remaining and total after the camera-distance test.
    int BlendTimeFor(int blendMs, const AnimatorTreeSelector& selector) const;
    // Steps a layer's cross-fade by dt: the transition weights, or the end of the fade. False
    // when no fade runs.
    static bool StepBlend(AnimatorTreeSelector& selector, int& remaining, int& total, int dtMs);
    // Sets the selector's tree and animations for record `index` (2 and above).
    void SelectRecord(AnimatorTreeSelector& selector, int index, bool blending);
    int FrameOf(int time, int length) const;
    float FrontDistanceSQ(korin::scene::CSceneManager* scene) const;
    // A batched object: every level's first mesh buffer gets a binding to the object's segment.
    void BindLevelsToBatch();
    // A batched object: its segment in the batch takes the current level's geometry.
    void RefillSegment();
    // Lets the batch forget the level buffer the segment was refilled from (it dies with the
    // object's tree).
    void DetachRefilledSegment();

    int m_textureFlags;
    int m_resourceId;
    ManualBatchSceneNode* m_batchNode;
    korin::video::IVideoDriver* m_driver;
    korin::scene::ISceneNode* m_root;
    korin::scene::ISceneNode* m_singleMeshNode;
    korin::core::aabbox3d<float> m_initialBox;
    BatchSegmentGroup* m_segmentGroup;
    int m_firstAnim;
    int m_currentAnim;
    int m_backgroundAnim;
    int m_time;
    int m_backgroundTime;
    bool m_loop;
    korin::scene::ISceneNode* m_motionNode;
    bool m_motionResetPending;
    bool m_motionRotates;
    float m_motionAngleOffset;
    korin::core::vector3d<float> m_motionStartPosition;
    korin::core::quaternion m_motionStartRotation;
    korin::core::vector3d<float> m_motionPosition;
    float m_motionYaw;
    korin::core::quaternion m_motionRotation;
    korin::core::vector3d<float> m_motionDelta;
    float m_motionYawDelta;
    SceneAnimationSet* m_animationSet;
    korin::collada::ISceneNodeAnimator* m_ownAnimator;
    AnimatorTreeSelector m_selector;
    AnimatorTreeSelector* m_backgroundSelector;
    int m_blendRemaining, m_blendTotal;
    int m_backgroundBlendRemaining, m_backgroundBlendTotal;
    bool m_motionFilterOn;
    bool m_filterStateAnimated;
    bool m_animate;
    bool m_forcedInterpolation;
    float m_blendDistanceSQ;
    LODSelector* m_lod;
    float m_lodFactor;
    // The segment whose source is one of this object's level buffers; −1 while none is.
    std::int64_t m_refilledSegment;
};
