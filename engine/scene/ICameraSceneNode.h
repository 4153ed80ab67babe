#pragma once
// The camera interface: projection and view matrices, the view frustum, and an event
// receiver through which the camera's animators can steer it.

#include <cstdint>

#include "engine/core/IEventReceiver.h"
#include "engine/scene/ISceneNode.h"
#include "engine/scene/SViewFrustum.h"

namespace korin {
namespace scene {

class ICameraSceneNode : public ISceneNode, public IEventReceiver
{
public:
    using ISceneNode::ISceneNode;

    virtual void setProjectionMatrix(const core::CMatrix4<float>& projection, bool isOrthogonal) = 0;
    virtual const core::CMatrix4<float>& getProjectionMatrix() const = 0;
    virtual const core::CMatrix4<float>& getViewMatrix() const = 0;
    bool onEvent(const SEvent& event) override = 0;
    virtual void setTarget(const core::vector3d<float>& target) = 0;
    virtual const core::vector3d<float>& getTarget() const = 0;
    // The node the camera looks at; a plain camera has none.
    virtual const ISceneNode* getTargetNode() const { return nullptr; }
    virtual ISceneNode* getTargetNode() { return nullptr; }
    virtual void setUpVector(const core::vector3d<float>& up) = 0;
    virtual const core::vector3d<float>& getUpVector() const = 0;
    virtual float getNearValue() const = 0;
    virtual float getFarValue() const = 0;
    virtual float getAspectRatio() const = 0;
    virtual float getFOV() const = 0;
    virtual bool getFarToInifinity() const = 0;
    virtual void setNearValue(float value) = 0;
    virtual void setFarValue(float value) = 0;
    virtual void setAspectRatio(float aspect) = 0;
    virtual void setFOV(float fovy) = 0;
    virtual void setFarToInifinity(bool infinite) = 0;
    virtual const SViewFrustum* getViewFrustum() const = 0;
    virtual void setInputReceiverEnabled(bool enabled) = 0;
    virtual bool isInputReceiverEnabled() const = 0;
    virtual bool isOrthogonal() const { return IsOrthogonal; }
    virtual void setMAG(float magnification) = 0;
    virtual void recalculateProjectionMatrix() = 0;
    // Taken anew, from one count shared by every camera, whenever the projection or the view
    // matrix may have changed: a product of the two kept with its stamp is still right while
    // the stamp is unchanged, without comparing the matrices. 0 for a camera that does not
    // stamp its matrices (its users compare them instead).
    std::uint64_t getMatricesStamp() const { return MatricesStamp; }

protected:
    ~ICameraSceneNode() override = default;

    bool IsOrthogonal = false;
    std::uint64_t MatricesStamp = 0;
};

} // namespace scene
} // namespace korin
