#pragma once
// The interface of nodes that play a frame-animated mesh, and the callback told when a
// non-looping animation has reached its end.

#include <boost/intrusive_ptr.hpp>

#include "engine/scene/IMesh.h"
#include "engine/scene/ISceneNode.h"

namespace korin {
namespace scene {

class IAnimatedMeshSceneNode;
class IShadowVolumeSceneNode;

// Counter 1 at construction; released with drop.
class IAnimationEndCallBack : public IReferenceCounted
{
public:
    IAnimationEndCallBack() : IReferenceCounted(1) {}
    virtual void onAnimationEnd(IAnimatedMeshSceneNode* node) = 0;
};

class IAnimatedMeshSceneNode : public ISceneNode
{
public:
    using ISceneNode::ISceneNode;

    virtual void setCurrentFrame(float frame) = 0;
    virtual bool setFrameLoop(std::int32_t begin, std::int32_t end) = 0;
    virtual void setAnimationSpeed(float framesPerSecond) = 0;
    virtual IShadowVolumeSceneNode* addShadowVolumeSceneNode(const boost::intrusive_ptr<const IMesh>& shadowMesh,
                                                             std::int32_t id, bool zfailMethod, float infinity) = 0;
    virtual float getFrameNr() const = 0;
    virtual std::int32_t getStartFrame() const = 0;
    virtual std::int32_t getEndFrame() const = 0;
    virtual void setLoopMode(bool playAnimationLooped) = 0;
    virtual void setAnimationEndCallback(IAnimationEndCallBack* callback) = 0;
    virtual void setMesh(const boost::intrusive_ptr<IAnimatedMesh>& mesh) = 0;
    virtual boost::intrusive_ptr<IAnimatedMesh> getMesh() = 0;
    virtual void setRenderFromIdentity(bool on) = 0;

protected:
    ~IAnimatedMeshSceneNode() override = default;
};

} // namespace scene
} // namespace korin
