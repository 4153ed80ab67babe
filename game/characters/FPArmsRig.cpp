// The arms' model and camera: the nodes taken at load, where the rig stands each frame, who is
// seen (arms, hands or the owner's body), the aim sway, the camera's rotation and up vector,
// cut scenes and warps.

#include <algorithm>
#include <cmath>

#include "engine/scene/ICameraSceneNode.h"
#include "engine/scene/ISceneNode.h"
#include "engine/scene/ESceneNodeTypes.h"
#include "game/app/Application.h"
#include "game/app/Constants.h"
#include "game/app/Diagnostics.h"
#include "game/characters/Character.h"
#include "game/characters/FPArms.h"
#include "game/app/TouchScreenBase.h"
#include "game/objects/InteractionZone.h"
#include "game/objects/ObjectStates.h"
#include "game/objects/Turret.h"
#include "game/objects/Vehicle.h"
#include "game/sound/SoundManager.h"
#include "game/ui/HUDEngine.h"
#include "game/ui/MenuBase.h"
#include "game/ui/MenuManager.h"
#include "game/app/StringMgr.h"
#include "game/objects/Weapon.h"
#include "game/world/CustomCameraSceneNode.h"
#include "game/world/CustomSceneManager.h"
#include "game/world/Gameplay.h"
#include "game/world/SceneObject.h"
#include "game/world/World.h"
#include "game/ui/Hud.h"
#include "engine/video/IVideoDriver.h"

using korin::core::quaternion;
using korin::core::vector3d;
using korin::scene::ICameraSceneNode;
using korin::scene::ISceneNode;

namespace {

constexpr float k_pi = 3.14159265358979f;
constexpr float k_cameraNear = 7.f;
constexpr float k_cameraFar = 6500.f;
// The look-offset blend after a cut scene, in ms.
constexpr int k_lookBlendMs = 500;
// Heard when a missed quick-time event fails the mission.
constexpr int k_missionFailedSound = 4816;

CustomSceneManager* sceneOf(const World* world) { return world ? world->GetSceneManager() : nullptr; }

Hud* currentHud() { return Gameplay::s_instance ? Gameplay::s_instance->GetHud() : nullptr; }

// The viewport's width and height in pixels; 0 × 0 without a driver.
korin::core::vector2d<float> viewportOf(const CustomSceneManager* scene)
{
    const korin::video::IVideoDriver* driver = scene ? scene->getVideoDriver() : nullptr;
    if (!driver)
        return {};
    const korin::core::rect<std::int32_t> view = driver->getCurrentViewport();
    return {static_cast<float>(view.getWidth()), static_cast<float>(view.getHeight())};
}

// Whether the character has any weapon to hold: the hands show only then.
bool hasUnlockedWeapon(const Character& owner)
{
    if (owner.GetCurrentWeapon())
        return true;
    for (int slot = 0; slot < owner.m_weaponSlotCount; ++slot)
        if ((owner.m_weaponAvailable && owner.m_weaponAvailable[slot]) || owner.IsWeaponSlotUnlocked(slot))
            return true;
    return false;
}

} // namespace

// Gives the node's pitch as an angle between -π/2 and π/2, because the square root keeps the
// second atan2 argument from going negative. A turn of 0.2 radians about X alone makes the first
// argument sin 0.2 and the second cos 0.2, so the result is -0.2. A null node reads as 0.
float FPArms::ComputeElevationAngle(const ISceneNode* node)
{
    if (!node)
        return 0.f;
    const quaternion& q = node->getRotation();
    const float a = 1.f - 2.f * q.Y * q.Y - 2.f * q.X * q.X;
    const float b = 2.f * q.X * q.Z - 2.f * q.Y * q.W;
    return -std::atan2(2.f * (q.Y * q.Z + q.X * q.W), std::sqrt(a * a + b * b));
}

