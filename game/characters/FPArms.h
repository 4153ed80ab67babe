#pragma once
// The player's first-person arms and camera rig: a level object made from its record and owned
// by the main character. The arms follow the character (or, in a cut scene, the character
// follows them); their model carries the level's first-person camera under its cut-scene node,
// and the hands. On top: the crouch height of the view, aim sway, camera shakes, the kill-cam
// streak and its field-of-view phases, the turn measurement, footstep sounds and the eyelids.
// The HUD drives the camera's yaw and pitch, the look offset of restricted mode, the
// action-lock counter (above 0 while an arms animation forbids new actions) and the camera
// focus.

#include <array>
#include <cstdint>

#include "engine/core/quaternion.h"
#include "engine/core/vector2d.h"
#include "engine/core/vector3d.h"
#include "game/objects/GameObject.h"
#include "game/objects/Structs.h"
#include "src/libs/tamber/src/Handle.h"

class Character;
class CustomCameraSceneNode;
class Hud;
namespace korin {
namespace scene {
class ICameraSceneNode;
}
} // namespace korin

class FPArms : public GameObject
{
public:
    // The four step sounds, one after the other in the sound table.
    static constexpr int k_firstStepSound = 4758;
    static constexpr int k_stepSoundCount = 4;

    // Arms of no world, for the callers' doubles.
    FPArms() = default;
    FPArms(int classId, GameObject* owner, World& world) : GameObject(classId, owner, world) {}
    ~FPArms() override;

    using GameObject::Load;
    // The common fields go to the object; the arms' own are kept (see GetRecord), the step
    // sounds' parameters taken and the eyelids object spawned.
    virtual void Load(Structs::FPArms& record);
    const Structs::FPArms& GetRecord() const { return m_record; }

    void Initialize() override;
    void Respawn() override;
    void Update(int dt) override;
    void ProcessScriptInstruction(int id, int argument) override;

    // Conditions: a few are the object's own, the rest the owner's.
    int SA_CheckCondition(const StateAutomat::State& state, int condition) override;
    int SA_FieldConditions(StateAutomat::FieldCondition* out, int capacity) const override;
    // The eyelid state shows the eyelids; any other state with an animation hides them.
    void SA_OnFocusGain(StateAutomat::State& state) override;
    void Synchronize3dObject() override;
    // The owner's weapons in slot order, then its turret gun.
    void GetDependencies(GameObject** out, int& count, int capacity) override;
    void UpdateWarpTo(int dt) override;
    void WarpToObject(GameObject* object, int ms) override;

    // The first-person camera of the arms model ("daec" under "FPSCamCutscene"); null without.
    korin::scene::ICameraSceneNode* GetCamera() const { return m_camera; }
    // The camera the current weapon is drawn through, beside the first-person camera.
    korin::scene::ICameraSceneNode* GetWeaponCamera() const;
    korin::scene::ISceneNode* GetCameraUpNode() const { return m_upVectorNode; }
    korin::scene::ISceneNode* GetCutsceneNode() const { return m_cutsceneNode; }
    korin::scene::ISceneNode* GetHandsNode() const { return m_handsNode; }
    bool AreHandsVisible() const { return m_handsVisible; }

    // Remembers the elevation the camera recoil starts from.
    void StartCameraRecoil();
    // The angle the view has risen since StartCameraRecoil.
    virtual float GetCameraRecoil() const;
    // Whether the arms steer the camera: the scene's final active camera is theirs.
    virtual bool HasCameraFocus() const;
    // Used by the multiplayer HUD: whether the arms play their dead state.
    virtual bool IsInDeadState() const;
    // Whether the arms play an interaction (state type 59/14).
    bool IsInInteractionState() const;
    // The owner stands in an interaction zone whose interaction is still to be played, and no
    // other character is in the way of a zone with a target.
    bool ShouldInteractWithZone() const;
    // Whether the right hand projects onto the screen, with a tenth of its size around it.
    bool IsRightHandOnScreen() const;
    // Minus the elevation of the node's forward axis (radians).
    static float ComputeElevationAngle(const korin::scene::ISceneNode* node);

