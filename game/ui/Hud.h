#pragma once
// The in-game HUD controller. It drives two layers: the in-game menu movie that the menu
// manager loads for the level (its "menu_" clips), and the sprite layer, a HUD engine tree
// built from the HUD-list resource of the current control layout. Each frame it turns the
// HUD events that the sprite controls raise into the player character's actions, moves the
// player and the view by the touch sticks, keeps the auto-aim locks and the reticle's targets
// for the shots, keeps the nine element slots, and draws the sprite layer with its read-outs.
// It shows the damage, the objectives, the dialogue lines and the countdown, runs the
// quick-time events, and creates and drives the movie's HUD menus.
//
// Event ids, slot numbers, button numbers, sectors and layout files are checked: ids from data
// and scripts that fall outside their tables are ignored.

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/rect.h"
#include "engine/core/vector2d.h"
#include "engine/core/vector3d.h"
#include "game/ui/HUDControl.h"
#include "src/libs/reel/src/base/smart_ptr.h"

class Character;
class CustomSceneManager;
class GameObject;
class Grenade;
class HUDEngine;
class MenuAmmos;
class MenuBase;
class MenuDialog;
class MenuDisplayName;
class MenuHUD;
class MenuInGameMessage;
class MenuManager;
class MenuSounds;
class MenuTrophy;
class Objective;
class ProgressBar;
class RenderFX;
class Weapon;
class World;

namespace korin::scene {
class ISceneNode;
}

namespace reel {
class character;
}

namespace Structs {
struct HUDList;
}

class Hud
{
public:
    // The nine element slots.
    static constexpr int k_elementCount = 9;
    // Element states.
    enum
    {
        k_elementActive = 0,
        k_elementInactive = 1,
        k_elementBlinking = 2
    };
    static constexpr int k_actionButtonCount = 4;
    static constexpr int k_weaponRackButtonCount = 3;
    static constexpr int k_maxGrenadesInProximity = 5;
    // The layout list's resource identifier.
    static constexpr int k_layoutListResource = 5123;
    // The custom layout files' version.
    static constexpr int k_customHudVersion = 3;
    static constexpr int k_customHudPathSize = 1024;
    static constexpr int k_customizableCount = 10;

    // Named controls of a layout, looked up every time it is built.
    enum NamedControl
    {
        k_hud, k_pauseButton, k_activeAmmo, k_activeGunAmmo, k_weaponAmmoEmpty, k_weaponAmmoFull, k_turretHeat2,
        k_actionMeter, k_actionMeterBG, k_numGrenades, k_fps, k_timer, k_timerMin, k_timerSec, k_debug,
        k_weaponSelector, k_qteSuccess, k_hitSuccessX, k_reticle, k_reticleBase, k_reticleBaseIronSightTransition,
        k_reticleBaseMeleeTransition, k_reticleTarget, k_reticleReturn, k_reticleTargetter, k_clickableObject,
        k_clickableQTE, k_thumbstickMove, k_thumbstickCamera, k_thumbstickCamera2, k_moveThumbstickContainer,
        k_cameraThumbstickContainer, k_fire, k_damageOverlay, k_damageSplatters, k_flashOverlay, k_damageDirection,
        k_grenadeDirection, k_flashGrenadeDirection, k_grenadeThrowback, k_meleeBack, k_exitTurret,
        k_grenadeSelector, k_tankGrenadeFire, k_airstrikeSelector, k_crouch, k_grenadeThrow, k_healthBarTarget,
        k_healthBarTargetBackground, k_healthBarTargetIcon, k_activeWeaponSlot, k_weaponSlot1, k_weaponSlot2,
        k_iPodButton, k_iPodPlayer, k_iPodPlay, k_iPodPause, k_iPodPrevious, k_iPodNext,
        k_iPodPlaylistNamePlaceHolder, k_ironSight, k_showMpStats,
        k_namedControlCount
    };
    // The names, in the order of NamedControl.
    static const char* const s_controlNames[k_namedControlCount];

    Hud();
    virtual ~Hud();

    Hud(const Hud&) = delete;
    Hud& operator=(const Hud&) = delete;

