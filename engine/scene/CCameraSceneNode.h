#pragma once
// The engine's camera: it looks from its absolute position at a target point, owns the
// projection and view matrices, computes the view frustum used for culling and, as the
// scene manager's active camera, hands both matrices to the driver at the start of a frame.

#include "engine/scene/ICameraSceneNode.h"

namespace korin {
namespace scene {

// Depth maps to 0 at the near and 1 at the far plane; w is the view-space z.
core::CMatrix4<float> buildProjectionMatrixPerspectiveFov(float fieldOfView, float aspect, float zNear, float zFar);
// Looks from position towards target with the given up vector (left-handed: +z ahead).
core::CMatrix4<float> buildCameraLookAtMatrix(const core::vector3d<float>& position,
                                              const core::vector3d<float>& target,
                                              const core::vector3d<float>& up);

class CCameraSceneNode : public ICameraSceneNode
{
public:
    CCameraSceneNode(std::int32_t id = -1, const core::vector3d<float>& position = core::vector3d<float>(0, 0, 0),
                     const core::vector3d<float>& target = core::vector3d<float>(0, 0, 100),
                     bool farToInfinity = false);

    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

    // Recomputes the matrices; the active camera also registers in the camera pass.
    bool onRegisterSceneNode() override;
    // Hands projection and view to the driver.
    void render(void* renderData) override;
    // The frustum's box.
    const core::aabbox3d<float>& getBoundingBox() const override { return ViewArea.getBoundingBox(); }
    // An active camera that leaves the tree leaves the manager without an active camera.
    void remove() override;
    E_SCENE_NODE_TYPE getType() const override { return ESNT_CAMERA; }
    // The aspect ratio follows the new manager's render target.
    void onChangedSceneManager() override;

    void setProjectionMatrix(const core::CMatrix4<float>& projection, bool isOrthogonal) override;
    const core::CMatrix4<float>& getProjectionMatrix() const override
    {
        return ViewArea.Matrices[SViewFrustum::ETS_PROJECTION];
    }
    const core::CMatrix4<float>& getViewMatrix() const override { return ViewArea.Matrices[SViewFrustum::ETS_VIEW]; }
    // Offered to the own animators that want events, in order, until one absorbs it.
    bool onEvent(const SEvent& event) override;
    void setTarget(const core::vector3d<float>& target) override { Target = target; }
    const core::vector3d<float>& getTarget() const override { return Target; }
    void setUpVector(const core::vector3d<float>& up) override { UpVector = up; }
    const core::vector3d<float>& getUpVector() const override { return UpVector; }
    float getNearValue() const override { return ZNear; }
    float getFarValue() const override { return ZFar; }
    float getAspectRatio() const override { return Aspect; }
    float getFOV() const override { return Fovy; }
    bool getFarToInifinity() const override { return FarToInfinity; }
    void setNearValue(float value) override;
    void setFarValue(float value) override;
    void setAspectRatio(float aspect) override;
    void setFOV(float fovy) override;
    void setFarToInifinity(bool infinite) override;
    const SViewFrustum* getViewFrustum() const override { return &ViewArea; }
    void setInputReceiverEnabled(bool enabled) override { InputReceiverEnabled = enabled; }
    bool isInputReceiverEnabled() const override { return InputReceiverEnabled; }
    void setMAG(float magnification) override;
    void recalculateProjectionMatrix() override;

    // View, view-projection, inverse view and the frustum from the current position and target.
    void recalculateMatrices();
    void recalculateViewArea();

protected:
    ~CCameraSceneNode() override = default;

    // A new stamp after every change of the projection or the view matrix.
    void stampMatrices();
    // Width / height of the manager's render target; 4/3 without one.
    float aspectOfRenderTarget() const;

    core::vector3d<float> Target;
    core::vector3d<float> UpVector;
    float Magnification;
    float Fovy;
    float Aspect;
    float ZNear;
    float ZFar;
    bool FarToInfinity;
    bool InputReceiverEnabled;
    SViewFrustum ViewArea;
};

} // namespace scene
} // namespace korin