// Looks up the named nodes and keeps them for the per-frame steps. The cut scene node has to be
// found first, since the camera is searched for beneath it. A node that is absent stays null, and
// the methods that use it test for that.
void FPArms::TakeModelNodes()
{
    m_cutsceneNode = FindDummy("FPSCamCutscene");
    m_cutsceneDummy = FindDummy("FPSCamCutscene_Dummy");
    m_camera = nullptr;
    // The cast leaves m_camera null when the node found is not a camera, and the camera setup
    // below is then skipped.
    if (m_cutsceneNode && m_world && m_world->GetSceneManager())
        m_camera = dynamic_cast<ICameraSceneNode*>(
            m_world->GetSceneManager()->getSceneNodeFromType(korin::scene::ESNT_COLLADA_CAMERA, m_cutsceneNode));
    m_upVectorNode = FindDummy("UpVector");
    if (m_camera)
    {
        m_camera->setNearValue(k_cameraNear);
        m_camera->setFarValue(k_cameraFar);
        m_defaultFieldOfView = m_fieldOfView = m_camera->getFOV();
        // The weapon camera is created once. A second call finds it set and neither makes nor
        // attaches another. It hangs under the parent of the arms' camera, so it is carried by the
        // same node.
        if (!m_weaponCamera && m_camera->getParent())
        {
            m_weaponCamera = new CustomCameraSceneNode();
            m_weaponCamera->setName("weapon_cam");
            m_weaponCamera->setNearValue(k_cameraNear);
            m_weaponCamera->setFarValue(k_cameraFar);
            m_camera->getParent()->addChild(m_weaponCamera);
        }
    }
    else if (m_sceneObject)
        appDebugLog("FPArms: the arms model has no camera under \"FPSCamCutscene\"; the level keeps its own view\n");
    m_spineNode = FindDummy("Bip01_Spine");
    // UpdateSway adds the crouch lean to this rest position instead of to the current one, so the
    // lean does not build up from frame to frame.
    if (m_spineNode)
        m_spineRest = m_spineNode->getPosition();
    m_handsNode = FindDummy("fp_hands");
    m_hands2Node = FindDummy("fp_hands_02");
    m_rightHandNode = FindDummy("HandGunHold");
}

ICameraSceneNode* FPArms::GetWeaponCamera() const { return m_weaponCamera; }

bool FPArms::HasCameraFocus() const
{
    // Through the sights the view is the current weapon's camera, and the arms still own it: the
    // camera pad turns them, the hands stay drawn.
    if (const Character* owner = GetOwnerCharacter())
        if (const Weapon* weapon = owner->GetCurrentWeapon(); weapon && weapon->HasCameraFocus())
            return true;
    // Outside the sights the arms own the view only while their own camera is the scene's final
    // active one. With no camera or no scene the answer is false.
    const CustomSceneManager* scene = sceneOf(m_world);
    return m_camera && scene && scene->getFinalActiveCamera() == m_camera;
}

bool FPArms::IsInDeadState() const
{
    return m_automat && m_automat->IsEntered() && m_automat->GetCurrentStateType() == GetConstant(59, 1);
}

// Tests the projected hand position against the viewport widened by a tenth on each side. At 800 ×
// 480 the margins are 80 and 48, so x from -80 to 880 and y from -48 to 528 count as on screen,
// ends excluded. A 0 × 0 viewport makes the comparisons fail, so the hand then counts as off
// screen.
bool FPArms::IsRightHandOnScreen() const
{
    CustomSceneManager* scene = sceneOf(m_world);
    if (!m_rightHandNode || !scene)
        return false;
    korin::core::vector2d<float> at;
    if (!scene->GetScreenPosition(m_rightHandNode->getAbsolutePosition(), at))
        return false;
    const korin::core::vector2d<float> size = viewportOf(scene);
    const float w = size.X, h = size.Y;
    const float mx = std::trunc(0.1f * w), my = std::trunc(0.1f * h);
    return at.X > -mx && at.X < w + mx && at.Y > -my && at.Y < h + my;
}

// Marks the reference angle that GetCameraRecoil measures from, so a reading is relative to the
// latest call of this method.
void FPArms::StartCameraRecoil() { m_recoilStartAngle = ComputeElevationAngle(m_cutsceneDummy); }

float FPArms::GetCameraRecoil() const
{
    if (!m_cutsceneDummy)
        return 0.f;
    return GetAngleDeltaRad(m_recoilStartAngle, ComputeElevationAngle(m_cutsceneDummy));
}

// ---- placing the rig

void FPArms::SnapThisToOwner()
{
    Character* owner = GetOwnerCharacter();
    if (!owner)
        return;
    // In a cut scene the rig takes only the owner's position; yaw, floor and room are left as they
    // are.
    if (owner->IsInCutscene())
    {
        SetPosition(owner->GetPosition());
        return;
    }
    // Only the X and Z of the arms' offset survive: each branch below assigns position.Y afresh.
    vector3d<float> position = owner->GetPosition() + ArmsOffset(m_pitch, owner->GetRotation().Y);
    m_floor = owner->GetFloor();
    const float motionHeight = m_sceneObject ? m_sceneObject->GetMotionNodePosition().Y : 0.f;
    // On the ground the view stands on the floor, and with no floor under it keeps the owner's
    // height as any object snapped onto a missing floor does; falling from a ledge it follows
    // the body down instead of dropping to the landing floor at once.
    if (!owner->GetFollowObject() && owner->m_onFloor)
        position.Y = m_floor.IsHit() ? m_floor.position.Y + motionHeight : owner->GetPosition().Y;
    else if (owner->m_jumpingDown && owner->m_jumpType == GetConstant(34, 4))
        position.Y = owner->GetPosition().Y;
    else if (m_sceneObject)
        position.Y = m_followFloorY + motionHeight;
    else
        position.Y = owner->GetPosition().Y;
    // The crouch offset runs from 0 down to minus the crouch depth and is added after the
    // branches, so it applies to all of them. With the floor at 100, a motion height of 160 and an
    // offset of -40, the rig stands at 220.
    position.Y += static_cast<float>(m_crouchOffset);
    SetPosition(position);
    // In normal play the owner leads and the arms copy its yaw. UpdateRig builds the full rotation
    // from m_yaw afterwards.
    m_yaw = owner->GetRotation().Y;
    m_rotation.Y = m_yaw;
    // The arms are in the owner's room: they are updated and drawn wherever the player goes.
    UpdateRoom(false);
}