    // Radians: the view's total pitch and yaw.
    float m_yaw = 0.f;
    float m_pitch = 0.f;
    // While above 0 an action holds the view.
    int m_actionLockCounter = 0;
    // The look offset of restricted mode, radians (horizontal, vertical).
    float m_horizontalLookOffset = 0.f;
    float m_verticalLookOffset = 0.f;

    // Used by the world once the camera is placed: the camera's up vector follows the rig.
    virtual void UpdateAfterProcessedCamera();

    // ---- placing the rig and cut scenes
    // Moves the arms to their place beside the owner.
    void SnapThisToOwner();
    // Takes the rig's height above the floor as the one to keep while following an object.
    void SetFollowFloorY();
    void UpdateFollowFloorY(float height) { m_followFloorY += height; }
    // Applies or blends out the cut-scene look offsets.
    void UpdateCamRotation(int dt, bool inCutScene);
    void StartCutScene(bool exitSights, bool keepKillCam);
    virtual void EndCutScene(bool snapOwner);
    // The aim sway of the frame: the lag of the hands behind the turn (radians).
    float GetSwayPitch() const { return m_swayPitch; }
    float GetSwayYaw() const { return m_swayYaw; }

    // ---- the respawn countdown of the multiplayer loadout: milliseconds in the arms' current
    // automat state; 0 without an automat.
    virtual int GetStateTime() const;

    // The owner when it is a character, else null.
    Character* GetOwnerCharacter() const;
    // The eyelids object, or null when the record names none or its spawn failed.
    GameObject* GetEyelids() const { return m_eyelids; }

    // ---- crouch: the downward shift of the view (≤ 0), following the owner's stance.
    int GetCrouchOffset() const { return m_crouchOffset; }
    void UpdateCrouchOffset(int dt);

    // ---- placing the rig: the arms' offset from the owner, and the owner's from the arms,
    // turned by the total pitch (y–z plane) and the yaw (x–z plane), both in radians, with no
    // height.
    static korin::core::vector3d<float> ArmsOffset(float totalPitch, float yaw);
    static korin::core::vector3d<float> OwnerOffset(float totalPitch, float yaw);
    // Places the owner so that the arms sit at their offset from it.
    void SnapOwnerToThis();

    // ---- camera shake.
    void Shake(int kind);
    // A shake that repeats until StopShake.
    void StartShake(int kind);
    void StopShake();
    void UpdateShake(int dt);
    bool IsShaking() const { return m_shakeTimeLeft > 0; }
    bool IsShakeForced() const { return m_forcedShake; }
    int GetShakeTimeLeft() const { return m_shakeTimeLeft; }
    // The camera's shake angles (radians) of the last UpdateShake.
    korin::core::vector3d<float> GetShakeAngles() const { return m_shakeAngles; }

    // ---- turn measurement, whole degrees since RotationCheck(true).
    void RotationCheck(bool on);
    int GetTotalXRotation() const;
    int GetTotalYRotation() const;

    // ---- kill cam.
    // Counts a kill toward the streak and starts the kill cam when the streak, the distance
    // and the chance allow; whether it started.
    bool TryStartKillCam(Character* victim, bool allowed);
    void StartKillCam(Character* victim);
    void StopKillCam();
    // The camera the kill cam zooms: the weapon's in the sights, else the arms'.
    korin::scene::ICameraSceneNode* KillCamCamera() const;
    // Runs the kill cam's clock and field of view (part of Update).
    void UpdateKillCam(int dt);
    // Counts a kill: a kill longer than 37/0 ms after the last one restarts the streak; whether
    // the streak has reached 37/2 kills.
    bool CountKill();
    int GetKillCount() const { return m_killCount; }
    int GetKillCamTimeLeft() const { return m_killCamTimeLeft; }
    int GetKillCamCooldown() const { return m_killCamCooldown; }
    // The field of view `timeLeft` ms before the kill cam ends, between the saved one and the
    // target (radians), through the zoom-in, hold and zoom-out phases.
    static float KillCamFieldOfView(int timeLeft, float saved, float target);
    // The field of view the rig gives its camera.
    float GetFieldOfView() const { return m_fieldOfView; }

