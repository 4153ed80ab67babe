#pragma once
// A target that receives the shadow casters of a frame: the scene manager draws the caster
// list once per render of each target, through the target's camera and into what the target
// chooses to bind. The application supplies the targets.

#include <boost/intrusive_ptr.hpp>

#include "engine/core/IReferenceCounted.h"
#include "engine/video/ITexture.h"
#include "engine/video/SColor.h"

namespace korin {
namespace video {
class IVideoDriver;
}
namespace scene {

class ICameraSceneNode;

// Held through intrusive pointers.
class IShadowReceiverTarget : public IReferenceCounted
{
public:
    IShadowReceiverTarget() : IReferenceCounted(0) {}

    virtual int getRenderCount() = 0;
    virtual void setCurrentRender(int index) = 0;
    virtual void beginRender(video::IVideoDriver* driver) = 0;
    virtual void prepareRender(video::IVideoDriver* driver) = 0;
    virtual void endRender(video::IVideoDriver* driver) = 0;

    boost::intrusive_ptr<video::ITexture> Texture;
    // Not counted by the target.
    ICameraSceneNode* Camera = nullptr;
    video::SColor ClearColor;
};

} // namespace scene
} // namespace korin
