#pragma once
// Places a dynamic light of the driver in the scene. The node lends the light its own
// absolute matrix, so the light moves with the node; each frame the node registers in the
// lights pass and hands its light to the driver when that pass is drawn.

#include <boost/intrusive_ptr.hpp>

#include "engine/scene/ISceneNode.h"
#include "engine/video/CLight.h"
#include "engine/video/SColor.h"

namespace korin {
namespace scene {

class CLightSceneNode : public ISceneNode
{
public:
    // Id −1 at the origin with a light of the defaults (the argument is not used).
    explicit CLightSceneNode(bool unused = false);
    // Diffuse colour `colour`, specular 0.3 + 0.7 × each channel of it, and the radius.
    CLightSceneNode(std::int32_t id, const core::vector3d<float>& position, const video::SColorf& colour, float radius);

    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;
    bool onRegisterSceneNode() override;
    // Adds the light to the driver's dynamic lights of the frame.
    void render(void* renderData) override;
    // Recomputed first when the light's type changed since the last computation.
    const core::aabbox3d<float>& getBoundingBox() const override;
    E_SCENE_NODE_TYPE getType() const override { return ESNT_LIGHT; }
    ISceneNode* clone() override;

    const boost::intrusive_ptr<video::CLight>& getLight() const { return Light; }

    // The box and culling mode from the light's type and radius.
    void doLightRecalc() const;

protected:
    // A light still held elsewhere keeps a copy of the node's last matrix.
    ~CLightSceneNode() override;

    CLightSceneNode(const CLightSceneNode& other, int);

    void attachLight();

    video::STransformationSource* TransformationSource;
    boost::intrusive_ptr<video::CLight> Light;
    mutable std::int32_t LightTypeSeen;
    mutable core::aabbox3d<float> Box;
};

} // namespace scene
} // namespace korin
