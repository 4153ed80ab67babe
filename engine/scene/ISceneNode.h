#pragma once
// A node of the scene graph. The scene manager's render lists ask a node for its rendering
// layer, how many vertices one of its entries draws and how far it is from the camera.

#include <cstdint>

#include "engine/core/IReferenceCounted.h"
#include "engine/core/matrix4.h"
#include "engine/io/IAttributeExchangingObject.h"

namespace korin {
namespace scene {

// One counter however many counted interfaces a node implements: the base is virtual.
// Counter 1 at construction.
class ISceneNode : public virtual io::IAttributeExchangingObject, public IObject
{
public:
    ISceneNode() = default;
    ISceneNode(const ISceneNode&) = delete;
    ISceneNode& operator=(const ISceneNode&) = delete;

    // Where the node lies in the world (translation in elements 12 to 14).
    virtual const core::CMatrix4<float>& getAbsoluteTransformation() const { return AbsoluteTransformation; }

    // Render-list entries of higher layers are drawn first. A node that sets no layer of its
    // own draws in layer 0.
    virtual std::int32_t getRenderingLayer() const { return 0; }

    // The number of vertices the node draws for the render-list entry that carries
    // `renderData`; a node that draws nothing of its own draws none.
    virtual std::int32_t getRenderVertexCount(void* renderData) const
    {
        (void)renderData;
        return 0;
    }

    // Added to the node's squared distance from the camera when transparent entries are
    // sorted; no bias unless the node asks for one.
    virtual float getCameraOffset() const { return 0.f; }

protected:
    core::CMatrix4<float> AbsoluteTransformation;
};

} // namespace scene
} // namespace korin