// Stores the floor height that makes SnapThisToOwner give back the present height while the owner
// is off the ground. At height 220 with a motion height of 160 this is 60; if the owner is
// crouched with an offset of -40 it becomes 100, and 100 + 160 - 40 is 220 again.
void FPArms::SetFollowFloorY()
{
    const float motionHeight = m_sceneObject ? m_sceneObject->GetMotionNodePosition().Y : 0.f;
    m_followFloorY = m_position.Y - motionHeight;
    const Character* owner = GetOwnerCharacter();
    // The offset is zero or negative, so subtracting it raises the stored floor and cancels the
    // offset that SnapThisToOwner adds.
    if (owner && owner->IsCrouched())
        m_followFloorY -= static_cast<float>(m_crouchOffset);
}

// Moves the rig to the object in one of two ways: farther than the reach it is placed there
// immediately, otherwise it glides there through StartWarp. A time of 0 selects the default
// duration from the constants. A null object does nothing.
void FPArms::WarpToObject(GameObject* object, int ms)
{
    if (!object)
        return;
    vector3d<float> rotation = object->GetRotation();
    if (m_sceneObject)
        rotation.Y -= m_sceneObject->GetMotionAngleOffset();
    const float reach = static_cast<float>(GetConstant(6, 34));
    // Both sides are squared, which spares the square root.
    if (m_position.getDistanceFromSQ(object->GetPosition()) > reach * reach)
    {
        SetPosition(object->GetPosition());
        SetRotation(rotation);
        // m_yaw has to follow m_rotation.Y whenever the rotation is set directly, because
        // UpdateRig rebuilds m_rotation from m_yaw and m_pitch.
        m_yaw = rotation.Y;
        UpdateFloor(false);
        SnapOnFloor(true);
        m_pitch = 0.f;
        // The owner is snapped last, when the rig's position, yaw, floor and pitch are settled.
        SnapOwnerToThis();
        if (CustomSceneManager* scene = sceneOf(m_world))
            scene->ResetCameraRoom();
        return;
    }
    StartWarp(object->GetPosition(), rotation, ms != 0 ? ms : GetConstant(6, 78));
}

void FPArms::UpdateWarpTo(int dt)
{
    // A negative elapsed time means that no warp is running. The test comes before the base call,
    // so the owner is brought along even on a step in which the base call ends the warp.
    if (m_warpElapsed < 0)
        return;
    GameObject::UpdateWarpTo(dt);
    m_yaw = m_rotation.Y;
    SnapOwnerToThis();
}

// ---- the frame's rig steps

void FPArms::ShowHands(bool show)
{
    if (m_handsNode)
        m_handsNode->setVisible(show);
    if (m_hands2Node)
        m_hands2Node->setVisible(show && IsRightHandOnScreen());
    // Records what was asked for, not what is drawn: the second hands node can stay hidden because
    // the right hand is off screen while this is true.
    m_handsVisible = show;
}

// Chooses between the arms and the owner's body. On a turret both are hidden, except during action
// 21, which goes on to the rules below. Without camera focus the body is shown and the arms are
// hidden; with it the body is hidden and the hands depend on whether there is something to show.
void FPArms::UpdateVisibility()
{
    Character* owner = GetOwnerCharacter();
    if (!owner)
        return;
    if (owner->GetTurret() && owner->GetAction() != 21)
    {
        SetVisible(false);
        owner->SetVisible(false);
        return;
    }
    if (!HasCameraFocus())
    {
        SetVisible(false);
        owner->SetVisible(true);
        return;
    }
    owner->SetVisible(false);
    const bool wanted = hasUnlockedWeapon(*owner) || owner->IsInCutscene() ||
                        (owner->m_knife && owner->m_knife->IsVisible()) || (owner->m_leg && owner->m_leg->IsVisible());
    if (wanted)
    {
        SetVisible(true);
        ShowHands(true);
    }
    else if (m_handsVisible)
    {
        // ShowHands clears m_handsVisible, so this branch runs once per hiding and not on every
        // later frame.
        ShowHands(false);
        if (Weapon* weapon = owner->GetCurrentWeapon())
            weapon->SetVisible(false);
    }
}

