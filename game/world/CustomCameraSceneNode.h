#pragma once
// The game's camera node, which answers the field of view it was told, and two scope guards
// that draw the near and far layers with camera settings of their own: each changes the
// camera, hands it to the driver, and on leaving the scope puts everything back and hands it
// to the driver again.

#include "engine/scene/CCameraSceneNode.h"
#include "game/world/CameraProjectionCorrecter.h"

class CustomCameraSceneNode : public korin::scene::CCameraSceneNode, private CameraProjectionCorrecter
{
public:
    CustomCameraSceneNode();

    float getFOV() const override { return GetCorrectedFOV(); }
    void setFOV(float fov) override;

protected:
    ~CustomCameraSceneNode() override = default;
};

// Near 1, far 1000 and the field of view scaled, for the near layer.
class SScaleCameraFOV
{
public:
    SScaleCameraFOV(korin::scene::ICameraSceneNode* camera, float scale);
    ~SScaleCameraFOV();
    SScaleCameraFOV(const SScaleCameraFOV&) = delete;
    SScaleCameraFOV& operator=(const SScaleCameraFOV&) = delete;

private:
    korin::scene::ICameraSceneNode* m_camera;
    float m_fov;
    float m_near;
    float m_far;
};

// Near 50 and far 50000, for the far layer.
class SSetCameraNearFar
{
public:
    explicit SSetCameraNearFar(korin::scene::ICameraSceneNode* camera);
    ~SSetCameraNearFar();
    SSetCameraNearFar(const SSetCameraNearFar&) = delete;
    SSetCameraNearFar& operator=(const SSetCameraNearFar&) = delete;

private:
    korin::scene::ICameraSceneNode* m_camera;
    float m_near;
    float m_far;
};