    // ---- lifecycle
    // World-loading step 0: loads the SWF layer (a reused HUD only resets its action icons
    // and element slots).
    void LoadBeforeWorld(bool multiplayer);
    // World-loading step 3 and checkpoint reload: builds or re-initialises the sprite layer.
    void LoadAfterWorld(World& world);
    // Binds the named controls and the element slots of the current layout.
    void InitHUDControls();
    // Rebuilds the sprite layer for a layout number (scheme; handedness from the profile).
    // Without layouts (an empty or damaged layout list) nothing happens.
    virtual void ChangeHUD(int layout);
    void ReloadHudData();
    // Pops every tree of the engine; the layout index becomes −1.
    void RemoveHUD();
    // The layout index the controls were last built for (−1 after RemoveHUD).
    virtual int GetCurrentLayout() const;
    void AttachCharacter(Character* character) { m_attachedCharacter = character; }
    Character* GetAttachedCharacter() const { return m_attachedCharacter; }
    HUDEngine* GetHUDEngine() const { return m_hudEngine; }

    // ---- per frame
    void Update(int dt);
    void Render();

    // ---- the application shell's view
    // While the HUD is hidden, touch positions are scaled to the application's screen size.
    virtual bool IsHidden() const;
    // The loading screen's menu; null when the HUD has none.
    virtual MenuBase* GetLoadingMenu() const;
    // The control that the loading state deactivates; null when the HUD has none.
    virtual HUDControl* GetLoadingControl() const;
    virtual void HideLoading();
    // Turns the loading screen into its press-to-continue form.
    virtual void AllowStartNextLevel();

    // ---- HUD events: one flag per event id, ids 0 to the constant (57, 44) − 1. Ids outside
    // are never set and never detected.
    // True when the event's flag is set; `consume` clears it.
    bool DetectEvent(int id, bool consume);
    void SetEvent(int id);
    void ClearEvents();

    // The interface customisation mode: the player drags the customisable controls; control
    // automats and sprite animations stand still, and the sprite layer runs even in pause.
    bool IsCustomizingInterface() const { return m_customizingInterface; }
    void SetCustomizingInterface(bool on) { m_customizingInterface = on; }

    // ---- element slots (0 to 8; other slot numbers are ignored)
    void ActivateElement(int slot);
    void DesactivateElement(int slot);
    void StartBlink(int slot);
    void StopBlink(int slot);
    // States 0, 1 and 2; other values change nothing.
    void SetHudElementState(int slot, int state);
    // The slot's state; 0 for a slot number outside the table.
    int GetHudElementState(int slot) const;
    void ResetElement(int slot);
    void ResetHud();
    void ActivateHud();
    void DeactivateHud();
    HUDControl* GetElementControl(int slot) const;

    // ---- buttons
    void ActivateButton(HUDControl* control, bool visible);
    void DesactivateButton(HUDControl* control, bool visible);
    void ActivateButton(const char* name, bool visible);
    void DesactivateButton(const char* name, bool visible);
    void AnimateElement(const char* name, int anim, bool loop);
    void ActivateCoverButton(bool) {}
    void DeactivateCoverButton() {}
    // A named control of the current layout; null when the layout lacks it.
    HUDControl* GetControl(NamedControl which) const { return m_controls[which]; }

    // ---- pause and screens
    void Pause(bool showMenu, bool pauseSounds);
    // Ends the pause; `popMenus` (the pause menu was shown) also pops the menus and resumes
    // the sounds.
    virtual void UnPause(bool popMenus);
    void StartCutscene(bool skipButton, bool bars);
    void EndCutscene();
    void StartReloadCheckpoint();
    void EndReloadCheckpoint();
    void HideAllMessages();
    // Between StartCutscene and EndCutscene.
    virtual bool IsInCutScene() const { return m_inCutScene; }
    // How the player's hands hold the gun, read by the arms' sway and kill cam: the left hand
    // on the gun, and the grip that goes with it in the sights.
    bool m_leftHandHold = false;
    bool m_gunHold = false;
    // The weapon read-outs can show a weapon: the sprite layer is built. The player's weapon
    // goes into the hands only then.
    bool IsWeaponDisplayReady() const { return m_hudEngine != nullptr; }
    // The type of the quick-time event that runs; −1 when none.
    int GetQTEType() const { return m_qteType; }
    int GetFramesSinceStart() const { return m_framesSinceStart; }
    // A checkpoint reload starts the level's frames again: the HUD's reset frame and the wait
    // before the controls come again.
    void RestartFrameCount() { m_framesSinceStart = 0; }
    float GetSkipFade() const { return m_skipFade; }