    // ---- footsteps (main character only).
    void UpdateStepSounds(int dt);
    void PlayStepSound(float volume);
    int GetLastStepSound() const { return m_lastStepSound; }
    int GetStepTimer() const { return m_stepTimer; }
    const tamber::EmitterHandle& GetStepEmitter() const { return m_stepEmitter; }

protected:
    // The id passes to the owner untouched.
    bool PassesToOwner(int id) const;

    // The arms' own script instructions; false for an id that is none of them.
    bool RunArmsInstruction(int id, int argument);
    // The model's nodes and camera, taken at load.
    void TakeModelNodes();
    // The rig's part of the frame: visibility, placement, the look offsets and the sway.
    void UpdateRig(int dt);
    // Step 3 of the frame: who is seen, the arms, the owner's body or the hands.
    void UpdateVisibility();
    // Step 4 outside cut scenes: the spine node lags behind the turn and leans with the crouch.
    void UpdateSway(int dt);
    void ShowHands(bool show);
    // How much of the crouch lean the spine takes, by the HUD's hold of the gun.
    float CrouchLeanFactor(const Hud* hud, bool sights) const;
    // A quick-time event was missed: the mission fails with its menu, unless the world or the
    // arms' state decided otherwise.
    void FailQuickTimeEvent(Hud* hud);
    // The cameras a shake turns: the scene's active one and the arms' own (null entries skipped).
    std::array<korin::scene::ICameraSceneNode*, 2> ShakenCameras() const;

    Structs::FPArms m_record;

    korin::scene::ICameraSceneNode* m_camera = nullptr;
    CustomCameraSceneNode* m_weaponCamera = nullptr;
    korin::scene::ISceneNode* m_upVectorNode = nullptr;
    korin::scene::ISceneNode* m_cutsceneNode = nullptr;
    korin::scene::ISceneNode* m_cutsceneDummy = nullptr;
    korin::scene::ISceneNode* m_spineNode = nullptr;
    korin::scene::ISceneNode* m_handsNode = nullptr;
    korin::scene::ISceneNode* m_hands2Node = nullptr;
    korin::scene::ISceneNode* m_rightHandNode = nullptr;
    korin::core::vector3d<float> m_spineRest;
    bool m_handsVisible = true;
    bool m_rotationApplied = false;
    float m_recoilStartAngle = 0.f;
    float m_swayPitch = 0.f;
    float m_swayYaw = 0.f;
    float m_followFloorY = 0.f;
    int m_lookBlendTime = -1;
    int m_savedWeaponSlot = -1;

    int m_crouchOffset = 0;

    bool m_forcedShake = false;
    int m_shakeStartTime = 0;
    float m_shakeAmplitude = 0.f;
    int m_shakeDuration = 0;
    int m_shakeTimeLeft = 0;
    korin::core::vector3d<float> m_shakeAngles;

    float m_rotationCheckStartPitch = 0.f;
    float m_rotationCheckStartYaw = 0.f;
    float m_previousPitch = 0.f;
    float m_previousYaw = 0.f;
    float m_totalXRotation = 0.f;
    float m_totalYRotation = 0.f;
    bool m_rotationCheck = false;

    float m_defaultFieldOfView = 0.8f;
    float m_fieldOfView = 0.8f;

    GameObject* m_eyelids = nullptr;

    int m_killCamTimeLeft = -1;
    float m_killCamSavedFieldOfView = -1.f;
    int m_lastKillTime = -1;
    int m_killCount = 0;
    int m_killCamCooldown = 0;
    korin::scene::ISceneNode* m_killCamTarget = nullptr;

    int m_stepInterval = 1000;
    int m_sprintStepDistance = 140;
    int m_runStepDistance = 140;
    int m_sprintStepVolume = 80;
    int m_runStepVolume = 50;
    int m_stepTimer = 0;
    int m_lastStepSound = 0;
    // The emitter of the step heard last: the next step plays on it, the arms give it back.
    tamber::EmitterHandle m_stepEmitter;
    korin::core::vector3d<float> m_lastStepPosition;

public:
    // ---- grenades: the height the rig keeps above the floor while riding an object
    float GetFollowFloorY() const { return m_followFloorY; }
};
