/*
 * Declares a mouse-driven orbit camera animator. Events update MouseKeys and MousePos, and
 * animateNode reads them once per frame, so input takes effect at the next animation step. The
 * stored angles, zoom and pan target hold the state between drags.
 */
#pragma once

#include "engine/core/position2d.h"
#include "engine/core/vector3d.h"
#include "engine/scene/ISceneNodeAnimatorCameraMaya.h"

namespace korin {
namespace gui {
class ICursorControl;
}
namespace scene {

class CSceneNodeAnimatorCameraMaya : public ISceneNodeAnimatorCameraMaya
{
public:
    // Speeds are multiplied by relative cursor distance; a negative one reverses the drag.
    CSceneNodeAnimatorCameraMaya(gui::ICursorControl* cursorControl, float rotateSpeed = -1500.f,
                                 float zoomSpeed = 200.f, float translateSpeed = 1500.f);
    ~CSceneNodeAnimatorCameraMaya() override;

    void animateNode(ISceneNode* node, std::uint32_t timeMs) override;
    // Button 0 rotates, button 2 pans, button 1 (or 0 and 2 together) zooms.
    bool onEvent(const SEvent& event) override;
    bool isEventReceiverEnabled() const override { return true; }
    ISceneNodeAnimator* createClone() override;
    E_SCENE_NODE_ANIMATOR_TYPE getType() const override { return ESNAT_CAMERA_MAYA; }

    // The move speed is the panning speed.
    float getMoveSpeed() const override { return TranslateSpeed; }
    void setMoveSpeed(float speed) override { TranslateSpeed = speed; }
    float getRotateSpeed() const override { return RotateSpeed; }
    void setRotateSpeed(float speed) override { RotateSpeed = speed; }
    float getZoomSpeed() const override { return ZoomSpeed; }
    void setZoomSpeed(float speed) override { ZoomSpeed = speed; }

    bool isMouseKeyDown(int index) const { return index >= 0 && index < 3 && MouseKeys[index]; }
    void allKeysUp();
    // Orbit angles and zoom from the last computed position and target.
    void updateAnimationState();
    // Does not follow a zoom drag until it ends.
    float getCurrentZoom() const { return CurrentZoom; }

private:
    bool MouseKeys[3] = {};
    // Reference counted and may be null; MousePos then stays at its default and drags have no
    // effect.
    gui::ICursorControl* CursorControl;
    core::vector3d<float> Pos;
    // Drags in progress; each pairs with a start point below.
    bool Zooming = false, Rotating = false, Translating = false;
    float ZoomSpeed, RotateSpeed, TranslateSpeed;
    core::position2d<float> RotateStart, ZoomStart, TranslateStart;
    float CurrentZoom = 70.f;
    // Degrees, unbounded.
    float RotX = 0.f, RotY = 0.f;
    core::vector3d<float> Target;
    // Target as of the last finished pan.
    core::vector3d<float> OldTarget;
    // Compared only, never dereferenced.
    ISceneNode* OldCamera = nullptr;
    core::position2d<float> MousePos{0.5f, 0.5f};
};

} // namespace scene
} // namespace korin