// Turns the spine by the reticle's offset plus a smoothed lag behind the view's own turning, and
// shifts it for the crouch. It relies on Update storing the previous pitch and yaw only at the end
// of the frame; stored earlier, the differences here would be zero.
void FPArms::UpdateSway(int dt)
{
    const Character* owner = GetOwnerCharacter();
    Hud* hud = currentHud();
    const bool sights = owner && owner->IsInIronSight();
    float rx = 0.f, ry = 0.f;
    if (hud && !sights)
    {
        const HUDControl::Point reticle = hud->GetReticlePosRelativeToCenter();
        rx = static_cast<float>(reticle.X);
        ry = static_cast<float>(reticle.Y);
    }
    const float dyaw = GetAngleDeltaRad(0.f, m_yaw - m_previousYaw);
    // The share of the gap closed this frame: 0.5 at 33.333 ms, capped at 1 from about 67 ms so
    // that a long frame cannot overshoot. If the pitch changed by 0.1 and the sway was 0, the goal
    // is -0.03 and one 33.333 ms frame moves the sway to -0.015.
    const float k = std::min(static_cast<float>(dt) / 33.333f * 0.5f, 1.f);
    m_swayPitch += ((m_pitch - m_previousPitch) * -0.3f - m_swayPitch) * k;
    m_swayYaw += (dyaw * -0.3f - m_swayYaw) * k;
    float a = rx * 0.0015f;
    float b = ry * -0.0015f;
    const Weapon* weapon = owner ? owner->GetCurrentWeapon() : nullptr;
    // Through a sniper weapon's sights the lag is left out, and the reticle part is already zero
    // there, so no turn is added. The smoothed values above still advance and are current when the
    // sights are left.
    if (!(sights && weapon && weapon->IsSniper()))
    {
        a += m_swayYaw;
        b += m_swayPitch;
    }
    if (!m_spineNode)
        return;
    const int depth = GetConstant(6, 12);
    // The crouched share, from 0 standing to 1 fully down: an offset of -20 with a depth of 40
    // gives 0.5. A depth that is not positive gives 0 and avoids the division.
    const float w = depth > 0 ? static_cast<float>(m_crouchOffset) / static_cast<float>(-depth) : 0.f;
    const float f = CrouchLeanFactor(hud, sights);
    m_spineNode->setPosition(m_spineRest + vector3d<float>(w * f, 4.25f * w * f, 0.f));
    vector3d<float> turn(a, b, 0.f);
    turn = m_spineNode->getRotation() * turn;
    quaternion rotation;
    rotation.set(turn.X, turn.Y, turn.Z);
    m_spineNode->setRotation(rotation);
}

// Returns how much of the crouch lean UpdateSway applies, from 0 for none to 1 for all.
float FPArms::CrouchLeanFactor(const Hud* hud, bool sights) const
{
    // Held with the right hand alone the lean is out of the sights only; with the left hand on
    // the gun the lean follows the blend between the two holds, or the grip once it settled.
    if (!hud || !hud->m_leftHandHold)
        return sights ? 0.f : 1.f;
    const int total = m_sceneObject ? m_sceneObject->GetBlendTotal() : 0;
    if (total != 0)
    {
        // A non-zero total can only have come from the scene object, so the pointer is not null
        // here. With 50 of 200 left, the factor is 0.25 in the sights and 0.75 out of them.
        const float left = static_cast<float>(m_sceneObject->GetBlendRemaining()) / static_cast<float>(total);
        return sights ? left : 1.f - left;
    }
    // Once the blend has settled, the lean is full when exactly one of sights and m_gunHold is
    // true, and absent when they agree.
    const bool lean = sights != hud->m_gunHold;
    return lean ? 1.f : 0.f;
}

