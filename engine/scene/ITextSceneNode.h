#pragma once
// Text in a 3D scene: the text interface joined with the scene node.

#include "engine/scene/ISceneNode.h"
#include "engine/video/SColor.h"

namespace korin {
namespace scene {

class IText
{
public:
    virtual ~IText() = default;
    virtual void setText(const wchar_t* text) = 0;
    virtual void setTextColor(video::SColor colour) = 0;
};

class ITextSceneNode : public IText, public ISceneNode
{
public:
    explicit ITextSceneNode(std::int32_t id = -1, const core::vector3d<float>& position = core::vector3d<float>(0, 0, 0))
        : ISceneNode(id, position)
    {
    }
};

} // namespace scene
} // namespace korin
