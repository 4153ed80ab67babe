/*
 * Steers a camera node from key and pointer input. Events only record which bound keys are held
 * and where the pointer is; the per-frame animation call turns that state into rotation and
 * movement. Yaw and pitch are worked out again from the camera's current target on each call, so a
 * target set elsewhere is picked up rather than overwritten by stored angles. Movement scales with
 * the elapsed milliseconds, while rotation depends only on the pointer's offset from the centre.
 */
#include "engine/scene/CSceneNodeAnimatorCameraFPS.h"

#include <cmath>

#include "engine/gui/ICursorControl.h"
#include "engine/scene/ICameraSceneNode.h"

namespace korin {
namespace scene {

namespace {

constexpr float DegToRad = 0.017453292f;
constexpr double RadToDeg = 57.29577951308232;

// Pairs of action (0 to 4) and key code. The constructor passes the count 5 by hand, so it must
// change with this table.
const SKeyMap DefaultKeyMap[] = {{0, 0x26}, {1, 0x28}, {2, 0x25}, {3, 0x27}, {4, 0x4A}};

// Corrects by one turn at most, which is enough for the atan2 results passed in: -90 becomes 270.
double wrapDegrees(double angle)
{
    if (angle < 0)
        angle += 360;
    if (angle >= 360)
        angle -= 360;
    return angle;
}

// (0, 0, 100) turned by the Euler rotation (pitch, yaw, 0) in degrees.
core::vector3d<float> lookVector(float pitch, float yaw)
{
    // Positive pitch looks down: pitch 30 with yaw 0 gives a Y of -50.
    const double cp = std::cos(pitch * DegToRad), sp = std::sin(pitch * DegToRad);
    const double cy = std::cos(yaw * DegToRad), sy = std::sin(yaw * DegToRad);
    return core::vector3d<float>(static_cast<float>(100 * cp * sy), static_cast<float>(-100 * sp),
                                 static_cast<float>(100 * cp * cy));
}

} // namespace

CSceneNodeAnimatorCameraFPS::CSceneNodeAnimatorCameraFPS(gui::ICursorControl* cursorControl, float rotateSpeed,
                                                         float moveSpeed, float jumpSpeed, const SKeyMap* keyMap,
                                                         std::uint32_t keyMapCount, bool noVerticalMovement)
    : CursorControl(cursorControl), MoveSpeed(moveSpeed / 1000.f), RotateSpeed(rotateSpeed), JumpSpeed(jumpSpeed),
      NoVerticalMovement(noVerticalMovement)
{
    if (CursorControl)
        CursorControl->grab();
    if (keyMap && keyMapCount > 0)
    {
        ConstructorKeyMap.assign(keyMap, keyMap + keyMapCount);
        setKeyMap(keyMap, keyMapCount);
    }
    else
        setKeyMap(DefaultKeyMap, 5);
}

CSceneNodeAnimatorCameraFPS::~CSceneNodeAnimatorCameraFPS()
{
    if (CursorControl)
        CursorControl->drop();
}

void CSceneNodeAnimatorCameraFPS::setKeyMap(const SKeyMap* map, std::uint32_t count)
{
    KeyMap.clear();
    // A null map leaves no bindings. Actions outside 0 to 4 are dropped because onEvent uses the
    // action as an index into CursorKeys.
    for (std::uint32_t i = 0; map && i < count; ++i)
        if (map[i].Action >= 0 && map[i].Action < 5)
            KeyMap.push_back(SCamKeyMap{map[i].Action, map[i].KeyCode});
}

void CSceneNodeAnimatorCameraFPS::allKeysUp()
{
    for (bool& key : CursorKeys)
        key = false;
}

bool CSceneNodeAnimatorCameraFPS::onEvent(const SEvent& event)
{
    if (event.EventType == EET_KEY_INPUT_EVENT)
    {
        // The first matching entry wins, so a key bound to two actions drives only the earlier
        // one.
        for (const SCamKeyMap& entry : KeyMap)
            if (entry.KeyCode == event.KeyInput.Key)
            {
                CursorKeys[entry.Action] = event.KeyInput.PressedDown;
                return true;
            }
        return false;
    }
    if (event.EventType == EET_POINTER_INPUT_EVENT && event.PointerInput.Event == EPIE_MOVED)
    {
        if (CursorControl)
            CursorPos = CursorControl->getRelativePosition();
        else
            CursorPos = core::position2d<float>((event.PointerInput.X - 320) / 640.f + 0.5f,
                                                (event.PointerInput.Y - 240) / 480.f + 0.5f);
        return true;
    }
    return false;
}

void CSceneNodeAnimatorCameraFPS::animateNode(ISceneNode* node, std::uint32_t timeMs)
{
    if (!node || node->getType() != ESNT_CAMERA)
        return;
    ICameraSceneNode* camera = static_cast<ICameraSceneNode*>(node);
    // Taking the current pointer position as the centre and the current time as the last one keeps
    // the first update from jumping.
    if (FirstUpdate)
    {
        if (CursorControl)
        {
            CursorPos = CursorControl->getRelativePosition();
            CenterCursor = CursorPos;
        }
        LastAnimationTime = timeMs;
        FirstUpdate = false;
    }
    const float elapsed = static_cast<float>(timeMs - LastAnimationTime);
    LastAnimationTime = timeMs;

    core::vector3d<float> pos = camera->getPosition();
    core::vector3d<float> look = camera->getTarget() - camera->getAbsolutePosition();
    double yawD = std::atan2(look.X, look.Z) * RadToDeg;
    double pitchD = std::atan2(std::sqrt(look.X * look.X + look.Z * look.Z), look.Y) * RadToDeg - 90;
    float yaw = static_cast<float>(wrapDegrees(yawD));
    float pitch = static_cast<float>(wrapDegrees(pitchD));

    const float M = MaxVerticalAngle;
    auto turn = [&]() {
        // Pitch lies in 0 to 360, so the forbidden band is between M and 360 - M. If M were 80,
        // 100 would clamp to 80 and 200 to 280.
        const float p = pitch - (0.5f - CursorPos.Y) * RotateSpeed;
        yaw = yaw + (0.5f - CursorPos.X) * RotateSpeed;
        if (p > 2 * M && p < 360 - M)
            pitch = 360 - M;
        else if (p > M && p < 360 - M)
            pitch = M;
        else
            pitch = p;
    };
    if (CursorControl)
    {
        if (CursorPos.X != CenterCursor.X || CursorPos.Y != CenterCursor.Y)
        {
            turn();
            CursorControl->setPosition(0.5f, 0.5f);
            // Read back rather than assumed to be 0.5, so a position that lands slightly off
            // centre doesn't count as movement next time.
            CenterCursor = CursorControl->getRelativePosition();
            CursorPos = CenterCursor;
        }
    }
    else
    {
        turn();
        CenterCursor = CursorPos;
    }

    look = lookVector(pitch, yaw);
    // Using pitch 0 keeps walking level and at full speed wherever the camera looks.
    core::vector3d<float> dir = NoVerticalMovement ? lookVector(0.f, yaw) : look;
    dir.normalize();
    const float step = elapsed * MoveSpeed;
    if (CursorKeys[0])
        pos += dir * step;
    if (CursorKeys[1])
        pos -= dir * step;

    const core::vector3d<float> up = camera->getUpVector();
    // With up (0, 1, 0) and look (0, 0, 100) this gives (100, 0, 0), so action 2 moves towards +X
    // and action 3 away from it.
    core::vector3d<float> strafe = up.crossProduct(look);
    if (NoVerticalMovement)
        strafe.Y = 0;
    strafe.normalize();
    if (CursorKeys[2])
        pos += strafe * step;
    if (CursorKeys[3])
        pos -= strafe * step;
    if (CursorKeys[4])
        pos += up * (elapsed * JumpSpeed);

    camera->setPosition(pos);
    // The target moves along with the position, which preserves the view direction.
    camera->setTarget(pos + look);
}

ISceneNodeAnimator* CSceneNodeAnimatorCameraFPS::createClone()
{
    // MoveSpeed is multiplied by 1000 to undo the constructor's division; JumpSpeed is stored
    // unscaled. Held keys and timing aren't passed on.
    return new CSceneNodeAnimatorCameraFPS(CursorControl, RotateSpeed, MoveSpeed * 1000.f, JumpSpeed,
                                           ConstructorKeyMap.empty() ? nullptr : ConstructorKeyMap.data(),
                                           static_cast<std::uint32_t>(ConstructorKeyMap.size()), NoVerticalMovement);
}

} // namespace scene
} // namespace korin
