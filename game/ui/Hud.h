#pragma once
// The in-game HUD controller. Of it exist what the application shell and the sprite controls
// use: whether it is hidden, its loading menu, the layout number, the HUD event flags and the
// interface customisation mode. The rest of the controller (its SWF layer, the player's
// movement, aim, shots and actions, grenade warnings, clickable texts) is not built yet: it is
// never hidden, has no loading menu, reports no grenade near the player and shows no text.

#include <cstdint>
#include <vector>

#include "engine/core/rect.h"
#include "engine/core/vector2d.h"
#include "engine/core/vector3d.h"
#include "game/ui/HUDControl.h"

class Character;
class CustomSceneManager;
class GameObject;
class HUDEngine;
class MenuBase;
class Weapon;

class Hud
{
public:
    virtual ~Hud();

    // While the HUD is hidden, touch positions are scaled to the application's screen size.
    virtual bool IsHidden() const;
    // The loading screen's menu; null when the HUD has none.
    virtual MenuBase* GetLoadingMenu() const;
    // The control that the loading state deactivates; null when the HUD has none.
    virtual HUDControl* GetLoadingControl() const;
    virtual void HideLoading();
    // Turns the loading screen into its press-to-continue form.
    virtual void AllowStartNextLevel();
    // Rebuilds the controls for a layout number (the control scheme); the stand-in keeps the
    // number only.
    virtual void ChangeHUD(int layout);
    // The layout the controls were last built for.
    virtual int GetCurrentLayout() const;

    // HUD events: one flag per event id, ids 0 to the constant (57, 44) − 1. Ids outside are
    // never set and never detected.
    // True when the event's flag is set; `consume` clears it.
    bool DetectEvent(int id, bool consume);
    void SetEvent(int id);
    void ClearEvents();

    // The interface customisation mode: the player drags the customisable controls; control
    // automats and sprite animations stand still.
    bool IsCustomizingInterface() const { return m_customizingInterface; }
    void SetCustomizingInterface(bool on) { m_customizingInterface = on; }

    // A live grenade near the player (any, frag, flash); no grenades exist yet: false.
    bool HasGrenadeInProximity() const { return false; }
    bool HasFragGrenadeInProximity() const { return false; }
    bool HasFlashGrenadeInProximity() const { return false; }
    // Shows the clickable text of a weapon; the SWF layer is not built: nothing is shown.
    void SetClickableText(int) {}

    // Used by the menus' commands
    // Ends the pause menu's pause (the argument says whether the pause menu was shown).
    virtual void UnPause(int fromMenu);
    // Puts the customisable controls back where the layout has them.
    virtual void ResetHUDPositions();
    // Keeps the customised control positions in the layout's file.
    virtual void SaveHUDPositions();
    // Used by the auxiliary menus
    // The music player's play controls, shown while a playlist of the player's is chosen.
    virtual void ShowIPodControls(bool show);
    // The playlist name beside the music player.
    virtual void SetPlayListName(const char* name);
    // Between StartCutscene and EndCutscene.
    virtual bool IsInCutScene() const;

protected:
    int m_currentLayout = 0;

private:
    // Made with the constant (57, 44) entries on first use.
    bool EnsureEvents();

    std::vector<std::uint8_t> m_events;
    bool m_customizingInterface = false;

    // Touch movement, camera, aim and shooting
public:
    // A lockable target as the HUD sees it; points and rectangle in viewport pixels.
    struct LockTarget
    {
        // Null for an empty record.
        GameObject* object = nullptr;
        // Torso, knee, knee, head for a human character (only those that exist).
        korin::core::vector2d<float> points[4];
        korin::core::rect<float> rectangle;
        // Percent.
        int zoneScale = 100;
        int pointCount = 0;
        // The point the lock follows.
        int chosenPoint = 0;
    };

    // One hit of a shot: the character and the part (0 head, 1 chest, 2 legs; −1 none).
    struct ShootResult
    {
        Character* target = nullptr;
        int part = -1;
    };

    static constexpr int k_maxScreenTargets = 20;
    static constexpr int k_maxVisibleEnemies = 24;
    static constexpr int k_maxReticleTargets = 5;
    static constexpr int k_maxLockPoints = 4;
    // Indices of the cover timers.
    enum
    {
        k_coverSidewaysTime = 0,
        k_coverPushTime = 1,
        k_coverNoEnemyTime = 2,
        k_coverExitBlockTime = 3,
        k_coverTimerCount = 4
    };

    // ---- touch movement and camera
    // The frame's touch controls: frame time and the player's restricted-control flag.
    void UpdateControls(int dt, bool restricted);
    void UpdateMovementControls(int dt);
    void UpdateCameraControls(int dt);
    void UpdateCameraRecenter(int dt);
    void UpdateCameraMovement(int dt, bool restricted);
    void ResetCameraRecenterTimer();
    void ResetAutoAimDelayTimer();
    void SetThumbstickCameraSensitivityScale(float scale);
    float GetThumbstickCameraSensitivityScale() const;
    // (0, 0) without the movement stick.
    korin::core::vector2d<float> GetMoveJoystickValue() const;
    void ActivateJoystick(bool on);
    bool IsRecoilEnable() const;
    // Degrees in 0..360 from the camera's heading to the direction from the player to the point.
    float GetHorizontalDirectionRelativeToCharacterOrientation(const korin::core::vector3d<float>& point) const;
    // Degrees between the camera's view elevation and the elevation of the point seen from it.
    float GetVerticalDirectionRelativeToCharacterOrientation(const korin::core::vector3d<float>& point) const;

