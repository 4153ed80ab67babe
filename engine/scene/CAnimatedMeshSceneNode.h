#pragma once
// A node that plays a frame-animated mesh: the frame follows the clock between a start and an
// end frame, looping or stopping at the end with a callback, and that frame's static mesh is
// drawn with the node's own mesh's materials, like a static mesh node. It can own one stencil
// shadow volume as a child.

#include <vector>

#include "engine/core/korinMemory.h"
#include "engine/core/matrix4.h"
#include "engine/scene/IAnimatedMeshSceneNode.h"

namespace korin {
namespace scene {

class CAnimatedMeshSceneNode : public IAnimatedMeshSceneNode
{
public:
    CAnimatedMeshSceneNode(const boost::intrusive_ptr<IAnimatedMesh>& mesh, std::int32_t id = -1,
                           const core::vector3d<float>& position = core::vector3d<float>(0, 0, 0),
                           const core::quaternion& rotation = core::quaternion(),
                           const core::vector3d<float>& scale = core::vector3d<float>(1, 1, 1));

    // The base attributes, "Mesh", "Looping" and "FramesPerSecond" (frames per millisecond,
    // as stored).
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

    bool onRegisterSceneNode() override;
    void onAnimate(std::uint32_t timeMs) override;
    void render(void* renderData) override;
    // The mesh's box; a zero box without a mesh.
    const core::aabbox3d<float>& getBoundingBox() const override;
    // Removing the shadow volume also lets the node forget it.
    bool removeChild(ISceneNode* child) override;
    boost::intrusive_ptr<video::CMaterial> getMaterial(std::uint32_t index) const override;
    std::uint32_t getMaterialCount() const override;
    E_SCENE_NODE_TYPE getType() const override { return ESNT_ANIMATED_MESH; }
    ISceneNode* clone() override;

    void setCurrentFrame(float frame) override;
    // Clamped into the mesh's frames; false without a mesh with frames.
    bool setFrameLoop(std::int32_t begin, std::int32_t end) override;
    void setAnimationSpeed(float framesPerSecond) override { Speed = framesPerSecond * 0.001f; }
    // Null without stencil support and, with a warning, when the node has a shadow already.
    IShadowVolumeSceneNode* addShadowVolumeSceneNode(const boost::intrusive_ptr<const IMesh>& shadowMesh,
                                                     std::int32_t id, bool zfailMethod, float infinity) override;
    float getFrameNr() const override { return CurrentFrame; }
    std::int32_t getStartFrame() const override { return StartFrame; }
    std::int32_t getEndFrame() const override { return EndFrame; }
    void setLoopMode(bool playAnimationLooped) override { Looping = playAnimationLooped; }
    void setAnimationEndCallback(IAnimationEndCallBack* callback) override;
    // A null mesh is ignored.
    void setMesh(const boost::intrusive_ptr<IAnimatedMesh>& mesh) override;
    boost::intrusive_ptr<IAnimatedMesh> getMesh() override { return Mesh; }
    void setRenderFromIdentity(bool on) override { RenderFromIdentity = on; }

    // Frames per millisecond.
    float getAnimationSpeed() const { return Speed; }
    bool isLooping() const { return Looping; }
    IShadowVolumeSceneNode* getShadow() const { return Shadow; }
    std::int32_t getRenderCount() const { return RenderCount; }

protected:
    ~CAnimatedMeshSceneNode() override;

    // The frame the animation shows at `timeMs`.
    float buildFrameNr(std::uint32_t timeMs);

    boost::intrusive_ptr<IAnimatedMesh> Mesh;
    std::int32_t StartTime;
    std::int32_t StartFrame;
    std::int32_t EndFrame;
    float Speed;
    float CurrentFrame;
    std::int32_t Reserved;
    float TransitionRate;
    float TransitionBlend;
    bool Looping;
    IAnimationEndCallBack* EndCallback;
    std::int32_t RenderCount;
    IShadowVolumeSceneNode* Shadow;
    std::vector<core::CMatrix4<float>, core::SAllocator<core::CMatrix4<float>>> Matrices;
    bool RenderFromIdentity;
};

} // namespace scene
} // namespace korin