    // ---- player actions and context buttons
    // Turns this frame's HUD events into the player character's actions.
    void UpdateActions(int dt);
    // The context buttons of an unrestricted frame: melee, action buttons, interactive object.
    void UpdateContextButtons();
    bool IsObjectAccessible(GameObject* object, bool force);
    void ActivateActionButton(int icon, int button, int x);
    void UpdateActionButton(int icon, int button, int x);
    void DeactivateActionButton(int button);
    void DeactivateActionButtons();
    int GetActionIcon(int button) const;
    void ActivateWeaponRackButton(int icon, int button, int x);
    void UpdateWeaponRackButton(int icon, int button, int x);
    void DeactivateWeaponRackButtons();
    int GetWeaponRackIcon(int button) const;
    void ActivateMeleeButton();
    void DeactivateMeleeButton();
    void ActivateGrenadeButtons() {}
    void DeactivateGrenadeButtons() {}
    void ActivateNormalDisplay();
    void ActivateTurretDisplay();
    void ActivateHeatDisplay();
    void DeactivateHeatDisplay();
    void SetCrouchAnim(bool crouched);
    void GrabGrenade(int type);
    void ReleaseGrenade();
    void StartActionMeter(int duration);
    void StopActionMeter();
    float GetActionMeterPct() const;
    // Whether an action meter runs (it was started with a duration above 0).
    bool IsActionMeterRunning() const { return m_actionMeterDuration > 0; }
    bool AddGrenadeInProximity(Grenade* grenade);
    void RemoveGrenadeInProximity(Grenade* grenade);
    void UpdateGrenadesInProximity(int dt);
    bool HasGrenadeInProximity() const { return m_grenadesInProximityCount > 0; }
    bool HasFragGrenadeInProximity() const { return m_grenadesInProximityCount > 0; }
    bool HasFlashGrenadeInProximity() const { return m_grenadesInProximityCount > 0; }
    int GetGrenadesInProximityCount() const { return m_grenadesInProximityCount; }
    void SetAirStrikeRecoveryTimer();
    void RecoverAirStrike();
    int GetAirStrikeRecoveryTimer() const { return m_airStrikeRecoveryTimer; }
    void SetNextWeaponIcon(int, int, int) {}
    // Refreshes the read-outs of the sprite layer before it is drawn.
    void UpdateReadOuts();
    // "active_weapon_slot", "weapon_slot1" and "weapon_slot2" after the player's slots.
    void UpdateWeaponSlotReadOuts();
    bool IsFireEventThisFrame() const { return m_fireEventThisFrame; }
    bool HasPendingIronSightToggle() const { return m_pendingIronSightToggle; }
    void SetPendingIronSightToggle(bool pending) { m_pendingIronSightToggle = pending; }
    // The pick-up notice of an ammunition or grenade type and the amount picked up.
    void ShowAmmos(int type, int amount);

    // ---- layouts and custom layout files
    void SetHUDControlsCustomizable(bool on);
    // Writes the file of the current layout (through a temporary file renamed over it).
    virtual void SaveHUDPositions();
    // Applies the file of the current layout; a missing, short, foreign or damaged file
    // changes nothing.
    void SetHUDPositions();
    // Puts the customisable controls back where the layout has them.
    virtual void ResetHUDPositions();
    // The file name of the current layout (a static buffer); empty without a layout.
    const char* GetCustomHudsFile() const;
    int GetLayoutCount() const { return m_layoutCount; }
    // The HUD-list resource of the current layout; −1 without one.
    int GetCurrentLayoutResource() const;
    // Builds the layout table from a layout list; a list whose second part is shorter than
    // the first gives no layouts.
    void SetLayouts(const Structs::HUDList& list);

protected:
    // The layout index: control scheme + layout count when left-handed; −1 after RemoveHUD.
    int m_currentLayout = 0;
    // The sprite layer (owned).
    HUDEngine* m_hudEngine = nullptr;

private:
    // Plays a sound of the sound manager once, unplaced; nothing without a manager or for id −1.
    static void PlaySound(int id);