// Places and turns the rig for the frame. In normal play the arms follow the owner. In a cut scene
// the arms lead and the owner is snapped to them, except during a kill cam, where the arms take
// the owner's position and turn toward the target.
void FPArms::UpdateRig(int dt)
{
    Character* owner = GetOwnerCharacter();
    if (!owner)
        return;
    UpdateVisibility();
    if (owner->IsInCutscene())
    {
        CustomSceneManager* scene = sceneOf(m_world);
        if (m_killCamTimeLeft > 0 && m_killCamTarget && scene)
        {
            korin::core::vector2d<float> at;
            // When the target has no screen position the angles stay as they are, and the view
            // holds its direction.
            if (scene->GetScreenPosition(m_killCamTarget->getAbsolutePosition(), at))
            {
                const korin::core::vector2d<float> size = viewportOf(scene);
                const float sx = at.X - size.X * 0.5f;
                const float sy = at.Y - size.Y * 0.5f;
                // The turn is proportional to the distance from the centre: a target 200 pixels to
                // the right adds 0.02 to the yaw in one call. It therefore slows down as the
                // target nears the middle of the view.
                m_yaw += sx / 10000.f;
                m_pitch += -sy / 10000.f;
            }
            m_rotation = vector3d<float>(m_pitch, m_yaw, 0.f);
            m_rotationApplied = true;
            SetPosition(owner->GetPosition());
        }
        else
        {
            // m_rotationApplied stays false on this path, so Synchronize3dObject does not put
            // m_rotation on the model's root.
            UpdateCamRotation(dt, true);
            SnapOwnerToThis();
        }
        return;
    }
    SnapThisToOwner();
    // This and the rotation below come after the snap, which has just refreshed m_yaw from the
    // owner.
    UpdateCamRotation(dt, false);
    m_rotation = vector3d<float>(m_pitch, m_yaw, 0.f);
    m_rotationApplied = true;
    UpdateSway(dt);
}

// Turns the cut scene node against the stored look offsets. During a cut scene the offsets are
// taken off in full; after it, while m_lookBlendTime is not negative, they fade out; otherwise the
// node is left alone. StartCutScene sets the time to -1 and EndCutScene sets it to 0.
void FPArms::UpdateCamRotation(int dt, bool inCutScene)
{
    float first = 0.f, second = 0.f;
    if (m_lookBlendTime >= 0)
    {
        m_lookBlendTime += dt;
        if (m_lookBlendTime >= k_lookBlendMs)
        {
            m_horizontalLookOffset = m_verticalLookOffset = 0.f;
            m_lookBlendTime = -1;
            return;
        }
        // The share still to be blended away: 125 ms into the 500 ms it is 0.75, so an offset of
        // 0.4 contributes -0.3.
        const float left = static_cast<float>(k_lookBlendMs - m_lookBlendTime) / static_cast<float>(k_lookBlendMs);
        first = -left * m_horizontalLookOffset;
        second = -left * m_verticalLookOffset;
    }
    else if (inCutScene)
    {
        first = -m_horizontalLookOffset;
        second = -m_verticalLookOffset;
    }
    else
        return;
    if (!m_cutsceneNode)
        return;
    // The reset comes first because the turn is multiplied onto the node's current rotation;
    // without it the turns of successive frames could add up.
    m_cutsceneNode->resetTransform(true);
    quaternion a, b;
    a.set(0.f, 0.f, second);
    b.set(first, 0.f, 0.f);
    m_cutsceneNode->setRotation(m_cutsceneNode->getRotation() * a * b);
}

// Lets the base class place the model and then replaces the root's rotation with the rig's own.
// This happens only when UpdateRig set m_rotationApplied in this frame; Update clears the flag
// before the rig steps.
void FPArms::Synchronize3dObject()
{
    GameObject::Synchronize3dObject();
    if (!m_rotationApplied || !m_sceneObject || !m_sceneObject->GetRootNode())
        return;
    ISceneNode* root = m_sceneObject->GetRootNode();
    quaternion yaw, pitch, roll;
    yaw.set(0.f, m_rotation.Y, 0.f);
    pitch.set(m_rotation.X, 0.f, 0.f);
    roll.set(0.f, 0.f, m_rotation.Z);
    root->setRotation(yaw * (pitch * roll));
    // The rotation changed after the base call, so the absolute transforms are recomputed for
    // whoever reads node positions next.
    root->updateAbsolutePosition(true);
}

void FPArms::UpdateAfterProcessedCamera()
{
    // The objects of the player's room are updated first, every frame: the arms keep to that
    // room, or a player who walked ahead of them would leave them in a room nobody updates.
    if (m_owner && m_owner->GetRoom() != m_room)
        UpdateRoom(true);
    if (!m_camera || !m_upVectorNode)
        return;
    // Both nodes are refreshed before their positions are subtracted, so the up vector does not
    // mix two different frames.
    m_upVectorNode->updateAbsolutePosition(true);
    m_camera->updateAbsolutePosition(false);
    const vector3d<float> up = m_upVectorNode->getAbsolutePosition() - m_camera->getAbsolutePosition();
    // Two nodes at the same point give no direction, and the camera then keeps its previous up
    // vector.
    if (up.getLengthSQ() > 0.f)
        m_camera->setUpVector(up);
}

