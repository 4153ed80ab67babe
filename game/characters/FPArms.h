#pragma once
// The player's first-person arms and camera rig as the HUD drives it: the camera's yaw and
// pitch, the look offset of restricted mode, the action-lock counter (above 0 while an arms
// animation forbids new actions) and the camera focus.
// The arms are not built yet: they never have the camera focus and show no recoil.

#include "engine/core/vector2d.h"

class FPArms
{
public:
    virtual ~FPArms();

    // The current recoil offset of the camera.
    virtual float GetCameraRecoil() const { return 0.f; }
    // Whether the arms steer the camera (no cut-scene camera holds it); not built: false.
    virtual bool HasCameraFocus() const { return false; }
    // Used by the multiplayer HUD: whether the arms play their dead state; not built: false.
    virtual bool IsInDeadState() const { return false; }

    // Radians.
    float m_yaw = 0.f;
    float m_pitch = 0.f;
    // While above 0 an action holds the view.
    int m_actionLockCounter = 0;
    // The look offset of restricted mode, radians (horizontal, vertical).
    float m_horizontalLookOffset = 0.f;
    float m_verticalLookOffset = 0.f;

    // Used by the world once the camera is placed: the arms follow it; not built: nothing.
    virtual void UpdateAfterProcessedCamera() {}

    // ---- the respawn countdown of the multiplayer loadout: milliseconds in the arms' current
    // automat state; not built: 0.
    virtual int GetStateTime() const { return 0; }
};
