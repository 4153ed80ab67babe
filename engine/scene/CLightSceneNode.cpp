/*
 * Ties a light to a scene node, so that the light takes its place from the node's absolute matrix
 * and the node takes its box and culling mode from the light. The constructors first obtain the
 * light and then call attachLight, which links the matrix and computes the box. In a frame,
 * onRegisterSceneNode queues the node and render passes the light to the driver.
 */
#include "engine/scene/CLightSceneNode.h"

#include "engine/io/IAttributes.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/IVideoDriver.h"

namespace korin {
namespace scene {

CLightSceneNode::CLightSceneNode(bool)
    : ISceneNode(-1), TransformationSource(nullptr), LightTypeSeen(0), Box(-1, -1, -1, 1, 1, 1)
{
    Light = video::CLight::allocate(&TransformationSource);
    attachLight();
}

CLightSceneNode::CLightSceneNode(std::int32_t id, const core::vector3d<float>& position, const video::SColorf& colour,
                                 float radius)
    : ISceneNode(id, position), TransformationSource(nullptr), LightTypeSeen(0), Box(-1, -1, -1, 1, 1, 1)
{
    Light = video::CLight::allocate(&TransformationSource);
    if (Light)
    {
        // The radius has to be set before attachLight, which derives the box from it.
        Light->setRadius(radius);
        Light->setDiffuseColor(colour);
        // Lifts the specular colour towards white: a channel of 0 becomes 0.3, 0.5 becomes 0.65
        // and 1 stays 1.
        Light->setSpecularColor(video::SColorf(0.3f + 0.7f * colour.r, 0.3f + 0.7f * colour.g,
                                               0.3f + 0.7f * colour.b, 0.3f + 0.7f * colour.a));
    }
    attachLight();
}

CLightSceneNode::CLightSceneNode(const CLightSceneNode& other, int)
    : ISceneNode(other.ID), TransformationSource(nullptr), LightTypeSeen(other.LightTypeSeen), Box(other.Box)
{
    if (other.Light)
        Light = other.Light->clone(&TransformationSource);
    attachLight();
    // attachLight has just recomputed both values from the cloned light, so the source node's own
    // are put back.
    LightTypeSeen = other.LightTypeSeen;
    Box = other.Box;
}

void CLightSceneNode::attachLight()
{
    // The light follows the node's absolute matrix from now on.
    if (TransformationSource)
        *TransformationSource = &AbsoluteTransformation;
    if (Light)
    {
        LightTypeSeen = Light->getType();
        doLightRecalc();
    }
}

CLightSceneNode::~CLightSceneNode()
{
    // The light points into this node, so one that outlives it must be cut loose first. A count
    // above 1 means another holder besides this node, and the address test leaves alone a light
    // that follows some other matrix.
    if (Light && Light->getReferenceCount() > 1 && Light->getAbsoluteTransformation() == &AbsoluteTransformation)
        Light->detachFromSource();
}

void CLightSceneNode::doLightRecalc() const
{
    if (!Light)
        return;
    // The method is const so that getBoundingBox can call it, but the culling setter is not.
    CLightSceneNode* self = const_cast<CLightSceneNode*>(this);
    switch (Light->getType())
    {
    case video::ELT_POINT:
    case video::ELT_SPOT:
        if (Light->getRadius() == video::LightRangeUnbounded)
            self->setAutomaticCulling(EAC_OFF);
        else
        {
            // The half extent grows with the square of the radius: radius 4 gives 8, a box from -8
            // to 8 on each axis.
            const float half = Light->getRadius() * Light->getRadius() * 0.5f;
            Box = core::aabbox3d<float>(-half, -half, -half, half, half, half);
            self->setAutomaticCulling(EAC_BOX);
        }
        break;
    case video::ELT_DIRECTIONAL:
        Box = core::aabbox3d<float>(0, 0, 0, 0, 0, 0);
        self->setAutomaticCulling(EAC_OFF);
        break;
    default:
        break;
    }
    // Recorded for unhandled types too, so getBoundingBox does not recompute on each call.
    LightTypeSeen = Light->getType();
    Flags |= EF_BOX_DIRTY;
}

const core::aabbox3d<float>& CLightSceneNode::getBoundingBox() const
{
    // Only a change of type is noticed here; after changing the radius through getLight(), call
    // doLightRecalc.
    if (Light && Light->getType() != LightTypeSeen)
        doLightRecalc();
    return Box;
}

bool CLightSceneNode::onRegisterSceneNode()
{
    if (SceneManager)
        SceneManager->registerNodeForRendering(this, boost::intrusive_ptr<video::CMaterial>(), nullptr, ESNRP_LIGHT,
                                               nullptr, CSceneManager::NodeRenderingLayer);
    return true;
}

void CLightSceneNode::render(void* renderData)
{
    (void)renderData;
    video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
    if (driver && Light)
        driver->addDynamicLight(Light);
}

ISceneNode* CLightSceneNode::clone()
{
    CLightSceneNode* node = new CLightSceneNode(*this, 0);
    node->cloneMembers(this);
    return node;
}

void CLightSceneNode::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    ISceneNode::serializeAttributes(out, options);
    if (!out || !Light)
        return;
    out->push("Light");
    Light->serializeAttributes(out, options);
    out->pop();
}

void CLightSceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    ISceneNode::deserializeAttributes(in, options);
    if (!in || !Light)
        return;
    in->push("Light");
    Light->deserializeAttributes(in, options);
    in->pop();
}

} // namespace scene
} // namespace korin