// ---- cut scenes

void FPArms::StartCutScene(bool exitSights, bool keepKillCam)
{
    // StartKillCam passes keepKillCam as true, since its timer is already running and would be cut
    // off here. For other cut scenes the kill cam is stopped before anything else, because
    // StopKillCam may call EndCutScene, which clears the owner's cut scene flag that is set
    // further down.
    if (!keepKillCam && m_killCamTimeLeft > 0)
        StopKillCam();
    m_pitch = 0.f;
    m_rotation.X = m_rotation.Z = 0.f;
    // The cut scene's animation turns the rig as well as moving it.
    if (m_sceneObject)
        m_sceneObject->SetMotionRotates(true);
    Character* owner = GetOwnerCharacter();
    if (!owner)
        return;
    // A crouched owner is stood up, with any exit from cover finished first. A kill cam skips this
    // and keeps the player's stance.
    if (!keepKillCam && owner->IsCrouched())
    {
        if (owner->IsExitingCover())
            owner->EndExitCover();
        owner->Stand();
        if (m_sceneObject)
            m_sceneObject->Update(0);
    }
    if (owner->IsPerformingAction_Reload())
        owner->CancelAction_Reload();
    owner->m_inCutscene = true;
    owner->ReleaseGrenade();
    // Kept so that RunArmsInstruction can later switch back to this weapon.
    m_savedWeaponSlot = owner->GetCurrentWeaponSlot();
    if (exitSights && owner->IsInIronSight())
        owner->ExitIronSight(250);
    // Cancels a look blend still running from an earlier cut scene, so UpdateCamRotation takes the
    // offsets off in full.
    m_lookBlendTime = -1;
}

// Hands control back to the player. The owner's part runs only if it was in a cut scene, while
// clearing the world's cut scene, resetting the node and starting the look blend happen
// regardless. StopKillCam passes false for snapOwner, as the arms were following the owner's
// position there.
void FPArms::EndCutScene(bool snapOwner)
{
    if (m_sceneObject)
        m_sceneObject->SetMotionRotates(false);
    Character* owner = GetOwnerCharacter();
    if (owner && owner->IsInCutscene())
    {
        if (m_sceneObject)
            if (ISceneNode* motion = m_sceneObject->GetMotionNode())
            {
                const float floorY = m_floor.IsHit() ? m_floor.position.Y : m_position.Y;
                // Sets the motion height so that the next SnapThisToOwner on the same floor
                // arrives at the present height and the view does not jump. At height 220 over a
                // floor at 100 with an offset of -40 it is 160, and 100 + 160 - 40 is 220. With no
                // floor under the rig it is just the negated offset.
                motion->setPosition(vector3d<float>(0.f, m_position.Y - floorY - static_cast<float>(m_crouchOffset), 0.f));
                motion->setRotation(motion->getRotation());
            }
        if (snapOwner)
            SnapOwnerToThis();
        owner->m_inCutscene = false;
        owner->EndAction();
    }
    if (m_world)
        m_world->SetCutscene(0, nullptr);
    if (m_cutsceneNode)
        m_cutsceneNode->resetTransform(true);
    // Zero starts the blend in UpdateCamRotation.
    m_lookBlendTime = 0;
    if (owner)
        owner->ReleaseGrenade();
}

// ---- the arms' own instructions

