#pragma once
// Billboard-like things: a rectangle of a size with a top and a bottom colour, facing the
// camera. The billboard node and the text billboard implement it.

#include "engine/core/dimension2d.h"
#include "engine/scene/ISceneNode.h"
#include "engine/video/SColor.h"

namespace korin {
namespace scene {

class IBillboard
{
public:
    virtual ~IBillboard() = default;
    virtual void setSize(const core::dimension2d<float>& size) = 0;
    virtual const core::dimension2d<float>& getSize() const = 0;
    // One colour for the whole rectangle.
    virtual void setColor(const video::SColor& colour) = 0;
    virtual void setColor(const video::SColor& top, const video::SColor& bottom) = 0;
    virtual void getColor(video::SColor& top, video::SColor& bottom) const = 0;
};

class IBillboardSceneNode : public IBillboard, public ISceneNode
{
public:
    explicit IBillboardSceneNode(std::int32_t id = -1,
                                 const core::vector3d<float>& position = core::vector3d<float>(0, 0, 0))
        : ISceneNode(id, position)
    {
    }
};

} // namespace scene
} // namespace korin
