/*
 * Keeps the field of view as given beside the engine camera's own, and lends a camera other
 * settings for a scope. The guards save the old values before writing new ones, and a null camera
 * makes them do nothing. Nested guards must end in reverse order, or stale values are restored.
 */
#include "game/world/CustomCameraSceneNode.h"

// Going through setFOV gives the stored value and the engine camera the same start.
CustomCameraSceneNode::CustomCameraSceneNode() { setFOV(k_defaultFOV); }

void CustomCameraSceneNode::setFOV(float fov)
{
    OnSetFOV(fov);
    CCameraSceneNode::setFOV(fov);
}

SScaleCameraFOV::SScaleCameraFOV(korin::scene::ICameraSceneNode* camera, float scale)
    : m_camera(camera), m_fov(0.0f), m_near(0.0f), m_far(0.0f)
{
    if (!m_camera)
        return;
    m_fov = m_camera->getFOV();
    m_near = m_camera->getNearValue();
    m_far = m_camera->getFarValue();
    m_camera->setNearValue(1.0f);
    m_camera->setFarValue(1000.0f);
    m_camera->setFOV(m_fov * scale);
    m_camera->render(nullptr);
}

SScaleCameraFOV::~SScaleCameraFOV()
{
    if (!m_camera)
        return;
    m_camera->setNearValue(m_near);
    m_camera->setFarValue(m_far);
    m_camera->setFOV(m_fov);
    m_camera->render(nullptr);
}

SSetCameraNearFar::SSetCameraNearFar(korin::scene::ICameraSceneNode* camera) : m_camera(camera), m_near(0.0f), m_far(0.0f)
{
    if (!m_camera)
        return;
    m_near = m_camera->getNearValue();
    m_far = m_camera->getFarValue();
    m_camera->setNearValue(50.0f);
    m_camera->setFarValue(50000.0f);
    m_camera->render(nullptr);
}

SSetCameraNearFar::~SSetCameraNearFar()
{
    if (!m_camera)
        return;
    m_camera->setNearValue(m_near);
    m_camera->setFarValue(m_far);
    m_camera->render(nullptr);
}