bool FPArms::RunArmsInstruction(int id, int argument)
{
    Character* owner = GetOwnerCharacter();
    Hud* hud = currentHud();
    // Any id matched in this chain returns true, even when the owner, target or HUD it needs is
    // absent and nothing happens. False means only that the id is not one of the arms' own.
    if (id == GetConstant(58, 358))
    {
        if (m_target)
            WarpToObject(m_target, argument);
    }
    else if (id == GetConstant(58, 108))
    {
        if (m_target)
        {
            const vector3d<float> to = m_target->GetPosition() - m_position;
            // The quarter turn makes yaw 0 face along +Z: a target straight ahead on Z gives π/2 -
            // π/2 = 0, and one on +X gives -π/2.
            m_yaw = std::atan2(to.Z, to.X) - k_pi / 2.f;
            m_rotation.Y = m_yaw;
            m_pitch = 0.f;
            SnapOwnerToThis();
        }
    }
    else if (id == GetConstant(58, 60))
    {
        if (argument == 0)
            EndCutScene(true);
        else
            StartCutScene(true, false);
    }
    else if (id == GetConstant(58, 275))
    {
        // The second flag is true for an argument of 0 and false for 1 or more.
        if (hud)
            hud->StartCutscene(true, (argument < 2 ? 1 - argument : 0) != 0);
        StartCutScene(true, false);
    }
    else if (id == GetConstant(58, 281))
    {
        if (TouchScreenBase* touches = HUDEngine::GetTouchScreen())
            touches->Reset();
        if (m_world)
        {
            m_world->FailMission(false, -1);
            m_world->SetQTEResult(false);
        }
        m_target = nullptr;
        if (hud)
            hud->StartCutscene(false, false);
        StartCutScene(true, false);
    }
    else if (id == GetConstant(58, 96))
    {
        if (hud)
            hud->EndCutscene();
        EndCutScene(true);
    }
    else if (id == GetConstant(58, 98))
    {
        // An argument of 1 only reports to the HUD. Any other value ends the cut scene first and
        // then fails the event, which may pause the HUD and open a menu.
        if (argument == 1)
        {
            if (hud)
                hud->QTEClicked(false);
        }
        else
        {
            if (hud)
                hud->EndCutscene();
            EndCutScene(true);
            m_target = nullptr;
            FailQuickTimeEvent(hud);
        }
    }
    else if (id == GetConstant(58, 252))
    {
        if (owner)
            owner->ShowKnife(argument != 0);
    }
    else if (id == GetConstant(58, 254))
    {
        if (owner)
            owner->ShowLeg(argument != 0);
    }
    else if (id == GetConstant(58, 279))
    {
        // The attacker must be somebody other than the owner, and IsCharacter has to hold before
        // the static_cast below.
        if (owner && owner->m_lastAttacker && owner->m_lastAttacker != owner && owner->m_lastAttacker->IsCharacter())
            StartKillCam(static_cast<Character*>(owner->m_lastAttacker));
    }
    else if (id == GetConstant(58, 198))
    {
        // Back to the weapon held when the cut scene began.
        if (owner && m_savedWeaponSlot >= 0)
            owner->PerformAction_SwitchWeapon(m_savedWeaponSlot);
    }
    else if (id == GetConstant(58, 326))
    {
        if (owner && owner->m_knife)
            owner->m_knife->Trigger(owner, argument, owner);
    }
    else if (id == GetConstant(58, 73))
    {
        // The cast gives null when the owner follows something that is not a vehicle, and the
        // instruction then does nothing.
        if (Vehicle* vehicle = owner ? dynamic_cast<Vehicle*>(owner->GetFollowObject()) : nullptr)
            vehicle->StopAndExplode();
    }
    else
        return false;
    return true;
}

// ---- automat hooks

int FPArms::SA_CheckCondition(const StateAutomat::State& state, int condition)
{
    // These conditions are answered by the base class for the arms themselves, as is everything
    // when there is no owner. Apart from 201 and 18, the remaining ones are passed to the owner.
    const bool own = condition == -1 || condition == 20 || condition == 23 || (condition >= 38 && condition <= 46);
    Character* owner = GetOwnerCharacter();
    if (own || !owner)
        return GameObject::SA_CheckCondition(state, condition);
    if (condition == 201)
        return ShouldInteractWithZone() ? 1 : 0;
    // Needs two answers: the owner's to condition 76 and the base class's to 18.
    if (condition == 18)
        return owner->SA_CheckCondition(state, 76) && GameObject::SA_CheckCondition(state, 18);
    return owner->SA_CheckCondition(state, condition);
}

// The owner character answers the object's conditions for the arms.
int FPArms::SA_FieldConditions(StateAutomat::FieldCondition*, int) const { return 0; }

bool FPArms::IsInInteractionState() const
{
    return m_automat && m_automat->IsEntered() && m_automat->GetCurrentStateType() == GetConstant(59, 14);
}

bool FPArms::ShouldInteractWithZone() const
{
    const Character* owner = GetOwnerCharacter();
    const InteractionZone* zone = owner ? owner->GetInteractionZone() : nullptr;
    if (!zone)
        return false;
    // A zone with a target waits until nobody else stands by it.
    if (zone->GetTarget() && owner->IsThereCharacterInRange(GetConstant(6, 23)))
        return false;
    // m_interactionDone is set when the interaction state is entered, so the same interaction is
    // not offered again while it stays set.
    return owner->IsInInteractionZone() && !owner->m_interactionDone && !IsInInteractionState();
}