    struct ElementSlot
    {
        HUDControl* control;
        std::int32_t state;
    };

    // Made with the constant (57, 44) entries on first use.
    bool EnsureEvents();
    // Consumes the event of constant (57, n).
    bool ConsumeEvent(int n);
    bool ValidSlot(int slot) const { return slot >= 0 && slot < k_elementCount; }
    HUDControl* FindControl(const char* name) const;
    HUDControl* FindIndexedControl(const char* format, int index) const;
    World* CurrentWorld() const;
    bool IsMultiplayerGame() const { return m_multiplayer; }
    // The grenade throw of a grenade event: at once with grenade auto-aim, else grabbed.
    void ThrowGrenade(int type);
    void HideClickableObject();
    // Steps 1 to 4 of UpdateActions and the table of step 5.
    void UpdateActionsTable(Character& player, bool fireEvent, bool coverPushEvent);
    void UpdateActionsAfter(Character& player);
    void UpdateInteractiveObject(Character& player);
    // The nearest interactive object of the player's room in front of the view; null when none.
    GameObject* FindInteractiveObject(Character& player);
    // The infantry (false) or turret (true) layout of the controls.
    void SwitchDisplay(bool turret);

    // SWF layer (borrowed from the menu manager).
    MenuManager* m_menuManager = nullptr;
    MenuBase* m_menuCsbars = nullptr;
    MenuBase* m_menuCheckpoint = nullptr;
    MenuBase* m_menuIGM = nullptr;
    MenuBase* m_menuStats = nullptr;
    MenuBase* m_menuWeaponsSelector = nullptr;
    MenuBase* m_menuHostMessage = nullptr;
    MenuBase* m_menuFlagIndicator = nullptr;
    MenuBase* m_menuDeathInterface = nullptr;
    MenuBase* m_menuLoading = nullptr;
    // The HUD's own menus, created before the world loads; each null when the movie lacks
    // its clip. The dialogue menu is single player only (the message menu, multiplayer only, is
    // with the multiplayer HUD's members).
    MenuHUD* m_hintMenu = nullptr;
    MenuDialog* m_dialogueMenu = nullptr;
    MenuTrophy* m_trophyMenu = nullptr;
    MenuAmmos* m_ammoMenu = nullptr;
    MenuDisplayName* m_nameTagMenu = nullptr;

    // Sprite layer.
    std::int32_t m_layoutCount = 0;
    std::vector<std::int32_t> m_layoutTable;
    HUDControl* m_controls[k_namedControlCount] = {};
    ElementSlot m_elementSlots[k_elementCount] = {};
    std::vector<std::uint8_t> m_events;

    // Player and frame.
    Character* m_attachedCharacter = nullptr;
    bool m_multiplayer = false;
    std::int32_t m_framesSinceStart = 0;
    bool m_inCutScene = false;
    bool m_customizingInterface = false;
    float m_skipFade = 0.f;
    std::int32_t m_pauseSoundCounter = -1;

    // Player actions and context buttons.
    bool m_fireEventThisFrame = false;
    Character* m_meleeAbleEnemy = nullptr;
    std::int32_t m_actionIcons[k_actionButtonCount] = {-1, -1, -1, -1};
    std::int32_t m_actionX[k_actionButtonCount] = {};
    HUDControl* m_actionButtons[k_actionButtonCount] = {};
    std::int32_t m_weaponRackIcons[k_weaponRackButtonCount] = {-1, -1, -1};
    std::int32_t m_weaponRackX[k_weaponRackButtonCount] = {};
    bool m_pendingIronSightToggle = false;
    Grenade* m_grenadesInProximity[k_maxGrenadesInProximity] = {};
    std::int32_t m_grenadesInProximityCount = 0;
    std::int32_t m_actionMeterElapsed = 0;
    std::int32_t m_actionMeterDuration = -1;
    std::int32_t m_airStrikeRecoveryTimer = 0;
    bool m_interactiveObjectCacheResult = false;
    std::int32_t m_interactiveObjectCacheFrame = 0;
    GameObject* m_clickableTarget = nullptr;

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
    // How far "ReticleTargetter" rises for the draw while the player shoots: the arms' camera
    // recoil over the active camera's field of view; (0, 0) while not shooting or without a
    // camera.
    HUDControl::Point ReticleRecoilOffset() const;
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
    // With the profile's visual-debug option: the head square (human targets), chest and legs
    // of every reticle target that is a character, queued on the scene manager.
    void DrawReticleTargetsDebug();