    // ---- auto-aim and target locks
    void UpdateAutoAim();
    void RefreshScreenTargets();
    void AddScreenTarget(const LockTarget& target);
    void ClearScreenTargets();
    bool CreateLockTarget(GameObject* object, LockTarget& record);
    bool HasLockTarget() const { return m_lockTarget.object != nullptr; }
    void ClearLockTarget();
    void SetLockTarget(const LockTarget& target);
    bool HasMeleeTarget() const { return m_meleeTarget != nullptr; }
    void ClearMeleeTarget() { m_meleeTarget = nullptr; }
    void SetMeleeTarget(Character* target);
    void RefreshLockTarget(bool keep);
    bool InAutoAimMode() const;
    // Point in viewport pixels; zone kinds 0 (acquire), 1 (keep), 2 (under the reticle),
    // others the exact ellipse of the rectangle; scale in percent.
    bool IsPointInHUDDetectionZone(const korin::core::rect<float>& area, const korin::core::vector2d<float>& point,
                                   int kind, int scale) const;
    bool IsInAutoLockRange(GameObject* object, int point) const;
    // Modes: 3 head shot, others the weapon's range.
    bool IsInShootRange(GameObject* object, int mode) const;
    bool IsLockableDuringIronSightTransntion(GameObject* object) const;
    void SetReticleAnim(int anim);
    void ResetReticleAnim();
    HUDControl::Point GetReticlePosRelativeToCenter() const;
    HUDControl::Point GetAbsPixelsPositionForReticle() const;
    bool IsClickableIconActive() const;
    void ClearAttachedWeapon();

    // ---- shooting roll
    void PrepareShoot();
    // Fills at most five results (the caller gives room for five); returns their number.
    int ShootRoll(ShootResult* results);
    ShootResult ShootRoll();
    void AddReticleTarget(LockTarget* target);
    void ClearReticleTargets() { m_reticleTargetCount = 0; }
    bool CompareGameObjectDistanceFromMainCharacter(const LockTarget* a, const LockTarget* b) const;

    // ---- members
    int m_frameTime = 0;       // controller
    float m_frameFactor = 0.f; // controller
    float m_cameraGain = 0.f;
    float m_ironSightGain = 0.f;
    float m_cameraInputX = 0.f;
    float m_cameraInputY = 0.f;
    float m_pitch = 0.f;
    korin::core::vector3d<float> m_rotation;
    // Horizontal, vertical; radians, below 0 unlimited.
    float m_restrictedLookLimits[2] = {0.f, 0.f};
    int m_recentreTimer = 0;
    int m_autoAimDelayTimer = 0;
    bool m_ironSightCameraMove = false;
    bool m_ironSightZoom = false;
    bool m_previousZoom = false;
    int m_ironSightLockWindow = 0;
    bool m_lookUpSteering = false;
    bool m_lookDownSteering = false;
    float m_gyroscopePitchAccumulator = 0.f;
    float m_gyroscopeRollAccumulator = 0.f;
    bool m_joystickActive = true;
    float m_movementMagnitude = 0.f;
    int m_coverTimers[k_coverTimerCount] = {0, 0, 0, 0};
    LockTarget m_lockTarget;
    Character* m_meleeTarget = nullptr;
    LockTarget m_screenTargets[k_maxScreenTargets];
    int m_screenTargetCount = 0;
    GameObject* m_objectUnderReticle = nullptr;
    bool m_reticleOverTarget = false;
    bool m_triggerPressedThisFrame = false;
    // Pointers into the screen targets, nearest first.
    LockTarget* m_reticleTargets[k_maxReticleTargets] = {};
    int m_reticleTargetCount = 0;

    // ---- of the rest of the controller, used here
    void AttachCharacter(Character* character) { m_attachedCharacter = character; } // controller
    Character* GetAttachedCharacter() const { return m_attachedCharacter; }         // controller
    void Pause(bool showMenu, bool pauseSounds);                                     // controller
    void UpdateActions(int dt);                                                      // controller
    void UpdateContextButtons();                                                     // controller
    void UpdateGrenadesInProximity(int dt);                                          // controller
    float GetActionMeterPct() const;                                                 // controller
    void RefreshDamage(int dt);                                                      // controller
    void RefreshDamageDirection(int dt);                                             // controller
    void UpdateGyroscopicQTEInputs();                                                // controller
    void UpdateMPStatsButton();                                                      // controller
    void StartPendingMatch();                                                        // controller
    HUDEngine* m_hudEngine = nullptr;                                                // controller
    Character* m_attachedCharacter = nullptr;                                        // controller
    bool m_multiplayer = false;                                                      // controller
    int m_layoutCount = 0;                                                           // controller
    int m_layoutIndex = 0;                                                           // controller
    float m_skipFade = 0.f;                                                          // controller
    float m_flashAlpha = 0.f;                                                        // controller
    int m_qteType = -1;                                                              // controller
    int m_actionMeterDuration = -1;                                                  // controller
    int m_actionMeterElapsed = 0;                                                    // controller
    bool m_matchStartPending = false;                                                // controller

private:
    // The named control of the current layout; null without it.
    HUDControl* FindHudControl(const char* name) const;
    // Viewport pixels per HUD pixel; false (logged) while the render target or the screen has
    // no size.
    bool GetViewportScale(float& sx, float& sy) const;
    bool GetViewportSize(float& width, float& height) const;
    CustomSceneManager* GetSceneManager() const;
    Weapon* GetPlayerWeapon() const;
    bool IsPlayerInIronSight() const;
    // The camera gain of this frame: by the weapon's aim slowdown and, through the sights
    // (not on a turret), by the sights' gain.
    float GetCameraMovementGain() const;
    // Distance from the player to the object; false without a player or an object.
    bool DistanceToPlayer(const GameObject* object, float& distance) const;
    // Whether a viewport fault has been logged since the viewport last had a size.
    mutable bool m_viewportFaultLogged = false;
};