// Prepares the state being entered before the base class handles the focus gain, so the zone's
// rotation and animations are in place by then. The eyelids are dealt with afterwards.
void FPArms::SA_OnFocusGain(StateAutomat::State& state)
{
    const GameObjectState* own = dynamic_cast<GameObjectState*>(&state);
    const int type = own ? own->GetType() : -1;
    Character* owner = GetOwnerCharacter();
    InteractionZone* zone = owner ? owner->GetInteractionZone() : nullptr;
    if (zone && type == GetConstant(59, 14))
    {
        if (zone->AlignsRotation())
        {
            SetRotation(zone->GetRotation());
            m_yaw = m_rotation.Y;
        }
        if (InteractionState* interaction = dynamic_cast<InteractionState*>(&state);
            interaction && !zone->GetInteractionAnims().IsEmpty())
            interaction->SetInteractionAnim(zone->GetInteractionAnims());
        zone->ExecuteInteraction();
        owner->m_interactionDone = true;
    }
    GameObject::SA_OnFocusGain(state);
    const Structs::GameObjectState* record = own ? own->GetObjectRecord() : nullptr;
    // A state that is not a GameObjectState has no record here, and the eyelids are left
    // unchanged.
    if (!record || !m_eyelids)
        return;
    SceneObject* lids = m_eyelids->GetSceneObject();
    if (record->type == GetConstant(59, 3))
    {
        // The eyelids close (or open) once over the view.
        const FPEyeLidsState* eyelids = dynamic_cast<const FPEyeLidsState*>(&state);
        const Weapon* weapon = owner ? owner->GetCurrentWeapon() : nullptr;
        // Stays -1 for a state that is not an FPEyeLidsState; the lids are then shown without a
        // new animation being started.
        const int anim = eyelids ? eyelids->GetEyeLidsAnim(weapon && weapon->IsOneHanded()) : -1;
        if (lids && anim >= 0)
        {
            lids->EnableAnimate(true);
            lids->SetAnimLoopEnabled(false);
            m_eyelids->SwitchAnim(anim, 0, SceneObject::k_timeRestart);
        }
        m_eyelids->SetVisible(true);
    }
    else if (record->stateAnimName && record->stateAnimName[0])
    {
        // Any other state that names an animation stops and hides the lids. A state without one
        // leaves them as they were.
        if (lids)
            lids->EnableAnimate(false);
        m_eyelids->SetVisible(false);
    }
}

void FPArms::GetDependencies(GameObject** out, int& count, int capacity)
{
    // The owner's weapons and turret gun hang on the arms: they are made ready first.
    count = 0;
    const Character* owner = GetOwnerCharacter();
    if (!owner)
        return;
    const auto put = [&](GameObject* object) {
        // Null entries are skipped, and nothing is written past the capacity: with room for two, a
        // third object is not added and count stays 2.
        if (object && out && count < capacity)
            out[count++] = object;
    };
    for (int slot = 0; slot < owner->GetWeaponSlotCount(); ++slot)
        put(owner->GetSlotWeapon(slot));
    put(owner->GetTurretGun());
}

void FPArms::FailQuickTimeEvent(Hud* hud)
{
    // A missed quick-time event fails the mission, unless the world already decided it, no
    // event ran, or the arms wait in a state that lets the scene play on (outside the first
    // world).
    if (!m_world || m_world->GetQTEResult() || m_world->IsQTERunning() || !hud || hud->GetQTEType() < 0)
        return;
    // If there is no Gameplay instance both stay -1, which does not count as the first world, so
    // the state test below applies.
    int chapter = -1, section = -1;
    if (Gameplay* gameplay = Gameplay::s_instance)
        gameplay->GetIndexesForWorld(gameplay->GetLevelResId(), chapter, section);
    const bool firstWorld = chapter == 1 && section == 1;
    if (!firstWorld && m_automat && m_automat->IsEntered() && m_automat->GetCurrentStateType() == 13)
        return;
    m_world->FailMission(false, -1);
    hud->Pause(true, false);
    if (MenuManager* menus = MenuManager::s_instance)
    {
        if (MenuBase* menu = menus->GetMenuByName("menu_fail"))
        {
            const char* reason = "";
            const std::vector<int>& reasons = m_world->GetFailReasons();
            const int index = m_world->GetFailTextId();
            // An index outside the list leaves the reason empty, and the menu opens with a blank
            // label.
            if (index >= 0 && index < static_cast<int>(reasons.size()))
                if (const StringMgr* strings = StringMgr::Get())
                    reason = strings->GetString(reasons[static_cast<std::size_t>(index)]);
            menus->SetText("lblReason", reason ? reason : "", menu->GetClip());
            menus->PushMenu(menu);
        }
        else
            appLog("FPArms: no menu \"menu_fail\"; the failed quick-time event fails the mission without it\n");
    }
    m_world->StopAmbientMusic(GetConstant(62, 1));
    if (SoundManager* sounds = SoundManager::s_instance)
    {
        // The other sounds are stopped before the failure sound starts; in the reverse order it
        // would be stopped with them.
        sounds->StopAllSounds(-1, false);
        sounds->PlayEx(k_missionFailedSound, nullptr, false, 1.f, 1.f, 0, false, nullptr, -1);
    }
}