    // ---- members
    int m_frameTime = 0;
    float m_frameFactor = 0.f;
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

    // ---- of the rest of the controller, used here (HudMultiplayer.cpp)
    void UpdateMPStatsButton();
    void StartPendingMatch();

private:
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
    // The head of a target on the screen as the player sees it (viewport pixels): a circle
    // around the head's projection, as wide as a sideways step of the head's size; false when
    // either projection fails.
    bool ProjectHead(const Character& player, const Character& target, CustomSceneManager& scene,
                     korin::core::vector2d<float>& centre, float& radius) const;
    // Whether a viewport fault has been logged since the viewport last had a size.
    mutable bool m_viewportFaultLogged = false;

    // Damage feedback, quick-time events, objectives and timers
public:
    // Damage-direction markers, one per screen sector.
    static constexpr int k_damageDirectionCount = 8;
    struct DamageDirection
    {
        std::int32_t remaining = 0;
        // Stays 0.
        std::int32_t unused = 0;
    };

    // ---- damage
    // The flash grenade's white-out, then RefreshDamage; the world calls it first in its
    // control update.
    void RefreshOverlays(int dt);
    // The damage overlay and blood splatters follow the player's missing health.
    void RefreshDamage(int dt);
    // The player's shot, melee or kick landed.
    void DamageOverlay_Hit();
    void ClearDamage();
    void Flash();
    // A marker for each of the player's attackers, then every marker loses dt.
    void RefreshDamageDirection(int dt);
    // Lights the marker of a direction in degrees; nothing while the sector count of the data
    // lies outside 1 to 8.
    void DamageDirectionAdd(float degrees);
    void DamageDirectionRemoveAll();
    // Zeros outside 0 to 7.
    DamageDirection GetDamageDirection(int i) const;
    void ShowHitMark();
    void HideHitMark();
    // The markers and the grenade arrows, after the sprite layer.
    void RenderDamageDirections();

    // ---- quick-time events; a negative type is refused
    void StartQTE(korin::scene::ISceneNode* node, int type);
    void StartQTE(korin::core::vector2d<float> position, int type);
    void EndQTE();
    void QTEClicked(bool success);
    // The gyroscope's motion completes a gyroscopic quick-time event.
    void UpdateGyroscopicQTEInputs();

    // ---- objectives and dialogue
    void SwitchObjective(Objective* objective);
    // The empty text stops the objective display; any other starts it.
    void SetObjectiveText(const char* text);
    // Replaces the mission list (text string ids, in display order); a negative count or a
    // missing array is refused.
    void SetMissionObjectives(int* ids, int& count);
    void InitMissionObjectiveDisplay(int count);
    void StartDialog(int line);
    void StopDialog();
    void SetDialogFace(int face);
    void ShowCheckPtHint();
    void HideCheckPtHint();
    void ShowTrophy(int trophy);
    // The label of the interactive-object marker for a text number (0 and above).
    void SetClickableText(int text);
    // The objective target's health bar (first in Render).
    void RenderObjectiveTargetBar();
    Objective* GetCurrentObjective() const { return m_currentObjective; }
    const std::vector<std::int32_t>& GetMissionObjectiveList() const { return m_missionObjectiveList; }

    // ---- timer and read-outs
    // A negative time stops the timer.
    void StartTimer(int ms);
    void StopTimer();
    void PauseTimer(bool paused);
    void UpdateTimer(int dt);
    // "TimerMin" and "TimerSec", and the frame rate, refreshed before the sprite layer draws.
    void UpdateTimerReadOut();
    void UpdateFrameRateReadOut();

