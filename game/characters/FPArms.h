#pragma once
// The player's first-person arms and camera rig: a level object made from its record, which it
// keeps for the behaviour to come (until then it behaves as a plain level object). The HUD
// drives the camera's yaw and pitch, the look offset of restricted mode, the action-lock
// counter (above 0 while an arms animation forbids new actions) and the camera focus; the arms
// never have the camera focus yet and show no recoil.

#include "engine/core/vector2d.h"
#include "game/objects/GameObject.h"
#include "game/objects/Structs.h"

class FPArms : public GameObject
{
public:
    // Arms of no world, for the callers' doubles.
    FPArms() = default;
    FPArms(int classId, GameObject* owner, World& world) : GameObject(classId, owner, world) {}
    ~FPArms() override;

    using GameObject::Load;
    // The common fields go to the object; the arms' own are kept (see GetRecord).
    virtual void Load(Structs::FPArms& record);
    const Structs::FPArms& GetRecord() const { return m_record; }

    // The current recoil offset of the camera.
    virtual float GetCameraRecoil() const { return 0.f; }
    // Whether the arms steer the camera (no cut-scene camera holds it); not yet: false.
    virtual bool HasCameraFocus() const { return false; }
    // Used by the multiplayer HUD: whether the arms play their dead state; not yet: false.
    virtual bool IsInDeadState() const { return false; }

    // Radians.
    float m_yaw = 0.f;
    float m_pitch = 0.f;
    // While above 0 an action holds the view.
    int m_actionLockCounter = 0;
    // The look offset of restricted mode, radians (horizontal, vertical).
    float m_horizontalLookOffset = 0.f;
    float m_verticalLookOffset = 0.f;

    // Used by the world once the camera is placed: the arms follow it; not yet: nothing.
    virtual void UpdateAfterProcessedCamera() {}

    // ---- the respawn countdown of the multiplayer loadout: milliseconds in the arms' current
    // automat state; not yet: 0.
    virtual int GetStateTime() const { return 0; }

protected:
    Structs::FPArms m_record;
};
