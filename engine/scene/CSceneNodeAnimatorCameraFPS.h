#pragma once

#include <vector>

#include "engine/core/position2d.h"
#include "engine/core/vector3d.h"
#include "engine/scene/ISceneNodeAnimatorCameraFPS.h"

namespace korin {
namespace gui {
class ICursorControl;
}
namespace scene {

class CSceneNodeAnimatorCameraFPS : public ISceneNodeAnimatorCameraFPS
{
public:
    struct SCamKeyMap
    {
        std::int32_t Action;
        std::int32_t KeyCode;
    };

    // The move speed is in units per second. Without a key map (null or empty) the arrows move
    // and J jumps. The key map given here is copied: a clone uses it again.
    CSceneNodeAnimatorCameraFPS(gui::ICursorControl* cursorControl, float rotateSpeed = 100.f,
                                float moveSpeed = 500.f, float jumpSpeed = 0.f, const SKeyMap* keyMap = nullptr,
                                std::uint32_t keyMapCount = 0, bool noVerticalMovement = false);
    ~CSceneNodeAnimatorCameraFPS() override;

    void animateNode(ISceneNode* node, std::uint32_t timeMs) override;
    bool onEvent(const SEvent& event) override;
    bool isEventReceiverEnabled() const override { return true; }
    ISceneNodeAnimator* createClone() override;
    E_SCENE_NODE_ANIMATOR_TYPE getType() const override { return ESNAT_CAMERA_FPS; }

    float getMoveSpeed() const override { return MoveSpeed; }
    void setMoveSpeed(float speed) override { MoveSpeed = speed; }
    float getRotateSpeed() const override { return RotateSpeed; }
    void setRotateSpeed(float speed) override { RotateSpeed = speed; }
    // Keeps the entries whose action is 0 to 4, in order; the first entry of a key code wins.
    void setKeyMap(const SKeyMap* map, std::uint32_t count) override;
    void setVerticalMovement(bool allow) override { NoVerticalMovement = !allow; }

    void allKeysUp();
    const std::vector<SCamKeyMap>& getKeyMap() const { return KeyMap; }

private:
    gui::ICursorControl* CursorControl;
    float MaxVerticalAngle = 88.f;
    float MoveSpeed;
    float RotateSpeed;
    float JumpSpeed;
    std::uint32_t LastAnimationTime = 0;
    std::vector<SCamKeyMap> KeyMap;
    core::position2d<float> CenterCursor;
    core::position2d<float> CursorPos;
    bool CursorKeys[6] = {};
    bool FirstUpdate = true;
    bool NoVerticalMovement;
    // What the constructor was given, for clones.
    std::vector<SKeyMap> ConstructorKeyMap;
};

} // namespace scene
} // namespace korin