    // ---- members
    float m_displayedDamage = 0.f;
    float m_flashAlpha = 0.f;
    DamageDirection m_damageDirectionMarkers[k_damageDirectionCount];
    int m_qteType = -1;
    int m_lastQteType = -1;
    // Absolute-motion sum and pitch sum, degrees.
    float m_qteGyroscopeAccumulators[2] = {0.f, 0.f};
    std::vector<std::int32_t> m_missionObjectiveList;
    Objective* m_currentObjective = nullptr;
    // −1 when the bar must be refreshed whatever it shows.
    std::int32_t m_lastTargetHealth = -1;
    std::int32_t m_countdownTimer = -1;
    std::int32_t m_timerDuration = -1;
    std::int32_t m_timerStart = 0;
    bool m_timerPaused = false;
    bool m_timerVisible = true;

private:
    // The sector count of the data (constant (27, 33)); 0 (logged once) outside 1 to 8.
    int DamageSectorCount();
    // The sector of a direction in degrees, rounded half up, brought into 0..count − 1.
    static int DirectionSector(float degrees, int count);
    void StartQTE(korin::scene::ISceneNode* node, const korin::core::vector2d<float>* position, int type);
    // The clip "labels%i" of the pause menu; null without it.
    reel::character* ObjectiveLabel(int index) const;
    // The label of the objective's text shows; the label of the text it completes is marked.
    void MarkObjectiveLabels(const Objective& objective);
    bool m_sectorFaultLogged = false;

    // Multiplayer HUD, glyph preloading and music player
public:
    // Ranks whose thresholds RankPop compares (index 1 to this).
    static constexpr int k_rankPopHighestIndex = 71;
    // Milliseconds of a full slide of the music player.
    static constexpr float k_musicPlayerSlideTime = 400.f;
    // Pixels the closed music player lies to the left.
    static constexpr float k_musicPlayerSlide = 200.f;
    // The playlist label: names of this many characters (UTF-8) or more are cut to
    // k_playlistNameCut and "...", and a name wider than k_playlistLabelWidth loses characters
    // until it fits.
    static constexpr int k_playlistNameLimit = 31;
    static constexpr int k_playlistNameCut = 27;
    static constexpr float k_playlistLabelWidth = 65.f;
    static constexpr int k_playlistFontSize = 10;
    // Room for a formatted text of the multiplayer HUD (terminator included).
    static constexpr int k_mpTextSize = 256;

    // ---- match flow
    void MPFirstSpawn(bool customizeWeapon);
    void ShowMPStartGameObjective(int stringId);
    void MP_UpdateTargetObjective();
    void UpdateCurrentTeamMatchObjective(int team);
    void HideLogo();
    void UpdateSuddenDeathMatchObjective();
    void ClearMatchObjective();
    void InitProgressBarsText();
    // A player's name as the free-for-all score bars show it: cut with "..." to 10 characters
    // ("..." included), 7 in Japanese, Korean and Chinese. The bars' set-up and each score
    // update write it alike, so that a name reads the same all match.
    static constexpr int k_scoreBarNameSize = 11;
    static void ScoreBarName(char (&out)[k_scoreBarNameSize], const char* name);
    // Defuse the bomb: the match bar (texts 81/10) restarted as the clock of the round with the
    // ms remaining (−1: none), and the defuse bar's text (81/12).
    void StartBombBars(int remaining);
    // Virtual, as the statistics' messages are, so that the score bars can be watched.
    virtual void SwitchTopBarPosition();
    void ClearAllMPIngame();
    // ---- indicators and messages
    void ShowFlagIndicator(bool hide);
    void UpdateFlagIndicator();
    // The messages of a match's statistics are virtual so that the statistics can be watched
    // through a HUD that records them.
    virtual void StartMessage(Character* character, int message);
    virtual void StartXPMessage(int reason, int xp);
    virtual void StartXPMessage(int reason, int xp, int argument);
    virtual void StartNewRankMessage(int rankName);
    virtual void StartGrenadeFragUnlockedMessage(int count);
    virtual void StartGrenadeFlashUnlockedMessage(int count);
    virtual void StartSkillUnlockedMessage(int skill, int level);
    virtual void StartKillSignatureUnlockedMessage(int name);
    virtual void StartWeaponUnlockedMessage(int weaponType);
    void StartKillMessage(Character* killer, Character* victim);
    void ClearMessages();
    void ShowHostMessage();
    void SetKillSignatureVisible(bool visible);
    void StartKillSignature(int index, Character* killer);
    virtual void RankPop();
    void HideDeathInterface();
    void SetNoUploadTextVisible(bool visible);
    // ---- statistics and weapon selection
    void RefreshMultiplayerInGameStats();
    void ShowWeaponSelection();
    void UpdateWeaponSelection();
    // Set by the gameplay state once the multiplayer loadout is confirmed.
    void SetWeaponSelectionDone(bool done) { m_weaponSelectionDone = done; }
    bool IsWeaponSelectionDone() const { return m_weaponSelectionDone; }
    void UpdateMPControlsFromDeadState(int dt);
    void UpdateCharaterHealthBar(Character* character);
    void RefreshDisplayNamesBank();
    void ReInitDisplayNames();
    // ---- glyph preloading
    void PreloadGameplayGlyphs();
    // ---- music player (switched off: the panel never opens)
    static bool DisablePlaylist() { return true; }
    bool InInteractiveState() const { return false; }
    void UpdateMusicPlayer(int dt);
    void UpdateMusicPlayerTransition();
    void HideIPodPlayer();
    void IPodControlsSetPlayVisible();
    void PlayMusicPlayerClick();
    // The music player's HUD events: open or close the panel, play or pause, the previous or
    // the next playlist; each plays the click.
    void UpdateMusicPlayerEvents();
    // The music player's play controls, shown while a playlist of the player's is chosen (only
    // when the layout has the player).
    virtual void ShowIPodControls(bool show);
    // The playlist name in the playlist label, cut and narrowed to fit it.
    virtual void SetPlayListName(const char* name);

    // The rank (1 to 72) that the XP reaches in a table of thresholds.
    static int RankForXP(int xp, const std::int32_t* thresholds);
    // The text the playlist label shows for a name, when the label's width is `width` (a
    // text's width in pixels) — the label's, or a test's.
    static void FitPlayListName(const char* name, char* out, int outSize,
                                const std::function<float(const char*)>& width);

    // ---- members
    // Top score bar, bottom score bar, experience bar (owned; multiplayer only).
    ProgressBar* m_progressBars[3] = {};
    enum
    {
        k_topBar = 0,
        k_bottomBar = 1,
        k_experienceBar = 2
    };
    bool m_statisticsRequest = false;
    bool m_teamLogoShown = false;
    bool m_matchStartPending = false;
    bool m_startObjectivePending = false;
    std::int32_t m_startObjectiveString = -1;
    bool m_weaponCustomisationPending = false;
    bool m_weaponSelectionDone = false;
    float m_musicPlayerTransition = 0.f;
    bool m_musicPlayerOpenRequest = false;
    bool m_musicPlayerOpen = false;
    bool m_musicPlayerFullyOpen = false;
    // The music was paused from the panel ("iPodPlay" shows instead of "iPodPause").
    bool m_musicPaused = false;
    // The playlist menu's label, looked up by the first UpdateMusicPlayer.
    reel::weak_ptr<reel::character> m_playlistLabel;
    bool m_playlistLabelLookedUp = false;
    // Where the label lies in its parent (pixels) when looked up.
    float m_playlistLabelX = 0.f;
    float m_playlistLabelY = 0.f;
    // Where "iPodPlayer" lies, relative, when the layout was first bound; (−1, −1) before.
    HUDControl::Point m_savedMusicPlayerPosition = HUDControl::Point(-1.f, -1.f);
    // The menus of the SWF layer this part feeds (borrowed: the menu manager owns them).
    MenuInGameMessage* m_messageMenu = nullptr;
    MenuSounds* m_playlistMenu = nullptr;

private:
    // Multiplayer: the three bars over "menu_ProgressBar".
    void LoadMultiplayerMenus();
    // "topProgressBar" in "menu_ProgressBar"; null without it.
    reel::character* TopProgressBar() const;
    // Deletes the bars; before the movie goes, since they hold links into it.
    void DeleteProgressBars();
    // The bars and the playlist label; the menus (the manager's) are forgotten.
    void ReleaseMovieLinks();
    void CreatePlaylistMenu();
    RenderFX* MenuLayer() const;
    // The character at the path, below `start` when given.
    reel::character* FindCharacter(const char* path, reel::character* start = nullptr) const;
    // The string of a string id (empty when missing).
    static const char* TextOf(int stringId);
    // What a flag's tag and label say: its carrier's player name, that nobody has it, or that
    // it is held by something other than a player.
    static const char* FlagStateText(const GameObject* flag);
};
